// The shape field is evaluated per pixel and lives inline in ShapeField.h; this unit only
// checks that the header stands on its own.
#include "engine/ShapeField.h"

// The effect's controls as the user sees them after every update: each parameter's name, value
// in the units the controls show, and whether it is shown, hidden or greyed out.
#pragma once

#include <string>

#include "embedded_host/Session.h"

namespace renderer {

// A table for people, one line per parameter (groups as headings).
std::string DescribeControlsText(const embedded_host::HostSession& session, double seconds);

// The same for tools:
// {"time": s, "message": null | "text", "params": [{"index", "id", "name", "value", "enabled", "hidden"}, ...]}
// value: popups their menu value (with "label", the choice's name), sliders and angles (degrees) numbers, checkboxes 0/1, points [x, y]
// in layer pixels, colours "#rrggbb", groups and buttons null. "message" is the last warning the
// effect showed.
std::string DescribeControlsJson(const embedded_host::HostSession& session, double seconds);

} // namespace renderer

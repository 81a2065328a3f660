// The module's only content of its own: it keeps both entry points of the effect library in
// the link (nothing inside the module calls them, so the linker would otherwise leave them
// in the archive) and checks them against the shapes the host calls them by.
#include "host/EffectMain.h"

namespace {

struct ExportedEntryPoints {
    PF_EffectMainFunc effectMain;
    PF_PluginDataEntryFunc2 pluginDataEntry;
};

[[gnu::used]] const ExportedEntryPoints kExportedEntryPoints = {&EffectMain, &PluginDataEntryFunction2};

} // namespace

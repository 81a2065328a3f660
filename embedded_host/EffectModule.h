// How the embedded host reaches an effect: only through its two exported entry points,
// either linked into the program or loaded from a module file.
#pragma once

#include <string>

#include "hostapi/pf_suites.h"

namespace embedded_host {

struct EffectModule {
    PF_EffectMainFunc effectMain = nullptr;
    PF_PluginDataEntryFunc2 pluginDataEntry = nullptr;
    void* handle = nullptr; // the loaded module, or nullptr when linked
};

// Loads a module (a shared object, or an .aex under Windows) and finds both entry points.
// On failure returns a module with null entry points and says why in `error`.
EffectModule LoadEffectModule(const std::string& path, std::string& error);
void UnloadEffectModule(EffectModule& module);

// The effect linked into this program (library rodaveda_linked_effect).
EffectModule LinkedEffect();

} // namespace embedded_host

// The effect linked into the program, reached through the same two entry points as a module.
#include "embedded_host/EffectModule.h"
#include "host/EffectMain.h"

namespace embedded_host {

EffectModule LinkedEffect() {
    EffectModule m;
    m.effectMain = &EffectMain;
    m.pluginDataEntry = &PluginDataEntryFunction2;
    return m;
}

} // namespace embedded_host

/*
 * Loads an effect from a module file and resolves its two entry points. The caller gets both or
 * neither, and later hands the module to UnloadEffectModule.
 */
#include "embedded_host/EffectModule.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace embedded_host {

EffectModule LoadEffectModule(const std::string& path, std::string& error) {
    EffectModule m;
#if defined(_WIN32)
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return m;
    }
    m.effectMain = reinterpret_cast<PF_EffectMainFunc>(reinterpret_cast<void*>(GetProcAddress(h, "EffectMain")));
    m.pluginDataEntry = reinterpret_cast<PF_PluginDataEntryFunc2>(
        reinterpret_cast<void*>(GetProcAddress(h, "PluginDataEntryFunction2")));
#else
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // Reading dlerror also clears it, so the one result is kept; it may be null, which must
        // not reach the string.
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return m;
    }
    m.effectMain = reinterpret_cast<PF_EffectMainFunc>(dlsym(h, "EffectMain"));
    m.pluginDataEntry = reinterpret_cast<PF_PluginDataEntryFunc2>(dlsym(h, "PluginDataEntryFunction2"));
#endif
    // Stored before the check below, so that UnloadEffectModule can close a library lacking an
    // entry point.
    m.handle = reinterpret_cast<void*>(h);
    if (!m.effectMain || !m.pluginDataEntry) {
        error = path + " does not export EffectMain and PluginDataEntryFunction2";
        UnloadEffectModule(m);
    }
    return m;
}

void UnloadEffectModule(EffectModule& module) {
    if (module.handle) {
#if defined(_WIN32)
        FreeLibrary(reinterpret_cast<HMODULE>(module.handle));
#else
        dlclose(module.handle);
#endif
    }
    // The entry points would dangle after unloading; clearing the handle also makes a repeated
    // call harmless.
    module = EffectModule{};
}

} // namespace embedded_host

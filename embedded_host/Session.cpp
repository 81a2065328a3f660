#include "embedded_host/Session.h"

#include <algorithm>
#include <cstring>

namespace embedded_host {
namespace {
thread_local HostSession* tCurrent = nullptr;

struct CurrentScope {
    HostSession* previous;
    explicit CurrentScope(HostSession& s) : previous(tCurrent) { tCurrent = &s; }
    ~CurrentScope() { tCurrent = previous; }
};
} // namespace

HostSession* CurrentSession() { return tCurrent; }

void InitSession(HostSession& session, EffectModule module) {
    session.module = module;
    PF_InData& in = session.inData;
    std::memset(&in, 0, sizeof in);
    in.effect_ref = reinterpret_cast<PF_ProgPtr>(&session);
    in.appl_id = 0x4C524548; // "HERL": not a host the effect treats specially
    in.version = 13u << 16 | 29u;
    in.time_step = 1;
    in.local_time_step = 1;
    in.time_scale = 30;
    in.width = session.layerWidth;
    in.height = session.layerHeight;
    in.downsample_x = {1, 1};
    in.downsample_y = {1, 1};
    in.pixel_aspect_ratio = {1, 1};
    in.utils = &session.utils;
    in.pica_basicP = &kBasicSuite;
    InstallInteractCallbacks(session);
    InstallAnsiCallbacks(session);

    // Position 0: the input layer, which the host supplies.
    session.params.assign(1, PF_ParamDef{});
    session.params[0].param_type = PF_Param_LAYER;
    session.paramPointers.clear();
}

PF_Err RecordCall(HostSession& session, const std::string& name, int32_t arg, std::string detail) {
    std::lock_guard lock(session.callsMutex);
    session.calls.push_back({name, arg, std::move(detail)});
    auto it = std::find_if(session.callCounts.begin(), session.callCounts.end(),
                           [&](const auto& c) { return c.first == name; });
    if (it == session.callCounts.end()) it = session.callCounts.insert(it, {name, 0});
    const int occurrence = ++it->second;
    for (const Fault& f : session.faults) {
        if (f.call != name) continue;
        if (f.param >= 0 && f.param != arg) continue;
        if (f.occurrence > 0 && f.occurrence != occurrence) continue;
        return f.err;
    }
    return PF_Err_NONE;
}

int CountCalls(HostSession& session, const std::string& name) {
    std::lock_guard lock(session.callsMutex);
    return static_cast<int>(std::count_if(session.calls.begin(), session.calls.end(),
                                          [&](const HostCall& c) { return c.name == name; }));
}

PF_Err SendCommand(HostSession& session, PF_Cmd cmd, void* extra, PF_LayerDef* output) {
    CurrentScope scope(session);
    session.inData.width = session.layerWidth;
    session.inData.height = session.layerHeight;
    session.inData.num_params = static_cast<A_long>(session.params.size());
    session.paramPointers.clear();
    for (PF_ParamDef& p : session.params) session.paramPointers.push_back(&p);
    return session.module.effectMain(cmd, &session.inData, &session.outData, session.paramPointers.data(), output,
                                     extra);
}

PF_Err RunGlobalSetup(HostSession& session) { return SendCommand(session, PF_Cmd_GLOBAL_SETUP); }

PF_Err RunParamsSetup(HostSession& session) { return SendCommand(session, PF_Cmd_PARAMS_SETUP); }

PF_Err RunAbout(HostSession& session, std::string& text) {
    std::memset(session.outData.return_msg, 0, sizeof session.outData.return_msg);
    const PF_Err err = SendCommand(session, PF_Cmd_ABOUT);
    text.assign(session.outData.return_msg, strnlen(session.outData.return_msg, sizeof session.outData.return_msg));
    return err;
}

PF_Err RunQueryDynamicFlags(HostSession& session) { return SendCommand(session, PF_Cmd_QUERY_DYNAMIC_FLAGS); }

PF_ParamDef* FindParam(HostSession& session, const std::string& name) {
    for (size_t i = 1; i < session.params.size(); ++i) {
        PF_ParamDef& p = session.params[i];
        if (p.param_type != PF_Param_GROUP_END && name == p.name) return &p;
    }
    return nullptr;
}

} // namespace embedded_host

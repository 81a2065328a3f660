/*
 * Plays the application towards one effect instance. Commands go through SendCommand, which
 * rebuilds the parameter array from the store at the current time, calls the effect's entry point
 * and, except after render commands, stores the values the effect flagged. InitSession comes first
 * because it fills the input record and resets the store; ApplyEffect then runs the setup commands
 * and the first interface update. While a command runs, callbacks find their session through
 * effect_ref or the thread's current session, and RecordCall logs them and injects failures.
 */
#include "embedded_host/Session.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "embedded_host/RenderState.h"

namespace embedded_host {
namespace {
// One per thread, so sessions sending commands on different threads do not see each other. A
// thread that is not inside SendCommand reads nullptr.
thread_local HostSession* tCurrent = nullptr;

struct CurrentScope {
    // Restored instead of nullptr, so a command sent while another is running leaves the outer
    // session current again.
    HostSession* previous;
    explicit CurrentScope(HostSession& s) : previous(tCurrent) { tCurrent = &s; }
    ~CurrentScope() { tCurrent = previous; }
};

bool IsRenderCommand(PF_Cmd cmd) {
    return cmd == PF_Cmd_RENDER || cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER;
}

// The parameter array of one command: copies at the command's time, points at the render's
// resolution, the input layer at position 0 while a classic render runs.
void PrepareCommandParams(HostSession& s) {
    const double seconds = CurrentSeconds(s);
    CommandContext& c = s.command;
    c.params.clear();
    for (size_t i = 0; i < s.store.params.size(); ++i) {
        PF_ParamDef p = ParamAt(s.store, static_cast<int32_t>(i), seconds);
        // Only the copy is scaled; the store's record stays as it is.
        if (p.param_type == PF_Param_POINT) {
            p.u.td.x_value = ScalePoint(p.u.td.x_value, s.pointScaleX);
            p.u.td.y_value = ScalePoint(p.u.td.y_value, s.pointScaleY);
        }
        c.params.push_back(p);
    }
    if (s.render && s.render->layer && !c.params.empty()) c.params[0].u.ld = s.render->layer->def;
    // Addresses are taken only once the array is full: an earlier push_back could reallocate it
    // and leave the pointers dangling.
    c.pointers.clear();
    for (PF_ParamDef& p : c.params) c.pointers.push_back(&p);
}

// The application keeps only what the effect marked as changed.
void TakeBackChangedValues(HostSession& s) {
    const double seconds = CurrentSeconds(s);
    // The command may have changed how many parameters the store holds, so only positions present
    // in both are visited. Position 0 is the input layer and is skipped.
    const size_t n = std::min(s.command.params.size(), s.store.params.size());
    for (size_t i = 1; i < n; ++i) {
        const PF_ParamDef& p = s.command.params[i];
        if ((p.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) == 0) continue;
        SetParamValue(s.store, static_cast<int32_t>(i), seconds, p);
    }
}

// The effect's answer to an interface command, as the user would see it.
void ShowReturnMessage(HostSession& s) {
    if ((s.outData.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) == 0) return;
    // The length is bounded by the buffer, so a message that fills it without a terminator is
    // still read within its limits.
    s.messages.emplace_back(s.outData.return_msg, strnlen(s.outData.return_msg, sizeof s.outData.return_msg));
}

// Interface commands start with no flags and no message of their own.
PF_Err SendInterfaceCommand(HostSession& s, PF_Cmd cmd, void* extra) {
    // Without this, a display flag left by an earlier command would show its message a second
    // time.
    s.outData.out_flags = 0;
    std::memset(s.outData.return_msg, 0, sizeof s.outData.return_msg);
    const PF_Err err = SendCommand(s, cmd, extra);
    ShowReturnMessage(s);
    return err;
}

// Expects an index the caller has checked. The record is looked at only before the command goes
// out, as the effect may alter the store while handling it.
PF_Err TellEffectOfChange(HostSession& s, int32_t index) {
    const StoredParam& p = s.store.params[static_cast<size_t>(index)];
    if ((p.def.flags & PF_ParamFlag_SUPERVISE) == 0) return PF_Err_NONE;
    PF_UserChangedParamExtra extra{index};
    const PF_Err err = SendInterfaceCommand(s, PF_Cmd_USER_CHANGED_PARAM, &extra);
    // Saved now because SendUpdateParamsUI clears out_flags before its own command.
    s.userChangeOutFlags = s.outData.out_flags;
    if (err) return err;
    // Either this answer asks for a refresh, or the effect registered for updates at global setup.
    const bool refresh = (s.outData.out_flags & PF_OutFlag_REFRESH_UI) != 0 ||
                         (s.globalOutFlags & PF_OutFlag_SEND_UPDATE_PARAMS_UI) != 0;
    return refresh ? SendUpdateParamsUI(s) : PF_Err_NONE;
}

} // namespace

HostSession* CurrentSession() { return tCurrent; }

// Leaves the layer size, the call log, its faults and the withheld suites as they are, so they may
// be set before this call.
void InitSession(HostSession& session, EffectModule module) {
    session.module = module;
    PF_InData& in = session.inData;
    std::memset(&in, 0, sizeof in);
    // Callbacks receive only this reference and cast it back to the session, which therefore has
    // to stay at its address.
    in.effect_ref = reinterpret_cast<PF_ProgPtr>(&session);
    in.appl_id = 0x4C524548; // "HERL": not a host the effect treats specially
    // Major version in the high 16 bits, minor in the low ones: 13 * 65536 + 29 = 851997.
    in.version = 13u << 16 | 29u;
    in.time_step = 1;
    in.local_time_step = 1;
    // With a step of 1 a frame lasts 1/30 s, so a current_time of 45 is 1.5 seconds.
    in.time_scale = 30;
    in.width = session.layerWidth;
    in.height = session.layerHeight;
    in.downsample_x = {1, 1};
    in.downsample_y = {1, 1};
    in.pixel_aspect_ratio = {1, 1};
    in.utils = &session.utils;
    in.pica_basicP = &kBasicSuite;
    // Has to follow the memset above, which would wipe callbacks already installed on the input
    // record.
    InstallInteractCallbacks(session);
    InstallAnsiCallbacks(session);

    // Position 0: the input layer, which the host supplies.
    session.store.params.assign(1, StoredParam{});
    session.store.params[0].def.param_type = PF_Param_LAYER;
    session.command = {};
    // A new instance: nothing of an earlier one's controls or messages.
    session.globalOutFlags = 0;
    session.uiRegistered = false;
    session.uiInfo = {};
    session.messages.clear();
    session.userChangeOutFlags = 0;
}

// The lock is held to the end, so the log entry and the occurrence count belong to the same call
// even when render workers call at once.
PF_Err RecordCall(HostSession& session, const std::string& name, int32_t arg, std::string detail) {
    CallLog& log = session.log;
    std::lock_guard lock(log.mutex);
    if (!log.recording && log.faults.empty()) return PF_Err_NONE;
    if (log.recording) {
        if (log.calls.size() < log.limit)
            log.calls.push_back({name, arg, std::move(detail)});
        else
            ++log.dropped;
    }
    // Occurrences are counted only while faults are set, so numbering starts with the first call
    // made after that.
    if (log.faults.empty()) return PF_Err_NONE;
    auto it = std::find_if(log.counts.begin(), log.counts.end(), [&](const auto& c) { return c.first == name; });
    if (it == log.counts.end()) it = log.counts.insert(it, {name, 0});
    // Counts calls by name, whatever their argument. With arguments 3, 5, 3, the last call is
    // occurrence 3, not the second for position 3.
    const int occurrence = ++it->second;
    // The first fault that matches decides; a negative param or an occurrence of 0 matches any
    // call of that name.
    for (const Fault& f : log.faults) {
        if (f.call != name) continue;
        if (f.param >= 0 && f.param != arg) continue;
        if (f.occurrence > 0 && f.occurrence != occurrence) continue;
        // Here f.err is ignored: Guarded turns the exception into PF_Err_OUT_OF_MEMORY.
        if (f.raise) throw std::bad_alloc();
        return f.err;
    }
    return PF_Err_NONE;
}

// Calls dropped beyond the limit are not included.
int CountCalls(HostSession& session, const std::string& name) {
    std::lock_guard lock(session.log.mutex);
    return static_cast<int>(std::count_if(session.log.calls.begin(), session.log.calls.end(),
                                          [&](const HostCall& c) { return c.name == name; }));
}

// Faults and their occurrence counts stay, so numbering continues across a clear.
void ClearCalls(HostSession& session) {
    std::lock_guard lock(session.log.mutex);
    session.log.calls.clear();
    session.log.dropped = 0;
}

double CurrentSeconds(const HostSession& session) {
    // A scale of 0 counts as 1 to avoid dividing by zero.
    const A_u_long scale = session.inData.time_scale ? session.inData.time_scale : 1;
    return static_cast<double>(session.inData.current_time) / static_cast<double>(scale);
}

PF_Err SendCommand(HostSession& session, PF_Cmd cmd, void* extra, PF_LayerDef* output) {
    CurrentScope scope(session);
    session.inData.width = session.layerWidth;
    session.inData.height = session.layerHeight;
    if (session.inData.time_step <= 0) session.inData.time_step = 1; // a step of no time is a frame
    // Refreshed for each command, since the number of parameters can change between commands.
    session.inData.num_params = static_cast<A_long>(session.store.params.size());
    PrepareCommandParams(session);
    const PF_Err err = session.module.effectMain(cmd, &session.inData, &session.outData,
                                                 session.command.pointers.data(), output, extra);
    // Flagged values are taken even when the effect answered with an error.
    if (!IsRenderCommand(cmd)) TakeBackChangedValues(session);
    return err;
}

PF_Err RunGlobalSetup(HostSession& session) {
    const PF_Err err = SendCommand(session, PF_Cmd_GLOBAL_SETUP);
    // Kept apart because later commands overwrite outData.out_flags, while TellEffectOfChange
    // still needs the setup's answer.
    session.globalOutFlags = session.outData.out_flags;
    return err;
}

PF_Err RunParamsSetup(HostSession& session) { return SendCommand(session, PF_Cmd_PARAMS_SETUP); }

PF_Err RunAbout(HostSession& session, std::string& text) {
    // Cleared so that an effect that writes nothing yields an empty text. The text goes to the
    // caller, not into messages.
    std::memset(session.outData.return_msg, 0, sizeof session.outData.return_msg);
    const PF_Err err = SendCommand(session, PF_Cmd_ABOUT);
    text.assign(session.outData.return_msg, strnlen(session.outData.return_msg, sizeof session.outData.return_msg));
    return err;
}

PF_Err RunQueryDynamicFlags(HostSession& session) { return SendCommand(session, PF_Cmd_QUERY_DYNAMIC_FLAGS); }

// Stops at the first error, so a failed setup is not followed by further commands.
PF_Err ApplyEffect(HostSession& session) {
    if (PF_Err err = RunGlobalSetup(session)) return err;
    if (PF_Err err = RunParamsSetup(session)) return err;
    return SendUpdateParamsUI(session);
}

PF_Err SendUpdateParamsUI(HostSession& session) {
    return SendInterfaceCommand(session, PF_Cmd_UPDATE_PARAMS_UI, nullptr);
}

PF_Err ChangeParamAsUser(HostSession& session, int32_t index, const PF_ParamDef& value) {
    // Stored before the effect is told, so the command's copies already hold the new value.
    if (!SetParamValue(session.store, index, CurrentSeconds(session), value)) return PF_Err_INVALID_INDEX;
    return TellEffectOfChange(session, index);
}

PF_Err PressButtonAsUser(HostSession& session, int32_t index) {
    // The lower bound is tested first, so a negative index is never cast to a huge size_t.
    if (index < 1 || static_cast<size_t>(index) >= session.store.params.size() ||
        session.store.params[static_cast<size_t>(index)].def.param_type != PF_Param_BUTTON)
        return PF_Err_INVALID_INDEX;
    return TellEffectOfChange(session, index);
}

// The pointer leads into the store's own list; InitSession replaces that list and so ends its
// validity.
PF_ParamDef* FindParam(HostSession& session, const std::string& name) {
    const int32_t i = FindParamIndex(session.store, name);
    return i < 0 ? nullptr : &session.store.params[static_cast<size_t>(i)].def;
}

} // namespace embedded_host

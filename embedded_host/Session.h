// The embedded host: plays the application's part in-process and drives an effect only
// through its entry points. One session is one effect instance on one layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "embedded_host/EffectModule.h"
#include "embedded_host/ParamStore.h"
#include "hostapi/pf_smart.h"
#include "hostapi/aegp_suites.h"
#include "hostapi/pf_suites.h"

namespace embedded_host {

// One call the effect made into the host, in order. `arg` is the parameter position for
// parameter calls, the version for suite calls, the selector for commands.
struct HostCall {
    std::string name;
    int32_t arg = 0;
    std::string detail; // add_param: the parameter's name; control and stream calls: the state set
};

// Makes the host call `call` answer `err` instead of doing its work: on every call, or only
// for parameter position `param`, or only on the `occurrence`-th call (counted from 1). With
// `raise`, the host's own work fails by an exception instead (as when memory runs out), which
// the host must turn into PF_Err_OUT_OF_MEMORY before it reaches the effect.
struct Fault {
    std::string call;
    PF_Err err = PF_Err_NONE;
    int32_t param = -1;
    int occurrence = 0;
    bool raise = false;
};

// Every host call in order, and the failures to inject. Guarded because render workers run
// beside the command thread. Recording can be switched off (a long render would otherwise keep
// every call it ever made) and is bounded: calls beyond `limit` are counted, not kept.
struct CallLog {
    std::mutex mutex;
    bool recording = true;
    size_t limit = size_t{1} << 20;
    size_t dropped = 0;
    std::vector<HostCall> calls;
    std::vector<Fault> faults;
    std::vector<std::pair<std::string, int>> counts; // occurrences per name, for faults
};

// What one command sees: copies of the parameter records at the command's time.
struct CommandContext {
    std::vector<PF_ParamDef> params;
    std::vector<PF_ParamDef*> pointers;
};

// A reference the project services handed out: an effect, or one parameter's stream.
struct ProjectHandle {
    bool stream = false;
    int32_t position = 0;
};

struct HostSession {
    EffectModule module;

    // The layer the effect is applied to, in full-resolution pixels.
    int32_t layerWidth = 1920;
    int32_t layerHeight = 1080;

    PF_InData inData{};
    PF_OutData outData{};
    PF_UtilCallbacks utils{};
    PF_OutFlags globalOutFlags = 0; // as the effect answered global setup

    ParamStore store;
    CommandContext command;
    bool uiRegistered = false;
    PF_CustomUIInfo uiInfo{};

    CallLog log;
    std::set<std::string> withheldSuites; // "name/version" or "name"

    // The texts the effect showed the user through return_msg, in order, and the out flags it
    // answered the last user's change with.
    std::vector<std::string> messages;
    PF_OutFlags userChangeOutFlags = 0;

    // Balances: what the effect holds right now.
    int paramsCheckedOut = 0;
    int suitesHeld = 0;
    int layersCheckedOut = 0;   // smart render: input pixels checked out and not yet checked in
    int preRenderDataLive = 0;  // pre-render data handed over and not yet deleted
    std::list<ProjectHandle> projectHandles; // effect references and streams not yet disposed

    // Rendering: the state of the frame being rendered, while a render command runs.
    struct RenderState* render = nullptr;
    // Drawing: the host's side of the draw event being sent (Panels.h), while it runs.
    struct DrawingState* drawing = nullptr;
    // Point values handed to the effect are scaled by this (the render's downsample factor).
    PF_RationalScale pointScaleX = {1, 1};
    PF_RationalScale pointScaleY = {1, 1};
    // Worker threads of the pixel iteration; 0 uses every core.
    int threads = 0;
    // Fault injection for the iteration: after this many rows, the host's abort check answers
    // abortError (negative: never).
    int abortAfterRows = -1;
    PF_Err abortError = PF_Interrupt_CANCEL;
    // The user's abort: while it answers true, the host's abort check (PF_InData's abort callback,
    // and the iteration between rows) answers PF_Interrupt_CANCEL, as the application does when
    // a newer change makes the frame being rendered obsolete. Called from the render's threads.
    std::function<bool()> abortCheck;
    // Fault injection for smart rendering: no pre-render data handed back at smart render, and
    // checkout_output succeeding without a buffer.
    bool withholdPreRenderData = false;
    bool outputWithoutBuffer = false;
    // The parameter records the effect holds, by where it had them written, so that each
    // check-in is recorded with its position.
    std::vector<std::pair<const PF_ParamDef*, PF_ParamIndex>> heldParams;
    // Progress the iteration last reported, and how often.
    std::atomic<A_long> lastProgress{0};
    std::atomic<int> progressReports{0};

    HostSession() = default;
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;
};

// Runs a host callback's work so that nothing thrown reaches the effect: a failure of the host's
// own work (memory, threads) becomes PF_Err_OUT_OF_MEMORY.
template <class Work>
PF_Err Guarded(Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return PF_Err_OUT_OF_MEMORY;
    }
}

void InitSession(HostSession& session, EffectModule module);

// Records `name` and returns the injected failure for it, or PF_Err_NONE. May throw (a raised
// fault, or memory running out): callbacks call it inside Guarded.
PF_Err RecordCall(HostSession& session, const std::string& name, int32_t arg = 0, std::string detail = {});
// Calls recorded so far whose name is `name`.
int CountCalls(HostSession& session, const std::string& name);
void ClearCalls(HostSession& session);

// Sends one command to the effect. The effect gets copies of the parameter records at the input
// record's current time; afterwards the host takes back exactly the values the effect marked
// with PF_ChangeFlag_CHANGED_VALUE (render commands change nothing). The result is the effect's.
PF_Err SendCommand(HostSession& session, PF_Cmd cmd, void* extra = nullptr, PF_LayerDef* output = nullptr);

PF_Err RunGlobalSetup(HostSession& session);
PF_Err RunParamsSetup(HostSession& session);
// The about text, as the effect wrote it into return_msg.
PF_Err RunAbout(HostSession& session, std::string& text);
PF_Err RunQueryDynamicFlags(HostSession& session);

// ---- A user's session -----------------------------------------------------------------------

// Applies the effect to the layer as the application does: global setup, parameter setup, then
// the first PF_Cmd_UPDATE_PARAMS_UI.
PF_Err ApplyEffect(HostSession& session);
// PF_Cmd_UPDATE_PARAMS_UI at the current time.
PF_Err SendUpdateParamsUI(HostSession& session);
// The user sets parameter `index` to the value in `value` at the current time (a keyframe there
// when the parameter has keyframes). For a supervised parameter the effect is told
// (PF_Cmd_USER_CHANGED_PARAM), its flagged changes are taken, a message it shows is kept in
// `messages`, and the controls are updated when it asks for that or registered for every change.
PF_Err ChangeParamAsUser(HostSession& session, int32_t index, const PF_ParamDef& value);
// The user presses a button: a user's change without a value.
PF_Err PressButtonAsUser(HostSession& session, int32_t index);
// The current time of the input record, in seconds.
double CurrentSeconds(const HostSession& session);

// The parameter registered under `name`, or nullptr: its record in the store, holding the value
// used while it has no keyframes. Writing it directly is loading a stored value, not a user's
// change: the effect is told nothing.
PF_ParamDef* FindParam(HostSession& session, const std::string& name);

// The session whose command is running on this thread (the suite broker has no context argument).
HostSession* CurrentSession();

// Installed by each service family on the session's input record.
void InstallInteractCallbacks(HostSession& session);
void InstallAnsiCallbacks(HostSession& session);
PF_Fixed ScalePoint(PF_Fixed value, PF_RationalScale scale);
extern SPBasicSuite kBasicSuite;

} // namespace embedded_host

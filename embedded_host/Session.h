// The embedded host: plays the application's part in-process and drives an effect only
// through its entry points. One session is one effect instance on one layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "embedded_host/EffectModule.h"
#include "hostapi/pf_smart.h"
#include "hostapi/pf_suites.h"

namespace embedded_host {

// One call the effect made into the host, in order. `arg` is the parameter position for
// parameter calls, the version for suite calls, the selector for commands.
struct HostCall {
    std::string name;
    int32_t arg = 0;
    std::string detail; // add_param: the parameter's name
};

// Makes the host call `call` answer `err` instead of doing its work: on every call, or only
// for parameter position `param`, or only on the `occurrence`-th call (counted from 1).
struct Fault {
    std::string call;
    PF_Err err = PF_Err_NONE;
    int32_t param = -1;
    int occurrence = 0;
};

struct HostSession {
    EffectModule module;

    // The layer the effect is applied to, in full-resolution pixels.
    int32_t layerWidth = 1920;
    int32_t layerHeight = 1080;

    PF_InData inData{};
    PF_OutData outData{};
    PF_UtilCallbacks utils{};

    // The parameter array: position 0 is the input layer, then one record per add_param.
    std::vector<PF_ParamDef> params;
    std::vector<PF_ParamDef*> paramPointers;
    std::deque<std::string> texts; // popup choices and labels, kept for the effect's pointers
    bool uiRegistered = false;
    PF_CustomUIInfo uiInfo{};

    // Every host call in order; guarded because render workers run beside the command thread.
    std::mutex callsMutex;
    std::vector<HostCall> calls;

    std::set<std::string> withheldSuites; // "name/version" or "name"
    std::vector<Fault> faults;
    std::vector<std::pair<std::string, int>> callCounts;

    // Balances: what the effect holds right now.
    int paramsCheckedOut = 0;
    int suitesHeld = 0;
    int layersCheckedOut = 0;   // smart render: input pixels checked out and not yet checked in
    int preRenderDataLive = 0;  // pre-render data handed over and not yet deleted

    // Rendering: the state of the frame being rendered, while a render command runs.
    struct RenderState* render = nullptr;
    // Point values handed to the effect are scaled by this (the render's downsample factor).
    PF_RationalScale pointScaleX = {1, 1};
    PF_RationalScale pointScaleY = {1, 1};
    // Worker threads of the pixel iteration; 0 uses every core.
    int threads = 0;
    // Fault injection for the iteration: after this many rows, the host's abort check answers
    // abortError (negative: never).
    int abortAfterRows = -1;
    PF_Err abortError = PF_Interrupt_CANCEL;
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

void InitSession(HostSession& session, EffectModule module);

// Records `name` and returns the injected failure for it, or PF_Err_NONE.
PF_Err RecordCall(HostSession& session, const std::string& name, int32_t arg = 0, std::string detail = {});
// Calls made so far whose name is `name`.
int CountCalls(HostSession& session, const std::string& name);

// Sends one command to the effect with the session's records; the result is the effect's.
PF_Err SendCommand(HostSession& session, PF_Cmd cmd, void* extra = nullptr, PF_LayerDef* output = nullptr);

PF_Err RunGlobalSetup(HostSession& session);
PF_Err RunParamsSetup(HostSession& session);
// The about text, as the effect wrote it into return_msg.
PF_Err RunAbout(HostSession& session, std::string& text);
PF_Err RunQueryDynamicFlags(HostSession& session);

// The parameter registered under `name`, or nullptr.
PF_ParamDef* FindParam(HostSession& session, const std::string& name);

// The session whose command is running on this thread (the suite broker has no context argument).
HostSession* CurrentSession();

// Installed by each service family on the session's input record.
void InstallInteractCallbacks(HostSession& session);
void InstallAnsiCallbacks(HostSession& session);
PF_Fixed ScalePoint(PF_Fixed value, PF_RationalScale scale);
extern SPBasicSuite kBasicSuite;

} // namespace embedded_host

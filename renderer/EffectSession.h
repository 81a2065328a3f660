// A user's session with the effect on one layer, through the embedded host: the one library the
// command line, the browser preview and the Python module all drive. It opens the effect on a
// layer, loads projects (restoring stored values, not a user's change), plays a user's changes
// one at a time (set, key, press, as --set and --key read them), lists the controls, renders
// frames, sends the draw event for the guides and writes the session out as a project.
//
// Errors are thrown as SessionError with the renderer's own message; its kind says whether the
// user gave something wrong (a name, a value, a combination: the renderer's exit 2) or the
// effect or host failed (exit 1).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedded_host/Panels.h"
#include "embedded_host/Render.h"
#include "embedded_host/Session.h"
#include "embedded_host/Worlds.h"
#include "renderer/Options.h"
#include "renderer/Overlay.h"
#include "renderer/ParamValues.h"
#include "renderer/Project.h"

namespace renderer {

enum class SessionErrorKind {
    Value,   // a bad name, value or combination from the user
    Failure, // the effect or the host failed
};

struct SessionError : std::runtime_error {
    SessionErrorKind kind;
    SessionError(SessionErrorKind k, const std::string& message) : std::runtime_error(message), kind(k) {}
};

// "host error 4 (PF_Err_OUT_OF_MEMORY)": a host or effect error code as messages show it.
std::string HostError(PF_Err err);

// The name and version the renderer's files carry ("Lumora Rodaveda 1.0.0 (rodaveda-render)").
std::string Software();

// One user's change: a value set (a button pressed when the setting is a button's), or a
// keyframe at `seconds`; a keyframe given by its frame number keeps it (`inFrames`, `frame`)
// until ResolveFrameKeys places it.
struct UserChange {
    ParamSetting setting;
    bool keyframe = false;
    double seconds = 0;
    bool inFrames = false;
    int32_t frame = 0;
};

// Reads "Name=value" (as --set) and "Name@SECONDS=value" (as --key); throws a Value error
// with the reason. With `warnings`, values that read otherwise than the user may think (a
// percent slider given 0.5) are reported there.
UserChange ParseSetChange(const std::string& text, std::vector<std::string>* warnings = nullptr);
UserChange ParseKeyChange(const std::string& text, std::vector<std::string>* warnings = nullptr);

// A parameter takes keyframes or set values from the user, never both: throws a Value error
// naming it when `changes` mix the two on one parameter.
void CheckUserChanges(const std::vector<UserChange>& changes);

// Places the keyframes given by frame number at their frames' times: (frame - startFrame)
// frames of `base`.
void ResolveFrameKeys(std::vector<UserChange>& changes, const TimeBase& base, int32_t startFrame);

struct EffectSession {
    // Held apart: the host's records point into themselves, and the session may move.
    std::unique_ptr<embedded_host::HostSession> host;
    // The layer at full resolution; without pixels (only its size) until a render needs them,
    // then an opaque black solid.
    embedded_host::World layer;
    int bits = 8;
    // The time of the user's changes and of the controls listing.
    A_long currentTime = 0;
    TimeBase base;
    // The frame at time 0, as a composition's start frame: frame n is at (n - startFrame) frames
    // of `base`. Places keyframes given by frame number; kept in projects.
    int32_t startFrame = 0;
    // Whether the effect has been applied (its first control update sent): projects load
    // before, user changes after.
    bool applied = false;
    // Every change the user made so far, for CheckUserChanges.
    std::vector<UserChange> changes;
};

// Opens the effect on an opaque black solid of width x height (each from 1 to 30000) at
// `bits` (8, 16 or 32): global and parameter setup. Throws Failure when the effect refuses.
void OpenSession(EffectSession& session, int32_t width, int32_t height, int bits);
// The same on a layer of pixels (its format gives the depth).
void OpenSession(EffectSession& session, embedded_host::World layer);

// Loads a project's stored values, as the application opens a saved project, and its start
// frame when it names one. Only before the first change; `origin` names the project in messages
// (a file name). A project made on a layer of another size keeps its values in pixels, said in
// `warnings` (when given); with `fit` its points and sizes are rescaled to this layer
// (FitProjectToLayer), and a change of aspect ratio is said, since the picture cannot stay the
// same. Throws Value when a rescaled value leaves its range.
void LoadSessionProject(EffectSession& session, const Project& project, const std::string& origin, bool fit = false,
                        std::vector<std::string>* warnings = nullptr);
// The same from a project file or a frame the renderer wrote.
void LoadSessionProjectFile(EffectSession& session, const std::string& path);

// The time of the next changes and of the controls listing, in units of base.timeScale.
void SetSessionTime(EffectSession& session, A_long currentTime, TimeBase base);

// Applies the effect at the session's time as the application does (its first control
// update, seeing the projects' values). Every change and listing does it first if needed.
void ApplySessionEffect(EffectSession& session);

// Plays the user's changes in the order given, each at the session's time (keyframes given by
// frame number placed by the session's time base and start frame): a parameter the
// changes name is the user's alone (keyframes a project gave it are dropped first), a set
// value is the user's change in the controls (the effect supervises it and may convert the
// placement or show a warning), a button is pressed, a keyframe is set as the user sets one.
// Throws Value for a set and a keyframe on one parameter (with earlier changes too), Failure
// when the effect refuses a change.
void PlayUserChanges(EffectSession& session, const std::vector<UserChange>& changes);
// Plays one change as the application's controls take it, where a command line's rules do not
// hold: a parameter keeps the keyframes it has (a project's too) and may take keyframes and set
// values one after the other. A set value is the user's change at the session's time: on a
// parameter with keyframes it becomes a keyframe there, as in the application's controls once a
// control is keyed, and a supervising effect is told either way. A keyframe is set at its own
// time; a button is pressed. Not kept in `changes`, whose rules are the command line's. Throws
// Failure when the effect refuses the change.
void PlayControlChange(EffectSession& session, const UserChange& change);

// One change of each kind, by name and value as --set and --key read them.
void SetParam(EffectSession& session, const std::string& name, const std::string& value);
void KeyParam(EffectSession& session, const std::string& name, double seconds, const std::string& value);
void PressButton(EffectSession& session, const std::string& name);

// The warnings the effect showed the user, in order.
const std::vector<std::string>& SessionWarnings(const EffectSession& session);

// The controls as the user sees them at the session's time, as --controls and --controls=json.
std::string SessionControlsText(EffectSession& session);
std::string SessionControlsJson(EffectSession& session);

// Makes the host answer a call with an error, as --fail-host-call "call[@occurrence][=code]"
// reads it (default code 4, out of memory), occurrences counted from SetHostFaults on. Throws
// Value on a malformed text.
embedded_host::Fault ParseHostFault(const std::string& text);
void SetHostFaults(EffectSession& session, const std::vector<embedded_host::Fault>& faults);

// One frame to render.
struct FrameRequest {
    A_long time = 0; // in units of base.timeScale
    TimeBase base;
    int downsample = 1;                                  // 1 to 64
    embedded_host::RenderPath path = embedded_host::RenderPath::Smart;
    int threads = 0;                                     // 0: every core
    Extent tile;                                         // smart path: rendered as tiles
    PF_LRect area = {0, 0, 0, 0};                        // smart path: a source window, empty for all
};

// Renders one frame of the layer. `which` names it in the message of a failed render ("the
// frame", "frame 12"). Throws Value for a request out of range, Failure for a failed render.
embedded_host::World RenderSessionFrame(EffectSession& session, const FrameRequest& request,
                                        const std::string& which = "the frame");

// The display list of the draw event at `time` in the panel `view`, as --overlay x.json writes it.
std::string SessionOverlayJson(EffectSession& session, const embedded_host::PanelView& view, A_long time,
                               A_u_long timeScale);
// The guides over `frame` written as the plan's picture (or display list) at `path`.
void WriteSessionOverlay(EffectSession& session, const OverlayPlan& plan, const embedded_host::World& frame,
                         A_long time, A_u_long timeScale, const std::string& path, const std::string& which);

// The whole parameter set as a project (JSON text, indented for files); the file written
// atomically. A write the same call would fail again (no such folder, no permission) is a Value
// error; a full disk or an I/O error a Failure.
std::string SessionProjectJson(const EffectSession& session, bool indented);
void SaveSessionProject(const EffectSession& session, const std::string& path);

} // namespace renderer

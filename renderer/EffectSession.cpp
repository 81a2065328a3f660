/*
 * Drives one effect in an embedded host, from opening through changes to rendered frames and saved
 * projects. OpenSession builds a fresh host, projects may then write stored values into it, and
 * ApplySessionEffect sends the first control update, after which no project is accepted. Changes,
 * listings, renders and overlays all pass through ApplySessionEffect, so callers need not call it
 * themselves. The session holds its own time, start frame and list of changes, and the time
 * reaches the host's input record only when the effect is applied. Errors leave as SessionError,
 * with Value for what the user gave and Failure for what the effect or host did.
 */
#include "renderer/EffectSession.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "embedded_host/Drawing.h"
#include "embedded_host/EffectModule.h"
#include "host/Identity.h"
#include "renderer/Controls.h"
#include "renderer/FrameFiles.h"
#include "renderer/ImageIO.h"
#include "renderer/TextValues.h"

namespace renderer {

namespace {

using embedded_host::HostSession;
using embedded_host::World;

constexpr int32_t kMaxLayerSide = 30000;

[[noreturn]] void ValueError(const std::string& message) { throw SessionError(SessionErrorKind::Value, message); }
[[noreturn]] void FailureError(const std::string& message) { throw SessionError(SessionErrorKind::Failure, message); }

// A format other than the two deeper ones counts as 8 bits.
int BitsOf(PF_PixelFormat format) {
    switch (format) {
    case PF_PixelFormat_ARGB64: return 16;
    case PF_PixelFormat_ARGB128: return 32;
    default: return 8;
    }
}

// Takes the layer's size from session.layer, so both OpenSession overloads fill that in first.
// Parameter setup runs only once global setup has succeeded, and a failure in either throws with
// the new host already in the session.
void Setup(EffectSession& session) {
    session.host = std::make_unique<HostSession>();
    HostSession& host = *session.host;
    host.layerWidth = session.layer.def.width;
    host.layerHeight = session.layer.def.height;
    embedded_host::InitSession(host, embedded_host::LinkedEffect());
    host.log.recording = false; // a test aid: a long session would keep every call it made
    if (PF_Err err = embedded_host::RunGlobalSetup(host)) FailureError("the effect's global setup failed: " + HostError(err));
    if (PF_Err err = embedded_host::RunParamsSetup(host)) FailureError("the effect's parameter setup failed: " + HostError(err));
}

// The session's time on the host's input record, where every command reads it.
void AtSessionTime(EffectSession& session) {
    // Copies all three fields together, because current_time has a meaning only in units of
    // time_scale.
    PF_InData& in = session.host->inData;
    in.current_time = session.currentTime;
    in.time_scale = session.base.timeScale;
    in.time_step = session.base.timeStep;
}

bool Names(const std::vector<UserChange>& changes, int32_t index) {
    return std::any_of(changes.begin(), changes.end(), [&](const UserChange& c) { return c.setting.index == index; });
}

} // namespace

// A code without a name here is shown as its number alone, so an effect's own codes still reach
// the message.
std::string HostError(PF_Err err) {
    const char* name = nullptr;
    switch (err) {
    case PF_Err_OUT_OF_MEMORY: name = "PF_Err_OUT_OF_MEMORY"; break;
    case PF_Err_INTERNAL_STRUCT_DAMAGED: name = "PF_Err_INTERNAL_STRUCT_DAMAGED"; break;
    case PF_Err_INVALID_INDEX: name = "PF_Err_INVALID_INDEX"; break;
    case PF_Err_UNRECOGNIZED_PARAM_TYPE: name = "PF_Err_UNRECOGNIZED_PARAM_TYPE"; break;
    case PF_Err_INVALID_CALLBACK: name = "PF_Err_INVALID_CALLBACK"; break;
    case PF_Err_BAD_CALLBACK_PARAM: name = "PF_Err_BAD_CALLBACK_PARAM"; break;
    case PF_Interrupt_CANCEL: name = "PF_Interrupt_CANCEL"; break;
    default: break;
    }
    return "host error " + std::to_string(err) + (name ? std::string(" (") + name + ")" : "");
}

std::string Software() {
    return std::string(rodaveda::kDisplayName) + " " + std::to_string(rodaveda::kVersionMajor) + "." +
           std::to_string(rodaveda::kVersionMinor) + "." + std::to_string(rodaveda::kVersionBug) + " (rodaveda-render)";
}

// ---- The user's changes ------------------------------------------------------------------

UserChange ParseSetChange(const std::string& text, std::vector<std::string>* warnings) {
    UserChange change;
    std::string error;
    if (!ParseParamSetting(text, change.setting, error, warnings)) ValueError(error);
    return change;
}

UserChange ParseKeyChange(const std::string& text, std::vector<std::string>* warnings) {
    KeySetting key;
    std::string error;
    if (!ParseKeySetting(text, key, error, warnings)) ValueError(error);
    // The values follow the order of UserChange's members: setting, keyframe, seconds, inFrames,
    // frame. A new member in the middle of that struct would shift them.
    return UserChange{key.setting, true, key.seconds, key.inFrames, key.frame};
}

// Clears inFrames once the seconds are known, so a second pass leaves the change where it is, even
// if the time base or start frame has changed since.
void ResolveFrameKeys(std::vector<UserChange>& changes, const TimeBase& base, int32_t startFrame) {
    for (UserChange& c : changes) {
        if (!c.keyframe || !c.inFrames) continue;
        c.seconds = FrameSeconds(base, c.frame, startFrame);
        c.inFrames = false;
    }
}

// Compares each set value with each keyframe, in either order. Several set values or several
// keyframes on one parameter pass, and buttons are left out because pressing one sets no value.
// The setting's index must be a valid row of the parameter table, as it is used unchecked for the
// message.
void CheckUserChanges(const std::vector<UserChange>& changes) {
    for (const UserChange& s : changes) {
        if (s.keyframe || s.setting.kind == PF_Param_BUTTON) continue;
        for (const UserChange& k : changes)
            if (k.keyframe && k.setting.index == s.setting.index)
                ValueError(std::string("\"") + rodaveda::kParamTable[static_cast<size_t>(s.setting.index)].name +
                           "\" has keyframes (--key) and a --set; give it either keyframes or one value");
    }
}

// ---- Opening, projects, time -------------------------------------------------------------

void OpenSession(EffectSession& session, int32_t width, int32_t height, int bits) {
    // The checks come before the session is reset, so a refused size or depth leaves an already
    // open session as it was.
    if (width < 1 || height < 1 || width > kMaxLayerSide || height > kMaxLayerSide)
        ValueError("the layer is " + std::to_string(width) + "x" + std::to_string(height) + "; each side must be from 1 to " +
                   std::to_string(kMaxLayerSide));
    if (bits != 8 && bits != 16 && bits != 32) ValueError("bits " + std::to_string(bits) + ": expected 8, 16 or 32");
    // Starting from an empty session drops the old host, the recorded changes, the time, the start
    // frame and the applied flag together.
    session = EffectSession{};
    // Only the size: the pixels of the black solid are made when a render needs them.
    session.layer.def.width = width;
    session.layer.def.height = height;
    session.bits = bits;
    Setup(session);
}

void OpenSession(EffectSession& session, World layer) {
    const int32_t width = layer.def.width, height = layer.def.height;
    // This overload also refuses a layer without pixels, whatever its size says, since the empty
    // storage would later be taken for a solid still to be made.
    if (width < 1 || height < 1 || width > kMaxLayerSide || height > kMaxLayerSide || layer.storage.empty())
        ValueError("the layer is " + std::to_string(width) + "x" + std::to_string(height) + "; each side must be from 1 to " +
                   std::to_string(kMaxLayerSide));
    session = EffectSession{};
    // The format is read before the layer is moved into the session.
    session.bits = BitsOf(layer.format);
    session.layer = std::move(layer);
    Setup(session);
}

namespace {
std::string SizeText(Extent e) { return std::to_string(e.width) + "x" + std::to_string(e.height); }
} // namespace

void LoadSessionProject(EffectSession& session, const Project& project, const std::string& origin, bool fit,
                        std::vector<std::string>* warnings) {
    if (session.applied) ValueError(origin + ": a project loads before the first change, as a saved session opens");
    const Extent made = project.layer, here{session.layer.def.width, session.layer.def.height};
    // A project without a recorded size counts as not resized: it loads as it stands, without a
    // warning, and a request to fit has nothing to do.
    const bool known = made.width > 0 && made.height > 0;
    const bool resized = known && (made.width != here.width || made.height != here.height);
    // Fitting rewrites values, so it works on a copy and the caller's project stays unchanged.
    Project loaded = project;
    std::string error;
    if (resized && fit) {
        // Runs before anything is written to the host, so a value that cannot be fitted stops the
        // load with the host's parameters untouched.
        if (!FitProjectToLayer(loaded, here, error)) ValueError(origin + ": --fit: " + error);
        // Cross multiplication: whole numbers, so 1920x1080 and 3840x2160 are exactly one aspect.
        if (warnings && static_cast<int64_t>(made.width) * here.height != static_cast<int64_t>(here.width) * made.height)
            warnings->push_back(origin + " was made on a " + SizeText(made) + " layer and this one is " + SizeText(here) +
                                ", another aspect ratio: --fit placed its points at the same percent of the layer and "
                                "scaled \"Rodaveda Size\" by the ratio of the widths, so the picture is not the same");
    } else if (resized && warnings) {
        warnings->push_back(origin + " was made on a " + SizeText(made) + " layer and this one is " + SizeText(here) +
                            ": its points and sizes stay in pixels, so the gradient does not follow the layer's size; "
                            "--fit scales them to this layer");
    }
    // This is where the values reach the host. The applied flag stays false, so further projects
    // can be loaded on top until the first change, listing or render.
    if (!ApplyProjectToSession(loaded, *session.host, error)) ValueError(origin + ": " + error);
    // Taken over only after the values were accepted; a project that names no start frame leaves
    // the session's own in place.
    if (project.startFrame) session.startFrame = *project.startFrame;
}

// Loads without fitting and without collecting warnings, so values from a layer of another size
// stay in pixels and nothing is said about it.
void LoadSessionProjectFile(EffectSession& session, const std::string& path) {
    Project project;
    std::string error;
    if (!LoadProject(path, project, error)) ValueError(error);
    LoadSessionProject(session, project, "\"" + path + "\"");
}

// Only stores the time. The host sees it at the next ApplySessionEffect, which the functions that
// play changes or list controls call first.
void SetSessionTime(EffectSession& session, A_long currentTime, TimeBase base) {
    session.currentTime = currentTime;
    session.base = base;
}

void ApplySessionEffect(EffectSession& session) {
    // Comes before the early return because the time may have moved since the effect was applied;
    // otherwise later changes would be played at the old time.
    AtSessionTime(session);
    if (session.applied) return;
    if (PF_Err err = embedded_host::SendUpdateParamsUI(*session.host))
        FailureError("the effect's control update failed: " + HostError(err));
    // Set only after the update succeeded, so after a failure the next call sends it again.
    session.applied = true;
}

// ---- Playing the user's changes ----------------------------------------------------------

void PlayUserChanges(EffectSession& session, const std::vector<UserChange>& given) {
    // A copy, since placing frame keys edits the changes in place.
    std::vector<UserChange> changes = given;
    ResolveFrameKeys(changes, session.base, session.startFrame);
    // The new changes are checked together with those of earlier calls, and before the host is
    // touched. A set in one call and a keyframe in a later one on the same parameter is therefore
    // refused with nothing played.
    std::vector<UserChange> all = session.changes;
    all.insert(all.end(), changes.begin(), changes.end());
    CheckUserChanges(all);
    // Must come before CurrentSeconds, so that the host already carries the session's time when it
    // is asked for it.
    ApplySessionEffect(session);
    HostSession& host = *session.host;
    // A parameter the user names is the user's alone from the first change on: the keyframes a
    // project gave it give way to its value now, before any change is played.
    const double seconds = embedded_host::CurrentSeconds(host);
    // Names looks only at changes from earlier calls, because session.changes does not grow until
    // the next loop. A parameter the user has already named is skipped here; otherwise a second
    // KeyParam on it would drop the keyframe that the first one set.
    for (const UserChange& c : changes)
        if (c.setting.kind != PF_Param_BUTTON && !Names(session.changes, c.setting.index))
            GiveWayToCommandLine(host, c.setting.index, seconds);
    std::string error;
    for (const UserChange& c : changes) {
        // Playing stops at the first refusal. The changes before it stay in the host and in
        // session.changes, while the refused one and those after it are not recorded.
        const bool played = c.keyframe ? PlayKeySetting(host, KeySetting{c.setting, c.seconds}, error)
                                       : PlayParamSetting(host, c.setting, error);
        if (!played) FailureError(error);
        session.changes.push_back(c);
    }
}

void PlayControlChange(EffectSession& session, const UserChange& given) {
    ApplySessionEffect(session);
    // A list of one, so that ResolveFrameKeys can place the change on a copy by the same rule as
    // for a whole list.
    std::vector<UserChange> one = {given};
    ResolveFrameKeys(one, session.base, session.startFrame);
    const UserChange& change = one.front();
    // The host's user change already keys a parameter that has keyframes, and tells the effect
    // where it supervises the parameter, keyed or not.
    std::string error;
    const bool played = change.keyframe ? PlayKeySetting(*session.host, KeySetting{change.setting, change.seconds}, error)
                                        : PlayParamSetting(*session.host, change.setting, error);
    if (!played) FailureError(error);
}

// Goes through the text form on purpose: the value is parsed by the same code as --set, with the
// same errors. The value's text is joined on unescaped, after the first "=" the name is followed
// by.
void SetParam(EffectSession& session, const std::string& name, const std::string& value) {
    PlayUserChanges(session, {ParseSetChange(name + "=" + value)});
}

void KeyParam(EffectSession& session, const std::string& name, double seconds, const std::string& value) {
    char time[40];
    // Seventeen significant digits bring a double back exactly when read again, so 0.1 is written
    // as 0.10000000000000001 and the keyframe lands on the very time given. The longest such text
    // is 24 characters, well inside the buffer.
    std::snprintf(time, sizeof time, "%.17g", seconds);
    PlayUserChanges(session, {ParseKeyChange(name + "@" + time + "=" + value)});
}

void PressButton(EffectSession& session, const std::string& name) {
    PlayUserChanges(session, {ParseSetChange(name + "=press")});
}

// The reference points into the host, so it ends with the session or when the session is opened
// anew.
const std::vector<std::string>& SessionWarnings(const EffectSession& session) { return session.host->messages; }

std::string SessionControlsText(EffectSession& session) {
    ApplySessionEffect(session);
    return DescribeControlsText(*session.host, embedded_host::CurrentSeconds(*session.host));
}

std::string SessionControlsJson(EffectSession& session) {
    ApplySessionEffect(session);
    return DescribeControlsJson(*session.host, embedded_host::CurrentSeconds(*session.host));
}

// ---- Failures to rehearse ----------------------------------------------------------------

embedded_host::Fault ParseHostFault(const std::string& text) {
    // The text is cut from the back: "x@3=25" first gives up "=25" as the error code, then "@3" as
    // the occurrence, and leaves "x" as the call. Either part may be missing, and then its default
    // stays.
    embedded_host::Fault fault{text, PF_Err_OUT_OF_MEMORY};
    std::string_view rest = text;
    int32_t number = 0;
    if (const size_t eq = rest.find('='); eq != std::string_view::npos) {
        // Zero is refused because it is the code for no error, which would rehearse nothing.
        if (!ParseInteger(rest.substr(eq + 1), number) || number == 0) ValueError("--fail-host-call \"" + text + "\": bad code");
        fault.err = number;
        rest = rest.substr(0, eq);
    }
    if (const size_t at = rest.find('@'); at != std::string_view::npos) {
        if (!ParseInteger(rest.substr(at + 1), number) || number < 1)
            ValueError("--fail-host-call \"" + text + "\": bad occurrence");
        fault.occurrence = number;
        rest = rest.substr(0, at);
    }
    fault.call = std::string(rest);
    return fault;
}

void SetHostFaults(EffectSession& session, const std::vector<embedded_host::Fault>& faults) {
    // The faults and the counts change under the log's own lock, so whoever else takes that lock
    // does not see new faults with old counts.
    std::lock_guard lock(session.host->log.mutex);
    session.host->log.faults = faults;
    session.host->log.counts.clear(); // occurrences count from here
}

// ---- Frames, guides, projects --------------------------------------------------------------

World RenderSessionFrame(EffectSession& session, const FrameRequest& frame, const std::string& which) {
    if (frame.downsample < 1 || frame.downsample > 64)
        ValueError("downsample " + std::to_string(frame.downsample) + ": expected a whole number from 1 to 64");
    if (frame.threads < 0 || frame.threads > 1024)
        ValueError("threads " + std::to_string(frame.threads) + ": expected a whole number from 1 to 1024");
    // Both sides must be positive for a window; an empty or inverted rectangle means the whole
    // frame.
    const bool window = frame.area.right > frame.area.left && frame.area.bottom > frame.area.top;
    if (frame.path == embedded_host::RenderPath::Classic && (frame.tile.width > 0 || window))
        ValueError(frame.tile.width > 0 ? "--tile renders through the smart path only; drop --path classic or --tile"
                                        : "a source window renders through the smart path only");
    if (frame.tile.width > 0 && window) ValueError("a source window and tiles do not go together; give one");
    ApplySessionEffect(session);
    // Makes the black solid on the first render only and keeps it for later frames. A layer opened
    // with pixels has storage and is never replaced.
    if (session.layer.storage.empty())
        MakeSolidLayer(session.layer, session.layer.def.width, session.layer.def.height, session.bits);

    embedded_host::RenderRequest request;
    request.path = frame.path;
    // The frame brings its own time and time base, so rendering does not move the session's time,
    // at which changes and listings work.
    request.currentTime = frame.time;
    request.timeScale = frame.base.timeScale;
    request.timeStep = frame.base.timeStep;
    // The scale is a fraction, so a downsample of 4 asks for 1/4 in each direction.
    request.downsampleX = {1, static_cast<A_u_long>(frame.downsample)};
    request.downsampleY = {1, static_cast<A_u_long>(frame.downsample)};
    request.area = frame.area;
    request.threads = frame.threads;

    int32_t w = 0, h = 0;
    // The window can only be checked once the request is filled in, because its limits are the
    // size this very request gives and not the layer's full size.
    embedded_host::RenderSize(*session.host, request, w, h);
    if (window && (frame.area.left < 0 || frame.area.top < 0 || frame.area.right > w || frame.area.bottom > h))
        ValueError("the source window " + std::to_string(frame.area.left) + "," + std::to_string(frame.area.top) + " to " +
                   std::to_string(frame.area.right) + "," + std::to_string(frame.area.bottom) + " lies outside the " +
                   std::to_string(w) + "x" + std::to_string(h) + " frame");
    World output;
    PF_Err err = PF_Err_NONE;
    // The tiled path writes into a world made here at the full output size, in the layer's format;
    // the other path is handed an empty one.
    if (frame.tile.width > 0) {
        embedded_host::MakeWorld(output, w, h, session.layer.format);
        err = embedded_host::RenderTiled(*session.host, session.layer, request, frame.tile.width, frame.tile.height, output);
    } else {
        err = embedded_host::RenderFrame(*session.host, session.layer, request, output);
    }
    if (err) FailureError("rendering " + which + " failed: " + HostError(err));
    return output;
}

std::string SessionOverlayJson(EffectSession& session, const embedded_host::PanelView& view, A_long time,
                               A_u_long timeScale) {
    ApplySessionEffect(session);
    embedded_host::DrawingState drawing;
    // The host's answers have to be in place before the event is sent, since the effect may ask
    // for them while it draws.
    drawing.answers.vertexSize = kRendererVertexSize;
    const embedded_host::DrawEventResult result = embedded_host::SendDrawEvent(*session.host, view, time, timeScale, drawing);
    if (result.err != PF_Err_NONE) FailureError("drawing the overlay failed: " + HostError(result.err));
    int32_t width = 0, height = 0;
    // The list is written with the panel's size, worked out from the view and the layer's size on
    // the host.
    embedded_host::PanelSize(view, session.host->layerWidth, session.host->layerHeight, width, height);
    return DisplayListJson(view, width, height, drawing.displayList);
}

void WriteSessionOverlay(EffectSession& session, const OverlayPlan& plan, const World& frame, A_long time,
                         A_u_long timeScale, const std::string& path, const std::string& which) {
    ApplySessionEffect(session);
    std::string error;
    if (!WriteOverlay(*session.host, plan, frame, time, timeScale, path, error)) FailureError(which + ": " + error);
}

namespace {
// Parameter values come from the host, but the start frame lives only on the session and has to be
// added, or a saved project would lose it.
Project SessionProject(const EffectSession& session) {
    Project project = ReadSessionProject(*session.host);
    project.startFrame = session.startFrame;
    return project;
}
} // namespace

// Does not apply the effect first, as the const session shows: a project loaded but not yet
// applied is written from the host's values as they stand.
std::string SessionProjectJson(const EffectSession& session, bool indented) {
    return ProjectJson(SessionProject(session), rodaveda::kParamTable, Software(), indented);
}

void SaveSessionProject(const EffectSession& session, const std::string& path) {
    std::string text, error;
    // The text is complete before the file is touched, so a project that cannot be written out as
    // text leaves the file at the path alone.
    if (!ProjectFileText(SessionProject(session), rodaveda::kParamTable, Software(), text, error)) ValueError(error);
    // Starts as the machine's fault, so a write error that is not classed otherwise is reported as
    // a Failure and not blamed on the user's path.
    FailureKind kind = FailureKind::Machine;
    if (!WriteFileAtomically(path, std::vector<unsigned char>(text.begin(), text.end()), error, &kind)) {
        if (kind == FailureKind::Command) ValueError(error); // a path the same call fails on again
        FailureError(error);
    }
}

} // namespace renderer

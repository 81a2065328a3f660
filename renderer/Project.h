// Project files: a whole parameter set as JSON, keyed by the parameters' persistent ids (so a
// renamed or moved control keeps old files working), each entry with the parameter's name for
// people, one value or keyframes with their times. The same text travels inside every frame
// the renderer writes, so a frame on disk can be rendered again exactly.
//
//   {"format": "lumora-rodaveda-project", "version": 1, "software": "...",
//    "layer": {"width": 1920, "height": 1080}, "startFrame": 1001,
//    "parameters": [{"id": 1, "name": "Rodaveda Geometry", "value": "Ellipse"},
//                   {"id": 32, "name": "Rodaveda Speed", "keyframes": [{"time": 0, "value": 0},
//                                                                    {"time": 2.5, "value": 1}]}, ...]}
//
// Value forms: popups by their label, points [x, y] in layer pixels at full resolution, angles
// in degrees, sliders as numbers (percent sliders in percent), colours "#rrggbb", checkboxes
// true or false. Times are in seconds. "layer" is the layer the values were made on, at full
// resolution: points and sizes are in its pixels. "startFrame" is the frame at time 0. Files
// written before projects kept them have neither: the layer is unknown and the start frame 0.
#pragma once

#include <optional>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_host/Session.h"
#include "params/ParamTable.h"
#include "renderer/Options.h"

namespace renderer {

inline constexpr char kProjectFormat[] = "lumora-rodaveda-project";
inline constexpr int kProjectVersion = 1;

// One parameter value in the host's encoding; which fields count depends on the kind:
// popups, integer sliders and checkboxes `integer`; float sliders `number`; points
// `fixedX`/`fixedY` (16.16 layer pixels at full resolution); angles `fixedX` (16.16 degrees);
// colours `color`.
struct ProjectValue {
    PF_ParamValue integer = 0;
    double number = 0;
    PF_Fixed fixedX = 0;
    PF_Fixed fixedY = 0;
    PF_Pixel color = {0, 0, 0, 0};
};

struct ProjectKeyframe {
    double seconds = 0;
    ProjectValue value;
};

struct ProjectEntry {
    int32_t id = 0;
    ProjectValue value;                     // the value when there are no keyframes
    std::vector<ProjectKeyframe> keyframes; // in ascending time; empty: not animated
};

struct Project {
    std::vector<ProjectEntry> entries; // at most one per id
    Extent layer;                      // 0 x 0: not known
    std::optional<int32_t> startFrame; // none: not said
};

// Reads a project against `table`. On failure `error` names the entry (its position, id and,
// where known, the parameter) and what is wrong.
bool ParseProject(std::string_view json, std::span<const rodaveda::ParamRow> table, Project& project,
                  std::string& error);
// The project as JSON text: indented for files, on one line for image metadata.
std::string ProjectJson(const Project& project, std::span<const rodaveda::ParamRow> table, const std::string& software,
                        bool indented);

// The largest project text written or read, so every project saved can be loaded again.
inline constexpr size_t kMaxProjectBytes = 16u << 20;

// The text of a project file: indented for people, compact when that would pass the limit;
// false when even compact it does not fit (nothing is written then).
bool ProjectFileText(const Project& project, std::span<const rodaveda::ParamRow> table, const std::string& software,
                     std::string& text, std::string& error);

// A project file, or an image the renderer wrote (its "ImageDescription").
bool LoadProject(const std::string& path, Project& project, std::string& error);

// Rescales the values measured in layer pixels from the project's layer to `layer`, keyframes
// included, so the picture stays the same: points per axis (each keeps its place in percent of
// the layer), "Rodaveda Size" by the ratio of the widths. With the same aspect ratio both are
// one scale. False, changing nothing, when a scaled value leaves its range. The project's layer
// becomes `layer`; a project whose layer is not known is left as it is.
bool FitProjectToLayer(Project& project, Extent layer, std::string& error);

// The parameter table for tools, as JSON: per parameter its id, position, name, kind, default,
// valid range and choices.
std::string ParamListJson();

// ---- The seam with the session's parameter store --------------------------------------
// The only functions that know how the session holds parameter values.

// The session's whole parameter set: every parameter that holds a value, "Points Live" included,
// and the layer's size. Parameters with keyframes are read as their keyframes, with their times.
Project ReadSessionProject(const embedded_host::HostSession& session);

// Stores the project's values into the session as the application restores a saved project:
// stored values and keyframes, not a user's change, so nothing is converted or supervised and
// the effect is told nothing. Each entry replaces whatever the parameter held (an earlier
// project's keyframes included); parameters the project does not name keep theirs.
bool ApplyProjectToSession(const Project& project, embedded_host::HostSession& session, std::string& error);

// A parameter the command line sets (--set) or keys (--key) is the command line's alone: the
// keyframes a project gave it are dropped and its value at `seconds` stays as its one value, as
// when the user turns the parameter's animation off; --set then changes that value as the user
// would, --key starts a new animation. A parameter without keyframes is left as it is.
void GiveWayToCommandLine(embedded_host::HostSession& session, int32_t index, double seconds);

} // namespace renderer

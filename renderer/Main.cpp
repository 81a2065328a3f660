// rodaveda-render: renders the effect through its entry point in the embedded host and writes
// image files. Exit codes: 0 done; 2 what the same command meets again (a usage or value error,
// an input that is no picture, a missing folder, a frame its file type refuses): fix the command;
// 1 the machine's or the host's failure (a full disk, an I/O error, no memory, a signal, a failed
// render): another try may pass. Frames finished before a failure stay.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "embedded_host/EffectModule.h"
#include "embedded_host/Render.h"
#include "embedded_host/Session.h"
#include "host/Identity.h"
#include "renderer/Controls.h"
#include "renderer/EffectSession.h"
#include "renderer/Cpus.h"
#include "renderer/FrameFiles.h"
#include "renderer/FrameWriter.h"
#include "renderer/ImageIO.h"
#include "renderer/Options.h"
#include "renderer/OutputPlan.h"
#include "renderer/Overlay.h"
#include "renderer/ParamValues.h"
#include "renderer/Project.h"
#include "renderer/TextValues.h"

namespace {

namespace fs = std::filesystem;
using namespace renderer;
using embedded_host::HostSession;
using embedded_host::RenderPath;
using embedded_host::RenderRequest;
using embedded_host::World;

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;
// Upper bound for each side of --size and --tile, and the figure their messages quote. ParseExtent
// applies it to typed text; an image given with --input does not pass through that check.
constexpr int32_t kMaxLayerSide = 30000;

// Ends the run from any depth: Usage, Fail and the lambdas in Run throw it, and main prints the
// message and returns the code. It does not derive from std::exception, so main needs its own
// handler for it.
struct Failure {
    int code;
    std::string message;
};

// Both helpers are noreturn, so a caller may go straight on after the test that guards them, with
// its value known to be good. Usage gives exit code 2; Fail gives 1 for FailureKind::Machine and 2
// for every other kind.
[[noreturn]] void Usage(std::string message) { throw Failure{kExitUsage, std::move(message)}; }
[[noreturn]] void Fail(FailureKind kind, std::string message) {
    throw Failure{kind == FailureKind::Machine ? kExitFailure : kExitUsage, std::move(message)};
}

// A value the user typed, quoted and cut short for messages.
std::string Typed(const std::string& text) {
    // A text of up to 40 characters is shown whole. A longer one keeps its first 37 and gains
    // three dots, so the part between the quotes stays within 40: a text of 41 loses its last four
    // characters.
    return "\"" + (text.size() > 40 ? text.substr(0, 37) + "..." : text) + "\"";
}

// The command line as typed. Numbers, sizes and lists stay text until Run parses them, so that
// every refusal can quote what the user wrote. An empty string means the option was not given;
// main refuses options given an explicit empty value, which keeps that reading unambiguous.
struct Options {
    std::string input;
    std::string size; // none: the project's layer, else 1920x1080
    bool fit = false;
    std::string startFrame;
    std::string bits;
    std::vector<std::string> sets;
    std::vector<std::string> keys;
    // Which of the two each change on the command line was, in the order given.
    enum class Change { Set, Key };
    // The parser gathers --set and --key into two separate lists, which loses how they were mixed.
    // For --set A --key B --set C, sets holds A and C, keys holds B, and this holds Set, Key, Set,
    // from which Run restores the sequence.
    std::vector<Change> changeOrder;
    std::string controls; // "", "text" or "json"
    std::string time;
    std::string frames;
    // Defaults are kept as text too, so they go through the same parsing and range checks as a
    // typed value.
    std::string fps = "30";
    std::string downsample = "1";
    std::string path = "smart";
    std::string tile;
    std::string threads;
    std::string output;
    std::vector<std::string> faults;
    OverlayOptions overlay;
    std::string listParams;
    std::vector<std::string> projects;
    std::string saveProject;
    std::string shard;
    bool skipExisting = false;
    bool continueOnError = false;
    std::string progress = "auto";
    bool quiet = false;
    bool stopBeforeRename = false;
    std::string compression;
    std::string jpegQuality;
    bool createDirs = false;
};

// A whole number option within [lo, hi], read strictly (no hex, octal or exponent forms).
int32_t WholeOption(const char* name, const std::string& text, int32_t lo, int32_t hi) {
    int32_t v = 0;
    // ParseInteger settles the form and the comparison settles the range, bounds included. Both
    // failures end in the same message, so an unreadable text and a number out of range are told
    // the same limits.
    if (!ParseInteger(text, v) || v < lo || v > hi)
        Usage(std::string(name) + " " + Typed(text) + ": expected a whole number from " + std::to_string(lo) + " to " +
              std::to_string(hi));
    return v;
}

// Where and how finished frames are announced. The stream serves the plain lines and the notice
// about an empty share; JSON lines and the bar go to standard error whatever it says.
struct Progress {
    enum Mode { None, Bar, Plain, Json } mode = None;
    int64_t total = 0;
    // Plain lines go to standard output unless it carries something else (a listing, a project,
    // a streamed frame): then to standard error, so what tools read stays whole.
    FILE* stream = stdout;
};

// A frame's line for farm logs (plain) or farm managers (json); nothing in the other modes.
void PrintProgress(const Progress& progress, const ProgressEntry& entry) {
    // JSON goes to standard error in every case, so it cannot mix with a listing, a project or an
    // image on standard output. The write check further down covers plain lines, not these.
    if (progress.mode == Progress::Json) {
        std::fputs(ProgressJsonLine(entry).c_str(), stderr);
    } else if (progress.mode == Progress::Plain) {
        // The order of the tests matters: failed and skipped entries both carry -1 milliseconds,
        // so the error and the skip reason have to be looked at before the branch that prints a
        // time.
        if (!entry.error.empty()) std::fprintf(progress.stream, "frame %d %s failed\n", static_cast<int>(entry.frame), entry.file.c_str());
        else if (!entry.skipped.empty())
            std::fprintf(progress.stream, "frame %d %s skipped: %s\n", static_cast<int>(entry.frame), entry.file.c_str(),
                         entry.skipped.c_str());
        else
            std::fprintf(progress.stream, "frame %d %s %lld ms\n", static_cast<int>(entry.frame), entry.file.c_str(),
                         static_cast<long long>(entry.milliseconds));
        // A log that can no longer be written (a closed pipe, a full disk) ends the run at once.
        if (std::fflush(progress.stream) != 0 || std::ferror(progress.stream))
            Fail(FailureKindOf(errno != 0 ? errno : EIO), std::string("cannot write the progress lines: ") + std::strerror(errno != 0 ? errno : EIO));
    }
}

// Returns 0 when everything asked for was done and otherwise leaves by an exception, which main
// turns into a message and an exit code. The stages build on one another: typed values, path
// clashes, projects, depth, layer and effect, the user's changes, then the frame loop. A new check
// on typed values belongs before the first write.
int Run(const Options& o) {
    // ---- everything the user typed is checked before anything is rendered or written ----
    // The user's changes, every --set and --key in the order given.
    std::vector<UserChange> changes;
    // Filled from several stages (parsing, project loading, settings that have no effect) and
    // printed in one go once the changes have been played. With --quiet they are dropped.
    std::vector<std::string> warnings;
    // Each cursor walks its own list while changeOrder says which list comes next. The lists hold
    // as many entries as changeOrder has of that kind; at() throws instead of reading past the end
    // should that ever cease to hold.
    size_t nextSet = 0, nextKey = 0;
    for (const Options::Change change : o.changeOrder)
        changes.push_back(change == Options::Change::Set ? ParseSetChange(o.sets.at(nextSet++), &warnings)
                                                         : ParseKeyChange(o.keys.at(nextKey++), &warnings));
    CheckUserChanges(changes);
    // Parsed with the other typed values so that a bad one is refused early, but handed to the
    // host only after the effect has been set up and the changes played.
    std::vector<embedded_host::Fault> faults;
    for (const std::string& f : o.faults) faults.push_back(ParseHostFault(f));

    // Anything but "classic" means the smart path here; the option's own check in main has already
    // limited the text to the two names.
    const RenderPath path = o.path == "classic" ? RenderPath::Classic : RenderPath::Smart;
    Extent tile;
    if (!o.tile.empty()) {
        if (path == RenderPath::Classic)
            Usage("--tile renders through the smart path only; drop --path classic or --tile");
        if (!ParseExtent(o.tile, kMaxLayerSide, tile))
            Usage("--tile " + Typed(o.tile) + ": expected WxH, each from 1 to " + std::to_string(kMaxLayerSide));
    }
    Extent size;
    // The size stays at its zero default when --size is absent, and the width of 0 is what later
    // lets a project's layer or 1920x1080 step in. With --input the layer's size comes from the
    // image.
    if (o.input.empty() && !o.size.empty() && !ParseExtent(o.size, kMaxLayerSide, size))
        Usage("--size " + Typed(o.size) + ": expected WxH, each from 1 to " + std::to_string(kMaxLayerSide));
    // 0 or none: as many as the processors this process may use, not the machine's cores.
    const int asked = o.threads.empty() ? 0 : WholeOption("--threads", o.threads, 0, 1024);
    const int threads = asked > 0 ? asked : AvailableCpus();
    const int downsample = WholeOption("--downsample", o.downsample, 1, 64);
    OutputSettings out;
    out.software = Software();
    out.compression = o.compression;
    // Without the option the default in OutputSettings stands. Whether a quality was typed is
    // passed to CheckOutputSettings separately, because a typed 95 looks the same as the default
    // in the settings.
    if (!o.jpegQuality.empty()) out.jpegQuality = WholeOption("--jpeg-quality", o.jpegQuality, 1, 100);
    if (std::string why; !SourceDateTime(std::getenv("SOURCE_DATE_EPOCH"), out.dateTime, why)) Usage(why);
    int bits = 0;
    // 16f is a storage format, not a render depth: the frame is rendered at 32 bits and stored as
    // half floats. That is why it sets two values where the other depths set one.
    if (o.bits == "16f") {
        bits = 32;
        out.halfFloat = true;
    } else if (!o.bits.empty()) {
        // The range test alone would let 12 or 24 through, so the three depths the host has are
        // compared one by one after it.
        bits = WholeOption("--bits", o.bits, 8, 32);
        if (bits != 8 && bits != 16 && bits != 32) Usage("--bits " + Typed(o.bits) + ": expected 8, 16, 32 or 16f");
    }

    double fps = 0;
    TimeBase base;
    if (!ParseReal(o.fps, fps) || !TimeBaseForFps(fps, base))
        Usage("--fps " + Typed(o.fps) +
              ": expected a rate above 0 and at most 1000 frames per second, to a thousandth (or an NTSC rate such as 29.97)");
    // The value is used only when --start-frame was typed. Testing for 0 would not do, since a
    // typed 0 must still override the start frame a project brings.
    int32_t startFrame = 0;
    if (!o.startFrame.empty()) startFrame = WholeOption("--start-frame", o.startFrame, INT32_MIN, INT32_MAX);

    // The frames: a list and a pattern together, or one file at one time.
    const bool placeholder = HasFramePlaceholder(o.output);
    FrameList list;
    FramePattern pattern;
    Shard shard;
    A_long singleTime = 0;
    if (!o.frames.empty()) {
        std::string error;
        // The list is parsed first and is needed even without -o, for an overlay sequence. The
        // pattern and the share are parsed only when their options were given; an untouched Shard
        // keeps its defaults.
        if (!ParseFrameList(o.frames, list, error)) Usage(error);
        if (!o.output.empty() && !ParseFramePattern(o.output, pattern, error)) Usage(error);
        if (!o.shard.empty() && !ParseShard(o.shard, shard))
            Usage("--shard " + Typed(o.shard) + ": expected I/N, the share I (0 to N-1) of N");
    } else {
        if (!o.shard.empty()) Usage("--shard splits a --frames list; give --frames");
        // Without --frames a name with a frame placeholder is refused either way. Parsing it first
        // means that a malformed pattern is reported as such, and a sound one leads to the advice
        // to add --frames.
        if (placeholder) {
            std::string error;
            if (!ParseFramePattern(o.output, pattern, error)) Usage(error);
            Usage("output " + Typed(o.output) + " names a sequence; give the frames with --frames, or a plain file name");
        }
        // Without --time the single frame is rendered at time 0, the initial value of singleTime.
        if (!o.time.empty()) {
            double seconds = 0;
            if (!ParseReal(o.time, seconds)) Usage("--time " + Typed(o.time) + ": expected a number of seconds");
            if (!SecondsTime(seconds, base, singleTime, base))
                Usage("--time " + Typed(o.time) + ": the time lies beyond the host's time range");
        }
    }
    // From here on this decides between the two kinds of run: a sequence takes names from the
    // pattern and times from frame numbers, a single frame uses the typed name and singleTime.
    const bool sequence = !o.frames.empty();

    // The output's type before the input is decoded: a wrong name costs nothing.
    std::string error;
    if (!o.output.empty()) {
        // What a file can hold depends on its extension, which the frames of a pattern share, so
        // the first frame's name stands for all. If no depth was typed yet, the depth test waits
        // until the input's depth is known.
        const std::string sample = sequence ? FramePath(pattern, FrameAt(list, 0)) : o.output;
        if (!CheckOutputType(sample, error) || !CheckOutputSettings(sample, out, !o.jpegQuality.empty(), error) ||
            (bits != 0 && !CheckOutputFormat(sample, bits, error)))
            Usage(error);
    }
    OverlayPlan overlay;
    if (!PlanOverlay(o.overlay, !o.frames.empty(), overlay, error)) Usage(error);

    // Every output against every input and every other output, before anything is read or written.
    const auto one = [](const char* option, const std::string& name) { return NamedPath{option, name, false, {}}; };
    // Each path is listed with the option it came from, so that a clash can be reported by option.
    // A sequence is entered with its pattern, since it stands for one file per frame of the list.
    std::vector<NamedPath> inputs, outputs;
    if (!o.input.empty()) inputs.push_back(one("--input", o.input));
    for (const std::string& p : o.projects) inputs.push_back(one("--project", p));
    if (!o.output.empty()) outputs.push_back({"-o", o.output, sequence, pattern});
    if (overlay.enabled) outputs.push_back({"--overlay", overlay.file, overlay.sequence, overlay.pattern});
    if (!o.saveProject.empty()) outputs.push_back(one("--save-project", o.saveProject));
    // The listing goes to standard output and has no file name. It is entered with an empty one so
    // that the clash check takes it into account beside the other outputs.
    if (!o.controls.empty()) outputs.push_back(one("--controls", ""));
    // Progress lines share standard output with nothing: they move to standard error instead.
    const bool stdoutTaken = !o.controls.empty() || o.saveProject == kStandardOutput || o.output == kStandardOutput;
    if (!CheckPathClashes(inputs, outputs, list, error, o.createDirs)) Usage(error);
    // Comes after the clash check, so a command that is refused there leaves the folders
    // untouched.
    for (const std::string& folder : OutputFolders(outputs)) RemoveStaleTempFiles(folder);

    // Projects in order, then --key and --set on top.
    std::vector<Project> projects;
    // All projects are read before the session exists, because the layer's size may come from one
    // of them. They are applied later, in the same order, once the layer is open.
    for (const std::string& p : o.projects) {
        Project project;
        if (!LoadProject(p, project, error)) Usage(error);
        projects.push_back(std::move(project));
    }

    // The depth: asked for, else what the output's type holds of the input file's (OpenEXR: half
    // floats), else the input file's, else 8; the output type must hold it.
    FailureKind failure = FailureKind::Command;
    // Stays 0 without --input, which DefaultOutputDepth and the fallback below read as "no input
    // file".
    int inputBits = 0;
    // Reads the header only. The depth has to be settled before the pixels are decoded, because
    // ReadLayerImage converts to it while reading.
    if (!o.input.empty() && !ProbeImage(o.input, inputBits, error, &failure)) Fail(failure, error);
    if (!o.output.empty()) {
        const std::string sample = sequence ? FramePath(pattern, FrameAt(list, 0)) : o.output;
        // An 8-bit PNG as input and an .exr as output give a 32-bit render stored as half floats;
        // a float input and a .png give 16 bits. A typed --bits skips this, along with its choice
        // of half floats.
        if (bits == 0) {
            const OutputDepth depth = DefaultOutputDepth(sample, inputBits);
            bits = depth.bits;
            out.halfFloat = depth.halfFloat;
        }
        if (!CheckOutputFormat(sample, bits, error)) Usage(error);
    } else if (bits == 0) {
        // Reached when there is an overlay, a listing or a project to produce but no image file:
        // the input's own depth is used, or 8 bits for the solid.
        bits = inputBits != 0 ? inputBits : 8;
    }

    // ---- the effect instance on its layer ----
    EffectSession effect;
    if (!o.input.empty()) {
        World layer;
        int fileBits = 0;
        if (!ReadLayerImage(o.input, bits, layer, fileBits, error, &failure)) Fail(failure, error);
        OpenSession(effect, std::move(layer));
    } else {
        // Without --size, the layer the last project that names one was made on.
        for (const Project& p : projects)
            if (o.size.empty() && p.layer.width > 0) size = p.layer;
        // A width of 0 means that neither --size nor a project gave one. The loop above lets later
        // projects win: after one made at 1280x720 and a second at 3840x2160, the layer is
        // 3840x2160, and a third that names no size leaves it so.
        if (size.width == 0) size = {1920, 1080};
        OpenSession(effect, size.width, size.height, bits);
    }

    // Has to wait until the layer is open, because the check needs its real width and height,
    // which an input image or a project may have decided.
    if (!CheckOverlayPanel(overlay, effect.layer.def.width, effect.layer.def.height, error)) Usage(error);
    // Entry i here was loaded from name i on the command line, since a project that fails to load
    // ends the run. The label built from that name can therefore be used in messages about it.
    for (size_t i = 0; i < projects.size(); ++i)
        LoadSessionProject(effect, projects[i], "--project \"" + o.projects[i] + "\"", o.fit, &warnings);
    // Must follow the projects, which may set their own start frame, and come before the first
    // FrameTime or ResolveFrameKeys, which count frames from it.
    if (!o.startFrame.empty()) effect.startFrame = startFrame; // else the projects' own, else 0
    // A frame's time grows with its number, so if both ends of a span are within the host's range,
    // the frames between them are too. This is why the later FrameTime calls do not test the
    // result.
    for (const FrameSpan& span : list.spans) {
        A_long t = 0;
        for (int32_t f : {span.first, span.last})
            if (!FrameTime(base, f, t, effect.startFrame))
                Usage("--frames: frame " + std::to_string(f) + " lies beyond the host's time range");
    }
    // The effect is applied at the time the render starts, the first frame of the whole list (not
    // of this share: every share of a farm must play the same session); its first control update
    // sees the project's values, then the user's changes follow.
    A_long startTime = singleTime;
    if (sequence) FrameTime(base, FrameAt(list, 0), startTime, effect.startFrame);
    SetSessionTime(effect, startTime, base);
    ApplySessionEffect(effect);
    // Gives keys written as @fN their time in seconds, which needs the final start frame. It has
    // to happen before the search for duplicates: at 24 fps from frame 0, Opacity@f24 and
    // Opacity@1 are the same moment and are refused.
    ResolveFrameKeys(changes, base, effect.startFrame);
    // A second keyframe at one time would replace the first unseen, as a project refuses it. The
    // keyframes among the changes come in the order of --key.
    for (size_t i = 0, ki = 0; i < changes.size(); ++i) {
        // ki and kj count keyframes only, so that they index o.keys, while i and j run over all
        // changes. With a --set followed by two --key, the last change has i = 2 and ki = 1, and
        // the one before it has j = 1 and kj = 0.
        if (!changes[i].keyframe) continue;
        for (size_t j = 0, kj = 0; j < i; ++j) {
            if (!changes[j].keyframe) continue;
            // Parameters are compared by index, not by the typed name, so two spellings of one
            // parameter are still caught. Times must match exactly; keyframes that are merely
            // close together are both kept.
            if (changes[j].setting.index == changes[i].setting.index && changes[j].seconds == changes[i].seconds)
                Usage("--key " + Typed(o.keys[ki]) + ": \"" + o.keys[kj] + "\" keys that parameter at that time already");
            ++kj;
        }
        ++ki;
    }
    PlayUserChanges(effect, changes);
    // A value given to a control the effect hides or greys out once every change is made changes
    // nothing in the frame: said, as the effect's own controls show it.
    std::vector<int32_t> named;
    // Buttons are left out: a press is an action and leaves no value behind that a hidden control
    // could ignore.
    for (const UserChange& c : changes)
        if (c.setting.kind != PF_Param_BUTTON) named.push_back(c.setting.index);
    for (std::string& w : UnheededSettings(*effect.host, named)) warnings.push_back(std::move(w));
    if (!o.quiet) {
        for (const std::string& message : SessionWarnings(effect)) std::fprintf(stderr, "warning: %s\n", message.c_str());
        for (const std::string& warning : warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
    // Printed after the changes have been played, since the listing shows their result, and before
    // any frame is rendered. A listing that cannot be written ends the run.
    if (!o.controls.empty()) {
        const std::string listing = o.controls == "json" ? SessionControlsJson(effect) : SessionControlsText(effect);
        if (!WriteStandardOutput(listing, error, &failure)) Fail(failure, "--controls: " + error);
    }
    SetHostFaults(effect, faults);

    // Taken once, after all changes, and used for every frame: packed as the description in each
    // file, and in full as the text a kept file is compared with under --skip-existing. Rendering
    // must not alter the project, or the two would no longer agree.
    const std::string projectText = SessionProjectJson(effect, false);
    // The room for a description depends on the file type, so one name of the sequence is enough
    // to test it. It runs before the folders are made and the project is saved, so a project too
    // large for the type leaves nothing behind.
    if (!o.output.empty() && !PackDescription(sequence ? FramePath(pattern, FrameAt(list, 0)) : o.output, projectText,
                                              out.description, error))
        Usage(error);
    // The first thing this run creates on disk. It has to precede saving the project, whose own
    // folder may be among those made here.
    if (o.createDirs && !MakeOutputFolders(outputs, error, failure)) Fail(failure, error);
    if (!o.saveProject.empty()) SaveSessionProject(effect, o.saveProject);
    HostSession& session = *effect.host;
    // Nothing to render: the listing or the project was all that was asked for. The empty write
    // still decides the exit code, so trouble with standard output is not lost. Fail does not
    // return; the 0 after the comma only gives the expression its int type.
    if (o.output.empty() && o.overlay.file.empty()) return WriteStandardOutput("", error, &failure) ? 0 : (Fail(failure, error), 0);

    // Shared by all frames: the loop changes nothing in it but the time.
    FrameRequest request;
    request.base = base;
    request.downsample = downsample;
    request.path = path;
    request.threads = threads;
    request.tile = tile;

    // The number of frames in this share, not in the whole list. It can be 0: three frames split
    // among eight shares leave at least five without any.
    const int64_t count = sequence ? ShardFrameCount(list, shard) : 1;
    Progress progress;
    progress.total = count;
    progress.stream = stdoutTaken ? stderr : stdout;
    if (!o.quiet) {
        // --quiet leaves the mode at None even if plain or json was asked for. The automatic bar
        // appears only on a terminal and for more than one frame, so logs and single renders stay
        // free of it.
        if (o.progress == "plain") progress.mode = Progress::Plain;
        else if (o.progress == "json") progress.mode = Progress::Json;
        else if (o.progress == "auto" && isatty(STDERR_FILENO) && count > 1) progress.mode = Progress::Bar;
    }
    // An empty share is a normal outcome on a farm: it is said, the loop below does not run, and
    // the run ends with 0.
    if (sequence && count == 0 && !o.quiet)
        std::fprintf(progress.stream, "share %lld of %lld holds no frames of the %lld listed\n",
                     static_cast<long long>(shard.index), static_cast<long long>(shard.count),
                     static_cast<long long>(list.count));

    // The size every frame comes out at, which a kept file must have.
    int32_t frameWidth = 0, frameHeight = 0;
    // Both sizes stay 0 without --skip-existing and are read only under it. The sizing request
    // carries the same 1/N reduction as the render, so draft files are measured against draft
    // size.
    if (o.skipExisting) {
        RenderRequest sizing;
        sizing.downsampleX = sizing.downsampleY = {1, static_cast<A_u_long>(downsample)};
        embedded_host::RenderSize(session, sizing, frameWidth, frameHeight);
    }

    // The next frame renders while the writer puts the last one on disk. A frame's outcome is
    // taken before anything about a later frame is said, so progress lines come in list order.
    FrameWriter writer(out);
    // Frames that failed under --continue-on-error, in the order in which their failures were
    // reported. If any are here at the end, the run still exits with 1.
    std::vector<int32_t> failed;
    bool barShown = false;
    // The bar is redrawn with a carriage return and has no line end, so anything else sent to the
    // terminal must call this first or it would continue on the bar's line. Clearing the flag
    // keeps repeated calls from adding blank lines.
    const auto endBar = [&] {
        if (barShown) std::fputc('\n', stderr);
        barShown = false;
    };
    // A frame that failed: the run stops, or with --continue-on-error it is said and noted. A
    // failure the command meets again on every frame (a folder it may not write) stops it anyway.
    const auto frameFailed = [&](int32_t frame, const std::string& file, FailureKind kind, const std::string& message) {
        if (!o.continueOnError || kind == FailureKind::Command) Fail(kind, message);
        endBar();
        std::fprintf(stderr, "rodaveda-render: %s\n", message.c_str());
        failed.push_back(frame);
        PrintProgress(progress, {frame, file, -1, {}, message});
    };
    // Takes the result of the frame last handed to the writer and reports it; with nothing handed
    // over it does nothing. A failed write goes through frameFailed, so this may throw and end the
    // run. It has to be called before the next Hand and once after the loop.
    const auto collect = [&] {
        const std::optional<WrittenFrame> done = writer.Wait();
        if (!done) return;
        const std::string which = sequence ? "frame " + std::to_string(done->frame) : "the frame";
        if (!done->ok) return frameFailed(done->frame, done->file, done->failure, which + ": " + done->error);
        if (progress.mode == Progress::Plain || progress.mode == Progress::Json) {
            endBar();
            PrintProgress(progress, {done->frame, done->file, done->milliseconds, {}, {}});
        }
    };
    try {
        for (int64_t i = 0; i < count; ++i) {
            // i counts within this share. ShardPosition turns it into a position in the whole
            // list, and FrameAt turns that into the frame number, so file names and times do not
            // depend on how the list was split.
            const int32_t frame = sequence ? FrameAt(list, ShardPosition(shard, i)) : 0;
            const std::string file = o.output.empty() ? std::string() : sequence ? FramePath(pattern, frame) : o.output;
            const std::string shown = file.empty() ? OverlayPath(overlay, frame) : file;
            A_long currentTime = singleTime;
            if (sequence) FrameTime(base, frame, currentTime, effect.startFrame);
            // symlink_status does not follow links, so a link whose target is gone also counts as
            // existing and is examined below. Standard output is never looked up, and an empty
            // name, as in a run with only an overlay, finds nothing.
            if (o.skipExisting && file != kStandardOutput && fs::exists(fs::symlink_status(file))) {
                // A file an earlier run left is kept when it is this run's frame, whole; an empty,
                // cut-short or foreign one is rendered again.
                // Read with the writer idle: OpenImageIO is not used from two threads at once.
                collect();
                std::string why;
                const bool holds = ExistingFrameHolds(file, frameWidth, frameHeight, projectText, why);
                if (holds) {
                    PrintProgress(progress, {frame, file, -1, "exists", {}});
                    continue;
                }
                // The reason is printed even though the run goes on, because the file that is
                // there is about to be replaced.
                if (!o.quiet) {
                    endBar();
                    std::fprintf(stderr, "warning: frame %d: \"%s\" is rendered again: %s\n", static_cast<int>(frame),
                                 file.c_str(), why.c_str());
                }
            }
            // Drawn before the frame is rendered, so it names the frame being worked on. The count
            // in brackets is the place within this share.
            if (progress.mode == Progress::Bar) {
                std::fprintf(stderr, "\rframe %d (%lld of %lld)", static_cast<int>(frame), static_cast<long long>(i + 1),
                             static_cast<long long>(count));
                barShown = true;
            }
            // Travels with the frame to the writer, so the time reported for it starts before
            // rendering, not when the file is written.
            const Clock::time_point start = Clock::now();
            request.time = currentTime;
            const std::string which = sequence ? "frame " + std::to_string(frame) : "the frame";
            World output;
            try {
                // The previous frame may still be on its way to disk during this call; its result
                // is collected only afterwards. That overlap is the gain of the writer, and it
                // means at most one frame is being written while another is rendered.
                output = RenderSessionFrame(effect, request, which);
            } catch (const SessionError& e) {
                collect(); // the frame before is said first
                // Only a failed render can be passed over with --continue-on-error. Other kinds of
                // session error go on to main and end the run.
                if (e.kind != SessionErrorKind::Failure) throw;
                frameFailed(frame, shown, FailureKind::Machine, e.what());
                continue;
            }
            collect(); // the writer is idle from here until this frame is handed over
            // Needs the pixels while they are still here, so it comes before the frame is moved to
            // the writer. If the overlay fails, the frame counts as failed and its image file is
            // not written either.
            if (overlay.enabled) { // the guides over the same frame
                const std::string guides = OverlayPath(overlay, frame);
                if (!WriteOverlay(session, overlay, output, currentTime, base.timeScale, guides, error, &failure)) {
                    frameFailed(frame, shown, failure, which + ": " + error);
                    continue;
                }
            }
            if (!file.empty()) {
                // Ownership of the pixels passes to the writer, so output must not be read after
                // this. The collect above has made sure that the writer holds no earlier frame.
                writer.Hand({frame, file, std::move(output), start});
            } else if (progress.mode == Progress::Plain || progress.mode == Progress::Json) {
                // With only an overlay the file is already written at this point, so the frame is
                // timed and reported here and not by collect.
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                endBar();
                PrintProgress(progress, {frame, shown, static_cast<int64_t>(ms.count()), {}, {}});
            }
        }
        // The last frame is still with the writer when the loop ends. Without this call its
        // failure would go unnoticed and its progress line would be missing.
        collect();
    } catch (...) {
        // Ends the bar's line before the exception reaches main, so that the error message starts
        // on a line of its own.
        endBar();
        throw;
    }
    endBar();
    // Reached only with --continue-on-error, since frameFailed throws otherwise. The message
    // reads, for example, "2 of 48 frames failed: 7, 12". It is a machine failure because those of
    // the command have stopped the run already.
    if (!failed.empty()) {
        std::string frames;
        for (const int32_t f : failed) frames += (frames.empty() ? "" : ", ") + std::to_string(f);
        Fail(FailureKind::Machine, std::to_string(failed.size()) + " of " + std::to_string(count) + (count == 1 ? " frame" : " frames") +
             " failed: " + frames);
    }
    if (!WriteStandardOutput("", error, &failure)) Fail(failure, error); // the progress lines
    return 0;
}

// The nearest options to a misspelt one ("--thread" is near "--threads"), or empty.
std::string UnknownOptionHint(const CLI::App& app, int argc, char** argv) {
    // Long names from the parser itself, so the hints follow the options as they are declared.
    // Those with an empty group are hidden from the help and are not suggested.
    std::vector<std::string> known;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames())
            if (!option->get_group().empty()) known.push_back("--" + name);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Passes over plain values, short options and the bare "--".
        if (arg.size() < 3 || arg.substr(0, 2) != "--") continue;
        // Cuts off an attached value: "--thread=4" is looked up as "--thread". Without an equals
        // sign, find returns npos and the name is taken whole.
        const std::string name(arg.substr(0, arg.find('=')));
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        // Stops at the first unknown name that has a near match; one with nothing similar is
        // passed over, and the parser's own message has to do.
        if (std::string hint = DidYouMean(name, known); !hint.empty()) return "\nrodaveda-render: " + name + " is no option" + hint;
    }
    return {};
}

// One line: the program, its version and the commit it was built from.
std::string Version() {
    // RODAVEDA_COMMIT is joined to the literals on either side of it, so the build has to define
    // it as a quoted string.
    return "rodaveda-render " + std::to_string(rodaveda::kVersionMajor) + "." + std::to_string(rodaveda::kVersionMinor) +
           "." + std::to_string(rodaveda::kVersionBug) + " (" + rodaveda::kDisplayName + ", commit " RODAVEDA_COMMIT ")";
}

} // namespace

// Declares the options, parses them, refuses combinations in which an option would do nothing, and
// only then calls Run. Every exception Run is known to throw is turned into an exit code here. The
// refusals before Run return 2 without having touched a file.
int main(int argc, char** argv) {
    CLI::App app{"Renders Lumora Rodaveda frames to image files.\n"
                 "The layer is --input (PNG, TIFF, EXR, JPEG) or an opaque black solid of --size;\n"
                 "parameters are set by the names the effect's controls show (\"Rodaveda \" may be left out).",
                 "rodaveda-render"};
    Options o;
    app.add_option("--input", o.input, "The layer: an image file")->type_name("IMAGE")->check(CLI::Validator(CLI::ExistingFile).description(""));
    auto* size = app.add_option("--size", o.size, "Size of the black solid layer when no --input (default: the size the last "
                                                  "--project that names one was made at, else 1920x1080)")
                     ->type_name("WxH");
    // The parser refuses the two together, whichever comes first, so Run can treat --size as
    // meaning the solid only.
    app.get_option("--input")->excludes(size);
    app.add_option("--bits", o.bits, "Bits per channel: 8, 16, 32, or 16f for half-float OpenEXR (default: by -o's type, "
                                     ".exr 16f (32 from a float input), .png and .tif the input's (.png 16 from a float input) "
                                     "or 8, .jpg 8)")
        ->type_name("8|16|32|16f");
    // An option that fills a vector would otherwise take the following words as further values.
    // With extra arguments off, each --project takes one file and has to be repeated for more.
    app.add_option("--project", o.projects, "Load a parameter set saved with --save-project, or carried by a rendered frame; repeatable, --set and --key apply on top. "
                   "A project made on a layer of another size warns: its points and sizes stay in pixels")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_flag("--fit", o.fit, "Rescale a --project made on a layer of another size to this layer: points keep their place in "
                 "percent of the layer, \"Rodaveda Size\" scales by the ratio of the widths (the same picture when the aspect "
                 "ratio is the same)");
    // The pointer is kept so that the options can be told apart in the parse order later. One
    // value per occurrence is essential there: each occurrence must add one entry to the order and
    // one to the list.
    auto* setOption = app.add_option("--set", o.sets,
                   "A parameter value, set as the user would, in order with every --set and --key; repeatable. Changing "
                   "\"Rodaveda Geometry\" or \"Coord Mode\" converts the placement so the gradient stays put; "
                   "\"Swap Colors=press\" presses the button")
        ->type_name("\"Name=value\"")
        ->allow_extra_args(false)
        ->take_all();
    auto* keyOption = app.add_option("--key", o.keys,
                   "A keyframe, at a time in seconds or at a frame (@f24: frame 24, counted as --frames counts, from "
                   "--start-frame), set in order with every --set and --key; repeatable. Values between keyframes are "
                   "interpolated as the application does; "
                   "a parameter keyed here takes no --set. A parameter given --set or --key drops the keyframes "
                   "a --project gave it")
        ->type_name("\"Name@SECONDS=value\" or \"Name@fFRAME=value\"")
        ->allow_extra_args(false)
        ->take_all();
    // The value may be left out: a bare --controls yields the default string "text", which sets it
    // apart from an option that was not given.
    app.add_option("--controls", o.controls,
                   "Print the controls as the user sees them after every change, at the render's time "
                   "(--controls=json for tools); without -o or --overlay nothing is rendered")
        ->type_name("[=json]")
        ->expected(0, 1)
        ->default_str("text")
        ->check(CLI::Validator(CLI::IsMember({"text", "json"})).description(""));
    app.add_option("--save-project", o.saveProject, "Write the parameter set (after --project, --set and --key) as a project file (- for standard output); -o is then optional")
        ->type_name("FILE.json");
    auto* time = app.add_option("--time", o.time, "Time of the single frame, in seconds (default 0)")->type_name("SECONDS");
    auto* frames = app.add_option("--frames", o.frames, "Frames, as 1-48, 1-10,20,30-40x2 or -5-5; -o then names each file by # or %04d")->type_name("LIST");
    time->excludes(frames);
    app.add_option("--start-frame", o.startFrame, "The frame at time 0, as a composition's start frame: frame n of --frames "
                   "and of @fN keys is at (n - N) / fps seconds (default: the --project's, else 0; --time stays in seconds)")
        ->type_name("N");
    app.add_option("--fps", o.fps, "Frames per second for --frames and --time (29.97 and the like are NTSC)")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--shard", o.shard, "Render only share I (0-based) of N of the --frames list, for farms")->type_name("I/N");
    app.add_flag("--skip-existing", o.skipExisting,
                 "Render only the frames whose file is not there yet, or is empty, damaged or from another project");
    app.add_flag("--continue-on-error", o.continueOnError,
                 "Render the remaining frames after one fails, then exit 1 naming the failed frames");
    app.add_option("--downsample", o.downsample, "Draft resolution: 1/N of full size (values stay at full size)")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--path", o.path, "The host's render path")
        ->type_name("smart|classic")
        ->check(CLI::Validator(CLI::IsMember({"smart", "classic"})).description(""))
        ->capture_default_str();
    app.add_option("--tile", o.tile, "Render as tiles (smart path); the frame is the same")->type_name("WxH");
    app.add_option("--threads", o.threads, "Pixel worker threads; 0 (the default): one per processor this process may use (its CPU affinity and cgroup CPU quota)")->type_name("N");
    app.add_option("-o,--output", o.output, "Output file; its extension picks the type: .png .tif .exr .jpg; - streams a PNG to standard output. "
                   "No output may be an input or another output (exit 2); a device or FIFO is written to, a symlink's file replaced")->type_name("OUT");
    AddOverlayOptions(app, o.overlay);
    app.add_flag("--create-dirs", o.createDirs, "Make the missing folders of -o, --overlay and --save-project (else exit 2)");
    app.add_option("--compression", o.compression, "OpenEXR: zip (default), none, rle, zips, piz, pxr24, b44, b44a, dwaa, dwab; TIFF: zip (default), none, lzw, packbits")
        ->type_name("NAME");
    app.add_option("--jpeg-quality", o.jpegQuality, "JPEG quality from 1 to 100 (default 95)")->type_name("N");
    app.add_option("--progress", o.progress,
                   "auto: a progress line on a terminal; plain: one line per finished frame (frame, file, milliseconds), "
                   "on standard error when standard output carries something else; json: one JSON object per frame "
                   "on standard error ({\"frame\", \"file\", \"milliseconds\"})")
        ->type_name("auto|plain|json")
        ->check(CLI::Validator(CLI::IsMember({"auto", "plain", "json"})).description(""))
        ->capture_default_str();
    app.add_flag("-q,--quiet", o.quiet, "Print errors only");
    // Has no default string, so the bare form leaves the text empty. Whether the option was given
    // is therefore read from its count and not from the text.
    auto* listParams = app.add_option("--list-params", o.listParams, "List every parameter with its values, default and range; =json for tools (popup choices with their menu values)")
                           ->type_name("[=json]")
                           ->expected(0, 1);
    // The empty group keeps this option and the next out of the help, and UnknownOptionHint leaves
    // them out for the same reason.
    app.add_option("--fail-host-call", o.faults, "")->group(""); // rehearsing failed renders
    app.add_flag("--stop-before-rename", o.stopBeforeRename, "")->group(""); // rehearsing interruptions
    app.set_version_flag("--version", Version());
    app.footer("Parameters (--set \"Name=value\"):\n" + DescribeParams() +
               "\nOrder of play:\n"
               "  Every --project loads first, in order: stored values, not a user's change. Then every --set and\n"
               "  --key plays in the order given, each at the render's start (--time, or the first of --frames):\n"
               "  --set \"Coord Mode=2\" --key \"Rodaveda Center@1=1488,559\"\n"
               "      converts Center into Start and End, then keys Center; the other way round the keyframe\n"
               "      blocks the conversion (the effect's warning)\n"
               "  --set \"Swap Colors=press\" --key \"End Opacity@0.25=50\"\n"
               "      swaps, then keys End Opacity at 50; the other way round the swap takes the keyed 50\n"
               "  --set \"Coord Mode=1\" --key \"Rodaveda Geometry@10=Ellipse\"\n"
               "      the controls follow the shape at the change (Linear); the other way round, Ellipse's\n" +
               "\nSizes and start frames:\n"
               "  A project keeps the layer size it was made on (so does every frame written); without --size or\n"
               "  --input it renders at that size. At another size it warns, and its points and \"Rodaveda Size\"\n"
               "  stay in pixels; --fit rescales them to the layer: points per axis (each keeps its percent of the\n"
               "  layer), the size by the ratio of the widths. With the same aspect ratio the picture is the same;\n"
               "  with another, the figure keeps its place and its scale across, and --fit says so.\n"
               "  --start-frame N puts frame N at time 0 (kept in projects); @fN keys are frames counted the same way\n"
               "  (the last two examples below).\n"
               "\nExit codes:\n"
               "  0  done\n"
               "  2  fix the command, it fails the same way again: a usage or value error, an input that is missing,\n"
               "     unreadable or no picture, a missing output folder (--create-dirs makes it), no permission to\n"
               "     write, a frame its file type refuses (transparent pixels for JPEG)\n"
               "  1  try again, the machine failed: a full disk or quota, an I/O error, out of memory, a failed\n"
               "     render; frames finished before it stay (a signal ends the run as the signal does)\n"
               "\nExamples (each runs as written, in this order, in an empty folder):\n"
               "  rodaveda-render --size 1920x1080 --set \"Rodaveda Geometry=Ellipse\" -o ellipse.png\n"
               "  rodaveda-render --input ellipse.png --set \"Blend Mode=Multiply\" --set \"End Color=#2040ff\" -o "
               "graded.exr\n"
               "  rodaveda-render --frames 1-24 --fps 24 --set \"Rodaveda Speed=0.5\" -o anim.####.png\n"
               "  rodaveda-render --set \"Rodaveda Geometry=Polygon\" --set \"Start Color=#ff8800\" --save-project look.json\n"
               "  rodaveda-render --project look.json --frames 1-48 --shard 2/8 --progress plain --create-dirs \\\n"
               "      -o shots/shot.%04d.exr\n"
               "  rodaveda-render --project look.json --size 3840x2160 --fit -o look-uhd.png\n"
               "  rodaveda-render --start-frame 1001 --key \"Opacity@f1001=0\" --key \"Opacity@f1025=100\" \\\n"
               "      --frames 1001-1025 --fps 24 -o shot.####.png\n");
    // "--name=" is an empty value even where the value may be left out (--controls=).
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        const std::string_view arg = argv[i];
        // Matches when the first equals sign is also the last character. "--controls=" is refused,
        // while "--set=A=" passes because its first equals sign ends the option's name. Done
        // before parsing, which could not tell "--controls=" from a bare --controls.
        if (arg.size() > 3 && arg.substr(0, 2) == "--" && arg.back() == '=' && arg.find('=') == arg.size() - 1) {
            std::fprintf(stderr, "rodaveda-render: %.*s was given an empty value; give it one or leave the option out\n",
                         static_cast<int>(arg.size() - 1), arg.data());
            return kExitUsage;
        }
    }
    try {
        // Help and version requests are exceptions derived from ParseError, so their handlers have
        // to stand before the general one. They leave through app.exit, which prints the text;
        // real parse errors return 2 in place of the library's own code.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "rodaveda-render: %s%s\nRun rodaveda-render --help for the options and parameters.\n",
                     e.what(), UnknownOptionHint(app, argc, argv).c_str());
        return kExitUsage;
    }
    // parse_order names an option once per occurrence on the command line, which gives back the
    // mixture of --set and --key. Other options in it are passed over.
    for (const CLI::Option* option : app.parse_order()) {
        if (option == setOption) o.changeOrder.push_back(Options::Change::Set);
        if (option == keyOption) o.changeOrder.push_back(Options::Change::Key);
    }
    // An option given an empty value would fall back to its default unseen; "-o=x" is read by
    // the parser as the value "=x", never meant as a file of that name.
    for (const CLI::Option* opt : app.get_options()) {
        // Options that were not given have nothing to check. Those that need no value, such as
        // flags, --controls and --list-params, may rightly hold an empty one.
        if (opt->count() == 0 || opt->get_expected_min() == 0) continue;
        for (const std::string& value : opt->results()) {
            if (value.empty()) {
                std::fprintf(stderr, "rodaveda-render: %s was given an empty value; give it one or leave the option out\n",
                             opt->get_name().c_str());
                return kExitUsage;
            }
        }
    }
    // An option that would change nothing in this combination is refused with the reason.
    const auto refuse = [](const std::string& message) {
        std::fprintf(stderr, "rodaveda-render: %s\n", message.c_str());
        return kExitUsage;
    };
    // count throws for a name the parser does not know, so these names must keep in step with
    // those AddOverlayOptions declares.
    for (const char* view : {"--panel", "--zoom", "--pan", "--layer-position", "--layer-scale", "--layer-rotation"})
        if (app.count(view) > 0 && o.overlay.file.empty())
            return refuse(std::string(view) + " sets the overlay's panel; it has no effect without --overlay");
    // Comes after the test for a missing overlay, so that the user is told about the missing
    // --overlay first and about the panel second.
    for (const char* transform : {"--layer-position", "--layer-scale", "--layer-rotation"})
        if (app.count(transform) > 0 && o.overlay.panel != "comp")
            return refuse(std::string(transform) + " places the layer in the composition panel; give --panel comp");
    if (o.fit && o.projects.empty())
        return refuse("--fit rescales a --project's points and sizes to the layer; it has no effect without --project");
    // --bits is let through when there is an overlay without -o, because it still sets the depth
    // of the frame the guides are drawn over. The other two matter only to a written image.
    for (const char* encoding : {"--compression", "--jpeg-quality", "--bits"})
        if (app.count(encoding) > 0 && o.output.empty() && (std::string_view(encoding) != "--bits" || o.overlay.file.empty()))
            return refuse(std::string(encoding) + " sets how the frame is written; it has no effect without -o");
    if (o.continueOnError && o.frames.empty())
        return refuse("--continue-on-error carries a sequence on past a failed frame; it has no effect without --frames");
    // The second argument skips the equals sign, so "-o=x" is answered with the advice to write
    // "-o x".
    if (!o.output.empty() && o.output.front() == '=') {
        std::fprintf(stderr, "rodaveda-render: -o \"%s\": write -o %s (a name starting with '=' is taken for a typo)\n",
                     o.output.c_str(), o.output.c_str() + 1);
        return kExitUsage;
    }
    // Answered before the demand for an output, so the list can be asked for on its own. No
    // session is opened for it.
    if (listParams->count() > 0) {
        if (o.listParams == "json") {
            std::fputs(ParamListJson().c_str(), stdout);
        } else if (o.listParams.empty()) {
            // Skips the first character of the text, which the help footer keeps.
            std::fputs(DescribeParams().c_str() + 1, stdout);
        } else {
            std::fprintf(stderr, "rodaveda-render: --list-params=%s: expected --list-params or --list-params=json\n",
                         o.listParams.c_str());
            return kExitUsage;
        }
        return 0;
    }
    if (o.output.empty() && o.overlay.file.empty() && o.saveProject.empty() && o.controls.empty()) {
        std::fprintf(stderr, "rodaveda-render: -o OUT is required (the image file to write), unless --overlay FILE, --controls or --save-project is given\n");
        return kExitUsage;
    }
    // Both must be in force before Run, which is where files are first written.
    InstallSignalCleanup();
    StopBeforeRename(o.stopBeforeRename);
    try {
        // Each handler flushes standard output before it prints, so that lines already reported
        // come before the error when both streams end in one log.
        return Run(o);
    } catch (const SessionError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "rodaveda-render: %s\n", e.what());
        // A bad value is the command's fault and gives 2; every other kind of session error gives
        // 1.
        return e.kind == SessionErrorKind::Value ? kExitUsage : kExitFailure;
    } catch (const Failure& f) {
        std::fflush(stdout);
        std::fprintf(stderr, "rodaveda-render: %s\n", f.message.c_str());
        return f.code;
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler has to stand before the general
        // one, which would print a message without the advice on smaller renders.
        std::fflush(stdout);
        std::fprintf(stderr, "rodaveda-render: out of memory: this frame needs more memory than the process may use; "
                             "render smaller (--size, --downsample, --tile) or raise the limit\n");
        return kExitFailure;
    } catch (const std::exception& e) {
        // Whatever else the libraries throw counts as a failure of the machine, so a farm may try
        // the same command again.
        std::fflush(stdout);
        std::fprintf(stderr, "rodaveda-render: %s\n", e.what());
        return kExitFailure;
    }
}

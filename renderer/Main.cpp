// rodaveda-render: renders the effect through its entry point in the embedded host and writes
// image files. Exit codes: 0 done, 2 a usage or value error (nothing rendered or written),
// 1 a render or I/O failure (the failed frame is named; frames finished before it stay).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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
#include "renderer/Cpus.h"
#include "renderer/FrameFiles.h"
#include "renderer/ImageIO.h"
#include "renderer/Options.h"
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
constexpr int32_t kMaxLayerSide = 30000;

struct Failure {
    int code;
    std::string message;
};

[[noreturn]] void Usage(std::string message) { throw Failure{kExitUsage, std::move(message)}; }
[[noreturn]] void Fail(std::string message) { throw Failure{kExitFailure, std::move(message)}; }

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

// A value the user typed, quoted and cut short for messages.
std::string Typed(const std::string& text) {
    return "\"" + (text.size() > 40 ? text.substr(0, 37) + "..." : text) + "\"";
}

struct Options {
    std::string input;
    std::string size = "1920x1080";
    std::string bits;
    std::vector<std::string> sets;
    std::vector<std::string> keys;
    std::string controls; // "", "text" or "json"
    std::string time;
    std::string frames;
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
    std::string progress = "auto";
    bool quiet = false;
    bool stopBeforeRename = false;
    std::string compression;
    std::string jpegQuality;
};

std::string Software() {
    return std::string(rodaveda::kDisplayName) + " " + std::to_string(rodaveda::kVersionMajor) + "." +
           std::to_string(rodaveda::kVersionMinor) + "." + std::to_string(rodaveda::kVersionBug) + " (rodaveda-render)";
}

// "call[@occurrence][=code]": makes the embedded host answer that call with the code
// (default 4, out of memory). For rehearsing a pipeline's handling of failed renders.
embedded_host::Fault ParseFault(const std::string& text) {
    embedded_host::Fault fault{text, PF_Err_OUT_OF_MEMORY};
    std::string_view rest = text;
    int32_t number = 0;
    if (const size_t eq = rest.find('='); eq != std::string_view::npos) {
        if (!ParseInteger(rest.substr(eq + 1), number) || number == 0) Usage("--fail-host-call \"" + text + "\": bad code");
        fault.err = number;
        rest = rest.substr(0, eq);
    }
    if (const size_t at = rest.find('@'); at != std::string_view::npos) {
        if (!ParseInteger(rest.substr(at + 1), number) || number < 1) Usage("--fail-host-call \"" + text + "\": bad occurrence");
        fault.occurrence = number;
        rest = rest.substr(0, at);
    }
    fault.call = std::string(rest);
    return fault;
}

// A whole number option within [lo, hi], read strictly (no hex, octal or exponent forms).
int32_t WholeOption(const char* name, const std::string& text, int32_t lo, int32_t hi) {
    int32_t v = 0;
    if (!ParseInteger(text, v) || v < lo || v > hi)
        Usage(std::string(name) + " " + Typed(text) + ": expected a whole number from " + std::to_string(lo) + " to " +
              std::to_string(hi));
    return v;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Whether the output (a name or a pattern over the frame list) would write over the input.
bool OutputIsInput(const std::string& input, const std::string& output, const FramePattern* pattern, const FrameList& list) {
    if (input.empty()) return false;
    if (!pattern) return SameFile(input, output) || fs::weakly_canonical(input) == fs::weakly_canonical(output);
    const fs::path in = fs::weakly_canonical(input);
    const fs::path outDir = fs::weakly_canonical(fs::path(output).parent_path().empty() ? "." : fs::path(output).parent_path());
    if (in.parent_path() != outDir) return false;
    FramePattern local = *pattern;
    local.head = fs::path(pattern->head).filename().string();
    int32_t frame = 0;
    return MatchFramePath(local, in.filename().string(), frame) && FrameListHas(list, frame);
}

struct Progress {
    enum Mode { None, Bar, Plain } mode = None;
    int64_t total = 0;
};

int Run(const Options& o) {
    // ---- everything the user typed is checked before anything is rendered or written ----
    std::vector<ParamSetting> settings;
    std::vector<std::string> warnings;
    for (const std::string& text : o.sets) {
        ParamSetting s;
        std::string error;
        if (!ParseParamSetting(text, s, error, &warnings)) Usage(error);
        settings.push_back(s);
    }
    std::vector<KeySetting> keys;
    for (const std::string& text : o.keys) {
        KeySetting k;
        std::string error;
        if (!ParseKeySetting(text, k, error, &warnings)) Usage(error);
        keys.push_back(k);
    }
    for (const ParamSetting& s : settings)
        for (const KeySetting& k : keys)
            if (k.setting.index == s.index)
                Usage(std::string("\"") + rodaveda::kParamTable[static_cast<size_t>(s.index)].name +
                      "\" has keyframes (--key) and a --set; give it either keyframes or one value");
    std::vector<embedded_host::Fault> faults;
    for (const std::string& f : o.faults) faults.push_back(ParseFault(f));

    const RenderPath path = o.path == "classic" ? RenderPath::Classic : RenderPath::Smart;
    Extent tile;
    if (!o.tile.empty()) {
        if (path == RenderPath::Classic)
            Usage("--tile renders through the smart path only; drop --path classic or --tile");
        if (!ParseExtent(o.tile, kMaxLayerSide, tile))
            Usage("--tile " + Typed(o.tile) + ": expected WxH, each from 1 to " + std::to_string(kMaxLayerSide));
    }
    Extent size;
    if (o.input.empty() && !ParseExtent(o.size, kMaxLayerSide, size))
        Usage("--size " + Typed(o.size) + ": expected WxH, each from 1 to " + std::to_string(kMaxLayerSide));
    // 0 or none: as many as the processors this process may use, not the machine's cores.
    const int asked = o.threads.empty() ? 0 : WholeOption("--threads", o.threads, 0, 1024);
    const int threads = asked > 0 ? asked : AvailableCpus();
    const int downsample = WholeOption("--downsample", o.downsample, 1, 64);
    OutputSettings out;
    out.software = Software();
    out.compression = o.compression;
    if (!o.jpegQuality.empty()) out.jpegQuality = WholeOption("--jpeg-quality", o.jpegQuality, 1, 100);
    int bits = 0;
    if (o.bits == "16f") {
        bits = 32;
        out.halfFloat = true;
    } else if (!o.bits.empty()) {
        bits = WholeOption("--bits", o.bits, 8, 32);
        if (bits != 8 && bits != 16 && bits != 32) Usage("--bits " + Typed(o.bits) + ": expected 8, 16, 32 or 16f");
    }

    double fps = 0;
    TimeBase base;
    if (!ParseReal(o.fps, fps) || !TimeBaseForFps(fps, base))
        Usage("--fps " + Typed(o.fps) +
              ": expected a rate above 0 and at most 1000 frames per second, to a thousandth (or an NTSC rate such as 29.97)");

    // The frames: a list and a pattern together, or one file at one time.
    const bool placeholder = HasFramePlaceholder(o.output);
    FrameList list;
    FramePattern pattern;
    Shard shard;
    A_long singleTime = 0;
    if (!o.frames.empty()) {
        std::string error;
        if (!ParseFrameList(o.frames, list, error)) Usage(error);
        if (!o.output.empty() && !ParseFramePattern(o.output, pattern, error)) Usage(error);
        for (const FrameSpan& span : list.spans) {
            A_long t = 0;
            for (int32_t f : {span.first, span.last})
                if (!FrameTime(base, f, t)) Usage("--frames: frame " + std::to_string(f) + " lies beyond the host's time range");
        }
        if (!o.shard.empty() && !ParseShard(o.shard, shard))
            Usage("--shard " + Typed(o.shard) + ": expected I/N, the share I (0 to N-1) of N");
    } else {
        if (!o.shard.empty()) Usage("--shard splits a --frames list; give --frames");
        if (placeholder) {
            std::string error;
            if (!ParseFramePattern(o.output, pattern, error)) Usage(error);
            Usage("output " + Typed(o.output) + " names a sequence; give the frames with --frames, or a plain file name");
        }
        if (!o.time.empty()) {
            double seconds = 0;
            if (!ParseReal(o.time, seconds)) Usage("--time " + Typed(o.time) + ": expected a number of seconds");
            if (!SecondsTime(seconds, base, singleTime, base))
                Usage("--time " + Typed(o.time) + ": the time lies beyond the host's time range");
        }
    }
    const bool sequence = !o.frames.empty();

    // The output's type before the input is decoded: a wrong name costs nothing.
    std::string error;
    if (!o.output.empty()) {
        const std::string sample = sequence ? FramePath(pattern, FrameAt(list, 0)) : o.output;
        if (!CheckOutputType(sample, error) || !CheckOutputSettings(sample, out, !o.jpegQuality.empty(), error) ||
            (bits != 0 && !CheckOutputFormat(sample, bits, error)))
            Usage(error);
        if (OutputIsInput(o.input, o.output, sequence ? &pattern : nullptr, list))
            Usage("output " + Typed(o.output) + " would write over the input \"" + o.input + "\"; name another file");
    }
    if (!o.saveProject.empty() && !o.input.empty() && SameFile(o.saveProject, o.input))
        Usage("--save-project " + Typed(o.saveProject) + " is the input");

    // Projects in order, then --key and --set on top.
    std::vector<Project> projects;
    for (const std::string& p : o.projects) {
        Project project;
        if (!LoadProject(p, project, error)) Usage(error);
        projects.push_back(std::move(project));
    }

    // The depth: asked for, else the input file's, else 8; the output type must hold it.
    if (!o.input.empty()) {
        int fileBits = 0;
        if (!ProbeImage(o.input, fileBits, error)) Fail(error);
        if (bits == 0) bits = fileBits;
    } else if (bits == 0) {
        bits = 8;
    }
    if (!o.output.empty()) {
        const std::string sample = sequence ? FramePath(pattern, FrameAt(list, 0)) : o.output;
        if (!CheckOutputFormat(sample, bits, error)) Usage(error);
    }
    OverlayPlan overlay;
    if (!PlanOverlay(o.overlay, !o.frames.empty(), overlay, error)) Usage(error);
    const fs::path dir = fs::path(o.output).parent_path();
    if (!o.output.empty() && !dir.empty() && !fs::is_directory(dir))
        Fail("cannot write into \"" + dir.string() + "\": no such directory");

    World layer;
    if (!o.input.empty()) {
        int fileBits = 0;
        if (!ReadLayerImage(o.input, bits, layer, fileBits, error)) Fail(error);
    } else if (!o.output.empty() || !o.overlay.file.empty()) {
        MakeSolidLayer(layer, size.width, size.height, bits);
    } else {
        layer.def.width = size.width;
        layer.def.height = size.height;
    }

    // ---- the effect instance on its layer ----
    HostSession session;
    session.layerWidth = layer.def.width;
    session.layerHeight = layer.def.height;
    embedded_host::InitSession(session, embedded_host::LinkedEffect());
    session.log.recording = false; // a test aid: a long render would keep every call it made
    if (PF_Err err = embedded_host::RunGlobalSetup(session)) Fail("the effect's global setup failed: " + HostError(err));
    if (PF_Err err = embedded_host::RunParamsSetup(session)) Fail("the effect's parameter setup failed: " + HostError(err));
    for (size_t i = 0; i < projects.size(); ++i)
        if (!ApplyProjectToSession(projects[i], session, error)) Usage("--project \"" + o.projects[i] + "\": " + error);
    // The effect is applied at the time the render starts, the first frame of the whole list (not
    // of this share: every share of a farm must play the same session); its first control update
    // sees the project's values, then the user's changes follow.
    A_long startTime = singleTime;
    if (sequence) FrameTime(base, FrameAt(list, 0), startTime);
    session.inData.current_time = startTime;
    session.inData.time_scale = base.timeScale;
    session.inData.time_step = base.timeStep;
    if (PF_Err err = embedded_host::SendUpdateParamsUI(session)) Fail("the effect's control update failed: " + HostError(err));
    const double startSeconds = embedded_host::CurrentSeconds(session);
    for (const ParamSetting& s : settings)
        if (s.kind != PF_Param_BUTTON) GiveWayToCommandLine(session, s.index, startSeconds);
    for (const KeySetting& k : keys) GiveWayToCommandLine(session, k.setting.index, startSeconds);
    if (!PlayParamSettings(session, keys, settings, error, &warnings)) Fail(error);
    if (!o.quiet) {
        for (const std::string& message : session.messages) std::fprintf(stderr, "warning: %s\n", message.c_str());
        for (const std::string& warning : warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
    if (!o.controls.empty()) {
        const double seconds = embedded_host::CurrentSeconds(session);
        const std::string listing = o.controls == "json" ? DescribeControlsJson(session, seconds)
                                                         : DescribeControlsText(session, seconds);
        std::fputs(listing.c_str(), stdout);
        std::fflush(stdout);
    }
    session.log.faults = faults;

    const std::string projectText = ProjectJson(ReadSessionProject(session), rodaveda::kParamTable, Software(), false);
    if (!o.saveProject.empty()) {
        const std::string text = ProjectJson(ReadSessionProject(session), rodaveda::kParamTable, Software(), true);
        if (!WriteFileAtomically(o.saveProject, std::vector<unsigned char>(text.begin(), text.end()), error)) Fail(error);
    }
    if (o.output.empty() && o.overlay.file.empty()) return 0;
    out.description = projectText;

    RenderRequest request;
    request.path = path;
    request.timeScale = base.timeScale;
    request.timeStep = base.timeStep;
    request.downsampleX = {1, static_cast<A_u_long>(downsample)};
    request.downsampleY = {1, static_cast<A_u_long>(downsample)};
    request.threads = threads;

    const int64_t count = sequence ? ShardFrameCount(list, shard) : 1;
    Progress progress;
    progress.total = count;
    if (!o.quiet) {
        if (o.progress == "plain") progress.mode = Progress::Plain;
        else if (o.progress == "auto" && isatty(STDERR_FILENO) && count > 1) progress.mode = Progress::Bar;
    }
    if (sequence && count == 0 && !o.quiet)
        std::printf("share %lld of %lld holds no frames of the %lld listed\n", static_cast<long long>(shard.index),
                    static_cast<long long>(shard.count), static_cast<long long>(list.count));
    RemoveStaleTempFiles(dir.string());

    bool barShown = false;
    try {
        for (int64_t i = 0; i < count; ++i) {
            const int32_t frame = sequence ? FrameAt(list, ShardPosition(shard, i)) : 0;
            const std::string file = o.output.empty() ? std::string() : sequence ? FramePath(pattern, frame) : o.output;
            A_long currentTime = singleTime;
            if (sequence) FrameTime(base, frame, currentTime);
            if (!o.input.empty() && SameFile(file, o.input))
                Usage("frame " + std::to_string(frame) + " \"" + file + "\" is the input; name the output otherwise");
            if (o.skipExisting && fs::exists(fs::symlink_status(file))) {
                if (progress.mode == Progress::Plain) std::printf("frame %d %s skipped: exists\n", static_cast<int>(frame), file.c_str());
                continue;
            }
            if (progress.mode == Progress::Bar) {
                std::fprintf(stderr, "\rframe %d (%lld of %lld)", static_cast<int>(frame), static_cast<long long>(i + 1),
                             static_cast<long long>(count));
                barShown = true;
            }
            const auto start = std::chrono::steady_clock::now();
            request.currentTime = currentTime;
            World output;
            PF_Err err = PF_Err_NONE;
            if (tile.width > 0) {
                int32_t w = 0, h = 0;
                embedded_host::RenderSize(session, request, w, h);
                embedded_host::MakeWorld(output, w, h, layer.format);
                err = embedded_host::RenderTiled(session, layer, request, tile.width, tile.height, output);
            } else {
                err = embedded_host::RenderFrame(session, layer, request, output);
            }
            const std::string which = sequence ? "frame " + std::to_string(frame) : "the frame";
            if (err) Fail("rendering " + which + " failed: " + HostError(err));
            if (!file.empty() && !WriteImageFile(file, output, error, out)) Fail(which + ": " + error);
            if (overlay.enabled) { // the guides over the same frame
                const std::string guides = OverlayPath(overlay, frame);
                if (!WriteOverlay(session, overlay, output, currentTime, request.timeScale, guides, error))
                    Fail(which + ": " + error);
            }
            if (progress.mode == Progress::Plain) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                std::printf("frame %d %s %lld ms\n", static_cast<int>(frame), file.empty() ? OverlayPath(overlay, frame).c_str() : file.c_str(),
                            static_cast<long long>(ms.count()));
                std::fflush(stdout);
            }
        }
    } catch (...) {
        if (barShown) std::fputc('\n', stderr);
        throw;
    }
    if (barShown) std::fputc('\n', stderr);
    return 0;
}

// The nearest options to a misspelt one ("--thread" is near "--threads"), or empty.
std::string UnknownOptionHint(const CLI::App& app, int argc, char** argv) {
    std::vector<std::string> known;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames())
            if (!option->get_group().empty()) known.push_back("--" + name);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() < 3 || arg.substr(0, 2) != "--") continue;
        const std::string name(arg.substr(0, arg.find('=')));
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        if (std::string hint = DidYouMean(name, known); !hint.empty()) return "\nrodaveda-render: " + name + " is no option" + hint;
    }
    return {};
}

// One line: the program, its version and the commit it was built from.
std::string Version() {
    return "rodaveda-render " + std::to_string(rodaveda::kVersionMajor) + "." + std::to_string(rodaveda::kVersionMinor) +
           "." + std::to_string(rodaveda::kVersionBug) + " (" + rodaveda::kDisplayName + ", commit " RODAVEDA_COMMIT ")";
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Renders Lumora Rodaveda frames to image files.\n"
                 "The layer is --input (PNG, TIFF, EXR, JPEG) or an opaque black solid of --size;\n"
                 "parameters are set by the names the effect's controls show (\"Rodaveda \" may be left out).",
                 "rodaveda-render"};
    Options o;
    app.add_option("--input", o.input, "The layer: an image file")->type_name("IMAGE")->check(CLI::Validator(CLI::ExistingFile).description(""));
    auto* size = app.add_option("--size", o.size, "Size of the black solid layer when no --input")
                     ->type_name("WxH")
                     ->capture_default_str();
    app.get_option("--input")->excludes(size);
    app.add_option("--bits", o.bits, "Bits per channel: 8, 16, 32, or 16f for half-float OpenEXR (default: the input's, else 8)")
        ->type_name("8|16|32|16f");
    app.add_option("--project", o.projects, "Load a parameter set saved with --save-project, or carried by a rendered frame; repeatable, --set and --key apply on top")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_option("--set", o.sets,
                   "A parameter value, set as the user would, in the order given; repeatable. Changing "
                   "\"Rodaveda Geometry\" or \"Coord Mode\" converts the placement so the gradient stays put; "
                   "\"Swap Colors=press\" presses the button")
        ->type_name("\"Name=value\"")
        ->allow_extra_args(false)
        ->take_all();
    app.add_option("--key", o.keys,
                   "A keyframe; repeatable. Values between keyframes are interpolated as the application does; "
                   "a parameter keyed here takes no --set. A parameter given --set or --key drops the keyframes "
                   "a --project gave it")
        ->type_name("\"Name@SECONDS=value\"")
        ->allow_extra_args(false)
        ->take_all();
    app.add_option("--controls", o.controls,
                   "Print the controls as the user sees them after every change, at the render's time "
                   "(--controls=json for tools); without -o or --overlay nothing is rendered")
        ->type_name("[=json]")
        ->expected(0, 1)
        ->default_str("text")
        ->check(CLI::Validator(CLI::IsMember({"text", "json"})).description(""));
    app.add_option("--save-project", o.saveProject, "Write the parameter set (after --project, --set and --key) as a project file; -o is then optional")
        ->type_name("FILE.json");
    auto* time = app.add_option("--time", o.time, "Time of the single frame, in seconds (default 0)")->type_name("SECONDS");
    auto* frames = app.add_option("--frames", o.frames, "Frames, as 1-48, 1-10,20,30-40x2 or -5-5; -o then names each file by # or %04d")->type_name("LIST");
    time->excludes(frames);
    app.add_option("--fps", o.fps, "Frames per second for --frames and --time (29.97 and the like are NTSC)")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--shard", o.shard, "Render only share I (0-based) of N of the --frames list, for farms")->type_name("I/N");
    app.add_flag("--skip-existing", o.skipExisting, "Render only the frames whose file is not there yet");
    app.add_option("--downsample", o.downsample, "Draft resolution: 1/N of full size (values stay at full size)")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--path", o.path, "The host's render path")
        ->type_name("smart|classic")
        ->check(CLI::Validator(CLI::IsMember({"smart", "classic"})).description(""))
        ->capture_default_str();
    app.add_option("--tile", o.tile, "Render as tiles (smart path); the frame is the same")->type_name("WxH");
    app.add_option("--threads", o.threads, "Pixel worker threads; 0 (the default): one per processor this process may use (its CPU affinity and cgroup CPU quota)")->type_name("N");
    app.add_option("-o,--output", o.output, "Output file; its extension picks the type: .png .tif .exr .jpg")->type_name("OUT");
    AddOverlayOptions(app, o.overlay);
    app.add_option("--compression", o.compression, "OpenEXR: zip (default), none, rle, zips, piz, pxr24, b44, b44a, dwaa, dwab; TIFF: zip (default), none, lzw, packbits")
        ->type_name("NAME");
    app.add_option("--jpeg-quality", o.jpegQuality, "JPEG quality from 1 to 100 (default 95)")->type_name("N");
    app.add_option("--progress", o.progress, "auto: a progress line on a terminal; plain: one line per finished frame (frame, file, milliseconds)")
        ->type_name("auto|plain")
        ->check(CLI::Validator(CLI::IsMember({"auto", "plain"})).description(""))
        ->capture_default_str();
    app.add_flag("-q,--quiet", o.quiet, "Print errors only");
    auto* listParams = app.add_option("--list-params", o.listParams, "List every parameter with its values, default and range; =json for tools (popup choices with their menu values)")
                           ->type_name("[=json]")
                           ->expected(0, 1);
    app.add_option("--fail-host-call", o.faults, "")->group(""); // rehearsing failed renders
    app.add_flag("--stop-before-rename", o.stopBeforeRename, "")->group(""); // rehearsing interruptions
    app.set_version_flag("--version", Version());
    app.footer("Parameters (--set \"Name=value\"):\n" + DescribeParams() +
               "\nExamples:\n"
               "  rodaveda-render --size 1920x1080 --set \"Rodaveda Geometry=Ellipse\" -o ellipse.png\n"
               "  rodaveda-render --input plate.exr --set \"Blend Mode=Multiply\" --set \"End Color=#2040ff\" -o "
               "graded.exr\n"
               "  rodaveda-render --frames 1-48 --fps 24 --set \"Rodaveda Speed=0.5\" -o anim.####.png\n"
               "  rodaveda-render --project look.json --frames 1-240 --shard 2/8 --progress plain -o shot.%04d.exr\n");
    try {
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
    if (listParams->count() > 0) {
        if (o.listParams == "json") {
            std::fputs(ParamListJson().c_str(), stdout);
        } else if (o.listParams.empty()) {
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
    InstallSignalCleanup();
    StopBeforeRename(o.stopBeforeRename);
    try {
        return Run(o);
    } catch (const Failure& f) {
        std::fflush(stdout);
        std::fprintf(stderr, "rodaveda-render: %s\n", f.message.c_str());
        return f.code;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "rodaveda-render: out of memory: this frame needs more memory than the process may use; "
                             "render smaller (--size, --downsample, --tile) or raise the limit\n");
        return kExitFailure;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "rodaveda-render: %s\n", e.what());
        return kExitFailure;
    }
}

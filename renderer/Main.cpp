// rodaveda-render: renders the effect through its entry point in the embedded host and writes
// image files. Exit codes: 0 done, 2 a usage or value error (nothing rendered or written),
// 1 a render or I/O failure (nothing of the failed run left behind).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "embedded_host/EffectModule.h"
#include "embedded_host/Render.h"
#include "embedded_host/Session.h"
#include "host/Identity.h"
#include "renderer/Controls.h"
#include "renderer/ImageIO.h"
#include "renderer/Options.h"
#include "renderer/ParamValues.h"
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

struct Options {
    std::string input;
    std::string size = "1920x1080";
    int bits = 0;
    std::vector<std::string> sets;
    std::vector<std::string> keys;
    std::string controls; // "", "text" or "json"
    double seconds = 0;
    bool timeGiven = false;
    std::string frames;
    double fps = 30;
    int downsample = 1;
    std::string path = "smart";
    std::string tile;
    int threads = 0;
    std::string output;
    std::vector<std::string> faults;
    bool listParams = false;
};

// One frame to render: its time and its file.
struct FrameJob {
    int32_t frame = 0;
    A_long currentTime = 0;
    std::string file;
};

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

void RemoveAll(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        std::error_code ec;
        fs::remove(f, ec);
    }
}

int Run(const Options& o) {
    // ---- everything the user typed is checked before anything is rendered or written ----
    std::vector<ParamSetting> settings;
    for (const std::string& text : o.sets) {
        ParamSetting s;
        std::string error;
        if (!ParseParamSetting(text, s, error)) Usage(error);
        settings.push_back(s);
    }
    std::vector<KeySetting> keys;
    for (const std::string& text : o.keys) {
        KeySetting k;
        std::string error;
        if (!ParseKeySetting(text, k, error)) Usage(error);
        keys.push_back(k);
    }
    for (const ParamSetting& s : settings)
        for (const KeySetting& k : keys)
            if (k.setting.index == s.index)
                Usage(std::string("\"") + rodaveda::kParamTable[static_cast<size_t>(s.index)].name +
                      "\" has keyframes (--key) and a --set; give it either keyframes or one value");
    std::vector<embedded_host::Fault> faults;
    for (const std::string& f : o.faults) faults.push_back(ParseFault(f));
    const bool render = !o.output.empty(); // --controls alone renders nothing

    const RenderPath path = o.path == "classic" ? RenderPath::Classic : RenderPath::Smart;
    Extent tile;
    if (!o.tile.empty()) {
        if (path == RenderPath::Classic)
            Usage("--tile renders through the smart path only; drop --path classic or --tile");
        if (!ParseExtent(o.tile, kMaxLayerSide, tile))
            Usage("--tile \"" + o.tile + "\": expected WxH, each from 1 to " + std::to_string(kMaxLayerSide));
    }
    Extent size;
    if (o.input.empty() && !ParseExtent(o.size, kMaxLayerSide, size))
        Usage("--size \"" + o.size + "\": expected WxH, each from 1 to " + std::to_string(kMaxLayerSide));

    TimeBase base;
    if (!TimeBaseForFps(o.fps, base)) Usage("--fps: expected a rate above 0 and at most 1000 frames per second");
    std::vector<FrameJob> jobs;
    if (!o.frames.empty()) {
        FrameRange range;
        if (!ParseFrameRange(o.frames, range))
            Usage("--frames \"" + o.frames + "\": expected A-B with whole frame numbers 0 <= A <= B");
        FramePattern pattern;
        std::string error;
        if (render && !ParseFramePattern(o.output, pattern, error)) Usage(error);
        for (int32_t f = range.first;; ++f) {
            FrameJob job{f, 0, FramePath(pattern, f)};
            if (!FrameTime(base, f, job.currentTime)) Usage("--frames: frame " + std::to_string(f) + " lies beyond the host's time range");
            jobs.push_back(job);
            if (f == range.last) break;
        }
    } else {
        FrameJob job{0, 0, o.output};
        if (o.timeGiven && !SecondsTime(o.seconds, base, job.currentTime, base))
            Usage("--time: " + std::to_string(o.seconds) + " seconds lies beyond the host's time range");
        jobs.push_back(job);
    }

    // The depth: asked for, else the input file's, else 8; the output type must hold it.
    World layer;
    int bits = o.bits;
    if (!o.input.empty()) {
        int fileBits = 0;
        std::string error;
        if (!ReadLayerImage(o.input, bits, layer, fileBits, error)) Fail(error);
        if (bits == 0) bits = fileBits;
    } else {
        if (bits == 0) bits = 8;
    }
    for (const FrameJob& job : jobs) {
        std::string error;
        if (render && !CheckOutputFormat(job.file, bits, error)) Usage(error);
    }
    const fs::path dir = fs::path(o.output).parent_path();
    if (!dir.empty() && !fs::is_directory(dir)) Fail("cannot write into \"" + dir.string() + "\": no such directory");
    if (o.input.empty()) MakeSolidLayer(layer, size.width, size.height, bits);

    // ---- the effect instance on its layer ----
    HostSession session;
    session.layerWidth = layer.def.width;
    session.layerHeight = layer.def.height;
    embedded_host::InitSession(session, embedded_host::LinkedEffect());
    session.log.recording = false; // a test aid: a long render would keep every call it made
    if (PF_Err err = embedded_host::RunGlobalSetup(session)) Fail("the effect's global setup failed: " + HostError(err));
    if (PF_Err err = embedded_host::RunParamsSetup(session)) Fail("the effect's parameter setup failed: " + HostError(err));
    // Applying the effect ends with its first control update; then the user's changes, at the
    // time the render starts.
    if (PF_Err err = embedded_host::SendUpdateParamsUI(session)) Fail("the effect's control update failed: " + HostError(err));
    session.inData.current_time = jobs.front().currentTime;
    session.inData.time_scale = base.timeScale;
    session.inData.time_step = base.timeStep;
    if (std::string error; !PlayParamSettings(session, keys, settings, error)) Fail(error);
    for (const std::string& message : session.messages) std::fprintf(stderr, "warning: %s\n", message.c_str());
    if (!o.controls.empty()) {
        const double seconds = embedded_host::CurrentSeconds(session);
        const std::string listing = o.controls == "json" ? DescribeControlsJson(session, seconds)
                                                         : DescribeControlsText(session, seconds);
        std::fputs(listing.c_str(), stdout);
        std::fflush(stdout);
    }
    if (!render) return 0;
    session.log.faults = faults;

    RenderRequest request;
    request.path = path;
    request.timeScale = base.timeScale;
    request.timeStep = base.timeStep;
    request.downsampleX = {1, static_cast<A_u_long>(o.downsample)};
    request.downsampleY = {1, static_cast<A_u_long>(o.downsample)};
    request.threads = o.threads;

    const bool progress = isatty(STDERR_FILENO) && jobs.size() > 1;
    std::vector<std::string> written;
    try {
        for (size_t i = 0; i < jobs.size(); ++i) {
            const FrameJob& job = jobs[i];
            if (progress) std::fprintf(stderr, "\rframe %d (%zu of %zu)", static_cast<int>(job.frame), i + 1, jobs.size());
            request.currentTime = job.currentTime;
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
            if (err) Fail("rendering frame " + std::to_string(job.frame) + " failed: " + HostError(err));
            std::string error;
            if (!WriteImageFile(job.file, output, error)) Fail(error);
            written.push_back(job.file);
        }
    } catch (const Failure&) {
        if (progress) std::fputc('\n', stderr);
        RemoveAll(written); // a failed run leaves nothing behind
        throw;
    }
    if (progress) std::fputc('\n', stderr);
    return 0;
}

std::string Version() {
    return std::string("rodaveda-render ") +std::to_string(rodaveda::kVersionMajor) + "." +
           std::to_string(rodaveda::kVersionMinor) + "." + std::to_string(rodaveda::kVersionBug) + " (" +
           rodaveda::kDisplayName + ")";
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Renders Lumora Rodaveda frames to image files.\n"
                 "The layer is --input (PNG, TIFF, EXR, JPEG) or an opaque black solid of --size;\n"
                 "parameters are set by the names the effect's controls show.",
                 "rodaveda-render"};
    Options o;
    app.add_option("--input", o.input, "The layer: an image file")->type_name("IMAGE")->check(CLI::Validator(CLI::ExistingFile).description(""));
    auto* size = app.add_option("--size", o.size, "Size of the black solid layer when no --input")
                     ->type_name("WxH")
                     ->capture_default_str();
    app.get_option("--input")->excludes(size);
    app.add_option("--bits", o.bits, "Bits per channel: 8, 16 or 32 (default: the input's, else 8)")
        ->type_name("8|16|32")
        ->check(CLI::Validator(CLI::IsMember({8, 16, 32})).description(""));
    app.add_option("--set", o.sets,
                   "A parameter value, set as the user would, in the order given; repeatable. Changing "
                   "\"Rodaveda Geometry\" or \"Coord Mode\" converts the placement so the gradient stays put; "
                   "\"Swap Colors=press\" presses the button")
        ->type_name("\"Name=value\"")
        ->allow_extra_args(false)
        ->take_all();
    app.add_option("--key", o.keys,
                   "A keyframe; repeatable. Values between keyframes are interpolated as the application does; "
                   "a parameter with keyframes takes no --set")
        ->type_name("\"Name@SECONDS=value\"")
        ->allow_extra_args(false)
        ->take_all();
    app.add_option("--controls", o.controls,
                   "Print the controls as the user sees them after every change, at the render's time "
                   "(--controls=json for tools); without -o nothing is rendered")
        ->type_name("[=json]")
        ->expected(0, 1)
        ->default_str("text")
        ->check(CLI::Validator(CLI::IsMember({"text", "json"})).description(""));
    auto* time = app.add_option("--time", o.seconds, "Time of the single frame, in seconds (default 0)")->type_name("SECONDS");
    auto* frames = app.add_option("--frames", o.frames, "Frame range; -o then names each file by a run of #")->type_name("A-B");
    time->excludes(frames);
    app.add_option("--fps", o.fps, "Frames per second for --frames and --time (29.97 and the like are NTSC)")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--downsample", o.downsample, "Draft resolution: 1/N of full size (values stay at full size)")
        ->type_name("N")
        ->check(CLI::Validator(CLI::Range(1, 64)).description(""))
        ->capture_default_str();
    app.add_option("--path", o.path, "The host's render path")
        ->type_name("smart|classic")
        ->check(CLI::Validator(CLI::IsMember({"smart", "classic"})).description(""))
        ->capture_default_str();
    app.add_option("--tile", o.tile, "Render as tiles (smart path); the frame is the same")->type_name("WxH");
    app.add_option("--threads", o.threads, "Pixel worker threads (default: every core)")->type_name("N")->check(CLI::Validator(CLI::Range(1, 1024)).description(""));
    app.add_option("-o,--output", o.output, "Output file; its extension picks the type: .png .tif .exr .jpg")->type_name("OUT");
    app.add_flag("--list-params", o.listParams, "List every parameter with its values, default and range");
    app.add_option("--fail-host-call", o.faults, "")->group(""); // rehearsing failed renders
    app.set_version_flag("--version", Version());
    app.footer("Parameters (--set \"Name=value\"):\n" + DescribeParams() +
               "\nExamples:\n"
               "  rodaveda-render --size 1920x1080 --set \"Rodaveda Geometry=Ellipse\" -o ellipse.png\n"
               "  rodaveda-render --input plate.exr --set \"Blend Mode=Multiply\" --set \"End Color=#2040ff\" -o "
               "graded.exr\n"
               "  rodaveda-render --frames 1-48 --fps 24 --set \"Rodaveda Speed=0.5\" -o anim.####.png\n");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "rodaveda-render: %s\nRun rodaveda-render --help for the options and parameters.\n",
                     e.what());
        return kExitUsage;
    }
    o.timeGiven = time->count() > 0;
    if (o.listParams) {
        std::fputs(DescribeParams().c_str() + 1, stdout);
        return 0;
    }
    if (o.output.empty() && o.controls.empty()) {
        std::fprintf(stderr, "rodaveda-render: -o OUT is required (the image file to write)\n");
        return kExitUsage;
    }
    InstallInterruptCleanup();
    try {
        return Run(o);
    } catch (const Failure& f) {
        std::fprintf(stderr, "rodaveda-render: %s\n", f.message.c_str());
        return f.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rodaveda-render: %s\n", e.what());
        return kExitFailure;
    }
}

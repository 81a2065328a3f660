// Sequence/<Type>/<Stage>: a 24-frame 1920x1080 Ellipse sequence as rodaveda-render writes one,
// in frames per second, split into its parts so the whole can be held against them:
//   Render      the effect's frames alone (the session library, every core), nothing encoded
//   Encode      the encoder alone: one rendered frame encoded 24 times in memory
//   Write       encoded and put on disk as the renderer does (temporary file, sync, rename)
//   Serial      render, then write, frame after frame (the renderer before its writer thread)
//   Overlapped  the next frame renders while the writer thread writes the last (FrameWriter)
// Types: PNG (8 bits), TIFF (16 bits) and OpenEXR (half float from 32-bit renders). The files go
// to $RODAVEDA_BENCH_DIR (default: a folder under the system's temporary folder), whose disk
// decides what a sync costs. The program as users run it: bench/sequence-fps.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchFrame.h"
#include "renderer/EffectSession.h"
#include "renderer/FrameWriter.h"
#include "renderer/ImageIO.h"
#include "renderer/Options.h"

namespace rodaveda::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kSequenceFrames = 24;

struct SequenceType {
    const char* name;
    const char* extension;
    int bits;
    bool halfFloat;
};

constexpr SequenceType kTypes[] = {{"PNG", ".png", 8, false}, {"TIFF16", ".tif", 16, false}, {"EXRHalf", ".exr", 32, true}};

enum class Stage { Render, Encode, Write, Serial, Overlapped };

fs::path BenchFolder() {
    const char* chosen = std::getenv("RODAVEDA_BENCH_DIR");
    const fs::path folder = (chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::temp_directory_path()) /
                            ("rodaveda-sequence-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

std::string FrameFile(const fs::path& folder, const SequenceType& type, int frame) {
    return (folder / ("f." + std::to_string(1000 + frame) + type.extension)).string();
}

void RunSequence(benchmark::State& state, const SequenceType& type, Stage stage) {
    renderer::EffectSession session;
    renderer::OpenSession(session, kFrameWidth, kFrameHeight, type.bits);
    renderer::SetParam(session, "Rodaveda Geometry", "Ellipse");
    renderer::SetParam(session, "Rodaveda Speed", "0.5"); // every frame its own picture
    renderer::FrameRequest request;
    request.base = {24, 1};
    renderer::OutputSettings settings;
    settings.halfFloat = type.halfFloat;
    settings.software = renderer::Software();
    settings.description = renderer::SessionProjectJson(session, false);
    const fs::path folder = BenchFolder();
    const embedded_host::World first = renderer::RenderSessionFrame(session, request);
    std::string error;
    for (auto _ : state) {
        switch (stage) {
        case Stage::Render:
            for (int f = 0; f < kSequenceFrames; ++f) {
                request.time = f;
                benchmark::DoNotOptimize(renderer::RenderSessionFrame(session, request).storage.data());
            }
            break;
        case Stage::Encode:
            for (int f = 0; f < kSequenceFrames; ++f) {
                std::vector<unsigned char> bytes;
                if (!renderer::EncodeImage(FrameFile(folder, type, f), first, settings, bytes, error))
                    state.SkipWithError(error.c_str());
                benchmark::DoNotOptimize(bytes.data());
            }
            break;
        case Stage::Write:
            for (int f = 0; f < kSequenceFrames; ++f)
                if (!renderer::WriteImageFile(FrameFile(folder, type, f), first, error, settings))
                    state.SkipWithError(error.c_str());
            break;
        case Stage::Serial:
            for (int f = 0; f < kSequenceFrames; ++f) {
                request.time = f;
                if (!renderer::WriteImageFile(FrameFile(folder, type, f), renderer::RenderSessionFrame(session, request),
                                              error, settings))
                    state.SkipWithError(error.c_str());
            }
            break;
        case Stage::Overlapped: {
            renderer::FrameWriter writer(settings);
            for (int f = 0; f < kSequenceFrames; ++f) {
                request.time = f;
                const auto started = renderer::Clock::now();
                embedded_host::World image = renderer::RenderSessionFrame(session, request);
                if (const auto done = writer.Wait(); done && !done->ok) state.SkipWithError(done->error.c_str());
                writer.Hand({f, FrameFile(folder, type, f), std::move(image), started});
            }
            if (const auto done = writer.Wait(); done && !done->ok) state.SkipWithError(done->error.c_str());
            break;
        }
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(kSequenceFrames) * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

const bool registered = [] {
    const std::pair<const char*, Stage> stages[] = {{"Render", Stage::Render},
                                                    {"Encode", Stage::Encode},
                                                    {"Write", Stage::Write},
                                                    {"Serial", Stage::Serial},
                                                    {"Overlapped", Stage::Overlapped}};
    for (const SequenceType& type : kTypes)
        for (const auto& [name, stage] : stages)
            benchmark::RegisterBenchmark((std::string("Sequence/") + type.name + "/" + name).c_str(),
                                         [type = type, stage = stage](benchmark::State& st) { RunSequence(st, type, stage); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->ComputeStatistics("min", MinimumOf)
                ->UseRealTime();
    return true;
}();

} // namespace
} // namespace rodaveda::bench

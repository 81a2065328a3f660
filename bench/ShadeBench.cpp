// Shade8/<Shape>, Shade16/<Shape>, ShadeFloat/<Shape>: the per-pixel functions over a whole
// opaque frame, single-threaded, through a function pointer. Shade8/<Shape>/<Blend> adds a
// few blend modes beside Normal. Call8/Copy is a per-pixel function that only copies the source
// pixel: what the host's call per pixel costs before any shading (Call16/Copy and
// CallFloat/Copy: the same at the deeper pixels, which move two and four times the bytes). Call8/FromRun adds what a call
// must do at the least when the gradient was sampled ahead for it: find this thread's run, check
// that it holds the pixel, and write the run's colour bytes with the source's alpha; its runs
// are filled with one colour, so no gradient is sampled at all.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bench/BenchFrame.h"
#include "engine/PixelAdapters.h"

namespace rodaveda::bench {
namespace {

template <typename Pixel>
void RunShade(benchmark::State& state, PixelPath<Pixel> PixelJob::*path, std::vector<Pixel> (*makeFrame)(),
              Geometry geometry, BlendModeChoice blend) {
    // As the render path does: one job per frame, prepared for the frame's rows, whose own path
    // the host calls.
    const auto job = std::make_unique<PixelJob>();
    PreparePixelJob(*job, *MakeBenchSettings(geometry, blend), kFrameWidth);
    std::vector<Pixel> src = makeFrame();
    std::vector<Pixel> dst(src.size());
    for (auto _ : state) IterateFrame((*job).*path, job.get(), src, dst);
    SetFrameCounters(state);
}

template <typename Pixel>
PF_Err CopyPixel(void*, A_long, A_long, Pixel* in, Pixel* out) {
    *out = *in;
    return PF_Err_NONE;
}

template <typename Pixel>
void RunCopy(benchmark::State& state, std::vector<Pixel> (*makeFrame)()) {
    std::vector<Pixel> src = makeFrame();
    std::vector<Pixel> dst(src.size());
    for (auto _ : state) IterateFrame(&CopyPixel<Pixel>, nullptr, src, dst);
    SetFrameCounters(state);
}

struct FloorJob {
    uint64_t serial;
    int32_t rowWidth;
    uint32_t colorBytes;
};

struct FloorRun {
    uint64_t serial;
    int32_t y, x0, count;
    uint32_t colorBytes[kRunLength];
    uint8_t fullWeight[kRunLength];
};

thread_local FloorRun tFloorRun;

[[gnu::noinline]] void FillFloorRun(const FloorJob& job, FloorRun& run, A_long x, A_long y) {
    run.count = std::min(kRunLength, job.rowWidth - x);
    for (int32_t i = 0; i < run.count; ++i) {
        run.colorBytes[i] = job.colorBytes;
        run.fullWeight[i] = 1;
    }
    run.serial = job.serial;
    run.y = y;
    run.x0 = x;
}

PF_Err FromRunPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
    if (refcon == nullptr || out == nullptr) return PF_Err_NONE;
    const FloorJob& job = *static_cast<const FloorJob*>(refcon);
    FloorRun& run = tFloorRun;
    uint32_t i = static_cast<uint32_t>(x) - static_cast<uint32_t>(run.x0);
    if (!(run.serial == job.serial && run.y == y && i < static_cast<uint32_t>(run.count))) [[unlikely]] {
        FillFloorRun(job, run, x, y);
        i = 0;
    }
    if (run.fullWeight[i]) {
        const uint32_t alpha = in != nullptr ? in->alpha : 0;
        const uint32_t packed = alpha != 0 ? run.colorBytes[i] | alpha : 0;
        std::memcpy(out, &packed, sizeof packed);
    }
    return PF_Err_NONE;
}

void RunFromRun(benchmark::State& state) {
    std::vector<PF_Pixel8> src = OpaqueFrame8();
    std::vector<PF_Pixel8> dst(src.size());
    FloorJob job{1, kFrameWidth, 0x40302000u};
    for (auto _ : state) {
        ++job.serial;  // each frame samples its runs afresh, as each render's job does
        IterateFrame(&FromRunPixel8, &job, src, dst);
    }
    SetFrameCounters(state);
}

constexpr BenchBlend kExtraBlends[] = {{"Multiply", BlendModeChoice::Multiply},
                                       {"SoftLight", BlendModeChoice::SoftLight},
                                       {"Hue", BlendModeChoice::Hue},
                                       {"Dither", BlendModeChoice::Dither}};

template <typename Pixel>
void RegisterDepth(const std::string& family, PixelPath<Pixel> PixelJob::*fn, std::vector<Pixel> (*makeFrame)()) {
    for (const BenchShape& shape : kBenchShapes) {
        const Geometry geometry = shape.geometry;
        benchmark::RegisterBenchmark(
            (family + "/" + shape.name).c_str(),
            [=](benchmark::State& st) { RunShade(st, fn, makeFrame, geometry, BlendModeChoice::Normal); })
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", MinimumOf);
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Call8/Copy", [](benchmark::State& st) { RunCopy(st, &OpaqueFrame8); })
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", MinimumOf);
    benchmark::RegisterBenchmark("Call16/Copy", [](benchmark::State& st) { RunCopy(st, &OpaqueFrame16); })
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", MinimumOf);
    benchmark::RegisterBenchmark("CallFloat/Copy", [](benchmark::State& st) { RunCopy(st, &OpaqueFrameFloat); })
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", MinimumOf);
    benchmark::RegisterBenchmark("Call8/FromRun", RunFromRun)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", MinimumOf);
    RegisterDepth<PF_Pixel8>("Shade8", &PixelJob::shade8, &OpaqueFrame8);
    RegisterDepth<PF_Pixel16>("Shade16", &PixelJob::shade16, &OpaqueFrame16);
    RegisterDepth<PF_PixelFloat>("ShadeFloat", &PixelJob::shadeFloat, &OpaqueFrameFloat);
    for (const BenchBlend& blend : kExtraBlends) {
        const BlendModeChoice choice = blend.blend;
        benchmark::RegisterBenchmark((std::string("Shade8/Linear/") + blend.name).c_str(), [=](benchmark::State& st) {
            RunShade<PF_Pixel8>(st, &PixelJob::shade8, &OpaqueFrame8, Geometry::Linear, choice);
        })
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", MinimumOf);
    }
    return true;
}();

} // namespace
} // namespace rodaveda::bench

// Render8/<Shape>/threads:N, Render16/... and RenderFloat/...: whole 1920x1080 frames through
// EffectMain in the embedded host, smart path, with the host's iteration sharing rows among N
// threads. The gradient and the layer match the Shade cases, so Render.../threads:1 over
// Shade.../<Shape> is what the host's iteration and the render path add per pixel. One thread
// is timed as the Shade cases are, on the thread's own clock (the iteration runs on the calling
// thread, and a shared machine's other work then cannot enter the ratio); two threads by the
// wall clock, which is what they shorten.
#include <cmath>
#include <string>
#include <utility>

#include "bench/BenchFrame.h"
#include "embedded_host/Render.h"
#include "embedded_host/Session.h"

namespace rodaveda::bench {
namespace {

using namespace embedded_host;

void SetBenchParams(HostSession& s, Geometry geometry) {
    const ParamValues values = BenchParamValues(geometry, BlendModeChoice::Normal);
    for (ParamIndex i : kBenchPositions) s.store.params[static_cast<size_t>(i)].def.u = values.params[i].u;
}

void RunRender(benchmark::State& state, Geometry geometry, PF_PixelFormat format) {
    HostSession s;
    s.layerWidth = kFrameWidth;
    s.layerHeight = kFrameHeight;
    InitSession(s, LinkedEffect());
    if (RunGlobalSetup(s) != PF_Err_NONE || RunParamsSetup(s) != PF_Err_NONE) {
        state.SkipWithError("parameter setup failed");
        return;
    }
    SetBenchParams(s, geometry);
    World layer, output;
    MakeWorld(layer, kFrameWidth, kFrameHeight, format);
    const PF_Pixel8 pixel8 = OpaqueFrame8().front();
    const PF_Pixel16 pixel16 = OpaqueFrame16().front();
    const PF_PixelFloat pixelFloat = OpaqueFrameFloat().front();
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            if (format == PF_PixelFormat_ARGB128)
                PixelAt<PF_PixelFloat>(layer, x, y) = pixelFloat;
            else if (format == PF_PixelFormat_ARGB64)
                PixelAt<PF_Pixel16>(layer, x, y) = pixel16;
            else
                PixelAt<PF_Pixel8>(layer, x, y) = pixel8;
        }
    RenderRequest request;
    request.threads = static_cast<int>(state.range(0));
    // The first frame allocates the output; the timed frames reuse it, as a host's cache would.
    if (RenderFrame(s, layer, request, output) != PF_Err_NONE) {
        state.SkipWithError("render failed");
        return;
    }
    for (auto _ : state) {
        if (RenderFrame(s, layer, request, output) != PF_Err_NONE) state.SkipWithError("render failed");
        ClearCalls(s); // the host's call record is a test aid, not part of the render
    }
    SetFrameCounters(state);
}

const bool registered = [] {
    for (const BenchShape& shape : kBenchShapes) {
        const Geometry geometry = shape.geometry;
        for (auto [family, format] :
             {std::pair{"Render8/", PF_PixelFormat_ARGB32}, std::pair{"Render16/", PF_PixelFormat_ARGB64},
              std::pair{"RenderFloat/", PF_PixelFormat_ARGB128}}) {
            const PF_PixelFormat f = format;
            for (const int threads : {1, 2}) {
                benchmark::internal::Benchmark* b =
                    benchmark::RegisterBenchmark((std::string(family) + shape.name).c_str(),
                                                 [=](benchmark::State& st) { RunRender(st, geometry, f); })
                        ->ArgName("threads")
                        ->Arg(threads)
                        ->Unit(benchmark::kMillisecond)
                        ->ComputeStatistics("min", MinimumOf);
                if (threads > 1) b->UseRealTime();
            }
        }
    }
    return true;
}();

} // namespace
} // namespace rodaveda::bench

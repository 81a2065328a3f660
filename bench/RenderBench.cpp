// Render8/<Shape>/threads:N and RenderFloat/<Shape>/threads:N: whole 1920x1080 frames through
// EffectMain in the embedded host, smart path, with the host's iteration sharing rows among N
// threads. The gradient matches the Shade cases, so Render.../threads:1 over Shade.../<Shape>
// is what the host's iteration and the render path add per pixel.
#include <cmath>
#include <string>

#include "bench/BenchFrame.h"
#include "embedded_host/Render.h"
#include "embedded_host/Session.h"

namespace rodaveda::bench {
namespace {

using namespace embedded_host;

void SetBenchParams(HostSession& s, int32_t geometry) {
    FindParam(s, "Rodaveda Geometry")->u.pd.value = geometry;
    FindParam(s, "Rodaveda Center")->u.td.x_value = static_cast<PF_Fixed>(kCenterX * 65536);
    FindParam(s, "Rodaveda Center")->u.td.y_value = static_cast<PF_Fixed>(kCenterY * 65536);
    FindParam(s, "Rodaveda Rotation")->u.ad.value = static_cast<PF_Fixed>(kAngleDegrees * 65536);
    FindParam(s, "Rodaveda Size")->u.fs_d.value = kSize;
    FindParam(s, "Form Aspect Ratio")->u.fs_d.value = 60;
    FindParam(s, "Form Points")->u.sd.value = 6;
    FindParam(s, "Repeat Mode")->u.pd.value = 3; // Constant
    FindParam(s, "Start Color")->u.cd.value = {255, 255, 140, 26};
    FindParam(s, "End Color")->u.cd.value = {255, 13, 51, 230};
}

void RunRender(benchmark::State& state, int32_t geometry, PF_PixelFormat format) {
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
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            if (format == PF_PixelFormat_ARGB128)
                PixelAt<PF_PixelFloat>(layer, x, y) = {1.0f, 0.5f, 0.5f, 0.5f};
            else
                PixelAt<PF_Pixel8>(layer, x, y) = {255, 128, 128, 128};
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
        const int32_t geometry = shape.geometry;
        for (auto [family, format] : {std::pair{"Render8/", PF_PixelFormat_ARGB32},
                                      std::pair{"RenderFloat/", PF_PixelFormat_ARGB128}}) {
            const PF_PixelFormat f = format;
            benchmark::RegisterBenchmark((std::string(family) + shape.name).c_str(),
                                         [=](benchmark::State& st) { RunRender(st, geometry, f); })
                ->ArgName("threads")
                ->Arg(1)
                ->Arg(2)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

} // namespace
} // namespace rodaveda::bench

// SessionFloat/<Shape>/threads:N: a whole 1920x1080 float frame through the session library, as
// rodaveda-render and the Python module render one (output made per frame). The Python module's
// benchmark (bench/python_frame.py) times the same frame from Python beside this case;
// PackFloat is the one pass the module adds to a frame.
#include <string>

#include "bench/BenchFrame.h"
#include "renderer/EffectSession.h"
#include "renderer/ImageIO.h"

namespace rodaveda::bench {
namespace {

void RunSessionFrame(benchmark::State& state, const char* geometry) {
    renderer::EffectSession session;
    renderer::OpenSession(session, kFrameWidth, kFrameHeight, 32);
    renderer::SetParam(session, "Rodaveda Geometry", geometry);
    renderer::FrameRequest request;
    request.threads = static_cast<int>(state.range(0));
    renderer::RenderSessionFrame(session, request); // the solid layer is made on the first frame
    for (auto _ : state) benchmark::DoNotOptimize(renderer::RenderSessionFrame(session, request).storage.data());
    SetFrameCounters(state);
}

// PackFloat: what the Python module adds to a frame, its float pixels packed to RGBA in place
// (the frame rendered again outside the timing, each time).
void RunPack(benchmark::State& state) {
    renderer::EffectSession session;
    renderer::OpenSession(session, kFrameWidth, kFrameHeight, 32);
    renderer::FrameRequest request;
    for (auto _ : state) {
        state.PauseTiming();
        embedded_host::World frame = renderer::RenderSessionFrame(session, request);
        state.ResumeTiming();
        renderer::PackFramePixels(frame);
        benchmark::DoNotOptimize(frame.storage.data());
    }
    SetFrameCounters(state);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("PackFloat", RunPack)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", MinimumOf)->UseRealTime();
    for (const char* geometry : {"Linear", "Ellipse", "Polygon"}) {
        benchmark::RegisterBenchmark((std::string("SessionFloat/") + geometry).c_str(),
                                     [=](benchmark::State& st) { RunSessionFrame(st, geometry); })
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(2)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", MinimumOf)
            ->MeasureProcessCPUTime() // every pixel thread's time, as Python's process time counts it
            ->UseRealTime();
    }
    return true;
}();

} // namespace
} // namespace rodaveda::bench

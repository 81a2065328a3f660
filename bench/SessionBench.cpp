// SessionFloat/<Shape>/threads:N: a whole 1920x1080 float frame through the session library, as
// rodaveda-render and the Python module render one (output made per frame). The Python module's
// benchmark (bench/python_frame.py) times the same frame from Python beside this case.
#include <string>

#include "bench/BenchFrame.h"
#include "renderer/EffectSession.h"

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

const bool registered = [] {
    for (const char* geometry : {"Linear", "Ellipse", "Polygon"}) {
        benchmark::RegisterBenchmark((std::string("SessionFloat/") + geometry).c_str(),
                                     [=](benchmark::State& st) { RunSessionFrame(st, geometry); })
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(2)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", MinimumOf)
            ->UseRealTime();
    }
    return true;
}();

} // namespace
} // namespace rodaveda::bench

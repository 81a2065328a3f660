// What every benchmark family shares: the frame size, the gradient placed on it, the counters
// reported per case, and a row-by-row driver that calls a per-pixel function through a
// pointer as the host's iteration does.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "hostapi/pf_types.h"
#include "params/RodavedaSettings.h"

namespace rodaveda::bench {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int64_t kFramePixels = int64_t{kFrameWidth} * kFrameHeight;

// The gradient every family draws: centred in the frame, tilted 30 degrees, 800 px long,
// two opaque colours. Pixman's cases place their gradients to match.
constexpr double kCenterX = 960.0;
constexpr double kCenterY = 540.0;
constexpr double kAngleDegrees = 30.0;
constexpr double kSize = 800.0;

struct BenchShape {
    const char* name;
    Geometry geometry;
};

inline constexpr BenchShape kBenchShapes[] = {{"Linear", Geometry::Linear},
                                              {"Ellipse", Geometry::Ellipse},
                                              {"Rectangle", Geometry::Rectangle},
                                              {"Polygon", Geometry::Polygon},
                                              {"Angular", Geometry::Angular}};

struct BenchBlend {
    const char* name;
    BlendModeChoice blend;
};

// The positions the benchmarks set; the others keep their defaults.
inline constexpr ParamIndex kBenchPositions[] = {PARAM_GEOMETRY, PARAM_CENTER,      PARAM_ROTATION,  PARAM_SIZE,
                                                 PARAM_ASPECT,   PARAM_POINTS,      PARAM_REPEAT,    PARAM_START_COLOR,
                                                 PARAM_END_COLOR, PARAM_BLEND_MODE};

// The parameter values of every case: the defaults with the gradient above, aspect 60 %, six
// corners, Constant repeat, orange to blue in RGB, Linear falloff, the given blend at full opacity.
ParamValues BenchParamValues(Geometry geometry, BlendModeChoice blend);

// The record those values derive. Heap-allocated because the ramp makes it about 33 KB.
std::unique_ptr<RodavedaSettings> MakeBenchSettings(Geometry geometry, BlendModeChoice blend);

// The fastest of a case's repetitions, reported beside the median as the "min" aggregate: on a
// shared machine other work only ever adds time.
inline double MinimumOf(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// ns/px and Mpix/s for a case that renders one whole frame per iteration.
void SetFrameCounters(benchmark::State& state);

// Calls fn for every pixel of a frame, row by row; the pointer goes through a volatile so
// the call stays indirect, as in a host. (DoNotOptimize on a pointer held in a register
// corrupts it with this GCC and benchmark release.) Out of line, and with no more values live
// across the call than the registers a call keeps: inlined into a case, the loop kept its
// pointers on the stack, each step waiting on the last one's store, and the cost of the call
// moved by half between builds of the same code.
template <typename Pixel, typename Fn>
[[gnu::noinline]] void IterateFrame(Fn pixelFn, void* refcon, std::vector<Pixel>& src, std::vector<Pixel>& dst) {
    Fn volatile opaque = pixelFn;
    const Fn fn = opaque;
    Pixel* in = src.data();
    const std::ptrdiff_t toOut = dst.data() - in;
    for (A_long y = 0; y < kFrameHeight; ++y)
        for (A_long x = 0; x < kFrameWidth; ++x, ++in) fn(refcon, x, y, in, in + toOut);
    benchmark::ClobberMemory();
}

// An opaque mid-grey frame at each depth.
std::vector<PF_Pixel8> OpaqueFrame8();
std::vector<PF_Pixel16> OpaqueFrame16();
std::vector<PF_PixelFloat> OpaqueFrameFloat();

} // namespace rodaveda::bench

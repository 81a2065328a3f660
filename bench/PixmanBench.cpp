// Pixman/Linear, Pixman/Radial, Pixman/Conical: the gradient fill a user would otherwise
// reach for, on the same frame: a8r8g8b8, two stops, PAD repeat, SRC operator, placed like
// the Shade cases' gradient.
#include <pixman.h>

#include <cmath>
#include <vector>

#include "bench/BenchFrame.h"

namespace rodaveda::bench {
namespace {

pixman_fixed_t Fixed(double v) {
    return pixman_double_to_fixed(v);
}

// The same orange and blue as BenchParamValues, widened to 16 bits per channel with alpha last
// instead of first: green 140/255 is about 0.55, or 0x8ccc.
const pixman_gradient_stop_t kStops[2] = {
    {pixman_int_to_fixed(0), {0xffff, 0x8ccc, 0x1999, 0xffff}},
    {pixman_int_to_fixed(1), {0x0ccc, 0x3333, 0xe666, 0xffff}},
};

enum class PixmanKind { Linear, Radial, Conical };

pixman_image_t* MakeGradient(PixmanKind kind) {
    // Degrees to radians. With y growing downward, (sin a, -cos a) points up at 0 degrees and
    // turns clockwise; 30 degrees gives (0.5, -0.866).
    const double a = kAngleDegrees * 0.017453292519943295;
    const double ux = std::sin(a);
    const double uy = -std::cos(a);
    switch (kind) {
    case PixmanKind::Linear: {
        // Half the length on either side of the centre: the ramp runs from about (760, 886.4) to
        // (1160, 193.6), 800 px in all.
        const pixman_point_fixed_t p1 = {Fixed(kCenterX - 0.5 * kSize * ux), Fixed(kCenterY - 0.5 * kSize * uy)};
        const pixman_point_fixed_t p2 = {Fixed(kCenterX + 0.5 * kSize * ux), Fixed(kCenterY + 0.5 * kSize * uy)};
        return pixman_image_create_linear_gradient(&p1, &p2, kStops, 2);
    }
    case PixmanKind::Radial: {
        const pixman_point_fixed_t c = {Fixed(kCenterX), Fixed(kCenterY)};
        // Both circles share the centre and the inner radius is 0, so the ramp spans 800 px
        // outward from the centre.
        return pixman_image_create_radial_gradient(&c, &c, 0, Fixed(kSize), kStops, 2);
    }
    case PixmanKind::Conical: {
        const pixman_point_fixed_t c = {Fixed(kCenterX), Fixed(kCenterY)};
        // Pixman takes this angle in degrees, so the radians above are not used.
        return pixman_image_create_conical_gradient(&c, Fixed(kAngleDegrees), kStops, 2);
    }
    }
    return nullptr;
}

// Pixman writes straight into bits without owning it, so the vector has to outlive dst; the row
// stride is in bytes, 1920 * 4 = 7680.
void RunPixman(benchmark::State& state, PixmanKind kind) {
    std::vector<uint32_t> bits(kFramePixels);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameWidth, kFrameHeight, bits.data(),
                                                   kFrameWidth * 4);
    pixman_image_t* gradient = MakeGradient(kind);
    // Beyond the end stops PAD holds their colours, matching the Constant repeat; pixman's default
    // would leave those pixels transparent.
    pixman_image_set_repeat(gradient, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        // SRC replaces the destination, so no iteration depends on what the previous one left.
        pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, dst, 0, 0, 0, 0, 0, 0, kFrameWidth, kFrameHeight);
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    SetFrameCounters(state);
    pixman_image_unref(gradient);
    pixman_image_unref(dst);
}

// Initialising this constant registers the cases before main runs them. The names must match the
// peer strings in BenchMain's target tables, or their ratios are not printed.
const bool registered = [] {
    benchmark::RegisterBenchmark("Pixman/Linear", [](benchmark::State& st) { RunPixman(st, PixmanKind::Linear); })
        ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", MinimumOf);
    benchmark::RegisterBenchmark("Pixman/Radial", [](benchmark::State& st) { RunPixman(st, PixmanKind::Radial); })
        ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", MinimumOf);
    benchmark::RegisterBenchmark("Pixman/Conical", [](benchmark::State& st) { RunPixman(st, PixmanKind::Conical); })
        ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", MinimumOf);
    return true;
}();

} // namespace
} // namespace rodaveda::bench

// Shade8/<Shape>, Shade16/<Shape>, ShadeFloat/<Shape>: the per-pixel functions over a whole
// opaque frame, single-threaded, through a function pointer. Shade8/<Shape>/<Blend> adds a
// few blend modes beside Normal.
#include <string>

#include "bench/BenchFrame.h"
#include "engine/PixelAdapters.h"

namespace rodaveda::bench {
namespace {

template <typename Pixel, typename Fn>
void RunShade(benchmark::State& state, Fn fn, std::vector<Pixel> (*makeFrame)(), int32_t geometry, int32_t blendOp) {
    const auto settings = MakeBenchSettings(geometry, blendOp);
    std::vector<Pixel> src = makeFrame();
    std::vector<Pixel> dst(src.size());
    for (auto _ : state) IterateFrame(fn, settings.get(), src, dst);
    SetFrameCounters(state);
}

constexpr BenchBlend kExtraBlends[] = {
    {"Multiply", BLEND_OP_MULTIPLY}, {"SoftLight", BLEND_OP_SOFT_LIGHT}, {"Hue", BLEND_OP_HUE},
    {"Dither", BLEND_OP_DITHER}};

template <typename Pixel, typename Fn>
void RegisterDepth(const std::string& family, Fn fn, std::vector<Pixel> (*makeFrame)()) {
    for (const BenchShape& shape : kBenchShapes) {
        const int32_t geometry = shape.geometry;
        benchmark::RegisterBenchmark((family + "/" + shape.name).c_str(),
                                     [=](benchmark::State& st) { RunShade(st, fn, makeFrame, geometry, BLEND_OP_NORMAL); })
            ->Unit(benchmark::kMillisecond);
    }
}

const bool registered = [] {
    RegisterDepth<PF_Pixel8>("Shade8", &ShadePixel8, &OpaqueFrame8);
    RegisterDepth<PF_Pixel16>("Shade16", &ShadePixel16, &OpaqueFrame16);
    RegisterDepth<PF_PixelFloat>("ShadeFloat", &ShadePixelFloat, &OpaqueFrameFloat);
    for (const BenchBlend& blend : kExtraBlends) {
        const int32_t op = blend.blendOp;
        benchmark::RegisterBenchmark((std::string("Shade8/Linear/") + blend.name).c_str(),
                                     [=](benchmark::State& st) { RunShade(st, &ShadePixel8, &OpaqueFrame8, 1, op); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
} // namespace rodaveda::bench

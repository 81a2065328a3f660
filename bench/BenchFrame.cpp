#include "bench/BenchFrame.h"

#include <cmath>

#include "engine/PixelAdapters.h"

namespace rodaveda::bench {
namespace {

// A straight RGB ramp from orange to blue, filled directly so the timing does not depend on
// the colour-space code.
void FillBenchRamp(ColorRamp& ramp) {
    const double from[3] = {1.0, 0.55, 0.1};
    const double to[3] = {0.05, 0.2, 0.9};
    for (int i = 0; i < kRampEntries; ++i) {
        const double t = i / 1024.0;
        ramp.red[i] = from[0] + (to[0] - from[0]) * t;
        ramp.green[i] = from[1] + (to[1] - from[1]) * t;
        ramp.blue[i] = from[2] + (to[2] - from[2]) * t;
        ramp.alpha[i] = 1.0;
    }
}

} // namespace

std::unique_ptr<RodavedaSettings> MakeBenchSettings(int32_t geometry, int32_t blendOp) {
    auto s = std::make_unique<RodavedaSettings>();
    const double angle = kAngleDegrees * 0.017453292519943295;
    s->geometry = geometry;
    s->centerX = kCenterX;
    s->centerY = kCenterY;
    s->angle = angle;
    s->cosAngle = std::cos(angle);
    s->sinAngle = std::sin(angle);
    s->size = kSize;
    s->phase = 0.0;
    s->divisions = 1.0;
    s->sectorAngle = 6.283185307179586;
    s->pointCount = geometry == 4 ? 6 : 2;
    s->halfCornerAngle = 3.141592653589793 / s->pointCount;
    s->halfCornerCos = geometry == 4 ? std::cos(s->halfCornerAngle) : 0.0;
    s->halfCornerSin = geometry == 4 ? std::sin(s->halfCornerAngle) : 1.0;
    s->aspect = (geometry == 2 || geometry == 3) ? 0.6 : 1.0;
    s->counterClockwise = 0;
    s->falloff = 1;     // Linear
    s->repeatMode = 3;  // Constant
    s->blendKind = BLEND_KIND_BLEND;
    s->blendOp = blendOp;
    s->opacity = 1.0;
    s->ditherEnabled = 0;
    s->ditherSeed = 0;
    s->downsampleX = 1.0;
    s->useSourceWindow = 0;
    s->sourceWorld = nullptr;
    s->sourceOffsetX = s->sourceOffsetY = 0;
    s->sourceWidth = s->sourceHeight = 0;
    s->noiseOffsetX = s->noiseOffsetY = 0;
    FillBenchRamp(s->ramp);
    // As the derivation does last: the host's iteration then runs the prepared path.
    PreparePixelPath(*s);
    return s;
}

void SetFrameCounters(benchmark::State& state) {
    using benchmark::Counter;
    state.counters["ns/px"] =
        Counter(static_cast<double>(kFramePixels) * 1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["Mpix/s"] = Counter(static_cast<double>(kFramePixels) * 1e-6, Counter::kIsIterationInvariantRate);
}

std::vector<PF_Pixel8> OpaqueFrame8() {
    return std::vector<PF_Pixel8>(kFramePixels, PF_Pixel8{255, 128, 128, 128});
}

std::vector<PF_Pixel16> OpaqueFrame16() {
    return std::vector<PF_Pixel16>(kFramePixels, PF_Pixel16{32768, 16384, 16384, 16384});
}

std::vector<PF_PixelFloat> OpaqueFrameFloat() {
    return std::vector<PF_PixelFloat>(kFramePixels, PF_PixelFloat{1.0f, 0.5f, 0.5f, 0.5f});
}

} // namespace rodaveda::bench

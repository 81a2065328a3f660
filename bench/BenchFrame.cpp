/*
 * Builds the inputs that let separate benchmark families be compared: one set of gradient
 * parameters, the settings derived from it, uniform source frames at three depths, and the
 * per-pixel counters. Settings start as defaults and are then overridden, so the defaults must be
 * loaded first.
 */
#include "bench/BenchFrame.h"


namespace rodaveda::bench {
ParamValues BenchParamValues(Geometry geometry, BlendModeChoice blend) {
    ParamValues v;
    SetDefaultParamValues(v);
    // Every position set from here on must also be in kBenchPositions, since the Render cases copy
    // just those into the host.
    v.params[PARAM_GEOMETRY].u.pd.value = static_cast<int32_t>(geometry);
    // 16.16 fixed point: 960.0 becomes 62914560.
    v.params[PARAM_CENTER].u.td.x_value = static_cast<PF_Fixed>(kCenterX * 65536);
    v.params[PARAM_CENTER].u.td.y_value = static_cast<PF_Fixed>(kCenterY * 65536);
    v.params[PARAM_ROTATION].u.ad.value = static_cast<PF_Fixed>(kAngleDegrees * 65536);
    v.params[PARAM_SIZE].u.fs_d.value = kSize;
    v.params[PARAM_ASPECT].u.fs_d.value = 60.0;
    v.params[PARAM_POINTS].u.sd.value = 6;
    v.params[PARAM_REPEAT].u.pd.value = static_cast<int32_t>(RepeatMode::Constant);
    v.params[PARAM_START_COLOR].u.cd.value = {255, 255, 140, 26};
    v.params[PARAM_END_COLOR].u.cd.value = {255, 13, 51, 230};
    v.params[PARAM_BLEND_MODE].u.pd.value = static_cast<int32_t>(blend);
    return v;
}

std::unique_ptr<RodavedaSettings> MakeBenchSettings(Geometry geometry, BlendModeChoice blend) {
    return DeriveSettingsFrom(BenchParamValues(geometry, blend));
}

void SetFrameCounters(benchmark::State& state) {
    using benchmark::Counter;
    // Inverting pixels * 1e-9 per second gives nanoseconds per pixel: 2073600 pixels in 2.0736 ms
    // read 1 ns/px. The reporter finds cases by this exact key.
    state.counters["ns/px"] =
        Counter(static_cast<double>(kFramePixels) * 1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["Mpix/s"] = Counter(static_cast<double>(kFramePixels) * 1e-6, Counter::kIsIterationInvariantRate);
}

std::vector<PF_Pixel8> OpaqueFrame8() {
    return std::vector<PF_Pixel8>(kFramePixels, PF_Pixel8{255, 128, 128, 128});
}

std::vector<PF_Pixel16> OpaqueFrame16() {
    // Full scale is 32768 here, so 16384 is half.
    return std::vector<PF_Pixel16>(kFramePixels, PF_Pixel16{32768, 16384, 16384, 16384});
}

std::vector<PF_PixelFloat> OpaqueFrameFloat() {
    return std::vector<PF_PixelFloat>(kFramePixels, PF_PixelFloat{1.0f, 0.5f, 0.5f, 0.5f});
}

} // namespace rodaveda::bench

/*
 * Builds gradient settings and colour ramps with known values, plus the reference colour to check
 * lookups against. MakeSettings edits default parameters, derives a record from them, then
 * overwrites its ramp; the caller owns the record, and later field changes rerun no derivation.
 * FillTestRamp and TestRampAt encode the same formulas, so they must change together.
 */
#include "tests/native/engine/EngineFixtures.h"

#include <cmath>

namespace rodaveda::test {

std::unique_ptr<RodavedaSettings> MakeSettings() {
    ParamValues values;
    SetDefaultParamValues(values);
    values.params[PARAM_GEOMETRY].u.pd.value = static_cast<int32_t>(Geometry::Linear);
    values.params[PARAM_CENTER].u.td.x_value = 0;
    values.params[PARAM_CENTER].u.td.y_value = 0;
    values.params[PARAM_ROTATION].u.ad.value = 0;
    values.params[PARAM_SIZE].u.fs_d.value = 100.0;
    values.params[PARAM_REPEAT].u.pd.value = static_cast<int32_t>(RepeatMode::Cycle);
    values.params[PARAM_FALLOFF].u.pd.value = static_cast<int32_t>(Falloff::Linear);
    values.params[PARAM_BLEND_MODE].u.pd.value = static_cast<int32_t>(BlendModeChoice::Normal);
    values.params[PARAM_OPACITY].u.fs_d.value = 100.0;
    values.params[PARAM_DITHER_SEED].u.sd.value = 0;
    auto s = DeriveSettingsFrom(values);
    FillTestRamp(s->ramp);
    return s;
}

void FillTestRamp(ColorRamp& ramp) {
    for (int i = 0; i < kRampEntries; ++i) {
        // Dividing by a power of two keeps t exact in double.
        const double t = i / 1024.0;
        ramp.red[i] = t;
        ramp.green[i] = 1.0 - t;
        ramp.blue[i] = t * t;
        ramp.alpha[i] = 0.5 + i / 2048.0;
    }
}

void FillConstantRamp(ColorRamp& ramp, double red, double green, double blue, double alpha) {
    for (int i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = red;
        ramp.green[i] = green;
        ramp.blue[i] = blue;
        ramp.alpha[i] = alpha;
    }
}

RefColor TestRampAt(double t) {
    // Linear planes interpolate to themselves; blue is piecewise linear between squares.
    const double pos = t * 1024.0;
    // At t = 1 the cap gives i = 1023 and f = 1, so blue ends at 1.
    const double i = std::fmin(std::floor(pos), 1023.0);
    const double f = pos - i;
    // For pos = 1.5, blue is 2.5 / 1024^2, midway between entries 1 and 4, not the 2.25 / 1024^2
    // of t * t.
    const double b0 = (i / 1024.0) * (i / 1024.0);
    const double b1 = ((i + 1) / 1024.0) * ((i + 1) / 1024.0);
    return {t, 1.0 - t, b0 + (b1 - b0) * f, 0.5 + t / 2.0};
}

} // namespace rodaveda::test

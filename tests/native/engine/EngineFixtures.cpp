#include "tests/native/engine/EngineFixtures.h"

#include <cmath>

namespace rodaveda::test {

std::unique_ptr<RodavedaSettings> MakeSettings() {
    auto s = std::make_unique<RodavedaSettings>();
    *s = RodavedaSettings{};
    s->geometry = 1;
    s->cosAngle = 1.0;
    s->sinAngle = 0.0;
    s->size = 100.0;
    s->divisions = 1.0;
    s->sectorAngle = 6.283185307179586;
    s->pointCount = 2;
    s->halfCornerAngle = 1.5707963267948966;
    s->halfCornerCos = 0.0;
    s->halfCornerSin = 1.0;
    s->aspect = 1.0;
    s->falloff = 1;
    s->repeatMode = 1;
    s->blendKind = BLEND_KIND_BLEND;
    s->blendOp = BLEND_OP_NORMAL;
    s->opacity = 1.0;
    FillTestRamp(s->ramp);
    return s;
}

void FillTestRamp(ColorRamp& ramp) {
    for (int i = 0; i < kRampEntries; ++i) {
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
    const double i = std::fmin(std::floor(pos), 1023.0);
    const double f = pos - i;
    const double b0 = (i / 1024.0) * (i / 1024.0);
    const double b1 = ((i + 1) / 1024.0) * ((i + 1) / 1024.0);
    return {t, 1.0 - t, b0 + (b1 - b0) * f, 0.5 + t / 2.0};
}

} // namespace rodaveda::test

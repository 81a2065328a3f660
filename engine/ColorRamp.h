// The gradient's colours tabulated once per render, so that no colour-space arithmetic
// happens per pixel.
#pragma once

#include <cstdint>

#include "hostapi/pf_types.h"

namespace rodaveda {

constexpr int kRampIntervals = 1024;
constexpr int kRampEntries = kRampIntervals + 1;

// Four planes of straight (never premultiplied) values; entry i is the colour at ramp
// position i / 1024. Red, green and blue are sRGB-encoded; alpha is the interpolated opacity.
struct ColorRamp {
    double red[kRampEntries];
    double green[kRampEntries];
    double blue[kRampEntries];
    double alpha[kRampEntries];
};

// Fills every entry of `ramp` from the two colours (alpha bytes ignored), their opacities as
// fractions and an "Interpolation" popup value (outside 1..6 acts as RGB).
void BuildColorRamp(ColorRamp& ramp, PF_Pixel startColor, double startOpacity, PF_Pixel endColor,
                    double endOpacity, int32_t interpolation);

} // namespace rodaveda

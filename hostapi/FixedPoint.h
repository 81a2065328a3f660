// The host's signed 16.16 fixed point, converted in one place for every part of the project.
#pragma once

#include <cmath>

#include "hostapi/pf_types.h"

// v stored as floor(v * 65536 + 0.5): halves round up. A value beyond what 32 bits hold
// saturates at the nearest end instead of wrapping. NaN has no fixed-point value; callers
// decide what it means before converting (here it maps to 0 only to stay defined).
inline PF_Fixed FixedFromDouble(double v) {
    if (std::isnan(v)) return 0;
    const double scaled = std::floor(v * 65536.0 + 0.5);
    if (scaled >= 2147483647.0) return 2147483647;
    if (scaled <= -2147483648.0) return static_cast<PF_Fixed>(-2147483647 - 1);
    return static_cast<PF_Fixed>(scaled);
}

inline double DoubleFromFixed(PF_Fixed f) { return static_cast<double>(f) / 65536.0; }

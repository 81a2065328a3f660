// How slider values the controls cannot produce (NaN or infinities from a damaged project, a
// size of 0) are made usable. The render and the overlay both read the sliders through these,
// so the guides never disagree with the pixels about a damaged value.
#pragma once

#include <cmath>

#include "hostapi/pf_types.h"

namespace rodaveda {

constexpr double kMinGradientSize = 0.01;

// "Rodaveda Size" in pixels (already scaled to the render's resolution): at least 0.01. NaN
// would slip past the comparison and reach every division, so it takes the minimum too.
inline double PinGradientSize(double size) {
    if (std::isnan(size) || kMinGradientSize > size) return kMinGradientSize;
    return size;
}

// The phase from "Rodaveda Offset" and "Rodaveda Speed": a non-finite value (a non-finite
// slider, or an overflowing product) has no place on the ramp; the gradient is then left
// unshifted.
inline double PinPhase(double phase) { return std::isfinite(phase) ? phase : 0.0; }

// The current time in seconds. A zero time scale gives no time in seconds; the frame is then
// taken as time 0.
inline double SecondsAt(A_long currentTime, A_u_long timeScale) {
    if (timeScale == 0) return 0.0;
    return static_cast<double>(currentTime) / static_cast<double>(timeScale);
}

// "Form Divisions": 1 to 512. NaN would pass both bounds; it is read as the single division
// of the default.
inline double PinDivisions(double divisions) {
    if (std::isnan(divisions)) return 1.0;
    if (divisions < 1.0) return 1.0;
    return divisions > 512.0 ? 512.0 : divisions;
}

// "Form Aspect Ratio" as a fraction. The pixel stage's lower bound would let a NaN slip past;
// a NaN is read as the default round shape.
inline double PinAspectFraction(double aspect) { return std::isnan(aspect) ? 1.0 : aspect; }

} // namespace rodaveda

#include "engine/ColorSpaces.h"

#include <cmath>

namespace rodaveda {

namespace {

// The Lab companding pair. The digits are the ramp's behaviour: the forward and inverse
// thresholds are the same point of the curve written to seven digits.
double LabCompand(double t) {
    return t > 0.008856452 ? std::cbrt(t) : t * 7.787037 + 0.137931;
}

double LabExpand(double t) {
    return t > 0.2068966 ? t * t * t : (t - 0.137931) / 7.787037;
}

double ClampUnit(double c) {
    // NaN is pinned explicitly rather than left to the comparison order below.
    if (std::isnan(c)) return 0.0;
    if (c < 0.0) return 0.0;
    return c < 1.0 ? c : 1.0;
}

} // namespace

double SrgbToLinear(double encoded) {
    if (encoded <= 0.04045) return encoded / 12.92;
    return std::pow((encoded + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double linear) {
    if (linear < 0.0) linear = 0.0;
    if (linear <= 0.0031308) return linear * 12.92;
    return std::pow(linear, 0.4166666666666667) * 1.055 - 0.055;
}

ColorTriple SrgbToLab(ColorTriple rgb) {
    const double r = SrgbToLinear(rgb.c0);
    const double g = SrgbToLinear(rgb.c1);
    const double b = SrgbToLinear(rgb.c2);

    // sRGB to XYZ (D65), seven-digit matrix, in this summation order.
    double x = (g * 0.3575761 + r * 0.4124564) + b * 0.1804375;
    const double y = (r * 0.2126729 + g * 0.7151522) + b * 0.072175;
    double z = (r * 0.0193339 + g * 0.119192) + b * 0.9503041;
    x = x / 0.95047;
    z = z / 1.08883;

    const double fx = LabCompand(x);
    const double fy = LabCompand(y);
    const double fz = LabCompand(z);
    return {116.0 * fy - 16.0, (fx - fy) * 500.0, (fy - fz) * 200.0};
}

ColorTriple LabToSrgb(ColorTriple lab) {
    const double fy = (lab.c0 + 16.0) / 116.0;
    const double fx = lab.c1 / 500.0 + fy;
    const double fz = fy - lab.c2 / 200.0;

    const double x = LabExpand(fx) * 0.95047;
    const double y = LabExpand(fy);
    const double z = LabExpand(fz) * 1.08883;

    // XYZ to linear sRGB; not the exact inverse of the forward matrix at seven digits.
    const double r = x * 3.2404542 - y * 1.5371385 - z * 0.4985314;
    const double g = y * 1.8760108 - x * 0.969266 + z * 0.041556;
    const double b = x * 0.0556434 - y * 0.2040259 + z * 1.0572252;
    return {ClampUnit(LinearToSrgb(r)), ClampUnit(LinearToSrgb(g)), ClampUnit(LinearToSrgb(b))};
}

ColorTriple LabToHcl(ColorTriple lab) {
    return {lab.c0, std::sqrt(lab.c2 * lab.c2 + lab.c1 * lab.c1), std::atan2(lab.c2, lab.c1)};
}

ColorTriple HclToLab(ColorTriple hcl) {
    return {hcl.c0, std::cos(hcl.c2) * hcl.c1, std::sin(hcl.c2) * hcl.c1};
}

ColorTriple RgbToHsv(ColorTriple rgb) {
    const double r = rgb.c0, g = rgb.c1, b = rgb.c2;
    double mx = r > g ? r : g;
    mx = mx > b ? mx : b;
    double mn = g > r ? r : g;
    mn = b < mn ? b : mn;

    const double delta = mx - mn;
    const double s = mx > 1e-9 ? delta / mx : 0.0;
    double h = 0.0;
    if (!(delta < 1e-9)) {
        // Exact equality decides the sector, in this order, so ties go to red then green.
        if (mx == r)
            h = std::fmod((g - b) / delta + 6.0, 6.0) / 6.0;
        else if (mx == g)
            h = ((b - r) / delta + 2.0) / 6.0;
        else
            h = ((r - g) / delta + 4.0) / 6.0;
    }
    return {h, s, mx};
}

ColorTriple HsvToRgb(ColorTriple hsv) {
    const double h = hsv.c0, s = hsv.c1, v = hsv.c2;
    if (s < 1e-9) return {v, v, v};

    double h6 = std::fmod(h * 6.0, 6.0);
    if (h6 < 0.0) h6 += 6.0;
    // A non-finite hue has no sector; it is read as red rather than converted to an integer.
    if (!std::isfinite(h6)) h6 = 0.0;
    // h6 lies in [0, 6] here (a tiny negative plus 6 can round up to 6), so the cast is defined.
    const int i = static_cast<int>(h6);
    const double f = h6 - i;
    const double p = (1.0 - s) * v;
    const double q = v * (1.0 - f * s);
    const double t = v * (1.0 - (1.0 - f) * s);
    switch (i % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

} // namespace rodaveda

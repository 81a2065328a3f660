#include "engine/ColorRamp.h"

#include <cmath>

#include "engine/Choices.h"
#include "engine/ColorSpaces.h"

namespace rodaveda {

namespace {

constexpr double kRampStep = 0.0009765625; // 1 / 1024, exact
constexpr double kFullTurn = 6.283185307179586;

// Every interpolation in the ramp is written in this one form and order.
double Lerp(double x0, double x1, double h) {
    return (x1 - x0) * h + x0;
}

ColorTriple Fractions(PF_Pixel c) {
    return {c.red / 255.0, c.green / 255.0, c.blue / 255.0};
}

bool IsGrey(PF_Pixel c) {
    return c.red == c.green && c.green == c.blue;
}

void Store(ColorRamp& ramp, int i, ColorTriple rgb) {
    ramp.red[i] = rgb.c0;
    ramp.green[i] = rgb.c1;
    ramp.blue[i] = rgb.c2;
}

void FillRgb(ColorRamp& ramp, ColorTriple s, ColorTriple e) {
    for (int i = 0; i < kRampEntries; ++i) {
        const double h = i * kRampStep;
        Store(ramp, i, {Lerp(s.c0, e.c0, h), Lerp(s.c1, e.c1, h), Lerp(s.c2, e.c2, h)});
    }
}

void FillLinearRgb(ColorRamp& ramp, ColorTriple s, ColorTriple e) {
    const ColorTriple ls{SrgbToLinear(s.c0), SrgbToLinear(s.c1), SrgbToLinear(s.c2)};
    const ColorTriple le{SrgbToLinear(e.c0), SrgbToLinear(e.c1), SrgbToLinear(e.c2)};
    for (int i = 0; i < kRampEntries; ++i) {
        const double h = i * kRampStep;
        Store(ramp, i,
              {LinearToSrgb(Lerp(ls.c0, le.c0, h)), LinearToSrgb(Lerp(ls.c1, le.c1, h)),
               LinearToSrgb(Lerp(ls.c2, le.c2, h))});
    }
}

void FillLab(ColorRamp& ramp, ColorTriple s, ColorTriple e) {
    const ColorTriple l0 = SrgbToLab(s);
    const ColorTriple l1 = SrgbToLab(e);
    for (int i = 0; i < kRampEntries; ++i) {
        const double h = i * kRampStep;
        Store(ramp, i, LabToSrgb({Lerp(l0.c0, l1.c0, h), Lerp(l0.c1, l1.c1, h), Lerp(l0.c2, l1.c2, h)}));
    }
}

void FillHcl(ColorRamp& ramp, PF_Pixel startColor, PF_Pixel endColor) {
    const ColorTriple p0 = LabToHcl(SrgbToLab(Fractions(startColor)));
    const ColorTriple p1 = LabToHcl(SrgbToLab(Fractions(endColor)));
    double h0 = p0.c2;
    double h1 = p1.c2;
    // A colourless end takes the other end's hue. The seven-digit matrices leave a grey with a
    // chroma of about 1e-5, so equal channels are tested as well as the chroma threshold;
    // otherwise a grey-to-colour ramp would swing through the grey's meaningless hue.
    if (p0.c1 < 0.000001 || IsGrey(startColor)) h0 = h1;
    if (p1.c1 < 0.000001 || IsGrey(endColor)) h1 = h0;
    // Signed shortest turn; IEEE remainder keeps the sign of the difference at exactly +-pi.
    const double dh = std::remainder(h1 - h0, kFullTurn);

    for (int i = 0; i < kRampEntries; ++i) {
        const double h = i * kRampStep;
        const double hue = h * dh + h0;
        const double chroma = Lerp(p0.c1, p1.c1, h);
        const double lightness = Lerp(p0.c0, p1.c0, h);
        Store(ramp, i, LabToSrgb(HclToLab({lightness, chroma, hue})));
    }
}

void FillHsv(ColorRamp& ramp, ColorTriple s, ColorTriple e, bool counterClockwise) {
    const ColorTriple a = RgbToHsv(s);
    const ColorTriple b = RgbToHsv(e);
    // A grey end takes the other end's hue.
    const double u0 = a.c1 < 1e-9 ? b.c0 : a.c0;
    const double u1 = b.c1 < 1e-9 ? u0 : b.c0;
    double delta = std::fmod(u1 - u0, 1.0);
    if (delta < 0.0) delta += 1.0;
    // Two hues equal but for rounding can leave a tiny negative that rounds up to a whole
    // turn; the step going up the circle lies in [0, 1), so that is no turn at all.
    if (delta == 1.0) delta = 0.0;
    if (counterClockwise) delta -= 1.0;

    for (int i = 0; i < kRampEntries; ++i) {
        const double h = i * kRampStep;
        const double sat = Lerp(a.c1, b.c1, h);
        const double val = Lerp(a.c2, b.c2, h);
        if (sat < 1e-9) {
            Store(ramp, i, {val, val, val});
            continue;
        }
        // The 2.0 keeps the argument positive for either direction.
        const double hue = std::fmod(h * delta + u0 + 2.0, 1.0);
        Store(ramp, i, HsvToRgb({hue, sat, val}));
    }
}

} // namespace

void BuildColorRamp(ColorRamp& ramp, PF_Pixel startColor, double startOpacity, PF_Pixel endColor,
                    double endOpacity, int32_t interpolation) {
    const ColorTriple s = Fractions(startColor);
    const ColorTriple e = Fractions(endColor);
    switch (interpolation) {
    case kInterpolationLinearRgb: FillLinearRgb(ramp, s, e); break;
    case kInterpolationLab: FillLab(ramp, s, e); break;
    case kInterpolationHcl: FillHcl(ramp, startColor, endColor); break;
    case kInterpolationHsvCw: FillHsv(ramp, s, e, false); break;
    case kInterpolationHsvCcw: FillHsv(ramp, s, e, true); break;
    default: FillRgb(ramp, s, e); break; // RGB, and any value outside the list
    }

    for (int i = 0; i < kRampEntries; ++i) ramp.alpha[i] = Lerp(startOpacity, endOpacity, i * kRampStep);
}

} // namespace rodaveda

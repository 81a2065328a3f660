// Conversions between the colour parameters' sRGB values and the spaces the ramp interpolates
// in. Pure functions on doubles; only the ramp builder calls them, never the pixel stage.
#pragma once

namespace rodaveda {

// Three channels of one colour space, in the space's own order:
// sRGB and linear (r, g, b), nominally 0..1; Lab (L, a, b), L nominally 0..100;
// HCL (L, C, h), C >= 0, h in radians in (-pi, pi]; HSV (h, s, v), h in turns 0 <= h < 1.
struct ColorTriple {
    double c0;
    double c1;
    double c2;
};

// The sRGB transfer curve, one channel at a time.
double SrgbToLinear(double encoded);
// Raises a negative input to 0 (NaN passes through); no upper clamp.
double LinearToSrgb(double linear);

// D65 CIE 1976 L*a*b* from encoded sRGB; nothing is clamped.
ColorTriple SrgbToLab(ColorTriple rgb);
// Encoded sRGB from Lab, each channel clamped to [0, 1] (NaN becomes 0).
ColorTriple LabToSrgb(ColorTriple lab);

ColorTriple LabToHcl(ColorTriple lab);
ColorTriple HclToLab(ColorTriple hcl);

// Hexcone HSV.
ColorTriple RgbToHsv(ColorTriple rgb);
ColorTriple HsvToRgb(ColorTriple hsv);

} // namespace rodaveda

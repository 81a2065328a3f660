// The non-separable blend modes, and the blend stage for every kind and operation but Normal.
// They touch all three channels at once and are rarely the bottleneck, so they stay out of line.
#include "engine/Compositing.h"

namespace rodaveda {
namespace {

// BT.601 luma weights, summed in this order.
double Lum(const RodavedaTriple& c) {
    return (c.green * 0.587 + c.red * 0.299) + c.blue * 0.114;
}

double Max3(double a, double b, double c) {
    const double m = a > b ? a : b;
    return m > c ? m : c;
}

double Min3(double a, double b, double c) {
    const double m = a < b ? a : b;
    return m < c ? m : c;
}

double Sat(const RodavedaTriple& c) {
    return Max3(c.red, c.green, c.blue) - Min3(c.red, c.green, c.blue);
}

// Rescales the triple to saturation sigma with its smallest channel at 0. Ties pick the
// smallest, middle and largest channel in a fixed order so equal channels stay equal.
RodavedaTriple SetSat(RodavedaTriple c, double sigma) {
    double* lo;
    double* mid;
    double* hi;
    if (c.green >= c.red && c.blue >= c.red) {
        lo = &c.red;
        if (c.blue >= c.green) { mid = &c.green; hi = &c.blue; } else { mid = &c.blue; hi = &c.green; }
    } else if (c.red >= c.green && c.blue >= c.green) {
        lo = &c.green;
        if (c.blue >= c.red) { mid = &c.red; hi = &c.blue; } else { mid = &c.blue; hi = &c.red; }
    } else {
        lo = &c.blue;
        if (c.green < c.red) { mid = &c.green; hi = &c.red; } else { mid = &c.red; hi = &c.green; }
    }
    if (*hi > *lo) {
        *mid = (*mid - *lo) * sigma / (*hi - *lo);
        *hi = sigma;
    } else {
        *mid = 0.0;
        *hi = 0.0;
    }
    *lo = 0.0;
    return c;
}

// Shifts the triple to luminance l, then pulls channels that left 0..1 back toward the
// luminance. Only floating-point sources outside 0..1 can make a denominator exactly 0 (all
// channels equal to the luminance); the channels then take the values the scaling approaches,
// 0 and 1, instead of 0 / 0.
RodavedaTriple SetLum(RodavedaTriple c, double l) {
    const double d = l - Lum(c);
    c.red += d;
    c.green += d;
    c.blue += d;
    const double lum = Lum(c);
    const double n = Min3(c.red, c.green, c.blue);
    const double x = Max3(c.red, c.green, c.blue);
    if (n < 0.0) {
        if (lum - n == 0.0) {
            c = {0.0, 0.0, 0.0};
        } else {
            const double scale = lum / (lum - n);
            c = {(c.red - lum) * scale + lum, (c.green - lum) * scale + lum, (c.blue - lum) * scale + lum};
        }
    }
    if (x > 1.0) {
        if (x - lum == 0.0) {
            c = {1.0, 1.0, 1.0};
        } else {
            const double scale = (1.0 - lum) / (x - lum);
            c = {(c.red - lum) * scale + lum, (c.green - lum) * scale + lum, (c.blue - lum) * scale + lum};
        }
    }
    return c;
}

} // namespace

RodavedaTriple BlendColorMode(const RodavedaTriple& source, const RodavedaTriple& gradient, int32_t op, double k) {
    RodavedaTriple c;
    switch (op) {
    case BLEND_OP_HUE:
        c = SetLum(SetSat(gradient, Sat(source)), Lum(source));
        break;
    case BLEND_OP_SATURATION:
        c = SetLum(SetSat(source, Sat(gradient)), Lum(source));
        break;
    case BLEND_OP_COLOR:
        c = SetLum(gradient, Lum(source));
        break;
    default:
        c = SetLum(source, Lum(gradient));
        break;
    }
    return {(1.0 - k) * source.red + c.red * k, (1.0 - k) * source.green + c.green * k,
            (1.0 - k) * source.blue + c.blue * k};
}

RodavedaColor ComposeRodavedaPixel(const RodavedaSettings& s, const RodavedaColor& src, const RodavedaColor& g,
                                   int32_t x, int32_t y) {
    const double k = g.alpha * s.opacity;
    switch (s.blendKind) {
    case BLEND_KIND_NONE:
        return {g.red, g.green, g.blue, k * src.alpha};
    case BLEND_KIND_STENCIL_ALPHA:
        return {src.red, src.green, src.blue, k * src.alpha};
    case BLEND_KIND_SILHOUETTE_ALPHA:
        return {src.red, src.green, src.blue, (1.0 - k) * src.alpha};
    default:
        break;
    }
    if (s.blendOp == BLEND_OP_DITHER || s.blendOp == BLEND_OP_DITHER_ONLY) {
        // The weight becomes the density of a fixed noise pattern: each pixel is either all
        // gradient or none of it.
        if (k > DitherNoise(s, x, y, kDitherBlendSalt)) return {g.red, g.green, g.blue, src.alpha};
        if (s.blendOp == BLEND_OP_DITHER) return src;
        return {0.0, 0.0, 0.0, 0.0};
    }
    const RodavedaTriple c = BlendPixel({src.red, src.green, src.blue}, {g.red, g.green, g.blue}, s.blendOp, k);
    return {c.red, c.green, c.blue, src.alpha};
}

} // namespace rodaveda

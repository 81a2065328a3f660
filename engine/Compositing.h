// How the gradient's colour and the layer's pixel combine: the blend kinds and operations,
// and the position hash behind the dither modes and 8-bit output dithering.
//
// The layer's pixel is the backdrop (s), the gradient the colour laid on it (g), and k the
// gradient's weight: its ramp alpha times "Opacity". Colours are straight doubles.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/ShapeField.h"
#include "engine/Settings.h"

namespace rodaveda {

struct RodavedaTriple {
    double red, green, blue;
};

// Salts that keep the three uses of the noise independent of each other.
constexpr uint32_t kDitherBlendSalt = 0u;
constexpr uint32_t kDitherColorSalt = 0x517cc1b7u;
constexpr uint32_t kDitherAlphaSalt = 0x27220a95u;

// ---------------------------------------------------------------------------------------
// Noise: a stateless hash of the position, offsets and seed, uniform over [0, 1] (both ends
// included), so the pattern is the same in every frame, tile and thread order.

RODAVEDA_PIXEL_INLINE uint32_t DitherMix(uint32_t v) {
    return (v ^ (v >> 16)) * 73244475u;
}

RODAVEDA_PIXEL_INLINE double DitherNoise(const RodavedaSettings& s, int32_t x, int32_t y, uint32_t salt) {
    // Offsets wrap as unsigned 32-bit: a layer-sized offset must not overflow a signed add.
    const uint32_t ux = static_cast<uint32_t>(x) + static_cast<uint32_t>(s.noiseOffsetX);
    const uint32_t uy = static_cast<uint32_t>(y) + static_cast<uint32_t>(s.noiseOffsetY);
    const uint32_t hx = (ux * 2654435761u) ^ static_cast<uint32_t>(s.ditherSeed) ^ salt;
    const uint32_t hy = uy * 2654435761u;
    const uint32_t h1 = DitherMix(hx);
    const uint32_t h2 = DitherMix(h1 ^ (h1 >> 16) ^ hy);
    const uint32_t v = (h2 ^ (h2 >> 16)) & 0x7fffffffu;
    return static_cast<double>(v) / 2147483647.0;
}

// ---------------------------------------------------------------------------------------
// Separable blends.

// 0 below 0, 1 above 1; NaN is pinned to 0 rather than left to the comparison order.
RODAVEDA_PIXEL_INLINE double ClampUnit(double v) {
    if (v >= 0.0) return v < 1.0 ? v : 1.0;
    return 0.0;
}

inline double SoftLightTerm(double s, double g) {
    if (g <= 0.5) return s - (1.0 - 2.0 * g) * s * (1.0 - s);
    const double d = s <= 0.25 ? ((16.0 * s - 12.0) * s + 4.0) * s : FastSqrt(s);
    return (2.0 * g - 1.0) * (d - s) + s;
}

// One formula per operation, as a template so that a whole pixel dispatches on the operation
// once rather than once per channel.
template <int32_t Op>
RODAVEDA_PIXEL_INLINE double BlendChannelOf(double s, double g, double k) {
    if constexpr (Op == BLEND_OP_ADD) {
        return ClampUnit(g * k + s);
    } else if constexpr (Op == BLEND_OP_NEGATIVE_ADD) {
        return ClampUnit(s - (1.0 - g) * k);
    } else if constexpr (Op == BLEND_OP_MULTIPLY) {
        return s * g * k + (1.0 - k) * s;
    } else if constexpr (Op == BLEND_OP_SCREEN) {
        return (1.0 - (1.0 - s) * (1.0 - g)) * k + (1.0 - k) * s;
    } else if constexpr (Op == BLEND_OP_OVERLAY) {
        const double b = s < 0.5 ? 2.0 * s * g : 1.0 - 2.0 * (1.0 - s) * (1.0 - g);
        return b * k + (1.0 - k) * s;
    } else if constexpr (Op == BLEND_OP_HARD_LIGHT) {
        const double b = g < 0.5 ? 2.0 * s * g : 1.0 - 2.0 * (1.0 - s) * (1.0 - g);
        return b * k + (1.0 - k) * s;
    } else if constexpr (Op == BLEND_OP_LIGHTEN) {
        return (s > g ? s : g) * k + (1.0 - k) * s;
    } else if constexpr (Op == BLEND_OP_DARKEN) {
        return (s < g ? s : g) * k + (1.0 - k) * s;
    } else if constexpr (Op == BLEND_OP_DIFFERENCE) {
        return std::fabs(s - g) * k + (1.0 - k) * s;
    } else if constexpr (Op == BLEND_OP_SOFT_LIGHT) {
        return SoftLightTerm(s, g) * k + (1.0 - k) * s;
    } else if constexpr (Op == BLEND_OP_LINEAR_LIGHT) {
        return ClampUnit(2.0 * g + s - 1.0) * k + (1.0 - k) * s;
    } else {
        // Normal, and any operation without a formula of its own.
        return (1.0 - k) * s + g * k;
    }
}

// Calls fn with the separable operation op as a compile-time constant; unknown values act as
// Normal. The one table of separable operations.
template <typename Fn>
RODAVEDA_PIXEL_INLINE auto WithSeparableOp(int32_t op, Fn&& fn) {
    switch (op) {
    case BLEND_OP_ADD: return fn(std::integral_constant<int32_t, BLEND_OP_ADD>{});
    case BLEND_OP_NEGATIVE_ADD: return fn(std::integral_constant<int32_t, BLEND_OP_NEGATIVE_ADD>{});
    case BLEND_OP_MULTIPLY: return fn(std::integral_constant<int32_t, BLEND_OP_MULTIPLY>{});
    case BLEND_OP_SCREEN: return fn(std::integral_constant<int32_t, BLEND_OP_SCREEN>{});
    case BLEND_OP_OVERLAY: return fn(std::integral_constant<int32_t, BLEND_OP_OVERLAY>{});
    case BLEND_OP_HARD_LIGHT: return fn(std::integral_constant<int32_t, BLEND_OP_HARD_LIGHT>{});
    case BLEND_OP_LIGHTEN: return fn(std::integral_constant<int32_t, BLEND_OP_LIGHTEN>{});
    case BLEND_OP_DARKEN: return fn(std::integral_constant<int32_t, BLEND_OP_DARKEN>{});
    case BLEND_OP_DIFFERENCE: return fn(std::integral_constant<int32_t, BLEND_OP_DIFFERENCE>{});
    case BLEND_OP_SOFT_LIGHT: return fn(std::integral_constant<int32_t, BLEND_OP_SOFT_LIGHT>{});
    case BLEND_OP_LINEAR_LIGHT: return fn(std::integral_constant<int32_t, BLEND_OP_LINEAR_LIGHT>{});
    default: return fn(std::integral_constant<int32_t, BLEND_OP_NORMAL>{});
    }
}

inline double BlendChannel(double s, double g, int32_t op, double k) {
    return WithSeparableOp(op, [&](auto o) { return BlendChannelOf<decltype(o)::value>(s, g, k); });
}

// Hue, Saturation, Color and Luminosity: the non-separable modes, on whole triples.
RodavedaTriple BlendColorMode(const RodavedaTriple& source, const RodavedaTriple& gradient, int32_t op, double k);

inline bool IsColorModeOp(int32_t op) {
    return op >= BLEND_OP_HUE && op <= BLEND_OP_LUMINOSITY;
}

RODAVEDA_PIXEL_INLINE RodavedaTriple BlendPixel(const RodavedaTriple& source, const RodavedaTriple& gradient, int32_t op, double k) {
    if (IsColorModeOp(op)) return BlendColorMode(source, gradient, op, k);
    return WithSeparableOp(op, [&](auto o) {
        constexpr int32_t kOp = decltype(o)::value;
        return RodavedaTriple{BlendChannelOf<kOp>(source.red, gradient.red, k),
                              BlendChannelOf<kOp>(source.green, gradient.green, k),
                              BlendChannelOf<kOp>(source.blue, gradient.blue, k)};
    });
}

// ---------------------------------------------------------------------------------------
// The whole per-pixel operation: sample the gradient and composite it with the layer's pixel.

// Normal on packed pairs: red, green and blue each become (1 - k) s + g k; alpha stays the
// layer's. The pixel path's common case, kept inline.
RODAVEDA_PIXEL_INLINE PackedColor BlendNormalPacked(const PackedColor& src, const PackedColor& g, double k) {
    const __m128d keep = _mm_set1_pd(1.0 - k);
    const __m128d weight = _mm_set1_pd(k);
    const __m128d alphaRed = _mm_add_pd(_mm_mul_pd(keep, src.alphaRed), _mm_mul_pd(g.alphaRed, weight));
    const __m128d greenBlue = _mm_add_pd(_mm_mul_pd(keep, src.greenBlue), _mm_mul_pd(g.greenBlue, weight));
    return {_mm_move_sd(alphaRed, src.alphaRed), greenBlue};
}

// Composites the gradient's colour g at pixel (x, y) with the layer's pixel by the record's
// blend kind and operation. Out of line: every kind and operation but Normal goes through here.
RodavedaColor ComposeRodavedaPixel(const RodavedaSettings& s, const RodavedaColor& src, const RodavedaColor& g,
                                   int32_t x, int32_t y);

template <int32_t Geometry>
RODAVEDA_PIXEL_INLINE RodavedaColor ShadeRodavedaPixelOf(const RodavedaSettings& s, const RodavedaColor& src, int32_t x,
                                                        int32_t y) {
    return ComposeRodavedaPixel(s, src, Unpack(SampleRodavedaOf<Geometry>(s, s.ramp, x, y)), x, y);
}

inline RodavedaColor ShadeRodavedaPixel(const RodavedaSettings& s, const RodavedaColor& src, int32_t x, int32_t y) {
    return WithGeometry(s.geometry, [&](auto g) { return ShadeRodavedaPixelOf<decltype(g)::value>(s, src, x, y); });
}

} // namespace rodaveda

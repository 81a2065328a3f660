// Where on the gradient a pixel lies and which ramp colour it gets: the shape coordinate,
// the repeat mode, the falloff curve, the ramp lookup and the softening of repeat seams.
//
// Everything here runs once per output pixel, so it lives inline in this header. Distances
// and bearings use the fast approximations below instead of library calls; their exact
// arithmetic is part of the rendered result, so every expression keeps its evaluation order.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/Angles.h"
#include "engine/Settings.h"

// The per-pixel steps are folded into each depth's callback; left to itself the compiler keeps
// the larger ones out of line and the call and its returned record cost more than the maths.
#if defined(_MSC_VER)
#define RODAVEDA_PIXEL_INLINE __forceinline
#else
#define RODAVEDA_PIXEL_INLINE inline __attribute__((always_inline))
#endif

namespace rodaveda {

constexpr double kTanEighthPi = 0.41421356237309503;

// Straight colour and alpha, red, green, blue, alpha.
struct RodavedaColor {
    double red, green, blue, alpha;
};

// The same colour as two packed pairs in the host's channel order, (alpha, red) and (green,
// blue), as the pixel path carries it: every lane goes through the same IEEE operations as the
// scalar formula, so a packed result is bit for bit the scalar one.
struct PackedColor {
    __m128d alphaRed;
    __m128d greenBlue;
};

RODAVEDA_PIXEL_INLINE RodavedaColor Unpack(const PackedColor& c) {
    return {_mm_cvtsd_f64(_mm_unpackhi_pd(c.alphaRed, c.alphaRed)), _mm_cvtsd_f64(c.greenBlue),
            _mm_cvtsd_f64(_mm_unpackhi_pd(c.greenBlue, c.greenBlue)), _mm_cvtsd_f64(c.alphaRed)};
}

RODAVEDA_PIXEL_INLINE PackedColor Pack(const RodavedaColor& c) {
    return {_mm_set_pd(c.red, c.alpha), _mm_set_pd(c.blue, c.green)};
}

RODAVEDA_PIXEL_INLINE double AlphaOf(const PackedColor& c) {
    return _mm_cvtsd_f64(c.alphaRed);
}

// Gradient coordinate r (in gradient lengths) and its rate w per pixel.
struct ShapeSample {
    double r, w;
};

// ---------------------------------------------------------------------------------------
// Exact shortcuts for library calls. Each returns bit for bit what the library returns.

// floor(v): below 2^52 in magnitude a double converts to int64 without loss, and the
// truncated value only needs stepping down for negative non-integers. NaN, infinities and
// larger magnitudes (already integers) go to the library.
RODAVEDA_PIXEL_INLINE double ExactFloor(double v) {
    if (std::fabs(v) < 4503599627370496.0) {
        const double t = static_cast<double>(static_cast<int64_t>(v));
        // Keep the sign of a negative zero, as floor does.
        if (t == v) return v;
        return t > v ? t - 1.0 : t;
    }
    return std::floor(v);
}

// fmod(x, y) for y > 0: x itself whenever |x| < y (fmod is exact and keeps the dividend's
// sign), so the library call is needed only for larger or non-finite dividends.
RODAVEDA_PIXEL_INLINE double ExactFmod(double x, double y) {
    if (std::fabs(x) < y) [[likely]] {
        return x;
    }
    return std::fmod(x, y);
}

// ---------------------------------------------------------------------------------------
// Fast square root and bearing.

// The estimate and one Newton step, in single precision and in this order.
RODAVEDA_PIXEL_INLINE double FastSqrtEstimate(double v) {
    // Narrowed straight into a vector register (the same rounding as a cast), so the estimate
    // reads it without a detour through an integer register.
    const __m128 narrowed = _mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v));
    const float f = _mm_cvtss_f32(narrowed);
    const float e = _mm_cvtss_f32(_mm_rsqrt_ss(narrowed));
    const float m = ((f * 0.5f) * e) * e;
    const float s = ((1.5f - m) * e) * f;
    return static_cast<double>(s);
}

// FastSqrt outside the single-precision normal range.
inline double FastSqrtOutsideFloatRange(double v) {
    if (v < 1e-300) return 0.0;
    // The estimate has no meaning for single-precision subnormals (it returns infinity) or for
    // finite values that overflow single precision (NaN after the Newton step); those go to the
    // library so that, say, an aspect near 0 cannot turn an ellipse's rate into NaN.
    if (v < static_cast<double>(FLT_MIN) || (v > static_cast<double>(FLT_MAX) && v <= DBL_MAX)) {
        return std::sqrt(v);
    }
    return FastSqrtEstimate(v);  // infinity and NaN
}

// Square root from the processor's single-precision reciprocal estimate and one Newton step,
// accurate to about 4e-7. Below 1e-300 the result is 0. The common case, a single-precision
// normal value, takes one range test.
RODAVEDA_PIXEL_INLINE double FastSqrt(double v) {
    if (v >= static_cast<double>(FLT_MIN) && v <= static_cast<double>(FLT_MAX)) [[likely]] {
        return FastSqrtEstimate(v);
    }
    return FastSqrtOutsideFloatRange(v);
}

// Bearing of (dx, dy) from straight up, clockwise on screen, in [-pi, pi]; within about
// 5e-6 of atan2(dx, -dy). Octant reduction to |z| <= tan(pi/8) and a degree-9 odd series.
RODAVEDA_PIXEL_INLINE double FastBearing(double dx, double dy) {
    const double ax = std::fabs(dx);
    const double ay = std::fabs(dy);
    if (ay + ax < 1e-300) return 0.0;
    const bool swap = ax > ay;
    double z = swap ? ay / ax : ax / ay;
    const bool reduce = z > kTanEighthPi;
    if (reduce) z = (1.0 - z) / (z + 1.0);
    const double q = z * z;
    double p = ((((q / 9.0 - 0.14285714285714285) * q + 0.2) * q - 0.3333333333333333) * q + 1.0) * z;
    if (reduce) p = kQuarterPi - p;
    if (swap) p = kHalfPi - p;
    if (dy > 0.0) p = kPi - p;
    if (!(dx >= 0.0)) p = -p;
    return p;
}

// ---------------------------------------------------------------------------------------
// Shape coordinate per geometry. The coordinate r and the rate w are separate functions: most
// pixels lie far from any seam and never need the rate, which costs divisions and a root.

// The along-axis (U) and across-axis (V) components of the offset.
RODAVEDA_PIXEL_INLINE double Along(const RodavedaSettings& s, double dx, double dy) {
    return dx * s.sinAngle - dy * s.cosAngle;
}

RODAVEDA_PIXEL_INLINE double Across(const RodavedaSettings& s, double dx, double dy) {
    return dy * s.sinAngle + dx * s.cosAngle;
}

// A degenerate or non-finite aspect is held at 1e-9 (NaN included) so divisions are defined.
RODAVEDA_PIXEL_INLINE double AspectDivisor(const RodavedaSettings& s) {
    return s.aspect > 1e-9 ? s.aspect : 1e-9;
}

// Angular: the bearing from the gradient's angle, in sectors; the ramp repeats `divisions`
// times around the turn.
RODAVEDA_PIXEL_INLINE double AngularCoordinate(const RodavedaSettings& s, double dx, double dy) {
    double beta = FastBearing(dx, dy) - s.angle;
    if (s.counterClockwise) beta = -beta;
    double u = ExactFmod(beta - s.sectorAngle * s.phase, kTwoPi);
    if (u < 0.0) u += kTwoPi;
    return u / s.sectorAngle;
}

RODAVEDA_PIXEL_INLINE double AngularRate(const RodavedaSettings& s, double dx, double dy) {
    const double dist = FastSqrt(dy * dy + dx * dx);
    // Near the centre the rate is capped as if one pixel away; the size plays no part.
    const double reach = dist > 1.0 ? dist : 1.0;
    return 1.0 / (reach * s.sectorAngle);
}

// Ellipse: distance with the across component shrunk by the aspect.
RODAVEDA_PIXEL_INLINE double EllipseCoordinate(const RodavedaSettings& s, double along, double across) {
    const double c = across / AspectDivisor(s);
    const double q = along * along + c * c;
    const double dist = q < 1e-300 ? 0.0 : FastSqrt(q);
    return dist / s.size - s.phase;
}

RODAVEDA_PIXEL_INLINE double EllipseRate(const RodavedaSettings& s, double along, double across) {
    const double k = AspectDivisor(s);
    const double c = across / k;
    const double q = along * along + c * c;
    double w0 = 1.0 / k;  // on the centre, or too close to it for a direction
    if (!(q < 1e-300)) {
        const double dist = FastSqrt(q);
        if (dist > 1e-9) {
            const double g = c * c / (k * k) + along * along;
            w0 = g < 1e-300 ? 0.0 : FastSqrt(g) / dist;
        }
    }
    return w0 / s.size;
}

// Rectangle: the larger of the axis distance and the scaled across distance; on the exact
// diagonal the axis term wins.
RODAVEDA_PIXEL_INLINE double RectangleCoordinate(const RodavedaSettings& s, double along, double across) {
    const double k = AspectDivisor(s);
    const double a = std::fabs(along);
    const double b = std::fabs(across);
    if (k * a >= b) return a / s.size - s.phase;
    return b / k / s.size - s.phase;
}

RODAVEDA_PIXEL_INLINE double RectangleRate(const RodavedaSettings& s, double along, double across) {
    const double k = AspectDivisor(s);
    if (k * std::fabs(along) >= std::fabs(across)) return 1.0 / s.size;
    return (1.0 / k) / s.size;
}

// A Polygon pixel's angle off the normal of its wedge's edge, from its bearing less `angle`.
RODAVEDA_PIXEL_INLINE double PolygonOffNormal(const RodavedaSettings& s, double turn) {
    const double wedge = s.halfCornerAngle + s.halfCornerAngle;
    double gamma = ExactFmod(turn, wedge);
    if (gamma < 0.0) gamma += wedge;
    return gamma - s.halfCornerAngle;
}

// Polygon: regular n-gons with a corner at bearing `angle`; two corners make no polygon but a
// band of lines parallel to the axis.
RODAVEDA_PIXEL_INLINE double PolygonCoordinate(const RodavedaSettings& s, double dx, double dy) {
    double d;
    if (s.pointCount <= 2) {
        d = std::fabs(Across(s, dx, dy));
    } else {
        const double dist = FastSqrt(dy * dy + dx * dx);
        const double off = PolygonOffNormal(s, FastBearing(dx, dy) - s.angle);
        d = s.halfCornerCos > 1e-12 ? std::cos(off) * dist / s.halfCornerCos : dist;
    }
    return d / s.size - s.phase;
}

RODAVEDA_PIXEL_INLINE double PolygonRate(const RodavedaSettings& s) {
    const bool scaled = s.pointCount > 2 && s.halfCornerCos > 1e-12;
    return (scaled ? 1.0 / s.halfCornerCos : 1.0) / s.size;
}

// Linear: the centre lies at r = 0.5, so the ramp spans half the size either side of it.
RODAVEDA_PIXEL_INLINE double LinearCoordinate(const RodavedaSettings& s, double dx, double dy) {
    return Along(s, dx, dy) / s.size + 0.5 - s.phase;
}

// r of the pixel whose centre is (dx, dy) from the gradient's centre, for one shape.
template <int32_t Geometry>
RODAVEDA_PIXEL_INLINE double ShapeCoordinateOf(const RodavedaSettings& s, double dx, double dy) {
    if constexpr (Geometry == kGeometryAngular) {
        return AngularCoordinate(s, dx, dy);
    } else if constexpr (Geometry == kGeometryEllipse) {
        return EllipseCoordinate(s, Along(s, dx, dy), Across(s, dx, dy));
    } else if constexpr (Geometry == kGeometryRectangle) {
        return RectangleCoordinate(s, Along(s, dx, dy), Across(s, dx, dy));
    } else if constexpr (Geometry == kGeometryPolygon) {
        return PolygonCoordinate(s, dx, dy);
    } else {
        return LinearCoordinate(s, dx, dy);
    }
}

// w at the same pixel: how much r changes across one pixel.
template <int32_t Geometry>
RODAVEDA_PIXEL_INLINE double ShapeRateOf(const RodavedaSettings& s, double dx, double dy) {
    if constexpr (Geometry == kGeometryAngular) {
        return AngularRate(s, dx, dy);
    } else if constexpr (Geometry == kGeometryEllipse) {
        return EllipseRate(s, Along(s, dx, dy), Across(s, dx, dy));
    } else if constexpr (Geometry == kGeometryRectangle) {
        return RectangleRate(s, Along(s, dx, dy), Across(s, dx, dy));
    } else if constexpr (Geometry == kGeometryPolygon) {
        return PolygonRate(s);
    } else {
        return 1.0 / s.size;
    }
}

// Calls fn with the record's shape as a compile-time constant, so that each shape's pixel path
// is compiled on its own; any value outside the list is Linear. The one table of shapes.
template <typename Fn>
RODAVEDA_PIXEL_INLINE auto WithGeometry(int32_t geometry, Fn&& fn) {
    switch (geometry) {
    case kGeometryEllipse: return fn(std::integral_constant<int32_t, kGeometryEllipse>{});
    case kGeometryRectangle: return fn(std::integral_constant<int32_t, kGeometryRectangle>{});
    case kGeometryPolygon: return fn(std::integral_constant<int32_t, kGeometryPolygon>{});
    case kGeometryAngular: return fn(std::integral_constant<int32_t, kGeometryAngular>{});
    default: return fn(std::integral_constant<int32_t, kGeometryLinear>{});
    }
}

// Calls fn with the repeat mode as a compile-time constant for the three modes, and with 0 (read
// the record) for any other value.
template <typename Fn>
RODAVEDA_PIXEL_INLINE auto WithRepeat(int32_t repeatMode, Fn&& fn) {
    switch (repeatMode) {
    case kRepeatCycle: return fn(std::integral_constant<int32_t, kRepeatCycle>{});
    case kRepeatMirror: return fn(std::integral_constant<int32_t, kRepeatMirror>{});
    case kRepeatConstant: return fn(std::integral_constant<int32_t, kRepeatConstant>{});
    default: return fn(std::integral_constant<int32_t, 0>{});
    }
}

// r and w of the pixel whose centre is (dx, dy) from the gradient's centre.
inline ShapeSample ShapeCoordinate(const RodavedaSettings& s, double dx, double dy) {
    return WithGeometry(s.geometry, [&](auto g) {
        constexpr int32_t kShape = decltype(g)::value;
        return ShapeSample{ShapeCoordinateOf<kShape>(s, dx, dy), ShapeRateOf<kShape>(s, dx, dy)};
    });
}

// ---------------------------------------------------------------------------------------
// Repeat, falloff, lookup.

RODAVEDA_PIXEL_INLINE double ApplyRepeat(int32_t mode, double r) {
    switch (mode) {
    case kRepeatMirror: {
        double m = ExactFmod(r, 2.0);
        if (m < 0.0) m += 2.0;
        return m > 1.0 ? 2.0 - m : m;
    }
    case kRepeatConstant:
        if (r < 0.0) return 0.0;
        return r < 1.0 ? r : 1.0;
    default: {
        // Cycle, and any unknown mode.
        double t = ExactFmod(r, 1.0);
        if (t < 0.0) t += 1.0;
        return t;
    }
    }
}

// SmoothInOut, SmoothIn and SmoothOut; Linear and any unknown value leave t as it is. One test.
RODAVEDA_PIXEL_INLINE bool IsFalloffCurve(int32_t falloff) {
    const uint32_t curve = static_cast<uint32_t>(falloff) - static_cast<uint32_t>(kFalloffSmoothInOut);
    return curve <= static_cast<uint32_t>(kFalloffSmoothOut - kFalloffSmoothInOut);
}

RODAVEDA_PIXEL_INLINE double ApplyFalloff(int32_t falloff, double t) {
    if (!IsFalloffCurve(falloff)) return t;
    switch (falloff) {
    case kFalloffSmoothInOut:
        return (3.0 - (t + t)) * (t * t);
    case kFalloffSmoothIn:
        return (t * t) * (2.0 - t);
    case kFalloffSmoothOut:
        return t * ((1.0 - t) * t + 1.0);
    default:
        return t;
    }
}

// Where t falls on the ramp: the interval i and the fraction f within it.
struct RampPosition {
    int index;
    double fraction;
};

// For t already known to lie in 0..1 (negative zero included).
RODAVEDA_PIXEL_INLINE RampPosition RampPositionInUnit(double t) {
    const double pos = t * 1024.0;
    int i = static_cast<int>(pos);
    if (i >= kRampIntervals) i = kRampIntervals - 1;
    return {i, pos - i};
}

RODAVEDA_PIXEL_INLINE RampPosition RampPositionOf(double t) {
    if (t >= 0.0 && t <= 1.0) return RampPositionInUnit(t);
    // Above 1 the last entry; below 0, and any non-finite position (NaN from a non-finite
    // parameter or a zero time scale), the first.
    if (t > 1.0 && t <= DBL_MAX) return {kRampIntervals - 1, 1.0};
    return {0, 0.0};
}

// Each plane P gives (P[i + 1] - P[i]) f + P[i]: a pair of planes per instruction.
RODAVEDA_PIXEL_INLINE __m128d RampLerp(__m128d low, __m128d step, __m128d f) {
    return _mm_add_pd(_mm_mul_pd(step, f), low);
}

RODAVEDA_PIXEL_INLINE PackedColor LookupRampPacked(const ColorRamp& ramp, const RampPosition& p) {
    const int i = p.index;
    const __m128d f = _mm_set1_pd(p.fraction);
    const __m128d lowAlphaRed = _mm_loadh_pd(_mm_load_sd(&ramp.alpha[i]), &ramp.red[i]);
    const __m128d highAlphaRed = _mm_loadh_pd(_mm_load_sd(&ramp.alpha[i + 1]), &ramp.red[i + 1]);
    const __m128d lowGreenBlue = _mm_loadh_pd(_mm_load_sd(&ramp.green[i]), &ramp.blue[i]);
    const __m128d highGreenBlue = _mm_loadh_pd(_mm_load_sd(&ramp.green[i + 1]), &ramp.blue[i + 1]);
    return {RampLerp(lowAlphaRed, _mm_sub_pd(highAlphaRed, lowAlphaRed), f),
            RampLerp(lowGreenBlue, _mm_sub_pd(highGreenBlue, lowGreenBlue), f)};
}

// The ramp laid out for the lookup: span i holds alpha, red, green and blue of entry i (the
// host's order), then each plane's step to entry i + 1, so that one lookup reads four aligned
// pairs. The steps are the same subtractions LookupRampPacked makes, so both give one result.
struct RampSpans {
    alignas(16) double span[kRampIntervals][8];
};

inline void FillRampSpans(RampSpans& spans, const ColorRamp& ramp) {
    for (int i = 0; i < kRampIntervals; ++i) {
        double* span = spans.span[i];
        span[0] = ramp.alpha[i];
        span[1] = ramp.red[i];
        span[2] = ramp.green[i];
        span[3] = ramp.blue[i];
        span[4] = ramp.alpha[i + 1] - ramp.alpha[i];
        span[5] = ramp.red[i + 1] - ramp.red[i];
        span[6] = ramp.green[i + 1] - ramp.green[i];
        span[7] = ramp.blue[i + 1] - ramp.blue[i];
    }
}

RODAVEDA_PIXEL_INLINE PackedColor LookupRampAt(const RampSpans& spans, const RampPosition& p) {
    const double* span = spans.span[p.index];
    const __m128d f = _mm_set1_pd(p.fraction);
    return {RampLerp(_mm_load_pd(span), _mm_load_pd(span + 4), f),
            RampLerp(_mm_load_pd(span + 2), _mm_load_pd(span + 6), f)};
}

RODAVEDA_PIXEL_INLINE PackedColor LookupRampAt(const ColorRamp& ramp, const RampPosition& p) {
    return LookupRampPacked(ramp, p);
}

template <typename Ramp>
RODAVEDA_PIXEL_INLINE PackedColor LookupRampOf(const Ramp& ramp, double t) {
    return LookupRampAt(ramp, RampPositionOf(t));
}

inline RodavedaColor LookupRamp(const ColorRamp& ramp, double t) {
    return Unpack(LookupRampPacked(ramp, RampPositionOf(t)));
}

// The repeat mode's value just below r = divisions: what an Angular gradient shows on the far
// side of the seam where its full turn closes.
inline double AngularClosingValue(int32_t mode, double divisions) {
    switch (mode) {
    case kRepeatCycle:
        return divisions - std::ceil(divisions) + 1.0;
    case kRepeatMirror:
        return ApplyRepeat(kRepeatMirror, divisions);
    case kRepeatConstant:
        if (divisions < 0.0) return 0.0;
        return divisions < 1.0 ? divisions : 1.0;
    default: {
        double t = std::fmod(divisions, 1.0);
        if (t < 0.0) t += 1.0;
        return t;
    }
    }
}

// ---------------------------------------------------------------------------------------
// The gradient's colour at pixel (x, y), before "Opacity" and compositing.
// Repeat is the record's repeat mode when the caller has already dispatched on it (Cycle, Mirror
// or Constant), or 0 to read it from the record (any other value behaves as its own case). The
// colours come from `ramp`: the record's own, or the same laid out as spans.
template <int32_t Geometry, int32_t Repeat = 0, typename Ramp = ColorRamp>
RODAVEDA_PIXEL_INLINE PackedColor SampleRodavedaOf(const RodavedaSettings& s, const Ramp& ramp, int32_t x, int32_t y) {
    const int32_t repeat = Repeat != 0 ? Repeat : s.repeatMode;
    const double dx = static_cast<double>(x) + 0.5 - s.centerX;
    const double dy = static_cast<double>(y) + 0.5 - s.centerY;
    const double r = ShapeCoordinateOf<Geometry>(s, dx, dy);
    const double t = ApplyRepeat(repeat, r);
    PackedColor own;
    if (repeat == kRepeatConstant && !IsFalloffCurve(s.falloff)) {
        // Constant repeat leaves t in 0..1 (NaN fails both of its tests and becomes 1) and the
        // linear falloff keeps it there, so the lookup's range tests would all pass.
        own = LookupRampAt(ramp, RampPositionInUnit(t));
    } else {
        own = LookupRampOf(ramp, ApplyFalloff(s.falloff, t));
    }

    // Seam softening: over one pixel, blend with the colour on the far side of a jump of the
    // repeated ramp. The far-side value is only worked out when the blend actually happens.
    constexpr bool angular = Geometry == kGeometryAngular;
    if (repeat != kRepeatCycle && !angular) return own;  // Mirror and Constant never jump.

    double gap = 1e30;
    double far = 0.0;
    bool farIsClosing = false;
    if (repeat == kRepeatCycle) {
        const double frac = r - ExactFloor(r);
        const double n = ExactFloor(r + 0.5);
        if (!angular || (n > 0.0 && n < s.divisions)) {
            // Just past a wrap the far side is the ramp's end, just before it the start.
            const bool pastWrap = frac < 0.5;
            gap = pastWrap ? frac : 1.0 - frac;
            far = pastWrap ? 1.0 : 0.0;
        }
    }
    if (angular) {
        // The full turn closes where r = 0 meets r = divisions.
        const double e = s.divisions - r;
        const bool nearStart = e > r;
        const double m = nearStart ? r : e;
        if (gap > m) {
            gap = m;
            far = 0.0;
            farIsClosing = nearStart;
        }
    }
    if constexpr (angular) {
        // Exact early out: w = 1 / (reach sectorAngle) with reach >= 1, so half never exceeds
        // 0.5 / sectorAngle, and a gap that clears it with a margin for rounding cannot be
        // softened. Most pixels of an angular gradient end here without the rate's root.
        if (gap * s.sectorAngle > 0.5000001) return own;
    }
    const double half = 0.5 * ShapeRateOf<Geometry>(s, dx, dy);
    if (half > gap && half > 1e-12) {
        if (farIsClosing) far = AngularClosingValue(repeat, s.divisions);
        const PackedColor other = LookupRampOf(ramp, ApplyFalloff(s.falloff, far));
        const double mix = gap / (half + half) + 0.5;
        // Each channel: other (1 - mix) + mix own.
        const __m128d otherWeight = _mm_set1_pd(1.0 - mix);
        const __m128d ownWeight = _mm_set1_pd(mix);
        own.alphaRed = _mm_add_pd(_mm_mul_pd(other.alphaRed, otherWeight), _mm_mul_pd(ownWeight, own.alphaRed));
        own.greenBlue = _mm_add_pd(_mm_mul_pd(other.greenBlue, otherWeight), _mm_mul_pd(ownWeight, own.greenBlue));
    }
    return own;
}

inline RodavedaColor SampleRodaveda(const RodavedaSettings& s, int32_t x, int32_t y) {
    return WithGeometry(s.geometry, [&](auto g) { return Unpack(SampleRodavedaOf<decltype(g)::value>(s, s.ramp, x, y)); });
}

} // namespace rodaveda

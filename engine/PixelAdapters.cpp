#include "engine/PixelAdapters.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <cstddef>
#include <cfloat>
#include <limits>
#include <type_traits>

#include "engine/Compositing.h"

namespace rodaveda {
namespace {

// The 32-bit path narrows with IEEE round-to-nearest (overflow gives infinity, as the format
// allows), which is defined only on an IEC 60559 float.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

// v / 255.0 for every 8-bit value, evaluated at compile time with the same IEEE division, so
// the lookup is bit-identical to dividing and spares four divisions per pixel.
constexpr std::array<double, 256> kUnitFrom8 = [] {
    std::array<double, 256> table{};
    for (int v = 0; v < 256; ++v) table[v] = v / 255.0;
    return table;
}();

// ---------------------------------------------------------------------------------------
// To the working form. A null pixel (outside the source window, or none handed over) is
// transparent black.

inline RodavedaColor ToWorking(const PF_Pixel8& p) {
    return {kUnitFrom8[p.red], kUnitFrom8[p.green], kUnitFrom8[p.blue], kUnitFrom8[p.alpha]};
}

inline RodavedaColor ToWorking(const PF_Pixel16& p) {
    constexpr double kScale = 1.0 / 32768.0;  // a power of two: exact
    return {p.red * kScale, p.green * kScale, p.blue * kScale, p.alpha * kScale};
}

inline RodavedaColor ToWorking(const PF_PixelFloat& p) {
    return {p.red, p.green, p.blue, p.alpha};
}

template <typename Pixel>
RODAVEDA_PIXEL_INLINE RodavedaColor ToWorking(const Pixel* p) {
    if (p == nullptr) return {0.0, 0.0, 0.0, 0.0};
    return ToWorking(*p);
}

RODAVEDA_PIXEL_INLINE PackedColor ToPacked(const PF_Pixel8* p) {
    if (p == nullptr) return {_mm_setzero_pd(), _mm_setzero_pd()};
    return {_mm_loadh_pd(_mm_load_sd(&kUnitFrom8[p->alpha]), &kUnitFrom8[p->red]),
            _mm_loadh_pd(_mm_load_sd(&kUnitFrom8[p->green]), &kUnitFrom8[p->blue])};
}

RODAVEDA_PIXEL_INLINE PackedColor ToPacked(const PF_Pixel16* p) {
    if (p == nullptr) return {_mm_setzero_pd(), _mm_setzero_pd()};
    // Alpha, red, green, blue widened to 32 bits; the conversions and the power-of-two scale
    // are exact, as in ToWorking.
    const __m128i argb = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    const __m128d scale = _mm_set1_pd(1.0 / 32768.0);
    return {_mm_mul_pd(_mm_cvtepi32_pd(argb), scale), _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(argb, argb)), scale)};
}

RODAVEDA_PIXEL_INLINE PackedColor ToPacked(const PF_PixelFloat* p) {
    if (p == nullptr) return {_mm_setzero_pd(), _mm_setzero_pd()};
    // Widening is exact, lane by lane as for one channel.
    const __m128 argb = _mm_loadu_ps(&p->alpha);
    return {_mm_cvtps_pd(argb), _mm_cvtps_pd(_mm_movehl_ps(argb, argb))};
}

// ---------------------------------------------------------------------------------------
// Back to the host's depth.

// Pairs loaded as they stand rather than built from scalars on every pixel.
alignas(16) constexpr double kOnes[2] = {1.0, 1.0};
alignas(16) constexpr double kScale8[2] = {255.0, 255.0};
alignas(16) constexpr double kHalves[2] = {0.5, 0.5};

// Clamps to 0..1, scales and adds the half for rounding up. Written as the two comparisons
// that compile to maxsd/minsd: NaN fails the first and becomes 0; the sign of a zero is lost,
// which the integer result cannot show.
RODAVEDA_PIXEL_INLINE double RoundUnit(double v, double maxValue) {
    v = v > 0.0 ? v : 0.0;
    v = v < 1.0 ? v : 1.0;
    return v * maxValue + 0.5;
}

// Clamp to 0..255 before truncating; NaN (from a non-finite float parameter) is written as 0.
inline A_u_char ClampTruncate8(double v) {
    if (v >= 0.0) return static_cast<A_u_char>(v < 255.0 ? v : 255.0);
    return 0;
}

// The 8-bit bytes of a colour in the host's order, alpha first: each channel clamped to 0..1,
// scaled, the half added for rounding up and truncated, two channels per instruction. maxpd
// returns its second operand for NaN, so NaN becomes 0; the sign of a zero is lost, which the
// integer result cannot show.
RODAVEDA_PIXEL_INLINE uint32_t PackedBytes8(const PackedColor& c) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_load_pd(kOnes);
    const __m128d scale = _mm_load_pd(kScale8);
    const __m128d halfUnit = _mm_load_pd(kHalves);
    const __m128d alphaRed = _mm_add_pd(_mm_mul_pd(_mm_min_pd(_mm_max_pd(c.alphaRed, zero), one), scale), halfUnit);
    const __m128d greenBlue = _mm_add_pd(_mm_mul_pd(_mm_min_pd(_mm_max_pd(c.greenBlue, zero), one), scale), halfUnit);
    const __m128i argb = _mm_unpacklo_epi64(_mm_cvttpd_epi32(alphaRed), _mm_cvttpd_epi32(greenBlue));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(argb, argb), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
}

RODAVEDA_PIXEL_INLINE void WritePixel(const RodavedaSettings& s, A_long x, A_long y, const PackedColor& c,
                                      PF_Pixel8& out) {
    if (!s.ditherEnabled) {
        const uint32_t packed = PackedBytes8(c);
        std::memcpy(&out, &packed, sizeof packed);
        return;
    }
    // One noise value for the colour channels and one for alpha: each channel rounds up with a
    // chance equal to the fraction it would otherwise lose.
    const RodavedaColor v = Unpack(c);
    const double u = DitherNoise(s, x, y, kDitherColorSalt);
    const double ua = DitherNoise(s, x, y, kDitherAlphaSalt);
    out.red = ClampTruncate8(v.red * 255.0 + u);
    out.green = ClampTruncate8(v.green * 255.0 + u);
    out.blue = ClampTruncate8(v.blue * 255.0 + u);
    out.alpha = ClampTruncate8(ua + v.alpha * 255.0);
}

inline void WritePixel(const RodavedaSettings&, A_long, A_long, const PackedColor& packed, PF_Pixel16& out) {
    const RodavedaColor c = Unpack(packed);
    out.red = static_cast<A_u_short>(RoundUnit(c.red, 32768.0));
    out.green = static_cast<A_u_short>(RoundUnit(c.green, 32768.0));
    out.blue = static_cast<A_u_short>(RoundUnit(c.blue, 32768.0));
    out.alpha = static_cast<A_u_short>(RoundUnit(c.alpha, 32768.0));
}

inline void WritePixel(const RodavedaSettings&, A_long, A_long, const PackedColor& packed, PF_PixelFloat& out) {
    const RodavedaColor c = Unpack(packed);
    out.red = static_cast<float>(c.red);
    out.green = static_cast<float>(c.green);
    out.blue = static_cast<float>(c.blue);
    out.alpha = static_cast<float>(c.alpha);
}

// ---------------------------------------------------------------------------------------
// The source pixel: the one the host hands over, or one read from the source window.

template <typename Pixel>
RODAVEDA_PIXEL_INLINE const Pixel* FetchSource(const RodavedaSettings& s, A_long x, A_long y, const Pixel* in) {
    if (!s.useSourceWindow) return in;
    // 64-bit throughout: the subtraction can leave int32 range for extreme offsets, and
    // row times stride exceeds 32 bits on large float layers.
    const int64_t sx = static_cast<int64_t>(x) - s.sourceOffsetX;
    const int64_t sy = static_cast<int64_t>(y) - s.sourceOffsetY;
    const PF_EffectWorld* world = s.sourceWorld;
    if (world == nullptr || sx < 0 || sy < 0 || sx >= s.sourceWidth || sy >= s.sourceHeight) return nullptr;
    const char* row = static_cast<const char*>(world->data) + static_cast<std::ptrdiff_t>(sy * world->rowbytes);
    return reinterpret_cast<const Pixel*>(row + static_cast<std::ptrdiff_t>(sx * sizeof(Pixel)));
}

RODAVEDA_PIXEL_INLINE double SourceAlpha(const PF_Pixel8* p) {
    return p == nullptr ? 0.0 : kUnitFrom8[p->alpha];
}

RODAVEDA_PIXEL_INLINE double SourceAlpha(const PF_Pixel16* p) {
    return p == nullptr ? 0.0 : p->alpha * (1.0 / 32768.0);
}

// Every blend but Normal, and the write that follows: out of line, so that the common path
// keeps its few registers and needs no stack frame. The gradient comes in two registers.
template <typename Pixel>
[[gnu::noinline]] PF_Err ShadeComposed(const RodavedaSettings& s, A_long x, A_long y, const Pixel* src,
                                       __m128d gAlphaRed, __m128d gGreenBlue, Pixel* out) {
    PackedColor c = Pack(ComposeRodavedaPixel(s, ToWorking(src), Unpack({gAlphaRed, gGreenBlue}), x, y));
    if (!(AlphaOf(c) > 0.0)) c = {_mm_setzero_pd(), _mm_setzero_pd()};
    WritePixel(s, x, y, c, *out);
    return PF_Err_NONE;
}

RODAVEDA_PIXEL_INLINE bool IsNormalBlend(const RodavedaSettings& s) {
    return s.blendKind == BLEND_KIND_BLEND && s.blendOp == BLEND_OP_NORMAL;
}

// The source pixel, the blend and the write, for the gradient's colour g at (x, y).
template <typename Pixel>
RODAVEDA_PIXEL_INLINE PF_Err ShadeWithSample(const RodavedaSettings& s, bool normalBlend, A_long x, A_long y,
                                             const Pixel* in, const PackedColor& g, Pixel* out) {
    const Pixel* src = FetchSource(s, x, y, in);
    if (!normalBlend) return ShadeComposed(s, x, y, src, g.alphaRed, g.greenBlue, out);
    const double k = AlphaOf(g) * s.opacity;
    PackedColor c;
    if constexpr (!std::is_same_v<Pixel, PF_PixelFloat>) {
        // At full weight (1 - k) s + g k is g itself for any finite source, and 8- and 16-bit
        // sources always are (only a zero's sign can differ, which an integer channel cannot
        // show): the source's colour is not even read.
        if (k == 1.0) {
            c = {_mm_move_sd(g.alphaRed, _mm_set_sd(SourceAlpha(src))), g.greenBlue};
        } else {
            c = BlendNormalPacked(ToPacked(src), g, k);
        }
    } else {
        c = BlendNormalPacked(ToPacked(src), g, k);
    }
    // A result without coverage (zero, negative or NaN alpha) carries no colour either.
    if (!(AlphaOf(c) > 0.0)) c = {_mm_setzero_pd(), _mm_setzero_pd()};
    WritePixel(s, x, y, c, *out);
    return PF_Err_NONE;
}

// ---------------------------------------------------------------------------------------
// Runs of samples. Neighbouring pixels of a row do not depend on each other, but a call that
// samples only its own pixel waits on that pixel's divisions and roots one after another. So
// the first call for a stretch of a row samples the gradient for the pixels after it too, in
// one loop whose iterations the processor overlaps, and keeps them for this thread; the calls
// that follow only fetch their sample, blend and write. A sample is the same arithmetic
// whichever call makes it, so the order and the threads of the calls change nothing.

} // namespace

struct SampleRun {
    uint64_t serial;  // the job the samples belong to; 0: none
    int32_t y, x0, count;
    PackedColor samples[kRunLength];
    // 8-bit runs: each sample's colour channels already written as the host's bytes (alpha's
    // byte zero), and whether the gradient covers the pixel at full weight.
    uint32_t colorBytes[kRunLength];
    uint8_t fullWeight[kRunLength];
};

namespace {

thread_local SampleRun tSampleRun;

std::atomic<uint64_t> gNextJobSerial{1};

// Runs sampled two pixels at a time: Ellipse under Mirror and Constant, which have no seam to
// soften, where the root's estimate for two pixels costs what it costs for one. (Linear and
// Rectangle, with no root, measured slower in pairs than one by one.)
template <int32_t Geometry, int32_t Repeat>
constexpr bool SampleInPairs() {
    return (Repeat == kRepeatMirror || Repeat == kRepeatConstant) && Geometry == kGeometryEllipse;
}

RODAVEDA_PIXEL_INLINE __m128d SelectPair(__m128d mask, __m128d ifSet, __m128d ifClear) {
    return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
}

// An Ellipse's r for the pixels whose centres lie dx (two lanes) and dy from the gradient's
// centre: the same operations in the same order as EllipseCoordinate, lane by lane. False when a
// lane's root lies outside single precision's normal range, where the estimate does not serve.
RODAVEDA_PIXEL_INLINE bool EllipseCoordinatePair(const RodavedaSettings& s, __m128d dx, __m128d dyCos, __m128d dySin,
                                                 __m128d& r) {
    const __m128d along = _mm_sub_pd(_mm_mul_pd(dx, _mm_set1_pd(s.sinAngle)), dyCos);
    const __m128d across = _mm_add_pd(dySin, _mm_mul_pd(dx, _mm_set1_pd(s.cosAngle)));
    const __m128d c = _mm_div_pd(across, _mm_set1_pd(AspectDivisor(s)));
    const __m128d q = _mm_add_pd(_mm_mul_pd(along, along), _mm_mul_pd(c, c));
    // FastSqrtEstimate in both lanes: the narrowing, the estimate and the Newton step are the
    // scalar instructions' packed forms.
    const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(q, _mm_set1_pd(static_cast<double>(FLT_MIN))),
                                       _mm_cmple_pd(q, _mm_set1_pd(static_cast<double>(FLT_MAX))));
    if (_mm_movemask_pd(inRange) != 3) return false;
    const __m128 f = _mm_cvtpd_ps(q);
    const __m128 e = _mm_rsqrt_ps(f);
    const __m128 m = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(f, _mm_set1_ps(0.5f)), e), e);
    const __m128 root = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.5f), m), e), f);
    r = _mm_sub_pd(_mm_div_pd(_mm_cvtps_pd(root), _mm_set1_pd(s.size)), _mm_set1_pd(s.phase));
    return true;
}

// ApplyRepeat and ApplyFalloff on both lanes. False when a lane needs the library's fmod.
template <int32_t Repeat>
RODAVEDA_PIXEL_INLINE bool RepeatAndFalloffPair(int32_t falloff, __m128d r, __m128d& t) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    if constexpr (Repeat == kRepeatConstant) {
        t = SelectPair(_mm_cmplt_pd(r, zero), zero, SelectPair(_mm_cmplt_pd(r, one), r, one));
    } else {
        // Mirror: |r| < 2 keeps fmod exact as r itself (NaN fails the test too).
        if (_mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), r), two)) != 3) return false;
        const __m128d m = SelectPair(_mm_cmplt_pd(r, zero), _mm_add_pd(r, two), r);
        t = SelectPair(_mm_cmpgt_pd(m, one), _mm_sub_pd(two, m), m);
    }
    if (IsFalloffCurve(falloff)) {
        switch (falloff) {
        case kFalloffSmoothInOut:
            t = _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(3.0), _mm_add_pd(t, t)), _mm_mul_pd(t, t));
            break;
        case kFalloffSmoothIn:
            t = _mm_mul_pd(_mm_mul_pd(t, t), _mm_sub_pd(two, t));
            break;
        default:  // SmoothOut
            t = _mm_mul_pd(t, _mm_add_pd(_mm_mul_pd(_mm_sub_pd(one, t), t), one));
            break;
        }
    }
    return true;
}

// The ramp's colour at t after repeat and falloff.
template <int32_t Repeat>
RODAVEDA_PIXEL_INLINE PackedColor LookupSampled(const RodavedaSettings& s, const RampSpans& ramp, double t) {
    if (Repeat == kRepeatConstant && !IsFalloffCurve(s.falloff)) return LookupRampAt(ramp, RampPositionInUnit(t));
    return LookupRampOf(ramp, t);
}

// n samples from x along row y, two at a time where the shape and repeat allow.
template <int32_t Geometry, int32_t Repeat>
RODAVEDA_PIXEL_INLINE void SampleRow(const PixelJob& job, PackedColor* samples, A_long x, A_long y, int32_t n) {
    const RodavedaSettings& s = job.settings;
    int32_t i = 0;
    if constexpr (SampleInPairs<Geometry, Repeat>()) {
        const double dy = static_cast<double>(y) + 0.5 - s.centerY;
        const __m128d dyCos = _mm_set1_pd(dy * s.cosAngle);
        const __m128d dySin = _mm_set1_pd(dy * s.sinAngle);
        const __m128d center = _mm_set1_pd(s.centerX);
        const __m128d half = _mm_set1_pd(0.5);
        for (; i + 2 <= n; i += 2) {
            // x + i and x + i + 1 as doubles; the sum is formed in 64 bits, as a row index is.
            const double x0 = static_cast<double>(x) + i;
            const __m128d dx = _mm_sub_pd(_mm_add_pd(_mm_set_pd(x0 + 1.0, x0), half), center);
            __m128d r, t;
            if (EllipseCoordinatePair(s, dx, dyCos, dySin, r) &&
                RepeatAndFalloffPair<Repeat>(s.falloff, r, t)) {
                samples[i] = LookupSampled<Repeat>(s, job.ramp, _mm_cvtsd_f64(t));
                samples[i + 1] = LookupSampled<Repeat>(s, job.ramp, _mm_cvtsd_f64(_mm_unpackhi_pd(t, t)));
            } else {
                samples[i] = SampleRodavedaOf<Geometry, Repeat>(s, job.ramp, x + i, y);
                samples[i + 1] = SampleRodavedaOf<Geometry, Repeat>(s, job.ramp, x + i + 1, y);
            }
        }
    }
    for (; i < n; ++i) samples[i] = SampleRodavedaOf<Geometry, Repeat>(s, job.ramp, x + i, y);
}

template <int32_t Geometry, int32_t Repeat>
[[gnu::noinline]] void FillSampleRun(const PixelJob& job, SampleRun& run, A_long x, A_long y) {
    // Ahead along the row when the calls go along it (or a new row starts); a call off the run's
    // end samples only its own pixel, so scattered calls cost no more than sampling per call.
    int32_t n = 1;
    if (x >= 0 && x < job.rowWidth) {
        const bool scattered = run.serial == job.serial && run.y == y && x != run.x0 + run.count;
        if (!scattered) n = std::min(kRunLength, job.rowWidth - x);
    }
    SampleRow<Geometry, Repeat>(job, run.samples, x, y, n);
    run.serial = job.serial;
    run.y = y;
    run.x0 = x;
    run.count = n;
}

// The pixel's place in this thread's run, the run filled first when it does not hold the pixel.
template <auto Fill>
RODAVEDA_PIXEL_INLINE uint32_t PlaceInRun(const PixelJob& job, SampleRun& run, A_long x, A_long y) {
    const uint32_t i = static_cast<uint32_t>(x) - static_cast<uint32_t>(run.x0);
    if (run.serial == job.serial && run.y == y && i < static_cast<uint32_t>(run.count)) [[likely]] {
        return i;
    }
    Fill(job, run, x, y);
    return 0;
}

// Sampled ahead: the pixel's sample from this thread's run.
template <typename Pixel, int32_t Geometry, int32_t Repeat>
PF_Err ShadeFromRun(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
    if (refcon == nullptr || out == nullptr) return PF_Err_NONE;
    const PixelJob& job = *static_cast<const PixelJob*>(refcon);
    SampleRun& run = tSampleRun;
    const uint32_t i = PlaceInRun<&FillSampleRun<Geometry, Repeat>>(job, run, x, y);
    return ShadeWithSample(job.settings, job.normalBlend != 0, x, y, in, run.samples[i], out);
}

// A gradient covering the pixel at full weight under the Normal blend, in 8 bits: its colour
// bytes with the source's alpha byte (v / 255 scaled back rounds to v), or nothing where the
// source has no alpha.
RODAVEDA_PIXEL_INLINE void WriteFullWeight8(uint32_t colorBytes, const PF_Pixel8* src, PF_Pixel8* out) {
    const uint32_t alpha = src != nullptr ? src->alpha : 0;
    const uint32_t packed = alpha != 0 ? colorBytes | alpha : 0;
    std::memcpy(out, &packed, sizeof packed);
}

template <int32_t Geometry, int32_t Repeat>
[[gnu::noinline]] void FillSampleRun8(const PixelJob& job, SampleRun& run, A_long x, A_long y) {
    FillSampleRun<Geometry, Repeat>(job, run, x, y);
    const RodavedaSettings& s = job.settings;
    const bool plain = job.normalBlend != 0 && !s.ditherEnabled;
    for (int32_t i = 0; i < run.count; ++i) {
        const PackedColor& g = run.samples[i];
        run.fullWeight[i] = plain && AlphaOf(g) * s.opacity == 1.0;
        run.colorBytes[i] = PackedBytes8(g) & ~uint32_t{0xff};
    }
}

// 8-bit, sampled ahead, each pixel at full weight written from its bytes.
template <int32_t Geometry, int32_t Repeat>
PF_Err Shade8FromRun(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
    if (refcon == nullptr || out == nullptr) return PF_Err_NONE;
    const PixelJob& job = *static_cast<const PixelJob*>(refcon);
    SampleRun& run = tSampleRun;
    const uint32_t i = PlaceInRun<&FillSampleRun8<Geometry, Repeat>>(job, run, x, y);
    if (run.fullWeight[i]) {
        WriteFullWeight8(run.colorBytes[i], FetchSource(job.settings, x, y, in), out);
        return PF_Err_NONE;
    }
    return ShadeWithSample(job.settings, job.normalBlend != 0, x, y, in, run.samples[i], out);
}

// 8-bit, Normal blend, no dither, the host's own source pixel, sampled per call, each pixel at
// full weight written from its bytes.
template <int32_t Geometry, int32_t Repeat>
PF_Err Shade8Plain(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
    if (refcon == nullptr || out == nullptr) return PF_Err_NONE;
    const PixelJob& job = *static_cast<const PixelJob*>(refcon);
    const PackedColor g = SampleRodavedaOf<Geometry, Repeat>(job.settings, job.ramp, x, y);
    if (AlphaOf(g) * job.settings.opacity == 1.0) [[likely]] {
        WriteFullWeight8(PackedBytes8(g) & ~uint32_t{0xff}, in, out);
        return PF_Err_NONE;
    }
    return ShadeWithSample(job.settings, true, x, y, in, g, out);
}

// Sampled per call.
template <typename Pixel, int32_t Geometry, int32_t Repeat>
PF_Err ShadeSampled(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
    if (refcon == nullptr || out == nullptr) return PF_Err_NONE;
    const PixelJob& job = *static_cast<const PixelJob*>(refcon);
    const PackedColor g = SampleRodavedaOf<Geometry, Repeat>(job.settings, job.ramp, x, y);
    return ShadeWithSample(job.settings, job.normalBlend != 0, x, y, in, g, out);
}

// Which paths sample ahead, as measured on whole frames (rodaveda_bench, Shade*/<Shape>, each
// choice against the other in alternating runs): ahead, float frames of every shape and 8- and
// 16-bit Ellipse, Polygon and Angular frames came out 5 to 20 % faster; 8- and 16-bit Linear
// and Rectangle, whose work per call after sampling is the least, came out up to 15 % slower
// than sampling per call.
template <typename Pixel, int32_t Geometry>
constexpr bool SampleAhead() {
    if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) return true;
    return Geometry == kGeometryEllipse || Geometry == kGeometryPolygon || Geometry == kGeometryAngular;
}

template <typename Pixel>
PixelPath<Pixel> ChoosePixelPath(const RodavedaSettings& s) {
    const bool plain8 = IsNormalBlend(s) && !s.ditherEnabled && !s.useSourceWindow;
    return WithGeometry(s.geometry, [&](auto g) {
        return WithRepeat(s.repeatMode, [&](auto r) -> PixelPath<Pixel> {
            constexpr bool ahead = SampleAhead<Pixel, decltype(g)::value>();
            if constexpr (std::is_same_v<Pixel, PF_Pixel8> && ahead) {
                return &Shade8FromRun<decltype(g)::value, decltype(r)::value>;
            } else if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
                if (plain8) return &Shade8Plain<decltype(g)::value, decltype(r)::value>;
                return &ShadeSampled<Pixel, decltype(g)::value, decltype(r)::value>;
            } else if constexpr (ahead) {
                return &ShadeFromRun<Pixel, decltype(g)::value, decltype(r)::value>;
            } else {
                return &ShadeSampled<Pixel, decltype(g)::value, decltype(r)::value>;
            }
        });
    });
}

template <typename Pixel>
RODAVEDA_PIXEL_INLINE PF_Err ShadePixelOfJob(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out,
                                             PixelPath<Pixel> PixelJob::*path) {
    if (refcon == nullptr) return PF_Err_NONE;
    return (static_cast<const PixelJob*>(refcon)->*path)(refcon, x, y, in, out);
}

// The general path: everything read from the record, the shape dispatched per call.
template <typename Pixel>
PF_Err ShadeRecordPixelOfDepth(const RodavedaSettings& s, A_long x, A_long y, const Pixel* in, Pixel* out) {
    if (out == nullptr) return PF_Err_NONE;
    return WithGeometry(s.geometry, [&](auto g) {
        const PackedColor sample = SampleRodavedaOf<decltype(g)::value, 0>(s, s.ramp, x, y);
        return ShadeWithSample(s, IsNormalBlend(s), x, y, in, sample, out);
    });
}

} // namespace

void PreparePixelJob(PixelJob& job, const RodavedaSettings& settings, int32_t rowWidth) {
    job.settings = settings;
    job.rowWidth = rowWidth > 0 ? rowWidth : 0;
    job.serial = gNextJobSerial.fetch_add(1, std::memory_order_relaxed);
    FillRampSpans(job.ramp, settings.ramp);
    job.normalBlend = IsNormalBlend(settings) ? 1 : 0;
    job.shade8 = ChoosePixelPath<PF_Pixel8>(settings);
    job.shade16 = ChoosePixelPath<PF_Pixel16>(settings);
    job.shadeFloat = ChoosePixelPath<PF_PixelFloat>(settings);
}

PF_Err ShadePixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
    return ShadePixelOfJob<PF_Pixel8>(refcon, x, y, in, out, &PixelJob::shade8);
}

PF_Err ShadePixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
    return ShadePixelOfJob<PF_Pixel16>(refcon, x, y, in, out, &PixelJob::shade16);
}

PF_Err ShadePixelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out) {
    return ShadePixelOfJob<PF_PixelFloat>(refcon, x, y, in, out, &PixelJob::shadeFloat);
}

PF_Err ShadeRecordPixel8(const RodavedaSettings& s, A_long x, A_long y, const PF_Pixel8* in, PF_Pixel8* out) {
    return ShadeRecordPixelOfDepth(s, x, y, in, out);
}

PF_Err ShadeRecordPixel16(const RodavedaSettings& s, A_long x, A_long y, const PF_Pixel16* in, PF_Pixel16* out) {
    return ShadeRecordPixelOfDepth(s, x, y, in, out);
}

PF_Err ShadeRecordPixelFloat(const RodavedaSettings& s, A_long x, A_long y, const PF_PixelFloat* in,
                             PF_PixelFloat* out) {
    return ShadeRecordPixelOfDepth(s, x, y, in, out);
}

} // namespace rodaveda

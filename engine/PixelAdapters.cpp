#include "engine/PixelAdapters.h"

#include <emmintrin.h>

#include <array>
#include <cstring>
#include <cstddef>
#include <limits>

#include "engine/Compositing.h"
#include "params/RodavedaSettings.h"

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
// To the working form.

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

// ---------------------------------------------------------------------------------------
// Back to the host's depth.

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

inline void WritePixel(const RodavedaSettings& s, A_long x, A_long y, const RodavedaColor& c, PF_Pixel8& out) {
    if (!s.ditherEnabled) {
        // The same clamp, scale, half and truncation as RoundUnit, two channels per instruction:
        // maxpd returns its second operand for NaN, so NaN becomes 0 here too. The four results
        // lie in 0..255 and pack to bytes in the host's order, alpha first.
        const __m128d zero = _mm_setzero_pd();
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d scale = _mm_set1_pd(255.0);
        const __m128d halfUnit = _mm_set1_pd(0.5);
        __m128d alphaRed = _mm_set_pd(c.red, c.alpha);
        __m128d greenBlue = _mm_set_pd(c.blue, c.green);
        alphaRed = _mm_add_pd(_mm_mul_pd(_mm_min_pd(_mm_max_pd(alphaRed, zero), one), scale), halfUnit);
        greenBlue = _mm_add_pd(_mm_mul_pd(_mm_min_pd(_mm_max_pd(greenBlue, zero), one), scale), halfUnit);
        const __m128i words = _mm_unpacklo_epi64(_mm_cvttpd_epi32(alphaRed), _mm_cvttpd_epi32(greenBlue));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), _mm_setzero_si128());
        const uint32_t packed = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(&out, &packed, sizeof packed);
        return;
    }
    // One noise value for the colour channels and one for alpha: each channel rounds up with a
    // chance equal to the fraction it would otherwise lose.
    const double u = DitherNoise(s, x, y, kDitherColorSalt);
    const double ua = DitherNoise(s, x, y, kDitherAlphaSalt);
    out.red = ClampTruncate8(c.red * 255.0 + u);
    out.green = ClampTruncate8(c.green * 255.0 + u);
    out.blue = ClampTruncate8(c.blue * 255.0 + u);
    out.alpha = ClampTruncate8(ua + c.alpha * 255.0);
}

inline void WritePixel(const RodavedaSettings&, A_long, A_long, const RodavedaColor& c, PF_Pixel16& out) {
    out.red = static_cast<A_u_short>(RoundUnit(c.red, 32768.0));
    out.green = static_cast<A_u_short>(RoundUnit(c.green, 32768.0));
    out.blue = static_cast<A_u_short>(RoundUnit(c.blue, 32768.0));
    out.alpha = static_cast<A_u_short>(RoundUnit(c.alpha, 32768.0));
}

inline void WritePixel(const RodavedaSettings&, A_long, A_long, const RodavedaColor& c, PF_PixelFloat& out) {
    out.red = static_cast<float>(c.red);
    out.green = static_cast<float>(c.green);
    out.blue = static_cast<float>(c.blue);
    out.alpha = static_cast<float>(c.alpha);
}

// ---------------------------------------------------------------------------------------
// The source pixel: the one the host hands over, or one read from the source window.

template <typename Pixel>
RODAVEDA_PIXEL_INLINE RodavedaColor FetchSource(const RodavedaSettings& s, A_long x, A_long y, const Pixel* in) {
    if (!s.useSourceWindow) {
        if (in == nullptr) return {0.0, 0.0, 0.0, 0.0};
        return ToWorking(*in);
    }
    // 64-bit throughout: the subtraction can leave int32 range for extreme offsets, and
    // row times stride exceeds 32 bits on large float layers.
    const int64_t sx = static_cast<int64_t>(x) - s.sourceOffsetX;
    const int64_t sy = static_cast<int64_t>(y) - s.sourceOffsetY;
    const PF_EffectWorld* world = s.sourceWorld;
    if (world == nullptr || sx < 0 || sy < 0 || sx >= s.sourceWidth || sy >= s.sourceHeight) {
        return {0.0, 0.0, 0.0, 0.0};
    }
    const char* row = static_cast<const char*>(world->data) + static_cast<std::ptrdiff_t>(sy * world->rowbytes);
    return ToWorking(*reinterpret_cast<const Pixel*>(row + static_cast<std::ptrdiff_t>(sx * sizeof(Pixel))));
}

// The one body behind the three depths, compiled once per shape. Kept out of line so that the
// dispatch below is a jump and each shape's path carries only its own registers.
template <typename Pixel, int32_t Geometry>
[[gnu::noinline]] PF_Err ShadeShapedPixel(const RodavedaSettings& s, A_long x, A_long y, const Pixel* in, Pixel* out) {
    RodavedaColor c = ShadeRodavedaPixelOf<Geometry>(s, FetchSource(s, x, y, in), x, y);
    // A result without coverage (zero, negative or NaN alpha) carries no colour either.
    if (!(c.alpha > 0.0)) c = {0.0, 0.0, 0.0, 0.0};
    WritePixel(s, x, y, c, *out);
    return PF_Err_NONE;
}

template <typename Pixel>
RODAVEDA_PIXEL_INLINE PF_Err ShadePixelOfDepth(void* refcon, A_long x, A_long y, const Pixel* in, Pixel* out) {
    if (refcon == nullptr || out == nullptr) return PF_Err_NONE;
    const RodavedaSettings& s = *static_cast<const RodavedaSettings*>(refcon);
    return WithGeometry(s.geometry, [&](auto g) { return ShadeShapedPixel<Pixel, decltype(g)::value>(s, x, y, in, out); });
}

} // namespace

PF_Err ShadePixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
    return ShadePixelOfDepth(refcon, x, y, in, out);
}

PF_Err ShadePixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
    return ShadePixelOfDepth(refcon, x, y, in, out);
}

PF_Err ShadePixelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out) {
    return ShadePixelOfDepth(refcon, x, y, in, out);
}

} // namespace rodaveda

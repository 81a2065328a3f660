#include "engine/PixelAdapters.h"

#include <emmintrin.h>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define RODAVEDA_WIDE_LANES 1
#define RODAVEDA_WIDE __attribute__((target("avx2")))
#else
#define RODAVEDA_WIDE_LANES 0
#endif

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
    // 8- and 16-bit runs of the four lanes: each sample's colour channels already written as the
    // host's bytes or words (alpha's zero), and whether the gradient covers the pixel at full
    // weight (0, or the mark of the depth that filled the run: FullWeightMark8, kFullWeight16).
    uint32_t colorBytes[kRunLength];
    uint64_t colorWords[kRunLength];
    uint8_t fullWeight[kRunLength];
};

namespace {

// This thread's run, and a pointer to it for the calls. A call reads only the pointer: a
// thread-local of a few bytes can sit at a fixed offset from the thread pointer even in a module
// loaded at run time, where reaching the run itself would cost a library call per pixel and
// keep every call from doing without a stack frame. (Windows keeps its thread-locals its own way.)
#if defined(__ELF__)
#define RODAVEDA_TLS_AT_FIXED_OFFSET __attribute__((tls_model("initial-exec")))
#else
#define RODAVEDA_TLS_AT_FIXED_OFFSET
#endif

thread_local SampleRun tSampleRun;

// What the pointer shows until the thread's first call fills its own run: a run of no job and
// no pixels (job serials start at 1, and its count is 0), never written. So the common call
// reads through the pointer without first asking whether it is set.
SampleRun gNoRun{};
thread_local SampleRun* tSampleRunOfThread RODAVEDA_TLS_AT_FIXED_OFFSET = &gNoRun;

// The pointer, set to the thread's own run on the thread's first call.
RODAVEDA_PIXEL_INLINE SampleRun& ThisThreadsRun() {
    SampleRun* run = tSampleRunOfThread;
    if (run == &gNoRun) [[unlikely]] {
        run = &tSampleRun;
        tSampleRunOfThread = run;
    }
    return *run;
}

std::atomic<uint64_t> gNextJobSerial{1};

// Calls into the general paths on this thread: one instruction on a path that already does the
// most per call, read by the tests that hold a plain frame to its fast path.
thread_local uint64_t tGeneralPathEntries RODAVEDA_TLS_AT_FIXED_OFFSET = 0;

// See LimitSampleLanes.
std::atomic<SampleLanes> gLaneLimit{SampleLanes::Widest};

// n samples from x along row y, one pixel at a time.
template <int32_t Geometry, int32_t Repeat>
RODAVEDA_PIXEL_INLINE void SampleRow(const PixelJob& job, PackedColor* samples, A_long x, A_long y, int32_t n) {
    for (int32_t i = 0; i < n; ++i) samples[i] = SampleRodavedaOf<Geometry, Repeat>(job.settings, job.ramp, x + i, y);
}

// How many pixels a run starting at x holds: ahead along the row when the calls go along it
// (or a new row starts); a call off the run's end samples only its own pixel, so scattered
// calls cost no more than sampling per call.
RODAVEDA_PIXEL_INLINE int32_t RunLengthAt(const PixelJob& job, const SampleRun& run, A_long x, A_long y) {
    if (x < 0 || x >= job.rowWidth) return 1;
    const bool scattered = run.serial == job.serial && run.y == y && x != run.x0 + run.count;
    return scattered ? 1 : std::min(kRunLength, job.rowWidth - x);
}

RODAVEDA_PIXEL_INLINE void MarkRun(const PixelJob& job, SampleRun& run, A_long x, A_long y, int32_t n) {
    run.serial = job.serial;
    run.y = y;
    run.x0 = x;
    run.count = n;
}

// A run keeps the job's samples whichever depth filled it, but its bytes or words and its marks
// only for the depth that filled it: each depth's marks are its own, and the fills that make
// none clear them, so that a job shaded at several depths on one thread never writes another
// depth's bytes.
template <int32_t Geometry, int32_t Repeat>
[[gnu::noinline]] void FillSampleRun(const PixelJob& job, SampleRun& run, A_long x, A_long y) {
    std::memset(run.fullWeight, 0, sizeof run.fullWeight);
    const int32_t n = RunLengthAt(job, run, x, y);
    SampleRow<Geometry, Repeat>(job, run.samples, x, y, n);
    MarkRun(job, run, x, y, n);
}

// Whether the run holds this job's pixel i places along from its start on row y.
RODAVEDA_PIXEL_INLINE bool RunHolds(const SampleRun& run, const PixelJob& job, A_long y, uint32_t i) {
    return run.serial == job.serial && run.y == y && i < static_cast<uint32_t>(run.count);
}

// The pixel's place in this thread's run, the run filled first when it does not hold the pixel.
template <auto Fill>
RODAVEDA_PIXEL_INLINE uint32_t PlaceInRun(const PixelJob& job, SampleRun& run, A_long x, A_long y) {
    const uint32_t i = static_cast<uint32_t>(x) - static_cast<uint32_t>(run.x0);
    if (RunHolds(run, job, y, i)) [[likely]] {
        return i;
    }
    Fill(job, run, x, y);
    return 0;
}

// Sampled ahead by Fill: the pixel's sample from this thread's run.
template <typename Pixel, auto Fill>
PF_Err ShadeFromRun(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
    if (refcon == nullptr || out == nullptr) return PF_Err_NONE;
    const PixelJob& job = *static_cast<const PixelJob*>(refcon);
    SampleRun& run = ThisThreadsRun();
    const uint32_t i = PlaceInRun<Fill>(job, run, x, y);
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

// An 8-bit run's mark for a pixel the gradient covers at full weight: none where the job's
// pixels may not be written from their bytes; apart from the host's own source pixel, the only
// case the common call writes itself, the source window's, so that the call tells them apart
// with the one byte it reads anyway.
constexpr uint32_t kFullWeightHostSource = 1;
constexpr uint32_t kFullWeightSourceWindow = 2;
// A 16-bit run's mark: the host's own source pixel, Normal blend (16-bit pixels take no dither).
constexpr uint32_t kFullWeight16 = 3;

RODAVEDA_PIXEL_INLINE bool IsFullWeight8(uint8_t mark) {
    return mark == kFullWeightHostSource || mark == kFullWeightSourceWindow;
}

RODAVEDA_PIXEL_INLINE uint32_t FullWeightMark8(const PixelJob& job) {
    if (job.normalBlend == 0 || job.settings.ditherEnabled) return 0;
    return job.settings.useSourceWindow ? kFullWeightSourceWindow : kFullWeightHostSource;
}

// Sample i of an 8-bit run as the host's colour bytes, and whether it covers at full weight.
RODAVEDA_PIXEL_INLINE void MarkBytes8(const PixelJob& job, uint32_t mark, SampleRun& run, int32_t i) {
    const PackedColor& g = run.samples[i];
    run.fullWeight[i] = static_cast<uint8_t>(AlphaOf(g) * job.settings.opacity == 1.0 ? mark : 0);
    run.colorBytes[i] = PackedBytes8(g) & ~uint32_t{0xff};
}

template <int32_t Geometry, int32_t Repeat>
[[gnu::noinline]] void FillSampleRun8(const PixelJob& job, SampleRun& run, A_long x, A_long y) {
    FillSampleRun<Geometry, Repeat>(job, run, x, y);
    const uint32_t mark = FullWeightMark8(job);
    for (int32_t i = 0; i < run.count; ++i) MarkBytes8(job, mark, run, i);
}

// What Shade8FromRun does not do itself: fill the run, read the source window, blend a pixel
// the gradient does not cover at full weight. Out of line, so that the common call keeps to a
// few registers and needs no stack frame.
template <auto Fill>
[[gnu::noinline]] PF_Err Shade8FromRunGeneral(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
    ++tGeneralPathEntries;
    const PixelJob& job = *static_cast<const PixelJob*>(refcon);
    SampleRun& run = ThisThreadsRun();
    const uint32_t i = PlaceInRun<Fill>(job, run, x, y);
    if (IsFullWeight8(run.fullWeight[i])) {
        WriteFullWeight8(run.colorBytes[i], FetchSource(job.settings, x, y, in), out);
        return PF_Err_NONE;
    }
    return ShadeWithSample(job.settings, job.normalBlend != 0, x, y, in, run.samples[i], out);
}

// A 16-bit pixel the gradient covers at full weight under Normal: its colour words with the
// source's alpha word (v / 32768 scaled back rounds to v, and a value past 1 is clamped to
// 32768), or nothing where the source has no alpha.
RODAVEDA_PIXEL_INLINE void WriteFullWeight16(uint64_t colorWords, const PF_Pixel16* src, PF_Pixel16* out) {
    const uint64_t alpha = src != nullptr ? std::min<uint32_t>(src->alpha, 32768) : 0;
    const uint64_t packed = alpha != 0 ? colorWords | alpha : 0;
    std::memcpy(out, &packed, sizeof packed);
}

// The common call of a run that keeps its pixels' bytes (8-bit) or words (16-bit): a pixel the
// run holds with the depth's mark Mark (full weight, the host's own source pixel) written from
// them; any other left to Rest.
template <uint32_t Mark, auto Rest, typename Pixel>
RODAVEDA_PIXEL_INLINE PF_Err ShadeFullWeightFromRun(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
    if (refcon == nullptr || out == nullptr) return PF_Err_NONE;
    const PixelJob& job = *static_cast<const PixelJob*>(refcon);
    const SampleRun* run = tSampleRunOfThread;
    const uint32_t i = static_cast<uint32_t>(x) - static_cast<uint32_t>(run->x0);
    if (RunHolds(*run, job, y, i) && run->fullWeight[i] == Mark) [[likely]] {
        if constexpr (std::is_same_v<Pixel, PF_Pixel8>) WriteFullWeight8(run->colorBytes[i], in, out);
        else WriteFullWeight16(run->colorWords[i], in, out);
        return PF_Err_NONE;
    }
    // The same arguments in the same registers: a jump.
    return Rest(refcon, x, y, in, out);
}

// 8-bit, sampled ahead by Fill, each pixel at full weight written from its bytes.
template <auto Fill>
PF_Err Shade8FromRun(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
    return ShadeFullWeightFromRun<kFullWeightHostSource, &Shade8FromRunGeneral<Fill>>(refcon, x, y, in, out);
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

// Quotients up to this many wedges times either part of a split wedge are exact: 13 bits.
constexpr double kWedgeQuotients = 4097.0;

// Exact when the remainder's first difference, which can exceed the wedge by the quotient times
// the low part, still fits the wedge's binade (as it does for every corner count "Form Points"
// can hold).
WedgeSplit SplitWedge(double wedge) {
    WedgeSplit w{wedge, 0.0, 0.0, false};
    if (!(wedge >= 1e-200 && wedge <= 1e200)) return w;
    uint64_t bits;
    std::memcpy(&bits, &wedge, sizeof bits);
    bits &= ~uint64_t{0x1fff};
    std::memcpy(&w.high, &bits, sizeof bits);
    w.low = wedge - w.high;
    int exponent;
    std::frexp(wedge, &exponent);
    w.exact = std::ldexp(1.0, exponent) - wedge > kWedgeQuotients * w.low;
    return w;
}

// ---------------------------------------------------------------------------------------
// Four pixels at a time. Where the processor has AVX2 (asked once at run time: every build,
// the Windows module too, targets the plain x86-64 baseline), runs work out their samples four
// lanes at a time, and at 8 and 16 bits their bytes or words from the samples. Each lane goes through the same
// IEEE operations in the same order as the one-pixel code; the target adds no fused
// multiply-add, so nothing can be contracted. A group of four that needs a step the lanes do
// not take (a root outside single precision's normal range, a bearing on the centre or beyond
// a turn, a Mirror or Cycle coordinate that is not finite, a pixel beside a seam that Cycle or
// an Angular turn softens) is sampled one pixel at a time.

// What a four-lane fill keeps beside the samples: nothing (float frames), or the host's 8-bit
// bytes or 16-bit words with their full-weight marks.
enum class RunPixels { Samples, Bytes8, Words16 };

#if RODAVEDA_WIDE_LANES

// Every shape under the three repeat modes (0, a value outside the list read from the record,
// stays one pixel at a time). Where Cycle or an Angular turn softens a seam, the lanes tell the
// pixels beside it and leave them to the one-pixel code.
template <int32_t Repeat>
constexpr bool SampleFourWide() {
    return Repeat == kRepeatCycle || Repeat == kRepeatMirror || Repeat == kRepeatConstant;
}

RODAVEDA_WIDE inline __m256d Splat(double v) {
    return _mm256_set1_pd(v);
}

// Along and Across in four lanes, dy's products given.
RODAVEDA_WIDE inline __m256d AlongFour(const RodavedaSettings& s, __m256d dx, __m256d dyCos) {
    return _mm256_sub_pd(_mm256_mul_pd(dx, Splat(s.sinAngle)), dyCos);
}

RODAVEDA_WIDE inline __m256d AcrossFour(const RodavedaSettings& s, __m256d dx, __m256d dySin) {
    return _mm256_add_pd(dySin, _mm256_mul_pd(dx, Splat(s.cosAngle)));
}

// How far each lane's r lies from the nearest whole number, where Cycle wraps the ramp.
RODAVEDA_WIDE inline __m256d WrapGapFour(__m256d r) {
    const __m256d frac = _mm256_sub_pd(r, _mm256_round_pd(r, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    return _mm256_blendv_pd(_mm256_sub_pd(Splat(1.0), frac), frac, _mm256_cmp_pd(frac, Splat(0.5), _CMP_LT_OQ));
}

// FastBearing in four lanes: the same branches taken as selections. False when a lane lies on
// the centre or too close to it for a bearing.
RODAVEDA_WIDE inline bool BearingFour(__m256d dx, __m256d dy, __m256d& p) {
    const __m256d sign = Splat(-0.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = Splat(1.0);
    const __m256d ax = _mm256_andnot_pd(sign, dx);
    const __m256d ay = _mm256_andnot_pd(sign, dy);
    if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_add_pd(ay, ax), Splat(1e-300), _CMP_LT_OQ)) != 0) return false;
    const __m256d swap = _mm256_cmp_pd(ax, ay, _CMP_GT_OQ);
    const __m256d z0 = _mm256_div_pd(_mm256_blendv_pd(ax, ay, swap), _mm256_blendv_pd(ay, ax, swap));
    const __m256d reduce = _mm256_cmp_pd(z0, Splat(kTanEighthPi), _CMP_GT_OQ);
    const __m256d z = _mm256_blendv_pd(z0, _mm256_div_pd(_mm256_sub_pd(one, z0), _mm256_add_pd(z0, one)), reduce);
    const __m256d q = _mm256_mul_pd(z, z);
    __m256d t = _mm256_sub_pd(_mm256_div_pd(q, Splat(9.0)), Splat(0.14285714285714285));
    t = _mm256_add_pd(_mm256_mul_pd(t, q), Splat(0.2));
    t = _mm256_sub_pd(_mm256_mul_pd(t, q), Splat(0.3333333333333333));
    t = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(t, q), one), z);
    t = _mm256_blendv_pd(t, _mm256_sub_pd(Splat(kQuarterPi), t), reduce);
    t = _mm256_blendv_pd(t, _mm256_sub_pd(Splat(kHalfPi), t), swap);
    t = _mm256_blendv_pd(t, _mm256_sub_pd(Splat(kPi), t), _mm256_cmp_pd(dy, zero, _CMP_GT_OQ));
    p = _mm256_blendv_pd(t, _mm256_xor_pd(t, sign), _mm256_cmp_pd(dx, zero, _CMP_NGE_UQ));
    return true;
}

// AngularCoordinate in four lanes. False when a lane's bearing needs the library's fmod (or is
// not a number), or lies on the centre.
RODAVEDA_WIDE inline bool AngularCoordinateFour(const RodavedaSettings& s, __m256d dx, __m256d dy, __m256d& r) {
    __m256d beta;
    if (!BearingFour(dx, dy, beta)) return false;
    beta = _mm256_sub_pd(beta, Splat(s.angle));
    if (s.counterClockwise) beta = _mm256_xor_pd(beta, Splat(-0.0));
    const __m256d u = _mm256_sub_pd(beta, Splat(s.sectorAngle * s.phase));
    const __m256d twoPi = Splat(kTwoPi);
    if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(Splat(-0.0), u), twoPi, _CMP_LT_OQ)) != 0xf) return false;
    const __m256d turn = _mm256_blendv_pd(u, _mm256_add_pd(u, twoPi), _mm256_cmp_pd(u, _mm256_setzero_pd(), _CMP_LT_OQ));
    r = _mm256_div_pd(turn, Splat(s.sectorAngle));
    return true;
}

// FastSqrtEstimate in four lanes, for values inside single precision's normal range.
RODAVEDA_WIDE inline __m256d SqrtEstimateFour(__m256d v) {
    const __m128 f = _mm256_cvtpd_ps(v);
    const __m128 e = _mm_rsqrt_ps(f);
    const __m128 m = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(f, _mm_set1_ps(0.5f)), e), e);
    return _mm256_cvtps_pd(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.5f), m), e), f));
}

// Whether a lane's value lies inside single precision's normal range, where the estimate serves.
RODAVEDA_WIDE inline __m256d InFloatRange(__m256d v) {
    return _mm256_and_pd(_mm256_cmp_pd(v, Splat(static_cast<double>(FLT_MIN)), _CMP_GE_OQ),
                         _mm256_cmp_pd(v, Splat(static_cast<double>(FLT_MAX)), _CMP_LE_OQ));
}

// Whether no lane of an Angular gradient is softened across the seam where its full turn
// closes, or under Cycle across a wrap of the ramp inside the turn, by SampleRodavedaOf's own
// tests: its exact early out, then for the lanes it does not clear, the rate against the gap.
// False too when such a lane's root is out of the estimate's range.
template <int32_t Repeat>
RODAVEDA_WIDE inline bool ClearOfClosingSeamFour(const RodavedaSettings& s, __m256d dx, __m256d dy, __m256d r) {
    // Under Cycle, first the wraps of the ramp inside the turn.
    __m256d wrap = Splat(1e30);
    if constexpr (Repeat == kRepeatCycle) {
        const __m256d n = _mm256_round_pd(_mm256_add_pd(r, Splat(0.5)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(n, _mm256_setzero_pd(), _CMP_GT_OQ),
                                             _mm256_cmp_pd(n, Splat(s.divisions), _CMP_LT_OQ));
        wrap = _mm256_blendv_pd(wrap, WrapGapFour(r), inside);
    }
    const __m256d e = _mm256_sub_pd(Splat(s.divisions), r);
    const __m256d m = _mm256_blendv_pd(e, r, _mm256_cmp_pd(e, r, _CMP_GT_OQ));
    const __m256d gap = _mm256_blendv_pd(wrap, m, _mm256_cmp_pd(wrap, m, _CMP_GT_OQ));
    const __m256d sector = Splat(s.sectorAngle);
    const __m256d clear = _mm256_cmp_pd(_mm256_mul_pd(gap, sector), Splat(0.5000001), _CMP_GT_OQ);
    if (_mm256_movemask_pd(clear) == 0xf) return true;
    // AngularRate: the distance, at least one pixel, times the sector angle, inverted.
    const __m256d q = _mm256_add_pd(_mm256_mul_pd(dy, dy), _mm256_mul_pd(dx, dx));
    if (_mm256_movemask_pd(_mm256_or_pd(clear, InFloatRange(q))) != 0xf) return false;
    const __m256d one = Splat(1.0);
    const __m256d dist = SqrtEstimateFour(q);
    const __m256d reach = _mm256_blendv_pd(one, dist, _mm256_cmp_pd(dist, one, _CMP_GT_OQ));
    const __m256d half = _mm256_mul_pd(Splat(0.5), _mm256_div_pd(one, _mm256_mul_pd(reach, sector)));
    const __m256d soften = _mm256_and_pd(_mm256_cmp_pd(half, gap, _CMP_GT_OQ), _mm256_cmp_pd(half, Splat(1e-12), _CMP_GT_OQ));
    return _mm256_movemask_pd(_mm256_andnot_pd(clear, soften)) == 0;
}

// PolygonCoordinate in four lanes for two corners: the band along the axis. More corners
// take PolygonCoordinatesFour's passes.
RODAVEDA_WIDE inline __m256d PolygonBandFour(const RodavedaSettings& s, __m256d dx, __m256d dySin) {
    return _mm256_sub_pd(_mm256_div_pd(_mm256_andnot_pd(Splat(-0.0), AcrossFour(s, dx, dySin)), Splat(s.size)),
                         Splat(s.phase));
}

// r of the four pixels whose centres lie dx and dy from the gradient's centre (dy's two
// products given), as ShapeCoordinateOf works it out. False when a lane needs a step the lanes
// do not take.
template <int32_t Geometry>
RODAVEDA_WIDE inline bool ShapeCoordinateFour(const RodavedaSettings& s, __m256d dx, __m256d dy, __m256d dyCos,
                                              __m256d dySin, __m256d& r) {
    if constexpr (Geometry == kGeometryAngular) return AngularCoordinateFour(s, dx, dy, r);
    if constexpr (Geometry == kGeometryPolygon) {
        r = PolygonBandFour(s, dx, dySin);
        return true;
    }
    const __m256d along = AlongFour(s, dx, dyCos);
    const __m256d size = Splat(s.size);
    const __m256d phase = Splat(s.phase);
    if constexpr (Geometry == kGeometryLinear) {
        r = _mm256_sub_pd(_mm256_add_pd(_mm256_div_pd(along, size), Splat(0.5)), phase);
        return true;
    } else {
        const __m256d across = AcrossFour(s, dx, dySin);
        const __m256d k = Splat(AspectDivisor(s));
        if constexpr (Geometry == kGeometryRectangle) {
            const __m256d a = _mm256_andnot_pd(Splat(-0.0), along);
            const __m256d b = _mm256_andnot_pd(Splat(-0.0), across);
            const __m256d byAxis = _mm256_sub_pd(_mm256_div_pd(a, size), phase);
            const __m256d byAcross = _mm256_sub_pd(_mm256_div_pd(_mm256_div_pd(b, k), size), phase);
            r = _mm256_blendv_pd(byAcross, byAxis, _mm256_cmp_pd(_mm256_mul_pd(k, a), b, _CMP_GE_OQ));
            return true;
        } else {
            const __m256d c = _mm256_div_pd(across, k);
            const __m256d q = _mm256_add_pd(_mm256_mul_pd(along, along), _mm256_mul_pd(c, c));
            if (_mm256_movemask_pd(InFloatRange(q)) != 0xf) return false;
            r = _mm256_sub_pd(_mm256_div_pd(SqrtEstimateFour(q), size), phase);
            return true;
        }
    }
}

// ExactFmod(r, y) in four lanes for y = 1 or 2: r - y trunc(r / y), every step exact for finite
// r (r / y is a power-of-two scale of a normal number, and the difference is a multiple of r's
// last place smaller than y; from 2^53 on, r is even and the difference 0). A zero result keeps
// the dividend's sign, as fmod's does; below y, r itself. False when a lane is not finite.
RODAVEDA_WIDE inline bool ExactFmodFour(__m256d r, double y, __m256d& m) {
    const __m256d sign = Splat(-0.0);
    const __m256d divisor = Splat(y);
    const __m256d magnitude = _mm256_andnot_pd(sign, r);
    if (_mm256_movemask_pd(_mm256_cmp_pd(magnitude, Splat(DBL_MAX), _CMP_LE_OQ)) != 0xf) return false;
    const __m256d quotient = _mm256_round_pd(_mm256_mul_pd(r, Splat(1.0 / y)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256d reduced = _mm256_sub_pd(r, _mm256_mul_pd(quotient, divisor));
    reduced = _mm256_blendv_pd(reduced, _mm256_and_pd(sign, r), _mm256_cmp_pd(reduced, _mm256_setzero_pd(), _CMP_EQ_OQ));
    m = _mm256_blendv_pd(reduced, r, _mm256_cmp_pd(magnitude, divisor, _CMP_LT_OQ));
    return true;
}

// ApplyRepeat and ApplyFalloff in four lanes. False when a Mirror or Cycle lane is not finite.
template <int32_t Repeat>
RODAVEDA_WIDE inline bool RepeatAndFalloffFour(int32_t falloff, __m256d r, __m256d& t) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = Splat(1.0);
    const __m256d two = Splat(2.0);
    if constexpr (Repeat == kRepeatConstant) {
        // NaN fails both tests and becomes 1.
        const __m256d below1 = _mm256_blendv_pd(one, r, _mm256_cmp_pd(r, one, _CMP_LT_OQ));
        t = _mm256_blendv_pd(below1, zero, _mm256_cmp_pd(r, zero, _CMP_LT_OQ));
    } else if constexpr (Repeat == kRepeatCycle) {
        __m256d m;
        if (!ExactFmodFour(r, 1.0, m)) return false;
        t = _mm256_blendv_pd(m, _mm256_add_pd(m, one), _mm256_cmp_pd(m, zero, _CMP_LT_OQ));
    } else {
        __m256d m;
        if (!ExactFmodFour(r, 2.0, m)) return false;
        m = _mm256_blendv_pd(m, _mm256_add_pd(m, two), _mm256_cmp_pd(m, zero, _CMP_LT_OQ));
        t = _mm256_blendv_pd(m, _mm256_sub_pd(two, m), _mm256_cmp_pd(m, one, _CMP_GT_OQ));
    }
    if (IsFalloffCurve(falloff)) {
        switch (falloff) {
        case kFalloffSmoothInOut:
            t = _mm256_mul_pd(_mm256_sub_pd(Splat(3.0), _mm256_add_pd(t, t)), _mm256_mul_pd(t, t));
            break;
        case kFalloffSmoothIn:
            t = _mm256_mul_pd(_mm256_mul_pd(t, t), _mm256_sub_pd(two, t));
            break;
        default:  // SmoothOut
            t = _mm256_mul_pd(t, _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, t), t), one));
            break;
        }
    }
    return true;
}

// Whether no lane of a Cycle gradient is softened across a seam where the ramp starts again, by
// SampleRodavedaOf's own test: half the rate across a pixel against the distance to the wrap.
// False too when an Ellipse lane's rate needs a root outside the estimate's range.
template <int32_t Geometry>
RODAVEDA_WIDE inline bool ClearOfRepeatSeamFour(const RodavedaSettings& s, __m256d dx, __m256d dyCos,
                                                __m256d dySin, __m256d r) {
    const __m256d gap = WrapGapFour(r);
    __m256d half;
    if constexpr (Geometry == kGeometryRectangle) {
        const __m256d sign = Splat(-0.0);
        const double k = AspectDivisor(s);
        const __m256d byAxis = _mm256_cmp_pd(_mm256_mul_pd(Splat(k), _mm256_andnot_pd(sign, AlongFour(s, dx, dyCos))),
                                             _mm256_andnot_pd(sign, AcrossFour(s, dx, dySin)), _CMP_GE_OQ);
        half = _mm256_mul_pd(Splat(0.5), _mm256_blendv_pd(Splat((1.0 / k) / s.size), Splat(1.0 / s.size), byAxis));
    } else if constexpr (Geometry == kGeometryEllipse) {
        // EllipseRate: the root of the offset stretched twice over the distance, or 1 / k too
        // near the centre for a direction. The coordinate's lanes refused any q outside the
        // estimate's range.
        const double k = AspectDivisor(s);
        const __m256d along = AlongFour(s, dx, dyCos);
        const __m256d c = _mm256_div_pd(AcrossFour(s, dx, dySin), Splat(k));
        const __m256d dist = SqrtEstimateFour(_mm256_add_pd(_mm256_mul_pd(along, along), _mm256_mul_pd(c, c)));
        const __m256d g = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(c, c), Splat(k * k)), _mm256_mul_pd(along, along));
        const __m256d direction = _mm256_cmp_pd(dist, Splat(1e-9), _CMP_GT_OQ);
        const __m256d noStretch = _mm256_cmp_pd(g, Splat(1e-300), _CMP_LT_OQ);
        const __m256d rooted = _mm256_andnot_pd(noStretch, direction);
        if (_mm256_movemask_pd(_mm256_andnot_pd(InFloatRange(g), rooted)) != 0) return false;
        const __m256d stretch = _mm256_div_pd(SqrtEstimateFour(_mm256_blendv_pd(Splat(1.0), g, rooted)), dist);
        const __m256d w0 = _mm256_blendv_pd(Splat(1.0 / k), _mm256_blendv_pd(stretch, _mm256_setzero_pd(), noStretch),
                                            direction);
        half = _mm256_mul_pd(Splat(0.5), _mm256_div_pd(w0, Splat(s.size)));
    } else if constexpr (Geometry == kGeometryPolygon) {
        half = Splat(0.5 * PolygonRate(s));
    } else {
        half = Splat(0.5 * (1.0 / s.size));
    }
    const __m256d soften = _mm256_and_pd(_mm256_cmp_pd(half, gap, _CMP_GT_OQ), _mm256_cmp_pd(half, Splat(1e-12), _CMP_GT_OQ));
    return _mm256_movemask_pd(soften) == 0;
}

// RampPositionOf in four lanes: the intervals and the fractions within them.
RODAVEDA_WIDE inline void RampPositionFour(int32_t falloff, __m256d t, __m128i& index, __m256d& fraction) {
    if (!IsFalloffCurve(falloff)) {
        // Every repeat mode leaves t in 0..1 (the lanes refused NaN) and the linear falloff
        // keeps it there: RampPositionInUnit.
        const __m256d pos = _mm256_mul_pd(t, Splat(1024.0));
        index = _mm_min_epi32(_mm256_cvttpd_epi32(pos), _mm_set1_epi32(kRampIntervals - 1));
        fraction = _mm256_sub_pd(pos, _mm256_cvtepi32_pd(index));
        return;
    }
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = Splat(1.0);
    const __m256d inUnit = _mm256_and_pd(_mm256_cmp_pd(t, zero, _CMP_GE_OQ), _mm256_cmp_pd(t, one, _CMP_LE_OQ));
    const __m256d above = _mm256_and_pd(_mm256_cmp_pd(t, one, _CMP_GT_OQ), _mm256_cmp_pd(t, Splat(DBL_MAX), _CMP_LE_OQ));
    // Lanes outside 0..1 convert a zero instead, so that every conversion is defined.
    const __m256d pos = _mm256_blendv_pd(zero, _mm256_mul_pd(t, Splat(1024.0)), inUnit);
    const __m128i whole = _mm_min_epi32(_mm256_cvttpd_epi32(pos), _mm_set1_epi32(kRampIntervals - 1));
    const __m256d wholeD = _mm256_cvtepi32_pd(whole);
    const __m256d last = Splat(static_cast<double>(kRampIntervals - 1));
    index = _mm256_cvttpd_epi32(_mm256_blendv_pd(_mm256_and_pd(above, last), wholeD, inUnit));
    fraction = _mm256_blendv_pd(_mm256_and_pd(above, one), _mm256_sub_pd(pos, wholeD), inUnit);
}

// The ramp's colour in lane Lane, as LookupRampAt gives it, in the host's order. The lane's
// fraction is spread from the register: read back from memory, a lane of a wide store waits.
template <int Lane>
RODAVEDA_WIDE inline __m256d LookupFour(const RampSpans& ramp, __m128i index, __m256d fraction) {
    const double* span = ramp.span[_mm_extract_epi32(index, Lane)];
    const __m256d f = _mm256_permute4x64_pd(fraction, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
    return _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(span + 4), f), _mm256_loadu_pd(span));
}

// Four bits spread to four bytes of 0 or 1, lowest bit first in memory.
constexpr std::array<uint32_t, 16> kByteOfEachBit = [] {
    std::array<uint32_t, 16> table{};
    for (uint32_t bits = 0; bits < 16; ++bits)
        for (uint32_t j = 0; j < 4; ++j) table[bits] |= ((bits >> j) & 1u) << (8 * j);
    return table;
}();

// PackedBytes8 of one colour, as four 32-bit channels.
RODAVEDA_WIDE inline __m128i ChannelsOf8(__m256d c) {
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(c, _mm256_setzero_pd()), Splat(1.0));
    return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(clamped, Splat(255.0)), Splat(0.5)));
}

// RoundUnit(c, 32768) of one colour, as four 32-bit channels.
RODAVEDA_WIDE inline __m128i ChannelsOf16(__m256d c) {
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(c, _mm256_setzero_pd()), Splat(1.0));
    return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(clamped, Splat(32768.0)), Splat(0.5)));
}

// Four pixels' channels as the run's colour words, alpha's word zero: the call puts the source's
// there.
RODAVEDA_WIDE inline void StoreColorWordsFour(SampleRun& run, int32_t i, __m128i c0, __m128i c1, __m128i c2,
                                              __m128i c3) {
    const __m128i noAlpha = _mm_set1_epi64x(static_cast<int64_t>(~uint64_t{0xffff}));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&run.colorWords[i]), _mm_and_si128(_mm_packus_epi32(c0, c1), noAlpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&run.colorWords[i + 2]),
                     _mm_and_si128(_mm_packus_epi32(c2, c3), noAlpha));
}

// Sample i of a 16-bit run as the host's colour words, and whether it covers at full weight.
RODAVEDA_WIDE inline void MarkWords16(const PixelJob& job, uint32_t mark, SampleRun& run, int32_t i) {
    const __m256d g = _mm256_loadu_pd(reinterpret_cast<const double*>(&run.samples[i]));
    run.fullWeight[i] = static_cast<uint8_t>(_mm256_cvtsd_f64(g) * job.settings.opacity == 1.0 ? mark : 0);
    const __m128i channels = ChannelsOf16(g);
    run.colorWords[i] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi32(channels, channels))) &
                        ~uint64_t{0xffff};
}

// The job's mark for a 16-bit pixel at full weight: only the common call's case, the host's own
// source pixel under Normal, is marked.
RODAVEDA_PIXEL_INLINE uint32_t FullWeightMark16(const PixelJob& job) {
    return job.normalBlend != 0 && !job.settings.useSourceWindow ? kFullWeight16 : 0;
}

// Sample i's bytes or words and mark, as the fill keeps them.
template <RunPixels Kept>
RODAVEDA_WIDE inline void MarkPixel(const PixelJob& job, uint32_t mark, SampleRun& run, int32_t i) {
    if constexpr (Kept == RunPixels::Bytes8) MarkBytes8(job, mark, run, i);
    else if constexpr (Kept == RunPixels::Words16) MarkWords16(job, mark, run, i);
}

// Four pixels' channels, packed, stored as the run's colour bytes with alpha's byte zero: the
// call puts the source's there.
RODAVEDA_WIDE inline void StoreColorBytesFour(SampleRun& run, int32_t i, __m128i channels01, __m128i channels23) {
    const __m128i bytes = _mm_packus_epi16(channels01, channels23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&run.colorBytes[i]),
                     _mm_and_si128(bytes, _mm_set1_epi32(static_cast<int32_t>(~uint32_t{0xff}))));
}

// dx of pixels x + i .. x + i + 3, each x an integer and exact as a double.
RODAVEDA_WIDE inline __m256d OffsetsFour(const RodavedaSettings& s, A_long x, int32_t i) {
    const double x0 = static_cast<double>(x) + i;
    return _mm256_sub_pd(_mm256_add_pd(_mm256_set_pd(x0 + 3.0, x0 + 2.0, x0 + 1.0, x0), Splat(0.5)), Splat(s.centerX));
}

// The coordinates of a run's whole groups of four, and whether each group's lanes hold them (a
// group that does not is sampled one pixel at a time). Returns where the whole groups end.
template <int32_t Geometry, int32_t Repeat>
RODAVEDA_WIDE inline int32_t CoordinatesFour(const RodavedaSettings& s, A_long x, double dy, int32_t n,
                                             double* coordinate, bool* laneGroup) {
    const __m256d dyCos = Splat(dy * s.cosAngle);
    const __m256d dySin = Splat(dy * s.sinAngle);
    const __m256d dyFour = Splat(dy);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d dx = OffsetsFour(s, x, i);
        __m256d r = _mm256_setzero_pd();
        bool lanes = ShapeCoordinateFour<Geometry>(s, dx, dyFour, dyCos, dySin, r);
        if constexpr (Geometry == kGeometryAngular) {
            lanes = lanes && ClearOfClosingSeamFour<Repeat>(s, dx, dyFour, r);
        } else if constexpr (Repeat == kRepeatCycle) {
            lanes = lanes && ClearOfRepeatSeamFour<Geometry>(s, dx, dyCos, dySin, r);
        }
        _mm256_store_pd(coordinate + i, r);
        laneGroup[i / 4] = lanes;
    }
    return i;
}

// fmod(x, wedge) in four lanes for |x| up to kWedgeQuotients - 1 wedges, exact as fmod is: the
// quotient rounded toward zero is the whole one or one more (rounding cannot pass a whole
// number), so the remainder is x less quotient times the two parts of the wedge, a wedge added
// back where it came out negative; each step's exact result fits, so it is what each step gives.
// A zero keeps the dividend's sign. False when a lane lies beyond that range or is not finite.
RODAVEDA_WIDE inline bool WedgeFmodFour(const WedgeSplit& w, __m256d x, __m256d& m) {
    const __m256d sign = Splat(-0.0);
    const __m256d ax = _mm256_andnot_pd(sign, x);
    const __m256d wedge = Splat(w.wedge);
    if (_mm256_movemask_pd(_mm256_cmp_pd(ax, Splat((kWedgeQuotients - 1.0) * w.wedge), _CMP_LE_OQ)) != 0xf)
        return false;
    const __m256d quotient = _mm256_round_pd(_mm256_div_pd(ax, wedge), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256d b = _mm256_sub_pd(_mm256_sub_pd(ax, _mm256_mul_pd(quotient, Splat(w.high))),
                              _mm256_mul_pd(quotient, Splat(w.low)));
    b = _mm256_blendv_pd(b, _mm256_add_pd(b, wedge), _mm256_cmp_pd(b, _mm256_setzero_pd(), _CMP_LT_OQ));
    m = _mm256_or_pd(b, _mm256_and_pd(sign, x));
    return true;
}

// CoordinatesFour for a Polygon of more than two corners, in three passes so that only the
// middle one calls out: the distances and the angles off each edge's normal in lanes, the
// library's cosine (whose digits the frame keeps) pixel by pixel, then the coordinates in lanes.
template <int32_t Repeat>
RODAVEDA_WIDE inline int32_t PolygonCoordinatesFour(const RodavedaSettings& s, const WedgeSplit& w, A_long x, double dy,
                                                    int32_t n, double* coordinate, bool* laneGroup) {
    const __m256d dyFour = Splat(dy);
    const bool scaled = s.halfCornerCos > 1e-12;
    alignas(32) double distance[kRunLength];
    bool inLanes[kRunLength / 4];  // whether the group's angle off the normal came from the lanes
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d dx = OffsetsFour(s, x, i);
        const __m256d q = _mm256_add_pd(_mm256_mul_pd(dyFour, dyFour), _mm256_mul_pd(dx, dx));
        __m256d beta = _mm256_setzero_pd();
        laneGroup[i / 4] = _mm256_movemask_pd(InFloatRange(q)) == 0xf && BearingFour(dx, dyFour, beta);
        const __m256d turn = _mm256_sub_pd(beta, Splat(s.angle));
        __m256d gamma = turn;
        inLanes[i / 4] = w.exact && WedgeFmodFour(w, turn, gamma);
        gamma = _mm256_blendv_pd(gamma, _mm256_add_pd(gamma, Splat(w.wedge)),
                                 _mm256_cmp_pd(gamma, _mm256_setzero_pd(), _CMP_LT_OQ));
        _mm256_store_pd(coordinate + i, inLanes[i / 4] ? _mm256_sub_pd(gamma, Splat(s.halfCornerAngle)) : turn);
        _mm256_store_pd(distance + i, SqrtEstimateFour(q));
    }
    const int32_t groupEnd = i;
    if (scaled) {
        for (int32_t j = 0; j < groupEnd; ++j) {
            if (!laneGroup[j / 4]) continue;
            const double off = inLanes[j / 4] ? coordinate[j] : PolygonOffNormal(s, coordinate[j]);
            coordinate[j] = std::cos(off);
        }
    }
    for (i = 0; i < groupEnd; i += 4) {
        const __m256d dist = _mm256_load_pd(distance + i);
        const __m256d d =
            scaled ? _mm256_div_pd(_mm256_mul_pd(_mm256_load_pd(coordinate + i), dist), Splat(s.halfCornerCos)) : dist;
        const __m256d r = _mm256_sub_pd(_mm256_div_pd(d, Splat(s.size)), Splat(s.phase));
        if constexpr (Repeat == kRepeatCycle) {
            const __m256d zero = _mm256_setzero_pd();
            laneGroup[i / 4] = laneGroup[i / 4] && ClearOfRepeatSeamFour<kGeometryPolygon>(s, zero, zero, zero, r);
        }
        _mm256_store_pd(coordinate + i, r);
    }
    return groupEnd;
}

// Whether every pixel of a run of n from x lies beyond the far end of the ramp for an Ellipse,
// Rectangle or Polygon: the shape's distance at the run's middle, less what it can change over
// half the run (at most `reach` per pixel: the across term is stretched by 1 / k), still beyond the end with room to spare for the
// estimated root (within 1e-5) and every rounding before it. With phase at or below -1 every
// distance is beyond the end.
template <int32_t Geometry>
RODAVEDA_PIXEL_INLINE bool RunBeyondFarEnd(const PixelJob& job, A_long x, double dy, int32_t n) {
    const RodavedaSettings& s = job.settings;
    const double k = AspectDivisor(s);
    if (!(std::isfinite(s.centerX) && std::isfinite(dy) && std::isfinite(s.sinAngle) && std::isfinite(s.cosAngle) &&
          std::isfinite(s.size) && s.size > 0.0 && std::isfinite(s.phase) && std::isfinite(k)))
        return false;
    const double half = 0.5 * static_cast<double>(n - 1);
    const double dx = static_cast<double>(x) + half + 0.5 - s.centerX;
    const double along = dx * s.sinAngle - dy * s.cosAngle;
    const double across = dy * s.sinAngle + dx * s.cosAngle;
    double d = 0.0;
    double reach = 1.0;
    if constexpr (Geometry == kGeometryEllipse) {
        d = std::hypot(along, across / k);
        reach = std::max(1.0, 1.0 / k);
    } else if constexpr (Geometry == kGeometryRectangle) {
        d = std::max(std::fabs(along), std::fabs(across) / k);
        reach = std::max(1.0, 1.0 / k);
    } else if (s.pointCount <= 2) {
        d = std::fabs(across);
    } else {
        if (!job.polygonOutsideCircle) return false;
        d = std::hypot(dx, dy);
    }
    const double spread = reach * half;
    const double slack = 1e-5 * (d + spread) + 1e-12 * reach * (std::fabs(dx) + std::fabs(dy) + spread);
    const double end = std::max(0.0, 1.0 + s.phase) * (1.0 + 1e-9) * s.size;
    return d - spread - slack >= end && d + spread < 1e18;
}

// Whether every pixel of a Linear run of n from x lies beyond one and the same end of the
// ramp, so that Constant gives each the same t. With the record's constants finite (the size not
// zero) every step of LinearCoordinate from x on is a rounded monotone function of the one
// before and none can give NaN, so the coordinate runs one way along the row: beyond an end at
// the run's first and last pixels, it is beyond it at every pixel between.
RODAVEDA_PIXEL_INLINE bool LinearRunBeyondOneEnd(const RodavedaSettings& s, A_long x, double dy, int32_t n) {
    if (!(std::isfinite(s.centerX) && std::isfinite(s.sinAngle) && std::isfinite(dy * s.cosAngle) &&
          std::isfinite(s.size) && s.size != 0.0 && std::isfinite(s.phase)))
        return false;
    const double first = LinearCoordinate(s, static_cast<double>(x) + 0.5 - s.centerX, dy);
    const double last = LinearCoordinate(s, static_cast<double>(x) + (n - 1) + 0.5 - s.centerX, dy);
    return (first < 0.0 && last < 0.0) || (first >= 1.0 && last >= 1.0);
}

static_assert(kRunLength % 8 == 0, "a run's bytes are stored eight and its words four at a time");

// A run of one colour: the first pixel's sample, bytes or words and mark in every place of the
// run (the places past its count are never read).
template <int32_t Geometry, int32_t Repeat, RunPixels Kept>
RODAVEDA_WIDE inline void FillFlatRun(const PixelJob& job, uint32_t mark, SampleRun& run, A_long x, A_long y) {
    run.samples[0] = SampleRodavedaOf<Geometry, Repeat>(job.settings, job.ramp, x, y);
    const __m256d g = _mm256_loadu_pd(reinterpret_cast<const double*>(&run.samples[0]));
    for (int32_t j = 1; j < kRunLength; ++j) _mm256_storeu_pd(reinterpret_cast<double*>(&run.samples[j]), g);
    MarkPixel<Kept>(job, mark, run, 0);
    if constexpr (Kept == RunPixels::Bytes8) {
        const __m256i bytes = _mm256_set1_epi32(static_cast<int32_t>(run.colorBytes[0]));
        for (int32_t j = 0; j < kRunLength; j += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(&run.colorBytes[j]), bytes);
    } else if constexpr (Kept == RunPixels::Words16) {
        const __m256i words = _mm256_set1_epi64x(static_cast<int64_t>(run.colorWords[0]));
        for (int32_t j = 0; j < kRunLength; j += 4) _mm256_storeu_si256(reinterpret_cast<__m256i*>(&run.colorWords[j]), words);
    }
    if constexpr (Kept != RunPixels::Samples) std::memset(run.fullWeight, run.fullWeight[0], sizeof run.fullWeight);
}

// A run's samples four at a time, and the bytes or words and marks the depth keeps (Kept).
template <int32_t Geometry, int32_t Repeat, RunPixels Kept>
[[gnu::noinline]] RODAVEDA_WIDE void FillSampleRunFour(const PixelJob& job, SampleRun& run, A_long x, A_long y) {
    if constexpr (Kept == RunPixels::Samples) std::memset(run.fullWeight, 0, sizeof run.fullWeight);  // as FillSampleRun
    const int32_t n = RunLengthAt(job, run, x, y);
    const RodavedaSettings& s = job.settings;
    const uint32_t mark = Kept == RunPixels::Words16 ? FullWeightMark16(job) : FullWeightMark8(job);
    const double dy = static_cast<double>(y) + 0.5 - s.centerY;
    // A stretch of a row beyond an end of a Constant ramp is one colour: sampled once.
    if constexpr (Repeat == kRepeatConstant && Geometry != kGeometryAngular) {
        bool flat;
        if constexpr (Geometry == kGeometryLinear) flat = LinearRunBeyondOneEnd(s, x, dy, n);
        else flat = RunBeyondFarEnd<Geometry>(job, x, dy, n);
        if (flat) {
            FillFlatRun<Geometry, Repeat, Kept>(job, mark, run, x, y);
            MarkRun(job, run, x, y, n);
            return;
        }
    }
    // Two passes: every group's coordinate first, then the colours. The first makes no call
    // (Polygon's cosine aside, kept to a pass of its own), so its constants stay in registers
    // and the processor overlaps the long divisions of several groups; sharing a loop with the
    // one-pixel fallback's call, each group waited on its own (a third off Angular frames, a
    // quarter off Linear ones).
    alignas(32) double coordinate[kRunLength];
    bool laneGroup[kRunLength / 4];  // whether the group's lanes hold its coordinate
    int32_t groupEnd;
    if constexpr (Geometry == kGeometryPolygon) {
        groupEnd = s.pointCount > 2 ? PolygonCoordinatesFour<Repeat>(s, job.wedge, x, dy, n, coordinate, laneGroup)
                                    : CoordinatesFour<Geometry, Repeat>(s, x, dy, n, coordinate, laneGroup);
    } else {
        groupEnd = CoordinatesFour<Geometry, Repeat>(s, x, dy, n, coordinate, laneGroup);
    }
    int32_t i = 0;
    for (; i < groupEnd; i += 4) {
        __m256d t;
        if (!laneGroup[i / 4] || !RepeatAndFalloffFour<Repeat>(s.falloff, _mm256_load_pd(coordinate + i), t)) {
            for (int32_t j = i; j < i + 4; ++j) {
                run.samples[j] = SampleRodavedaOf<Geometry, Repeat>(s, job.ramp, x + j, y);
                MarkPixel<Kept>(job, mark, run, j);
            }
            continue;
        }
        __m128i index;
        __m256d fraction;
        RampPositionFour(s.falloff, t, index, fraction);
        // Four lanes at one place on the ramp (beyond the ends of a Constant gradient, say) have
        // one colour: looked up and converted once. The fractions are compared bit for bit.
        const bool oneIndex = _mm_movemask_epi8(_mm_cmpeq_epi32(index, _mm_shuffle_epi32(index, 0))) == 0xffff;
        const __m256i fractionBits = _mm256_castpd_si256(fraction);
        const bool oneFraction =
            _mm256_movemask_epi8(_mm256_cmpeq_epi64(fractionBits, _mm256_permute4x64_epi64(fractionBits, 0))) == -1;
        if (oneIndex && oneFraction) {
            const __m256d g = LookupFour<0>(job.ramp, index, fraction);
            for (int32_t j = 0; j < 4; ++j) _mm256_storeu_pd(reinterpret_cast<double*>(&run.samples[i + j]), g);
            if constexpr (Kept == RunPixels::Samples) continue;
            const uint32_t fullWeight = _mm256_cvtsd_f64(g) * s.opacity == 1.0 ? 0x01010101u * mark : 0u;
            std::memcpy(&run.fullWeight[i], &fullWeight, sizeof fullWeight);
            if constexpr (Kept == RunPixels::Bytes8) {
                const __m128i channels = _mm_packs_epi32(ChannelsOf8(g), ChannelsOf8(g));
                StoreColorBytesFour(run, i, channels, channels);
            } else {
                const __m128i channels = ChannelsOf16(g);
                StoreColorWordsFour(run, i, channels, channels, channels, channels);
            }
            continue;
        }
        const __m256d g[4] = {LookupFour<0>(job.ramp, index, fraction), LookupFour<1>(job.ramp, index, fraction),
                              LookupFour<2>(job.ramp, index, fraction), LookupFour<3>(job.ramp, index, fraction)};
        for (int32_t j = 0; j < 4; ++j) _mm256_storeu_pd(reinterpret_cast<double*>(&run.samples[i + j]), g[j]);
        if constexpr (Kept == RunPixels::Samples) continue;
        // Alpha times "Opacity" exactly 1, the four alphas side by side.
        const __m256d alphas = _mm256_insertf128_pd(
            _mm256_castpd128_pd256(_mm_unpacklo_pd(_mm256_castpd256_pd128(g[0]), _mm256_castpd256_pd128(g[1]))),
            _mm_unpacklo_pd(_mm256_castpd256_pd128(g[2]), _mm256_castpd256_pd128(g[3])), 1);
        const int full = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_mul_pd(alphas, Splat(s.opacity)), Splat(1.0), _CMP_EQ_OQ));
        const uint32_t fullWeight = kByteOfEachBit[full] * mark;
        std::memcpy(&run.fullWeight[i], &fullWeight, sizeof fullWeight);
        if constexpr (Kept == RunPixels::Bytes8) {
            StoreColorBytesFour(run, i, _mm_packs_epi32(ChannelsOf8(g[0]), ChannelsOf8(g[1])),
                                _mm_packs_epi32(ChannelsOf8(g[2]), ChannelsOf8(g[3])));
        } else {
            StoreColorWordsFour(run, i, ChannelsOf16(g[0]), ChannelsOf16(g[1]), ChannelsOf16(g[2]), ChannelsOf16(g[3]));
        }
    }
    for (; i < n; ++i) {
        run.samples[i] = SampleRodavedaOf<Geometry, Repeat>(s, job.ramp, x + i, y);
        MarkPixel<Kept>(job, mark, run, i);
    }
    MarkRun(job, run, x, y, n);
}

// What the calls below do not do themselves, out of line for the same reason as
// Shade8FromRunGeneral: fill the run, read the source window, blend other than Normal.
template <typename Pixel, auto Fill>
[[gnu::noinline]] PF_Err ShadeFromRunGeneral(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
    ++tGeneralPathEntries;
    return ShadeFromRun<Pixel, Fill>(refcon, x, y, in, out);
}

// The pixel's sample when this thread's run holds it and the call blends it under Normal with
// the host's own source pixel; null otherwise.
RODAVEDA_PIXEL_INLINE const PackedColor* NormalSampleInRun(const PixelJob& job, A_long x, A_long y) {
    const SampleRun* run = tSampleRunOfThread;
    const uint32_t i = static_cast<uint32_t>(x) - static_cast<uint32_t>(run->x0);
    return RunHolds(*run, job, y, i) && job.normalBlend != 0 && !job.settings.useSourceWindow ? &run->samples[i] : nullptr;
}

// BlendNormalPacked on the four channels at once, alpha, red, green, blue, as the host keeps
// them: the same operations in every lane, alpha then put back as the layer's.
RODAVEDA_WIDE inline __m256d BlendNormalFour(__m256d source, const PackedColor& sample, double opacity) {
    const __m256d g = _mm256_loadu_pd(reinterpret_cast<const double*>(&sample));
    const double k = _mm256_cvtsd_f64(g) * opacity;
    const __m256d blended = _mm256_add_pd(_mm256_mul_pd(Splat(1.0 - k), source), _mm256_mul_pd(g, Splat(k)));
    return _mm256_blend_pd(blended, source, 0x1);
}

// A float pixel from a four-lane run under Normal, as ShadeWithSample writes it.
template <auto Fill>
RODAVEDA_WIDE PF_Err ShadeFloatFromRunFour(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out) {
    if (refcon == nullptr || out == nullptr) return PF_Err_NONE;
    const PackedColor* g = NormalSampleInRun(*static_cast<const PixelJob*>(refcon), x, y);
    if (g == nullptr) [[unlikely]] return ShadeFromRunGeneral<PF_PixelFloat, Fill>(refcon, x, y, in, out);
    // Widening is exact.
    const __m256d source = in != nullptr ? _mm256_cvtps_pd(_mm_loadu_ps(&in->alpha)) : _mm256_setzero_pd();
    const double opacity = static_cast<const PixelJob*>(refcon)->settings.opacity;
    const __m128 c = _mm256_cvtpd_ps(BlendNormalFour(source, *g, opacity));
    // A result without coverage carries no colour either.
    _mm_storeu_ps(&out->alpha, _mm256_cvtsd_f64(source) > 0.0 ? c : _mm_setzero_ps());
    return PF_Err_NONE;
}

// A 16-bit pixel from a four-lane run under Normal: widened and scaled exactly as ToPacked
// does, rounded as WritePixel does (at full weight the blend gives the sample itself, but for a
// zero's sign, which an integer cannot show). Out of line, as Shade8FromRunGeneral.
template <auto Fill>
[[gnu::noinline]] RODAVEDA_WIDE PF_Err Shade16FromRunBlended(void* refcon, A_long x, A_long y, PF_Pixel16* in,
                                                             PF_Pixel16* out) {
    const PackedColor* g = NormalSampleInRun(*static_cast<const PixelJob*>(refcon), x, y);
    if (g == nullptr) [[unlikely]] return ShadeFromRunGeneral<PF_Pixel16, Fill>(refcon, x, y, in, out);
    __m256d source = _mm256_setzero_pd();
    if (in != nullptr) {
        const __m128i argb = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)));
        source = _mm256_mul_pd(_mm256_cvtepi32_pd(argb), Splat(1.0 / 32768.0));
    }
    const double opacity = static_cast<const PixelJob*>(refcon)->settings.opacity;
    const __m256d c = BlendNormalFour(source, *g, opacity);
    // RoundUnit in every lane: NaN and below 0 to 0, above 1 to 1, scaled, the half added.
    const __m256d unit = _mm256_min_pd(_mm256_max_pd(c, _mm256_setzero_pd()), Splat(1.0));
    const __m128i v = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(unit, Splat(32768.0)), Splat(0.5)));
    const __m128i packed = _mm256_cvtsd_f64(source) > 0.0 ? _mm_packus_epi32(v, v) : _mm_setzero_si128();
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    return PF_Err_NONE;
}

// 16-bit, sampled ahead by Fill, each pixel at full weight written from its words.
template <auto Fill>
PF_Err Shade16FromRunFour(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
    return ShadeFullWeightFromRun<kFullWeight16, &Shade16FromRunBlended<Fill>>(refcon, x, y, in, out);
}

bool HasFourWideLanes() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

#else

template <int32_t>
constexpr bool SampleFourWide() {
    return false;
}

template <int32_t Geometry, int32_t Repeat, RunPixels Kept>
void FillSampleRunFour(const PixelJob& job, SampleRun& run, A_long x, A_long y) {
    if constexpr (Kept == RunPixels::Bytes8) FillSampleRun8<Geometry, Repeat>(job, run, x, y);
    else FillSampleRun<Geometry, Repeat>(job, run, x, y);
}

template <auto Fill>
PF_Err ShadeFloatFromRunFour(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out) {
    return ShadeFromRun<PF_PixelFloat, Fill>(refcon, x, y, in, out);
}

template <auto Fill>
PF_Err Shade16FromRunFour(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
    return ShadeFromRun<PF_Pixel16, Fill>(refcon, x, y, in, out);
}

bool HasFourWideLanes() {
    return false;
}

#endif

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
PixelPath<Pixel> ChoosePixelPath(const RodavedaSettings& s, bool fourWide) {
    const bool plain8 = IsNormalBlend(s) && !s.ditherEnabled && !s.useSourceWindow;
    return WithGeometry(s.geometry, [&](auto g) {
        return WithRepeat(s.repeatMode, [&](auto r) -> PixelPath<Pixel> {
            constexpr int32_t kShape = decltype(g)::value;
            constexpr int32_t kRepeat = decltype(r)::value;
            constexpr bool ahead = SampleAhead<Pixel, kShape>();
            constexpr bool four = SampleFourWide<kRepeat>();
            if constexpr (four) {
                // Four lanes make sampling ahead pay for Linear and Rectangle too.
                if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
                    if (fourWide) return &Shade8FromRun<&FillSampleRunFour<kShape, kRepeat, RunPixels::Bytes8>>;
                } else if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
                    if (fourWide) return &ShadeFloatFromRunFour<&FillSampleRunFour<kShape, kRepeat, RunPixels::Samples>>;
                } else {
                    if (fourWide) return &Shade16FromRunFour<&FillSampleRunFour<kShape, kRepeat, RunPixels::Words16>>;
                }
            }
            if constexpr (std::is_same_v<Pixel, PF_Pixel8> && ahead) {
                return &Shade8FromRun<&FillSampleRun8<kShape, kRepeat>>;
            } else if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
                if (plain8) return &Shade8Plain<kShape, kRepeat>;
                return &ShadeSampled<Pixel, kShape, kRepeat>;
            } else if constexpr (ahead) {
                return &ShadeFromRun<Pixel, &FillSampleRun<kShape, kRepeat>>;
            } else {
                return &ShadeSampled<Pixel, kShape, kRepeat>;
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

void LimitSampleLanes(SampleLanes lanes) {
    gLaneLimit.store(lanes, std::memory_order_relaxed);
}

void PreparePixelJob(PixelJob& job, const RodavedaSettings& settings, int32_t rowWidth, SampleLanes lanes) {
    const bool fourWide = lanes == SampleLanes::Widest &&
                          gLaneLimit.load(std::memory_order_relaxed) == SampleLanes::Widest && HasFourWideLanes();
    job.settings = settings;
    job.rowWidth = rowWidth > 0 ? rowWidth : 0;
    job.serial = gNextJobSerial.fetch_add(1, std::memory_order_relaxed);
    FillRampSpans(job.ramp, settings.ramp);
    job.normalBlend = IsNormalBlend(settings) ? 1 : 0;
    job.wedge = SplitWedge(settings.halfCornerAngle + settings.halfCornerAngle);
    job.polygonOutsideCircle = settings.pointCount > 2 && settings.halfCornerCos >= 0.25 &&
                               settings.halfCornerAngle > 0.0 && settings.halfCornerAngle < kHalfPi &&
                               settings.halfCornerCos == std::cos(settings.halfCornerAngle);
    job.shade8 = ChoosePixelPath<PF_Pixel8>(settings, fourWide);
    job.shade16 = ChoosePixelPath<PF_Pixel16>(settings, fourWide);
    job.shadeFloat = ChoosePixelPath<PF_PixelFloat>(settings, fourWide);
}

uint64_t GeneralPathEntriesOnThisThread() {
    return tGeneralPathEntries;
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

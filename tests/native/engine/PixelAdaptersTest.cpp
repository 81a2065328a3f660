#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/Compositing.h"
#include "engine/PixelAdapters.h"
#include "tests/native/engine/EngineFixtures.h"

namespace rodaveda {
namespace {

using test::FillConstantRamp;
using test::MakeSettings;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// "None" over an opaque source writes the ramp colour itself, so a constant ramp puts an
// exact working value in front of each depth's conversion.
std::unique_ptr<RodavedaSettings> PassThrough(double value, double alpha = 1.0) {
    auto s = MakeSettings();
    s->blendKind = BLEND_KIND_NONE;
    FillConstantRamp(s->ramp, value, value, value, alpha);
    return s;
}

// Shades one pixel through a pixel job prepared from `s` (as the host's iteration does, with
// a row long enough for a run of samples) and through the record's general path; the two must
// agree to the byte.
template <typename Pixel, typename JobFn, typename RecordFn>
Pixel ShadeBoth(const RodavedaSettings& s, Pixel in, A_long x, A_long y, JobFn jobFn, RecordFn recordFn) {
    const auto job = std::make_unique<PixelJob>();
    PreparePixelJob(*job, s, x >= 0 && x < INT32_MAX - 8 ? x + 8 : 0);
    Pixel out{1, 2, 3, 4};
    EXPECT_EQ(jobFn(job.get(), x, y, &in, &out), PF_Err_NONE);
    Pixel general{1, 2, 3, 4};
    EXPECT_EQ(recordFn(s, x, y, &in, &general), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(&out, &general, sizeof out), 0) << "job and record differ at " << x << "," << y;
    return out;
}

PF_Pixel8 Shade8(const RodavedaSettings& s, PF_Pixel8 in, A_long x = 0, A_long y = 0) {
    return ShadeBoth(s, in, x, y, ShadePixel8, ShadeRecordPixel8);
}

PF_Pixel16 Shade16(const RodavedaSettings& s, PF_Pixel16 in, A_long x = 0, A_long y = 0) {
    return ShadeBoth(s, in, x, y, ShadePixel16, ShadeRecordPixel16);
}

PF_PixelFloat ShadeFloat(const RodavedaSettings& s, PF_PixelFloat in, A_long x = 0, A_long y = 0) {
    return ShadeBoth(s, in, x, y, ShadePixelFloat, ShadeRecordPixelFloat);
}

const PF_Pixel8 kOpaque8{255, 0, 0, 0};
const PF_Pixel16 kOpaque16{32768, 0, 0, 0};
const PF_PixelFloat kOpaqueFloat{1.0f, 0.0f, 0.0f, 0.0f};

// ---------------------------------------------------------------------------------------
// Rounding and clamping per depth.

TEST(PixelAdapters, EightBitRoundsHalfUpAndClamps) {
    struct Case { double v; int want; };
    // 0.998 scales to 254.49 and stays 254; 0.999 scales to 254.745 and becomes 255.
    const Case cases[] = {{0.5, 128}, {0.998, 254}, {0.999, 255}, {-0.2, 0}, {1.3, 255}, {0.0, 0},
                          {1.0, 255}, {127.49 / 255.0, 127}, {127.5 / 255.0 + 1e-12, 128}, {kNaN, 0}};
    for (const Case& c : cases) {
        auto s = PassThrough(c.v);
        const PF_Pixel8 out = Shade8(*s, kOpaque8);
        EXPECT_EQ(out.red, c.want) << c.v;
        EXPECT_EQ(out.blue, c.want) << c.v;
        EXPECT_EQ(out.alpha, 255);
    }
}

TEST(PixelAdapters, SixteenBitUsesTheHalfRange) {
    struct Case { double v; int want; };
    const Case cases[] = {{1.0, 32768}, {0.5, 16384}, {1.2, 32768}, {-3.0, 0}, {0.25, 8192},
                          {1.0 / 65536.0, 1}, {0.99999 / 65536.0, 0}, {kNaN, 0}};
    for (const Case& c : cases) {
        auto s = PassThrough(c.v);
        const PF_Pixel16 out = Shade16(*s, kOpaque16);
        EXPECT_EQ(out.green, c.want) << c.v;
        EXPECT_EQ(out.alpha, 32768);
    }
}

TEST(PixelAdapters, FloatNarrowsWithoutClamping) {
    for (double v : {1.7, -0.1, 0.3, 1e30, 1e300}) {
        auto s = PassThrough(v);
        const PF_PixelFloat out = ShadeFloat(*s, kOpaqueFloat);
        EXPECT_EQ(out.red, static_cast<float>(v)) << v;
        EXPECT_EQ(out.alpha, 1.0f);
    }
    auto s = PassThrough(kNaN);
    EXPECT_TRUE(std::isnan(ShadeFloat(*s, kOpaqueFloat).red));
}

TEST(PixelAdapters, SourceRoundTripsAtEveryDepthWhenTheGradientHasNoWeight) {
    // Normal at weight 0 returns the source: the conversions in and out are inverse.
    auto s = MakeSettings();
    s->opacity = 0.0;
    for (int v = 0; v < 256; ++v) {
        const PF_Pixel8 in{255, static_cast<A_u_char>(v), static_cast<A_u_char>(255 - v), static_cast<A_u_char>(v)};
        const PF_Pixel8 out = Shade8(*s, in);
        EXPECT_EQ(out.red, in.red);
        EXPECT_EQ(out.green, in.green);
        EXPECT_EQ(out.alpha, 255);
    }
    for (int v = 0; v <= 32768; ++v) {
        const PF_Pixel16 in{32768, static_cast<A_u_short>(v), static_cast<A_u_short>(32768 - v), 0};
        const PF_Pixel16 out = Shade16(*s, in);
        ASSERT_EQ(out.red, in.red);
        ASSERT_EQ(out.green, in.green);
    }
    const PF_PixelFloat in{0.75f, 1.7f, -0.25f, 0.1f};
    const PF_PixelFloat out = ShadeFloat(*s, in);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
}

TEST(PixelAdapters, NoCoverageWritesTransparentBlackAtEveryDepth) {
    // "None" over a transparent pixel: colour computed, alpha 0, all four channels written 0.
    auto s = PassThrough(0.6);
    const PF_Pixel8 o8 = Shade8(*s, {0, 200, 200, 200});
    EXPECT_EQ(o8.alpha + o8.red + o8.green + o8.blue, 0);
    const PF_Pixel16 o16 = Shade16(*s, {0, 9, 9, 9});
    EXPECT_EQ(o16.alpha + o16.red + o16.green + o16.blue, 0);
    const PF_PixelFloat of = ShadeFloat(*s, {-0.5f, 0.5f, 0.5f, 0.5f});  // negative alpha too
    EXPECT_EQ(of.alpha, 0.0f);
    EXPECT_EQ(of.red, 0.0f);
    // NaN alpha counts as no coverage.
    const PF_PixelFloat on = ShadeFloat(*s, {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(on.alpha, 0.0f);
    EXPECT_EQ(on.green, 0.0f);
}

TEST(PixelAdapters, EightBitDitheringRoundsUpWithTheFractionsChance) {
    for (double v : {0.5, 0.3}) {
        auto s = PassThrough(v);
        s->ditherEnabled = 1;
        s->ditherSeed = 3;
        const double scaled = v * 255.0;
        const int lo = static_cast<int>(scaled);
        int up = 0;
        const int side = 300;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const PF_Pixel8 out = Shade8(*s, kOpaque8, x, y);
                ASSERT_TRUE(out.red == lo || out.red == lo + 1) << int(out.red);
                ASSERT_EQ(out.red, out.blue);  // one noise value for the three colour channels
                ASSERT_EQ(out.alpha, 255);
                up += out.red == lo + 1;
            }
        }
        EXPECT_NEAR(up / double(side * side), scaled - lo, 0.01) << v;
    }
    for (double v : {0.0, 1.0}) {
        auto s = PassThrough(v);
        s->ditherEnabled = 1;
        for (int x = 0; x < 2000; ++x) EXPECT_EQ(Shade8(*s, kOpaque8, x, 7).red, v * 255);
    }
    // Dithering is for 8-bit output only.
    auto s = PassThrough(0.5);
    s->ditherEnabled = 1;
    for (int x = 0; x < 50; ++x) {
        EXPECT_EQ(Shade16(*s, kOpaque16, x, 1).red, 16384);
        EXPECT_EQ(ShadeFloat(*s, kOpaqueFloat, x, 1).red, 0.5f);
    }
}

TEST(PixelAdapters, NullReferenceLeavesTheOutputAlone) {
    PF_Pixel8 in{255, 1, 2, 3};
    PF_Pixel8 out{9, 8, 7, 6};
    EXPECT_EQ(ShadePixel8(nullptr, 0, 0, &in, &out), PF_Err_NONE);
    EXPECT_EQ(out.alpha, 9);
    EXPECT_EQ(out.blue, 6);
}

// ---------------------------------------------------------------------------------------
// The source window.

template <typename Pixel>
struct WindowWorld {
    std::vector<unsigned char> bytes;
    PF_EffectWorld world{};
    WindowWorld(int width, int height, int paddedRowBytes) : bytes(size_t(paddedRowBytes) * height) {
        world.data = bytes.data();
        world.rowbytes = paddedRowBytes;
        world.width = width;
        world.height = height;
    }
    Pixel& At(int c, int r) { return *reinterpret_cast<Pixel*>(bytes.data() + size_t(r) * world.rowbytes + c * sizeof(Pixel)); }
};

// A 4 x 3 source window whose (0, 0) lies at output (3, 2).
void PlaceSourceWindow(RodavedaSettings& s) {
    s.useSourceWindow = 1;
    s.sourceOffsetX = 3;
    s.sourceOffsetY = 2;
    s.sourceWidth = 4;
    s.sourceHeight = 3;
}

TEST(PixelAdapters, SourceWindowBordersAtEveryDepth) {
    // Stencil at full weight returns the source unchanged, so the output shows which source
    // pixel was read. The window's (0, 0) lies at output (3, 2); it is 4 x 3 pixels.
    auto s = MakeSettings();
    s->blendKind = BLEND_KIND_STENCIL_ALPHA;
    FillConstantRamp(s->ramp, 0, 0, 0, 1.0);
    PlaceSourceWindow(*s);

    WindowWorld<PF_Pixel8> w8(4, 3, 4 * 4 + 12);
    WindowWorld<PF_Pixel16> w16(4, 3, 4 * 8 + 8);
    WindowWorld<PF_PixelFloat> wf(4, 3, 4 * 16 + 16);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            w8.At(c, r) = {255, static_cast<A_u_char>(10 * r + c + 1), 0, 0};
            w16.At(c, r) = {32768, static_cast<A_u_short>(100 * r + c + 1), 0, 0};
            wf.At(c, r) = {1.0f, static_cast<float>(r) + c / 8.0f + 0.5f, 0, 0};
        }
    }
    const PF_Pixel8 hostIn8{255, 250, 250, 250};  // must be ignored
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            s->sourceWorld = &w8.world;
            const PF_Pixel8 o8 = Shade8(*s, hostIn8, x, y);
            s->sourceWorld = &w16.world;
            const PF_Pixel16 o16 = Shade16(*s, {32768, 7, 7, 7}, x, y);
            s->sourceWorld = &wf.world;
            const PF_PixelFloat of = ShadeFloat(*s, {1, 7, 7, 7}, x, y);
            if (inside) {
                EXPECT_EQ(o8.red, 10 * (y - 2) + (x - 3) + 1) << x << "," << y;
                EXPECT_EQ(o8.alpha, 255);
                EXPECT_EQ(o16.red, 100 * (y - 2) + (x - 3) + 1);
                EXPECT_EQ(of.red, static_cast<float>(y - 2) + (x - 3) / 8.0f + 0.5f);
            } else {
                EXPECT_EQ(o8.alpha + o8.red, 0) << x << "," << y;
                EXPECT_EQ(o16.alpha + o16.red, 0) << x << "," << y;
                EXPECT_EQ(of.alpha, 0.0f);
            }
        }
    }
    // Offsets at the ends of the int32 range and a zero-sized window read nothing.
    s->sourceWorld = &w8.world;
    s->sourceOffsetX = INT32_MIN;
    EXPECT_EQ(Shade8(*s, hostIn8, INT32_MAX, 3).alpha, 0);
    s->sourceOffsetX = 3;
    s->sourceWidth = 0;
    EXPECT_EQ(Shade8(*s, hostIn8, 4, 3).alpha, 0);
}

// Under Normal at full weight the gradient's colour goes out with the source's alpha: the
// window's where the layer is read through one, never that of the pixel the host hands over.
// 16-bit alphas past 32768 are taken as 32768; a window alpha of 0 leaves nothing.
TEST(PixelAdapters, FullWeightTakesTheSourceWindowsAlphaAtEveryDepth) {
    auto s = MakeSettings();
    FillConstantRamp(s->ramp, 0.25, 0.5, 0.75, 1.0);
    PlaceSourceWindow(*s);
    WindowWorld<PF_Pixel8> w8(4, 3, 4 * 4);
    WindowWorld<PF_Pixel16> w16(4, 3, 4 * 8);
    const A_u_short alphas16[3][4] = {{1, 40000, 0, 32768}, {32767, 65535, 2, 16384}, {0, 100, 32769, 7}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            w8.At(c, r) = {static_cast<A_u_char>(r == 1 && c == 1 ? 0 : 60 * r + 10 * c + 5), 99, 99, 99};
            w16.At(c, r) = {alphas16[r][c], 99, 99, 99};
        }
    // One job a depth, called along each row, as the host does: the calls after a run's first
    // take its marks.
    auto shadeFrame = [&](auto world, auto in, auto fn) {
        s->sourceWorld = world;
        const auto job = std::make_unique<PixelJob>();
        PreparePixelJob(*job, *s, 9);
        std::vector<decltype(in)> out(6 * 9);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                auto host = in;
                EXPECT_EQ(fn(job.get(), x, y, &host, &out[size_t(y * 9 + x)]), PF_Err_NONE);
            }
        return out;
    };
    const std::vector<PF_Pixel8> o8 = shadeFrame(&w8.world, PF_Pixel8{255, 1, 1, 1}, ShadePixel8);
    const std::vector<PF_Pixel16> o16 = shadeFrame(&w16.world, PF_Pixel16{32768, 1, 1, 1}, ShadePixel16);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            const int a8 = inside ? w8.At(x - 3, y - 2).alpha : 0;
            const int a16 = inside ? std::min<int>(alphas16[y - 2][x - 3], 32768) : 0;
            const PF_Pixel8 want8 = a8 ? PF_Pixel8{static_cast<A_u_char>(a8), 64, 128, 191} : PF_Pixel8{0, 0, 0, 0};
            const PF_Pixel16 want16 =
                a16 ? PF_Pixel16{static_cast<A_u_short>(a16), 8192, 16384, 24576} : PF_Pixel16{0, 0, 0, 0};
            const size_t at = size_t(y * 9 + x);
            EXPECT_EQ(std::memcmp(&o8[at], &want8, sizeof want8), 0) << x << "," << y << " alpha " << int(o8[at].alpha);
            EXPECT_EQ(std::memcmp(&o16[at], &want16, sizeof want16), 0) << x << "," << y << " alpha " << o16[at].alpha;
        }
    }
}

TEST(PixelAdapters, SourceRowOffsetBeyondThirtyTwoBits) {
    // A float layer 12000 px wide has 192000 bytes a row; row 11200 starts 2 150 400 000 bytes
    // in, past 2^31. Reserve the address space without touching it and write only that row.
    const size_t rowBytes = 192000;
    const size_t rows = 11201;
    void* base = mmap(nullptr, rowBytes * rows, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) GTEST_SKIP() << "cannot reserve 2.2 GB of address space";
    PF_EffectWorld world{};
    world.data = base;
    world.rowbytes = static_cast<A_long>(rowBytes);
    world.width = 12000;
    world.height = static_cast<A_long>(rows);
    auto* px = reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(base) + rowBytes * 11200 + 5 * sizeof(PF_PixelFloat));
    *px = {1.0f, 0.25f, 0.5f, 0.75f};

    auto s = MakeSettings();
    s->blendKind = BLEND_KIND_STENCIL_ALPHA;
    FillConstantRamp(s->ramp, 0, 0, 0, 1.0);
    s->useSourceWindow = 1;
    s->sourceWorld = &world;
    s->sourceWidth = world.width;
    s->sourceHeight = world.height;
    const PF_PixelFloat out = ShadeFloat(*s, {0, 0, 0, 0}, 5, 11200);
    munmap(base, rowBytes * rows);
    EXPECT_EQ(out.red, 0.25f);
    EXPECT_EQ(out.blue, 0.75f);
}

// ---------------------------------------------------------------------------------------
// Non-finite and huge values through every record field and every source channel, at every
// depth. The sanitizer build checks that nothing undefined happens on the way.

TEST(PixelAdapters, HostileValuesEverywhere) {
    const double specials[] = {kNaN, kInf, -kInf, 1e308, -1e308, 3e9, -3e9, 1e-310};
    const float fspecials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 3e38f, -3e38f, 2.5f};
    double RodavedaSettings::*doubles[] = {
        &RodavedaSettings::centerX,  &RodavedaSettings::centerY,         &RodavedaSettings::angle,
        &RodavedaSettings::cosAngle, &RodavedaSettings::sinAngle,        &RodavedaSettings::size,
        &RodavedaSettings::phase,    &RodavedaSettings::divisions,       &RodavedaSettings::sectorAngle,
        &RodavedaSettings::halfCornerAngle, &RodavedaSettings::halfCornerCos, &RodavedaSettings::halfCornerSin,
        &RodavedaSettings::aspect,   &RodavedaSettings::opacity,         &RodavedaSettings::downsampleX};
    int32_t RodavedaSettings::*ints[] = {
        &RodavedaSettings::geometry, &RodavedaSettings::pointCount,  &RodavedaSettings::counterClockwise,
        &RodavedaSettings::falloff,  &RodavedaSettings::repeatMode,  &RodavedaSettings::blendKind,
        &RodavedaSettings::blendOp,  &RodavedaSettings::ditherEnabled, &RodavedaSettings::ditherSeed,
        &RodavedaSettings::noiseOffsetX, &RodavedaSettings::noiseOffsetY};
    const int32_t ispecials[] = {INT32_MIN, -1, 0, 3, INT32_MAX};
    const int coords[][2] = {{0, 0}, {17, -3}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}};

    // Whatever the inputs, a written float pixel never has a NaN or negative alpha: no
    // coverage is written as transparent black.
    int checked = 0;
    auto run = [&](RodavedaSettings& s, const PF_PixelFloat& src) {
        const PF_Pixel8 src8{255, 128, 64, 32};
        for (const auto& xy : coords) {
            Shade8(s, src8, xy[0], xy[1]);
            Shade16(s, {32768, 9, 9, 9}, xy[0], xy[1]);
            const PF_PixelFloat f = ShadeFloat(s, src, xy[0], xy[1]);
            ASSERT_TRUE(f.alpha >= 0.0f) << f.alpha;
            if (f.alpha == 0.0f && !(src.alpha > 0.0f)) {
                ASSERT_EQ(f.red, 0.0f);
                ASSERT_EQ(f.blue, 0.0f);
            }
            ++checked;
        }
    };

    for (int32_t blendOp = 0; blendOp <= 17; ++blendOp) {
        for (int32_t geometry = 1; geometry <= 5; ++geometry) {
            auto base = MakeSettings();
            base->geometry = geometry;
            base->blendOp = blendOp;
            base->pointCount = geometry == 4 ? 5 : 2;
            base->halfCornerAngle = 3.141592653589793 / base->pointCount;
            base->halfCornerCos = std::cos(base->halfCornerAngle);
            for (auto field : doubles) {
                for (double v : specials) {
                    auto s = MakeSettings();
                    *s = *base;
                    (*s).*field = v;
                    run(*s, {1.0f, 0.5f, 0.25f, 0.75f});
                }
            }
            for (auto field : ints) {
                for (int32_t v : ispecials) {
                    auto s = MakeSettings();
                    *s = *base;
                    (*s).*field = v;
                    run(*s, {1.0f, 0.5f, 0.25f, 0.75f});
                }
            }
            for (int channel = 0; channel < 4; ++channel) {
                for (float v : fspecials) {
                    PF_PixelFloat src{1.0f, 0.5f, 0.25f, 0.75f};
                    (&src.alpha)[channel] = v;
                    run(*base, src);
                }
            }
            // Non-finite ramp colours: interpolating infinite entries gives NaN (inf - inf), and
            // 8- and 16-bit outputs write NaN as 0.
            for (double v : {kNaN, kInf, -kInf}) {
                auto s = MakeSettings();
                *s = *base;
                s->blendKind = BLEND_KIND_NONE;
                FillConstantRamp(s->ramp, v, v, v, 1.0);
                const PF_Pixel8 o8 = Shade8(*s, kOpaque8, 4, 4);
                const PF_Pixel16 o16 = Shade16(*s, kOpaque16, 4, 4);
                EXPECT_EQ(o8.red, 0);
                EXPECT_EQ(o16.red, 0);
                EXPECT_EQ(o8.alpha, 255);
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(PixelAdapters, NanSourceChannelIsWrittenAsZero) {
    // Normal at weight 0 passes a float source's NaN through; 8- and 16-bit write it as 0.
    auto s = MakeSettings();
    s->opacity = 0.0;
    const PF_PixelFloat f = ShadeFloat(*s, {1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f});
    EXPECT_TRUE(std::isnan(f.red));
    EXPECT_EQ(f.green, 0.5f);
    // The same working value through the 8-bit conversion: a NaN gradient colour over the source.
    s->opacity = 1.0;
    FillConstantRamp(s->ramp, kNaN, 0.5, 0.5, 1.0);
    const PF_Pixel8 o8 = Shade8(*s, kOpaque8);
    EXPECT_EQ(o8.red, 0);
    EXPECT_EQ(o8.green, 128);
    const PF_Pixel16 o16 = Shade16(*s, kOpaque16);
    EXPECT_EQ(o16.red, 0);
    EXPECT_EQ(o16.green, 16384);
}

} // namespace
} // namespace rodaveda

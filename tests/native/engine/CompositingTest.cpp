#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "engine/Compositing.h"
#include "tests/native/engine/EngineFixtures.h"

namespace rodaveda {
namespace {

using test::MakeSettings;

// ---------------------------------------------------------------------------------------
// Separable blends: hand-worked values, and a sweep against the textbook formulas written
// out here (blend term b(s, g), then mixed by k).

double Clamp01(double v) {
    return std::min(1.0, std::max(0.0, v));
}

double ReferenceTerm(int32_t op, double s, double g) {
    switch (op) {
    case BLEND_OP_MULTIPLY: return s * g;
    case BLEND_OP_SCREEN: return s + g - s * g;
    case BLEND_OP_OVERLAY: return s < 0.5 ? 2 * s * g : 1 - 2 * (1 - s) * (1 - g);
    case BLEND_OP_HARD_LIGHT: return g < 0.5 ? 2 * s * g : 1 - 2 * (1 - s) * (1 - g);
    case BLEND_OP_LIGHTEN: return std::max(s, g);
    case BLEND_OP_DARKEN: return std::min(s, g);
    case BLEND_OP_DIFFERENCE: return std::fabs(s - g);
    case BLEND_OP_SOFT_LIGHT: {
        if (g <= 0.5) return s - (1 - 2 * g) * s * (1 - s);
        const double d = s <= 0.25 ? ((16 * s - 12) * s + 4) * s : std::sqrt(s);
        return s + (2 * g - 1) * (d - s);
    }
    case BLEND_OP_LINEAR_LIGHT: return Clamp01(s + 2 * g - 1);
    default: return g;
    }
}

double ReferenceBlend(int32_t op, double s, double g, double k) {
    if (op == BLEND_OP_ADD) return Clamp01(s + k * g);
    if (op == BLEND_OP_NEGATIVE_ADD) return Clamp01(s - k * (1 - g));
    return s + k * (ReferenceTerm(op, s, g) - s);
}

TEST(BlendChannel, HandWorkedValues) {
    struct Case { int32_t op; double s, g, k, want; };
    const Case cases[] = {
        {BLEND_OP_NORMAL, 0.3, 0.8, 1.0, 0.8},
        {BLEND_OP_NORMAL, 0.3, 0.8, 0.0, 0.3},
        {BLEND_OP_ADD, 0.8, 0.5, 1.0, 1.0},
        {BLEND_OP_NEGATIVE_ADD, 0.5, 0.2, 1.0, 0.0},
        {BLEND_OP_LINEAR_LIGHT, 0.5, 0.9, 0.5, 0.75},
        {BLEND_OP_OVERLAY, 0.5, 0.3, 1.0, 0.3},
        {BLEND_OP_SOFT_LIGHT, 0.37, 0.5, 1.0, 0.37},
        {BLEND_OP_SOFT_LIGHT, 0.25, 1.0, 1.0, 0.5},
        {BLEND_OP_MULTIPLY, 0.5, 0.5, 1.0, 0.25},
        {BLEND_OP_SCREEN, 0.5, 0.5, 1.0, 0.75},
        {BLEND_OP_DIFFERENCE, 0.25, 0.75, 0.5, 0.375},
        {BLEND_OP_LIGHTEN, 0.25, 0.75, 1.0, 0.75},
        {BLEND_OP_DARKEN, 0.25, 0.75, 1.0, 0.25},
        {BLEND_OP_HARD_LIGHT, 0.5, 0.75, 1.0, 0.75},
        {99, 0.3, 0.8, 1.0, 0.8},  // unknown op: Normal
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(BlendChannel(c.s, c.g, c.op, c.k), c.want) << c.op;
}

TEST(BlendChannel, EverySeparableOpAgainstReference) {
    for (int32_t op = BLEND_OP_NORMAL; op <= BLEND_OP_LINEAR_LIGHT; ++op) {
        for (int si = 0; si <= 20; ++si) {
            for (int gi = 0; gi <= 20; ++gi) {
                for (double k : {0.0, 0.3, 1.0}) {
                    const double s = si / 20.0;
                    const double g = gi / 20.0;
                    // SoftLight's root comes from FastSqrt (relative error ~4e-7).
                    const double tol = op == BLEND_OP_SOFT_LIGHT ? 1e-6 : 1e-14;
                    EXPECT_NEAR(BlendChannel(s, g, op, k), ReferenceBlend(op, s, g, k), tol)
                        << "op " << op << " s " << s << " g " << g << " k " << k;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Colour modes.

double Luma(const RodavedaTriple& c) {
    return 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
}

TEST(BlendPixel, ColourModes) {
    const RodavedaTriple layer{0.8, 0.4, 0.2};
    // Hue with a grey gradient: no saturation to carry, so a grey of the layer's luminance.
    RodavedaTriple c = BlendPixel(layer, {0.6, 0.6, 0.6}, BLEND_OP_HUE, 1.0);
    EXPECT_NEAR(c.red, Luma(layer), 1e-12);
    EXPECT_NEAR(c.green, Luma(layer), 1e-12);
    EXPECT_NEAR(c.blue, Luma(layer), 1e-12);
    // Mixed by k.
    c = BlendPixel(layer, {0.6, 0.6, 0.6}, BLEND_OP_HUE, 0.25);
    EXPECT_NEAR(c.red, 0.75 * 0.8 + 0.25 * Luma(layer), 1e-12);

    // Luminosity of a black layer under a white gradient: white, within rounding.
    c = BlendPixel({0, 0, 0}, {1, 1, 1}, BLEND_OP_LUMINOSITY, 1.0);
    EXPECT_NEAR(c.red, 1.0, 1e-15);
    EXPECT_NEAR(c.blue, 1.0, 1e-15);

    // Saturation of the layer (0.2, 0.8, 0.8) from a gradient with saturation 0.3: SetSat gives
    // (0, 0.3, 0.3), then lifted to the layer's luminance.
    const RodavedaTriple cyan{0.2, 0.8, 0.8};
    c = BlendPixel(cyan, {0.1, 0.4, 0.2}, BLEND_OP_SATURATION, 1.0);
    const double lift = Luma(cyan) - Luma({0.0, 0.3, 0.3});
    EXPECT_NEAR(c.red, lift, 1e-12);
    EXPECT_NEAR(c.green, 0.3 + lift, 1e-12);
    EXPECT_NEAR(c.blue, 0.3 + lift, 1e-12);

    // Color keeps the gradient's hue and saturation at the layer's luminance; in range the
    // luminance is kept exactly and the channel differences are the gradient's.
    const RodavedaTriple g{0.2, 0.5, 0.3};
    c = BlendPixel(layer, g, BLEND_OP_COLOR, 1.0);
    EXPECT_NEAR(Luma(c), Luma(layer), 1e-12);
    EXPECT_NEAR(c.green - c.red, g.green - g.red, 1e-12);
    // Hue: the gradient's hue with the layer's saturation and luminance.
    c = BlendPixel(layer, g, BLEND_OP_HUE, 1.0);
    EXPECT_NEAR(Luma(c), Luma(layer), 1e-12);
    EXPECT_NEAR(std::max({c.red, c.green, c.blue}) - std::min({c.red, c.green, c.blue}), 0.6, 1e-12);
    EXPECT_GT(c.green, c.blue);
    EXPECT_GT(c.blue, c.red);
}

TEST(BlendPixel, ColourOutOfRangeClipsTowardTheLuminance) {
    // A bright saturated colour at a high luminance spills over 1 and is pulled back: the
    // largest channel lands on 1, the luminance is kept.
    const RodavedaTriple layer{0.9, 0.9, 0.9};
    const RodavedaTriple c = BlendPixel(layer, {1.0, 0.0, 0.0}, BLEND_OP_COLOR, 1.0);
    EXPECT_NEAR(c.red, 1.0, 1e-12);
    EXPECT_NEAR(Luma(c), Luma(layer), 1e-12);
    EXPECT_GE(c.green, 0.0);
}

TEST(BlendPixel, GreyFloatSourcesOutsideUnitRangeStayFinite) {
    // A grey gradient over a grey layer outside 0..1 leaves every channel equal to the
    // luminance, so the clip's denominator is exactly 0: the channels take the limits, 1 above
    // the range and 0 below it, instead of 0 / 0.
    for (double level = 1.0; level < 4.0; level += 0.0625) {
        for (double grey : {0.0, 0.3, 0.5, 1.0}) {
            const RodavedaTriple c = BlendPixel({level, level, level}, {grey, grey, grey}, BLEND_OP_COLOR, 1.0);
            if (level > 1.0) {
                EXPECT_NEAR(c.red, 1.0, 1e-12) << level << " " << grey;
                EXPECT_NEAR(c.blue, 1.0, 1e-12) << level << " " << grey;
            }
            const RodavedaTriple d = BlendPixel({-level, -level, -level}, {grey, grey, grey}, BLEND_OP_LUMINOSITY, 0.5);
            EXPECT_TRUE(std::isfinite(d.red) && std::isfinite(d.green) && std::isfinite(d.blue)) << level;
            const RodavedaTriple e = BlendPixel({grey, grey, grey}, {-level, -level, -level}, BLEND_OP_LUMINOSITY, 1.0);
            EXPECT_NEAR(e.red, 0.0, 1e-12) << level << " " << grey;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Blend kinds.

TEST(ShadeRodavedaPixel, KindsAndWeights) {
    auto s = MakeSettings();
    test::FillConstantRamp(s->ramp, 0.2, 0.4, 0.6, 0.5);
    const RodavedaColor src{0.9, 0.8, 0.7, 0.6};
    struct Case { int32_t kind; int32_t op; double opacity; RodavedaColor want; };
    const Case cases[] = {
        {BLEND_KIND_NONE, 0, 1.0, {0.2, 0.4, 0.6, 0.5 * 0.6}},
        {BLEND_KIND_STENCIL_ALPHA, 0, 0.5, {0.9, 0.8, 0.7, 0.25 * 0.6}},
        {BLEND_KIND_SILHOUETTE_ALPHA, 0, 1.0, {0.9, 0.8, 0.7, 0.5 * 0.6}},
        {BLEND_KIND_BLEND, BLEND_OP_NORMAL, 1.0, {0.55, 0.6, 0.65, 0.6}},
        {BLEND_KIND_BLEND, BLEND_OP_NORMAL, 0.0, {0.9, 0.8, 0.7, 0.6}},
    };
    for (const Case& c : cases) {
        s->blendKind = c.kind;
        s->blendOp = c.op;
        s->opacity = c.opacity;
        const RodavedaColor got = ShadeRodavedaPixel(*s, src, 3, 4);
        EXPECT_NEAR(got.red, c.want.red, 1e-15) << c.kind;
        EXPECT_NEAR(got.green, c.want.green, 1e-15) << c.kind;
        EXPECT_NEAR(got.blue, c.want.blue, 1e-15) << c.kind;
        EXPECT_NEAR(got.alpha, c.want.alpha, 1e-15) << c.kind;
    }
    // None over a transparent layer pixel: alpha 0 whatever the gradient.
    s->blendKind = BLEND_KIND_NONE;
    s->opacity = 1.0;
    EXPECT_EQ(ShadeRodavedaPixel(*s, {0.9, 0.8, 0.7, 0.0}, 0, 0).alpha, 0.0);
}

// ---------------------------------------------------------------------------------------
// Dither noise.

// The hash written out independently: 64-bit products reduced modulo 2^32.
double ReferenceNoise(int64_t x, int64_t y, uint32_t seed, int64_t ox, int64_t oy, uint32_t salt) {
    const uint64_t m32 = 0xffffffffull;
    auto mix = [&](uint64_t v) { return ((v ^ (v >> 16)) * 0x45d9f3bull) & m32; };
    const uint64_t hx = ((((uint64_t)(x + ox) & m32) * 0x9e3779b1ull) & m32) ^ seed ^ salt;
    const uint64_t hy = (((uint64_t)(y + oy) & m32) * 0x9e3779b1ull) & m32;
    const uint64_t h1 = mix(hx);
    const uint64_t h2 = mix(h1 ^ (h1 >> 16) ^ hy);
    return (double)((h2 ^ (h2 >> 16)) & 0x7fffffff) / 2147483647.0;
}

TEST(DitherNoise, MatchesTheHashWithWrappingOffsets) {
    auto s = MakeSettings();
    const int32_t xs[] = {0, 1, -1, 1919, INT32_MAX, INT32_MIN};
    const int32_t offsets[] = {0, 7, -300, INT32_MAX, INT32_MIN};
    for (int32_t x : xs) {
        for (int32_t off : offsets) {
            const int32_t negated = static_cast<int32_t>(0u - static_cast<uint32_t>(off));  // wraps at INT32_MIN
            s->noiseOffsetX = off;
            s->noiseOffsetY = negated;
            s->ditherSeed = off ^ 0x1234;
            for (uint32_t salt : {kDitherBlendSalt, kDitherColorSalt, kDitherAlphaSalt}) {
                EXPECT_EQ(DitherNoise(*s, x, x / 3, salt),
                          ReferenceNoise(x, x / 3, (uint32_t)s->ditherSeed, off, negated, salt));
            }
        }
    }
    // An offset moves the pattern: (x + 1) with offset 0 is x with offset 1, also across the wrap.
    s->ditherSeed = 99;
    s->noiseOffsetX = s->noiseOffsetY = 0;
    const double a = DitherNoise(*s, INT32_MIN, 5, 0);
    s->noiseOffsetX = 1;
    EXPECT_EQ(DitherNoise(*s, INT32_MAX, 5, 0), a);
}

TEST(DitherNoise, DensityFollowsTheWeight) {
    auto s = MakeSettings();
    s->blendOp = BLEND_OP_DITHER_ONLY;
    s->ditherSeed = 12345;
    const RodavedaColor src{0.9, 0.8, 0.7, 1.0};
    for (double k : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        test::FillConstantRamp(s->ramp, 0.2, 0.4, 0.6, k);
        int carried = 0;
        const int side = 512;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const RodavedaColor c = ShadeRodavedaPixel(*s, src, x, y);
                if (c.alpha == 1.0) {
                    ++carried;
                    ASSERT_EQ(c.red, 0.2);
                } else {
                    ASSERT_EQ(c.alpha, 0.0);
                    ASSERT_EQ(c.red, 0.0);
                }
            }
        }
        // 262144 fair draws: the standard deviation of the fraction is at most 0.001.
        EXPECT_NEAR(carried / double(side * side), k, 0.005) << k;
    }
    // Dither shows the source where the gradient is not drawn.
    s->blendOp = BLEND_OP_DITHER;
    test::FillConstantRamp(s->ramp, 0.2, 0.4, 0.6, 0.0);
    const RodavedaColor c = ShadeRodavedaPixel(*s, src, 10, 10);
    EXPECT_EQ(c.red, 0.9);
    EXPECT_EQ(c.alpha, 1.0);
}

TEST(DitherNoise, IndependentOfEvaluationOrderAndThreads) {
    auto s = MakeSettings();
    s->ditherSeed = -77;
    s->noiseOffsetX = 40;
    s->noiseOffsetY = -12;
    const int w = 128, h = 96;
    std::vector<double> forward(w * h), shuffled(w * h), threaded(w * h);
    for (int i = 0; i < w * h; ++i) forward[i] = DitherNoise(*s, i % w, i / w, kDitherColorSalt);
    std::vector<int> order(w * h);
    for (int i = 0; i < w * h; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (int i : order) shuffled[i] = DitherNoise(*s, i % w, i / w, kDitherColorSalt);
    std::thread other([&] { for (int i = 1; i < w * h; i += 2) threaded[i] = DitherNoise(*s, i % w, i / w, kDitherColorSalt); });
    for (int i = 0; i < w * h; i += 2) threaded[i] = DitherNoise(*s, i % w, i / w, kDitherColorSalt);
    other.join();
    EXPECT_EQ(forward, shuffled);
    EXPECT_EQ(forward, threaded);
    // A window rendered elsewhere with compensating offsets sees the same pattern.
    auto moved = MakeSettings();
    *moved = *s;
    moved->noiseOffsetX = s->noiseOffsetX + 30;
    moved->noiseOffsetY = s->noiseOffsetY + 20;
    EXPECT_EQ(DitherNoise(*moved, 5, 6, kDitherColorSalt), forward[(6 + 20) * w + 5 + 30]);
    // Another seed, another pattern.
    moved->ditherSeed = 78;
    int same = 0;
    for (int i = 0; i < w * h; ++i) same += DitherNoise(*moved, i % w - 30, i / w - 20, kDitherColorSalt) == forward[i];
    EXPECT_LT(same, 10);
}

} // namespace
} // namespace rodaveda

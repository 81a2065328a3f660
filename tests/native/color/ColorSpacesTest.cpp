// Colour-space conversions: branch thresholds, published reference values, hand-computed
// HSV cases and round trips over 8-bit grids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/ColorSpaces.h"

namespace rodaveda {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

void ExpectTripleNear(ColorTriple actual, ColorTriple expected, double tolerance) {
    EXPECT_NEAR(actual.c0, expected.c0, tolerance);
    EXPECT_NEAR(actual.c1, expected.c1, tolerance);
    EXPECT_NEAR(actual.c2, expected.c2, tolerance);
}

// Every colour of an 8-bit grid with the given step (255 always included), as fractions.
std::vector<ColorTriple> EightBitGrid(int step) {
    std::vector<int> levels;
    for (int v = 0; v < 255; v += step) levels.push_back(v);
    levels.push_back(255);
    std::vector<ColorTriple> colours;
    for (int r : levels)
        for (int g : levels)
            for (int b : levels) colours.push_back({r / 255.0, g / 255.0, b / 255.0});
    return colours;
}

// ---------------------------------------------------------------------------------------
// Transfer curve

TEST(TransferCurve, ThresholdsSelectTheDocumentedBranch) {
    // At the decode threshold the straight segment applies, exactly.
    EXPECT_EQ(SrgbToLinear(0.04045), 0.04045 / 12.92);
    // Just above it the power segment applies: the two segments nearly meet there (within
    // 1e-7; the published constants leave a small step), but do not coincide.
    EXPECT_NE(SrgbToLinear(0.04046), 0.04046 / 12.92);
    EXPECT_NEAR(SrgbToLinear(0.04046), 0.04046 / 12.92, 1e-7);

    EXPECT_EQ(LinearToSrgb(0.0031308), 0.0031308 * 12.92);
    EXPECT_NE(LinearToSrgb(0.0031309), 0.0031309 * 12.92);
    EXPECT_NEAR(LinearToSrgb(0.0031309), 0.0031309 * 12.92, 1e-7);
}

TEST(TransferCurve, MatchesPublishedValues) {
    // Reference values of the IEC 61966-2-1 curve, computed in double precision outside the
    // engine; 1e-12 allows for differences in the last bits of pow.
    struct Case {
        double in, linearToSrgb;
    } const cases[] = {
        {0.5, 0.7353569830524495},
        {0.18, 0.46135612950044164},
        {2.0, 1.3532560461493863}, // no upper clamp
    };
    for (const Case& c : cases) EXPECT_NEAR(LinearToSrgb(c.in), c.linearToSrgb, 1e-12) << c.in;
    EXPECT_NEAR(SrgbToLinear(0.5), 0.21404114048223255, 1e-12);
    EXPECT_EQ(SrgbToLinear(0.0), 0.0);
    EXPECT_EQ(SrgbToLinear(1.0), 1.0);
}

TEST(TransferCurve, NegativeLinearBecomesZeroAndNaNPassesThrough) {
    EXPECT_EQ(LinearToSrgb(-0.25), 0.0);
    EXPECT_EQ(LinearToSrgb(-kInf), 0.0);
    EXPECT_TRUE(std::isnan(LinearToSrgb(kNaN)));
}

TEST(TransferCurve, RoundTripsEveryEightBitValue) {
    for (int k = 0; k <= 255; ++k) {
        const double c = k / 255.0;
        EXPECT_NEAR(LinearToSrgb(SrgbToLinear(c)), c, 1e-12) << k;
    }
}

// ---------------------------------------------------------------------------------------
// Lab

TEST(Lab, PrimariesMatchPublishedD65Values) {
    // Published D65 L*a*b* of the sRGB primaries, to four decimals (hence 2e-4).
    struct Case {
        ColorTriple rgb, lab;
    } const cases[] = {
        {{1, 0, 0}, {53.2408, 80.0925, 67.2032}},
        {{0, 1, 0}, {87.7347, -86.1827, 83.1793}},
        {{0, 0, 1}, {32.2970, 79.1875, -107.8602}},
    };
    for (const Case& c : cases) ExpectTripleNear(SrgbToLab(c.rgb), c.lab, 2e-4);
}

TEST(Lab, WhiteAndBlack) {
    const ColorTriple white = SrgbToLab({1, 1, 1});
    EXPECT_NEAR(white.c0, 100.0, 1e-5);
    EXPECT_NEAR(white.c1, 0.0, 1e-4);
    EXPECT_NEAR(white.c2, 0.0, 1e-4);

    // Black takes the straight segment for all three: f = 0.137931, so L is slightly negative.
    const ColorTriple black = SrgbToLab({0, 0, 0});
    EXPECT_NEAR(black.c0, -0.000004, 1e-12);
    EXPECT_LT(black.c0, 0.0);
    EXPECT_EQ(black.c1, 0.0);
    EXPECT_EQ(black.c2, 0.0);
}

TEST(Lab, WhitePinsEveryMatrixDigit) {
    // The forward rows for X and Z sum to exactly the white point and the Y row to 1.0000001,
    // so white's Lab follows by hand: fy = cbrt(1.0000001), L = 116 fy - 16,
    // a = 500 (1 - fy), b = 200 (fy - 1). A slip in any seventh digit moves a or b by 1e-5.
    const ColorTriple white = SrgbToLab({1, 1, 1});
    EXPECT_NEAR(white.c0, 100.0000038666665, 1e-9);
    EXPECT_NEAR(white.c1, -0.0000166666661, 1e-9);
    EXPECT_NEAR(white.c2, 0.0000066666664, 1e-9);

    // Back through the inverse rows: linear (0.999999905, 1.000000152, 0.999999977) from the
    // white point by exact decimal arithmetic, encoded and clamped. A slip in a seventh digit
    // of the inverse moves a channel by 4e-8.
    const ColorTriple back = LabToSrgb(white);
    EXPECT_NEAR(back.c0, 0.9999999584585605, 1e-9);
    EXPECT_EQ(back.c1, 1.0);
    EXPECT_NEAR(back.c2, 0.9999999896748072, 1e-9);
}

TEST(Lab, DarkGreyTakesTheStraightSegment) {
    // Grey 10/255 has Y = 1.0000001 * (10/255) / 12.92 = 0.0030352701, below the threshold,
    // so L = 116 (Y * 7.787037 + 0.137931) - 16 = 2.7417442618 (exact decimal arithmetic).
    // The CIE form with the exact constant, 24389/27 * Y = 2.7417483, agrees to 5e-6.
    const double g = 10 / 255.0;
    const double lightness = SrgbToLab({g, g, g}).c0;
    EXPECT_NEAR(lightness, 2.7417442617908978, 1e-10);
    EXPECT_NEAR(lightness, 2.741748274831318, 5e-6);
}

TEST(Lab, OutOfGamutChannelsAreClampedSeparately) {
    // L 50, a 120 lies outside sRGB: linear red above 1, green below 0. Blue from an
    // independent double-precision evaluation of the inverse.
    const ColorTriple rgb = LabToSrgb({50, 120, 0});
    EXPECT_EQ(rgb.c0, 1.0);
    EXPECT_EQ(rgb.c1, 0.0);
    EXPECT_NEAR(rgb.c2, 0.48726696742252423, 1e-6);

    // Far outside on the other side.
    const ColorTriple dark = LabToSrgb({-50, -300, 300});
    for (double c : {dark.c0, dark.c1, dark.c2}) {
        EXPECT_GE(c, 0.0);
        EXPECT_LE(c, 1.0);
    }
}

TEST(Lab, NonFiniteInputGivesChannelsInsideTheUnitRange) {
    for (ColorTriple lab : {ColorTriple{kNaN, 0, 0}, ColorTriple{50, kNaN, 0}, ColorTriple{kInf, 0, 0},
                            ColorTriple{50, -kInf, kInf}}) {
        const ColorTriple rgb = LabToSrgb(lab);
        for (double c : {rgb.c0, rgb.c1, rgb.c2}) {
            EXPECT_FALSE(std::isnan(c));
            EXPECT_GE(c, 0.0);
            EXPECT_LE(c, 1.0);
        }
    }
}

TEST(Lab, RoundTripStaysWithinTheMatrixMismatch) {
    // The seven-digit forward and inverse matrices are not exact inverses: white comes back
    // as about 0.99999996. Near 0 the encoding's slope of 12.92 magnifies the mismatch to
    // about 1.7e-6 (measured over the whole 8-bit cube), hence 2e-6.
    EXPECT_NEAR(LabToSrgb(SrgbToLab({1, 1, 1})).c0, 0.99999996, 1e-8);
    for (const ColorTriple& c : EightBitGrid(15)) ExpectTripleNear(LabToSrgb(SrgbToLab(c)), c, 2e-6);
    for (int k = 0; k <= 255; ++k) {
        const double g = k / 255.0;
        ExpectTripleNear(LabToSrgb(SrgbToLab({g, g, g})), {g, g, g}, 2e-6);
    }
}

// ---------------------------------------------------------------------------------------
// HCL

TEST(Hcl, IsThePolarFormOfLab) {
    struct Case {
        ColorTriple lab, hcl;
    } const cases[] = {
        {{50, 3, 4}, {50, 5, std::atan2(4.0, 3.0)}},
        {{20, -3, 0}, {20, 3, kPi}},
        {{70, 0, -2}, {70, 2, -kPi / 2}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) ExpectTripleNear(LabToHcl(c.lab), c.hcl, 1e-15);

    ExpectTripleNear(HclToLab({60, 10, kPi / 2}), {60, 0, 10}, 1e-14);
    ExpectTripleNear(HclToLab({60, 10, kPi}), {60, -10, 0}, 1e-14);
}

TEST(Hcl, RoundTripsThroughLab) {
    for (double a = -128; a <= 128; a += 8)
        for (double b = -128; b <= 128; b += 8) ExpectTripleNear(HclToLab(LabToHcl({50, a, b})), {50, a, b}, 1e-12);
}

// ---------------------------------------------------------------------------------------
// HSV

TEST(Hsv, HandComputedConversions) {
    struct Case {
        ColorTriple rgb, hsv;
    } const cases[] = {
        {{0.5, 0.5, 0.5}, {0, 0, 0.5}},        // grey: no hue, no saturation
        {{0, 0, 0}, {0, 0, 0}},                // black: max not above 1e-9
        {{1, 1, 0}, {1.0 / 6, 1, 1}},          // red and green tie: red's formula, ((1-0)/1+6) mod 6 / 6
        {{0, 0, 1}, {2.0 / 3, 1, 1}},
        {{1, 0, 0.5}, {5.5 / 6, 1, 1}},        // red's formula wraps (g-b)/delta = -0.5 up by 6
        {{0.2, 0.4, 0.3}, {2.5 / 6, 0.5, 0.4}}, // green max: ((0.3-0.2)/0.2 + 2) / 6
    };
    for (const Case& c : cases) ExpectTripleNear(RgbToHsv(c.rgb), c.hsv, 1e-12);
}

TEST(Hsv, EachSectorOfTheHexcone) {
    // Mid-sector hues at full saturation and value: one channel full, one empty, one half.
    const ColorTriple expected[6] = {{1, 0.5, 0}, {0.5, 1, 0}, {0, 1, 0.5}, {0, 0.5, 1}, {0.5, 0, 1}, {1, 0, 0.5}};
    for (int k = 0; k < 6; ++k) ExpectTripleNear(HsvToRgb({(k + 0.5) / 6, 1, 1}), expected[k], 1e-12);

    ExpectTripleNear(HsvToRgb({0, 0.5, 0.8}), {0.8, 0.4, 0.4}, 1e-15);
    ExpectTripleNear(HsvToRgb({0.3, 0, 0.25}), {0.25, 0.25, 0.25}, 0.0);
}

TEST(Hsv, HueWrapsAroundTheCircle) {
    const ColorTriple atZero = HsvToRgb({0, 0.7, 0.9});
    const ColorTriple atOne = HsvToRgb({1.0, 0.7, 0.9});
    EXPECT_EQ(atOne.c0, atZero.c0);
    EXPECT_EQ(atOne.c1, atZero.c1);
    EXPECT_EQ(atOne.c2, atZero.c2);
    ExpectTripleNear(HsvToRgb({-1.0 / 6, 1, 1}), HsvToRgb({5.0 / 6, 1, 1}), 1e-12);
    ExpectTripleNear(HsvToRgb({2.25, 1, 1}), HsvToRgb({0.25, 1, 1}), 1e-12);
    // A hue a hair below 0 wraps to a hair below 6 sixths, which rounds to 6 itself.
    ExpectTripleNear(HsvToRgb({-1e-18, 1, 1}), {1, 0, 0}, 1e-12);
}

TEST(Hsv, RoundTripsAnEightBitGrid) {
    for (const ColorTriple& c : EightBitGrid(17)) ExpectTripleNear(HsvToRgb(RgbToHsv(c)), c, 1e-12);
}

TEST(Hsv, NonFiniteHueStaysInsideTheColourRange) {
    // A hue with no sector must not reach the integer sector index.
    for (double h : {kNaN, kInf, -kInf, 1e300}) {
        const ColorTriple rgb = HsvToRgb({h, 0.5, 0.8});
        for (double c : {rgb.c0, rgb.c1, rgb.c2}) {
            EXPECT_TRUE(std::isfinite(c)) << h;
            EXPECT_GE(c, 0.0);
            EXPECT_LE(c, 0.8);
        }
    }
}

} // namespace
} // namespace rodaveda

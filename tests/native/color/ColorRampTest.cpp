// The colour ramp in each interpolation space, against closed forms and hand-computed
// colours, plus the hue-choice repairs for greys and for hues equal but for rounding.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "engine/ColorRamp.h"
#include "engine/ColorSpaces.h"
#include "params/ParamTable.h"

namespace rodaveda {
namespace {

constexpr double kPi = 3.141592653589793;

constexpr int32_t kRgb = static_cast<int32_t>(InterpolationSpace::RGB);
constexpr int32_t kLinearRgb = static_cast<int32_t>(InterpolationSpace::LinearRGB);
constexpr int32_t kLab = static_cast<int32_t>(InterpolationSpace::Lab);
constexpr int32_t kHcl = static_cast<int32_t>(InterpolationSpace::HCL);
constexpr int32_t kHsvCw = static_cast<int32_t>(InterpolationSpace::HSVCW);
constexpr int32_t kHsvCcw = static_cast<int32_t>(InterpolationSpace::HSVCCW);
constexpr int32_t kAllSpaces[] = {kRgb, kLinearRgb, kLab, kHcl, kHsvCw, kHsvCcw};

PF_Pixel Rgb(A_u_char r, A_u_char g, A_u_char b, A_u_char alpha = 255) {
    return {alpha, r, g, b};
}

ColorTriple Entry(const ColorRamp& ramp, int i) {
    return {ramp.red[i], ramp.green[i], ramp.blue[i]};
}

ColorTriple Fractions(PF_Pixel c) {
    return {c.red / 255.0, c.green / 255.0, c.blue / 255.0};
}

void ExpectTripleNear(ColorTriple actual, ColorTriple expected, double tolerance) {
    EXPECT_NEAR(actual.c0, expected.c0, tolerance);
    EXPECT_NEAR(actual.c1, expected.c1, tolerance);
    EXPECT_NEAR(actual.c2, expected.c2, tolerance);
}

// The hue angle of a ramp entry, measured back in Lab.
double LabHue(ColorTriple rgb) {
    const ColorTriple lab = SrgbToLab(rgb);
    return std::atan2(lab.c2, lab.c1);
}

double LabChroma(ColorTriple rgb) {
    const ColorTriple lab = SrgbToLab(rgb);
    return std::hypot(lab.c1, lab.c2);
}

// The ramp is 32 KiB: too large to keep on the stack in every test.
class ColorRampTest : public ::testing::Test {
protected:
    const ColorRamp& Build(PF_Pixel start, PF_Pixel end, int32_t space, double startOpacity = 1.0,
                           double endOpacity = 1.0) {
        BuildColorRamp(*ramp, start, startOpacity, end, endOpacity, space);
        return *ramp;
    }
    std::unique_ptr<ColorRamp> ramp = std::make_unique<ColorRamp>();
    std::unique_ptr<ColorRamp> other = std::make_unique<ColorRamp>();
};

// ---------------------------------------------------------------------------------------
// Shared by every space

TEST_F(ColorRampTest, EndpointsAreTheTwoColoursInEverySpace) {
    // Lab and HCL go through the seven-digit matrices, which are not exact inverses (up to
    // about 1.7e-6 near 0 in encoded values); the other spaces only through pow or the
    // hexcone (1e-12).
    const PF_Pixel pairs[][2] = {
        {Rgb(255, 255, 255), Rgb(0, 0, 0)},
        {Rgb(255, 0, 0), Rgb(0, 0, 255)},
        {Rgb(12, 200, 77), Rgb(250, 128, 3)},
        {Rgb(128, 128, 128), Rgb(255, 0, 0)},
        {Rgb(40, 90, 160), Rgb(40, 90, 160)},
    };
    for (int32_t space : kAllSpaces) {
        const double tolerance = (space == kLab || space == kHcl) ? 2e-6 : 1e-12;
        for (const auto& pair : pairs) {
            const ColorRamp& r = Build(pair[0], pair[1], space);
            SCOPED_TRACE(testing::Message() << "space " << space << " start " << int(pair[0].red) << ","
                                            << int(pair[0].green) << "," << int(pair[0].blue));
            ExpectTripleNear(Entry(r, 0), Fractions(pair[0]), tolerance);
            ExpectTripleNear(Entry(r, kRampIntervals), Fractions(pair[1]), tolerance);
        }
    }
}

TEST_F(ColorRampTest, AlphaIsTheOpacitiesAloneInEverySpace) {
    for (int32_t space : kAllSpaces) {
        // Same colours, alpha bytes 255 and then 0 and 77: the colour planes must not move.
        Build(Rgb(200, 30, 90), Rgb(10, 220, 140), space, 1.0, 0.0);
        BuildColorRamp(*other, Rgb(200, 30, 90, 0), 1.0, Rgb(10, 220, 140, 77), 0.0, space);
        for (int i = 0; i < kRampEntries; ++i) {
            ASSERT_EQ(ramp->alpha[i], 1.0 - i / 1024.0) << "space " << space << " entry " << i;
            ASSERT_EQ(other->alpha[i], ramp->alpha[i]);
            ASSERT_EQ(other->red[i], ramp->red[i]);
            ASSERT_EQ(other->green[i], ramp->green[i]);
            ASSERT_EQ(other->blue[i], ramp->blue[i]);
        }
    }
    Build(Rgb(0, 0, 0), Rgb(0, 0, 0), kRgb, 0.25, 0.75);
    EXPECT_EQ(ramp->alpha[512], 0.5);
}

TEST_F(ColorRampTest, EveryEntryIsAFiniteColourInsideTheUnitRange) {
    const PF_Pixel colours[] = {Rgb(255, 0, 0),   Rgb(0, 255, 0),     Rgb(0, 0, 255),  Rgb(255, 255, 0),
                                Rgb(0, 0, 0),     Rgb(255, 255, 255), Rgb(128, 128, 128), Rgb(1, 2, 3),
                                Rgb(140, 250, 215), Rgb(254, 1, 255)};
    for (int32_t space : kAllSpaces)
        for (PF_Pixel a : colours)
            for (PF_Pixel b : colours) {
                const ColorRamp& r = Build(a, b, space);
                for (int i = 0; i < kRampEntries; ++i)
                    for (double c : {r.red[i], r.green[i], r.blue[i]}) {
                        ASSERT_TRUE(std::isfinite(c)) << "space " << space << " entry " << i;
                        ASSERT_GE(c, 0.0) << "space " << space << " entry " << i;
                        ASSERT_LE(c, 1.0) << "space " << space << " entry " << i;
                    }
            }
}

TEST_F(ColorRampTest, UnknownInterpolationBuildsTheRgbRamp) {
    BuildColorRamp(*other, Rgb(12, 200, 77), 0.3, Rgb(250, 128, 3), 0.9, kRgb);
    for (int32_t space : {0, 7, -1, INT_MIN, INT_MAX}) {
        Build(Rgb(12, 200, 77), Rgb(250, 128, 3), space, 0.3, 0.9);
        for (int i = 0; i < kRampEntries; ++i) {
            ASSERT_EQ(ramp->red[i], other->red[i]) << space;
            ASSERT_EQ(ramp->green[i], other->green[i]) << space;
            ASSERT_EQ(ramp->blue[i], other->blue[i]) << space;
            ASSERT_EQ(ramp->alpha[i], other->alpha[i]) << space;
        }
    }
}

// ---------------------------------------------------------------------------------------
// RGB, linear RGB, Lab

TEST_F(ColorRampTest, RgbWhiteToBlackIsExactlyOneMinusThePosition) {
    const ColorRamp& r = Build(Rgb(255, 255, 255), Rgb(0, 0, 0), kRgb);
    for (int i = 0; i < kRampEntries; ++i) {
        const double expected = 1.0 - i / 1024.0; // exact in binary
        ASSERT_EQ(r.red[i], expected) << i;
        ASSERT_EQ(r.green[i], expected) << i;
        ASSERT_EQ(r.blue[i], expected) << i;
    }
    EXPECT_EQ(r.red[512], 0.5);
}

TEST_F(ColorRampTest, LinearRgbEncodesTheLinearMix) {
    // White to black mixes linear light 1 - H, then encodes it; textbook sRGB encoding
    // written here with 1/2.4 (the engine's literal differs in the last bits: 1e-12).
    auto encode = [](double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; };
    const ColorRamp& r = Build(Rgb(255, 255, 255), Rgb(0, 0, 0), kLinearRgb);
    for (int i = 0; i < kRampEntries; ++i) ASSERT_NEAR(r.green[i], encode(1.0 - i / 1024.0), 1e-12) << i;
    EXPECT_NEAR(r.red[512], 0.7353569830524495, 1e-12);
}

TEST_F(ColorRampTest, LabWhiteToBlackMidpointIsLightnessFifty) {
    // L* 50 is relative luminance ((50 + 16) / 116)^3 = 0.18419, encoded 0.466327 (computed
    // outside the engine); the endpoints' L and a, b are off by a few 1e-6, hence 1e-6.
    const ColorRamp& r = Build(Rgb(255, 255, 255), Rgb(0, 0, 0), kLab);
    ExpectTripleNear(Entry(r, 512), {0.46632660928353725, 0.46632660928353725, 0.46632660928353725}, 1e-6);
    // Lightness falls monotonically along a grey ramp.
    for (int i = 1; i < kRampEntries; ++i) ASSERT_LE(r.green[i], r.green[i - 1]) << i;
}

// ---------------------------------------------------------------------------------------
// HCL

TEST_F(ColorRampTest, HclGreyToColourKeepsTheColoursHue) {
    // The seven-digit matrices leave a mid grey a small chroma whose hue is meaningless.
    const ColorTriple greyLab = SrgbToLab(Fractions(Rgb(128, 128, 128)));
    ASSERT_GT(std::hypot(greyLab.c1, greyLab.c2), 0.000001) << "the grey must carry residual chroma";

    const double redHue = LabHue({1, 0, 0});
    for (bool greyFirst : {true, false}) {
        const ColorRamp& r = greyFirst ? Build(Rgb(128, 128, 128), Rgb(255, 0, 0), kHcl)
                                       : Build(Rgb(255, 0, 0), Rgb(128, 128, 128), kHcl);
        SCOPED_TRACE(greyFirst ? "grey to red" : "red to grey");
        int checked = 0;
        for (int i = 0; i < kRampEntries; ++i) {
            const ColorTriple rgb = Entry(r, i);
            // Where chroma is tiny the measured hue is noise; 0.002 rad allows for the
            // matrices' mismatch and the 1e-8 clamp at the red end.
            if (LabChroma(rgb) < 2.0) continue;
            ASSERT_NEAR(LabHue(rgb), redHue, 0.002) << "entry " << i;
            ++checked;
        }
        EXPECT_GT(checked, 1000);
        // Chroma rises from the grey's toward the red's.
        const int mid = 512;
        const ColorTriple midLab = SrgbToLab(Entry(r, mid));
        EXPECT_NEAR(std::hypot(midLab.c1, midLab.c2), 104.5518 / 2, 0.01);
    }
}

TEST_F(ColorRampTest, HclTakesTheShorterWayAcrossHalfATurn) {
    // Lab hues about +170 and -170 degrees (found by search outside the engine): the short
    // way passes 180, never 0.
    const PF_Pixel a = Rgb(140, 250, 215);
    const PF_Pixel b = Rgb(85, 255, 245);
    ASSERT_NEAR(LabHue(Fractions(a)) * 180 / kPi, 170.0, 0.05);
    ASSERT_NEAR(LabHue(Fractions(b)) * 180 / kPi, -170.0, 0.05);

    const ColorRamp& r = Build(a, b, kHcl);
    for (int i = 0; i < kRampEntries; ++i)
        ASSERT_LT(std::cos(LabHue(Entry(r, i))), std::cos(169.5 * kPi / 180)) << i;
    // Halfway the hue is the mean across the seam, +180.015 degrees, measured back as -179.985.
    EXPECT_NEAR(LabHue(Entry(r, 512)) * 180 / kPi, -179.985, 0.05);
}

TEST_F(ColorRampTest, HclPathOutsideTheGamutIsClamped) {
    // Red to green the short way sweeps through yellow at a chroma sRGB cannot show: the
    // linear blue channel is negative at a quarter, a half and three quarters (evaluated
    // outside the engine), so blue is exactly 0 there.
    const ColorRamp& r = Build(Rgb(255, 0, 0), Rgb(0, 255, 0), kHcl);
    for (int i : {256, 512, 768}) EXPECT_EQ(r.blue[i], 0.0) << i;
    // Hue rises from red's 40 degrees toward green's 136, so green climbs while red falls.
    EXPECT_LT(r.green[256], r.green[512]);
    EXPECT_LT(r.green[512], r.green[768]);
    EXPECT_GT(r.red[256], r.red[768]);
}

// ---------------------------------------------------------------------------------------
// HSV

struct HsvCase {
    const char* name;
    PF_Pixel start, end;
    int32_t space;
    int entry;
    ColorTriple expected;
};

TEST_F(ColorRampTest, HsvDirectionsAroundTheHueCircle) {
    const PF_Pixel red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255), grey = Rgb(128, 128, 128);
    const double g = 128 / 255.0;
    const double v = (1 - g) * 0.5 + g; // value halfway from the grey to red
    const HsvCase cases[] = {
        // Clockwise red to blue: hue 0 -> 2/3 through yellow, green, cyan.
        {"cw red-blue 1/4", red, blue, kHsvCw, 256, {1, 1, 0}},
        {"cw red-blue 1/2", red, blue, kHsvCw, 512, {0, 1, 0}},
        {"cw red-blue 3/4", red, blue, kHsvCw, 768, {0, 1, 1}},
        // Counter-clockwise: hue 0 -> -1/3 through magenta.
        {"ccw red-blue 1/4", red, blue, kHsvCcw, 256, {1, 0, 0.5}},
        {"ccw red-blue 1/2", red, blue, kHsvCcw, 512, {1, 0, 1}},
        {"ccw red-blue 3/4", red, blue, kHsvCcw, 768, {0.5, 0, 1}},
        // One hue: clockwise stays, counter-clockwise goes the whole way round.
        {"cw red-red", red, red, kHsvCw, 512, {1, 0, 0}},
        {"ccw red-red 1/2", red, red, kHsvCcw, 512, {0, 1, 1}},
        {"ccw red-red 1/4", red, red, kHsvCcw, 256, {0.5, 0, 1}},
        // A grey start takes red's hue, saturation rising from 0 to 1 (0.5 halfway).
        {"cw grey-red", grey, red, kHsvCw, 512, {v, v * 0.5, v * 0.5}},
        {"ccw grey-red", grey, red, kHsvCcw, 512, {v * 0.5, v, v}},
    };
    for (const HsvCase& c : cases) {
        const ColorRamp& r = Build(c.start, c.end, c.space);
        SCOPED_TRACE(c.name);
        ExpectTripleNear(Entry(r, c.entry), c.expected, 1e-12);
    }
}

TEST_F(ColorRampTest, HsvBetweenTwoGreysStaysGrey) {
    for (int32_t space : {kHsvCw, kHsvCcw}) {
        const ColorRamp& r = Build(Rgb(50, 50, 50), Rgb(200, 200, 200), space);
        for (int i = 0; i < kRampEntries; ++i) {
            const double h = i / 1024.0;
            const double v = (200 / 255.0 - 50 / 255.0) * h + 50 / 255.0;
            ASSERT_EQ(r.red[i], v) << i;
            ASSERT_EQ(r.green[i], v) << i;
            ASSERT_EQ(r.blue[i], v) << i;
        }
    }
}

TEST_F(ColorRampTest, HsvHuesEqualButForRoundingMakeNoTurn) {
    // (0, 81, 54) and (0, 9, 6) share one hue, 4/9, but 54/81 and 6/9 round differently, so
    // the raw step comes out a tiny negative that rounds up to exactly one turn.
    const PF_Pixel a = Rgb(0, 81, 54), b = Rgb(0, 9, 6);
    const double hueA = RgbToHsv(Fractions(a)).c0;
    const double hueB = RgbToHsv(Fractions(b)).c0;
    const double raw = std::fmod(hueB - hueA, 1.0);
    ASSERT_EQ(raw + 1.0, 1.0) << "the pair must hit the rounding case";

    // Clockwise: the ramp keeps the hue: red stays 0 and blue stays 2/3 of green.
    const ColorRamp& r = Build(a, b, kHsvCw);
    for (int i = 0; i < kRampEntries; ++i) {
        ASSERT_NEAR(r.red[i], 0.0, 1e-12) << i;
        ASSERT_NEAR(r.blue[i], r.green[i] * 2 / 3, 1e-9) << i;
    }
    // Counter-clockwise: equal hues are a whole turn down, so halfway is the opposite hue
    // 4/9 - 1/2 = -1/18, a red with a little blue: value v at red, p = 0 at green.
    const ColorRamp& ccw = Build(a, b, kHsvCcw);
    EXPECT_GT(ccw.red[512], 0.1);
    EXPECT_NEAR(ccw.green[512], 0.0, 1e-12);
}

} // namespace
} // namespace rodaveda

// The per-render record from host parameter records and frame facts: placement in both
// coordinate modes, the clamps, the phase, the blend mapping, and what hostile values from a
// damaged project or an odd host do to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <iterator>
#include <memory>

#include "params/RodavedaSettings.h"

namespace rodaveda {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

PF_Fixed Fixed(double v) {
    return static_cast<PF_Fixed>(std::lround(v * 65536.0));
}

// One frame's parameter records as a host would deliver them, starting from the registered
// defaults on a 400 x 300 layer.
struct HostParams {
    PF_ParamDef defs[PARAM_COUNT] = {};

    // The registered records are copied by value, so they outlive the local they come from. The
    // points must be set after the copy, or the percentages would be read as pixels.
    HostParams() {
        ParamValues registered;
        SetDefaultParamValues(registered);
        std::copy(std::begin(registered.params), std::end(registered.params), std::begin(defs));
        // The host delivers points in layer pixels: the registered percentages of 400 x 300.
        Point(PARAM_CENTER, 200, 150);
        Point(PARAM_START, 200, 150);
        Point(PARAM_END, 200, 75);
    }

    // Each setter writes one member of the union u, and nothing checks that it suits the
    // parameter. A Float on a popup index would leave the popup reading part of a double, so pick
    // the setter by the parameter's kind.
    void Popup(ParamIndex i, int32_t v) { defs[i].u.pd.value = v; }
    void Float(ParamIndex i, double v) { defs[i].u.fs_d.value = v; }
    void Int(ParamIndex i, int32_t v) { defs[i].u.sd.value = v; }
    void Color(ParamIndex i, PF_Pixel c) { defs[i].u.cd.value = c; }
    void Point(ParamIndex i, double x, double y) {
        defs[i].u.td.x_value = Fixed(x);
        defs[i].u.td.y_value = Fixed(y);
    }

    // The snapshot holds pointers into defs, not copies: it is valid only while this object lives,
    // and later edits show through it.
    ParamSnapshot Snapshot() const {
        ParamSnapshot s;
        for (int i = 0; i < PARAM_COUNT; ++i) s.params[i] = &defs[i];
        return s;
    }
};

// googletest builds a new fixture for each TEST_F, so edits never leak between tests. Within one
// test they add up: a parameter set before or inside a loop keeps its value until it is set again.
class SettingsTest : public ::testing::Test {
protected:
    // Zeroes the record first, so a value left by an earlier call cannot satisfy a check. The
    // returned reference is to the same record each time: another Derive() changes what an earlier
    // `s` shows. The error check is an EXPECT because ASSERT macros need a function returning
    // void.
    const RodavedaSettings& Derive() {
        std::memset(static_cast<void*>(settings.get()), 0, sizeof(RodavedaSettings));
        EXPECT_EQ(DeriveRodavedaSettings(facts, params.Snapshot(), *settings), PF_Err_NONE);
        return *settings;
    }

    HostParams params;
    RenderFacts facts;
    std::unique_ptr<RodavedaSettings> settings = std::make_unique<RodavedaSettings>();
};

// ---------------------------------------------------------------------------------------
// Placement

TEST_F(SettingsTest, SizeAndAngleModeUsesCentreRotationAndSize) {
    // The output origin is subtracted from the layer point: 120.5 - 10 = 110.5 and 80.25 - (-4) =
    // 84.25. Both inputs are exact in 16.16, which is why the centre can be compared with
    // EXPECT_EQ.
    facts.outputOriginX = 10;
    facts.outputOriginY = -4;
    params.Point(PARAM_CENTER, 120.5, 80.25);
    params.defs[PARAM_ROTATION].u.ad.value = Fixed(90);
    const RodavedaSettings& s = Derive();
    EXPECT_EQ(s.centerX, 110.5);
    EXPECT_EQ(s.centerY, 84.25);
    EXPECT_NEAR(s.angle, kPi / 2, 1e-15);
    // Near, not equal: the double closest to pi/2 has a cosine of about 6e-17.
    EXPECT_NEAR(s.cosAngle, 0.0, 1e-15);
    EXPECT_NEAR(s.sinAngle, 1.0, 1e-15);
    // 500 is the registered default of the size slider; several tests below rely on it too.
    EXPECT_EQ(s.size, 500.0);
    EXPECT_EQ(s.geometry, 1);

    // A negative rotation keeps its sign and is not wrapped into 0..2 pi.
    params.defs[PARAM_ROTATION].u.ad.value = Fixed(-45);
    EXPECT_NEAR(Derive().angle, -kPi / 4, 1e-15);
}

TEST_F(SettingsTest, TwoPointModePlacesFromStartToEnd) {
    // The expected centre is the midpoint in layer pixels, before the origin is taken off. The
    // angle is 0 for up and grows clockwise, with y pointing down, so it is atan2(dx, -dy): for
    // (10, 20) to (13, 24) that is atan2(3, -4), about 2.50 radians.
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        double centerX, centerY, size, angle;
    } const cases[] = {
        // 3-4-5 triangle: the axis points from start to end, right and down.
        {"diagonal", 10, 20, 13, 24, 11.5, 22, 5, std::atan2(3.0, -4.0)},
        {"end below start", 50, 10, 50, 110, 50, 60, 100, kPi},
        {"end right of start", 10, 40, 70, 40, 40, 40, 60, kPi / 2},
        {"end above start", 30, 90, 30, 10, 30, 50, 80, 0},
        // Coincident points: no direction, the axis points up, the size is the minimum.
        {"same spot", 77, 33, 77, 33, 77, 33, 0.01, 0},
        // Closer than the minimum size but still a direction.
        {"very close", 5, 5, 5.005, 5, 5.0025, 5, 0.01, kPi / 2},
    };
    // The two origins differ, so swapping the axes would show up in the centre.
    facts.outputOriginX = 2;
    facts.outputOriginY = 3;
    params.Popup(PARAM_COORD_MODE, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params.Point(PARAM_START, c.x0, c.y0);
        params.Point(PARAM_END, c.x1, c.y1);
        const RodavedaSettings& s = Derive();
        // Points travel as 16.16 fixed point: 2^-16 of rounding per coordinate.
        EXPECT_NEAR(s.centerX, c.centerX - 2, 1e-4);
        EXPECT_NEAR(s.centerY, c.centerY - 3, 1e-4);
        // For "very close" the distance after rounding is 328/65536, about 0.005, and is raised to
        // 0.01. The angle still comes from the unclamped direction, so the minimum must not be
        // mistaken for coincident points.
        EXPECT_NEAR(s.size, c.size, 1e-4);
        EXPECT_NEAR(s.angle, c.angle, 1e-4);
    }
}

TEST_F(SettingsTest, TwoPointModeAppliesOnlyToLinear) {
    params.Popup(PARAM_COORD_MODE, 2);
    params.Point(PARAM_START, 0, 0);
    params.Point(PARAM_END, 0, 40);
    params.Point(PARAM_CENTER, 100, 100);
    // 0 and 9 lie outside the shapes 1..5 and must count as not linear. Centre and size show which
    // mode was used: the two points would give a centre of (0, 20) and a size of 40.
    for (int32_t geometry : {2, 3, 4, 5, 0, 9}) {
        params.Popup(PARAM_GEOMETRY, geometry);
        const RodavedaSettings& s = Derive();
        EXPECT_EQ(s.centerX, 100.0) << geometry;
        EXPECT_EQ(s.size, 500.0) << geometry;
        EXPECT_NEAR(s.angle, kPi, 1e-15) << geometry;
    }
    params.Popup(PARAM_GEOMETRY, 1);
    EXPECT_EQ(Derive().size, 40.0);
}

TEST_F(SettingsTest, DownsampleScalesOnlyTheSizeSlider) {
    // 500 * 1/2 = 250. The ratio stays in force for the two-point half of the test, where 40 must
    // not become 20.
    facts.downsampleX = {1, 2};
    EXPECT_EQ(Derive().downsampleX, 0.5);
    EXPECT_EQ(Derive().size, 250.0);

    // Two points arrive at the render's resolution already: their distance is used as is.
    params.Popup(PARAM_COORD_MODE, 2);
    params.Point(PARAM_START, 0, 0);
    params.Point(PARAM_END, 0, 40);
    EXPECT_EQ(Derive().size, 40.0);
}

TEST_F(SettingsTest, ZeroDownsampleDenominatorIsTakenAsOne) {
    facts.downsampleX = {1, 0};
    EXPECT_EQ(Derive().downsampleX, 1.0);
    EXPECT_EQ(Derive().size, 500.0);
    // Only the size is clamped, not the scale: -3/0 is read as -3/1, and 500 * -3 = -1500 then
    // falls to 0.01.
    facts.downsampleX = {-3, 0};
    EXPECT_EQ(Derive().downsampleX, -3.0);
    EXPECT_EQ(Derive().size, 0.01); // a negative scale gives a negative size: the minimum
}

TEST_F(SettingsTest, SizeNeverFallsBelowTheMinimum) {
    // NaN compares false with everything, so the clamp has to be written so that a failed
    // comparison ends at the minimum. Swapping the operands of a max can let the NaN through.
    for (double size : {0.0, -5.0, 0.001, -kInf, kNaN}) {
        params.Float(PARAM_SIZE, size);
        EXPECT_EQ(Derive().size, 0.01) << size;
    }
    params.Float(PARAM_SIZE, 0.02);
    EXPECT_EQ(Derive().size, 0.02);
}

// ---------------------------------------------------------------------------------------
// Shape controls

TEST_F(SettingsTest, DivisionsAreClampedForAngularOnly) {
    params.Popup(PARAM_GEOMETRY, 5);
    struct Case {
        // Fractions survive: 2.5 stays 2.5 and is not rounded. Infinities go to the nearer limit
        // and NaN goes to 1, which keeps the division for the sector angle finite.
        double slider, divisions;
    } const cases[] = {{0.5, 1}, {1000, 512}, {2.5, 2.5}, {512, 512}, {1, 1}, {-kInf, 1}, {kInf, 512}, {kNaN, 1}};
    for (const Case& c : cases) {
        params.Float(PARAM_DIVISIONS, c.slider);
        const RodavedaSettings& s = Derive();
        EXPECT_EQ(s.divisions, c.divisions) << c.slider;
        // The sector comes from the clamped count, not from the slider: 1000 gives 2 pi / 512,
        // about 0.0123.
        EXPECT_NEAR(s.sectorAngle, 2 * kPi / c.divisions, 1e-15) << c.slider;
    }
    // With the slider at 3, the other shapes must still report one division spanning the full
    // turn.
    params.Float(PARAM_DIVISIONS, 3);
    for (int32_t geometry : {1, 2, 3, 4}) {
        params.Popup(PARAM_GEOMETRY, geometry);
        EXPECT_EQ(Derive().divisions, 1.0);
        EXPECT_EQ(Derive().sectorAngle, 6.283185307179586);
    }
}

TEST_F(SettingsTest, PolygonCornersFromTheSlider) {
    params.Popup(PARAM_GEOMETRY, 4);
    struct Case {
        int32_t slider, count;
        // The half angle is pi / count, so 3 corners give pi/3 with a cosine of 0.5. Counts below
        // 2 are raised to 2, which caps the half angle at pi/2 and keeps the cosine from going
        // negative.
        double halfAngle, cosine, sine;
    } const cases[] = {
        {1, 2, kPi / 2, 0.0, 1.0},
        {INT_MIN, 2, kPi / 2, 0.0, 1.0},
        {3, 3, kPi / 3, 0.5, std::sqrt(3.0) / 2},
        {4, 4, kPi / 4, std::sqrt(0.5), std::sqrt(0.5)},
        {6, 6, kPi / 6, std::sqrt(3.0) / 2, 0.5},
    };
    for (const Case& c : cases) {
        params.Int(PARAM_POINTS, c.slider);
        const RodavedaSettings& s = Derive();
        EXPECT_EQ(s.pointCount, c.count) << c.slider;
        EXPECT_NEAR(s.halfCornerAngle, c.halfAngle, 1e-15) << c.slider;
        EXPECT_NEAR(s.halfCornerCos, c.cosine, 1e-15) << c.slider;
        EXPECT_NEAR(s.halfCornerSin, c.sine, 1e-15) << c.slider;
    }
    // Other shapes carry the fixed placeholders whatever the slider says.
    params.Int(PARAM_POINTS, 6);
    params.Popup(PARAM_GEOMETRY, 5);
    // These are compared exactly, unlike the computed values above: the cosine must be 0.0 itself,
    // which cos() of a rounded pi/2 would not give.
    const RodavedaSettings& s = Derive();
    EXPECT_EQ(s.pointCount, 2);
    EXPECT_EQ(s.halfCornerAngle, 1.5707963267948966);
    EXPECT_EQ(s.halfCornerCos, 0.0);
    EXPECT_EQ(s.halfCornerSin, 1.0);
}

TEST_F(SettingsTest, AspectAppliesToEllipseAndRectangleOnly) {
    params.Float(PARAM_ASPECT, 200);
    // Entry 0 is filler so that the popup value, which starts at 1, can index the array directly.
    // The slider is a percentage: 200 becomes 2.0.
    const double expected[] = {0, 1.0, 2.0, 2.0, 1.0, 1.0}; // by geometry 1..5
    for (int32_t geometry = 1; geometry <= 5; ++geometry) {
        params.Popup(PARAM_GEOMETRY, geometry);
        EXPECT_EQ(Derive().aspect, expected[geometry]) << geometry;
    }
    // No lower clamp here (the pixel stage applies its own), but NaN has no shape.
    params.Popup(PARAM_GEOMETRY, 2);
    params.Float(PARAM_ASPECT, 0.0);
    EXPECT_EQ(Derive().aspect, 0.0);
    params.Float(PARAM_ASPECT, kNaN);
    EXPECT_EQ(Derive().aspect, 1.0);
}

TEST_F(SettingsTest, CounterClockwiseOnlyForAngular) {
    params.Popup(PARAM_DIRECTION, 2);
    for (int32_t geometry = 1; geometry <= 5; ++geometry) {
        params.Popup(PARAM_GEOMETRY, geometry);
        EXPECT_EQ(Derive().counterClockwise, geometry == 5 ? 1 : 0) << geometry;
    }
    // The loop left the geometry at 5, so the direction alone decides the result here.
    params.Popup(PARAM_DIRECTION, 1);
    EXPECT_EQ(Derive().counterClockwise, 0);
}

TEST_F(SettingsTest, FalloffAndRepeatAreCopiedUnchecked) {
    // No range check happens at this stage, so whatever reads falloff and repeatMode from the
    // record has to cope with any integer.
    params.Popup(PARAM_FALLOFF, 9);
    params.Popup(PARAM_REPEAT, -4);
    EXPECT_EQ(Derive().falloff, 9);
    EXPECT_EQ(Derive().repeatMode, -4);
}

// ---------------------------------------------------------------------------------------
// Time

TEST_F(SettingsTest, PhaseIsSecondsTimesSpeedPlusOffset) {
    // phase = time / scale * speed + offset: 90/30 * 0.5 + 0.25 = 1.75. The division must be done
    // in double: -48 is signed and the scale unsigned, so integer arithmetic could turn the
    // negative time into a huge positive one.
    struct Case {
        A_long time;
        A_u_long scale;
        double speed, offset, phase;
    } const cases[] = {
        {90, 30, 0.5, 0.25, 1.75},     // 3 s
        {-48, 24, 2.0, 0.0, -4.0},     // before the layer's start
        {1, 3, 3.0, 0.0, 1.0},         // (1/3) * 3 rounds to exactly 1
        {7, 1, 0.0, -9999.0, -9999.0}, // no speed: offset alone
    };
    for (const Case& c : cases) {
        facts.currentTime = c.time;
        facts.timeScale = c.scale;
        params.Float(PARAM_SPEED, c.speed);
        params.Float(PARAM_OFFSET, c.offset);
        EXPECT_EQ(Derive().phase, c.phase) << c.time << "/" << c.scale;
    }
}

TEST_F(SettingsTest, ZeroTimeScaleIsTimeZero) {
    // With no usable scale the time 90 is dropped altogether, leaving 0 * 0.5 + 0.25.
    facts.currentTime = 90;
    facts.timeScale = 0;
    params.Float(PARAM_SPEED, 0.5);
    params.Float(PARAM_OFFSET, 0.25);
    EXPECT_EQ(Derive().phase, 0.25);
}

TEST_F(SettingsTest, NonFinitePhaseIsLeftUnshifted) {
    facts.currentTime = 90;
    facts.timeScale = 30;
    struct Case {
        // The test for finiteness has to be on the result, not only on the inputs: DBL_MAX * 3 s
        // overflows to infinity from finite values, and inf + -inf is NaN. The whole phase becomes
        // 0, so a good offset such as 0.5 is dropped with it.
        double speed, offset;
    } const cases[] = {{kNaN, 0.5}, {0.5, kNaN}, {kInf, 0.5}, {0.5, -kInf}, {DBL_MAX, 0.0}, {kInf, -kInf}};
    for (const Case& c : cases) {
        params.Float(PARAM_SPEED, c.speed);
        params.Float(PARAM_OFFSET, c.offset);
        EXPECT_EQ(Derive().phase, 0.0) << c.speed << " " << c.offset;
    }
}

// ---------------------------------------------------------------------------------------
// Compositing choices

TEST_F(SettingsTest, BlendPopupMapsToKindAndOperation) {
    // Separators take up values, so popup and operation do not differ by a constant and the
    // mapping has to be spelled out. Unknown values fall back to Blend with Normal, not to None.
    // INT_MIN is listed because subtracting 1 from it before a range check would overflow.
    struct Case {
        int32_t popup;
        BlendKind kind;
        BlendOp op;
    } const cases[] = {
        {1, BLEND_KIND_NONE, BLEND_OP_NORMAL},
        {2, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        {3, BLEND_KIND_STENCIL_ALPHA, BLEND_OP_NORMAL},
        {4, BLEND_KIND_SILHOUETTE_ALPHA, BLEND_OP_NORMAL},
        {6, BLEND_KIND_BLEND, BLEND_OP_ADD},
        {7, BLEND_KIND_BLEND, BLEND_OP_NEGATIVE_ADD},
        {8, BLEND_KIND_BLEND, BLEND_OP_MULTIPLY},
        {9, BLEND_KIND_BLEND, BLEND_OP_SCREEN},
        {11, BLEND_KIND_BLEND, BLEND_OP_OVERLAY},
        {12, BLEND_KIND_BLEND, BLEND_OP_SOFT_LIGHT},
        {13, BLEND_KIND_BLEND, BLEND_OP_HARD_LIGHT},
        {14, BLEND_KIND_BLEND, BLEND_OP_LINEAR_LIGHT},
        {16, BLEND_KIND_BLEND, BLEND_OP_LIGHTEN},
        {17, BLEND_KIND_BLEND, BLEND_OP_DARKEN},
        {18, BLEND_KIND_BLEND, BLEND_OP_DIFFERENCE},
        {20, BLEND_KIND_BLEND, BLEND_OP_HUE},
        {21, BLEND_KIND_BLEND, BLEND_OP_SATURATION},
        {22, BLEND_KIND_BLEND, BLEND_OP_COLOR},
        {23, BLEND_KIND_BLEND, BLEND_OP_LUMINOSITY},
        {25, BLEND_KIND_BLEND, BLEND_OP_DITHER},
        {26, BLEND_KIND_BLEND, BLEND_OP_DITHER_ONLY},
        // Separators still occupy a value; they composite as Normal.
        {5, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        {10, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        {15, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        {19, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        {24, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        // Outside the list.
        {0, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        {27, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        {-1, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        {INT_MIN, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
        {INT_MAX, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
    };
    for (const Case& c : cases) {
        params.Popup(PARAM_BLEND_MODE, c.popup);
        const RodavedaSettings& s = Derive();
        EXPECT_EQ(s.blendKind, c.kind) << c.popup;
        EXPECT_EQ(s.blendOp, c.op) << c.popup;
    }
}

TEST_F(SettingsTest, OpacityDitherAndSeed) {
    // The slider is a percentage and the record holds a fraction: 37.5 / 100 is exactly 0.375.
    params.Float(PARAM_OPACITY, 37.5);
    params.defs[PARAM_DITHER].u.bd.value = 7; // any non-zero value is checked
    params.Int(PARAM_DITHER_SEED, -123);
    const RodavedaSettings& s = Derive();
    EXPECT_EQ(s.opacity, 0.375);
    EXPECT_EQ(s.ditherEnabled, 1);
    EXPECT_EQ(s.ditherSeed, -123);

    params.defs[PARAM_DITHER].u.bd.value = 0;
    EXPECT_EQ(Derive().ditherEnabled, 0);
}

TEST_F(SettingsTest, OpacitiesAreHeldToTheUnitRange) {
    struct Case {
        double percent, fraction;
    } const cases[] = {{0, 0}, {100, 1}, {50, 0.5}, {150, 1}, {-20, 0}, {kNaN, 0}, {kInf, 1}, {-kInf, 0}};
    for (const Case& c : cases) {
        params.Float(PARAM_OPACITY, c.percent);
        params.Float(PARAM_START_OPACITY, c.percent);
        // The end gets the mirrored value, so 150 at the start pairs with -50 here. The first ramp
        // entry must follow the start opacity alone.
        params.Float(PARAM_END_OPACITY, 100 - c.percent); // NaN and infinities stay non-finite
        const RodavedaSettings& s = Derive();
        EXPECT_EQ(s.opacity, c.fraction) << c.percent;
        EXPECT_EQ(s.ramp.alpha[0], c.fraction) << c.percent;
    }
}

// ---------------------------------------------------------------------------------------
// Ramp and untouched fields

TEST_F(SettingsTest, RampIsBuiltFromTheColourParameters) {
    params.Color(PARAM_START_COLOR, {0, 255, 0, 0}); // alpha byte 0 must not matter
    // PF_Pixel lists alpha first, so this is opaque blue and the start colour is red with alpha 0.
    // Ramp alpha comes from the two opacity sliders instead.
    params.Color(PARAM_END_COLOR, {255, 0, 0, 255});
    params.Float(PARAM_START_OPACITY, 40);
    params.Float(PARAM_END_OPACITY, 100);
    params.Popup(PARAM_INTERPOLATION, 6); // HSV counter-clockwise: red to blue through magenta
    const RodavedaSettings& s = Derive();
    EXPECT_EQ(s.ramp.red[0], 1.0);
    EXPECT_EQ(s.ramp.blue[0], 0.0);
    // Entry 512 is halfway along 0..1024. Going from red to blue this way round passes magenta (1,
    // 0, 1); the other way would give green (0, 1, 0). Alpha is mixed linearly: 0.4 + 0.5 * 0.6 =
    // 0.7.
    EXPECT_NEAR(s.ramp.red[512], 1.0, 1e-12);
    EXPECT_NEAR(s.ramp.green[512], 0.0, 1e-12);
    EXPECT_NEAR(s.ramp.blue[512], 1.0, 1e-12);
    EXPECT_EQ(s.ramp.alpha[0], 0.4);
    EXPECT_EQ(s.ramp.alpha[1024], 1.0);
    EXPECT_EQ(s.ramp.alpha[512], 0.7);
}

TEST_F(SettingsTest, SourceWindowAndNoiseOffsetsAreLeftAsFound) {
    // Only an address to compare: it points at the parameter records, not at a real world, and
    // must not be dereferenced.
    const PF_EffectWorld* world = reinterpret_cast<const PF_EffectWorld*>(&params);
    settings->useSourceWindow = 1;
    settings->sourceWorld = world;
    settings->sourceOffsetX = -7;
    settings->sourceOffsetY = 8;
    settings->sourceWidth = 640;
    settings->sourceHeight = 480;
    settings->noiseOffsetX = 33;
    settings->noiseOffsetY = -44;
    // Called directly because the Derive() helper would zero the record and wipe the values set
    // above.
    ASSERT_EQ(DeriveRodavedaSettings(facts, params.Snapshot(), *settings), PF_Err_NONE);
    EXPECT_EQ(settings->useSourceWindow, 1);
    EXPECT_EQ(settings->sourceWorld, world);
    EXPECT_EQ(settings->sourceOffsetX, -7);
    EXPECT_EQ(settings->sourceOffsetY, 8);
    EXPECT_EQ(settings->sourceWidth, 640);
    EXPECT_EQ(settings->sourceHeight, 480);
    EXPECT_EQ(settings->noiseOffsetX, 33);
    EXPECT_EQ(settings->noiseOffsetY, -44);
}

TEST(RenderFacts, ReadFromTheHostInputRecord) {
    PF_InData in{};
    in.current_time = 1234;
    in.time_scale = 25;
    in.output_origin_x = -16;
    in.output_origin_y = 32;
    // The x and y ratios differ so that reading the wrong one would show as a denominator of 8.
    // The ratio is carried as two integers; the division, with its zero case, is left to the
    // derivation.
    in.downsample_x = {1, 4};
    in.downsample_y = {1, 8}; // not used
    const RenderFacts f = RenderFactsFrom(in);
    EXPECT_EQ(f.currentTime, 1234);
    EXPECT_EQ(f.timeScale, 25u);
    EXPECT_EQ(f.outputOriginX, -16);
    EXPECT_EQ(f.outputOriginY, 32);
    EXPECT_EQ(f.downsampleX.num, 1);
    EXPECT_EQ(f.downsampleX.den, 4u);
}

// ---------------------------------------------------------------------------------------
// Hostile values

// Every double of the record that the pixel stage reads, with the ranges it relies on.
void ExpectUsableRecord(const RodavedaSettings& s) {
    // NaN is the only thing ruled out for all of these. Size has just a lower bound and aspect
    // none, so either may be infinite and still pass; phase, sector angle and the downsample
    // factor must be finite.
    const double fields[] = {s.centerX,     s.centerY,         s.angle,        s.cosAngle,     s.sinAngle,
                             s.size,        s.phase,           s.divisions,    s.sectorAngle,  s.halfCornerAngle,
                             s.halfCornerCos, s.halfCornerSin, s.aspect,       s.opacity,      s.downsampleX};
    for (double f : fields) EXPECT_FALSE(std::isnan(f));
    EXPECT_GE(s.size, 0.01);
    EXPECT_TRUE(std::isfinite(s.phase));
    EXPECT_GE(s.divisions, 1.0);
    EXPECT_LE(s.divisions, 512.0);
    EXPECT_TRUE(std::isfinite(s.sectorAngle));
    EXPECT_GE(s.pointCount, 2);
    EXPECT_GE(s.opacity, 0.0);
    EXPECT_LE(s.opacity, 1.0);
    EXPECT_TRUE(std::isfinite(s.downsampleX));
    // ASSERT stops at the first bad entry instead of reporting every one. It only leaves this
    // function, so the caller has to check for a fatal failure itself.
    for (int i = 0; i < kRampEntries; ++i)
        for (double c : {s.ramp.red[i], s.ramp.green[i], s.ramp.blue[i], s.ramp.alpha[i]}) {
            ASSERT_TRUE(std::isfinite(c)) << "ramp entry " << i;
            ASSERT_GE(c, 0.0) << "ramp entry " << i;
            ASSERT_LE(c, 1.0) << "ramp entry " << i;
        }
}

TEST_F(SettingsTest, HostileValuesLeaveAUsableRecord) {
    // Run in the sanitizer build too: nothing here may convert a NaN or an out-of-range
    // double to an integer, overflow a signed integer or divide an integer by zero.
    const ParamIndex floatParams[] = {PARAM_SIZE,      PARAM_OFFSET,        PARAM_SPEED,       PARAM_ASPECT,
                                      PARAM_DIVISIONS, PARAM_START_OPACITY, PARAM_END_OPACITY, PARAM_OPACITY};
    // The large finite values overflow once multiplied, which a check on the inputs alone would
    // miss. DBL_TRUE_MIN is the other end: dividing it by 100 underflows to 0.
    const double hostile[] = {kNaN, kInf, -kInf, DBL_MAX, -DBL_MAX, 1e300, -1e300, DBL_TRUE_MIN};
    // Filled by position: time, time scale, origin x, origin y, downsample ratio. Reordering the
    // members of RenderFacts would change these cases. An origin of INT_MIN subtracted from a
    // positive centre overflows in 32-bit integers, so placement has to be worked out in double.
    const RenderFacts frames[] = {
        {90, 30, 0, 0, {1, 1}},
        {INT_MAX, 0, INT_MIN, INT_MAX, {1, 0}},        // zero time scale, zero denominator
        {INT_MIN, 1, 0, 0, {INT_MIN, UINT_MAX}},
        {INT_MAX, 1, 0, 0, {INT_MAX, 1}},
    };
    // Counts the cases, 5 * 4 * 2 * 8 * 8 = 2560. Its parity picks the extreme corner count and
    // its remainder by 6 picks interpolation 1..6, so both vary without adding loops.
    int space = 0;
    for (int32_t geometry = 1; geometry <= 5; ++geometry)
        for (const RenderFacts& frame : frames)
            for (int32_t coordMode : {1, 2})
                for (ParamIndex p : floatParams)
                    for (double v : hostile) {
                        // Starts from the defaults again, so just one float parameter is hostile
                        // in each case.
                        HostParams hp;
                        hp.Popup(PARAM_GEOMETRY, geometry);
                        hp.Popup(PARAM_COORD_MODE, coordMode);
                        hp.Float(p, v);
                        // Extreme integers alongside: points, seed, popups, fixed-point placement.
                        hp.Int(PARAM_POINTS, (space & 1) ? INT_MAX : INT_MIN);
                        hp.Int(PARAM_DITHER_SEED, INT_MIN);
                        hp.Popup(PARAM_INTERPOLATION, 1 + space++ % 6);
                        hp.defs[PARAM_ROTATION].u.ad.value = INT_MIN;
                        // As 16.16 these are about -32768 and 32768. The difference between start
                        // and end does not fit 32 bits, so the points must be converted to double
                        // before they are subtracted.
                        hp.defs[PARAM_START].u.td = {INT_MIN, INT_MAX, {}, 0, 0, 0};
                        hp.defs[PARAM_END].u.td = {INT_MAX, INT_MIN, {}, 0, 0, 0};
                        hp.defs[PARAM_CENTER].u.td = {INT_MAX, INT_MIN, {}, 0, 0, 0};
                        facts = frame;
                        // Derive() takes its snapshot from the fixture's params, so the case has
                        // to be copied there; its pointers never refer to hp.
                        params = hp;
                        SCOPED_TRACE(testing::Message() << "geometry " << geometry << " position " << p
                                                        << " value " << v << " time scale " << frame.timeScale);
                        ExpectUsableRecord(Derive());
                        // Ends the sweep after the first case with a bad ramp; otherwise thousands
                        // of cases could repeat the same failure.
                        if (HasFatalFailure()) return;
                    }
}

} // namespace
} // namespace rodaveda

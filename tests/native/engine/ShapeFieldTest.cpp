#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/ShapeField.h"
#include "tests/native/engine/EngineFixtures.h"

namespace rodaveda {
namespace {

using test::MakeSettings;
using test::RefColor;
using test::TestRampAt;

constexpr double kPiRef = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------
// FastSqrt and FastBearing against the library.

TEST(FastSqrt, WithinNewtonStepBoundOfLibrarySqrt) {
    // The estimate's relative error e <= 1.5 * 2^-12 leaves about 1.5 e^2 ~ 2e-7 after one
    // Newton step, plus single-precision rounding of a few operations: 5e-7 covers it.
    for (double v = 1e-30; v < 1e30; v *= 1.37) {
        EXPECT_NEAR(FastSqrt(v) / std::sqrt(v), 1.0, 5e-7) << v;
    }
    for (int i = 0; i <= 4096; ++i) {
        const double v = i / 64.0;
        EXPECT_NEAR(FastSqrt(v), std::sqrt(v), 5e-7 * std::sqrt(v) + 1e-300) << v;
    }
}

TEST(FastSqrt, WorksInSinglePrecision) {
    // The input is rounded to single precision first and the result is a float value.
    for (double v : {2.0, 3.0000000001, 12345.678901234, 0.1}) {
        const double r = FastSqrt(v);
        EXPECT_EQ(r, static_cast<double>(static_cast<float>(r)));
        EXPECT_EQ(r, FastSqrt(static_cast<double>(static_cast<float>(v))));
    }
}

TEST(FastSqrt, TinyNonFiniteAndOutOfSingleRange) {
    EXPECT_EQ(FastSqrt(0.0), 0.0);
    EXPECT_EQ(FastSqrt(-4.0), 0.0);
    EXPECT_EQ(FastSqrt(9e-301), 0.0);
    EXPECT_EQ(FastSqrt(-kInf), 0.0);
    // Finite values outside the normal single-precision range take the library root exactly.
    for (double v : {1e-300, 1e-200, 1e-40, 1e-39, static_cast<double>(FLT_MIN) * 0.999, 1e39, 1e200, DBL_MAX}) {
        EXPECT_EQ(FastSqrt(v), std::sqrt(v)) << v;
    }
    // At the edges of the range the estimate still applies and stays accurate.
    EXPECT_NEAR(FastSqrt(FLT_MIN) / std::sqrt(static_cast<double>(FLT_MIN)), 1.0, 5e-7);
    EXPECT_NEAR(FastSqrt(FLT_MAX) / std::sqrt(static_cast<double>(FLT_MAX)), 1.0, 5e-7);
    EXPECT_TRUE(std::isnan(FastSqrt(kNaN)));
}

TEST(FastBearing, MatchesAtan2AllAround) {
    EXPECT_EQ(FastBearing(0.0, 0.0), 0.0);
    EXPECT_EQ(FastBearing(0.0, -5.0), 0.0);                  // straight up
    EXPECT_NEAR(FastBearing(3.0, 0.0), kPiRef / 2, 1e-15);   // right
    EXPECT_NEAR(FastBearing(0.0, 2.0), kPiRef, 1e-15);       // down
    EXPECT_NEAR(FastBearing(-3.0, 0.0), -kPiRef / 2, 1e-15); // left
    for (int a = 0; a < 3600; ++a) {
        const double th = a * 2.0 * kPiRef / 3600.0;
        for (double radius : {0.7, 13.0, 4000.0}) {
            const double dx = radius * std::sin(th);
            const double dy = -radius * std::cos(th);
            const double want = std::atan2(dx, -dy);
            double got = FastBearing(dx, dy);
            // +pi and -pi are the same bearing straight down.
            if (std::fabs(got - want) > kPiRef) got += got < 0 ? 2 * kPiRef : -2 * kPiRef;
            EXPECT_NEAR(got, want, 5e-6) << dx << "," << dy;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Repeat, falloff, lookup.

TEST(ApplyRepeat, ModesAndUnknownValues) {
    struct Case { int32_t mode; double r, t; };
    const Case cases[] = {
        {3, -3.0, 0.0}, {3, 7.0, 1.0}, {3, 0.25, 0.25},
        {2, 1.5, 0.5}, {2, -0.25, 0.25}, {2, 2.0, 0.0}, {2, 3.75, 0.25}, {2, 1e17 + 1.0, 0.0},
        {1, -0.25, 0.75}, {1, 3.0, 0.0}, {1, 2.5, 0.5}, {1, -2.0, 0.0},
        {0, -0.25, 0.75}, {99, 1.25, 0.25},  // unknown modes cycle
    };
    for (const Case& c : cases) EXPECT_EQ(ApplyRepeat(c.mode, c.r), c.t) << c.mode << " " << c.r;
}

TEST(ApplyFalloff, CurvesAtKnownPoints) {
    EXPECT_EQ(ApplyFalloff(2, 0.5), 0.5);
    EXPECT_EQ(ApplyFalloff(3, 0.5), 0.375);
    EXPECT_EQ(ApplyFalloff(4, 0.5), 0.625);
    EXPECT_EQ(ApplyFalloff(1, 0.3), 0.3);
    EXPECT_EQ(ApplyFalloff(7, 0.3), 0.3);
    for (int32_t f : {1, 2, 3, 4}) {
        EXPECT_EQ(ApplyFalloff(f, 0.0), 0.0);
        EXPECT_EQ(ApplyFalloff(f, 1.0), 1.0);
    }
    // Smooth ends are flat: a small step from the end moves the curve quadratically.
    EXPECT_NEAR(ApplyFalloff(2, 1e-3), 3e-6, 1e-8);
    EXPECT_NEAR(ApplyFalloff(3, 1e-3), 2e-6, 1e-8);
    EXPECT_NEAR(1.0 - ApplyFalloff(4, 1.0 - 1e-3), 2e-6, 1e-8);
}

TEST(LookupRamp, EntriesInterpolationAndNonFinite) {
    auto s = MakeSettings();
    ColorRamp& ramp = s->ramp;
    const RodavedaColor mid = LookupRamp(ramp, 0.5);
    EXPECT_EQ(mid.blue, ramp.blue[512]);
    EXPECT_EQ(mid.alpha, ramp.alpha[512]);
    const RodavedaColor end = LookupRamp(ramp, 1.0);
    EXPECT_EQ(end.blue, ramp.blue[1024]);
    EXPECT_EQ(end.alpha, ramp.alpha[1024]);
    const RodavedaColor between = LookupRamp(ramp, 10.25 / 1024.0);
    EXPECT_DOUBLE_EQ(between.blue, 0.75 * ramp.blue[10] + 0.25 * ramp.blue[11]);
    // Out of range clamps to the ends; a non-finite position selects the first entry.
    EXPECT_EQ(LookupRamp(ramp, -5.0).blue, ramp.blue[0]);
    EXPECT_EQ(LookupRamp(ramp, 5.0).alpha, ramp.alpha[1024]);
    for (double t : {kNaN, kInf, -kInf}) {
        const RodavedaColor c = LookupRamp(ramp, t);
        EXPECT_EQ(c.red, ramp.red[0]);
        EXPECT_EQ(c.alpha, ramp.alpha[0]);
    }
}

// ---------------------------------------------------------------------------------------
// A slow double-precision reference for the whole sample, from the geometry itself: library
// sqrt and atan2, the polygon as the largest of its side distances, modulo by floor.

double Wrap(double v, double period) {
    return v - period * std::floor(v / period);
}

struct RefSample {
    double r, w;
};

RefSample ReferenceCoordinate(const RodavedaSettings& s, int x, int y) {
    const double dx = x + 0.5 - s.centerX;
    const double dy = y + 0.5 - s.centerY;
    const double along = dx * s.sinAngle - dy * s.cosAngle;
    const double across = dy * s.sinAngle + dx * s.cosAngle;
    const double dist = std::sqrt(dx * dx + dy * dy);
    switch (s.geometry) {
    case 5: {
        double beta = std::atan2(dx, -dy) - s.angle;
        if (s.counterClockwise) beta = -beta;
        const double u = Wrap(beta - s.sectorAngle * s.phase, 2 * kPiRef);
        return {u / s.sectorAngle, 1.0 / (std::fmax(dist, 1.0) * s.sectorAngle)};
    }
    case 2: {
        // r = |(along, across / k)| / size; w is the length of its gradient.
        const double k = std::fmax(s.aspect, 1e-9);
        const double e = std::hypot(along, across / k);
        const double grad = e > 0 ? std::hypot(along, across / (k * k)) / e : 1.0 / k;
        return {e / s.size - s.phase, grad / s.size};
    }
    case 3: {
        const double k = std::fmax(s.aspect, 1e-9);
        const bool axis = k * std::fabs(along) >= std::fabs(across);
        return {std::fmax(std::fabs(along), std::fabs(across) / k) / s.size - s.phase, (axis ? 1.0 : 1.0 / k) / s.size};
    }
    case 4: {
        if (s.pointCount <= 2) return {std::fabs(across) / s.size - s.phase, 1.0 / s.size};
        // A regular n-gon with a corner at bearing `angle`: its sides face the bearings
        // angle + pi/n + 2 pi j / n, at inradius cos(pi/n) per unit of corner distance.
        const int n = s.pointCount;
        double d = -1e300;
        for (int j = 0; j < n; ++j) {
            const double b = s.angle + kPiRef / n + 2 * kPiRef * j / n;
            d = std::fmax(d, dx * std::sin(b) - dy * std::cos(b));
        }
        const double inradius = std::cos(kPiRef / n);
        return {d / inradius / s.size - s.phase, 1.0 / inradius / s.size};
    }
    default:
        return {along / s.size + 0.5 - s.phase, 1.0 / s.size};
    }
}

double ReferenceRepeat(int32_t mode, double r) {
    if (mode == 3) return std::fmin(std::fmax(r, 0.0), 1.0);
    if (mode == 2) {
        const double m = Wrap(r, 2.0);
        return m > 1.0 ? 2.0 - m : m;
    }
    return Wrap(r, 1.0);
}

double ReferenceFalloff(int32_t f, double t) {
    switch (f) {
    case 2: return t * t * (3 - 2 * t);
    case 3: return t * t * (2 - t);
    case 4: return t * (1 + t - t * t);
    default: return t;
    }
}

RefColor Mix(const RefColor& own, const RefColor& other, double mix) {
    return {other.red * (1 - mix) + mix * own.red, other.green * (1 - mix) + mix * own.green,
            other.blue * (1 - mix) + mix * own.blue, other.alpha * (1 - mix) + mix * own.alpha};
}

RefColor ReferenceSample(const RodavedaSettings& s, int x, int y) {
    const RefSample rs = ReferenceCoordinate(s, x, y);
    const double r = rs.r;
    const RefColor own = TestRampAt(ReferenceFalloff(s.falloff, ReferenceRepeat(s.repeatMode, r)));
    const bool angular = s.geometry == 5;
    // Distance to the nearest jump of the repeated ramp and the ramp position across it.
    double gap = 1e30;
    double far = 0;
    if (s.repeatMode == 1) {
        const double wrap = std::round(r);
        if (!angular || (wrap > 0 && wrap < s.divisions)) {
            gap = std::fabs(r - wrap);
            far = r >= wrap ? 1.0 : 0.0;  // just past a wrap the end colour lies behind
        }
    }
    if (angular) {
        // Where the turn closes, r = 0 meets the ramp's value just below r = divisions.
        const double toStart = r;
        const double toEnd = s.divisions - r;
        if (std::fmin(toStart, toEnd) < gap) {
            gap = std::fmin(toStart, toEnd);
            far = 0.0;
            if (toEnd > toStart) {
                const bool wholeCycle = s.repeatMode == 1 && s.divisions == std::floor(s.divisions);
                far = wholeCycle ? 1.0 : ReferenceRepeat(s.repeatMode, s.divisions - 1e-12);
            }
        }
    }
    const double half = rs.w / 2;
    if (half > gap) return Mix(own, TestRampAt(ReferenceFalloff(s.falloff, far)), gap / rs.w + 0.5);
    return own;
}

struct ShapeCase {
    const char* name;
    int32_t geometry;
    double aspect;
    int32_t points;
    double divisions;
    int32_t ccw;
    double phase;
};

// Each shape with and without phase; angles and centres off the pixel grid.
const ShapeCase kShapes[] = {
    {"Linear", 1, 1.0, 2, 1.0, 0, 0.0},        {"LinearPhase", 1, 1.0, 2, 1.0, 0, 0.37},
    {"Ellipse", 2, 0.5, 2, 1.0, 0, 0.0},       {"EllipseWide", 2, 2.5, 2, 1.0, 0, -0.6},
    {"Rectangle", 3, 1.7, 2, 1.0, 0, 0.2},     {"RectangleSquare", 3, 1.0, 2, 1.0, 0, 0.0},
    {"PolygonBand", 4, 1.0, 2, 1.0, 0, 0.1},   {"Pentagon", 4, 1.0, 5, 1.0, 0, 0.0},
    {"Hexagon", 4, 1.0, 6, 1.0, 0, 0.45},      {"Angular", 5, 1.0, 2, 1.0, 0, 0.0},
    {"AngularCcw", 5, 1.0, 2, 3.0, 1, 0.3},    {"AngularFraction", 5, 1.0, 2, 2.5, 0, 0.0},
};

void Configure(RodavedaSettings& s, const ShapeCase& c, double angle, double size) {
    s.geometry = c.geometry;
    s.centerX = 20.3;
    s.centerY = 17.6;
    s.angle = angle;
    s.cosAngle = std::cos(angle);
    s.sinAngle = std::sin(angle);
    s.size = size;
    s.phase = c.phase;
    s.aspect = (c.geometry == 2 || c.geometry == 3) ? c.aspect : 1.0;
    s.pointCount = c.points;
    s.halfCornerAngle = c.geometry == 4 ? kPiRef / c.points : kPiRef / 2;
    s.halfCornerCos = c.geometry == 4 ? std::cos(s.halfCornerAngle) : 0.0;
    s.halfCornerSin = c.geometry == 4 ? std::sin(s.halfCornerAngle) : 1.0;
    s.divisions = c.divisions;
    s.sectorAngle = 2 * kPiRef / c.divisions;
    s.counterClockwise = c.ccw;
}

TEST(SampleRodaveda, EveryShapeRepeatAndFalloffAgainstReference) {
    auto s = MakeSettings();
    for (const ShapeCase& c : kShapes) {
        Configure(*s, c, 0.6, 13.0);
        // Shapes that rest on FastSqrt / FastBearing differ from the reference by about 5e-7
        // in r; near a softened seam the colour moves by dr / w, up to 13 times that here.
        const bool fast = c.geometry == 2 || c.geometry == 5 || (c.geometry == 4 && c.points > 2);
        const double tol = fast ? 2e-4 : 1e-12;
        for (int32_t repeat : {1, 2, 3}) {
            for (int32_t falloff : {1, 2, 3, 4}) {
                s->repeatMode = repeat;
                s->falloff = falloff;
                for (int y = -5; y < 45; ++y) {
                    for (int x = -5; x < 45; ++x) {
                        const RodavedaColor got = SampleRodaveda(*s, x, y);
                        const RefColor want = ReferenceSample(*s, x, y);
                        ASSERT_NEAR(got.red, want.red, tol) << c.name << " repeat " << repeat << " falloff " << falloff
                                                            << " at " << x << "," << y;
                        ASSERT_NEAR(got.green, want.green, tol) << c.name << " at " << x << "," << y;
                        ASSERT_NEAR(got.blue, want.blue, tol) << c.name << " at " << x << "," << y;
                        ASSERT_NEAR(got.alpha, want.alpha, tol) << c.name << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Hand-worked placements. The record is set up for the case; r is read back through the
// test ramp's red plane (red = t) with Constant repeat and Linear falloff, where no seam
// softening applies.

double RampPositionAt(RodavedaSettings& s, int x, int y) {
    s.repeatMode = 3;
    s.falloff = 1;
    return SampleRodaveda(s, x, y).red;
}

TEST(ShapeCoordinate, HandWorkedPlacements) {
    auto s = MakeSettings();
    // Linear pointing down (angle pi), size 100, centre (50, 50).
    s->geometry = 1;
    s->centerX = s->centerY = 50.0;
    s->angle = kPiRef;
    s->sinAngle = 0.0;
    s->cosAngle = -1.0;
    EXPECT_NEAR(RampPositionAt(*s, 49, 0), 0.005, 1e-15);
    EXPECT_NEAR(RampPositionAt(*s, 49, 99), 0.995, 1e-15);

    // Ellipse, aspect 2, angle 0: 100 px right is r = 0.5, 100 px up is r = 1.
    s->geometry = 2;
    s->aspect = 2.0;
    s->centerX = s->centerY = 0.5;
    s->angle = 0.0;
    s->sinAngle = 0.0;
    s->cosAngle = 1.0;
    EXPECT_NEAR(RampPositionAt(*s, 100, 0), 0.5, 1e-6);  // FastSqrt: ~4e-7 relative
    EXPECT_NEAR(RampPositionAt(*s, 0, -100), 1.0, 1e-6);
    // On the centre: r = -phase and w = 1 / (k size).
    s->phase = 0.25;
    ShapeSample at = ShapeCoordinate(*s, 0.0, 0.0);
    EXPECT_EQ(at.r, -0.25);
    EXPECT_EQ(at.w, 1.0 / 2.0 / 100.0);
    s->phase = 0.0;

    // Rectangle, aspect 1, on the diagonal: the axis term wins, r = |along| / size.
    s->geometry = 3;
    s->aspect = 1.0;
    at = ShapeCoordinate(*s, 30.0, -30.0);
    EXPECT_EQ(at.r, 0.3);
    EXPECT_EQ(at.w, 0.01);

    // Polygon with two points: a band, r = |across| / size - phase whatever the bearing.
    s->geometry = 4;
    s->pointCount = 2;
    s->phase = 0.1;
    EXPECT_NEAR(ShapeCoordinate(*s, 40.0, 0.0).r, 0.3, 1e-15);
    EXPECT_NEAR(ShapeCoordinate(*s, -40.0, 77.0).r, 0.3, 1e-15);
    s->phase = 0.0;
    // Four points, angle 0: a diamond with corners at distance size, sides at size cos(pi/4).
    s->pointCount = 4;
    s->halfCornerAngle = kPiRef / 4;
    s->halfCornerCos = std::cos(kPiRef / 4);
    for (auto [dx, dy] : {std::pair{0.0, -100.0}, {100.0, 0.0}, {0.0, 100.0}, {-100.0, 0.0}}) {
        EXPECT_NEAR(ShapeCoordinate(*s, dx, dy).r, 1.0, 1e-6) << dx << "," << dy;
    }
    const double side = 100.0 * std::cos(kPiRef / 4);
    EXPECT_NEAR(ShapeCoordinate(*s, side * std::sin(kPiRef / 4), -side * std::cos(kPiRef / 4)).r, 1.0, 1e-6);

    // Angular, one division: right of the centre is a quarter turn clockwise, three quarters
    // counter-clockwise. On the centre the bearing is 0.
    s->geometry = 5;
    s->divisions = 1.0;
    s->sectorAngle = 2 * kPiRef;
    EXPECT_NEAR(ShapeCoordinate(*s, 50.0, 0.0).r, 0.25, 1e-6);
    EXPECT_EQ(ShapeCoordinate(*s, 0.0, 0.0).r, 0.0);
    s->counterClockwise = 1;
    EXPECT_NEAR(ShapeCoordinate(*s, 50.0, 0.0).r, 0.75, 1e-6);
    s->counterClockwise = 0;
    s->angle = 1.0;
    s->phase = 0.5;
    // r = (fmod(-angle - sector * phase, 2 pi) + 2 pi) / sector on the centre.
    EXPECT_NEAR(ShapeCoordinate(*s, 0.0, 0.0).r, (2 * kPiRef - 1.0 - kPiRef) / (2 * kPiRef), 1e-15);
}

// ---------------------------------------------------------------------------------------
// Seam softening.

RefColor ExpectedMix(double ownT, double farT, double mix) {
    return Mix(TestRampAt(ownT), TestRampAt(farT), mix);
}

TEST(SeamSoftening, CycleWrapBlendsWithTheFarSide) {
    auto s = MakeSettings();
    // Axis up, centre (0.5, 0.5): pixel (0, y) has along = -y and r = -y / 10 + 0.5 - phase.
    s->centerX = s->centerY = 0.5;
    s->size = 10.0;
    s->phase = -2.5;
    // r = 3 exactly: on the seam, half start colour, half end colour.
    RodavedaColor c = SampleRodaveda(*s, 0, 0);
    RefColor want = ExpectedMix(0.0, 1.0, 0.5);
    EXPECT_NEAR(c.red, want.red, 1e-15);
    EXPECT_NEAR(c.blue, want.blue, 1e-15);
    EXPECT_NEAR(c.alpha, want.alpha, 1e-15);
    // A tenth past the wrap (r = 2.9, t = 0.9) lies outside the half-pixel band (w = 0.1).
    c = SampleRodaveda(*s, 0, 1);
    EXPECT_NEAR(c.red, 0.9, 1e-12);
    // With size 40, w = 0.025: r = 3 - 0.01 (t = 0.99) blends with the start colour at
    // mix = 0.01 / 0.025 + 0.5 = 0.9.
    s->size = 40.0;
    s->phase = -2.49;  // r(0, 0) = 0.5 + 2.49
    c = SampleRodaveda(*s, 0, 0);
    want = ExpectedMix(0.99, 0.0, 0.9);
    EXPECT_NEAR(c.red, want.red, 1e-12);
    EXPECT_NEAR(c.blue, want.blue, 1e-12);
    // Mirror and Constant have no seam on this shape.
    s->phase = -2.5;
    s->repeatMode = 2;
    EXPECT_NEAR(SampleRodaveda(*s, 0, 0).red, 1.0, 1e-15);
    s->repeatMode = 3;
    EXPECT_NEAR(SampleRodaveda(*s, 0, 0).red, 1.0, 1e-15);
}

TEST(SeamSoftening, AngularClosingSeam) {
    auto s = MakeSettings();
    s->geometry = 5;
    s->centerX = 0.3;
    s->centerY = 0.0;
    s->angle = 0.0;
    // Pixel (0, -40) sits 0.2 px right of straight up at distance ~39.5: r = bearing / sector
    // is tiny and w = 1 / (dist sector), so it lies inside the closing seam's band.
    const double dx = 0.2;
    const double dy = -39.5;
    const double dist = std::hypot(dx, dy);
    for (double divisions : {2.5, 2.0}) {
        for (int32_t repeat : {1, 2}) {
            s->divisions = divisions;
            s->sectorAngle = 2 * kPiRef / divisions;
            s->repeatMode = repeat;
            const double r = std::atan2(dx, -dy) / s->sectorAngle;
            const double w = 1.0 / (dist * s->sectorAngle);
            ASSERT_GT(w / 2, r);
            // Cycle with 2.5 divisions: far side at 2.5 - 3 + 1 = 0.5; with 2: the end colour.
            // Mirror with 2.5: 0.5; with 2: 0, the same as this side, so no jump shows.
            const double far = divisions == 2.5 ? 0.5 : (repeat == 1 ? 1.0 : 0.0);
            const RefColor want = ExpectedMix(r, far, r / w + 0.5);
            const RodavedaColor got = SampleRodaveda(*s, 0, -40);
            // Bearing and distance come from the fast approximations: about 1e-6 in r and w.
            EXPECT_NEAR(got.red, want.red, 1e-5) << divisions << " " << repeat;
            EXPECT_NEAR(got.blue, want.blue, 1e-5) << divisions << " " << repeat;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Whatever a record holds, the sample stays a colour of the ramp: finite and inside the
// planes' range. Non-finite coordinates select an entry instead of reaching an integer
// conversion (the sanitizer build checks that part).

TEST(SampleRodaveda, NonFiniteAndHugeParametersStayInsideTheRamp) {
    // Values a saved project or a zero time scale can put into the record: any centre, angle,
    // phase or aspect; a size of at least 0.01 or not finite; a division count that is not.
    const double specials[] = {kNaN, kInf, -kInf, 1e308, -1e308, 0.0, 1e-310, 4.5e15, -7e18};
    const int coords[][2] = {{0, 0}, {3, -7}, {INT32_MAX, INT32_MIN}, {INT32_MIN, 5}, {-1, INT32_MAX}};
    enum Field { CenterX, CenterY, Angle, Phase, Aspect, Size, Divisions, FieldCount };
    for (int32_t geometry : {1, 2, 3, 4, 5, 0, 77}) {
        for (int32_t repeat : {1, 2, 3, -4}) {
            for (int field = 0; field < FieldCount; ++field) {
                for (double v : specials) {
                    auto t = MakeSettings();
                    t->geometry = geometry;
                    t->repeatMode = repeat;
                    t->falloff = 2;
                    t->pointCount = geometry == 4 ? 5 : 2;
                    t->halfCornerAngle = kPiRef / t->pointCount;
                    t->halfCornerCos = std::cos(t->halfCornerAngle);
                    switch (field) {
                    case CenterX: t->centerX = v; break;
                    case CenterY: t->centerY = v; break;
                    case Angle:
                        t->angle = v;
                        t->cosAngle = std::cos(v);
                        t->sinAngle = std::sin(v);
                        break;
                    case Phase: t->phase = v; break;
                    case Aspect: t->aspect = v; break;
                    case Size: t->size = std::isnan(v) ? v : std::fmax(std::fabs(v), 0.01); break;
                    default:
                        if (!std::isnan(v)) continue;
                        t->divisions = v;
                        t->sectorAngle = 2 * kPiRef / v;
                        break;
                    }
                    for (const auto& xy : coords) {
                        const RodavedaColor c = SampleRodaveda(*t, xy[0], xy[1]);
                        ASSERT_TRUE(c.red >= 0.0 && c.red <= 1.0) << geometry << " " << repeat << " " << field << " " << v;
                        ASSERT_TRUE(c.blue >= 0.0 && c.blue <= 1.0);
                        ASSERT_TRUE(c.alpha >= 0.5 && c.alpha <= 1.0);
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace rodaveda

// The two coordinate sets converted into each other, "Points Live", the keyframe warning and
// the swap, both on the effect's records directly and through a user's change in the host.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "interaction/ParamChange.h"
#include "params/SetupParams.h"
#include "tests/native/interaction/InteractionFixture.h"

namespace interaction_test {
namespace {

// A parameter array as the host hands it to a command, with the registered defaults.
struct Records {
    // Position 0 is never filled and stays zeroed; the registered parameters start at 1.
    std::array<PF_ParamDef, PARAM_COUNT> defs{};
    // Each pointer leads into this object's own defs, so a copied Records would still point at the
    // original's array. The tests therefore build a new one wherever they need a second.
    std::array<PF_ParamDef*, PARAM_COUNT> ptrs{};
    Records() {
        for (int32_t i = 1; i < PARAM_COUNT; ++i) {
            FillParamDef(i, defs[static_cast<size_t>(i)]);
            // Cleared after the fill, so that a mark found later can only come from the code under
            // test.
            defs[static_cast<size_t>(i)].uu.change_flags = 0;
        }
        for (size_t i = 0; i < ptrs.size(); ++i) ptrs[i] = &defs[i];
    }
    // Takes a position without a range check; it must lie in 0 to PARAM_COUNT - 1.
    PF_ParamDef& operator[](int32_t p) { return defs[static_cast<size_t>(p)]; }
    bool Marked(int32_t p) { return ((*this)[p].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0; }
};

// Expected values worked by hand: with h = Size / 2 and u = (sin a, -cos a), Start = C - h u and
// End = C + h u.
struct ToPointsCase {
    const char* label;
    // Pixels and degrees, with y growing downwards, which is why 0 degrees puts End above Start.
    double cx, cy, degrees, size;
    double sx, sy, ex, ey;
};
// First row traced: h = 250 and u = (sin 180, -cos 180) = (0, 1), so Start = (100, 100 - 250) =
// (100, -150) and End = (100, 350). The coordinates are whole, half or quarter pixels, so Px turns
// them into 16.16 without rounding.
const ToPointsCase kToPoints[] = {
    {"180 degrees points down", 100, 100, 180, 500, 100, -150, 100, 350},
    {"90 degrees points right", 20, 540, 90, 100, -30, 540, 70, 540},
    {"-90 degrees points left", 20, 540, -90, 100, 70, 540, -30, 540},
    {"0 degrees points up", 64, 48, 0, 32, 64, 64, 64, 32},
    {"Size 1 at a half pixel", 10.5, 7.25, 90, 1, 10, 7.25, 11, 7.25},
};

// The comparisons are on raw 16.16 values with no tolerance. In doubles sin 180 degrees comes out
// near 1e-16 rather than 0, so the conversion has to round such a residue away; cutting it off
// could land one step of 1/65536 below the expected value.
TEST(ConvertSizeAngleToPoints, PlacesStartAndEndAroundTheCenter) {
    for (const ToPointsCase& c : kToPoints) {
        SCOPED_TRACE(c.label);
        Records r;
        r[PARAM_CENTER].u.td.x_value = Px(c.cx);
        r[PARAM_CENTER].u.td.y_value = Px(c.cy);
        // Angles use the same 16.16 format as coordinates, so Px serves for degrees too, whereas
        // Size is a plain double.
        r[PARAM_ROTATION].u.ad.value = Px(c.degrees);
        r[PARAM_SIZE].u.fs_d.value = c.size;
        ConvertSizeAngleToPoints(r.ptrs.data());
        EXPECT_EQ(r[PARAM_START].u.td.x_value, Px(c.sx));
        EXPECT_EQ(r[PARAM_START].u.td.y_value, Px(c.sy));
        EXPECT_EQ(r[PARAM_END].u.td.x_value, Px(c.ex));
        EXPECT_EQ(r[PARAM_END].u.td.y_value, Px(c.ey));
        // The mark tells the host that a value was changed. The target set must carry it, and the
        // source set must not, or the host would take untouched values for edits.
        EXPECT_TRUE(r.Marked(PARAM_START));
        EXPECT_TRUE(r.Marked(PARAM_END));
        EXPECT_FALSE(r.Marked(PARAM_CENTER));
        EXPECT_FALSE(r.Marked(PARAM_ROTATION));
        EXPECT_FALSE(r.Marked(PARAM_SIZE));
    }
}

struct ToSizeAngleCase {
    const char* label;
    double sx, sy, ex, ey;
    double cx, cy;
    // False only when Start and End coincide: there is no direction to take, so Rotation keeps its
    // value and gets no mark.
    bool rotationMarked;
    PF_Fixed rotation; // expected when marked
    // Never below 1: distances of 0 and of 0.5 px both give Size 1.
    double size;
};
// The angle undoes u = (sin a, -cos a), so it follows from atan2(dx, -dy). "To the left" has dx =
// -100 and dy = 0, which gives -90 and not 270; "straight down" has dx = 0 and dy = 500, which
// gives +180. Center is the midpoint, e.g. (100 + 200) / 2 = 150 in "to the right".
const ToSizeAngleCase kToSizeAngle[] = {
    {"straight down", 100, -150, 100, 350, 100, 100, true, 11796480, 500}, // 180 * 65536
    {"to the right", 100, 100, 200, 100, 150, 100, true, 90 << 16, 100},
    {"to the left", 100, 100, 0, 100, 50, 100, true, -(90 << 16), 100},
    {"straight up", 100, 100, 100, 0, 100, 50, true, 0, 100},
    {"Start = End", 100, 100, 100, 100, 100, 100, false, 0, 1},
    {"half a pixel apart", 100, 100, 100.5, 100, 100.25, 100, true, 90 << 16, 1},
};

TEST(ConvertPointsToSizeAngle, TakesCenterDirectionAndLength) {
    for (const ToSizeAngleCase& c : kToSizeAngle) {
        SCOPED_TRACE(c.label);
        Records r;
        r[PARAM_START].u.td.x_value = Px(c.sx);
        r[PARAM_START].u.td.y_value = Px(c.sy);
        r[PARAM_END].u.td.x_value = Px(c.ex);
        r[PARAM_END].u.td.y_value = Px(c.ey);
        // No row expects 33 degrees, so a Rotation that was wrongly written, or wrongly left
        // alone, shows up.
        const PF_Fixed rotationBefore = 33 << 16;
        r[PARAM_ROTATION].u.ad.value = rotationBefore;
        ConvertPointsToSizeAngle(r.ptrs.data());
        EXPECT_EQ(r[PARAM_CENTER].u.td.x_value, Px(c.cx));
        EXPECT_EQ(r[PARAM_CENTER].u.td.y_value, Px(c.cy));
        EXPECT_EQ(r.Marked(PARAM_ROTATION), c.rotationMarked);
        EXPECT_EQ(r[PARAM_ROTATION].u.ad.value, c.rotationMarked ? c.rotation : rotationBefore);
        EXPECT_DOUBLE_EQ(r[PARAM_SIZE].u.fs_d.value, c.size);
        EXPECT_TRUE(r.Marked(PARAM_CENTER));
        EXPECT_TRUE(r.Marked(PARAM_SIZE));
        EXPECT_FALSE(r.Marked(PARAM_START));
        EXPECT_FALSE(r.Marked(PARAM_END));
    }
}

// Goes to points and back on one set of records, with an angle whose cosine is irrational, so
// rounding to 16.16 really takes part.
TEST(ConvertCoordinateSets, RoundTripReturnsThePlacement) {
    // Center (321.25, 77.5), 30 degrees, 200 px: Start = (271.25, 77.5 + 100 cos 30).
    Records r;
    r[PARAM_CENTER].u.td.x_value = Px(321.25);
    r[PARAM_CENTER].u.td.y_value = Px(77.5);
    r[PARAM_ROTATION].u.ad.value = 30 << 16;
    r[PARAM_SIZE].u.fs_d.value = 200;
    ConvertSizeAngleToPoints(r.ptrs.data());
    EXPECT_EQ(r[PARAM_START].u.td.x_value, Px(271.25));
    // 77.5 + 86.6025... has no exact 16.16 form, so one step of tolerance is allowed; x = 321.25 -
    // 100 * 0.5 is exact.
    EXPECT_NEAR(DoubleFromFixed(r[PARAM_START].u.td.y_value), 77.5 + 100 * std::sqrt(3.0) / 2, 1.0 / 65536);
    // Wiped so that the values checked below can only have been rebuilt from the two points.
    r[PARAM_CENTER].u.td.x_value = r[PARAM_CENTER].u.td.y_value = 0;
    r[PARAM_ROTATION].u.ad.value = 0;
    r[PARAM_SIZE].u.fs_d.value = 0;
    ConvertPointsToSizeAngle(r.ptrs.data());
    EXPECT_EQ(r[PARAM_CENTER].u.td.x_value, Px(321.25));
    EXPECT_NEAR(DoubleFromFixed(r[PARAM_CENTER].u.td.y_value), 77.5, 1.0 / 65536);
    // An error of one step across a 200 px line turns it by 1 / 200 radian-steps, about 0.29 steps
    // of a degree, so two steps leave room for the final rounding as well.
    EXPECT_NEAR(r[PARAM_ROTATION].u.ad.value, 30 << 16, 2); // the points carry 1/65536 px of rounding
    EXPECT_NEAR(r[PARAM_SIZE].u.fs_d.value, 200, 1e-4);
}

TEST(ConvertSizeAngleToPoints, ACoordinateBeyond16Dot16Saturates) {
    // End.x = 20000 + 15000 = 35000 px, and 35000 * 65536 does not fit a signed 32-bit value.
    Records r;
    r[PARAM_CENTER].u.td.x_value = Px(20000);
    r[PARAM_CENTER].u.td.y_value = Px(540);
    r[PARAM_ROTATION].u.ad.value = 90 << 16;
    r[PARAM_SIZE].u.fs_d.value = 30000;
    ConvertSizeAngleToPoints(r.ptrs.data());
    // 35000 * 65536 = 2293760000 exceeds 2147483647, so the value stops at the limit; wrapping
    // would throw End to the far left. Each coordinate is limited on its own: End.y and Start.x
    // stay exact.
    EXPECT_EQ(r[PARAM_END].u.td.x_value, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(r[PARAM_END].u.td.y_value, Px(540));
    EXPECT_EQ(r[PARAM_START].u.td.x_value, Px(5000));
    // Mirrors the case at the lower limit: Start.x = -20000 - 15000 = -35000 px. The saturated End
    // from the first call has no influence, since the conversion reads only Center, Rotation and
    // Size.
    r[PARAM_CENTER].u.td.x_value = Px(-20000);
    ConvertSizeAngleToPoints(r.ptrs.data());
    EXPECT_EQ(r[PARAM_START].u.td.x_value, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(r[PARAM_END].u.td.x_value, Px(-5000));
}

// One NaN coordinate drops the whole conversion. With an infinite Size only x is NaN while y is
// infinite, and y must not be saturated and stored by itself.
TEST(ConvertSizeAngleToPoints, ANaNSizeLeavesThePointsAndTheirMarks) {
    for (double size : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(size);
        Records r;
        r[PARAM_ROTATION].u.ad.value = 0; // sin 0 = 0: 0 * infinity is NaN in x
        r[PARAM_SIZE].u.fs_d.value = size;
        // Raw 16.16 units, one in each point and on each axis, so that a partial write to either
        // is noticed.
        r[PARAM_START].u.td.x_value = 111;
        r[PARAM_END].u.td.y_value = 222;
        ConvertSizeAngleToPoints(r.ptrs.data());
        EXPECT_EQ(r[PARAM_START].u.td.x_value, 111);
        EXPECT_EQ(r[PARAM_END].u.td.y_value, 222);
        EXPECT_FALSE(r.Marked(PARAM_START));
        EXPECT_FALSE(r.Marked(PARAM_END));
    }
}

TEST(UserChangedParam, SwapTwiceRestores) {
    Records r;
    // The order is alpha, red, green, blue; the checks below rely on it.
    r[PARAM_START_COLOR].u.cd.value = {200, 10, 20, 30};
    r[PARAM_END_COLOR].u.cd.value = {100, 40, 50, 60};
    r[PARAM_START_OPACITY].u.fs_d.value = 25;
    r[PARAM_END_OPACITY].u.fs_d.value = 75;
    PF_OutData out{};
    PF_UserChangedParamExtra extra{PARAM_SWAP};
    // No input record is passed, so the swap has to manage without any host service.
    ASSERT_EQ(UserChangedParam(nullptr, &out, r.ptrs.data(), &extra), PF_Err_NONE);
    EXPECT_EQ(r[PARAM_START_COLOR].u.cd.value.alpha, 100);
    EXPECT_EQ(r[PARAM_START_COLOR].u.cd.value.red, 40);
    EXPECT_EQ(r[PARAM_END_COLOR].u.cd.value.blue, 30);
    EXPECT_EQ(r[PARAM_START_OPACITY].u.fs_d.value, 75);
    EXPECT_EQ(r[PARAM_END_OPACITY].u.fs_d.value, 25);
    for (int32_t p : {PARAM_START_COLOR, PARAM_END_COLOR, PARAM_START_OPACITY, PARAM_END_OPACITY}) EXPECT_TRUE(r.Marked(p));
    EXPECT_EQ(out.out_flags, 0);
    // Runs on the result of the first swap. An exchange that lost one side, leaving both colours
    // equal, could not bring the old values back.
    ASSERT_EQ(UserChangedParam(nullptr, &out, r.ptrs.data(), &extra), PF_Err_NONE);
    EXPECT_EQ(r[PARAM_START_COLOR].u.cd.value.alpha, 200);
    EXPECT_EQ(r[PARAM_START_COLOR].u.cd.value.red, 10);
    EXPECT_EQ(r[PARAM_END_COLOR].u.cd.value.blue, 60);
    EXPECT_EQ(r[PARAM_START_OPACITY].u.fs_d.value, 25);
    EXPECT_EQ(r[PARAM_END_OPACITY].u.fs_d.value, 75);
}

TEST(UserChangedParam, OtherParametersChangeNothing) {
    // 0 and -1 name no control of the effect; the position comes from the caller and must be
    // compared before it could serve as an index.
    for (int32_t p : std::initializer_list<int32_t>{PARAM_BLEND_MODE, PARAM_DITHER, PARAM_SIZE, PARAM_START, 0, 99, -1}) {
        SCOPED_TRACE(p);
        Records r;
        const Records before;
        PF_OutData out{};
        PF_UserChangedParamExtra extra{p};
        EXPECT_EQ(UserChangedParam(nullptr, &out, r.ptrs.data(), &extra), PF_Err_NONE);
        // Compares the whole records, change flags included, so even a mark without a new value
        // fails.
        EXPECT_EQ(std::memcmp(r.defs.data(), before.defs.data(), sizeof r.defs), 0);
        EXPECT_EQ(out.out_flags, 0);
    }
}

// ---- through the host: "Points Live" and the keyframe warning -------------------------------

using CoordinateSwitch = Applied;

TEST_F(CoordinateSwitch, PointsLiveTable) {
    struct Row {
        const char* label;
        int32_t liveBefore, geometry, coordMode;
        bool keyed;
        bool converted, warned, refreshed;
        int32_t liveAfter;
    };
    // Two Points counts as active only for Linear (geometry 1) with Coord Mode 2. The first row
    // therefore stays off despite mode 2, and the last one switches off because its shape is 3.
    // Only a difference between that state and "Points Live" triggers anything: the second row is
    // keyed yet gives no warning. In the keyed switches "Points Live" still moves, although
    // nothing is converted.
    const Row rows[] = {
        {"off, stays Size & Angle", 0, 2, 2, false, false, false, false, 0},
        {"on, stays Two Points", 1, 1, 2, true, false, false, false, 1},
        {"off to Two Points", 0, 1, 2, false, true, false, true, 1},
        {"on to Size & Angle", 1, 1, 1, false, true, false, true, 0},
        {"off to Two Points, keyed", 0, 1, 2, true, false, true, true, 1},
        {"on to Size & Angle, keyed", 1, 3, 2, true, false, true, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        InitSession(s, LinkedEffect());
        ASSERT_EQ(ApplyEffect(s), PF_Err_NONE);
        // Placements that disagree, so that any conversion shows.
        LoadPoint(PARAM_CENTER, 100, 100);
        // Gives h = 20 and u = (1, 0), so a conversion to points yields (80, 100) and (120, 100).
        // The points loaded below give Center (20, 10), 90 degrees and Size 20 the other way.
        Def(PARAM_ROTATION).u.ad.value = 90 << 16;
        Def(PARAM_SIZE).u.fs_d.value = 40;
        LoadPoint(PARAM_START, 10, 10);
        LoadPoint(PARAM_END, 30, 10);
        Def(PARAM_POINTS_LIVE).u.bd.value = row.liveBefore;
        LoadPopup(PARAM_GEOMETRY, row.geometry);
        if (row.keyed) {
            // The keyframe takes End's current value, so its presence is the only thing that
            // changes.
            PF_ParamDef v = Def(PARAM_END);
            ASSERT_TRUE(SetKeyframe(s.store, PARAM_END, 0.0, v));
        }
        ASSERT_EQ(ChangePopup(PARAM_COORD_MODE, row.coordMode), PF_Err_NONE);
        // One x for each direction is enough: a conversion moves Start.x from 10 to 80 or Center.x
        // from 100 to 20.
        const bool pointsMoved = Def(PARAM_START).u.td.x_value != Px(10);
        const bool centerMoved = Def(PARAM_CENTER).u.td.x_value != Px(100);
        EXPECT_EQ(pointsMoved || centerMoved, row.converted);
        if (row.converted && row.liveAfter == 1) {
            ExpectPoint(PARAM_START, 80, 100);
            ExpectPoint(PARAM_END, 120, 100);
        }
        if (row.converted && row.liveAfter == 0) {
            ExpectPoint(PARAM_CENTER, 20, 10);
            // Equal to the loaded angle, so this line alone would not reveal a conversion; Center
            // and Size do.
            EXPECT_EQ(Def(PARAM_ROTATION).u.ad.value, 90 << 16);
            EXPECT_EQ(Def(PARAM_SIZE).u.fs_d.value, 20);
        }
        EXPECT_EQ(s.messages.size(), row.warned ? 1u : 0u);
        if (row.warned) {
            EXPECT_EQ(s.messages[0], kKeyframedWarning);
        }
        // A refresh is requested exactly in the rows where "Points Live" flips, whether or not the
        // sets were converted.
        EXPECT_EQ((s.userChangeOutFlags & PF_OutFlag_REFRESH_UI) != 0, row.refreshed);
        EXPECT_EQ((s.userChangeOutFlags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0, row.warned);
        EXPECT_EQ(Def(PARAM_POINTS_LIVE).u.bd.value, row.liveAfter);
        ExpectBalanced();
    }
}

TEST_F(CoordinateSwitch, OneKeyframeOnEitherSetBlocksBothDirections) {
    struct Case { const char* label; int32_t keyed; int32_t coordModeAfter; };
    const Case cases[] = {
        {"End keyed, to Two Points", PARAM_END, 2},
        {"End keyed, to Size & Angle", PARAM_END, 1},
        {"Size keyed, to Two Points", PARAM_SIZE, 2},
        {"Size keyed, to Size & Angle", PARAM_SIZE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InitSession(s, LinkedEffect());
        ASSERT_EQ(ApplyEffect(s), PF_Err_NONE);
        // Start from the opposite mode with "Points Live" in agreement, so that the user's change
        // is a real switch. For a target of 2 that means mode 1 and live 0.
        LoadPopup(PARAM_COORD_MODE, c.coordModeAfter == 2 ? 1 : 2);
        Def(PARAM_POINTS_LIVE).u.bd.value = c.coordModeAfter == 2 ? 0 : 1;
        PF_ParamDef v = Def(c.keyed);
        ASSERT_TRUE(SetKeyframe(s.store, c.keyed, 1.0, v));
        // Keeps the string copy counted below limited to this one change.
        ClearCalls(s);
        std::vector<PF_ParamDef> before;
        for (int32_t p : {PARAM_CENTER, PARAM_START, PARAM_END, PARAM_ROTATION, PARAM_SIZE})
            before.push_back(ParamAt(s.store, p, 0.0));
        ASSERT_EQ(ChangePopup(PARAM_COORD_MODE, c.coordModeAfter), PF_Err_NONE);
        size_t i = 0;
        for (int32_t p : {PARAM_CENTER, PARAM_START, PARAM_END, PARAM_ROTATION, PARAM_SIZE}) {
            const PF_ParamDef after = ParamAt(s.store, p, 0.0);
            // Only the value union is compared, so a difference in flags outside it does not count
            // as a moved placement.
            EXPECT_EQ(std::memcmp(&after.u, &before[i++].u, sizeof after.u), 0) << after.name;
        }
        ASSERT_EQ(s.messages.size(), 1u);
        // Spelled out instead of using kKeyframedWarning, so an accidental edit of that constant
        // is caught.
        EXPECT_EQ(s.messages[0], std::string("Lumora Rodaveda: Start/End or Center/Rotation/Size are keyframed, so they "
                                             "were not converted into each other. The gradient may jump."));
        // Follows the mode although the conversion was blocked; otherwise the next change would
        // again look like a switch.
        EXPECT_EQ(Def(PARAM_POINTS_LIVE).u.bd.value, c.coordModeAfter == 2 ? 1 : 0);
        EXPECT_EQ(CountCalls(s, "strcpy"), 1); // the host's string copy
        ExpectBalanced();
    }
}

TEST_F(CoordinateSwitch, ShapesOtherThanLinearChangeNothing) {
    LoadPopup(PARAM_GEOMETRY, 2);
    // Neither shape is Linear, so Two Points is inactive before and after, and no refresh is
    // requested.
    ASSERT_EQ(ChangePopup(PARAM_GEOMETRY, 3), PF_Err_NONE);
    EXPECT_EQ(s.userChangeOutFlags, 0);
    ASSERT_EQ(ChangePopup(PARAM_COORD_MODE, 2), PF_Err_NONE); // Coord Mode while not Linear
    EXPECT_EQ(s.userChangeOutFlags, 0);
    EXPECT_EQ(Def(PARAM_POINTS_LIVE).u.bd.value, 0);
    ExpectPoint(PARAM_START, 960, 540);
}

// The keyframe search ends with what it found when the host fails it; what it obtained is released.
TEST_F(CoordinateSwitch, KeyframeSearchFailuresReleaseWhatTheyObtained) {
    struct Case {
        const char* label;
        Fault fault;
        const char* withheld;
        // Also decides whether the warning is expected: it appears exactly when the conversion is
        // held back.
        bool converted; // a failed search answers "no keyframes" when nothing was found yet
    };
    // End is keyframed in every case. Where its key cannot be read, the search reports none and
    // the sets are converted. In the last case End has already been found when Start's stream
    // fails, so that finding stands and blocks the conversion.
    const Case cases[] = {
        {"no Keyframe suite", {}, "AEGP Keyframe Suite", true},
        {"no Stream suite", {}, "AEGP Stream Suite", true},
        {"no effect reference", {"AEGP_GetNewEffectForEffect", PF_Err_OUT_OF_MEMORY}, nullptr, true},
        {"End's stream refused", {"AEGP_GetNewEffectStreamByIndex", PF_Err_OUT_OF_MEMORY, PARAM_END}, nullptr, true},
        {"keyframe count throws", {"AEGP_GetStreamNumKFs", PF_Err_NONE, -1, 0, true}, nullptr, true},
        {"Start's stream refused, End's found", {"AEGP_GetNewEffectStreamByIndex", PF_Err_OUT_OF_MEMORY, PARAM_START},
         nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Done before the effect is applied again, so the previous case's fault cannot hit the
        // setup.
        s.log.faults.clear();
        InitSession(s, LinkedEffect());
        ASSERT_EQ(ApplyEffect(s), PF_Err_NONE);
        PF_ParamDef v = Def(PARAM_END);
        ASSERT_TRUE(SetKeyframe(s.store, PARAM_END, 0.0, v));
        if (c.withheld) s.withheldSuites.insert(c.withheld);
        if (!c.fault.call.empty()) s.log.faults.push_back(c.fault);
        ASSERT_EQ(ChangePopup(PARAM_COORD_MODE, 2), PF_Err_NONE);
        EXPECT_EQ(s.messages.empty(), c.converted);
        // Start moves from (960, 540) to (960, 540 - 250) = (960, 290). Its x stays the same, so
        // only y can tell.
        EXPECT_EQ(Def(PARAM_START).u.td.y_value != Px(540), c.converted); // defaults: 180 degrees, 500 px
        EXPECT_EQ(Def(PARAM_POINTS_LIVE).u.bd.value, 1);
        s.withheldSuites.clear();
        ExpectBalanced();
    }
}

// Without the Effect suite the search still answers: a keyframed placement keeps both sets and
// shows the warning, one without keyframes is converted. The references that could not be given
// back stay with the host; every stream is disposed.
TEST_F(CoordinateSwitch, WithoutTheEffectSuiteKeyframesStillBlockTheConversion) {
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "End keyframed" : "no keyframes");
        // The previous pass withheld a suite; applying the effect needs the full set again.
        s.withheldSuites.clear();
        InitSession(s, LinkedEffect());
        ASSERT_EQ(ApplyEffect(s), PF_Err_NONE);
        if (keyed) {
            PF_ParamDef v = Def(PARAM_END);
            ASSERT_TRUE(SetKeyframe(s.store, PARAM_END, 0.0, v));
        }
        s.withheldSuites = {"AEGP Effect Suite"};
        ClearCalls(s);
        ASSERT_EQ(ChangePopup(PARAM_COORD_MODE, 2), PF_Err_NONE);
        EXPECT_EQ(s.messages.size(), keyed ? 1u : 0u);
        // Defaults: Center (960, 540), Rotation 180 degrees, Size 500; Start (960, 540).
        ExpectPoint(PARAM_START, 960, keyed ? 540 : 290);
        EXPECT_EQ(Def(PARAM_POINTS_LIVE).u.bd.value, 1);
        EXPECT_FALSE(Hidden(PARAM_START)); // and the controls followed
        EXPECT_TRUE(Hidden(PARAM_CENTER));

        EXPECT_EQ(CountCalls(s, "AEGP_DisposeEffect"), 0);
        // Every reference obtained is still there, and the loop below confirms that none of the
        // leftovers is a stream.
        EXPECT_EQ(s.projectHandles.size(), static_cast<size_t>(CountCalls(s, "AEGP_GetNewEffectForEffect")));
        for (const ProjectHandle& h : s.projectHandles) EXPECT_FALSE(h.stream);
        EXPECT_EQ(s.suitesHeld, 0);
        // Drops the kept references by hand, so the next pass counts from zero and the final
        // balance check can hold.
        s.projectHandles.clear();
    }

    // With no way to count keyframes either, the search ends before asking for a reference:
    // nothing found, so the placement is converted.
    s.withheldSuites.clear();
    InitSession(s, LinkedEffect());
    ASSERT_EQ(ApplyEffect(s), PF_Err_NONE);
    // The control update asks for an effect reference too, in order to hide controls. Withholding
    // the Dynamic Stream suite stops that request, so the zero count below speaks for both the
    // search and the update.
    s.withheldSuites = {"AEGP Effect Suite", "AEGP Keyframe Suite", "AEGP Dynamic Stream Suite"};
    ClearCalls(s);
    ASSERT_EQ(ChangePopup(PARAM_COORD_MODE, 2), PF_Err_NONE);
    EXPECT_TRUE(s.messages.empty());
    ExpectPoint(PARAM_START, 960, 290);
    EXPECT_EQ(CountCalls(s, "AEGP_GetNewEffectForEffect"), 0);
    s.withheldSuites.clear();
    ExpectBalanced();
}

} // namespace
} // namespace interaction_test

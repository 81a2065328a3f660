// The host's parameter store: keyframes interpolated as the application does, lookups, and the
// value a command gets at its time.
#include "tests/native/interaction/InteractionFixture.h"

namespace interaction_test {
namespace {

using ParamStoreTest = Applied;

TEST_F(ParamStoreTest, InterpolatesByKind) {
    struct Case {
        const char* label;
        int32_t position;
        double t; // seconds; keyframes at 0 s and 2 s
        // The two keyframe values and the expected one, in the record's own units.
        double a, b, expected;
    };
    const Case cases[] = {
        {"float slider, a quarter of the way", PARAM_OFFSET, 0.5, 10, 20, 12.5},
        {"float slider before the first keyframe", PARAM_OFFSET, -1, 10, 20, 10},
        {"float slider after the last keyframe", PARAM_OFFSET, 5, 10, 20, 20},
        {"angle halfway: 0 to 90 degrees", PARAM_ROTATION, 1, 0, 90 << 16, 45 << 16},
        {"integer slider holds", PARAM_POINTS, 1.999, 3, 9, 3},
        {"integer slider at the second keyframe", PARAM_POINTS, 2, 3, 9, 9},
        {"popup holds", PARAM_REPEAT, 1.5, 1, 2, 1},
        {"checkbox holds", PARAM_DITHER, 1.5, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearKeyframes(s.store, c.position);
        PF_ParamDef v = Def(c.position);
        auto set = [&](double x) {
            switch (v.param_type) {
            case PF_Param_FLOAT_SLIDER: v.u.fs_d.value = x; break;
            case PF_Param_ANGLE: v.u.ad.value = static_cast<PF_Fixed>(x); break;
            case PF_Param_SLIDER: v.u.sd.value = static_cast<A_long>(x); break;
            case PF_Param_POPUP: v.u.pd.value = static_cast<A_long>(x); break;
            case PF_Param_CHECKBOX: v.u.bd.value = static_cast<A_long>(x); break;
            default: ADD_FAILURE();
            }
        };
        set(c.a);
        ASSERT_TRUE(SetKeyframe(s.store, c.position, 0, v));
        set(c.b);
        ASSERT_TRUE(SetKeyframe(s.store, c.position, 2, v));
        const PF_ParamDef got = ParamAt(s.store, c.position, c.t);
        switch (v.param_type) {
        case PF_Param_FLOAT_SLIDER: EXPECT_DOUBLE_EQ(got.u.fs_d.value, c.expected); break;
        case PF_Param_ANGLE: EXPECT_EQ(got.u.ad.value, static_cast<PF_Fixed>(c.expected)); break;
        case PF_Param_SLIDER: EXPECT_EQ(got.u.sd.value, c.expected); break;
        case PF_Param_POPUP: EXPECT_EQ(got.u.pd.value, c.expected); break;
        case PF_Param_CHECKBOX: EXPECT_EQ(got.u.bd.value, c.expected); break;
        default: break;
        }
    }
}

TEST_F(ParamStoreTest, PointsAndColoursInterpolatePerComponent) {
    PF_ParamDef v = Def(PARAM_END);
    v.u.td.x_value = Px(0);
    v.u.td.y_value = Px(100);
    ASSERT_TRUE(SetKeyframe(s.store, PARAM_END, 1, v));
    v.u.td.x_value = Px(30);
    v.u.td.y_value = Px(-100);
    ASSERT_TRUE(SetKeyframe(s.store, PARAM_END, 4, v));
    const PF_ParamDef p = ParamAt(s.store, PARAM_END, 2); // a third of the way
    EXPECT_EQ(p.u.td.x_value, Px(10));
    EXPECT_NEAR(DoubleFromFixed(p.u.td.y_value), 100.0 / 3.0, 1.0 / 65536);

    PF_ParamDef c = Def(PARAM_START_COLOR);
    c.u.cd.value = {255, 0, 100, 255};
    ASSERT_TRUE(SetKeyframe(s.store, PARAM_START_COLOR, 0, c));
    c.u.cd.value = {0, 255, 100, 0};
    ASSERT_TRUE(SetKeyframe(s.store, PARAM_START_COLOR, 1, c));
    const PF_Pixel mid = ParamAt(s.store, PARAM_START_COLOR, 0.5).u.cd.value;
    EXPECT_EQ(mid.alpha, 128); // 127.5 rounds up
    EXPECT_EQ(mid.red, 128);
    EXPECT_EQ(mid.green, 100);
    EXPECT_EQ(mid.blue, 128);
}

// Keyframes a damaged project or a --key can give: times and values of any finite size. The
// value a fraction of the way is worked by hand; near the ends of a very long span the fraction
// rounds to 0 or 1 and the keyframe's own value is owed.
TEST_F(ParamStoreTest, KeyframesOfAnySizeInterpolateWithinThem) {
    struct Case {
        const char* label;
        int32_t position;
        double t0, v0, t1, v1; // keyframes: time, value in the record's units (angles in degrees)
        double at, expected;
    };
    const Case cases[] = {
        // The span 2e308 overflows a double: halfway is still half of the way.
        {"float slider, times at both ends of the range", PARAM_OPACITY, -1e308, 0, 1e308, 100, 0, 50},
        {"three quarters of that span", PARAM_OPACITY, -1e308, 0, 1e308, 100, 5e307, 75},
        {"angle over that span", PARAM_ROTATION, -1e308, 0, 1e308, 90, 0, 45},
        // Values far apart with opposite signs: their difference overflows.
        {"float slider from -1e308 to 1e308", PARAM_OFFSET, 0, -1e308, 1, 1e308, 0.5, 0},
        // 0.5 s is (0.5 + 1e300) / (1 + 1e300) of the way, 1 in a double: the second value, not
        // 1 + (1e-20 - 1) = 0, which lies outside both.
        {"a fraction that rounds to 1", PARAM_OFFSET, -1e300, 1, 1, 1e-20, 0.5, 1e-20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearKeyframes(s.store, c.position);
        PF_ParamDef v = Def(c.position);
        auto set = [&](double x) {
            if (v.param_type == PF_Param_ANGLE)
                v.u.ad.value = FixedFromDouble(x);
            else
                v.u.fs_d.value = x;
        };
        set(c.v0);
        ASSERT_TRUE(SetKeyframe(s.store, c.position, c.t0, v));
        set(c.v1);
        ASSERT_TRUE(SetKeyframe(s.store, c.position, c.t1, v));
        const PF_ParamDef got = ParamAt(s.store, c.position, c.at);
        if (v.param_type == PF_Param_ANGLE)
            EXPECT_EQ(got.u.ad.value, FixedFromDouble(c.expected));
        else
            EXPECT_EQ(got.u.fs_d.value, c.expected);
    }

    // Colours over the overflowing span: 127.5 halfway, which rounds up.
    PF_ParamDef c = Def(PARAM_START_COLOR);
    c.u.cd.value = {0, 0, 0, 255};
    ASSERT_TRUE(SetKeyframe(s.store, PARAM_START_COLOR, -1e308, c));
    c.u.cd.value = {255, 255, 255, 0};
    ASSERT_TRUE(SetKeyframe(s.store, PARAM_START_COLOR, 1e308, c));
    const PF_Pixel mid = ParamAt(s.store, PARAM_START_COLOR, 0).u.cd.value;
    EXPECT_EQ(mid.alpha, 128);
    EXPECT_EQ(mid.blue, 128);
}

TEST_F(ParamStoreTest, ParametersThatCannotVaryTakeNoKeyframes) {
    for (int32_t p : {PARAM_COORD_MODE, PARAM_POINTS_LIVE, PARAM_SWAP, PARAM_RODAVEDA_TOPIC, PARAM_INPUT, PARAM_COUNT}) {
        PF_ParamDef v{};
        if (p < PARAM_COUNT) v = Def(p);
        EXPECT_FALSE(SetKeyframe(s.store, p, 0, v)) << p;
    }
}

TEST_F(ParamStoreTest, LookupsByNameAndPersistentId) {
    struct Case { const char* name; int32_t id; int32_t position; };
    const Case cases[] = {
        {"Rodaveda Speed", 32, 10}, {"Repeat Mode", 23, 15}, {"Blend Mode", 24, 25}, {"Points Live", 31, 32},
        {"Rodaveda Geometry", 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindParamIndex(s.store, c.name), c.position) << c.name;
        EXPECT_EQ(FindParamIndexById(s.store, c.id), c.position) << c.name;
    }
    EXPECT_EQ(FindParamIndex(s.store, "rodaveda speed"), -1);
    EXPECT_EQ(FindParamIndex(s.store, ""), -1); // group ends have no name
    EXPECT_EQ(FindParamIndexById(s.store, 33), -1);
}

TEST_F(ParamStoreTest, CommandsSeeTheValueAtTheirTime) {
    // "Rodaveda Speed" 0 at 0 s and 0 at 2 s except 1 at 1 s: the effect reports time
    // dependence exactly where the speed it checks out is not 0.
    PF_ParamDef v = Def(PARAM_SPEED);
    for (auto [t, speed] : {std::pair{0.0, 0.0}, {1.0, 1.0}, {2.0, 0.0}}) {
        v.u.fs_d.value = speed;
        ASSERT_TRUE(SetKeyframe(s.store, PARAM_SPEED, t, v));
    }
    struct Case { A_long time; bool varies; };
    for (const Case& c : {Case{0, false}, Case{15, true}, Case{30, true}, Case{60, false}, Case{90, false}}) {
        s.inData.current_time = c.time; // time scale 30
        s.outData.out_flags = 0;
        ASSERT_EQ(RunQueryDynamicFlags(s), PF_Err_NONE);
        EXPECT_EQ((s.outData.out_flags & PF_OutFlag_NON_PARAM_VARY) != 0, c.varies) << c.time;
    }
}

TEST(FixedFromDouble, RoundsHalfUpAndSaturates) {
    struct Case { double v; PF_Fixed expected; };
    const Case cases[] = {
        {0.0, 0},
        {1.0, 65536},
        {-1.0, -65536},
        {0.5 / 65536, 1},           // half a step rounds up
        {-0.5 / 65536, 0},          // also for negatives: up, toward +infinity
        {-1.5 / 65536, -1},
        {32767.99998, 2147483647},  // rounds to 2^31, one past the top
        {35000.0, 2147483647},
        {-32768.0, -2147483647 - 1},
        {-40000.0, -2147483647 - 1},
        {1e300, 2147483647},
        {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(FixedFromDouble(c.v), c.expected) << c.v;
}

} // namespace
} // namespace interaction_test

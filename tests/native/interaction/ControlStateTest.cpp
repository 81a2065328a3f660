// Which controls are enabled and shown after PF_Cmd_UPDATE_PARAMS_UI, and how the update
// behaves when the host refuses a service.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "tests/native/interaction/InteractionFixture.h"

namespace interaction_test {
namespace {

// The eleven controls that are shown exactly when enabled, and what each shape shows (written
// from the shape/mode table of the controls, not from the rules).
struct ShapeCase {
    const char* label;
    int32_t geometry;
    int32_t coordMode;
    std::vector<int32_t> shown;
};

const int32_t kShowOrHide[] = {PARAM_COORD_MODE, PARAM_CENTER, PARAM_START,     PARAM_END,
                               PARAM_ROTATION,   PARAM_SIZE,   PARAM_DIVISIONS, PARAM_ASPECT,
                               PARAM_POINTS,     PARAM_DIRECTION, PARAM_POINTS_LIVE};

const ShapeCase kShapes[] = {
    {"Linear, Size & Angle", 1, 1, {PARAM_COORD_MODE, PARAM_CENTER, PARAM_ROTATION, PARAM_SIZE}},
    {"Linear, Two Points", 1, 2, {PARAM_COORD_MODE, PARAM_START, PARAM_END}},
    {"Ellipse", 2, 1, {PARAM_CENTER, PARAM_ROTATION, PARAM_SIZE, PARAM_ASPECT}},
    {"Ellipse with Coord Mode at Two Points", 2, 2, {PARAM_CENTER, PARAM_ROTATION, PARAM_SIZE, PARAM_ASPECT}},
    {"Rectangle", 3, 1, {PARAM_CENTER, PARAM_ROTATION, PARAM_SIZE, PARAM_ASPECT}},
    {"Polygon", 4, 2, {PARAM_CENTER, PARAM_ROTATION, PARAM_SIZE, PARAM_POINTS}},
    {"Angular", 5, 1, {PARAM_CENTER, PARAM_ROTATION, PARAM_DIVISIONS, PARAM_DIRECTION}},
    {"Angular with Coord Mode at Two Points", 5, 2, {PARAM_CENTER, PARAM_ROTATION, PARAM_DIVISIONS, PARAM_DIRECTION}},
};

using ControlState = Applied;

TEST_F(ControlState, EachShapeShowsOnlyWhatItUses) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.label);
        LoadPopup(PARAM_GEOMETRY, c.geometry);
        LoadPopup(PARAM_COORD_MODE, c.coordMode);
        ASSERT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
        for (int32_t p : kShowOrHide) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), p) != c.shown.end();
            EXPECT_EQ(Enabled(p), shown) << Def(p).name;
            EXPECT_EQ(Hidden(p), !shown) << Def(p).name;
        }
        EXPECT_FALSE(Hidden(PARAM_DITHER_SEED));
        ExpectBalanced();
    }
}

TEST_F(ControlState, DitherSeedIsGreyedNeverHidden) {
    struct Case { int32_t dither, blendMode; bool enabled; };
    const Case cases[] = {
        {0, 2, false},  // Normal, dithering off
        {1, 2, true},   // "Dither (8-bit)" on
        {0, 25, true},  // "Dither"
        {0, 26, true},  // "Dither Only"
        {0, 24, false}, // the separator before them
        {0, 23, false}, // Luminosity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dither " << c.dither << ", blend mode " << c.blendMode);
        Def(PARAM_DITHER).u.bd.value = c.dither;
        LoadPopup(PARAM_BLEND_MODE, c.blendMode);
        ASSERT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
        EXPECT_EQ(Enabled(PARAM_DITHER_SEED), c.enabled);
        EXPECT_FALSE(Hidden(PARAM_DITHER_SEED));
    }
}

// Registration greys out Start, End, Form Points, Dither Seed and Points Live and hides nothing;
// the first update then hides the first three and Points Live for Linear in Size & Angle.
TEST(ControlStateRegistered, GreyedControlsComeToTheirStateOnTheFirstUpdate) {
    HostSession fresh;
    InitSession(fresh, LinkedEffect());
    ASSERT_EQ(RunGlobalSetup(fresh), PF_Err_NONE);
    ASSERT_EQ(RunParamsSetup(fresh), PF_Err_NONE);
    const auto stored = [&](int32_t p) -> StoredParam& { return fresh.store.params[static_cast<size_t>(p)]; };
    const std::vector<int32_t> greyed = {PARAM_START, PARAM_END, PARAM_POINTS, PARAM_DITHER_SEED, PARAM_POINTS_LIVE};
    for (int32_t p = 1; p < static_cast<int32_t>(fresh.store.params.size()); ++p) {
        const bool isGreyed = std::find(greyed.begin(), greyed.end(), p) != greyed.end();
        EXPECT_EQ(ParamEnabled(stored(p)), !isGreyed) << stored(p).def.name;
        EXPECT_FALSE(stored(p).hidden) << stored(p).def.name;
    }
    EXPECT_EQ(CountCalls(fresh, "PF_UpdateParamUI"), 0);

    ASSERT_EQ(SendUpdateParamsUI(fresh), PF_Err_NONE);
    for (int32_t p : {PARAM_START, PARAM_END, PARAM_POINTS, PARAM_POINTS_LIVE}) {
        EXPECT_FALSE(ParamEnabled(stored(p))) << stored(p).def.name;
        EXPECT_TRUE(stored(p).hidden) << stored(p).def.name;
    }
    EXPECT_FALSE(ParamEnabled(stored(PARAM_DITHER_SEED)));
    EXPECT_FALSE(stored(PARAM_DITHER_SEED).hidden);
    EXPECT_TRUE(ParamEnabled(stored(PARAM_CENTER)));
    EXPECT_EQ(CountCalls(fresh, "PF_UpdateParamUI"), 12);
}

TEST_F(ControlState, PointsLiveStaysHiddenWhateverTheValues) {
    for (int32_t geometry = 1; geometry <= 5; ++geometry)
        for (int32_t mode = 1; mode <= 2; ++mode)
            for (int32_t live = 0; live <= 1; ++live) {
                LoadPopup(PARAM_GEOMETRY, geometry);
                LoadPopup(PARAM_COORD_MODE, mode);
                Def(PARAM_POINTS_LIVE).u.bd.value = live;
                ASSERT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
                EXPECT_FALSE(Enabled(PARAM_POINTS_LIVE));
                EXPECT_TRUE(Hidden(PARAM_POINTS_LIVE));
            }
}

TEST_F(ControlState, UpdatesWithUnchangedValuesMakeTheSameCalls) {
    LoadPopup(PARAM_GEOMETRY, 4);
    auto calls = [&] {
        ClearCalls(s);
        EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
        std::vector<std::tuple<std::string, int32_t, std::string>> made;
        for (const HostCall& c : s.log.calls) made.emplace_back(c.name, c.arg, c.detail);
        return made;
    };
    const auto first = calls();
    const auto second = calls();
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const auto& c) { return std::get<0>(c) == "AEGP_SetDynamicStreamFlag"; }), 12);
}

TEST_F(ControlState, ChangesNothingButControlState) {
    LoadPopup(PARAM_GEOMETRY, 5);
    std::vector<PF_ParamDef> before;
    for (const StoredParam& p : s.store.params) before.push_back(p.def);
    ASSERT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
    for (size_t i = 1; i < before.size(); ++i) {
        PF_ParamDef after = s.store.params[i].def;
        after.ui_flags = before[i].ui_flags;
        EXPECT_EQ(std::memcmp(&after, &before[i], sizeof after), 0) << before[i].name;
    }
}

// ---- the host refuses ----------------------------------------------------------------------

TEST_F(ControlState, WithoutParamUtilsNothingIsAppliedAnd516Returned) {
    s.withheldSuites.insert("PF Param Utils Suite");
    LoadPopup(PARAM_GEOMETRY, 4); // would show "Form Points"
    ClearCalls(s);
    EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_FALSE(Enabled(PARAM_POINTS));
    EXPECT_TRUE(Hidden(PARAM_POINTS));
    EXPECT_EQ(CountCalls(s, "PF_UpdateParamUI"), 0);
    EXPECT_EQ(CountCalls(s, "AEGP_GetNewEffectForEffect"), 0);
    ExpectBalanced();
}

// An input record without the basic suite: no suite can be asked for, so nothing is applied
// and the update answers 516.
TEST_F(ControlState, WithoutTheBasicSuiteNothingIsAppliedAnd516Returned) {
    s.inData.pica_basicP = nullptr;
    LoadPopup(PARAM_GEOMETRY, 4); // would show "Form Points"
    ClearCalls(s);
    EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(PF_Err_BAD_CALLBACK_PARAM, 516);
    EXPECT_FALSE(Enabled(PARAM_POINTS));
    EXPECT_TRUE(Hidden(PARAM_POINTS));
    EXPECT_TRUE(s.log.calls.empty());
    ExpectBalanced();
}

TEST_F(ControlState, AFailingControlUpdateIsSkipped) {
    LoadPopup(PARAM_GEOMETRY, 4);
    Def(PARAM_DITHER).u.bd.value = 1;
    s.log.faults.push_back({"PF_UpdateParamUI", PF_Err_OUT_OF_MEMORY, PARAM_POINTS});
    EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
    EXPECT_FALSE(Enabled(PARAM_POINTS));      // refused: stays greyed
    EXPECT_FALSE(Hidden(PARAM_POINTS));       // its visibility still follows
    EXPECT_FALSE(Enabled(PARAM_COORD_MODE));  // a rule before it
    EXPECT_TRUE(Enabled(PARAM_DITHER_SEED));  // and one after it were applied
    ExpectBalanced();
}

TEST_F(ControlState, MissingProjectServicesLeaveVisibilityAlone) {
    struct Case { const char* withheld; int disposes; };
    const Case cases[] = {
        {"AEGP PF Interface Suite", 0}, // no reference at all
        {"AEGP Stream Suite", 1},       // the reference is still disposed
        {"AEGP Dynamic Stream Suite", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withheld);
        s.withheldSuites.clear();
        InitSession(s, LinkedEffect());
        ASSERT_EQ(ApplyEffect(s), PF_Err_NONE);
        s.withheldSuites = {c.withheld};
        LoadPopup(PARAM_GEOMETRY, 4);
        ClearCalls(s);
        EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
        EXPECT_TRUE(Enabled(PARAM_POINTS)); // the control pass ran
        EXPECT_TRUE(Hidden(PARAM_POINTS));  // its visibility could not follow
        EXPECT_EQ(CountCalls(s, "AEGP_SetDynamicStreamFlag"), 0);
        EXPECT_EQ(CountCalls(s, "AEGP_DisposeEffect"), c.disposes);
        ExpectBalanced();
    }
}

// Without the Effect suite the controls still follow the shape; the one reference that could
// not be given back stays with the host, and every stream is disposed.
TEST_F(ControlState, WithoutTheEffectSuiteVisibilityStillFollows) {
    s.withheldSuites = {"AEGP Effect Suite"};
    LoadPopup(PARAM_GEOMETRY, 4); // from Linear: hides "Coord Mode", shows "Form Points"
    ClearCalls(s);
    EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
    EXPECT_FALSE(Hidden(PARAM_POINTS));
    EXPECT_TRUE(Hidden(PARAM_COORD_MODE));
    EXPECT_TRUE(Hidden(PARAM_POINTS_LIVE));
    EXPECT_EQ(CountCalls(s, "AEGP_SetDynamicStreamFlag"), 12);
    EXPECT_EQ(CountCalls(s, "AEGP_DisposeStream"), 12);
    EXPECT_EQ(CountCalls(s, "AEGP_DisposeEffect"), 0);
    ASSERT_EQ(s.projectHandles.size(), 1u);
    EXPECT_FALSE(s.projectHandles.front().stream);
    EXPECT_EQ(s.suitesHeld, 0);

    // With no way to hide either, a reference is not even asked for.
    s.projectHandles.clear(); // the one kept above
    s.withheldSuites = {"AEGP Effect Suite", "AEGP Dynamic Stream Suite"};
    ClearCalls(s);
    EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
    EXPECT_EQ(CountCalls(s, "AEGP_GetNewEffectForEffect"), 0);
    ExpectBalanced();
}

TEST_F(ControlState, NoEffectReferenceSkipsVisibility) {
    s.log.faults.push_back({"AEGP_GetNewEffectForEffect", PF_Err_OUT_OF_MEMORY});
    LoadPopup(PARAM_GEOMETRY, 4);
    EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
    EXPECT_TRUE(Enabled(PARAM_POINTS));
    EXPECT_TRUE(Hidden(PARAM_POINTS));
    ExpectBalanced();
}

TEST_F(ControlState, AStreamThatCannotBeHadKeepsItsVisibility) {
    s.log.faults.push_back({"AEGP_GetNewEffectStreamByIndex", PF_Err_OUT_OF_MEMORY, PARAM_SIZE});
    LoadPopup(PARAM_GEOMETRY, 5); // Angular hides Size and shows Divisions
    EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
    EXPECT_FALSE(Hidden(PARAM_SIZE)); // kept from Linear
    EXPECT_FALSE(Enabled(PARAM_SIZE));
    EXPECT_FALSE(Hidden(PARAM_DIVISIONS));
    EXPECT_TRUE(Hidden(PARAM_COORD_MODE));
    ExpectBalanced();
}

TEST_F(ControlState, HostWorkThatThrowsReachesTheEffectAsOutOfMemory) {
    // The control updates are ignored by the effect, so the command still succeeds; the host's
    // failure must not cross into the effect as an exception.
    s.log.faults.push_back({"PF_UpdateParamUI", PF_Err_NONE, -1, 0, /*raise=*/true});
    EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
    s.log.faults = {{"AcquireSuite:PF Param Utils Suite", PF_Err_NONE, -1, 0, true}};
    EXPECT_EQ(SendUpdateParamsUI(s), PF_Err_BAD_CALLBACK_PARAM); // the suite could not be had
    ExpectBalanced();
}

} // namespace
} // namespace interaction_test

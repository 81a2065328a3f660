// The embedded host plays a user's session: apply the effect, switch the placement, move a
// point, change the shape and back; the values and controls a user would see, the renders
// between the steps, and the host's own rules (copies, change flags, exceptions, call log).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "embedded_host/Render.h"
#include "renderer/Project.h"
#include "tests/native/interaction/InteractionFixture.h"

namespace interaction_test {
namespace {

using UserSession = Applied;

void ExpectShown(Applied& t, std::initializer_list<int32_t> shown, std::initializer_list<int32_t> hidden) {
    for (int32_t p : shown) {
        EXPECT_TRUE(t.Enabled(p)) << t.Def(p).name;
        EXPECT_FALSE(t.Hidden(p)) << t.Def(p).name;
    }
    for (int32_t p : hidden) EXPECT_TRUE(t.Hidden(p)) << t.Def(p).name;
}

TEST_F(UserSession, SwitchMoveChangeShapeAndBack) {
    // Defaults on 1920x1080: Center (960, 540), 180 degrees, 500 px: the axis points down.
    ExpectShown(*this, {PARAM_COORD_MODE, PARAM_CENTER, PARAM_ROTATION, PARAM_SIZE}, {PARAM_START, PARAM_END});

    ASSERT_EQ(ChangePopup(PARAM_COORD_MODE, 2), PF_Err_NONE);
    ExpectPoint(PARAM_START, 960, 290);
    ExpectPoint(PARAM_END, 960, 790);
    EXPECT_EQ(Def(PARAM_POINTS_LIVE).u.bd.value, 1);
    ExpectShown(*this, {PARAM_START, PARAM_END}, {PARAM_CENTER, PARAM_ROTATION, PARAM_SIZE});

    ASSERT_EQ(ChangePoint(PARAM_END, 1460, 290), PF_Err_NONE); // not supervised: no command
    ExpectPoint(PARAM_END, 1460, 290);

    ASSERT_EQ(ChangePopup(PARAM_GEOMETRY, 2), PF_Err_NONE); // Ellipse: back to Size & Angle
    ExpectPoint(PARAM_CENTER, 1210, 290);
    EXPECT_EQ(Def(PARAM_ROTATION).u.ad.value, 90 << 16);
    EXPECT_EQ(Def(PARAM_SIZE).u.fs_d.value, 500);
    EXPECT_EQ(Def(PARAM_COORD_MODE).u.pd.value, 2); // kept, hidden
    ExpectShown(*this, {PARAM_CENTER, PARAM_ROTATION, PARAM_SIZE, PARAM_ASPECT},
                {PARAM_COORD_MODE, PARAM_START, PARAM_END, PARAM_POINTS});

    ASSERT_EQ(ChangePopup(PARAM_GEOMETRY, 1), PF_Err_NONE); // Linear again: Two Points live
    ExpectPoint(PARAM_START, 960, 290);
    ExpectPoint(PARAM_END, 1460, 290);
    ExpectShown(*this, {PARAM_COORD_MODE, PARAM_START, PARAM_END}, {PARAM_CENTER, PARAM_ASPECT});
    EXPECT_TRUE(s.messages.empty());
    ExpectBalanced();
}

// Loading a project restores stored values, "Points Live" among them, as the application does
// when it opens one: the effect is not told, so it converts nothing and updates no control.
TEST_F(UserSession, ApplyingSendsTheFirstUpdateLoadingSendsNone) {
    EXPECT_EQ(CountCalls(s, "PF_UpdateParamUI"), 12);
    ClearCalls(s);
    renderer::Project project;
    std::string error;
    ASSERT_TRUE(renderer::ParseProject(R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [
        {"id": 1, "value": "Angular"}, {"id": 2, "value": "Two Points"}, {"id": 31, "value": true},
        {"id": 5, "value": [100, 200]}]})",
                                       kParamTable, project, error))
        << error;
    ASSERT_TRUE(renderer::ApplyProjectToSession(project, s, error)) << error;
    EXPECT_EQ(Def(PARAM_GEOMETRY).u.pd.value, 5);
    EXPECT_EQ(Def(PARAM_COORD_MODE).u.pd.value, 2);
    EXPECT_EQ(Def(PARAM_POINTS_LIVE).u.bd.value, 1);
    ExpectPoint(PARAM_END, 100, 200);
    ExpectPoint(PARAM_START, 960, 540); // the defaults, not converted from the placement
    EXPECT_TRUE(s.log.calls.empty());
    EXPECT_TRUE(s.messages.empty());
}

// "Blend Mode" and "Dither (8-bit)" are supervised for the controls' sake alone: the effect's
// answer to their change sets no flag and changes no value; the update the host sends after
// every supervised change brings "Dither Seed" to life.
TEST_F(UserSession, BlendModeAndDitherChangesSetNoFlag) {
    const std::pair<int32_t, int32_t> changes[] = {{PARAM_BLEND_MODE, 25}, {PARAM_BLEND_MODE, 26}, {PARAM_DITHER, 1}};
    for (const auto& [position, value] : changes) {
        SCOPED_TRACE(Def(position).name + (" = " + std::to_string(value)));
        LoadPopup(PARAM_BLEND_MODE, 1);
        Def(PARAM_DITHER).u.bd.value = 0;
        ASSERT_EQ(SendUpdateParamsUI(s), PF_Err_NONE);
        ASSERT_FALSE(Enabled(PARAM_DITHER_SEED));
        std::vector<PF_ParamDef> before;
        for (const StoredParam& p : s.store.params) before.push_back(p.def);
        ClearCalls(s);
        s.userChangeOutFlags = -1; // overwritten only by the effect's answer
        PF_ParamDef v = Def(position);
        if (position == PARAM_DITHER) v.u.bd.value = value;
        else v.u.pd.value = value;
        ASSERT_EQ(ChangeParamAsUser(s, position, v), PF_Err_NONE);
        EXPECT_EQ(s.userChangeOutFlags, 0);
        EXPECT_TRUE(s.messages.empty());
        EXPECT_TRUE(Enabled(PARAM_DITHER_SEED));
        EXPECT_EQ(CountCalls(s, "PF_UpdateParamUI"), 12);
        for (size_t i = 1; i < before.size(); ++i) {
            if (static_cast<int32_t>(i) == position) continue;
            EXPECT_EQ(std::memcmp(&before[i].u, &s.store.params[i].def.u, sizeof before[i].u), 0) << before[i].name;
        }
    }
}

TEST_F(UserSession, PressingSwapExchangesTheColours) {
    ASSERT_EQ(PressButtonAsUser(s, PARAM_SWAP), PF_Err_NONE);
    EXPECT_EQ(Def(PARAM_START_COLOR).u.cd.value.red, 0); // default white <-> black
    EXPECT_EQ(Def(PARAM_END_COLOR).u.cd.value.red, 255);
    EXPECT_EQ(PressButtonAsUser(s, PARAM_SIZE), PF_Err_INVALID_INDEX);
}

TEST_F(UserSession, ChangeAtATimeWithKeyframesSetsAKeyframeThere) {
    PF_ParamDef v = Def(PARAM_OFFSET);
    v.u.fs_d.value = 0;
    ASSERT_TRUE(SetKeyframe(s.store, PARAM_OFFSET, 0.0, v));
    s.inData.current_time = 60; // 2 s at 30 per second
    v.u.fs_d.value = 1;
    ASSERT_EQ(ChangeParamAsUser(s, PARAM_OFFSET, v), PF_Err_NONE);
    ASSERT_EQ(Stored(PARAM_OFFSET).keys.size(), 2u);
    EXPECT_DOUBLE_EQ(ParamAt(s.store, PARAM_OFFSET, 1.0).u.fs_d.value, 0.5);
}

// ---- the host's rules, with a stand-in effect -----------------------------------------------

// Sets "value" of the record at position 1 to 7 on every command, flagged or not as asked.
bool gFlagChange = false;
PF_Err ChangingEffect(PF_Cmd cmd, PF_InData* in_data, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*, void*) {
    if (cmd == PF_Cmd_PARAMS_SETUP) {
        PF_ParamDef def{};
        def.param_type = PF_Param_SLIDER;
        std::snprintf(def.name, sizeof def.name, "Amount");
        def.uu.id = 5;
        return in_data->inter.add_param(in_data->effect_ref, -1, &def);
    }
    if (cmd == PF_Cmd_USER_CHANGED_PARAM) {
        params[1]->u.sd.value = 7;
        params[1]->uu.change_flags = gFlagChange ? PF_ChangeFlag_CHANGED_VALUE : 0;
    }
    return PF_Err_NONE;
}

TEST(HostRules, TakesBackOnlyFlaggedChanges) {
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        gFlagChange = flag;
        HostSession s;
        InitSession(s, EffectModule{ChangingEffect, nullptr, nullptr});
        ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
        s.store.params[1].def.flags = PF_ParamFlag_SUPERVISE;
        PF_ParamDef v = s.store.params[1].def;
        v.u.sd.value = 3;
        ASSERT_EQ(ChangeParamAsUser(s, 1, v), PF_Err_NONE);
        EXPECT_EQ(s.store.params[1].def.u.sd.value, flag ? 7 : 3);
        EXPECT_EQ(FindParamIndexById(s.store, 5), 1);
    }
}

struct RenderedSession : Applied {
    World input;
    void SetUp() override {
        s.layerWidth = 64;
        s.layerHeight = 48;
        Applied::SetUp();
        MakeWorld(input, 64, 48, PF_PixelFormat_ARGB32);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) PixelAt<PF_Pixel8>(input, x, y) = {255, 20, 40, 60};
    }
    World Render() {
        World out;
        RenderRequest request;
        request.threads = 1;
        EXPECT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
        return out;
    }
};

int MaxDifference(const World& a, const World& b) {
    int most = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const PF_Pixel8& p = PixelAt<PF_Pixel8>(a, x, y);
            const PF_Pixel8& q = PixelAt<PF_Pixel8>(b, x, y);
            most = std::max({most, std::abs(p.alpha - q.alpha), std::abs(p.red - q.red), std::abs(p.green - q.green),
                             std::abs(p.blue - q.blue)});
        }
    return most;
}

TEST_F(RenderedSession, TheGradientStaysWhereItWasAcrossSwitches) {
    LoadPoint(PARAM_CENTER, 32, 24);
    Def(PARAM_ROTATION).u.ad.value = 60 << 16;
    Def(PARAM_SIZE).u.fs_d.value = 40;
    const World sizeAngle = Render();
    ASSERT_EQ(ChangePopup(PARAM_COORD_MODE, 2), PF_Err_NONE);
    const World twoPoints = Render();
    // The points are rounded to 1/65536 px: the ramp may move by far less than one 8-bit step.
    EXPECT_LE(MaxDifference(sizeAngle, twoPoints), 1);
    ASSERT_EQ(ChangePopup(PARAM_COORD_MODE, 1), PF_Err_NONE);
    EXPECT_LE(MaxDifference(sizeAngle, Render()), 1);

    // Without the conversion (loaded, not a user's change) the gradient does jump: the points
    // still hold their defaults, so the check above can fail.
    LoadPopup(PARAM_COORD_MODE, 2);
    LoadPoint(PARAM_START, 32, 24);
    LoadPoint(PARAM_END, 32, 4);
    EXPECT_GT(MaxDifference(sizeAngle, Render()), 20);
}

TEST_F(RenderedSession, HostFailureThatThrowsReachesTheEffectAsOutOfMemory) {
    for (const char* call : {"checkout_param", "checkout_layer_pixels", "checkout_output", "iterate"}) {
        SCOPED_TRACE(call);
        s.log.faults = {{call, PF_Err_NONE, -1, 0, /*raise=*/true}};
        World out;
        RenderRequest request;
        request.threads = 1;
        EXPECT_EQ(RenderFrame(s, input, request, out), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(s.paramsCheckedOut, 0);
    }
}

TEST_F(RenderedSession, CallRecordingIsBoundedAndCanBeSwitchedOff) {
    ClearCalls(s);
    s.log.limit = 5;
    Render();
    EXPECT_EQ(s.log.calls.size(), 5u);
    EXPECT_GT(s.log.dropped, 0u);

    ClearCalls(s);
    s.log.recording = false;
    s.log.faults = {{"checkout_output", PF_Err_OUT_OF_MEMORY}};
    World out;
    RenderRequest request;
    EXPECT_EQ(RenderFrame(s, input, request, out), PF_Err_OUT_OF_MEMORY); // faults still apply
    EXPECT_TRUE(s.log.calls.empty());
}

TEST_F(RenderedSession, ANonPositiveTimeStepIsTakenAsOne) {
    for (A_long step : {0, -3}) {
        World out;
        RenderRequest request;
        request.timeStep = step;
        ASSERT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
        EXPECT_EQ(s.inData.time_step, 1);
    }
}

} // namespace
} // namespace interaction_test

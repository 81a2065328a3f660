// Parameter setup through EffectMain in the embedded host: what the host ends up holding,
// and how refused adds are handled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "embedded_host/Session.h"
#include "params/ParamTable.h"

using namespace embedded_host;

namespace {

// Runs parameter setup against a small layer and compares the definitions the host then holds with
// tables written out in the tests. The layer size is set before InitSession, and lookups by name
// make sense only after RunParamsSetup has succeeded. The refusal tests push a fault before setup,
// so that one add or the custom UI registration fails, then judge from the call log, the returned
// error and num_params how far setup went.
struct Registered : ::testing::Test {
    HostSession s;
    void SetUp() override {
        s.layerWidth = 1000;
        s.layerHeight = 400;
        InitSession(s, LinkedEffect());
    }
    PF_ParamDef& P(const char* name) {
        PF_ParamDef* p = FindParam(s, name);
        EXPECT_NE(p, nullptr) << name;
        // A missing name fails the test through the check above, then yields this empty definition
        // so that callers can keep reading fields without following a null pointer.
        static PF_ParamDef none{};
        return p ? *p : none;
    }
};

TEST_F(Registered, PositionsIdentifiersKindsAndFlags) {
    ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
    // One more than the 32 adds, because position 0 is the input layer, which the effect does not
    // add itself.
    EXPECT_EQ(s.outData.num_params, 33);
    ASSERT_EQ(s.store.params.size(), 33u);
    // position, identifier, kind, name, flags, ui flags: written out from the parameter list
    struct Row { int id, kind; const char* name; int flags, ui; };
    const Row rows[33] = {
        {0, 0, "", 0, 0},
        {13, 13, "Rodaveda", 0, 0},          {1, 7, "Rodaveda Geometry", 64, 0},
        {2, 7, "Coord Mode", 98, 0},         {3, 6, "Rodaveda Center", 0, 0},
        {4, 6, "Rodaveda Start", 0, 32},     {5, 6, "Rodaveda End", 0, 32},
        {6, 3, "Rodaveda Rotation", 32, 0},  {7, 10, "Rodaveda Size", 32, 0},
        {9, 10, "Rodaveda Offset", 32, 0},   {32, 10, "Rodaveda Speed", 32, 0},
        {10, 10, "Form Aspect Ratio", 32, 0}, {11, 1, "Form Points", 32, 32},
        {8, 10, "Form Divisions", 32, 0},    {12, 7, "Form Direction", 32, 0},
        {23, 7, "Repeat Mode", 32, 0},       {14, 14, "", 0, 0},
        {15, 13, "Color", 0, 0},             {16, 5, "Start Color", 0, 0},
        {17, 10, "Start Opacity", 32, 0},    {18, 5, "End Color", 0, 0},
        {19, 10, "End Opacity", 32, 0},      {20, 15, "Swap Colors", 64, 0},
        {21, 7, "Falloff", 32, 0},           {22, 7, "Interpolation", 32, 0},
        {24, 7, "Blend Mode", 64, 0},        {25, 10, "Opacity", 32, 0},
        {26, 14, "", 0, 0},                  {27, 13, "Rendering", 32, 0},
        {28, 4, "Dither (8-bit)", 96, 0},    {29, 1, "Dither Seed", 32, 32},
        {30, 14, "", 0, 0},                  {31, 4, "Points Live", 2, 32},
    };
    // Starts at 1 because row 0 is just a placeholder that keeps index and position equal.
    for (int i = 1; i < 33; ++i) {
        const PF_ParamDef& p = s.store.params[static_cast<size_t>(i)].def;
        SCOPED_TRACE(i);
        EXPECT_EQ(s.store.params[static_cast<size_t>(i)].id, rows[i].id); // kept apart: uu carries change flags later
        EXPECT_EQ(p.param_type, rows[i].kind);
        EXPECT_STREQ(p.name, rows[i].name);
        EXPECT_EQ(p.flags, rows[i].flags);
        EXPECT_EQ(p.ui_flags, rows[i].ui);
        EXPECT_EQ(p.ui_width, 0);
        EXPECT_EQ(p.ui_height, 0);
    }
    EXPECT_TRUE(s.uiRegistered);
    EXPECT_EQ(s.uiInfo.events, PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER);
    // Copying the events into an otherwise zeroed structure lets one comparison prove that every
    // other field was left at zero.
    PF_CustomUIInfo zero{};
    zero.events = s.uiInfo.events;
    EXPECT_EQ(std::memcmp(&zero, &s.uiInfo, sizeof zero), 0);
}

TEST_F(Registered, DefaultsAndRanges) {
    ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
    EXPECT_EQ(P("Rodaveda Geometry").u.pd.value, 1);
    EXPECT_EQ(P("Coord Mode").u.pd.value, 1);
    // Points registered in percent, held by the host in layer pixels.
    EXPECT_EQ(P("Rodaveda Center").u.td.x_dephault, 50 << 16);
    // Values are 16.16 fixed point: 50 percent of the 1000 wide layer is 500 and of the 400 high
    // layer 200. The unequal sides would expose swapped axes. End differs in y, where 25 percent
    // of 400 gives 100, while the default fields keep the percentages.
    EXPECT_EQ(P("Rodaveda Center").u.td.x_value, 500 << 16);
    EXPECT_EQ(P("Rodaveda Center").u.td.y_value, 200 << 16);
    EXPECT_EQ(P("Rodaveda Start").u.td.x_value, 500 << 16);
    EXPECT_EQ(P("Rodaveda Start").u.td.y_value, 200 << 16);
    EXPECT_EQ(P("Rodaveda End").u.td.x_value, 500 << 16);
    EXPECT_EQ(P("Rodaveda End").u.td.y_value, 100 << 16);
    EXPECT_EQ(P("Rodaveda End").u.td.y_dephault, 25 << 16);
    EXPECT_EQ(P("Rodaveda Rotation").u.ad.value, 180 << 16);
    EXPECT_EQ(P("Rodaveda Rotation").u.ad.dephault, 180 << 16);

    // vmin and vmax bound what the parameter accepts, smin and smax what the slider spans. Size
    // accepts 1 to 30000 but its slider stops at 2000.
    struct F { const char* name; double dflt, vmin, vmax, smin, smax; int precision, display; };
    const F sliders[] = {
        {"Rodaveda Size", 500, 1, 30000, 1, 2000, 1, 0},   {"Rodaveda Offset", 0, -9999, 9999, -2, 2, 2, 0},
        {"Rodaveda Speed", 0, -9999, 9999, -2, 2, 2, 0},   {"Form Aspect Ratio", 100, 5, 9999, 5, 200, 1, 1},
        {"Form Divisions", 1, 1, 512, 1, 64, 1, 0},        {"Start Opacity", 100, 0, 100, 0, 100, 1, 1},
        {"End Opacity", 100, 0, 100, 0, 100, 1, 1},        {"Opacity", 100, 0, 100, 0, 100, 1, 1},
    };
    for (const F& f : sliders) {
        SCOPED_TRACE(f.name);
        const PF_FloatSliderDef& d = P(f.name).u.fs_d;
        EXPECT_EQ(d.value, f.dflt);
        // The value is a double, but the default and the limits are floats, hence the casts. The
        // table's numbers are whole and small enough for a float to hold exactly, so testing for
        // equality is sound.
        EXPECT_EQ(d.dephault, static_cast<float>(f.dflt));
        EXPECT_EQ(d.valid_min, static_cast<float>(f.vmin));
        EXPECT_EQ(d.valid_max, static_cast<float>(f.vmax));
        EXPECT_EQ(d.slider_min, static_cast<float>(f.smin));
        EXPECT_EQ(d.slider_max, static_cast<float>(f.smax));
        EXPECT_EQ(d.precision, f.precision);
        EXPECT_EQ(d.display_flags, f.display);
        EXPECT_EQ(d.fs_flags, 0);
        EXPECT_EQ(d.phase, 0.0);
        EXPECT_EQ(d.exponent, 0.0f);
    }
    EXPECT_EQ(P("Form Points").u.sd.value, 5);
    EXPECT_EQ(P("Form Points").u.sd.valid_min, 2);
    EXPECT_EQ(P("Form Points").u.sd.slider_max, 64);
    EXPECT_EQ(P("Dither Seed").u.sd.value, 1000);
    EXPECT_EQ(P("Dither Seed").u.sd.valid_max, 9999);
    EXPECT_STREQ(P("Dither Seed").u.sd.value_str, "");

    // PF_Pixel starts with alpha, so black is opaque: 255, then three zeros.
    const PF_Pixel white{255, 255, 255, 255}, black{255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&P("Start Color").u.cd.value, &white, 4), 0);
    EXPECT_EQ(std::memcmp(&P("End Color").u.cd.dephault, &black, 4), 0);
    EXPECT_STREQ(P("Swap Colors").u.button_d.u.namesptr, "Swap");
    EXPECT_EQ(P("Dither (8-bit)").u.bd.value, 0);
    EXPECT_STREQ(P("Dither (8-bit)").u.bd.u.nameptr, "");
    EXPECT_EQ(P("Points Live").u.bd.value, 0);

    // Popup values count from 1, so Repeat Mode's default of 3 is Constant. The "(-" separators
    // take a number too: Blend Mode's 26 choices include five of them, which puts Add at 6 and not
    // 5. Adding or removing a separator therefore shifts the value of each later choice.
    struct Pop { const char* name; int count, dflt; const char* choices; };
    const Pop popups[] = {
        {"Rodaveda Geometry", 5, 1, "Linear|Ellipse|Rectangle|Polygon|Angular"},
        {"Coord Mode", 2, 1, "Size & Angle|Two Points"},
        {"Form Direction", 2, 1, "Clockwise|Counter-clockwise"},
        {"Repeat Mode", 3, 3, "Cycle|Mirror|Constant"},
        {"Falloff", 4, 1, "Linear|Smooth In Out|Smooth In|Smooth Out"},
        {"Interpolation", 6, 1, "RGB|Linear RGB|Lab|HCL|HSV CW|HSV CCW"},
        {"Blend Mode", 26, 2,
         "None|Normal|Stencil Alpha|Silhouette Alpha|(-|Add|Negative Add|Multiply|Screen|(-|Overlay|Soft Light|"
         "Hard Light|Linear Light|(-|Lighten|Darken|Difference|(-|Hue|Saturation|Color|Luminosity|(-|Dither|"
         "Dither Only"},
    };
    for (const Pop& p : popups) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(P(p.name).u.pd.num_choices, p.count);
        EXPECT_EQ(P(p.name).u.pd.value, p.dflt);
        EXPECT_EQ(P(p.name).u.pd.dephault, p.dflt);
        EXPECT_STREQ(P(p.name).u.pd.u.namesptr, p.choices);
    }
}

// Refusals: the chained adds (groups, rotation, blend mode, checkboxes) stop only the chain;
// an immediate add's refusal stops the setup.
struct Refusal {
    // Index into the parameter list, with the first added parameter at 1.
    int position;
    PF_Err err;
    // True when the refused add ends setup at once, false when it belongs to the chain.
    bool immediate;
};

class RefusedAdd : public Registered, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedAdd, FollowsItsDiscipline) {
    const Refusal r = GetParam();
    s.log.faults.push_back({"add_param", r.err, r.position});
    // A value setup would not write, so finding it afterwards proves that num_params was left
    // alone.
    s.outData.num_params = -7;
    EXPECT_EQ(RunParamsSetup(s), r.err);
    if (r.immediate) {
        EXPECT_EQ(s.outData.num_params, -7);
        EXPECT_EQ(CountCalls(s, "add_param"), r.position); // positions 1..position tried, nothing after
        EXPECT_FALSE(s.uiRegistered);
        return;
    }
    // The full count is reported even though chained adds were skipped, whereas the UI
    // registration is skipped once the chain has failed.
    EXPECT_EQ(s.outData.num_params, 33);
    EXPECT_EQ(CountCalls(s, "register_ui"), 0);
    // Every immediate add after the refusal still went ahead; no chained add did.
    const int immediates[] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 24, 26, 30};
    // Added parameters are told apart by name (group ends by their identifier's neighbours).
    std::vector<std::string> tried;
    for (const HostCall& c : s.log.calls)
        if (c.name == "add_param") tried.push_back(c.detail);
    // Looks for the parameter's name among the logged adds. Group ends share an empty name, so
    // this cannot tell one from another.
    const auto triedName = [&](int position) {
        const char* name = rodaveda::kParamTable[static_cast<size_t>(position)].name;
        return std::find(tried.begin(), tried.end(), name) != tried.end();
    };
    for (int p : immediates) {
        if (p > r.position) {
            EXPECT_TRUE(triedName(p)) << p;
        }
    }
    // Leaves out the group ends at 16, 27 and 31, which have no name to search for; the total
    // below accounts for them. Position 1 is left out because no refusal comes before it.
    for (int p : {7, 17, 25, 28, 29, 32}) { // the named chained adds
        if (p > r.position) {
            EXPECT_FALSE(triedName(p)) << p;
        }
    }
    // Adds made: every immediate one, plus the chained ones up to and including the refusal.
    int chainedBefore = 0;
    // For a refusal at 25 this counts 1, 7, 16, 17 and 25, so 22 + 5 = 27 adds are expected. A
    // refusal at 32, the last add, gives 22 + 10 = 32.
    for (int p : {1, 7, 16, 17, 25, 27, 28, 29, 31, 32}) chainedBefore += p <= r.position;
    EXPECT_EQ(static_cast<int>(tried.size()), 22 + chainedBefore);
}

// The chained cases include the first and last adds of all, 1 and 32; the immediate ones include
// the first and last of their kind, 2 and 30.
INSTANTIATE_TEST_SUITE_P(Positions, RefusedAdd,
                         ::testing::Values(Refusal{7, PF_Err_OUT_OF_MEMORY, false}, Refusal{1, 517, false},
                                           Refusal{25, PF_Err_INVALID_INDEX, false},
                                           Refusal{32, PF_Err_OUT_OF_MEMORY, false},
                                           Refusal{2, PF_Err_OUT_OF_MEMORY, true},
                                           Refusal{8, PF_Err_INVALID_INDEX, true}, Refusal{30, 517, true}));

TEST_F(Registered, RefusedUiRegistrationIsReportedWithTheFullCount) {
    s.log.faults.push_back({"register_ui", PF_Err_OUT_OF_MEMORY});
    // Set to zero so that 33 can only come from this run: the count is written even when
    // registration fails after all 32 adds.
    s.outData.num_params = 0;
    EXPECT_EQ(RunParamsSetup(s), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(s.outData.num_params, 33);
    EXPECT_EQ(CountCalls(s, "add_param"), 32);
}

} // namespace

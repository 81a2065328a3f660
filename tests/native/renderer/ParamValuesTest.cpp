#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "embedded_host/EffectModule.h"
#include "embedded_host/Session.h"
#include "params/ParamTable.h"
#include "renderer/ParamValues.h"

namespace {

using namespace renderer;
using rodaveda::kParamTable;

// A fresh effect instance with its parameters registered, as the renderer makes one.
struct SessionFixture : ::testing::Test {
    embedded_host::HostSession session;
    void SetUp() override {
        session.layerWidth = 640;
        session.layerHeight = 360;
        embedded_host::InitSession(session, embedded_host::LinkedEffect());
        ASSERT_EQ(embedded_host::RunGlobalSetup(session), PF_Err_NONE);
        ASSERT_EQ(embedded_host::RunParamsSetup(session), PF_Err_NONE);
    }
    PF_ParamDef& Param(const char* name) {
        PF_ParamDef* def = embedded_host::FindParam(session, name);
        EXPECT_NE(def, nullptr) << name;
        return *def;
    }
    void Set(const std::string& text) {
        ParamSetting s;
        std::string error;
        ASSERT_TRUE(ParseParamSetting(text, s, error)) << text << ": " << error;
        ASSERT_TRUE(ApplyParamSettings(session, {s}, error)) << error;
    }
};

// Good values of every kind land in the host's record in the host's units.
TEST_F(SessionFixture, GoodValuesReachTheHostRecordInHostUnits) {
    struct Case {
        const char* text;
        const char* name;
        std::function<void(const PF_ParamDef&)> check;
    };
    const std::vector<Case> cases = {
        {"Rodaveda Geometry=Ellipse", "Rodaveda Geometry", [](auto& d) { EXPECT_EQ(d.u.pd.value, 2); }},
        {"rodaveda geometry=ANGULAR", "Rodaveda Geometry", [](auto& d) { EXPECT_EQ(d.u.pd.value, 5); }},
        {"Coord Mode=Two Points", "Coord Mode", [](auto& d) { EXPECT_EQ(d.u.pd.value, 2); }},
        {"Blend Mode=Stencil Alpha", "Blend Mode", [](auto& d) { EXPECT_EQ(d.u.pd.value, 3); }},
        {"Blend Mode=dither only", "Blend Mode", [](auto& d) { EXPECT_EQ(d.u.pd.value, 26); }},
        {"Blend Mode=Hue", "Blend Mode", [](auto& d) { EXPECT_EQ(d.u.pd.value, 20); }},
        {"Blend Mode=25", "Blend Mode", [](auto& d) { EXPECT_EQ(d.u.pd.value, 25); }},
        {"Form Direction=Counter-clockwise", "Form Direction", [](auto& d) { EXPECT_EQ(d.u.pd.value, 2); }},
        {"Interpolation=HSV CCW", "Interpolation", [](auto& d) { EXPECT_EQ(d.u.pd.value, 6); }},
        // 16.16 fixed point: 100.5 px is 100.5 * 65536; -20 px is -20 * 65536.
        {"Rodaveda Center=100.5,-20", "Rodaveda Center",
         [](auto& d) {
             EXPECT_EQ(d.u.td.x_value, 6586368);
             EXPECT_EQ(d.u.td.y_value, -1310720);
         }},
        {"Rodaveda End= 0.25 , 3", "Rodaveda End",
         [](auto& d) {
             EXPECT_EQ(d.u.td.x_value, 16384);
             EXPECT_EQ(d.u.td.y_value, 196608);
         }},
        {"Rodaveda Rotation=90", "Rodaveda Rotation", [](auto& d) { EXPECT_EQ(d.u.ad.value, 5898240); }},
        {"Rodaveda Rotation=-45.5", "Rodaveda Rotation", [](auto& d) { EXPECT_EQ(d.u.ad.value, -2981888); }},
        {"Rodaveda Size=30000", "Rodaveda Size", [](auto& d) { EXPECT_EQ(d.u.fs_d.value, 30000.0); }},
        {"Rodaveda Size=1", "Rodaveda Size", [](auto& d) { EXPECT_EQ(d.u.fs_d.value, 1.0); }},
        {" Rodaveda Offset = -1.5 ", "Rodaveda Offset", [](auto& d) { EXPECT_EQ(d.u.fs_d.value, -1.5); }},
        {"Opacity=50%", "Opacity", [](auto& d) { EXPECT_EQ(d.u.fs_d.value, 50.0); }},
        {"Form Aspect Ratio=250", "Form Aspect Ratio", [](auto& d) { EXPECT_EQ(d.u.fs_d.value, 250.0); }},
        {"Form Points=64", "Form Points", [](auto& d) { EXPECT_EQ(d.u.sd.value, 64); }},
        {"Dither Seed=0", "Dither Seed", [](auto& d) { EXPECT_EQ(d.u.sd.value, 0); }},
        {"Start Color=#FF8000", "Start Color",
         [](auto& d) {
             const PF_Pixel c = d.u.cd.value;
             EXPECT_EQ(c.alpha, 255);
             EXPECT_EQ(c.red, 255);
             EXPECT_EQ(c.green, 128);
             EXPECT_EQ(c.blue, 0);
         }},
        {"End Color=#0a0b0c", "End Color",
         [](auto& d) {
             EXPECT_EQ(d.u.cd.value.red, 10);
             EXPECT_EQ(d.u.cd.value.green, 11);
             EXPECT_EQ(d.u.cd.value.blue, 12);
         }},
        {"Dither (8-bit)=on", "Dither (8-bit)", [](auto& d) { EXPECT_NE(d.u.bd.value, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Set(c.text);
        c.check(Param(c.name));
    }
    Set("Dither (8-bit)=OFF");
    EXPECT_EQ(Param("Dither (8-bit)").u.bd.value, 0);
}

// Setting one parameter leaves the others at the values parameter setup gave them.
TEST_F(SessionFixture, OnlyTheNamedParameterChanges) {
    const PF_Fixed centerX = Param("Rodaveda Center").u.td.x_value;
    const double size = Param("Rodaveda Size").u.fs_d.value;
    Set("Rodaveda Start=1,2");
    EXPECT_EQ(Param("Rodaveda Center").u.td.x_value, centerX);
    EXPECT_EQ(Param("Rodaveda Size").u.fs_d.value, size);
    EXPECT_EQ(Param("Rodaveda Start").u.td.x_value, 65536);
    EXPECT_EQ(Param("Rodaveda Start").u.td.y_value, 131072);
}

// Every refusal names the parameter (or the unknown name) and says what would be accepted.
TEST(ParamValues, BadValuesAreRefusedWithAMessageNamingTheParameter) {
    struct Case {
        const char* text;
        std::vector<const char*> mustSay;
    };
    const std::vector<Case> cases = {
        {"Nonexistent=1", {"no parameter named \"Nonexistent\"", "--list-params"}},
        {"=5", {"no parameter named \"\""}},
        {"Rodaveda Size", {"expected \"Name=value\""}},
        {"Rodaveda Size=0", {"\"Rodaveda Size\" accepts a number from 1 to 30000", "not \"0\""}},
        {"Rodaveda Size=30000.5", {"\"Rodaveda Size\" accepts"}},
        {"Rodaveda Size=abc", {"\"Rodaveda Size\" accepts"}},
        {"Rodaveda Size=nan", {"\"Rodaveda Size\" accepts"}},
        {"Rodaveda Offset=inf", {"\"Rodaveda Offset\" accepts a number from -9999 to 9999"}},
        {"Rodaveda Size=", {"\"Rodaveda Size\" accepts"}},
        {"Rodaveda Size=12px", {"\"Rodaveda Size\" accepts"}},
        {"Opacity=101", {"\"Opacity\" accepts a number from 0 to 100 (percent)"}},
        {"Start Opacity=-1%", {"\"Start Opacity\" accepts"}},
        {"Rodaveda Speed=5%", {"\"Rodaveda Speed\" accepts"}}, // not a percent slider
        {"Form Points=1", {"\"Form Points\" accepts a whole number from 2 to 64"}},
        {"Form Points=65", {"\"Form Points\" accepts"}},
        {"Form Points=5.5", {"\"Form Points\" accepts"}},
        {"Dither Seed=10000", {"\"Dither Seed\" accepts a whole number from 0 to 9999"}},
        {"Blend Mode=(-", {"\"Blend Mode\" accepts one of", "\"Dither Only\"", "separators excluded"}},
        {"Blend Mode=5", {"\"Blend Mode\" accepts"}},  // a separator's number
        {"Blend Mode=24", {"\"Blend Mode\" accepts"}}, // the last separator
        {"Blend Mode=0", {"\"Blend Mode\" accepts"}},
        {"Blend Mode=27", {"\"Blend Mode\" accepts"}},
        {"Blend Mode=Plasma", {"\"Blend Mode\" accepts", "not \"Plasma\""}},
        {"Rodaveda Geometry=Circle", {"\"Rodaveda Geometry\" accepts one of \"Linear\", \"Ellipse\""}},
        {"Coord Mode=3", {"\"Coord Mode\" accepts"}},
        {"Rodaveda Center=10", {"\"Rodaveda Center\" accepts a point x,y in layer pixels"}},
        {"Rodaveda Center=10,20,30", {"\"Rodaveda Center\" accepts"}},
        {"Rodaveda Center=40000,0", {"\"Rodaveda Center\" accepts"}},
        {"Rodaveda Start=x,1", {"\"Rodaveda Start\" accepts"}},
        {"Rodaveda Rotation=40000", {"\"Rodaveda Rotation\" accepts an angle in degrees"}},
        {"Rodaveda Rotation=ninety", {"\"Rodaveda Rotation\" accepts"}},
        {"Start Color=#12345", {"\"Start Color\" accepts a colour #rrggbb"}},
        {"Start Color=#1234567", {"\"Start Color\" accepts"}},
        {"End Color=#gg0000", {"\"End Color\" accepts"}},
        {"End Color=red", {"\"End Color\" accepts"}},
        {"End Color=#-12345", {"\"End Color\" accepts"}},
        {"Dither (8-bit)=maybe", {"\"Dither (8-bit)\" accepts on or off"}},
        {"Swap Colors=1", {"\"Swap Colors\" is a button"}},
        {"Points Live=on", {"\"Points Live\"", "cannot be set"}},
        {"Color=1", {"\"Color\" is a group"}},
        {"Rendering=on", {"\"Rendering\" is a group"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParamSetting s;
        s.integer = 12345; // untouched on failure
        std::string error;
        EXPECT_FALSE(ParseParamSetting(c.text, s, error));
        EXPECT_EQ(s.integer, 12345);
        for (const char* part : c.mustSay) EXPECT_NE(error.find(part), std::string::npos) << "message: " << error;
    }
}

// Each row of the table is either settable by its own kind of value or refused by name, and
// the listing shows every settable parameter with every selectable choice.
// A refused --key is quoted whole, then the reason, whatever characters the name or value hold.
TEST(ParamValues, RefusedKeyframesQuoteTheWholeValueThenTheReason) {
    struct Case {
        const char* text;
        const char* reason; // what follows the quoted --key value
    };
    const Case cases[] = {
        {"Opacity@1=500", ": \"Opacity\" accepts a number from 0 to 100 (percent), not \"500\""},
        {"Opacity@1=a:b", ": \"Opacity\" accepts a number from 0 to 100 (percent), not \"a:b\""},
        {"Opa:city@1=5", ": there is no parameter named \"Opa:city\"; --list-params shows the names"},
        {"Coord Mode@0=Two Points", ": \"Coord Mode\" cannot be animated; use --set"},
    };
    for (const Case& c : cases) {
        KeySetting key;
        std::string error;
        EXPECT_FALSE(ParseKeySetting(c.text, key, error)) << c.text;
        EXPECT_EQ(error, "--key \"" + std::string(c.text) + "\"" + c.reason);
    }
}

TEST(ParamValues, EveryTableRowIsSettableOrRefusedAndListed) {
    const std::string listing = DescribeParams();
    for (const rodaveda::ParamRow& row : kParamTable) {
        if (row.index == rodaveda::PARAM_INPUT || row.kind == PF_Param_GROUP_END) continue;
        SCOPED_TRACE(row.name);
        std::string value;
        switch (row.kind) {
        case PF_Param_POPUP: value = "1"; break;
        case PF_Param_POINT: value = "3,4"; break;
        case PF_Param_ANGLE: value = "30"; break;
        case PF_Param_FLOAT_SLIDER:
        case PF_Param_SLIDER: value = std::to_string(static_cast<int>(row.validMax)); break;
        case PF_Param_COLOR: value = "#010203"; break;
        case PF_Param_CHECKBOX: value = "on"; break;
        default: value = "1"; break;
        }
        const bool settable = row.kind != PF_Param_GROUP_START && row.kind != PF_Param_BUTTON &&
                              row.index != rodaveda::PARAM_POINTS_LIVE;
        ParamSetting s;
        std::string error;
        EXPECT_EQ(ParseParamSetting(std::string(row.name) + "=" + value, s, error), settable) << error;
        if (settable) {
            EXPECT_EQ(s.index, row.index);
            EXPECT_NE(listing.find(std::string("\"") + row.name + "\""), std::string::npos);
        }
    }
    EXPECT_EQ(listing.find("Points Live"), std::string::npos);
    EXPECT_EQ(listing.find("(-"), std::string::npos);
    for (const char* label : {"26=Dither Only", "3=Constant (default)", "2=Normal (default)", "Smooth In Out"})
        EXPECT_NE(listing.find(label), std::string::npos) << label;
}

} // namespace

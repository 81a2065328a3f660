/*
 * Checks how texts such as "Opacity=50%" are parsed into a setting, applied to an effect session
 * and reported when they are wrong or doubtful. Parsing needs no session, so the plain tests look
 * at the returned setting, error text and warnings alone. The fixture tests go on to apply the
 * setting and read the value back from the host's parameter record. Points given in percent and
 * warnings about hidden controls depend on more than the text, so they are tested against a layer
 * size or a live session. The last test walks the parameter table itself and compares it with the
 * parser and the printed listing.
 */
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
    // Global setup runs before parameter setup, and both must succeed before a test may look a
    // parameter up. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override {
        // The percent test counts on this size: 50% of 640 is 320 and 50% of 360 is 180. Change it
        // and the expected pixels there must change too.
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
    // Takes a text the whole way, first to a ParamSetting and then, as a list of one, into the
    // session. A failed ASSERT leaves only this helper, so the calling test still runs its own
    // checks afterwards.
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
        // A function per row, because each kind of parameter keeps its value in a different member
        // of the union u: pd for popups, td for points, ad for angles, fs_d and sd for the two
        // sliders, cd for colours, bd for checkboxes. Reading the wrong member would compare
        // unrelated bytes.
        std::function<void(const PF_ParamDef&)> check;
    };
    // Popup values count from 1 and include the separators, which is why "Dither Only" is 26.
    // Labels match in any letter case, a menu number works in place of a label, and spaces around
    // the name and value are dropped.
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
             // 0.25 * 65536 is 16384 and 3 * 65536 is 196608. The spaces around the comma in the
             // text must not matter.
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
             // Hex 80 is 128. The text gives no alpha, so the pixel must come out opaque at 255.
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
    // The rows share one session, so each runs on top of the values left by those before it. That
    // is harmless because a row checks only the parameter it has just set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Set(c.text);
        c.check(Param(c.name));
    }
    // The last row has switched this box on, so a zero now can come only from this call. Run on a
    // fresh session, the check could pass without the text doing anything.
    Set("Dither (8-bit)=OFF");
    EXPECT_EQ(Param("Dither (8-bit)").u.bd.value, 0);
}

// Setting one parameter leaves the others at the values parameter setup gave them.
TEST_F(SessionFixture, OnlyTheNamedParameterChanges) {
    // The starting values are read from the session instead of being written out here, so the test
    // holds whatever defaults the effect registers.
    const PF_Fixed centerX = Param("Rodaveda Center").u.td.x_value;
    const double size = Param("Rodaveda Size").u.fs_d.value;
    Set("Rodaveda Start=1,2");
    EXPECT_EQ(Param("Rodaveda Center").u.td.x_value, centerX);
    EXPECT_EQ(Param("Rodaveda Size").u.fs_d.value, size);
    // Shows that the setting did land, 1 * 65536 and 2 * 65536. Without this the checks above
    // would also pass if nothing had been applied.
    EXPECT_EQ(Param("Rodaveda Start").u.td.x_value, 65536);
    EXPECT_EQ(Param("Rodaveda Start").u.td.y_value, 131072);
}

// Every refusal names the parameter (or the unknown name) and says what would be accepted.
TEST(ParamValues, BadValuesAreRefusedWithAMessageNamingTheParameter) {
    struct Case {
        const char* text;
        // Fragments that must each occur somewhere in the message; their order is not checked.
        std::vector<const char*> mustSay;
    };
    // Many rows sit just outside a limit, such as 30000.5 for a greatest value of 30000 or 65 for
    // one of 64. A point of 40000 or an angle of 40000 is refused because signed 16.16 fixed point
    // ends just below 32768. The percent sign is taken on percent sliders and point coordinates,
    // yet refused on a plain number like "Rodaveda Speed".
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
        {"End Color=reddish", {"\"End Color\" accepts"}},
        {"End Color=#ff000080", {"carries an alpha", "opacity is set by \"End Opacity\""}},
        {"Start Color=#f008", {"carries an alpha", "\"Start Opacity\""}},
        {"Start Color=rgba(1, 2, 3, 0.5)", {"takes no alpha", "\"Start Opacity\""}},
        {"Start Color=rgb(1 2 3 / 50%)", {"takes no alpha"}},
        {"Start Color=rgb(1, 2, 3, 4)", {"takes no alpha"}},
        {"Start Color=transparent", {"\"transparent\" is an alpha"}},
        {"Start Color=rgb(256, 0, 0)", {"\"Start Color\" accepts"}},
        {"Start Color=rgb(1, 2)", {"\"Start Color\" accepts"}},
        {"Start Color=rgb(1.5, 2, 3)", {"\"Start Color\" accepts"}},
        {"Start Color=f80", {"\"Start Color\" accepts"}}, // three bare letters: no '#', no colour
        {"Rodaveda Center=50%", {"\"Rodaveda Center\" accepts"}},
        {"Rodaveda Center=50%%,1", {"\"Rodaveda Center\" accepts"}},
        {"Rodaveda Center=2000%,1", {"\"Rodaveda Center\" accepts"}},
        {"Rodaveda Center=%,1", {"\"Rodaveda Center\" accepts"}},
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
        // The marker value would be lost if a refused text had already written its number into the
        // setting.
        EXPECT_EQ(s.integer, 12345);
        for (const char* part : c.mustSay) EXPECT_NE(error.find(part), std::string::npos) << "message: " << error;
    }
}

// Colours in the forms people write them, each checked against the colour's published value.
TEST(ParamValues, ColoursAsHexNamesAndRgb) {
    struct Case {
        const char* value;
        A_u_char r, g, b;
    };
    // Three digits stand for six by doubling each one: #f80 is ff 88 00, that is 255, 136, 0. Six
    // digits may come without the '#', but three may not, as the refusal of "f80" in the test
    // above shows. Names and rgb() ignore letter case, and rgb() takes commas or spaces between
    // its numbers.
    const Case cases[] = {
        {"#ff8800", 255, 136, 0},      {"FF8800", 255, 136, 0},        {"#f80", 255, 136, 0},
        {"#ABC", 0xaa, 0xbb, 0xcc},    {"tomato", 255, 99, 71},        {"RebeccaPurple", 102, 51, 153},
        {"cornflowerblue", 100, 149, 237}, {"grey", 128, 128, 128},    {"yellowgreen", 154, 205, 50},
        {"aliceblue", 240, 248, 255},  {"rgb(10, 20, 30)", 10, 20, 30}, {"RGB( 255 ,0, 7 )", 255, 0, 7},
        {"rgb(1 2 3)", 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ParamSetting s;
        std::string error;
        ASSERT_TRUE(ParseParamSetting(std::string("End Color=") + c.value, s, error)) << error;
        EXPECT_EQ(s.color.alpha, 255);
        EXPECT_EQ(s.color.red, c.r);
        EXPECT_EQ(s.color.green, c.g);
        EXPECT_EQ(s.color.blue, c.b);
    }
}

// A slip of the keyboard gets the nearest names; a name without the family prefix is found.
TEST(ParamValues, MisspeltNamesAndChoicesGetTheNearest) {
    struct Case {
        const char* text;
        const char* suggestion; // nullptr: nothing near enough to suggest
    };
    // The suggestion follows the form that was typed: "Sise" gets "Size" without the prefix, while
    // "Rodaveda Geomtry" gets the full name. "gry" is one letter short of both "gray" and "grey",
    // so both are offered. In "Geometry=Elipse" the short name is already accepted and only the
    // choice is wrong.
    const Case cases[] = {
        {"Rodaveda Geomtry=Ellipse", "(did you mean \"Rodaveda Geometry\"?)"},
        {"Opacty=50", "(did you mean \"Opacity\"?)"},
        {"Sise=50", "(did you mean \"Size\"?)"},
        {"Geometry=Elipse", "(did you mean \"Ellipse\"?)"},
        {"Blend Mode=Mutliply", "(did you mean \"Multiply\"?)"},
        {"Falloff=Smooth", "(did you mean \"Smooth In\"?)"},
        {"Start Color=tomatoe", "(did you mean \"tomato\"?)"},
        {"End Color=gray1", "(did you mean \"gray\"?)"},
        {"End Color=gry", "(did you mean \"gray\" or \"grey\"?)"},
        {"Blend Mode=Plasma", nullptr},
        {"Wobble Factor=3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParamSetting s;
        std::string error;
        EXPECT_FALSE(ParseParamSetting(c.text, s, error));
        // The expected text includes the closing "?)", so an extra suggestion after the right one
        // fails the check as well.
        if (c.suggestion) EXPECT_NE(error.find(c.suggestion), std::string::npos) << error;
        else EXPECT_EQ(error.find("did you mean"), std::string::npos) << error;
    }
    // The full and the shortened name must lead to the same table index, which is what the setting
    // carries in place of the name. "size=20" leaves out the prefix and changes the letter case at
    // once.
    for (const auto& [text, index] : {std::pair{"Geometry=Polygon", rodaveda::PARAM_GEOMETRY},
                                      std::pair{"size=20", rodaveda::PARAM_SIZE},
                                      std::pair{"Center=1,2", rodaveda::PARAM_CENTER},
                                      std::pair{"Rodaveda Speed=1", rodaveda::PARAM_SPEED}}) {
        ParamSetting s;
        std::string error;
        EXPECT_TRUE(ParseParamSetting(text, s, error)) << text << ": " << error;
        EXPECT_EQ(s.index, index) << text;
    }
    // Only the family's prefix may be left out: "Color" stays the group, never "Start Color".
    ParamSetting s;
    std::string error;
    EXPECT_FALSE(ParseParamSetting("Color=#ffffff", s, error));
    EXPECT_NE(error.find("is a group"), std::string::npos) << error;
}

// A percent slider given a fraction warns with the percent it reads; other values say nothing.
TEST(ParamValues, FractionsOfAPercentWarn) {
    struct Case {
        const char* text;
        const char* warning; // nullptr: none
    };
    // The warning covers values above 0 and up to 1 that are written without a percent sign, since
    // they could be meant as a share of one: 0.5 might be intended as 50 %. The value 1 still
    // warns, while 1.5 does not.
    const Case cases[] = {
        {"Opacity=0.5", "\"Opacity=0.5\" sets 0.5 %, not 50 %"},
        {"Start Opacity=1", "\"Start Opacity=1\" sets 1 %, not 100 %"},
        {"End Opacity=0.25", "sets 0.25 %, not 25 %"},
        {"Form Aspect Ratio=5", nullptr}, // its least value is 5
        {"Opacity=0", nullptr},           // nothing to misread
        {"Opacity=0.5%", nullptr},        // said in percent
        {"Opacity=1.5", nullptr},
        {"Rodaveda Offset=0.5", nullptr}, // not a percent slider
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParamSetting s;
        std::string error;
        std::vector<std::string> warnings;
        // A warning does not refuse the value: the parse must succeed and the list is filled
        // beside it. Callers that want no warnings leave the last argument out, as the tests above
        // do.
        ASSERT_TRUE(ParseParamSetting(c.text, s, error, &warnings)) << error;
        if (!c.warning) {
            // GoogleTest evaluates the streamed message only when the check fails, so front() is
            // reached only with a warning in the list.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
    KeySetting key;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ParseKeySetting("Opacity@1=0.5", key, error, &warnings)) << error;
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". A
    // keyframe's warning must open with the whole option as typed, because the parameter name
    // alone would not tell which key is meant.
    EXPECT_EQ(warnings[0].rfind("--key \"Opacity@1=0.5\": ", 0), 0u) << warnings[0];
}

// Points in percent of the layer land where that share of the layer's side lies (640x360 here).
TEST_F(SessionFixture, PointsInPercentOfTheLayer) {
    struct Case {
        const char* text;
        double x, y; // layer pixels
    };
    // Each coordinate is read by itself, so percent and pixels may be mixed: "-10%,12.5" gives
    // -0.1 * 640 = -64 and 12.5 pixels. Points outside the layer are allowed, as 150% of 360 = 540
    // shows.
    const Case cases[] = {
        {"Rodaveda Center=50%,50%", 320, 180},
        {"Rodaveda Center=25%, 100%", 160, 360},
        {"Rodaveda Start=-10%,12.5", -64, 12.5},
        {"Rodaveda End=7,150%", 7, 540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Set(c.text);
        const std::string name(std::string_view(c.text).substr(0, std::string_view(c.text).find('=')));
        // The cast drops no fraction here, because these pixel values are whole or end in .5; 12.5
        // * 65536 is exactly 819200.
        EXPECT_EQ(Param(name.c_str()).u.td.x_value, static_cast<PF_Fixed>(c.x * 65536));
        EXPECT_EQ(Param(name.c_str()).u.td.y_value, static_cast<PF_Fixed>(c.y * 65536));
    }
    // 900 % of a 30000-pixel side lies beyond the host's point range.
    ParamSetting s;
    std::string error;
    // Parsing succeeds because the layer's size is not known yet. Only resolving against a width
    // of 30000 gives 270000 pixels, far past the limit of about 32768, so the refusal has to come
    // from the second step.
    ASSERT_TRUE(ParseParamSetting("Rodaveda Center=900%,0", s, error)) << error;
    EXPECT_FALSE(ResolveLayerPercent(s, 30000, 100, error));
    EXPECT_NE(error.find("beyond"), std::string::npos) << error;
}

// A value given to a control the effect hides or greys out for the shape warns; the verdict is
// the effect's, read from its controls after every change.
TEST(ParamValues, ValuesOnControlsTheEffectHidesWarn) {
    struct Case {
        std::vector<const char*> sets;
        std::vector<const char*> warnedAbout; // parameter names, in order
    };
    // The first two rows hold the same settings in opposite order and must both warn, so what
    // counts is the state after all of them and not the state when the value was given. Several
    // warnings come in the order of the settings.
    const std::vector<Case> cases = {
        {{"Rodaveda Geometry=Polygon", "Form Divisions=3"}, {"\"Form Divisions\" is hidden"}},
        {{"Form Divisions=3", "Rodaveda Geometry=Polygon"}, {"\"Form Divisions\" is hidden"}},
        {{"Form Divisions=3", "Rodaveda Geometry=Angular"}, {}},
        {{"Rodaveda Geometry=Polygon", "Form Points=7", "Rodaveda Rotation=20"}, {}},
        {{"Rodaveda Geometry=Angular", "Form Direction=Counter-clockwise", "Rodaveda Size=300"},
         {"\"Rodaveda Size\" is hidden"}},
        {{"Coord Mode=Two Points", "Rodaveda Rotation=20", "Rodaveda End=1,2"}, {"\"Rodaveda Rotation\" is hidden"}},
        {{"Rodaveda Geometry=Linear", "Form Points=7", "Form Aspect Ratio=50"},
         {"\"Form Points\" is hidden", "\"Form Aspect Ratio\" is hidden"}},
        {{"Dither Seed=7"}, {"\"Dither Seed\" is greyed out"}},
        {{"Dither Seed=7", "Dither (8-bit)=on"}, {}},
    };
    for (const Case& c : cases) {
        embedded_host::HostSession fresh; // each case on a newly applied effect
        fresh.layerWidth = 640;
        fresh.layerHeight = 360;
        embedded_host::InitSession(fresh, embedded_host::LinkedEffect());
        ASSERT_EQ(embedded_host::RunGlobalSetup(fresh), PF_Err_NONE);
        ASSERT_EQ(embedded_host::RunParamsSetup(fresh), PF_Err_NONE);
        std::vector<ParamSetting> settings;
        // The whole list is parsed before anything is played, and its order is kept, since the
        // expected warnings rely on it.
        for (const char* text : c.sets) {
            ParamSetting s;
            std::string error;
            ASSERT_TRUE(ParseParamSetting(text, s, error)) << error;
            settings.push_back(s);
        }
        // Sent before any setting is played, so the effect can first arrange its controls for the
        // values that setup gave them.
        ASSERT_EQ(embedded_host::SendUpdateParamsUI(fresh), PF_Err_NONE);
        std::string error;
        std::vector<std::string> warnings;
        ASSERT_TRUE(PlayParamSettings(fresh, {}, settings, error, &warnings)) << error;
        SCOPED_TRACE(c.sets.back());
        // The counts must agree before the loop below may index both lists together. The count can
        // also be wrong because no warning came, so the message tests for an empty list before
        // taking the first entry.
        ASSERT_EQ(warnings.size(), c.warnedAbout.size()) << (warnings.empty() ? "" : warnings.front());
        for (size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_EQ(warnings[i].rfind(c.warnedAbout[i], 0), 0u) << warnings[i];
            EXPECT_NE(warnings[i].find("has no effect"), std::string::npos) << warnings[i];
        }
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
    // The colons in "a:b" and "Opa:city" must not be taken for the one that separates the quoted
    // option from the reason.
    const Case cases[] = {
        {"Opacity@1=500", ": \"Opacity\" accepts a number from 0 to 100 (percent), not \"500\""},
        {"Opacity@1=a:b", ": \"Opacity\" accepts a number from 0 to 100 (percent), not \"a:b\""},
        {"Opa:city@1=5", ": there is no parameter named \"Opa:city\" (did you mean \"Opacity\"?); --list-params shows the names"},
        {"Coord Mode@0=Two Points", ": \"Coord Mode\" cannot be animated; use --set"},
    };
    for (const Case& c : cases) {
        KeySetting key;
        std::string error;
        EXPECT_FALSE(ParseKeySetting(c.text, key, error)) << c.text;
        // Compares the whole message and not a fragment, so a cut quotation, a repeated prefix or
        // a stray ending is caught too.
        EXPECT_EQ(error, "--key \"" + std::string(c.text) + "\"" + c.reason);
    }
}

// Walks the table instead of a list of names, so an added row is tested too. Each row gets a text
// that suits its kind, and the parser's answer must agree with whether the row can be set.
TEST(ParamValues, EveryTableRowIsSettableOrRefusedAndListed) {
    const std::string listing = DescribeParams();
    for (const rodaveda::ParamRow& row : kParamTable) {
        // These rows get neither check. Group starts stay in, because they must be refused by
        // name.
        if (row.index == rodaveda::PARAM_INPUT || row.kind == PF_Param_GROUP_END) continue;
        SCOPED_TRACE(row.name);
        std::string value;
        switch (row.kind) {
        case PF_Param_POPUP: value = "1"; break;
        case PF_Param_POINT: value = "3,4"; break;
        case PF_Param_ANGLE: value = "30"; break;
        // The greatest allowed value is itself accepted, so it tests the upper limit as well. It
        // is written as a whole number because the integer sliders refuse a fraction such as
        // "5.5".
        case PF_Param_FLOAT_SLIDER:
        case PF_Param_SLIDER: value = std::to_string(static_cast<int>(row.validMax)); break;
        case PF_Param_COLOR: value = "#010203"; break;
        case PF_Param_CHECKBOX: value = "on"; break;
        // Reached by rows such as buttons and group starts, which are refused whatever the value
        // is.
        default: value = "1"; break;
        }
        const bool settable = row.kind != PF_Param_GROUP_START && row.kind != PF_Param_BUTTON &&
                              row.index != rodaveda::PARAM_POINTS_LIVE;
        ParamSetting s;
        std::string error;
        EXPECT_EQ(ParseParamSetting(std::string(row.name) + "=" + value, s, error), settable) << error;
        if (settable) {
            EXPECT_EQ(s.index, row.index);
            // The quotation marks belong to the search: a bare Opacity would also be found inside
            // "Start Opacity" and hide a missing entry.
            EXPECT_NE(listing.find(std::string("\"") + row.name + "\""), std::string::npos);
        }
    }
    EXPECT_EQ(listing.find("Points Live"), std::string::npos);
    // Separator labels begin with "(-", so finding it would mean that a separator is offered as a
    // choice.
    EXPECT_EQ(listing.find("(-"), std::string::npos);
    // The number 26 shows that the listing counts the separators it leaves out, so a printed
    // number can be used directly as a value.
    for (const char* label : {"26=Dither Only", "3=Constant (default)", "2=Normal (default)", "Smooth In Out"})
        EXPECT_NE(listing.find(label), std::string::npos) << label;
}

} // namespace

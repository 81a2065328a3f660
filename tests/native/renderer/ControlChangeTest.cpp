// A change in the application's controls (PlayControlChange) against the command line's
// (SetParam, KeyParam): once a control has keyframes, the application's change adds one at the
// current time and keeps those a project gave; the command line's drops a project's keyframes and
// never mixes keyframes and set values on one parameter. Values are read back from the controls
// listing at a time and worked by hand from linear interpolation between keyframes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "params/ParamTable.h"
#include "renderer/EffectSession.h"
#include "renderer/Project.h"

namespace {

using nlohmann::json;
using renderer::EffectSession;
using renderer::PlayControlChange;
using renderer::UserChange;

// Session times in whole frames of a 4 fps base, so that 0.25 s steps are exact.
renderer::TimeBase FourFps() {
    renderer::TimeBase base;
    base.timeScale = 4;
    base.timeStep = 1;
    return base;
}

void At(EffectSession& session, double seconds) {
    renderer::SetSessionTime(session, static_cast<A_long>(seconds * 4), FourFps());
}

json ValueAt(EffectSession& session, const std::string& name, double seconds) {
    At(session, seconds);
    const json listing = json::parse(renderer::SessionControlsJson(session));
    for (const json& p : listing["params"])
        if (p["name"] == name) return p["value"];
    ADD_FAILURE() << name << " is not listed";
    return nullptr;
}

UserChange Set(const std::string& name, const std::string& value) { return renderer::ParseSetChange(name + "=" + value); }
UserChange Key(const std::string& name, const std::string& seconds, const std::string& value) {
    return renderer::ParseKeyChange(name + "@" + seconds + "=" + value);
}

// A session opened from a project that keys Opacity 0 at 0 s and 100 at 1 s, as a saved project
// is opened in the application.
void OpenKeyedProject(EffectSession& session) {
    EffectSession maker;
    renderer::OpenSession(maker, 64, 36, 8);
    renderer::KeyParam(maker, "Opacity", 0, "0");
    renderer::KeyParam(maker, "Opacity", 1, "100");
    renderer::Project project;
    std::string error;
    ASSERT_TRUE(renderer::ParseProject(renderer::SessionProjectJson(maker, false), rodaveda::kParamTable, project, error))
        << error;
    renderer::OpenSession(session, 64, 36, 8);
    renderer::LoadSessionProject(session, project, "project");
}

TEST(ControlChange, ASetOnAKeyedControlAddsAKeyframeAndKeepsTheProjects) {
    EffectSession session;
    OpenKeyedProject(session);
    At(session, 0.5);
    PlayControlChange(session, Set("Opacity", "80"));
    // Keyframes 0 @ 0, 80 @ 0.5, 100 @ 1.
    const std::vector<std::pair<double, double>> expected = {{0, 0}, {0.25, 40}, {0.5, 80}, {0.75, 90}, {1, 100}};
    for (const auto& [seconds, value] : expected)
        EXPECT_DOUBLE_EQ(ValueAt(session, "Opacity", seconds).get<double>(), value) << "at " << seconds << " s";
    EXPECT_TRUE(session.changes.empty()); // the command line's record stays untouched

    // The command line's set on the same project: the parameter is the user's alone, one value.
    EffectSession command;
    OpenKeyedProject(command);
    At(command, 0.5);
    renderer::SetParam(command, "Opacity", "80");
    for (const auto& [seconds, value] : expected)
        EXPECT_DOUBLE_EQ(ValueAt(command, "Opacity", seconds).get<double>(), 80) << "at " << seconds << " s";
}

TEST(ControlChange, SetValuesAndKeyframesFollowEachOtherOnOneControl) {
    EffectSession session;
    renderer::OpenSession(session, 64, 36, 8);
    At(session, 0);
    // Not keyed: a set value holds at every time, no keyframe is made.
    PlayControlChange(session, Set("Rodaveda Size", "400"));
    EXPECT_DOUBLE_EQ(ValueAt(session, "Rodaveda Size", 1).get<double>(), 400);
    // A keyframe after the set value, then a set at 0 s, which now becomes a keyframe there:
    // 200 @ 0 and 600 @ 1, so 400 halfway.
    PlayControlChange(session, Key("Rodaveda Size", "1", "600"));
    At(session, 0);
    PlayControlChange(session, Set("Rodaveda Size", "200"));
    EXPECT_DOUBLE_EQ(ValueAt(session, "Rodaveda Size", 0).get<double>(), 200);
    EXPECT_DOUBLE_EQ(ValueAt(session, "Rodaveda Size", 0.5).get<double>(), 400);
    EXPECT_DOUBLE_EQ(ValueAt(session, "Rodaveda Size", 1).get<double>(), 600);

    // The command line refuses the same order, naming the parameter.
    EffectSession command;
    renderer::OpenSession(command, 64, 36, 8);
    renderer::SetParam(command, "Rodaveda Size", "400");
    try {
        renderer::KeyParam(command, "Rodaveda Size", 1, "600");
        ADD_FAILURE() << "a keyframe after a set value was accepted";
    } catch (const renderer::SessionError& e) {
        EXPECT_EQ(e.kind, renderer::SessionErrorKind::Value);
        EXPECT_NE(std::string(e.what()).find("Rodaveda Size"), std::string::npos) << e.what();
    }
}

// A keyed control the effect supervises: the change becomes a keyframe and the effect is still
// told, as in the application. Two Points from the registered Center (960, 540), Rotation 180 and
// Size 500 puts Start at (960, 290); End moved to (960, 90). Ellipse then makes Size & Angle live,
// converted so the gradient stays: Center at the middle of Start and End, (960, 190), and Size
// their distance, 200.
TEST(ControlChange, AKeyedSupervisedControlStillTellsTheEffect) {
    EffectSession session;
    renderer::OpenSession(session, 1920, 1080, 8);
    At(session, 0);
    PlayControlChange(session, Set("Coord Mode", "2"));
    PlayControlChange(session, Set("Rodaveda End", "960,90"));
    PlayControlChange(session, Key("Rodaveda Geometry", "1", "Linear"));
    PlayControlChange(session, Set("Rodaveda Geometry", "Ellipse"));
    EXPECT_EQ(ValueAt(session, "Rodaveda Geometry", 0), 2);
    EXPECT_EQ(ValueAt(session, "Rodaveda Geometry", 1), 1); // keyed: the change made a keyframe at 0
    EXPECT_EQ(ValueAt(session, "Rodaveda Start", 0), json::parse("[960, 290]"));
    EXPECT_EQ(ValueAt(session, "Rodaveda Center", 0), json::parse("[960, 190]"));
    EXPECT_DOUBLE_EQ(ValueAt(session, "Rodaveda Size", 0).get<double>(), 200);
}

TEST(ControlChange, AButtonIsPressedAndATimeFixedControlIsSet) {
    EffectSession session;
    renderer::OpenSession(session, 64, 36, 8);
    At(session, 0.5);
    // The registered colours are white to black; Swap Colors exchanges them.
    ASSERT_EQ(ValueAt(session, "Start Color", 0.5), "#ffffff");
    ASSERT_EQ(ValueAt(session, "End Color", 0.5), "#000000");
    PlayControlChange(session, Set("Swap Colors", "press"));
    EXPECT_EQ(ValueAt(session, "Start Color", 0.5), "#000000");
    EXPECT_EQ(ValueAt(session, "End Color", 0.5), "#ffffff");
    // Coord Mode takes no keyframes: a set value, shown at every time.
    PlayControlChange(session, Set("Coord Mode", "2"));
    EXPECT_EQ(ValueAt(session, "Coord Mode", 0), 2);
    EXPECT_EQ(ValueAt(session, "Coord Mode", 1), 2);
}

} // namespace

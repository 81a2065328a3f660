// The command line plays --set and --key in the order given, each at the render's start: a
// keyframe given after a change cannot have blocked it, and a change given after a keyframe
// sees it. Each case of two changes runs in both orders through the renderer; the expected
// controls are worked by hand from the effect's conversion, swap and control rules with the
// registered defaults (Center at the layer's middle, Rotation 180 degrees, Size 500, End at half
// width and a quarter of the height, white to black at 100 % opacity, Linear, Size & Angle).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/native/renderer/RunRenderer.h"

namespace {

using nlohmann::json;
using renderer_test::Outcome;
using renderer_test::RunRenderer;

constexpr char kWarning[] = "Lumora Rodaveda: Start/End or Center/Rotation/Size are keyframed, so they were not "
                            "converted into each other. The gradient may jump.";

// What the listing must show for one control: its value, and whether it is hidden (null: not checked).
struct Shown {
    std::string name;
    json value;
    json hidden = nullptr;
};

struct OrderCase {
    const char* what;
    std::vector<std::string> args;
    bool warned;
    std::vector<Shown> controls;
    // A value given to a control the effect hides once every change is made: said on stderr.
    std::string unheeded = "";
};

const json* Control(const json& listing, const std::string& name) {
    for (const json& p : listing["params"])
        if (p["name"] == name) return &p;
    return nullptr;
}

// Rotation 180 degrees puts the direction u = (sin 180, -cos 180) = (0, 1) and the half length 250:
// Start = Center - 250 u = (960, 290), End = Center + 250 u = (960, 790).
const std::vector<OrderCase> kCases = {
    {"a switch, then a keyframe on the placement: the switch converts",
     {"--size", "1920x1080", "--set", "Coord Mode=2", "--key", "Rodaveda Center@1=1488,559"},
     false,
     {{"Rodaveda Start", {960, 290}, false}, {"Rodaveda End", {960, 790}, false}, {"Rodaveda Center", {1488, 559}, true},
      {"Points Live", 1}},
     "warning: \"Rodaveda Center\" is hidden in the effect's controls (Rodaveda Geometry \"Linear\", Coord Mode "
     "\"Two Points\"): the value given has no effect\n"},
    {"a keyframe on the placement, then a switch: the keyframe blocks it",
     {"--size", "1920x1080", "--key", "Rodaveda Center@1=1488,559", "--set", "Coord Mode=2"},
     true,
     {{"Rodaveda Start", {960, 540}, false}, {"Rodaveda End", {960, 270}, false}, {"Rodaveda Center", {1488, 559}, true},
      {"Points Live", 1}}},
    // Swap exchanges the opacities at the start (100 and 100); the keyframe then gives End
    // Opacity 50, its one keyframe holding at every time.
    {"a swap, then a keyframe on an opacity: the keyframe is kept as given",
     {"--size", "11x46", "--set", "Swap Colors=press", "--key", "End Opacity@0.25=50"},
     false,
     {{"Start Opacity", 100}, {"End Opacity", 50}, {"Start Color", "#000000"}, {"End Color", "#ffffff"}}},
    // End Opacity is 50 at the start (its one keyframe); the swap moves it to Start Opacity and
    // sets End Opacity's value there, a keyframe at 0 of 100 (the parameter is animated).
    {"a keyframe on an opacity, then a swap: the swap takes the keyed value",
     {"--size", "11x46", "--key", "End Opacity@0.25=50", "--set", "Swap Colors=press"},
     false,
     {{"Start Opacity", 50}, {"End Opacity", 100}, {"Start Color", "#000000"}, {"End Color", "#ffffff"}}},
    // Interleaved: swap (100, 100), key End Opacity 50, swap again: Start takes End's 50 and End's
    // value at the start becomes 100, a second keyframe. Keys first would give 100 and 50.
    {"a keyframe between two swaps: only the second swap sees it",
     {"--size", "11x46", "--set", "Swap Colors=press", "--key", "End Opacity@0.25=50", "--set", "Swap Colors=press"},
     false,
     {{"Start Opacity", 50}, {"End Opacity", 100}, {"Start Color", "#ffffff"}, {"End Color", "#000000"}}},
    // The change updates the controls for Linear (Coord Mode shown, Form Aspect Ratio hidden); the
    // keyframe comes after and makes Ellipse the value at every time.
    {"a supervised change, then a keyframe on the shape: the controls are Linear's",
     {"--size", "3000x200", "--set", "Coord Mode=1", "--key", "Rodaveda Geometry@10=Ellipse"},
     false,
     {{"Rodaveda Geometry", 2}, {"Coord Mode", 1, false}, {"Form Aspect Ratio", 100, true}}},
    {"a keyframe on the shape, then a supervised change: the controls are Ellipse's",
     {"--size", "3000x200", "--key", "Rodaveda Geometry@10=Ellipse", "--set", "Coord Mode=1"},
     false,
     {{"Rodaveda Geometry", 2}, {"Coord Mode", 1, true}, {"Form Aspect Ratio", 100, false}},
     "warning: \"Coord Mode\" is hidden in the effect's controls (Rodaveda Geometry \"Ellipse\"): the value given "
     "has no effect\n"},
};

TEST(OrderOfPlay, SetAndKeyApplyInCommandLineOrder) {
    for (const OrderCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.push_back("--controls=json");
        const Outcome run = RunRenderer(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const json listing = json::parse(run.out);
        if (c.warned) {
            EXPECT_EQ(listing["message"], kWarning);
            EXPECT_NE(run.err.find(std::string("warning: ") + kWarning), std::string::npos) << run.err;
        } else {
            EXPECT_TRUE(listing["message"].is_null()) << listing["message"];
            EXPECT_EQ(run.err, c.unheeded);
        }
        for (const Shown& want : c.controls) {
            const json* got = Control(listing, want.name);
            ASSERT_NE(got, nullptr) << want.name;
            EXPECT_EQ((*got)["value"], want.value) << want.name;
            if (!want.hidden.is_null()) {
                EXPECT_EQ((*got)["hidden"], want.hidden) << want.name;
            }
        }
    }
}

// The saved session holds the outcome, not the changes: loading it gives the same controls
// without playing anything again (the swap is not pressed a second time).
TEST(OrderOfPlay, SavedSessionLoadsWithoutReplaying) {
    renderer_test::ScratchDir dir;
    const std::string project = dir / "swapped.json";
    const Outcome saved = RunRenderer({"--size", "11x46", "--key", "End Opacity@0.25=50", "--set", "Swap Colors=press",
                                       "--save-project", project, "--controls=json"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    const Outcome loaded = RunRenderer({"--size", "11x46", "--project", project, "--controls=json"});
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    const json a = json::parse(saved.out), b = json::parse(loaded.out);
    for (const char* name : {"Start Opacity", "End Opacity", "Start Color", "End Color"})
        EXPECT_EQ((*Control(a, name))["value"], (*Control(b, name))["value"]) << name;
    // End Opacity keeps both keyframes: 100 at the start, 50 at a quarter second.
    const Outcome later = RunRenderer({"--size", "11x46", "--project", project, "--time", "0.25", "--controls=json"});
    ASSERT_EQ(later.code, 0) << later.err;
    EXPECT_EQ((*Control(json::parse(later.out), "End Opacity"))["value"], 50);
}

} // namespace

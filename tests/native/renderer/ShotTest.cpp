// A look carried to a shot, run as users run the renderer: a project made on one layer and
// rendered at another size (the warning, --fit, a project from before projects kept their size),
// and a shot whose frames start at 1001 (--start-frame, keyframes given by frame).
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer_test;
using nlohmann::json;

struct Shot : ::testing::Test {
    ScratchDir dir;

    Outcome Render(const std::vector<std::string>& args) {
        const Outcome o = RunRenderer(args);
        EXPECT_EQ(o.code, 0) << o.err;
        return o;
    }
    Image<uint8_t> Read8(const std::string& name) {
        Image<uint8_t> image;
        EXPECT_TRUE(ReadImage(dir / name, image)) << name;
        return image;
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    }
};

// A parameter's value in a --controls=json listing, by name.
json ControlValue(const std::string& listing, const std::string& name) {
    const json controls = json::parse(listing);
    for (const json& p : controls["params"])
        if (p["name"] == name) return p["value"];
    return nullptr;
}

// The look of these cases, made on a 200x100 layer: an ellipse off the centre.
const std::vector<std::string> kLook200x100 = {"--size", "200x100", "--set", "Rodaveda Geometry=Ellipse", "--set",
                                               "Rodaveda Center=60,40", "--set", "Rodaveda Size=30"};

// How a project made at 200x100 comes to a layer of another size. Expected values worked by
// hand: at 400x200 both axes scale by 2; at 300x300 x by 1.5 and y by 3, the size by the widths'
// ratio 1.5.
TEST_F(Shot, AProjectAtAnotherSizeWarnsAndFitsOnlyWhenAsked) {
    std::vector<std::string> make = kLook200x100;
    make.insert(make.end(), {"--save-project", dir / "look.json", "-o", dir / "look.png"});
    Render(make);
    // The same look saved by a renderer from before projects kept their size.
    Write("old.json", R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [
        {"id": 1, "value": "Ellipse"}, {"id": 3, "value": [60, 40]}, {"id": 7, "value": 30}]})");
    // Far beyond what "Rodaveda Size" takes once doubled.
    Render({"--size", "200x100", "--set", "Rodaveda Size=20000", "--save-project", dir / "huge.json"});
    // A look placed in percent of its layer.
    Render({"--size", "200x100", "--set", "Rodaveda Center=25%,50%", "--save-project", dir / "percent.json"});
    Image<uint8_t> plate = MakeImage<uint8_t>(400, 200, 4);
    ASSERT_TRUE(WriteImage(dir / "plate.png", plate));

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int width, height;  // of the layer the render used
        const char* warned; // a part of the warning, or null for none
        json center;        // "Rodaveda Center" as the render placed it
        double size;        // "Rodaveda Size"
    };
    const std::vector<Case> cases = {
        {"its own size", {"--project", dir / "look.json"}, 200, 100, nullptr, {60, 40}, 30},
        {"its own size, from a frame", {"--project", dir / "look.png"}, 200, 100, nullptr, {60, 40}, 30},
        {"the size given wins", {"--project", dir / "look.json", "--size", "400x200"}, 400, 200,
         "was made on a 200x100 layer and this one is 400x200", {60, 40}, 30},
        {"over footage", {"--project", dir / "look.json", "--input", dir / "plate.png"}, 400, 200,
         "was made on a 200x100 layer", {60, 40}, 30},
        {"fitted, same aspect", {"--project", dir / "look.png", "--size", "400x200", "--fit"}, 400, 200, nullptr,
         {120, 80}, 60},
        {"fitted, smaller", {"--project", dir / "look.json", "--size", "100x50", "--fit"}, 100, 50, nullptr, {30, 20}, 15},
        {"fitted, another aspect", {"--project", dir / "look.json", "--size", "300x300", "--fit"}, 300, 300,
         "another aspect ratio", {90, 120}, 45},
        {"percent stays percent", {"--project", dir / "percent.json", "--size", "400x300", "--fit"}, 400, 300,
         "another aspect ratio", {100, 150}, 1000},
        {"old project: default size", {"--project", dir / "old.json"}, 1920, 1080, nullptr, {60, 40}, 30},
        {"old project: nothing to fit", {"--project", dir / "old.json", "--size", "400x200", "--fit"}, 400, 200, nullptr,
         {60, 40}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--controls=json", "-o", dir / "out.png"});
        const Outcome o = Render(args);
        if (c.warned) {
            EXPECT_NE(o.err.find("warning: "), std::string::npos) << o.err;
            EXPECT_NE(o.err.find(c.warned), std::string::npos) << o.err;
        } else {
            EXPECT_EQ(o.err, "");
        }
        EXPECT_EQ(ControlValue(o.out, "Rodaveda Center"), c.center);
        EXPECT_EQ(ControlValue(o.out, "Rodaveda Size"), c.size);
        const Image<uint8_t> frame = Read8("out.png");
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
    }

    // -q keeps the warning to itself; a fitted value beyond its range is refused, naming it.
    const Outcome quiet = RunRenderer({"--project", dir / "look.json", "--size", "400x200", "-q", "-o", dir / "q.png"});
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "");
    const Outcome huge = RunRenderer({"--project", dir / "huge.json", "--size", "400x200", "--fit", "-o", dir / "h.png"});
    EXPECT_EQ(huge.code, 2);
    EXPECT_NE(huge.err.find("\"Rodaveda Size\" 20000 becomes 40000"), std::string::npos) << huge.err;
    EXPECT_FALSE(fs::exists(dir / "h.png"));
    const Outcome alone = RunRenderer({"--size", "400x200", "--fit", "-o", dir / "f.png"});
    EXPECT_EQ(alone.code, 2);
    EXPECT_NE(alone.err.find("--fit"), std::string::npos) << alone.err;
}

// Keyframes on points are fitted one by one, and the file a fitted render saves is a project of
// the new layer: loaded there, it warns no more.
TEST_F(Shot, FittingScalesEveryKeyframeAndSavesTheNewLayer) {
    Render({"--size", "200x100", "--key", "Rodaveda Center@0=20,10", "--key", "Rodaveda Center@2=180,90", "--save-project",
            dir / "moving.json"});
    Render({"--project", dir / "moving.json", "--size", "600x300", "--fit", "--save-project", dir / "fitted.json"});
    const json fitted = json::parse(Slurp(dir.path / "fitted.json"));
    EXPECT_EQ(fitted["layer"], json::parse(R"({"width": 600, "height": 300})"));
    bool seen = false;
    for (const json& e : fitted["parameters"]) {
        if (e["name"] != "Rodaveda Center") continue;
        seen = true;
        EXPECT_EQ(e["keyframes"], json::parse(R"([{"time": 0.0, "value": [60, 30]}, {"time": 2.0, "value": [540, 270]}])"));
    }
    EXPECT_TRUE(seen);
    const Outcome again = Render({"--project", dir / "fitted.json", "--controls"});
    EXPECT_EQ(again.err, "");
}

// Rendered at twice the size with --fit and brought back down by a 2x2 box filter, the frame is
// the one made at the look's own size within a level of rounding: where the gradient is linear in
// position, the four samples around a pixel's centre average to the centre's value. Without
// --fit the figure keeps its pixel size in the corner, and the frames disagree.
TEST_F(Shot, AFittedFrameAtTwiceTheSizeScalesDownToTheOriginal) {
    const std::vector<std::vector<std::string>> looks = {
        {"--set", "Rodaveda Geometry=Ellipse", "--set", "Rodaveda Center=70,40", "--set", "Rodaveda Size=60", "--set",
         "Form Aspect Ratio=150", "--set", "Rodaveda Rotation=30"},
        {"--set", "Coord Mode=Two Points", "--set", "Rodaveda Start=20,10", "--set", "Rodaveda End=130,75"},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look[1]);
        std::vector<std::string> make = {"--size", "160x90", "--set", "Start Color=#ff8800", "--set", "End Color=#1a2a6c"};
        make.insert(make.end(), look.begin(), look.end());
        make.insert(make.end(), {"--save-project", dir / "look.json", "-o", dir / "one.png"});
        Render(make);
        const Image<uint8_t> one = Read8("one.png");
        for (const bool fit : {true, false}) {
            std::vector<std::string> args = {"--project", dir / "look.json", "--size", "320x180", "-q", "-o", dir / "two.png"};
            if (fit) args.push_back("--fit");
            Render(args);
            const Image<uint8_t> two = Read8("two.png");
            ASSERT_EQ(two.width, 320);
            ASSERT_EQ(two.height, 180);
            int worst = 0;
            for (int y = 0; y < one.height; ++y)
                for (int x = 0; x < one.width; ++x)
                    for (int c = 0; c < 4; ++c) {
                        const int sum = two.at(2 * x, 2 * y, c) + two.at(2 * x + 1, 2 * y, c) + two.at(2 * x, 2 * y + 1, c) +
                                        two.at(2 * x + 1, 2 * y + 1, c);
                        const int box = (sum + 2) / 4; // the mean, halves up
                        worst = std::max(worst, std::abs(box - one.at(x, y, c)));
                    }
            if (fit) EXPECT_LE(worst, 1);
            else EXPECT_GT(worst, 50);
        }
    }
}

// A fade in over the first second of a shot that starts at frame 1001, at 24 fps: a white
// gradient over black, so a pixel is the opacity (0, 25, 75, 100 % at frames 1001, 1007, 1019,
// 1025: 0, 64, 191, 255). Keys in seconds count from the start frame; keys by frame use the
// frames' own numbers.
TEST_F(Shot, AStartFramePutsTheFadeWhereTheShotStarts) {
    const std::vector<std::string> white = {"--size", "8x4", "--fps", "24", "--set", "Start Color=#ffffff", "--set",
                                            "End Color=#ffffff"};
    std::vector<std::string> made = white;
    made.insert(made.end(), {"--start-frame", "1001", "--key", "Opacity@f1001=0", "--key", "Opacity@f1025=100",
                             "--save-project", dir / "fade.json"});
    Render(made);

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<int> frames;
        std::vector<int> red;
    };
    const std::vector<int> shot = {1001, 1007, 1019, 1025, 1030};
    const std::vector<int> fade = {0, 64, 191, 255, 255};
    const std::vector<Case> cases = {
        {"keys in seconds from the start frame", {"--start-frame", "1001", "--key", "Opacity@0=0", "--key", "Opacity@1=100"},
         shot, fade},
        {"without a start frame the fade is long over", {"--key", "Opacity@0=0", "--key", "Opacity@1=100"}, shot,
         {255, 255, 255, 255, 255}},
        {"keys by frame", {"--start-frame", "1001", "--key", "Opacity@f1001=0", "--key", "Opacity@f1025=100"}, shot, fade},
        {"keys by frame from frame 0", {"--key", "Opacity@f0=0", "--key", "Opacity@F24=100"}, {0, 6, 18, 24}, {0, 64, 191, 255}},
        {"the project's start frame", {"--project", dir / "fade.json"}, shot, fade},
        {"a start frame given wins over the project's", {"--project", dir / "fade.json", "--start-frame", "0"},
         {0, 6, 1001}, {0, 64, 255}},
        {"a negative start frame", {"--start-frame", "-24", "--key", "Opacity@f-24=0", "--key", "Opacity@f0=100"},
         {-24, -18, -6, 0}, {0, 64, 191, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string list;
        for (int f : c.frames) {
            if (!list.empty()) list += ',';
            list += std::to_string(f);
        }
        std::vector<std::string> args = white;
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--frames", list, "-o", dir / "f.#####.png"});
        Render(args);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f.%s%05d.png", c.frames[i] < 0 ? "-" : "", std::abs(c.frames[i]));
            const Image<uint8_t> frame = Read8(name);
            ASSERT_EQ(frame.channels, 4);
            EXPECT_EQ(frame.at(3, 2, 0), c.red[i]) << "frame " << c.frames[i];
            fs::remove(dir / name);
        }
    }

    // The project keeps the start frame, and the keys by frame as the seconds they stand for.
    const json saved = json::parse(Slurp(dir.path / "fade.json"));
    EXPECT_EQ(saved["startFrame"], 1001);
    for (const json& e : saved["parameters"]) {
        if (e["name"] != "Opacity") continue;
        EXPECT_EQ(e["keyframes"], json::parse(R"([{"time": 0.0, "value": 0.0}, {"time": 1.0, "value": 100.0}])"));
    }
    // So does every frame: its metadata is the project, start frame and layer included.
    Render({"--project", dir / "fade.json", "--frames", "1007", "-o", dir / "m.####.png"});
    OIIO::ImageSpec imageSpec;
    ASSERT_TRUE(OpenImageFile(dir / "m.1007.png", imageSpec));
    const json carried = json::parse(imageSpec.get_string_attribute("ImageDescription"));
    EXPECT_EQ(carried["startFrame"], 1001);
    EXPECT_EQ(carried["layer"], json::parse(R"({"width": 8, "height": 4})"));
}

// Keys by frame are read strictly, and one frame is one time whichever way it is written.
TEST_F(Shot, KeysByFrameAreReadStrictly) {
    const std::vector<std::pair<std::vector<std::string>, const char*>> refused = {
        {{"--key", "Opacity@f1.5=3"}, "\"Name@fFRAME=value\""},
        {{"--key", "Opacity@f=3"}, "\"Name@fFRAME=value\""},
        {{"--key", "Opacity@f0x10=3"}, "\"Name@fFRAME=value\""},
        {{"--fps", "24", "--key", "Opacity@f24=0", "--key", "Opacity@1=100"}, "keys that parameter at that time already"},
        {{"--start-frame", "10", "--key", "Opacity@f10=0", "--key", "Opacity@0=100"}, "keys that parameter at that time already"},
        {{"--start-frame", "1e3"}, "--start-frame \"1e3\""},
    };
    for (const auto& [args, said] : refused) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> all = {"--size", "8x4"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"-o", dir / "x.png"});
        const Outcome o = RunRenderer(all);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(said), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(dir / "x.png"));
    }
}

} // namespace

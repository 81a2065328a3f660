// rodaveda-render end to end: the built program, run as a user runs it. Expected pixels come
// from the closed form of the gradient, not from the effect's code.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer_test;

// The default gradient is Linear at 180 degrees: its axis points down, so with white at the
// start and black at the end, a pixel row y of a layer whose centre row is cy has ramp
// position r = (y + 0.5 - cy) / size + 0.5 - phase, clamped to [0, 1] (Constant repeat), and
// colour 1 - r. Normal at full opacity over opaque black shows that colour as it is.
double LinearValue(double along, double size, double phase) {
    const double r = along / size + 0.5 - phase;
    return 1.0 - std::clamp(r, 0.0, 1.0);
}

// An 8-bit channel of value v: round half up; on a hair-breadth tie either neighbour will do,
// since the effect's lookup and the closed form may differ in the last bits.
void ExpectChannel8(int actual, double v, const char* where) {
    const double scaled = v * 255.0;
    const int expected = static_cast<int>(std::floor(scaled + 0.5));
    if (std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-6)
        EXPECT_NEAR(actual, expected, 1) << where;
    else
        EXPECT_EQ(actual, expected) << where << " value " << v;
}

struct RenderCommand : ::testing::Test {
    ScratchDir dir;

    Image<uint8_t> Read8(const std::string& name) {
        Image<uint8_t> image;
        EXPECT_TRUE(ReadImage(dir / name, image)) << name;
        return image;
    }
    // Every pixel of an 8-bit render of the vertical gradient, rows by the closed form.
    void ExpectVerticalGradient8(const Image<uint8_t>& image, double centerRow, double size, double phase) {
        ASSERT_EQ(image.channels, 4);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const double v = LinearValue(y + 0.5 - centerRow, size, phase);
                char where[32];
                std::snprintf(where, sizeof where, "(%d,%d)", x, y);
                for (int c = 0; c < 3; ++c) ExpectChannel8(image.at(x, y, c), v, where);
                ASSERT_EQ(image.at(x, y, 3), 255) << where;
                if (::testing::Test::HasFailure()) return;
            }
    }
};

// The same frame through every way of rendering it: both paths, tiles, one thread.
TEST_F(RenderCommand, LinearGradientOverBlackMatchesTheClosedForm) {
    const std::vector<std::vector<std::string>> variants = {
        {}, {"--path", "classic"}, {"--tile", "64x30"}, {"--threads", "1"}, {"--threads", "2", "--path", "classic"}};
    for (const auto& variant : variants) {
        std::vector<std::string> args = {"--size", "200x100", "--set", "Rodaveda Size=100", "-o", dir / "out.png"};
        args.insert(args.end(), variant.begin(), variant.end());
        const Outcome o = RunRenderer(args);
        ASSERT_EQ(o.code, 0) << o.err;
        const Image<uint8_t> image = Read8("out.png");
        ASSERT_EQ(image.width, 200);
        ASSERT_EQ(image.height, 100);
        EXPECT_EQ(image.fileType, OIIO::TypeDesc::UINT8);
        SCOPED_TRACE(variant.empty() ? "smart" : variant[0] + " " + variant[1]);
        ExpectVerticalGradient8(image, 50, 100, 0);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.png"});
    }
}

// Start and end points in layer pixels; at half resolution the host hands them over halved.
TEST_F(RenderCommand, TwoPointGradientAtFullAndHalfResolution) {
    for (int downsample : {1, 2}) {
        SCOPED_TRACE(downsample);
        const Outcome o = RunRenderer({"--size", "200x60", "--set", "Coord Mode=Two Points", "--set", "Rodaveda Start=0,10",
                               "--set", "Rodaveda End=200,10", "--downsample", std::to_string(downsample), "-o",
                               dir / "two.png"});
        ASSERT_EQ(o.code, 0) << o.err;
        const Image<uint8_t> image = Read8("two.png");
        ASSERT_EQ(image.width, 200 / downsample);
        ASSERT_EQ(image.height, 60 / downsample);
        // Axis from start to end, rightwards: r = (x + 0.5) / length at the render's resolution.
        const double length = 200.0 / downsample;
        for (int x = 0; x < image.width; ++x)
            for (int y : {0, image.height - 1})
                ExpectChannel8(image.at(x, y, 0), 1.0 - (x + 0.5) / length, "row 0 or last");
    }
}

// Draft resolution in size-and-angle mode: the size slider is scaled with the frame.
TEST_F(RenderCommand, DownsampledFrameIsTheFrameAtLowerResolution) {
    const Outcome o = RunRenderer({"--size", "200x100", "--set", "Rodaveda Size=100", "--downsample", "2", "-o", dir / "half.png"});
    ASSERT_EQ(o.code, 0) << o.err;
    const Image<uint8_t> image = Read8("half.png");
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 50);
    ExpectVerticalGradient8(image, 25, 50, 0);
}

TEST_F(RenderCommand, FloatOutputCarriesTheUnroundedGradient) {
    for (const char* name : {"out.exr", "out.tif"}) {
        SCOPED_TRACE(name);
        const Outcome o = RunRenderer({"--size", "20x100", "--bits", "32", "--set", "Rodaveda Size=100", "-o", dir / name});
        ASSERT_EQ(o.code, 0) << o.err;
        Image<float> image;
        ASSERT_TRUE(ReadImage(dir / name, image));
        EXPECT_EQ(image.fileType, OIIO::TypeDesc::FLOAT);
        ASSERT_EQ(image.channels, 4);
        for (int y = 0; y < 100; ++y) {
            // Single precision: about 6e-8 of rounding on values below 1.
            EXPECT_NEAR(image.at(7, y, 1), LinearValue(y + 0.5 - 50, 100, 0), 2e-7) << y;
            EXPECT_EQ(image.at(7, y, 3), 1.0f);
        }
    }
}

// JPEG holds no alpha and compresses with loss: three channels, values near the gradient.
TEST_F(RenderCommand, JpegOutputIsEightBitColourWithoutAlpha) {
    const Outcome o = RunRenderer({"--size", "64x100", "--set", "Rodaveda Size=100", "-o", dir / "out.jpg"});
    ASSERT_EQ(o.code, 0) << o.err;
    const Image<uint8_t> image = Read8("out.jpg");
    ASSERT_EQ(image.channels, 3);
    for (int y = 0; y < 100; y += 9)
        EXPECT_NEAR(image.at(30, y, 0), 255.0 * LinearValue(y + 0.5 - 50, 100, 0), 4.0) << y;
}

TEST_F(RenderCommand, SixteenBitOutputUsesTheFilesFullScale) {
    const Outcome o = RunRenderer({"--size", "10x100", "--bits", "16", "--set", "Rodaveda Size=100", "-o", dir / "out16.png"});
    ASSERT_EQ(o.code, 0) << o.err;
    Image<uint16_t> image;
    ASSERT_TRUE(ReadImage(dir / "out16.png", image));
    EXPECT_EQ(image.fileType, OIIO::TypeDesc::UINT16);
    for (int y = 0; y < 100; ++y) {
        // Host: (v * 32768 + 0.5) truncated; file: host * 65535 / 32768 to nearest.
        const double v = LinearValue(y + 0.5 - 50, 100, 0);
        const double host = std::floor(v * 32768.0 + 0.5);
        EXPECT_NEAR(image.at(3, y, 2), std::floor(host * 65535.0 / 32768.0 + 0.5), 2.0) << y;
        EXPECT_EQ(image.at(3, y, 3), 65535);
    }
}

// Stencil Alpha under an opaque gradient keeps the layer's colour and alpha as they are, so a
// 16-bit file goes in and comes out through the host's 0..32768 scale. Every file value comes
// back as the nearest value of that scale, and every value of the scale comes back exactly.
TEST_F(RenderCommand, SixteenBitFileRoundTripsThroughTheHostScale) {
    auto input = MakeImage<uint16_t>(256, 256, 4);
    for (int i = 0; i < 65536; ++i) {
        const int x = i % 256, y = i / 256;
        input.at(x, y, 0) = static_cast<uint16_t>(i);
        input.at(x, y, 1) = static_cast<uint16_t>(65535 - i);
        input.at(x, y, 2) = static_cast<uint16_t>(i * 7 % 65536);
        input.at(x, y, 3) = 65535;
    }
    ASSERT_TRUE(WriteImage(dir / "in16.png", input));
    const Outcome o = RunRenderer({"--input", dir / "in16.png", "--set", "Blend Mode=Stencil Alpha", "-o", dir / "out16.tif"});
    ASSERT_EQ(o.code, 0) << o.err;
    Image<uint16_t> output;
    ASSERT_TRUE(ReadImage(dir / "out16.tif", output));
    EXPECT_EQ(output.fileType, OIIO::TypeDesc::UINT16) << "depth follows the input file";
    const auto trip = [](int f) {
        const double host = std::floor(f * 32768.0 / 65535.0 + 0.5);
        return static_cast<int>(std::floor(host * 65535.0 / 32768.0 + 0.5));
    };
    int exact = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 4; ++c) {
                const int f = input.at(x, y, c);
                ASSERT_EQ(output.at(x, y, c), trip(f)) << x << "," << y << " channel " << c;
                exact += c == 0 && trip(f) == f;
            }
    EXPECT_EQ(exact, 32769) << "every host value is a file value that survives";
}

// A semi-transparent PNG: straight colour goes in and comes out unchanged (Stencil Alpha), and
// the gradient's colour comes out straight beside the layer's alpha (None).
TEST_F(RenderCommand, StraightAlphaPassesUnchanged) {
    auto input = MakeImage<uint8_t>(4, 100, 4);
    const uint8_t alphas[4] = {128, 1, 255, 0};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 4; ++x) {
            input.at(x, y, 0) = 200;
            input.at(x, y, 1) = static_cast<uint8_t>(y);
            input.at(x, y, 2) = 50;
            input.at(x, y, 3) = alphas[x];
        }
    ASSERT_TRUE(WriteImage(dir / "in.png", input));

    Outcome o = RunRenderer({"--input", dir / "in.png", "--set", "Blend Mode=Stencil Alpha", "-o", dir / "stencil.png"});
    ASSERT_EQ(o.code, 0) << o.err;
    Image<uint8_t> out = Read8("stencil.png");
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_EQ(out.at(x, y, c), input.at(x, y, c)) << x << "," << y;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out.at(3, 0, c), 0) << "alpha 0 is written as nothing";

    o = RunRenderer({"--input", dir / "in.png", "--set", "Blend Mode=None", "--set", "Rodaveda Size=100", "-o",
             dir / "none.png"});
    ASSERT_EQ(o.code, 0) << o.err;
    out = Read8("none.png");
    for (int y = 0; y < 100; ++y) {
        const double v = LinearValue(y + 0.5 - 50, 100, 0);
        ExpectChannel8(out.at(0, y, 1), v, "column 0");
        EXPECT_EQ(out.at(0, y, 3), 128);
        EXPECT_EQ(out.at(2, y, 3), 255);
    }
}

// Speed moves the gradient by that many lengths per second; frame n is at n / fps seconds.
TEST_F(RenderCommand, FramesFollowTimeAndNameTheirFiles) {
    const Outcome o = RunRenderer({"--size", "8x100", "--frames", "0-2", "--fps", "10", "--set", "Rodaveda Size=100", "--set",
                           "Rodaveda Speed=1", "-o", dir / "seq.###.png"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"seq.000.png", "seq.001.png", "seq.002.png"}));
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        ExpectVerticalGradient8(Read8("seq.00" + std::to_string(frame) + ".png"), 50, 100, frame / 10.0);
    }
    const Outcome t = RunRenderer({"--size", "8x100", "--time", "0.25", "--set", "Rodaveda Size=100", "--set",
                           "Rodaveda Speed=1", "-o", dir / "at.png"});
    ASSERT_EQ(t.code, 0) << t.err;
    ExpectVerticalGradient8(Read8("at.png"), 50, 100, 0.25);
}

TEST_F(RenderCommand, HelpAndListingShowEveryParameter) {
    for (const char* flag : {"--help", "--list-params"}) {
        const Outcome o = RunRenderer({flag});
        ASSERT_EQ(o.code, 0) << flag << o.err;
        for (const char* text : {"\"Rodaveda Geometry\"", "Angular", "\"Blend Mode\"", "26=Dither Only",
                                 "\"Form Points\"", "whole number from 2 to 64", "\"Start Color\"", "#ffffff"})
            EXPECT_NE(o.out.find(text), std::string::npos) << flag << ": " << text;
    }
}

// Every refusal: its exit code, a message that says what is wrong, and nothing in the output
// directory but what the test put there.
TEST_F(RenderCommand, ErrorsExitWithTheirCodeAndLeaveNothing) {
    std::ofstream(dir / "not-an-image.png") << "hello";
    fs::create_directory(dir.path / "taken.png");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* mustSay;
    };
    const std::string out = dir / "out.png";
    const std::vector<Case> cases = {
        {{"--set", "Nonexistent=1", "-o", out}, 2, "no parameter named \"Nonexistent\""},
        {{"--set", "Opacity=150", "-o", out}, 2, "\"Opacity\" accepts a number from 0 to 100"},
        {{"--set", "Blend Mode=(-", "-o", out}, 2, "\"Blend Mode\" accepts one of"},
        {{"--set", "Swap Colors=1", "-o", out}, 2, "\"Swap Colors\" is a button"},
        {{"--key", "Opacity@1=50", "--set", "Opacity=20", "-o", out}, 2, "\"Opacity\" has keyframes (--key) and a --set"},
        {{"--key", "Coord Mode@1=Two Points", "-o", out}, 2, "\"Coord Mode\" cannot be animated"},
        {{"--key", "Swap Colors@1=press", "-o", out}, 2, "\"Swap Colors\" cannot be animated"},
        {{"--key", "Opacity=50", "-o", out}, 2, "expected \"Name@SECONDS=value\""},
        {{"--key", "Opacity@soon=50", "-o", out}, 2, "expected \"Name@SECONDS=value\""},
        {{"--key", "Opacity@1=500", "-o", out}, 2, "\"Opacity\" accepts a number from 0 to 100"},
        {{"--controls=yaml", "-o", out}, 2, "--controls"},
        {{"--set", "Points Live=on", "-o", out}, 2, "\"Points Live\""},
        {{"--set", "Opacity", "-o", out}, 2, "expected \"Name=value\""},
        {{"--frames", "0-2", "-o", out}, 2, "frame-number pattern"},
        {{"--frames", "5-2", "-o", dir / "f.#.png"}, 2, "--frames \"5-2\""},
        {{"--frames", "0-1", "--time", "1", "-o", dir / "f.#.png"}, 2, "excludes"},
        {{"--tile", "16x16", "--path", "classic", "-o", out}, 2, "smart path only"},
        {{"--tile", "16", "-o", out}, 2, "--tile \"16\""},
        {{"--path", "gpu", "-o", out}, 2, "--path"},
        {{"--threads", "-1", "-o", out}, 2, "--threads"},
        {{"--downsample", "0", "-o", out}, 2, "--downsample"},
        {{"--bits", "12", "-o", out}, 2, "--bits"},
        {{"--bits", "32", "-o", out}, 2, "PNG cannot hold 32 bits"},
        {{"--bits", "16", "-o", dir / "out.jpg"}, 2, "JPEG cannot hold 16 bits"},
        {{"--bits", "8", "-o", dir / "out.exr"}, 2, "OpenEXR cannot hold 8 bits"},
        {{"-o", dir / "out.bmp"}, 2, "unknown file type"},
        {{"--size", "0x10", "-o", out}, 2, "--size \"0x10\""},
        {{"--size", "64x64"}, 2, "-o OUT is required"},
        {{"--input", dir / "absent.png", "-o", out}, 2, "absent.png"},
        {{"--input", dir / "not-an-image.png", "--size", "10x10", "-o", out}, 2, "excludes"},
        {{"--fps", "0", "--frames", "0-1", "-o", dir / "f.#.png"}, 2, "--fps"},
        {{"--no-such-option", "-o", out}, 2, "--no-such-option"},
        {{"--input", dir / "not-an-image.png", "-o", out}, 2, "cannot read"},
        {{"--size", "8x8", "-o", dir / "nowhere/out.png"}, 2, "no such directory"},
        {{"--size", "8x8", "-o", dir / "taken.png"}, 2, "taken.png\": it is a folder"},
        {{"--size", "8x8", "--fail-host-call", "checkout_output=4", "-o", out}, 1, "host error 4 (PF_Err_OUT_OF_MEMORY)"},
        {{"--size", "8x8", "--path", "classic", "--fail-host-call", "iterate=512", "-o", out}, 1, "host error 512"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Outcome o = RunRenderer(c.args);
        EXPECT_EQ(o.code, c.code) << o.err;
        EXPECT_NE(o.err.find(c.mustSay), std::string::npos) << "stderr: " << o.err;
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"not-an-image.png", "taken.png"}));
        EXPECT_TRUE(fs::is_empty(dir.path / "taken.png"));
    }
}

// Frames are independent: when frame 2 fails, frame 1 stays complete, frame 2 leaves nothing
// (not even a temporary file), frame 3 is not attempted, and the message names frame 2.
TEST_F(RenderCommand, AFailedFrameKeepsTheFinishedOnes) {
    const Outcome o = RunRenderer({"--size", "8x100", "--set", "Rodaveda Size=100", "--frames", "1-3", "--fail-host-call",
                                   "checkout_output@2=516", "-o", dir / "f.##.png"});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("frame 2 failed: host error 516 (PF_Err_BAD_CALLBACK_PARAM)"), std::string::npos) << o.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"f.01.png"});
    ExpectVerticalGradient8(Read8("f.01.png"), 50, 100, 0);
}

// ---- a user's session on the command line ---------------------------------------------------

// One parameter's entry in --controls=json, as the listing writes it.
std::string ControlEntry(int index, int id, const char* name, const std::string& value, bool enabled, bool hidden) {
    return "{\"index\": " + std::to_string(index) + ", \"id\": " + std::to_string(id) + ", \"name\": \"" + name +
           "\", \"value\": " + value + ", \"enabled\": " + (enabled ? "true" : "false") +
           ", \"hidden\": " + (hidden ? "true" : "false") + "}";
}

TEST_F(RenderCommand, ControlsJsonPerShape) {
    // Shown controls per shape, from the table of the effect's controls (1920x1080 defaults).
    struct Case {
        std::vector<std::string> sets;
        bool coordMode, center, startEnd, size, aspect, points, divisions;
    };
    const Case cases[] = {
        {{}, true, true, false, true, false, false, false},
        {{"Coord Mode=Two Points"}, true, false, true, false, false, false, false},
        {{"Rodaveda Geometry=Ellipse"}, false, true, false, true, true, false, false},
        {{"Rodaveda Geometry=Rectangle"}, false, true, false, true, true, false, false},
        {{"Rodaveda Geometry=Polygon"}, false, true, false, true, false, true, false},
        {{"Rodaveda Geometry=Angular"}, false, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--controls=json"};
        for (const std::string& set : c.sets) args.insert(args.end(), {"--set", set});
        SCOPED_TRACE(c.sets.empty() ? "defaults" : c.sets[0]);
        const Outcome o = RunRenderer(args);
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out.rfind("{\"time\": 0, \"message\": null, \"params\": [", 0), 0u) << o.out;
        auto expect = [&](const std::string& entry) { EXPECT_NE(o.out.find(entry), std::string::npos) << entry << "\n" << o.out; };
        expect(ControlEntry(3, 2, "Coord Mode", c.sets.size() && c.sets[0] == "Coord Mode=Two Points" ? "2, \"label\": \"Two Points\""
                                                                                        : "1, \"label\": \"Size & Angle\"",
                            c.coordMode, !c.coordMode));
        expect(ControlEntry(4, 3, "Rodaveda Center", "[960, 540]", c.center, !c.center));
        expect(ControlEntry(6, 5, "Rodaveda End", c.startEnd ? "[960, 790]" : "[960, 270]", c.startEnd, !c.startEnd));
        expect(ControlEntry(8, 7, "Rodaveda Size", "500", c.size, !c.size));
        expect(ControlEntry(11, 10, "Form Aspect Ratio", "100", c.aspect, !c.aspect));
        expect(ControlEntry(12, 11, "Form Points", "5", c.points, !c.points));
        expect(ControlEntry(13, 8, "Form Divisions", "1", c.divisions, !c.divisions));
        expect(ControlEntry(18, 16, "Start Color", "\"#ffffff\"", true, false));
        expect(ControlEntry(22, 20, "Swap Colors", "null", true, false));
        expect(ControlEntry(30, 29, "Dither Seed", "1000", false, false)); // greyed, not hidden
        expect(ControlEntry(32, 31, "Points Live", c.startEnd ? "1" : "0", false, true));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{}); // nothing rendered without -o
    }
}

TEST_F(RenderCommand, SetsPlayInTheOrderGiven) {
    // Size & Angle defaults: Center (960, 540), 180 degrees, 500 px: Start (960, 290), End (960, 790).
    struct Case { std::vector<std::string> args; const char* start; const char* end; };
    const Case cases[] = {
        {{"--set", "Coord Mode=Two Points", "--set", "Rodaveda End=1500,540"}, "[960, 290]", "[1500, 540]"},
        // The end point set first is overwritten by the conversion, as in the application.
        {{"--set", "Rodaveda End=1500,540", "--set", "Coord Mode=Two Points"}, "[960, 290]", "[960, 790]"},
        {{"--set", "Rodaveda Rotation=90", "--set", "Coord Mode=Two Points"}, "[710, 540]", "[1210, 540]"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--controls=json");
        const Outcome o = RunRenderer(args);
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_NE(o.out.find(std::string("\"Rodaveda Start\", \"value\": ") + c.start), std::string::npos) << o.out;
        EXPECT_NE(o.out.find(std::string("\"Rodaveda End\", \"value\": ") + c.end), std::string::npos) << o.out;
    }
    const Outcome swapped = RunRenderer({"--set", "Swap Colors=press", "--set", "Start Opacity=40", "--controls=json"});
    ASSERT_EQ(swapped.code, 0) << swapped.err;
    EXPECT_NE(swapped.out.find("\"Start Color\", \"value\": \"#000000\""), std::string::npos);
    EXPECT_NE(swapped.out.find("\"End Color\", \"value\": \"#ffffff\""), std::string::npos);
    EXPECT_NE(swapped.out.find("\"Start Opacity\", \"value\": 40,"), std::string::npos);
}

TEST_F(RenderCommand, KeyframesInterpolateAtTheRendersTime) {
    struct Case { const char* time; const char* opacity; const char* center; const char* repeat; };
    // Opacity 0 at 0 s to 100 at 2 s; Center (0, 0) at 1 s to (100, 50) at 3 s; Repeat Mode
    // Cycle at 0 s, Mirror at 1 s (a popup holds).
    const Case cases[] = {
        {"0", "0", "[0, 0]", "1"},
        {"0.5", "25", "[0, 0]", "1"},
        {"2", "100", "[50, 25]", "2"},
        {"2.5", "100", "[75, 37.5]", "2"},
        {"9", "100", "[100, 50]", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const Outcome o = RunRenderer({"--key", "Opacity@0=0", "--key", "Opacity@2=100", "--key",
                                       "Rodaveda Center@1=0,0", "--key", "Rodaveda Center@3=100,50", "--key",
                                       "Repeat Mode@0=Cycle", "--key", "Repeat Mode@1=Mirror", "--time", c.time,
                                       "--controls=json"});
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_NE(o.out.find(std::string("\"Opacity\", \"value\": ") + c.opacity + ","), std::string::npos) << o.out;
        EXPECT_NE(o.out.find(std::string("\"Rodaveda Center\", \"value\": ") + c.center), std::string::npos) << o.out;
        EXPECT_NE(o.out.find(std::string("\"Repeat Mode\", \"value\": ") + c.repeat + ","), std::string::npos);
    }
}

TEST_F(RenderCommand, KeyedPlacementWarnsAndStillRenders) {
    const std::string out = dir / "warned.png";
    const Outcome o = RunRenderer({"--size", "16x8", "--key", "Rodaveda End@0=4,4", "--set", "Coord Mode=Two Points",
                                   "--controls", "-o", out});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "warning: Lumora Rodaveda: Start/End or Center/Rotation/Size are keyframed, so they were not "
                     "converted into each other. The gradient may jump.\n");
    EXPECT_TRUE(fs::exists(out));
    EXPECT_NE(o.out.find("Rodaveda End"), std::string::npos);
    EXPECT_NE(o.out.find("Message: Lumora Rodaveda"), std::string::npos);
}

} // namespace

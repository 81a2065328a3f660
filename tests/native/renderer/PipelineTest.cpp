// rodaveda-render as pipelines use it: project files saved and loaded, frames that carry their
// project and render again bit for bit, half floats and compressions, resumable sequences,
// shares of a frame list, and logs for farms.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <Imath/half.h>
#include <nlohmann/json.hpp>

#include "renderer/EstimateFingerprint.h"
#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer_test;
using nlohmann::json;

struct Pipeline : ::testing::Test {
    ScratchDir dir;
    void Render(const std::vector<std::string>& args) {
        const Outcome o = RunRenderer(args);
        ASSERT_EQ(o.code, 0) << o.err;
    }
    template <class T>
    Image<T> Read(const std::string& name) {
        Image<T> image;
        EXPECT_TRUE(ReadImage(dir / name, image)) << name;
        return image;
    }
    std::string Attribute(const std::string& name, const char* attribute) {
        OIIO::ImageSpec imageSpec;
        const bool opened = OpenImageFile(dir / name, imageSpec) != nullptr;
        EXPECT_TRUE(opened) << name;
        return opened ? std::string(imageSpec.get_string_attribute(attribute)) : std::string();
    }
};

const std::vector<std::string> kLook = {"--size", "96x54", "--set", "Rodaveda Geometry=Polygon", "--set", "Form Points=7",
                                        "--set", "Rodaveda Rotation=33.3", "--set", "Start Color=#ff8800", "--set",
                                        "End Opacity=40", "--set", "Blend Mode=Screen", "--set", "Interpolation=Lab"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Saved, loaded, saved again: the same parameter set and the same pixels; with --set on top the
// set changes only there.
TEST_F(Pipeline, ProjectRoundTripGivesTheSameControlsAndFrame) {
    Render(With(kLook, {"--save-project", dir / "look.json", "-o", dir / "a.png"}));
    Render({"--size", "96x54", "--project", dir / "look.json", "--save-project", dir / "again.json", "-o", dir / "b.png"});
    EXPECT_EQ(Slurp(dir.path / "look.json"), Slurp(dir.path / "again.json"));
    EXPECT_EQ(Read<uint8_t>("a.png").data, Read<uint8_t>("b.png").data);

    const json saved = json::parse(Slurp(dir.path / "look.json"));
    EXPECT_EQ(saved["format"], "lumora-rodaveda-project");
    EXPECT_EQ(saved["version"], 1);
    EXPECT_EQ(saved["parameters"].size(), 25u);
    for (const json& e : saved["parameters"]) {
        const json v = e["value"];
        switch (e["id"].get<int>()) {
        case 11: EXPECT_EQ(v, 7); break;
        case 6: EXPECT_EQ(v, 2182349.0 / 65536); break; // 33.3 degrees * 65536 = 2182348.8, to the nearest
        case 24: EXPECT_EQ(v, "Screen"); break;
        case 31: EXPECT_EQ(v, false); break;
        default: break;
        }
    }

    // --set after --project applies on top; saving alone writes no frame.
    Render({"--size", "96x54", "--project", dir / "look.json", "--set", "Form Points=9", "--save-project", dir / "nine.json"});
    const json nine = json::parse(Slurp(dir.path / "nine.json"));
    for (size_t i = 0; i < nine["parameters"].size(); ++i) {
        const json& e = nine["parameters"][i];
        EXPECT_EQ(e["value"], e["id"] == 11 ? json(9) : saved["parameters"][i]["value"]) << e["name"];
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.png", "again.json", "b.png", "look.json", "nine.json"}));
}

// Every --project loads first, in order, a later entry replacing an earlier one's value and
// leaving what it does not name; --set applies after them even where it comes first.
TEST_F(Pipeline, ProjectsLoadInOrderBeforeTheCommandLine) {
    const auto project = [](const std::string& parameters) {
        return R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [)" + parameters + "]}";
    };
    std::ofstream(dir / "a.json") << project(R"({"id": 25, "value": 40}, {"id": 16, "value": "#ff8800"}, {"id": 11, "value": 7})");
    std::ofstream(dir / "b.json") << project(R"({"id": 25, "value": 60}, {"id": 11, "value": 9})");
    struct Case {
        std::vector<std::string> args;
        json opacity, startColor, points;
    };
    const Case cases[] = {
        {{"--project", dir / "a.json", "--project", dir / "b.json"}, 60.0, "#ff8800", 9},
        {{"--project", dir / "b.json", "--project", dir / "a.json"}, 40.0, "#ff8800", 7},
        {{"--set", "Form Points=5", "--project", dir / "a.json", "--project", dir / "b.json"}, 60.0, "#ff8800", 5},
        {{"--set", "Opacity=75", "--project", dir / "b.json"}, 75.0, "#ffffff", 9},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Render(With(With({"--size", "32x18"}, c.args), {"--save-project", dir / "out.json"}));
        const json saved = json::parse(Slurp(dir.path / "out.json"));
        std::map<int, json> byId;
        for (const json& e : saved["parameters"]) byId[e["id"].get<int>()] = e["value"];
        EXPECT_EQ(byId[25], c.opacity);
        EXPECT_EQ(byId[16], c.startColor);
        EXPECT_EQ(byId[11], c.points);
    }
}

// TIFF takes the compression asked for, zip by default (its tag by the TIFF numbers: 1 none,
// 5 LZW, 8 Deflate, 32773 PackBits), and every one holds the same pixels.
TEST_F(Pipeline, TiffTakesItsCompression) {
    const std::vector<std::string> look = {"--size", "40x24", "--bits", "16", "--set", "Rodaveda Geometry=Angular", "--set",
                                           "Start Color=#ff8800"};
    Render(With(look, {"-o", dir / "exact.png"}));
    Render(With(look, {"-o", dir / "default.tif"}));
    const std::pair<const char*, int> compressions[] = {{"none", 1}, {"lzw", 5}, {"zip", 8}, {"packbits", 32773}};
    for (const auto& [name, tag] : compressions)
        Render(With(look, {"--compression", name, "-o", dir / (std::string(name) + ".tif")}));
    const Image<uint16_t> exact = Read<uint16_t>("exact.png");
    EXPECT_EQ(Attribute("default.tif", "compression"), "zip");
    std::set<uintmax_t> sizes;
    for (const auto& [name, tag] : compressions) {
        SCOPED_TRACE(name);
        const std::string file = std::string(name) + ".tif";
        OIIO::ImageSpec imageSpec;
        ASSERT_TRUE(OpenImageFile(dir / file, imageSpec));
        EXPECT_EQ(imageSpec.get_int_attribute("tiff:Compression"), tag);
        const Image<uint16_t> image = Read<uint16_t>(file);
        EXPECT_EQ(image.fileType, OIIO::TypeDesc::UINT16);
        EXPECT_TRUE(image.data == exact.data);
        sizes.insert(fs::file_size(dir.path / file));
    }
    EXPECT_EQ(sizes.size(), 4u) << "each compression writes different bytes";
}

// Every type carries the software and the whole project; the frame read back as a project
// renders the same pixels again.
TEST_F(Pipeline, FramesCarryTheirProjectAndRenderAgainBitForBit) {
    for (const std::vector<std::string>& type : std::vector<std::vector<std::string>>{
             {"png"}, {"tif", "--bits", "16"}, {"exr", "--bits", "32"}, {"jpg"}}) {
        SCOPED_TRACE(type[0]);
        const std::string first = "first." + type[0], second = "second." + type[0];
        std::vector<std::string> extra(type.begin() + 1, type.end());
        Render(With(With(kLook, extra), {"-o", dir / first}));
        EXPECT_EQ(Attribute(first, "Software"), "Lumora Rodaveda 1.0.0 (rodaveda-render)");
        // The processor's estimate, which frames that use it depend on (JPEG has no place for it).
        EXPECT_EQ(Attribute(first, "HostComputer"),
                  type[0] == "jpg" ? "" : "reciprocal square-root estimate " + renderer::EstimateFingerprint());
        const json carried = json::parse(Attribute(first, "ImageDescription"));
        EXPECT_EQ(carried["format"], "lumora-rodaveda-project");
        EXPECT_EQ(carried["parameters"].size(), 25u);
        Render(With(extra, {"--size", "96x54", "--project", dir / first, "-o", dir / second}));
        if (type[0] == "exr") {
            EXPECT_EQ(Read<float>(first).data, Read<float>(second).data);
        } else {
            EXPECT_EQ(Read<uint16_t>(first).data, Read<uint16_t>(second).data);
        }
        // A frame differs without the project: the check above can fail.
        Render(With(extra, {"--size", "96x54", "-o", dir / second}));
        EXPECT_NE(Read<uint16_t>(first).data, Read<uint16_t>(second).data);
    }
    // An image of someone else's carries no project.
    EXPECT_TRUE(WriteImage(dir / "foreign.png", MakeImage<uint8_t>(4, 4, 4)));
    const Outcome o = RunRenderer({"--project", dir / "foreign.png", "-o", dir / "x.png"});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("carries no project"), std::string::npos) << o.err;
}

// Keyframes on a value, a point and a colour, and a stored value beside them.
const std::vector<std::string> kKeyed = {"--size", "96x54", "--set", "Blend Mode=Screen", "--key", "Opacity@0=0", "--key",
                                         "Opacity@2=100", "--key", "Rodaveda Center@1=0,0", "--key",
                                         "Rodaveda Center@3=96,54", "--key", "Start Color@0=#ff0000", "--key",
                                         "Start Color@2=#0000ff"};

// Keyframes from --key are saved with their times and loaded back: at a time between keys the
// controls and the frame are the same as the session that made them. By hand at 1.5 s: Opacity
// 75 (0 to 100 over 0-2 s), Center (24, 13.5) (a quarter of the way from 1 s to 3 s).
TEST_F(Pipeline, KeyframedProjectRoundTripGivesTheSameControlsAndFrame) {
    const Outcome a = RunRenderer(With(kKeyed, {"--time", "1.5", "--controls=json", "--save-project", dir / "keyed.json",
                                                "-o", dir / "a.png"}));
    ASSERT_EQ(a.code, 0) << a.err;
    const Outcome b = RunRenderer({"--size", "96x54", "--project", dir / "keyed.json", "--time", "1.5", "--controls=json",
                                   "--save-project", dir / "again.json", "-o", dir / "b.png"});
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_NE(a.out.find("\"Opacity\", \"value\": 75,"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\"Rodaveda Center\", \"value\": [24, 13.5]"), std::string::npos) << a.out;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(Slurp(dir.path / "keyed.json"), Slurp(dir.path / "again.json"));
    EXPECT_EQ(Read<uint8_t>("a.png").data, Read<uint8_t>("b.png").data);

    const json saved = json::parse(Slurp(dir.path / "keyed.json"));
    for (const json& e : saved["parameters"]) {
        if (e["id"] == 25) {
            EXPECT_FALSE(e.contains("value"));
            EXPECT_EQ(e["keyframes"], json::parse(R"([{"time": 0, "value": 0}, {"time": 2, "value": 100}])"));
        } else if (e["id"] == 16) {
            EXPECT_EQ(e["keyframes"], json::parse(R"([{"time": 0, "value": "#ff0000"}, {"time": 2, "value": "#0000ff"}])"));
        } else if (e["id"] == 24) {
            EXPECT_EQ(e["value"], "Screen");
        }
    }
    // The keyframes matter at that time: without them the frame differs.
    Render({"--size", "96x54", "--set", "Blend Mode=Screen", "--time", "1.5", "-o", dir / "c.png"});
    EXPECT_NE(Read<uint8_t>("a.png").data, Read<uint8_t>("c.png").data);
}

// A frame of a keyed sequence carries the keyframes: rendered again from the frame alone at its
// time it is the same bit for bit.
TEST_F(Pipeline, KeyframesCarriedByAFrameRenderItAgainBitForBit) {
    Render(With(kKeyed, {"--frames", "1-3", "--fps", "2", "--bits", "16", "-o", dir / "k.#.png"}));
    const json carried = json::parse(Attribute("k.2.png", "ImageDescription"));
    bool found = false;
    for (const json& e : carried["parameters"])
        if (e["id"] == 3) {
            found = true;
            EXPECT_EQ(e["keyframes"], json::parse(R"([{"time": 1, "value": [0, 0]}, {"time": 3, "value": [96, 54]}])"));
        }
    EXPECT_TRUE(found);
    Render({"--size", "96x54", "--bits", "16", "--project", dir / "k.2.png", "--time", "1", "-o", dir / "again.png"});
    EXPECT_EQ(Read<uint16_t>("k.2.png").data, Read<uint16_t>("again.png").data);
    // The sequence is animated, so the comparison above can tell frames apart.
    EXPECT_NE(Read<uint16_t>("k.1.png").data, Read<uint16_t>("k.2.png").data);
}

// A parameter the command line names is the command line's alone: --set over a project's
// keyframes gives one value throughout, --key over them gives only the command line's keys;
// the project's other keyframes stay. On one command line --key and --set still exclude
// each other.
TEST_F(Pipeline, TheCommandLineTakesOverAProjectsKeyframes) {
    Render(With(kKeyed, {"--save-project", dir / "keyed.json"}));
    struct Case {
        std::vector<std::string> args;
        json opacity; // the saved entry's value or keyframes
        bool keyed;
        const char* shown; // Opacity in the controls at 0.5 s
    };
    const Case cases[] = {
        {{"--set", "Opacity=80"}, json(80.0), false, "80"},
        {{"--key", "Opacity@4=10"}, json::parse(R"([{"time": 4, "value": 10}])"), true, "10"},
        {{}, json::parse(R"([{"time": 0, "value": 0}, {"time": 2, "value": 100}])"), true, "25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "project alone" : c.args[0]);
        std::vector<std::string> args = {"--size", "96x54", "--project", dir / "keyed.json", "--time", "0.5",
                                         "--controls=json", "--save-project", dir / "over.json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = RunRenderer(args);
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_NE(o.out.find(std::string("\"Opacity\", \"value\": ") + c.shown + ","), std::string::npos) << o.out;
        const json over = json::parse(Slurp(dir.path / "over.json"));
        for (const json& e : over["parameters"]) {
            if (e["id"] == 25) {
                EXPECT_EQ(c.keyed ? e["keyframes"] : e["value"], c.opacity);
            } else if (e["id"] == 3) {
                EXPECT_EQ(e["keyframes"].size(), 2u);
            }
        }
    }
    const Outcome both = RunRenderer({"--size", "96x54", "--project", dir / "keyed.json", "--key", "Opacity@1=5", "--set",
                                      "Opacity=80", "-o", dir / "x.png"});
    EXPECT_EQ(both.code, 2);
    EXPECT_FALSE(fs::exists(dir.path / "x.png"));
}

// OpenEXR: tagged as sRGB-encoded values with Rec. 709 primaries; half floats are the float
// render rounded to half (Imath's conversion); the compression asked for, zip by default.
TEST_F(Pipeline, OpenExrTagsHalfFloatsAndCompression) {
    Render(With(kLook, {"--bits", "32", "-o", dir / "full.exr"}));
    Render(With(kLook, {"--bits", "16f", "--compression", "piz", "-o", dir / "half.exr"}));
    EXPECT_EQ(Attribute("full.exr", "compression"), "zip");
    EXPECT_EQ(Attribute("half.exr", "compression"), "piz");
    EXPECT_EQ(Attribute("full.exr", "colorSpace"), "sRGB");
    OIIO::ImageSpec imageSpec;
    ASSERT_TRUE(OpenImageFile(dir / "full.exr", imageSpec));
    const OIIO::ParamValue* chroma = imageSpec.find_attribute("chromaticities");
    ASSERT_NE(chroma, nullptr);
    const float* c = static_cast<const float*>(chroma->data());
    EXPECT_EQ(std::vector<float>(c, c + 8), (std::vector<float>{0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f}));

    const Image<float> full = Read<float>("full.exr");
    const Image<float> half = Read<float>("half.exr");
    EXPECT_EQ(half.fileType, OIIO::TypeDesc::HALF);
    ASSERT_EQ(full.data.size(), half.data.size());
    int inexact = 0;
    for (size_t i = 0; i < full.data.size(); ++i) {
        ASSERT_EQ(half.data[i], static_cast<float>(Imath::half(full.data[i]))) << i;
        inexact += half.data[i] != full.data[i];
    }
    EXPECT_GT(inexact, 0) << "a gradient has values half floats cannot hold";
}

// Lower JPEG quality, further from the exact frame (the PNG of the same render).
TEST_F(Pipeline, JpegQualityIsSettable) {
    const std::vector<std::string> look = {"--size", "320x180", "--set", "Rodaveda Geometry=Polygon", "--set", "Start Color=#ff8800"};
    Render(With(look, {"-o", dir / "exact.png"}));
    Render(With(look, {"--jpeg-quality", "95", "-o", dir / "fine.jpg"}));
    Render(With(look, {"--jpeg-quality", "10", "-o", dir / "coarse.jpg"}));
    const Image<uint8_t> exact = Read<uint8_t>("exact.png"), fine = Read<uint8_t>("fine.jpg"), coarse = Read<uint8_t>("coarse.jpg");
    double fineError = 0, coarseError = 0;
    for (int y = 0; y < exact.height; ++y)
        for (int x = 0; x < exact.width; ++x)
            for (int c = 0; c < 3; ++c) {
                fineError += std::abs(fine.at(x, y, c) - exact.at(x, y, c));
                coarseError += std::abs(coarse.at(x, y, c) - exact.at(x, y, c));
            }
    EXPECT_GT(coarseError, 2 * fineError);
}

// A resumed job renders only what is missing; the farm log names each frame once.
TEST_F(Pipeline, SkipExistingResumesAndPlainProgressLogsEachFrame) {
    Render({"--size", "8x8", "--frames", "2", "-q", "-o", dir / "f.###.png"}); // left by the pre-empted run
    const std::string left = Slurp(dir.path / "f.002.png");
    const Outcome o = RunRenderer({"--size", "8x8", "--frames", "1-3", "--skip-existing", "--progress", "plain", "-o", dir / "f.###.png"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Slurp(dir.path / "f.002.png"), left);
    EXPECT_EQ(Read<uint8_t>("f.001.png").width, 8);
    EXPECT_EQ(Read<uint8_t>("f.003.png").width, 8);
    std::istringstream lines(o.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_EQ(got.size(), 3u) << o.out;
    EXPECT_EQ(got[0].rfind("frame 1 " + (dir / "f.001.png") + " ", 0), 0u) << got[0];
    EXPECT_EQ(got[0].substr(got[0].size() - 3), " ms");
    EXPECT_EQ(got[1], "frame 2 " + (dir / "f.002.png") + " skipped: exists");
    EXPECT_EQ(got[2].rfind("frame 3 " + (dir / "f.003.png") + " ", 0), 0u) << got[2];
    EXPECT_TRUE(o.err.empty()) << o.err;

    const Outcome quiet = RunRenderer({"--size", "8x8", "--frames", "4-5", "-q", "--progress", "plain", "-o", dir / "f.###.png"});
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");
    EXPECT_TRUE(fs::exists(dir.path / "f.005.png"));
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each share, in a folder of its own, holds exactly every third frame of the list from its own
// position on, byte for byte the frames of one run; the shares are disjoint and together the
// list. Negative frames carry their sign.
TEST_F(Pipeline, EachShareRendersExactlyItsFrames) {
    const std::vector<std::string> common = {"--size", "32x18", "--frames", "-3-4,10-16x3", "--set", "Rodaveda Speed=0.5",
                                             "--fps", "12"};
    fs::create_directory(dir.path / "whole");
    Render(With(common, {"-o", dir / "whole/f.%03d.png"}));
    // The list is -3 -2 -1 0 1 2 3 4 10 13 16; share I takes its positions I, I+3, I+6, ...
    const std::vector<std::vector<std::string>> shares = {{"f.-003.png", "f.000.png", "f.003.png", "f.013.png"},
                                                          {"f.-002.png", "f.001.png", "f.004.png", "f.016.png"},
                                                          {"f.-001.png", "f.002.png", "f.010.png"}};
    std::vector<std::string> together;
    for (size_t i = 0; i < shares.size(); ++i) {
        SCOPED_TRACE("share " + std::to_string(i));
        const fs::path folder = dir.path / ("share" + std::to_string(i));
        fs::create_directory(folder);
        Render(With(common, {"--shard", std::to_string(i) + "/3", "-q", "-o", (folder / "f.%03d.png").string()}));
        EXPECT_EQ(Names(folder), shares[i]);
        for (const std::string& name : Names(folder)) {
            EXPECT_EQ(Slurp(folder / name), Slurp(dir.path / "whole" / name)) << name;
            together.push_back(name);
        }
    }
    std::sort(together.begin(), together.end());
    EXPECT_EQ(std::adjacent_find(together.begin(), together.end()), together.end()) << "shares overlap";
    EXPECT_EQ(together, Names(dir.path / "whole"));
    EXPECT_EQ(together.size(), 11u);
    EXPECT_NE(Slurp(dir.path / "whole/f.000.png"), Slurp(dir.path / "whole/f.001.png")) << "frames differ in time";
}

// More shares than frames: a share with none renders nothing, says so, and succeeds.
TEST_F(Pipeline, AShareWithNoFramesWritesNothing) {
    const Outcome o = RunRenderer({"--size", "8x8", "--frames", "7-8", "--shard", "2/3", "-o", dir / "f.#.png"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "share 2 of 3 holds no frames of the 2 listed\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
    const Outcome second = RunRenderer({"--size", "8x8", "--frames", "7-8", "--shard", "1/3", "-q", "-o", dir / "f.#.png"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"f.8.png"});
}

// The farm recipe: half-float EXR shares, one of them re-submitted after a pre-emption left one
// of its frames, resume with --skip-existing into the frames of one run.
TEST_F(Pipeline, HalfFloatSharesResumeWithSkipExisting) {
    const std::vector<std::string> common = {"--size", "24x16", "--frames", "1001-1006", "--fps", "24", "--bits", "16f",
                                             "--set", "Rodaveda Geometry=Ellipse", "--set", "Rodaveda Size=20", "--set", "Rodaveda Speed=2", "--set", "Repeat Mode=Cycle"};
    fs::create_directory(dir.path / "whole");
    fs::create_directory(dir.path / "renders");
    Render(With(common, {"-o", dir / "whole/sh.%04d.exr"}));
    fs::copy_file(dir.path / "whole/sh.1004.exr", dir.path / "renders/sh.1004.exr"); // left by the pre-empted attempt
    const std::string left = Slurp(dir.path / "renders/sh.1004.exr");
    Render(With(common, {"--shard", "0/2", "--skip-existing", "-q", "-o", dir / "renders/sh.%04d.exr"}));
    EXPECT_EQ(Names(dir.path / "renders"),
              (std::vector<std::string>{"sh.1001.exr", "sh.1003.exr", "sh.1004.exr", "sh.1005.exr"}));
    const Outcome o = RunRenderer(With(common, {"--shard", "1/2", "--skip-existing", "--progress", "plain", "-o", dir / "renders/sh.%04d.exr"}));
    ASSERT_EQ(o.code, 0) << o.err;
    std::istringstream lines(o.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_EQ(got.size(), 3u) << o.out;
    EXPECT_EQ(got[0].rfind("frame 1002 ", 0), 0u) << got[0];
    EXPECT_EQ(got[1], "frame 1004 " + (dir / "renders/sh.1004.exr") + " skipped: exists");
    EXPECT_EQ(got[2].rfind("frame 1006 ", 0), 0u) << got[2];
    EXPECT_EQ(Names(dir.path / "renders"), Names(dir.path / "whole"));
    EXPECT_EQ(Slurp(dir.path / "renders/sh.1004.exr"), left);
    // The files carry the time they were written; their pixels are the one run's, half for half.
    for (const std::string name : {"sh.1001.exr", "sh.1002.exr", "sh.1003.exr", "sh.1005.exr", "sh.1006.exr"}) {
        const Image<float> part = Read<float>("renders/" + name), whole = Read<float>("whole/" + name);
        EXPECT_EQ(part.fileType, OIIO::TypeDesc::HALF) << name;
        EXPECT_TRUE(part.data == whole.data) << name;
    }
    EXPECT_FALSE(Read<float>("whole/sh.1001.exr").data == Read<float>("whole/sh.1002.exr").data) << "frames differ in time";
}

// The parameter table for tools, checked against the control list as users see it.
TEST_F(Pipeline, ListParamsAsJsonForTools) {
    const Outcome o = RunRenderer({"--list-params=json"});
    ASSERT_EQ(o.code, 0) << o.err;
    const json list = json::parse(o.out);
    ASSERT_EQ(list.size(), 25u);
    std::map<int, json> byId;
    for (const json& p : list) byId[p["id"].get<int>()] = p;
    EXPECT_EQ(byId[32]["name"], "Rodaveda Speed");
    EXPECT_EQ(byId[32]["index"], 10);
    EXPECT_EQ(byId[32]["kind"], "number");
    EXPECT_EQ(byId[32]["min"], -9999);
    EXPECT_EQ(byId[32]["max"], 9999);
    EXPECT_EQ(byId[32]["default"], 0);
    EXPECT_EQ(byId[24]["kind"], "popup");
    EXPECT_EQ(byId[24]["choices"].size(), 21u); // 26 entries less 5 separators
    // Menu values count the separators: "Add" follows the first one.
    EXPECT_EQ(byId[24]["choices"][4], json({{"index", 6}, {"label", "Add"}}));
    EXPECT_EQ(byId[24]["choices"][20], json({{"index", 26}, {"label", "Dither Only"}}));
    EXPECT_EQ(byId[3]["default"], "50%,50%");
    EXPECT_EQ(byId[5]["default"], "50%,25%");
    EXPECT_EQ(byId[24]["default"], "Normal");
    EXPECT_EQ(byId[25]["kind"], "percent");
    EXPECT_EQ(byId[18]["default"], "#000000");
    EXPECT_EQ(byId[11]["kind"], "integer");
    EXPECT_EQ(byId[2]["keyframes"], false);
    EXPECT_EQ(byId[31]["settable"], false);
    EXPECT_EQ(byId.count(20), 0u) << "the button holds no value";
}

// OpenEXR stores colour premultiplied: a pixel of colour 0.25 at alpha 0.5 is straight 0.5 to
// the effect, so TIFF (straight) shows 0.5 and OpenEXR again 0.25.
TEST_F(Pipeline, PremultipliedInputIsMadeStraight) {
    auto out = OIIO::ImageOutput::create(dir / "in.exr");
    ASSERT_TRUE(out);
    OIIO::ImageSpec imageSpec(2, 2, 4, OIIO::TypeDesc::FLOAT);
    std::vector<float> px;
    for (int i = 0; i < 4; ++i) px.insert(px.end(), {0.25f, 0.125f, 0.0f, 0.5f});
    ASSERT_TRUE(out->open(dir / "in.exr", imageSpec) && out->write_image(OIIO::TypeDesc::FLOAT, px.data()) && out->close());
    Render({"--input", dir / "in.exr", "--set", "Blend Mode=Stencil Alpha", "-o", dir / "out.tif"});
    Render({"--input", dir / "in.exr", "--set", "Blend Mode=Stencil Alpha", "-o", dir / "out.exr"});
    const Image<float> tif = Read<float>("out.tif"), exr = Read<float>("out.exr");
    EXPECT_EQ(std::vector<float>(tif.data.begin(), tif.data.begin() + 4), (std::vector<float>{0.5f, 0.25f, 0.0f, 0.5f}));
    EXPECT_EQ(std::vector<float>(exr.data.begin(), exr.data.begin() + 4), (std::vector<float>{0.25f, 0.125f, 0.0f, 0.5f}));
}

} // namespace

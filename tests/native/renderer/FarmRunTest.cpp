// rodaveda-render as a farm runs it: what tools read from standard output stays whole while
// progress is on, progress lines for farm managers, a sequence carried on past a failed frame,
// and a resumed run that renders again what an earlier run left empty, cut short or foreign.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer_test;
using nlohmann::json;

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Standard output carries exactly the listing, the project or the frame a tool reads, whole;
// the progress lines (one per frame) go to standard error, each naming its frame.
TEST(FarmRun, StandardOutputStaysWholeWithProgressOn) {
    struct Row {
        std::vector<std::string> args;
        const char* out; // what standard output holds: "json" or "png"
        int frames;      // progress lines expected on standard error
    };
    ScratchDir d;
    const std::vector<Row> rows = {
        {{"--controls=json", "--progress", "plain", "--frames", "1-2", "-o", d / "a.#.png"}, "json", 2},
        {{"--controls=json", "--progress", "json", "--frames", "1-3", "-o", d / "b.#.png"}, "json", 3},
        {{"--save-project", "-", "--progress", "plain", "--frames", "1-2", "-o", d / "c.#.png"}, "json", 2},
        {{"--controls", "--progress", "plain", "--frames", "1-2", "-o", d / "e.#.png"}, "text", 2},
        {{"-o", "-", "--progress", "plain"}, "png", 1},
        {{"-o", "-", "--progress", "json"}, "png", 1},
        {{"--list-params=json", "--progress", "plain"}, "json", 0},
    };
    for (const Row& r : rows) {
        std::string shown;
        for (const std::string& a : r.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const Outcome o = RunRenderer(With({"--size", "16x9"}, r.args));
        ASSERT_EQ(o.code, 0) << o.err;
        if (std::string(r.out) == "json") {
            EXPECT_FALSE(json::parse(o.out, nullptr, false).is_discarded()) << o.out;
        } else if (std::string(r.out) == "png") {
            ASSERT_GE(o.out.size(), 8u);
            EXPECT_EQ(o.out.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        } else {
            EXPECT_EQ(o.out.find("frame "), std::string::npos) << o.out;
        }
        const std::vector<std::string> lines = Lines(o.err);
        ASSERT_EQ(lines.size(), static_cast<size_t>(r.frames)) << o.err;
        for (int i = 0; i < r.frames; ++i) {
            const bool jsonLines = std::find(r.args.begin(), r.args.end(), "json") != r.args.end();
            if (jsonLines) {
                const json line = json::parse(lines[i], nullptr, false);
                ASSERT_TRUE(line.is_object()) << lines[i];
                EXPECT_TRUE(line.contains("milliseconds")) << lines[i];
            } else {
                EXPECT_EQ(lines[i].rfind("frame ", 0), 0u) << lines[i];
                EXPECT_EQ(lines[i].substr(lines[i].size() - 3), " ms") << lines[i];
            }
        }
    }
}

// --progress json: one object a line on standard error, in the list's order, a frame kept from
// an earlier run said as skipped; file names with quotes and backslashes come back exact.
TEST(FarmRun, JsonProgressLinesParse) {
    ScratchDir d;
    const fs::path folder = d.path / "sh \"010\" \\ v2";
    fs::create_directory(folder);
    const std::string pattern = (folder / "f.##.png").string();
    const std::vector<std::string> common = {"--size", "16x9", "--set", "Rodaveda Speed=1", "--fps", "4"};
    ASSERT_EQ(RunRenderer(With(common, {"--frames", "2", "-q", "-o", pattern})).code, 0);
    const Outcome o = RunRenderer(With(common, {"--frames", "1-3", "--skip-existing", "--progress", "json", "-o", pattern}));
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "");
    const std::vector<std::string> lines = Lines(o.err);
    ASSERT_EQ(lines.size(), 3u) << o.err;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        const json line = json::parse(lines[i], nullptr, false);
        ASSERT_TRUE(line.is_object());
        EXPECT_EQ(line.at("frame"), i + 1);
        EXPECT_EQ(line.at("file"), (folder / ("f.0" + std::to_string(i + 1) + ".png")).string());
        if (i == 1) {
            EXPECT_EQ(line.at("skipped"), "exists");
            EXPECT_FALSE(line.contains("milliseconds"));
        } else {
            ASSERT_TRUE(line.at("milliseconds").is_number_integer());
            EXPECT_GE(line.at("milliseconds").get<int64_t>(), 0);
        }
    }
}

// A frame that fails stops the run, or with --continue-on-error is named and passed over: the
// rest are written, and the run ends with exit 1 and the list of failed frames.
TEST(FarmRun, ContinueOnErrorRendersTheRemainingFrames) {
    struct Row {
        const char* fault;     // the render that fails, counted from the first frame
        bool carryOn;
        std::vector<int> written;
        const char* says;      // the last line of standard error
    };
    const std::vector<Row> rows = {
        {"checkout_output@2=4", false, {1}, "rodaveda-render: rendering frame 2 failed: host error 4 (PF_Err_OUT_OF_MEMORY)"},
        {"checkout_output@2=4", true, {1, 3, 4}, "1 of 4 frames failed: 2"},
        {"checkout_output@4=4", true, {1, 2, 3}, "1 of 4 frames failed: 4"},
        {"checkout_output=4", true, {}, "4 of 4 frames failed: 1, 2, 3, 4"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.fault) + (r.carryOn ? " carrying on" : ""));
        ScratchDir d;
        std::vector<std::string> args = {"--size", "8x8", "--frames", "1-4", "--fail-host-call", r.fault,
                                         "--progress", "json", "-o", d / "f.#.png"};
        if (r.carryOn) args.push_back("--continue-on-error");
        const Outcome o = RunRenderer(args);
        EXPECT_EQ(o.code, 1) << o.err;
        std::vector<std::string> expected;
        for (int f : r.written) expected.push_back("f." + std::to_string(f) + ".png");
        EXPECT_EQ(d.Entries(), expected);
        const std::vector<std::string> lines = Lines(o.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(r.says), std::string::npos) << o.err;
        // Every frame that failed is said once with its reason, and in the progress lines.
        for (int f = 1; f <= 4; ++f) {
            if (std::find(r.written.begin(), r.written.end(), f) != r.written.end() || !r.carryOn) continue;
            const std::string message = "rodaveda-render: rendering frame " + std::to_string(f) + " failed";
            EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
            bool listed = false;
            for (const std::string& line : lines) {
                const json entry = json::parse(line, nullptr, false);
                if (entry.is_object() && entry.at("frame") == f) listed = entry.contains("error");
            }
            EXPECT_TRUE(listed) << "frame " << f << "\n" << o.err;
        }
    }
    ScratchDir d;
    const Outcome single = RunRenderer({"--size", "8x8", "--continue-on-error", "-o", d / "f.png"});
    EXPECT_EQ(single.code, 2);
    EXPECT_NE(single.err.find("--continue-on-error"), std::string::npos) << single.err;
}

// A resumed run keeps a file that is this run's frame and renders again one that is empty, cut
// short, no image, another size or from another project: afterwards every frame holds this
// run's pixels.
TEST(FarmRun, SkipExistingRendersAgainWhatIsNotThisRunsFrame) {
    ScratchDir d;
    const std::vector<std::string> look = {"--size", "40x24", "--set", "Rodaveda Geometry=Ellipse", "--set", "Start Color=#ff8800",
                                           "--fps", "24"};
    fs::create_directory(d.path / "whole");
    ASSERT_EQ(RunRenderer(With(look, {"--frames", "1-2", "--bits", "16f", "-q", "-o", d / "whole/f.#.exr"})).code, 0);
    ASSERT_EQ(RunRenderer(With(look, {"--frames", "1-2", "-q", "-o", d / "whole/f.#.png"})).code, 0);
    ASSERT_EQ(RunRenderer(With(look, {"--frames", "1-2", "-q", "-o", d / "whole/f.#.tif"})).code, 0);
    const std::vector<std::string> other = {"--size", "40x24", "--set", "Rodaveda Geometry=Ellipse", "--set",
                                            "Start Color=#00ff88", "--fps", "24"};
    ASSERT_EQ(RunRenderer(With(other, {"--frames", "2", "-q", "-o", d / "other.#.png"})).code, 0);
    ASSERT_EQ(RunRenderer({"--size", "20x12", "--set", "Rodaveda Geometry=Ellipse", "--set", "Start Color=#ff8800", "--fps", "24",
                           "--frames", "2", "-q", "-o", d / "small.#.png"})
                  .code,
              0);

    struct Row {
        const char* name;
        const char* ext;
        std::function<void(const fs::path&)> leave; // what the earlier run left as frame 2
        const char* reason;                         // in the warning; empty: kept
    };
    const auto cut = [&](const char* ext) {
        return [&d, ext](const fs::path& p) {
            const std::string whole = Slurp(d.path / "whole" / (std::string("f.2.") + ext));
            std::ofstream(p, std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
        };
    };
    const std::vector<Row> rows = {
        {"this run's frame", "png", [&](const fs::path& p) { fs::copy_file(d.path / "whole/f.2.png", p); }, ""},
        {"this run's EXR frame", "exr", [&](const fs::path& p) { fs::copy_file(d.path / "whole/f.2.exr", p); }, ""},
        {"empty", "png", [](const fs::path& p) { std::ofstream(p) << ""; }, "empty"},
        {"not an image", "png", [](const fs::path& p) { std::ofstream(p) << "made by the pre-empted run"; }, "cannot be read"},
        {"cut short PNG", "png", cut("png"), "damaged"},
        {"cut short EXR", "exr", cut("exr"), "damaged"},
        {"cut short TIFF", "tif", cut("tif"), "damaged"},
        {"another project", "png", [&](const fs::path& p) { fs::copy_file(d.path / "other.2.png", p); }, "another project"},
        {"another size", "png", [&](const fs::path& p) { fs::copy_file(d.path / "small.2.png", p); }, "20x12, not 40x24"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScratchDir run;
        const fs::path left = run.path / (std::string("f.2.") + r.ext);
        r.leave(left);
        struct stat before {};
        ASSERT_EQ(stat(left.c_str(), &before), 0);
        const std::string leftBytes = Slurp(left);
        std::vector<std::string> args = With(look, {"--frames", "1-3", "--skip-existing", "--progress", "plain", "-o",
                                                     run / (std::string("f.#.") + r.ext)});
        if (std::string(r.ext) == "exr") args = With(args, {"--bits", "16f"});
        const Outcome o = RunRenderer(args);
        ASSERT_EQ(o.code, 0) << o.err;
        const std::vector<std::string> lines = Lines(o.out);
        ASSERT_EQ(lines.size(), 3u) << o.out;
        struct stat after {};
        ASSERT_EQ(stat(left.c_str(), &after), 0);
        if (std::string(r.reason).empty()) {
            EXPECT_EQ(lines[1], "frame 2 " + left.string() + " skipped: exists");
            EXPECT_EQ(after.st_ino, before.st_ino) << "a kept frame is not written again";
            EXPECT_EQ(Slurp(left), leftBytes);
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(lines[1].rfind("frame 2 " + left.string() + " ", 0), 0u) << lines[1];
            EXPECT_EQ(lines[1].substr(lines[1].size() - 3), " ms") << lines[1];
            EXPECT_NE(o.err.find("warning: frame 2: \"" + left.string() + "\" is rendered again"), std::string::npos) << o.err;
            EXPECT_NE(o.err.find(r.reason), std::string::npos) << o.err;
            // The frame now holds this run's pixels, as the uninterrupted run wrote them.
            Image<float> now, whole;
            ASSERT_TRUE(ReadImage(left.string(), now));
            ASSERT_TRUE(ReadImage((d.path / "whole" / (std::string("f.2.") + r.ext)).string(), whole));
            EXPECT_EQ(now.width, 40);
            EXPECT_TRUE(now.data == whole.data);
        }
    }
}

} // namespace

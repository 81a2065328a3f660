// The renderer's listings as tools read them: the controls and the parameter list fit together,
// machine-readable output stays alone on stdout, and what the renderer warns about is said on
// stderr beside a render that goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer_test;
using nlohmann::json;

// Every popup value --controls=json reports finds its label among the listed choices by
// "index", and the label it carries is that one; "index" is the position in both.
TEST(Listings, ControlsValuesMapToListedChoices) {
    const Outcome list = RunRenderer({"--list-params=json"});
    ASSERT_EQ(list.code, 0) << list.err;
    std::map<int, json> byIndex;
    for (const json& p : json::parse(list.out)) byIndex[p["index"].get<int>()] = p;
    struct Case {
        std::vector<std::string> sets;
        std::map<std::string, std::string> labels; // parameter name -> label expected
    };
    const std::vector<Case> cases = {
        {{}, {{"Rodaveda Geometry", "Linear"}, {"Blend Mode", "Normal"}, {"Repeat Mode", "Constant"}}},
        {{"Blend Mode=Add", "Geometry=Angular"}, {{"Blend Mode", "Add"}, {"Rodaveda Geometry", "Angular"}}},
        {{"Blend Mode=26", "Interpolation=HSV CCW"}, {{"Blend Mode", "Dither Only"}, {"Interpolation", "HSV CCW"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--controls=json"};
        for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
        const Outcome o = RunRenderer(args);
        ASSERT_EQ(o.code, 0) << o.err;
        size_t popups = 0;
        const json controls = json::parse(o.out);
        for (const json& p : controls["params"]) {
            const json& listed = byIndex[p["index"].get<int>()];
            if (listed.is_null()) continue; // groups and buttons hold no value
            EXPECT_EQ(listed["name"], p["name"]);
            if (listed["kind"] != "popup") {
                EXPECT_FALSE(p.contains("label")) << p;
                continue;
            }
            ++popups;
            const auto choice = std::find_if(listed["choices"].begin(), listed["choices"].end(),
                                             [&](const json& ch) { return ch["index"] == p["value"]; });
            ASSERT_NE(choice, listed["choices"].end()) << p;
            EXPECT_EQ((*choice)["label"], p["label"]);
            if (const auto want = c.labels.find(p["name"]); want != c.labels.end()) {
                EXPECT_EQ(p["label"], want->second);
            }
        }
        EXPECT_EQ(popups, 7u); // Geometry, Coord Mode, Direction, Repeat, Falloff, Interpolation, Blend Mode
    }
}

// What tools parse is the whole of stdout; warnings and refusals go to stderr.
TEST(Listings, MachineReadableOutputIsAloneOnStdout) {
    const std::vector<std::vector<std::string>> commands = {
        {"--list-params=json"},
        {"--controls=json", "--set", "Opacity=0.5", "--set", "Geometry=Polygon", "--set", "Form Divisions=3"},
        {"--controls=json", "-q", "--set", "Form Divisions=3"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.back());
        const Outcome o = RunRenderer(args);
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_TRUE(json::accept(o.out)) << o.out;
    }
    const Outcome warned = RunRenderer(commands[1]);
    EXPECT_NE(warned.err.find("warning: \"Opacity=0.5\" sets 0.5 %, not 50 %"), std::string::npos) << warned.err;
    EXPECT_NE(warned.err.find("warning: \"Form Divisions\" is hidden"), std::string::npos) << warned.err;
    EXPECT_TRUE(RunRenderer(commands[2]).err.empty()) << "-q prints errors only";
}

// Misspelt options, names and choices are refused (exit 2) with the nearest right ones.
TEST(Listings, MisspeltWordsGetTheNearest) {
    struct Case {
        std::vector<std::string> args;
        const char* mustSay;
    };
    const Case cases[] = {
        {{"--thread", "2", "--controls"}, "--thread is no option (did you mean \"--threads\"?)"},
        {{"--sze=10x10", "--controls"}, "--sze is no option (did you mean \"--size\"?)"},
        {{"--set", "Geomtry=Polygon", "--controls"}, "no parameter named \"Geomtry\" (did you mean \"Geometry\"?)"},
        {{"--set", "Repeat Mode=Miror", "--controls"}, "(did you mean \"Mirror\"?)"},
        {{"--set", "End Color=cornflowerblu", "--controls"}, "(did you mean \"cornflowerblue\"?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Outcome o = RunRenderer(c.args);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(c.mustSay), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

// One line: the program's version and the commit it was built from (or "unknown").
TEST(Listings, VersionNamesTheCommit) {
    const Outcome o = RunRenderer({"--version"});
    ASSERT_EQ(o.code, 0) << o.err;
    // "rodaveda-render MAJOR.MINOR.BUG (Lumora Rodaveda, commit NAME)\n", NAME without spaces or ')'.
    // (Read by hand: GCC 12's std::regex warns under the sanitizers' optimisation.)
    unsigned major = 0, minor = 0, bug = 0;
    int versionEnd = 0;
    ASSERT_EQ(std::sscanf(o.out.c_str(), "rodaveda-render %u.%u.%u%n", &major, &minor, &bug, &versionEnd), 3) << o.out;
    const std::string rest = o.out.substr(static_cast<size_t>(versionEnd));
    const std::string lead = " (Lumora Rodaveda, commit ";
    ASSERT_EQ(rest.compare(0, lead.size(), lead), 0) << o.out;
    ASSERT_GE(rest.size(), lead.size() + 3) << o.out;
    EXPECT_EQ(rest.substr(rest.size() - 2), ")\n") << o.out;
    const std::string commit = rest.substr(lead.size(), rest.size() - lead.size() - 2);
    EXPECT_FALSE(commit.empty());
    EXPECT_EQ(commit.find_first_of(" )\n"), std::string::npos) << o.out;
}

} // namespace

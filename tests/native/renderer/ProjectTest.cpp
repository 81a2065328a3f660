// Project files: values keyed by the parameters' persistent ids, read back exactly, and every
// kind of damaged or foreign file refused with the entry named.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "embedded_host/EffectModule.h"
#include "embedded_host/Session.h"
#include "hostapi/FixedPoint.h"
#include "renderer/Project.h"

namespace {

using namespace renderer;
using rodaveda::kParamTable;

std::string Doc(const std::string& parameters, const std::string& version = "1") {
    return R"({"format": "lumora-rodaveda-project", "version": )" + version + R"(, "parameters": [)" + parameters + "]}";
}

bool Has(const Project& p, int32_t id) {
    for (const ProjectEntry& e : p.entries)
        if (e.id == id) return true;
    return false;
}

// The entry of `id`; a missing one fails the test and reads as an empty entry.
const ProjectEntry& Find(const Project& p, int32_t id) {
    static const ProjectEntry none;
    for (const ProjectEntry& e : p.entries)
        if (e.id == id) return e;
    ADD_FAILURE() << "no entry for id " << id;
    return none;
}

// One value of every kind, in the file's forms, lands in the host's encoding (worked by hand:
// 16.16 fixed point is value * 65536; popups count from 1 in their label list).
TEST(Project, EveryKindReadsIntoTheHostsEncoding) {
    const std::string text = Doc(R"J(
        {"id": 1, "name": "Rodaveda Geometry", "value": "Polygon"},
        {"id": 3, "name": "Rodaveda Center", "value": [100.5, -20]},
        {"id": 6, "name": "Rodaveda Rotation", "value": -90.25},
        {"id": 7, "name": "Rodaveda Size", "value": 123.456},
        {"id": 11, "name": "Form Points", "value": 7},
        {"id": 16, "name": "Start Color", "value": "#FF8001"},
        {"id": 28, "name": "Dither (8-bit)", "value": true},
        {"id": 31, "name": "Points Live", "value": true},
        {"id": 24, "name": "Blend Mode", "value": "Dither Only"},
        {"id": 32, "name": "Rodaveda Speed", "keyframes": [{"time": 0, "value": 0}, {"time": 2.5, "value": -1.5}]},
        {"id": 18, "name": "End Color", "keyframes": [{"time": 0.5, "value": "#0a0b0c"}, {"time": 1.75, "value": "#c0b0a0"}]},
        {"id": 5, "name": "Rodaveda End", "keyframes": [{"time": 0, "value": [1, 2]}, {"time": 3, "value": [-4.5, 8]}]})J");
    Project p;
    std::string error;
    ASSERT_TRUE(ParseProject(text, kParamTable, p, error)) << error;
    ASSERT_EQ(p.entries.size(), 12u);
    EXPECT_EQ(Find(p, 1).value.integer, 4);
    EXPECT_EQ(Find(p, 3).value.fixedX, 6586368);
    EXPECT_EQ(Find(p, 3).value.fixedY, -1310720);
    EXPECT_EQ(Find(p, 6).value.fixedX, -5914624);
    EXPECT_EQ(Find(p, 7).value.number, 123.456);
    EXPECT_EQ(Find(p, 11).value.integer, 7);
    EXPECT_EQ(Find(p, 16).value.color.red, 255);
    EXPECT_EQ(Find(p, 16).value.color.green, 128);
    EXPECT_EQ(Find(p, 16).value.color.blue, 1);
    EXPECT_EQ(Find(p, 28).value.integer, 1);
    EXPECT_EQ(Find(p, 31).value.integer, 1);
    EXPECT_EQ(Find(p, 24).value.integer, 26);
    const ProjectEntry& speed = Find(p, 32);
    ASSERT_EQ(speed.keyframes.size(), 2u);
    EXPECT_EQ(speed.keyframes[1].seconds, 2.5);
    EXPECT_EQ(speed.keyframes[1].value.number, -1.5);
    const ProjectEntry& endColor = Find(p, 18);
    ASSERT_EQ(endColor.keyframes.size(), 2u);
    EXPECT_EQ(endColor.keyframes[0].seconds, 0.5);
    EXPECT_EQ(endColor.keyframes[1].value.color.red, 0xc0);
    EXPECT_EQ(endColor.keyframes[1].value.color.blue, 0xa0);
    const ProjectEntry& end = Find(p, 5);
    ASSERT_EQ(end.keyframes.size(), 2u);
    EXPECT_EQ(end.keyframes[1].value.fixedX, -294912); // -4.5 * 65536

    // Written and read again: the same record, value for value, every keyframe's time and value.
    Project again;
    ASSERT_TRUE(ParseProject(ProjectJson(p, kParamTable, "test", true), kParamTable, again, error)) << error;
    ASSERT_EQ(again.entries.size(), p.entries.size());
    const auto expectSame = [](const ProjectValue& a, const ProjectValue& b) {
        EXPECT_EQ(a.integer, b.integer);
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.fixedX, b.fixedX);
        EXPECT_EQ(a.fixedY, b.fixedY);
        EXPECT_EQ(a.color.alpha, b.color.alpha);
        EXPECT_EQ(a.color.red, b.color.red);
        EXPECT_EQ(a.color.green, b.color.green);
        EXPECT_EQ(a.color.blue, b.color.blue);
    };
    for (size_t i = 0; i < p.entries.size(); ++i) {
        const ProjectEntry &a = p.entries[i], &b = again.entries[i];
        SCOPED_TRACE("id " + std::to_string(a.id));
        EXPECT_EQ(a.id, b.id);
        expectSame(a.value, b.value);
        ASSERT_EQ(a.keyframes.size(), b.keyframes.size());
        for (size_t k = 0; k < a.keyframes.size(); ++k) {
            EXPECT_EQ(a.keyframes[k].seconds, b.keyframes[k].seconds) << "keyframe " << k;
            expectSame(a.keyframes[k].value, b.keyframes[k].value);
        }
    }
}

// Each error names the entry (position, id, parameter) and says what is wrong; nothing loads.
TEST(Project, DamagedFilesAreRefusedNamingTheEntry) {
    struct Case {
        std::string text;
        std::vector<const char*> mustSay;
    };
    const std::vector<Case> cases = {
        {"{", {"not JSON"}},
        {"[]", {"not a project"}},
        {R"({"format": "other", "version": 1, "parameters": []})", {"not a project"}},
        {Doc("", "2"), {"format version 2 is newer", "(1)"}},
        {Doc("", "0"), {"\"version\""}},
        {Doc("", "\"1\""), {"\"version\""}},
        {R"({"format": "lumora-rodaveda-project", "version": 1})", {"\"parameters\" must be a list"}},
        {R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [], "extra": 1})", {"unknown field \"extra\""}},
        // The layer the values were made on, and the start frame: whole numbers, the layer within the
        // sides the renderer opens.
        {R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [], "layer": {"width": 0, "height": 9}})",
         {"\"layer\"", "from 1 to 30000"}},
        {R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [], "layer": {"width": 30001, "height": 9}})",
         {"\"layer\""}},
        {R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [], "layer": {"width": 16, "height": 9.5}})",
         {"\"layer\""}},
        {R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [], "layer": {"width": 16}})", {"\"layer\""}},
        {R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [], "layer": [16, 9]})", {"\"layer\""}},
        {R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [],
             "layer": {"width": 16, "height": 9, "depth": 8}})", {"\"layer\""}},
        {R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [], "startFrame": 1.5})", {"\"startFrame\""}},
        {R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [], "startFrame": 2147483648})",
         {"\"startFrame\"", "2147483647"}},
        {Doc(R"({"id": 99, "value": 1})"), {"entry 1 (id 99)", "names no parameter"}},
        {Doc(R"({"id": 1, "value": "Linear"}, {"id": 1, "value": "Ellipse"})"), {"entry 2 (id 1, \"Rodaveda Geometry\")", "already"}},
        {Doc(R"({"value": 1})"), {"entry 1", "no whole-number \"id\""}},
        {Doc(R"("Opacity")"), {"entry 1", "not an object"}},
        {Doc(R"({"id": 25, "value": 150})"), {"entry 1 (id 25, \"Opacity\")", "150", "from 0 to 100"}},
        {Doc(R"({"id": 25, "value": "50"})"), {"(id 25, \"Opacity\")", "takes a number"}},
        {Doc(R"({"id": 1, "value": "Triangle"})"), {"(id 1, \"Rodaveda Geometry\")", "\"Triangle\"", "\"Ellipse\""}},
        {Doc(R"({"id": 24, "value": "(-"})"), {"(id 24, \"Blend Mode\")", "one of"}},
        {Doc(R"({"id": 3, "value": [1]})"), {"(id 3, \"Rodaveda Center\")", "[x, y]"}},
        {Doc(R"({"id": 3, "value": [1, 40000]})"), {"(id 3, \"Rodaveda Center\")", "-32768 to 32767"}},
        {Doc(R"({"id": 11, "value": 7.5})"), {"(id 11, \"Form Points\")", "whole number from 2 to 64"}},
        {Doc(R"({"id": 16, "value": "#12345"})"), {"(id 16, \"Start Color\")", "#rrggbb"}},
        {Doc(R"({"id": 28, "value": 1})"), {"(id 28, \"Dither (8-bit)\")", "true or false"}},
        {Doc(R"({"id": 20, "value": 1})"), {"(id 20, \"Swap Colors\")", "holds no value"}},
        {Doc(R"({"id": 13, "value": 1})"), {"(id 13, \"Rodaveda\")", "holds no value"}},
        {Doc(R"({"id": 7})"), {"(id 7, \"Rodaveda Size\")", "either \"value\" or \"keyframes\""}},
        {Doc(R"({"id": 7, "value": 5, "keyframes": []})"), {"(id 7, \"Rodaveda Size\")", "either"}},
        {Doc(R"({"id": 7, "valeu": 5})"), {"unknown field \"valeu\""}},
        {Doc(R"({"id": 2, "keyframes": [{"time": 0, "value": "Two Points"}]})"), {"(id 2, \"Coord Mode\")", "cannot be keyframed"}},
        {Doc(R"({"id": 7, "keyframes": [{"time": 1, "value": 5}, {"time": 1, "value": 6}]})"), {"keyframe 2", "not later"}},
        {Doc(R"({"id": 7, "keyframes": [{"time": 1, "value": 0}]})"), {"keyframe 1", "from 1 to 92682"}},
        {Doc(R"({"id": 7, "keyframes": [{"value": 5}]})"), {"keyframe 1", "time"}},
        {Doc(R"({"id": 7, "keyframes": []})"), {"one or more"}},
        // A number of 300 digits is shown short.
        {Doc(R"({"id": 25, "value": 1e300})"), {"(id 25, \"Opacity\")", "1e+300"}},
        // Beyond what a double holds: refused as text, not thrown out of the reader.
        {Doc(R"({"id": 8, "value": 1e400})"), {"not JSON", "1e400"}},
        {Doc(R"({"id": 7, "keyframes": [{"time": -1e999, "value": 5}]})"), {"not JSON", "-1e999"}},
        // Megabytes of brackets: refused while reading, before anything walks them recursively.
        {Doc(R"({"id": 3, "value": )" + std::string(1000000, '[') + std::string(1000000, ']') + "}"), {"nested"}},
        {std::string(1000000, '[') + std::string(1000000, ']'), {"nested"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        Project p;
        std::string error;
        EXPECT_FALSE(ParseProject(c.text, kParamTable, p, error));
        for (const char* text : c.mustSay) EXPECT_NE(error.find(text), std::string::npos) << error;
        EXPECT_LT(error.size(), 400u) << error;
    }
}

// Values are found by id: a file whose names no longer match (a control renamed, or moved)
// loads exactly as before.
TEST(Project, EntriesAreFoundByIdNotByNameOrPosition) {
    std::array<rodaveda::ParamRow, rodaveda::PARAM_COUNT> renamed = kParamTable;
    renamed[rodaveda::PARAM_SIZE].name = "Gradient Length";
    renamed[rodaveda::PARAM_OPACITY].name = "Mix";
    std::swap(renamed[rodaveda::PARAM_SIZE].index, renamed[rodaveda::PARAM_OFFSET].index);
    const std::string text = Doc(R"({"id": 7, "name": "Rodaveda Size", "value": 250},
                                    {"id": 25, "name": "Opacity", "value": 40},
                                    {"id": 9, "name": "Wrong Name Entirely", "value": -1.25})");
    Project p;
    std::string error;
    ASSERT_TRUE(ParseProject(text, renamed, p, error)) << error;
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(Find(p, 7).value.number, 250);
    EXPECT_EQ(Find(p, 25).value.number, 40);
    EXPECT_EQ(Find(p, 9).value.number, -1.25);
    // Written with the new table, the entries carry the new names for people, the same ids.
    const std::string written = ProjectJson(p, renamed, "test", false);
    EXPECT_NE(written.find(R"({"id":7,"name":"Gradient Length","value":250.0})"), std::string::npos) << written;
    EXPECT_NE(written.find(R"({"id":25,"name":"Mix","value":40.0})"), std::string::npos) << written;
}

// Points and angles enter the host's 16.16 encoding by the project's one fixed-point rule, the
// same the effect stores computed points with: floor(v * 65536 + 0.5), halves rounding up, over
// the whole signed 32-bit range. Expected values worked by hand from the steps of 1/65536.
TEST(Project, FixedPointValuesRoundAsTheEffectStoresThem) {
    struct Case {
        const char* text; // the value as the file holds it
        PF_Fixed fixed;
    };
    const Case cases[] = {
        {"7.62939453125e-06", 1},                          // half a step up
        {"-7.62939453125e-06", 0},                         // half a step down rounds up to 0
        {"-2.288818359375e-05", -1},                       // -1.5 steps
        {"3.814697265625e-05", 3},                         // 2.5 steps
        {"-100.25", -6569984},
        {"-32768", -2147483647 - 1},                       // the bottom of the range
        {"-32767.99999237060546875", -2147483647},         // half a step above the bottom
        {"32767.99997711181640625", 2147483647},           // half a step below the top rounds up to it
        {"32767.9999847412109375", 2147483647},            // the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string v = c.text;
        Project p;
        std::string error;
        ASSERT_TRUE(ParseProject(Doc(R"({"id": 6, "value": )" + v + R"(}, {"id": 3, "value": [0, )" + v + "]}"),
                                 kParamTable, p, error))
            << error;
        EXPECT_EQ(Find(p, 6).value.fixedX, c.fixed);
        EXPECT_EQ(Find(p, 3).value.fixedY, c.fixed);
        EXPECT_EQ(FixedFromDouble(std::strtod(c.text, nullptr)), c.fixed); // the effect's own rule agrees

        // Written and read again: the same steps.
        Project again;
        ASSERT_TRUE(ParseProject(ProjectJson(p, kParamTable, "test", false), kParamTable, again, error)) << error;
        EXPECT_EQ(Find(again, 6).value.fixedX, c.fixed);
        EXPECT_EQ(Find(again, 3).value.fixedY, c.fixed);
    }
    // Just beyond either end the value has no encoding and is refused, not saturated.
    for (const char* beyond : {"32768", "-32768.0000001"}) {
        Project p;
        std::string error;
        EXPECT_FALSE(ParseProject(Doc(std::string(R"({"id": 6, "value": )") + beyond + "}"), kParamTable, p, error))
            << beyond;
    }
}

struct ProjectSession : ::testing::Test {
    embedded_host::HostSession session;
    void SetUp() override {
        session.layerWidth = 640;
        session.layerHeight = 360;
        embedded_host::InitSession(session, embedded_host::LinkedEffect());
        ASSERT_EQ(embedded_host::RunGlobalSetup(session), PF_Err_NONE);
        ASSERT_EQ(embedded_host::RunParamsSetup(session), PF_Err_NONE);
    }
    PF_ParamDef& Param(const char* name) { return *embedded_host::FindParam(session, name); }
};

// The seam: the session's set holds every value parameter once (no groups, no button), with
// the values the host's records hold; storing a project writes exactly those records, the
// hidden "Points Live" included, and leaves the others alone.
TEST_F(ProjectSession, StoredValuesGoInAndComeOutAsTheHostHoldsThem) {
    Project before = ReadSessionProject(session);
    EXPECT_EQ(before.entries.size(), 25u); // 32 added parameters less 3 groups, 3 group ends and the button
    EXPECT_FALSE(Has(before, 20));
    EXPECT_FALSE(Has(before, 13));
    EXPECT_EQ(Find(before, 3).value.fixedX, 320 * 65536); // the centre: 50 % of 640 pixels

    const std::string text = Doc(R"({"id": 31, "value": true}, {"id": 2, "value": "Two Points"},
                                    {"id": 4, "value": [10, 20]}, {"id": 17, "value": 12.5})");
    Project p;
    std::string error;
    ASSERT_TRUE(ParseProject(text, kParamTable, p, error)) << error;
    ASSERT_TRUE(ApplyProjectToSession(p, session, error)) << error;
    EXPECT_EQ(Param("Points Live").u.bd.value, 1);
    EXPECT_EQ(Param("Coord Mode").u.pd.value, 2);
    EXPECT_EQ(Param("Rodaveda Start").u.td.x_value, 10 * 65536);
    EXPECT_EQ(Param("Rodaveda Start").u.td.y_value, 20 * 65536);
    EXPECT_EQ(Param("Start Opacity").u.fs_d.value, 12.5);
    // Stored, not changed by a user: the centre and rotation were not converted from the points.
    EXPECT_EQ(Param("Rodaveda Center").u.td.x_value, 320 * 65536);
    EXPECT_EQ(Param("Rodaveda Rotation").u.ad.value, 180 * 65536);

    const Project after = ReadSessionProject(session);
    EXPECT_EQ(Find(after, 31).value.integer, 1);
    EXPECT_EQ(Find(after, 4).value.fixedY, 20 * 65536);
    EXPECT_EQ(Find(after, 17).value.number, 12.5);
    EXPECT_EQ(Find(after, 7).value.number, Find(before, 7).value.number);
}

// A session the effect left with points at the top of the host's 16.16 range (a centre at the
// far corner converted from a large size to two points) is saved, and the saved project loads
// again to the same values. The top of the range is 2147483647 / 65536 = 32767.99998474121.
TEST_F(ProjectSession, ASavedSessionLoadsAgainWhateverPointsTheEffectPlaced) {
    PF_ParamDef center = Param("Rodaveda Center");
    center.u.td.x_value = center.u.td.y_value = 32767 * 65536;
    ASSERT_EQ(embedded_host::ChangeParamAsUser(session, embedded_host::FindParamIndex(session.store, "Rodaveda Center"),
                                               center), PF_Err_NONE);
    PF_ParamDef size = Param("Rodaveda Size");
    size.u.fs_d.value = 30000;
    ASSERT_EQ(embedded_host::ChangeParamAsUser(session, embedded_host::FindParamIndex(session.store, "Rodaveda Size"), size),
              PF_Err_NONE);
    PF_ParamDef mode = Param("Coord Mode");
    mode.u.pd.value = 2; // "Two Points": the effect places the start and end from the centre and size
    ASSERT_EQ(embedded_host::ChangeParamAsUser(session, embedded_host::FindParamIndex(session.store, "Coord Mode"), mode),
              PF_Err_NONE);
    const Project saved = ReadSessionProject(session);
    ASSERT_EQ(Find(saved, 2).value.integer, 2);
    bool atTop = false;
    for (int32_t id : {4, 5}) atTop = atTop || Find(saved, id).value.fixedX == 2147483647 || Find(saved, id).value.fixedY == 2147483647;
    ASSERT_TRUE(atTop) << "the case needs a point at the top of the range";

    for (bool indented : {true, false}) {
        Project loaded;
        std::string error;
        ASSERT_TRUE(ParseProject(ProjectJson(saved, kParamTable, "test", indented), kParamTable, loaded, error)) << error;
        for (int32_t id : {4, 5}) {
            EXPECT_EQ(Find(loaded, id).value.fixedX, Find(saved, id).value.fixedX) << id;
            EXPECT_EQ(Find(loaded, id).value.fixedY, Find(saved, id).value.fixedY) << id;
        }
    }
    // Both ends of the range as a file gives them, and just beyond.
    Project p;
    std::string error;
    ASSERT_TRUE(ParseProject(Doc(R"({"id": 3, "value": [32767.99998474121, -32768]}, {"id": 6, "value": 32767.99998474121})"),
                             kParamTable, p, error)) << error;
    EXPECT_EQ(Find(p, 3).value.fixedX, 2147483647);
    EXPECT_EQ(Find(p, 3).value.fixedY, -2147483647 - 1);
    EXPECT_EQ(Find(p, 6).value.fixedX, 2147483647);
    EXPECT_FALSE(ParseProject(Doc(R"({"id": 3, "value": [32768, 0]})"), kParamTable, p, error));
    EXPECT_FALSE(ParseProject(Doc(R"({"id": 6, "value": -32768.00001})"), kParamTable, p, error));
}

// Two points at opposite corners of the host's range turned back into a size give their whole
// distance, beyond the 30000 a user may type: the saved session loads again with that size. The
// distance from (-32768, -32768) to (32767, 32767) is 65535 * sqrt 2 = 92680.48; no two points
// lie further apart than the range's diagonal, 65536 * sqrt 2 = 92681.90.
TEST_F(ProjectSession, ASizeTheEffectMadeFromTwoPointsLoadsAgain) {
    const auto change = [&](const char* name, auto set) {
        PF_ParamDef def = Param(name);
        set(def);
        ASSERT_EQ(embedded_host::ChangeParamAsUser(session, embedded_host::FindParamIndex(session.store, name), def),
                  PF_Err_NONE) << name;
    };
    change("Coord Mode", [](PF_ParamDef& d) { d.u.pd.value = 2; });
    change("Rodaveda Start", [](PF_ParamDef& d) { d.u.td.x_value = d.u.td.y_value = -32768 * 65536; });
    change("Rodaveda End", [](PF_ParamDef& d) { d.u.td.x_value = d.u.td.y_value = 32767 * 65536; });
    change("Coord Mode", [](PF_ParamDef& d) { d.u.pd.value = 1; }); // back to a size
    const Project saved = ReadSessionProject(session);
    EXPECT_NEAR(Find(saved, 7).value.number, 65535.0 * std::sqrt(2.0), 1e-6);

    Project loaded;
    std::string error;
    ASSERT_TRUE(ParseProject(ProjectJson(saved, kParamTable, "test", false), kParamTable, loaded, error)) << error;
    EXPECT_EQ(Find(loaded, 7).value.number, Find(saved, 7).value.number);
    // Beyond any two points' distance, and below the least size, is still no size.
    EXPECT_FALSE(ParseProject(Doc(R"({"id": 7, "value": 92682.5})"), kParamTable, loaded, error));
    EXPECT_NE(error.find("from 1 to 92682"), std::string::npos) << error;
    EXPECT_FALSE(ParseProject(Doc(R"({"id": 7, "value": 0.5})"), kParamTable, loaded, error));
}

// Keyframes go into the host's store with their times, exactly as the file gives them, and come
// out again as keyframes; in between the host interpolates (worked by hand: Opacity 0 at 0 s to
// 100 at 2 s is 25 at 0.5 s; Center (0, 0) at 1 s to (100, 50) at 3 s is (50, 25) at 2 s; a popup
// holds the earlier key). Loading tells the effect nothing.
TEST_F(ProjectSession, KeyframesGoInAndComeOutWithTheirTimes) {
    const std::string text = Doc(R"({"id": 25, "keyframes": [{"time": 0, "value": 0}, {"time": 2, "value": 100}]},
        {"id": 3, "keyframes": [{"time": 1, "value": [0, 0]}, {"time": 3, "value": [100, 50]}]},
        {"id": 23, "keyframes": [{"time": 0, "value": "Cycle"}, {"time": 1, "value": "Mirror"}]})");
    Project p;
    std::string error;
    ASSERT_TRUE(ParseProject(text, kParamTable, p, error)) << error;
    const size_t callsBefore = session.log.calls.size();
    ASSERT_TRUE(ApplyProjectToSession(p, session, error)) << error;
    EXPECT_EQ(session.log.calls.size(), callsBefore);
    EXPECT_TRUE(session.messages.empty());

    const embedded_host::ParamStore& store = session.store;
    const int32_t opacity = embedded_host::FindParamIndex(store, "Opacity");
    const int32_t center = embedded_host::FindParamIndex(store, "Rodaveda Center");
    const int32_t repeat = embedded_host::FindParamIndex(store, "Repeat Mode");
    struct Case { int32_t index; double seconds; double expectX; double expectY; };
    const Case cases[] = {
        {opacity, 0, 0, 0}, {opacity, 0.5, 25, 0}, {opacity, 5, 100, 0},
        {center, 0, 0, 0}, {center, 2, 50, 25}, {center, 3, 100, 50},
        {repeat, 0.99, 1, 0}, {repeat, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " at " + std::to_string(c.seconds));
        const PF_ParamDef v = embedded_host::ParamAt(store, c.index, c.seconds);
        if (c.index == opacity) {
            EXPECT_DOUBLE_EQ(v.u.fs_d.value, c.expectX);
        } else if (c.index == repeat) {
            EXPECT_EQ(v.u.pd.value, c.expectX);
        } else {
            EXPECT_EQ(v.u.td.x_value, static_cast<PF_Fixed>(c.expectX * 65536));
            EXPECT_EQ(v.u.td.y_value, static_cast<PF_Fixed>(c.expectY * 65536));
        }
    }

    const Project after = ReadSessionProject(session);
    const ProjectEntry& o = Find(after, 25);
    ASSERT_EQ(o.keyframes.size(), 2u);
    EXPECT_EQ(o.keyframes[0].seconds, 0);
    EXPECT_EQ(o.keyframes[1].seconds, 2);
    EXPECT_EQ(o.keyframes[1].value.number, 100);
    const ProjectEntry& c = Find(after, 3);
    ASSERT_EQ(c.keyframes.size(), 2u);
    EXPECT_EQ(c.keyframes[1].seconds, 3);
    EXPECT_EQ(c.keyframes[1].value.fixedY, 50 * 65536);
    EXPECT_TRUE(Find(after, 7).keyframes.empty()); // Size was never keyed
    // The text written reads back keyframe for keyframe.
    Project reread;
    ASSERT_TRUE(ParseProject(ProjectJson(after, kParamTable, "", false), kParamTable, reread, error)) << error;
    const ProjectEntry& r = Find(reread, 23);
    ASSERT_EQ(r.keyframes.size(), 2u);
    EXPECT_EQ(r.keyframes[1].seconds, 1);
    EXPECT_EQ(r.keyframes[1].value.integer, 2);
}

// Each entry is its parameter's whole story: a later project's value replaces an earlier one's
// keyframes and keyframes replace a value; the command line taking a parameter over keeps the
// value at the render's time as its one value.
TEST_F(ProjectSession, LaterEntriesAndTheCommandLineReplaceKeyframes) {
    Project keyed, plain;
    std::string error;
    ASSERT_TRUE(ParseProject(Doc(R"({"id": 25, "keyframes": [{"time": 0, "value": 0}, {"time": 2, "value": 100}]})"),
                             kParamTable, keyed, error)) << error;
    ASSERT_TRUE(ParseProject(Doc(R"({"id": 25, "value": 60})"), kParamTable, plain, error)) << error;
    const int32_t opacity = embedded_host::FindParamIndex(session.store, "Opacity");
    const auto& stored = session.store.params[static_cast<size_t>(opacity)];

    ASSERT_TRUE(ApplyProjectToSession(keyed, session, error)) << error;
    ASSERT_EQ(stored.keys.size(), 2u);
    ASSERT_TRUE(ApplyProjectToSession(plain, session, error)) << error;
    EXPECT_TRUE(stored.keys.empty());
    EXPECT_EQ(embedded_host::ParamAt(session.store, opacity, 1).u.fs_d.value, 60);
    ASSERT_TRUE(ApplyProjectToSession(keyed, session, error)) << error;
    EXPECT_EQ(stored.keys.size(), 2u);

    GiveWayToCommandLine(session, opacity, 1.5); // 75 by hand
    EXPECT_TRUE(stored.keys.empty());
    EXPECT_DOUBLE_EQ(stored.def.u.fs_d.value, 75);
    EXPECT_EQ(Find(ReadSessionProject(session), 25).value.number, 75);
}

} // namespace

// rodaveda-preview's API: through the request handler for the session's behaviour, and through a
// real server on 127.0.0.1 with httplib's client for what the socket adds (Host, Origin, sizes).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "embedded_host/EffectModule.h"
#include "embedded_host/Render.h"
#include "embedded_host/Session.h"
#include "preview/PreviewServer.h"
#include "renderer/ImageIO.h"

namespace {

using Json = nlohmann::json;
using preview::ApiRequest;
using preview::ApiResponse;

// Drives the preview's HTTP API and compares what it answers with fixed values and with files the
// command-line renderer writes. `Preview` owns a session table, opens one session in its
// constructor and passes requests straight to `HandleRequest`, with no socket. `RunRenderer`
// produces the reference projects and frames in the test temp directory, and these must be written
// before `ReadFile` compares them. `Served` puts the same API behind a listening server, for
// checks that depend on real headers and body sizes. The host and port here must agree with those
// given to `OwnHosts` in `Preview`.
constexpr char kHost[] = "127.0.0.1:8640";

// Settings go into the table before the session is opened, because opening it is itself a request
// that goes through `Call` and its host check. If opening were refused, the answer would hold no
// "session" text and the conversion to `std::string` would throw, ending the test there.
struct Preview {
    preview::SessionTable table;
    std::string id;

    explicit Preview(int width = 192, int height = 108) {
        table.settings.layer.def.width = width;
        table.settings.layer.def.height = height;
        table.settings.allowedHosts = preview::OwnHosts("127.0.0.1", 8640);
        id = Json::parse(Call("POST", "/api/sessions", "{}").body)["session"];
    }
    ApiResponse Call(const std::string& method, const std::string& path, const std::string& body = {},
                     std::map<std::string, std::string> query = {}) {
        // Both Host and Origin are filled in as the preview's own page would send them, so a
        // refusal in these tests comes from the request's content and not from where it came from.
        ApiRequest r{method, path, std::move(query), body, kHost, "http://127.0.0.1:8640"};
        return preview::HandleRequest(table, r);
    }
    ApiResponse On(const std::string& method, const std::string& action, const std::string& body = {},
                   std::map<std::string, std::string> query = {}) {
        // An empty action leaves a path ending in a slash, "/api/sessions/<id>/", which is how the
        // DELETE below addresses the session itself.
        return Call(method, "/api/sessions/" + id + "/" + action, body, std::move(query));
    }
    // Sends the value as JSON text whatever the control's kind, and returns the answer with the
    // new control states. It uses EXPECT because ASSERT only works in functions returning void, so
    // a refused change is reported and the test goes on. No fps is sent, so `frame` is counted at
    // the API's default rate.
    Json Set(const std::string& name, const std::string& value, int frame = 0) {
        const ApiResponse r = On("POST", "set", Json{{"name", name}, {"value", value}, {"frame", frame}}.dump());
        EXPECT_EQ(r.status, 200) << r.body;
        return Json::parse(r.body);
    }
    Json Controls(int frame = 0) { return Json::parse(On("GET", "controls", {}, {{"frame", std::to_string(frame)}}).body); }
    std::string Project() { return On("GET", "project").body; }
};

// The returned reference points into `controls`. Calls such as `Param(p.Controls(), ...)` pass a
// temporary, so the result must be used within the same expression and not kept in a reference.
const Json& Param(const Json& controls, const std::string& name) {
    for (const Json& p : controls["params"])
        if (p["name"] == name) return p;
    // Throwing turns a misspelt or missing control into a failure of the running test, with the
    // name in the message, instead of a comparison against nothing.
    throw std::runtime_error("no control " + name);
}

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons of PNGs and
// projects need. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The command goes through the shell, so arguments with spaces or a `#` need the escaped quotes
// the callers write. A non-zero exit is reported but does not stop the test, and later comparisons
// may then fail as a consequence.
void RunRenderer(const std::string& args) {
    const std::string command = std::string(RODAVEDA_RENDER_EXE) + " " + args;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// ---- Every control kind, set and read back ---------------------------------------------------

TEST(PreviewApi, EveryControlKindIsSetAndReadBack) {
    struct Case {
        const char* name;
        const char* value;
        Json expected; // as the controls show it: popups by menu value, checkboxes 0/1
    };
    const Case cases[] = {
        {"Rodaveda Geometry", "Ellipse", 2},         // popup: the second entry
        {"Blend Mode", "Screen", 9},                 // popup past two separators: 1 None .. 5 (-, 6 Add .. 9 Screen
        {"Rodaveda Center", "100.5,20", Json::array({100.5, 20})},
        {"Rodaveda Rotation", "45", 45},             // angle, degrees
        {"Rodaveda Size", "750", 750},               // slider
        {"Opacity", "30", 30},                       // percent slider
        {"Form Points", "7", 7},                     // whole-number slider
        {"Start Color", "#ff8800", "#ff8800"},      // colour
        {"Dither (8-bit)", "on", 1},                 // checkbox
    };
    // One session takes the cases in turn, so each control is set on top of the earlier changes.
    Preview p;
    for (const Case& c : cases) {
        const Json answer = p.Set(c.name, c.value);
        EXPECT_EQ(Param(answer, c.name)["value"], c.expected) << c.name;
        // The first check reads the answer to the change itself, this one a separate GET, so a
        // value that was echoed but not stored would fail here. JSON numbers compare by value, so
        // 45 equals 45.0.
        EXPECT_EQ(Param(p.Controls(), c.name)["value"], c.expected) << c.name << " read back";
    }
}

TEST(PreviewApi, AUsersChangeAnswersTheNewControlStates) {
    Preview p;
    EXPECT_TRUE(Param(p.Controls(), "Form Points")["hidden"]);
    EXPECT_FALSE(Param(p.Set("Rodaveda Geometry", "Polygon"), "Form Points")["hidden"]);
    p.Set("Rodaveda Geometry", "Linear");
    // Size & Angle to Two Points at centre (96, 54), 180 degrees, size 500: the axis points
    // down, U = (sin 180, -cos 180) = (0, 1), so Start = centre - 250 U, End = centre + 250 U.
    p.Set("Rodaveda Center", "96,54");
    const Json two = p.Set("Coord Mode", "Two Points");
    EXPECT_TRUE(Param(two, "Rodaveda Center")["hidden"]);
    EXPECT_FALSE(Param(two, "Rodaveda Start")["hidden"]);
    // Rotation and Size are not set in this test, so the 180 and 500 are the session's starting
    // values. The points are not clamped to the 192x108 layer: 54 - 250 = -196 and 54 + 250 = 304
    // both lie outside it.
    EXPECT_EQ(Param(two, "Rodaveda Start")["value"], Json::array({96, -196}));
    EXPECT_EQ(Param(two, "Rodaveda End")["value"], Json::array({96, 304}));
}

TEST(PreviewApi, TheEffectsWarningIsShown) {
    Preview p;
    // One keyframe on Center is enough to stop the conversion between the two coordinate modes,
    // and the change of mode then carries the effect's message in its answer.
    ASSERT_EQ(p.On("POST", "key", R"({"name": "Rodaveda Center", "value": "10,10", "frame": 0})").status, 200);
    const Json answer = p.Set("Coord Mode", "Two Points");
    EXPECT_EQ(answer["message"], "Lumora Rodaveda: Start/End or Center/Rotation/Size are keyframed, so they were not "
                                 "converted into each other. The gradient may jump.");
    // Shown with the change that caused it, not with every later one.
    EXPECT_TRUE(p.Set("Opacity", "50")["message"].is_null());
}

TEST(PreviewApi, SwapColorsIsPressed) {
    Preview p;
    // Only Start Color is changed, so finding #102030 in End Color after the press shows that the
    // swap ran.
    p.Set("Start Color", "#102030");
    const ApiResponse r = p.On("POST", "press", R"({"name": "Swap Colors"})");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Param(Json::parse(r.body), "End Color")["value"], "#102030");
    // Pressing is for buttons: a slider's name is a real control but still gets 400.
    EXPECT_EQ(p.On("POST", "press", R"({"name": "Opacity"})").status, 400);
}

TEST(PreviewApi, KeyframesAreInterpolatedByTheHost) {
    Preview p;
    ASSERT_EQ(p.On("POST", "key", R"({"name": "Opacity", "value": "0", "frame": 0, "fps": 30})").status, 200);
    // Once keyed, a change at another time is a keyframe there, as in the application's controls.
    p.Set("Opacity", "100", 30);
    // Opacity runs from 0 at frame 0 to 100 at frame 30, so frame 15 gives 100 * 15 / 30 = 50 and
    // frame 3 gives 10. Past the last key, at frame 45, the value stays 100.
    EXPECT_EQ(Param(p.Controls(15), "Opacity")["value"], 50);
    EXPECT_EQ(Param(p.Controls(3), "Opacity")["value"], 10);
    EXPECT_EQ(Param(p.Controls(45), "Opacity")["value"], 100);
    // A popup holds until its next keyframe.
    ASSERT_EQ(p.On("POST", "key", R"({"name": "Rodaveda Geometry", "value": "Linear", "frame": 0})").status, 200);
    p.Set("Rodaveda Geometry", "Angular", 30);
    // Linear is menu value 1 and Angular 5. Frame 29 still shows 1, with no value in between, and
    // frame 30 already shows 5.
    EXPECT_EQ(Param(p.Controls(29), "Rodaveda Geometry")["value"], 1);
    EXPECT_EQ(Param(p.Controls(30), "Rodaveda Geometry")["value"], 5);
}

// ---- Projects and frames equal the renderer's --------------------------------------------------

TEST(PreviewApi, ProjectOutEqualsSaveProject) {
    // The renderer is run without `--size` below and the saved project records its layer, so this
    // size has to equal the renderer's default for the two files to match.
    Preview p(1920, 1080);
    p.Set("Rodaveda Geometry", "Ellipse");
    p.Set("Start Color", "#ff8800");
    ASSERT_EQ(p.On("POST", "key", R"({"name": "Opacity", "value": "20", "frame": 0})").status, 200);
    // Frame 30 here is the renderer's `Opacity@1`, which counts in seconds: 30 frames at 30 a
    // second.
    p.Set("Opacity", "90", 30);
    const std::string file = testing::TempDir() + "preview-save.json";
    RunRenderer("--set \"Rodaveda Geometry=Ellipse\" --set \"Start Color=#ff8800\" --key \"Opacity@0=20\" "
                "--key \"Opacity@1=90\" --save-project " + file);
    // The texts are compared whole, so the order of the keys, the number formatting and the line
    // ends have to agree as well as the values.
    EXPECT_EQ(p.Project(), ReadFile(file));
}

TEST(PreviewApi, AProjectLoadsAndTheFrameIsTheRenderersByteForByte) {
    Preview p(320, 180);
    const std::string project = testing::TempDir() + "preview-look.json";
    const std::string frame = testing::TempDir() + "preview-look.png";
    RunRenderer("--size 320x180 --set \"Rodaveda Geometry=Polygon\" --set \"Form Points=7\" --set \"End Color=#2040ff\" "
                "--key \"Rodaveda Rotation@0=0\" --key \"Rodaveda Rotation@2=90\" --save-project " + project);
    RunRenderer("--size 320x180 --project " + project + " --time 0.5 -o " + frame);
    const ApiResponse loaded = p.On("PUT", "project", ReadFile(project));
    ASSERT_EQ(loaded.status, 200) << loaded.body;
    EXPECT_EQ(Param(Json::parse(loaded.body), "Form Points")["value"], 7);
    // Frame 15 at 30 fps is the renderer's `--time 0.5`. The rotation goes from 0 to 90 degrees in
    // 2 seconds, so both draw it at 22.5 degrees, which also exercises interpolation of loaded
    // keyframes.
    const ApiResponse png = p.On("GET", "frame", {}, {{"frame", "15"}, {"fps", "30"}, {"format", "png"}});
    ASSERT_EQ(png.status, 200) << png.body;
    EXPECT_EQ(png.body, ReadFile(frame));
    // The canvas form is the same frame, straight RGBA rows.
    const ApiResponse raw = p.On("GET", "frame", {}, {{"frame", "15"}, {"fps", "30"}});
    // 320 * 180 * 4 = 230400 bytes. This has to be an ASSERT, since the loop below indexes into
    // the body and would read past a shorter one.
    ASSERT_EQ(raw.body.size(), size_t{320} * 180 * 4);
    embedded_host::World image;
    int bits = 0;
    std::string error;
    ASSERT_TRUE(renderer::ReadLayerImage(frame, 8, image, bits, error)) << error;
    for (int y : {0, 90, 179})
        for (int x : {0, 160, 319}) {
            const PF_Pixel8& px = embedded_host::PixelAt<PF_Pixel8>(image, x, y);
            // Rows follow each other without padding, so pixel (160, 90) starts at (90 * 320 +
            // 160) * 4 = 115840. The bytes are read as unsigned because a plain char may be
            // signed, and values above 127 would then compare as negative.
            const auto* rgba = reinterpret_cast<const unsigned char*>(raw.body.data()) + (static_cast<size_t>(y) * 320 + x) * 4;
            EXPECT_EQ(rgba[0], px.red);
            EXPECT_EQ(rgba[1], px.green);
            EXPECT_EQ(rgba[2], px.blue);
            EXPECT_EQ(rgba[3], px.alpha);
        }
}

TEST(PreviewApi, TheCommandLineRendersTheSameFrame) {
    // Frame 12 at 24 fps must come out as `--time 0.5`, so the command has to divide by the rate
    // of the request.
    Preview p(64, 36);
    p.Set("Rodaveda Geometry", "Angular");
    const std::string command = p.On("GET", "command", {}, {{"frame", "12"}, {"fps", "24"}}).body;
    EXPECT_NE(command.find("--project look.json --fps 24 --time 0.5 -o frame.png"), std::string::npos) << command;
    EXPECT_NE(command.find("--size 64x36"), std::string::npos) << command;
}

// ---- A project's own layer and start frame -------------------------------------------------------

// A look the renderer saved on a 64x48 solid: Center (40, 30), Size 32.
std::string LookMadeAt64x48() {
    const std::string project = testing::TempDir() + "preview-64x48.json";
    RunRenderer("--size 64x48 --set \"Rodaveda Geometry=Ellipse\" --set \"Rodaveda Center=40,30\" "
                "--set \"Rodaveda Size=32\" --save-project " + project);
    return project;
}

// A plate of `size` the renderer wrote, for the preview's --input.
std::string PlateOf(const std::string& size) {
    // The size is part of the file name, so plates of different sizes do not overwrite each other.
    const std::string plate = testing::TempDir() + "preview-plate-" + size + ".png";
    RunRenderer("--size " + size + " --set \"Rodaveda Geometry=Angular\" -o " + plate);
    return plate;
}

// Replaces the table's layer after `Preview` has already opened its session, so call it before
// loading the project that is to sit on the plate. The ASSERT only leaves this helper; the calling
// test carries on.
void PutPlate(Preview& p, const std::string& plate) {
    int bits = 0;
    std::string error;
    ASSERT_TRUE(renderer::ReadLayerImage(plate, 8, p.table.settings.layer, bits, error)) << error;
    p.table.settings.plate = plate;
}

TEST(PreviewApi, AProjectBringsItsLayerToTheSolidAndIsWarnedOrFittedOverAPlate) {
    const std::string look = LookMadeAt64x48();
    struct Case {
        const char* what;
        const char* plate; // empty: the black solid of 192x108
        const char* fit;   // the query's fit, empty for none
        int width, height;
        Json center;
        int size;
        const char* warning; // a piece of it, empty for none
    };
    const Case cases[] = {
        {"the solid takes the project's size", "", "", 64, 48, {40, 30}, 32, ""},
        {"the solid: nothing to fit", "", "1", 64, 48, {40, 30}, 32, ""},
        {"a smaller plate keeps the pixels, warned", "32x24", "0", 32, 24, {40, 30}, 32,
         "was made on a 64x48 layer and this one is 32x24"},
        // Half the size: every length halves (worked by hand).
        {"a smaller plate fitted", "32x24", "1", 32, 24, {20, 15}, 16, ""},
        // Twice as wide only: the point keeps its percent per axis, the size follows the width.
        {"a plate of another aspect fitted", "128x48", "1", 128, 48, {80, 30}, 64, "another aspect ratio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new session for each case, so that no plate, size or fitted value is left from the one
        // before.
        Preview p;
        if (*c.plate) PutPlate(p, PlateOf(c.plate));
        std::map<std::string, std::string> query;
        // An empty `fit` leaves the parameter out of the query altogether, which is a different
        // case from sending "0".
        if (*c.fit) query["fit"] = c.fit;
        const ApiResponse r = p.On("PUT", "project", ReadFile(look), query);
        ASSERT_EQ(r.status, 200) << r.body;
        const Json answer = Json::parse(r.body);
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        EXPECT_EQ(answer["layer"], (Json{{"width", c.width}, {"height", c.height}}));
        // Center (40, 30) on 64x48 is 62.5 percent on both axes. On the 128x48 plate that gives x
        // = 80 and y = 30, and the Size of 32 doubles with the width to 64.
        EXPECT_EQ(Param(answer, "Rodaveda Center")["value"], c.center);
        EXPECT_EQ(Param(answer, "Rodaveda Size")["value"], c.size);
        const Json& warnings = answer["warnings"];
        if (*c.warning) {
            ASSERT_EQ(warnings.size(), 1u) << warnings;
            EXPECT_NE(warnings[0].get<std::string>().find(c.warning), std::string::npos) << warnings;
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings;
        }
        // The frame, the guides and the saved project are the session's new layer.
        const ApiResponse raw = p.On("GET", "frame");
        ASSERT_EQ(raw.status, 200) << raw.body;
        EXPECT_EQ(raw.body.size(), static_cast<size_t>(c.width) * c.height * 4);
        EXPECT_EQ(Json::parse(p.Project())["layer"], answer["layer"]);
        const std::string command = p.On("GET", "command").body;
        // A session over a plate names its input file, while one on the solid has to state its
        // size, as `--size 64x48` here, for the command to give the same layer.
        EXPECT_NE(command.find(*c.plate ? "--input '" : "--size " + std::to_string(c.width) + "x" + std::to_string(c.height)),
                  std::string::npos)
            << command;
    }
}

TEST(PreviewApi, AFittedProjectOverAPlateIsTheRenderersFittedFrame) {
    const std::string look = LookMadeAt64x48();
    // 96x72 is 1.5 times 64x48 on both axes, so fitting moves Center to (60, 45) and makes Size
    // 48.
    const std::string plate = PlateOf("96x72");
    const std::string frame = testing::TempDir() + "preview-fitted.png";
    RunRenderer("--input " + plate + " --project " + look + " --fit -q -o " + frame);
    Preview p;
    PutPlate(p, plate);
    ASSERT_EQ(p.On("PUT", "project", ReadFile(look), {{"fit", "1"}}).status, 200);
    const ApiResponse png = p.On("GET", "frame", {}, {{"format", "png"}});
    ASSERT_EQ(png.status, 200) << png.body;
    EXPECT_EQ(png.body, ReadFile(frame));
}

TEST(PreviewApi, AProjectKeepsItsStartFrameAndLayerThroughThePreview) {
    const std::string project = testing::TempDir() + "preview-shot.json";
    RunRenderer("--size 80x60 --fps 24 --start-frame 1001 --key \"Opacity@f1001=0\" --key \"Opacity@f1025=100\" "
                "--save-project " + project);
    Preview p;
    const ApiResponse r = p.On("PUT", "project", ReadFile(project));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Json::parse(r.body)["startFrame"], 1001);
    // Saved again it is the file it came from: start frame, layer and keys.
    EXPECT_EQ(p.Project(), ReadFile(project));
    // Half a second in, the fade is half way: 1013 is 12 frames of 24 after the start frame.
    EXPECT_EQ(Param(p.Controls(15), "Opacity")["value"], 50);
}

TEST(PreviewApi, AnOldProjectOrABadFitChangesNoSize) {
    Preview p;
    Json old = Json::parse(ReadFile(LookMadeAt64x48()));
    // Without a recorded layer there is no size to fit from, so even with `fit=1` the session
    // keeps its 192x108 and Center stays at (40, 30). A missing start frame reads as 0.
    old.erase("layer");
    old.erase("startFrame");
    const ApiResponse r = p.On("PUT", "project", old.dump(), {{"fit", "1"}});
    ASSERT_EQ(r.status, 200) << r.body;
    const Json answer = Json::parse(r.body);
    EXPECT_EQ(answer["layer"], (Json{{"width", 192}, {"height", 108}}));
    EXPECT_EQ(answer["startFrame"], 0);
    EXPECT_EQ(Param(answer, "Rodaveda Center")["value"], (Json{40, 30}));
    const std::string before = p.Project();
    const ApiResponse bad = p.On("PUT", "project", ReadFile(LookMadeAt64x48()), {{"fit", "yes"}});
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(Json::parse(bad.body)["error"].get<std::string>().find("fit"), std::string::npos) << bad.body;
    // The project sent with the bad `fit` is itself valid, so an unchanged session shows that the
    // query is checked before the project is applied.
    EXPECT_EQ(p.Project(), before);
}

// ---- Refusals leave the session as it was -------------------------------------------------------

TEST(PreviewApi, MalformedRequestsAre400WithTheRenderersMessageAndChangeNothing) {
    struct Case {
        const char* action;
        const char* body;
        const char* message; // a piece of the renderer's own message
    };
    const Case cases[] = {
        {"set", "{\"name\": \"Opacity\", \"value\": ", "not a JSON object"},
        {"set", "[1, 2]", "not a JSON object"},
        {"set", R"({"value": "3"})", "\"name\" is missing"},
        {"set", R"({"name": "Opacityy", "value": "3"})", "Opacityy"},
        {"set", R"({"name": "Rodaveda Center", "value": "east"})", "Rodaveda Center"},
        {"set", R"({"name": "Opacity", "value": "150"})", "Opacity"},
        {"set", R"({"name": "Start Color", "value": "#ff88"})", "Start Color"},
        {"set", R"({"name": "Rodaveda Geometry", "value": {"a": 1}})", "must be text or a number"},
        {"set", R"({"name": "Opacity", "value": "3", "frame": -1})", "frame"},
        {"set", R"({"name": "Opacity", "value": "3", "fps": "0"})", "fps"},
        {"key", R"({"name": "Coord Mode", "value": "Two Points"})", "Coord Mode"},
        {"press", R"({"name": "Swap Colours"})", "Swap Colours"},
    };
    Preview p;
    // Moves the session away from its starting state, so that a refusal which reset it would show
    // up as a difference too.
    p.Set("Rodaveda Geometry", "Rectangle");
    const std::string before = p.Project();
    for (const Case& c : cases) {
        const ApiResponse r = p.On("POST", c.action, c.body);
        EXPECT_EQ(r.status, 400) << c.body;
        EXPECT_NE(Json::parse(r.body)["error"].get<std::string>().find(c.message), std::string::npos) << r.body;
        // Comparing the whole saved project after each case also catches a request that was
        // refused but had already changed something, such as a value set before a bad frame was
        // noticed.
        EXPECT_EQ(p.Project(), before) << c.body;
    }
    EXPECT_EQ(p.On("PUT", "project", R"({"format": "lumora-rodaveda-project", "version": 1, "parameters": [{"id": 999, "value": 1}]})").status, 400);
    EXPECT_EQ(p.On("GET", "frame", {}, {{"downsample", "0"}}).status, 400);
    // A message quoting bytes that are not UTF-8 is still JSON.
    const ApiResponse notText = p.On("GET", "controls", {}, {{"frame", "\xdd\xff"}});
    EXPECT_EQ(notText.status, 400);
    // With exceptions turned off, `parse` returns a discarded value for bad JSON, so the failure
    // can print the body instead of throwing.
    EXPECT_FALSE(Json::parse(notText.body, nullptr, false).is_discarded()) << notText.body;
    EXPECT_EQ(p.On("GET", "overlay", {}, {{"zoom", "1e9"}}).status, 400);
    EXPECT_EQ(p.Project(), before);
    EXPECT_EQ(p.On("GET", "frame").status, 200); // and it serves on
}

TEST(PreviewApi, SessionsAreBoundedAndIdleOnesEnd) {
    Preview p;
    // The session opened by `Preview` counts, so with a limit of 2 one more is accepted and the
    // next gets 503. Deleting the first makes room again, and its id then answers 404.
    p.table.settings.maxSessions = 2;
    EXPECT_EQ(p.Call("POST", "/api/sessions", "{}").status, 201);
    EXPECT_EQ(p.Call("POST", "/api/sessions", "{}").status, 503);
    EXPECT_EQ(p.On("DELETE", "").status, 200);
    EXPECT_EQ(p.On("GET", "controls").status, 404);
    EXPECT_EQ(p.Call("POST", "/api/sessions", "{}").status, 201);
    p.table.settings.idleTimeout = std::chrono::seconds(0);
    // With a timeout of zero the short sleep makes both sessions overdue. They are ended while the
    // next one is being opened, so it succeeds despite the limit and is the only one left.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(p.Call("POST", "/api/sessions", "{}").status, 201); // the idle two ended
    EXPECT_EQ(p.table.sessions.size(), 1u);
}

// A change makes the frame being rendered obsolete: the host's abort check answers cancel and the
// frame is answered 409; the session then renders the new state.
TEST(PreviewApi, AChangeAbandonsTheRunningFrame) {
    Preview p(6000, 6000);
    // Two threads now use the same table and session at once. `p` is captured by reference, which
    // holds because `frame` is declared after it: its destructor runs first and waits for the
    // render to end.
    auto frame = std::async(std::launch::async, [&] { return p.On("GET", "frame").status; });
    // Changes until the frame is answered (a full 6000x6000 frame takes far longer than one change
    // waits), so that one of them arrives while it renders, however late its thread starts.
    for (int i = 0; i < 200 && frame.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i)
        EXPECT_EQ(p.On("POST", "set", R"({"name": "Opacity", "value": ")" + std::to_string(i % 100) + "\"}").status, 200);
    // The opacity sent stays within 0 to 99, so the changes are valid and it is their arrival that
    // ends the frame. The loop gives up after 200 waits of 50 ms, about 10 seconds, and `get` then
    // waits for whatever status comes.
    EXPECT_EQ(frame.get(), 409);
}

TEST(PreviewHost, TheAbortCheckAnswersCancel) {
    embedded_host::HostSession session;
    // The layer size is set before `InitSession` and matches the 64x8 world rendered below.
    session.layerWidth = 64;
    session.layerHeight = 8;
    embedded_host::InitSession(session, embedded_host::LinkedEffect());
    ASSERT_EQ(embedded_host::ApplyEffect(session), PF_Err_NONE);
    embedded_host::World layer, out;
    embedded_host::MakeWorld(layer, 64, 8, PF_PixelFormat_ARGB32);
    bool abort = true;
    // The check captures `abort` by reference, so changing the variable changes the next answer
    // without installing a new callback.
    session.abortCheck = [&abort] { return abort; };
    EXPECT_EQ(session.inData.inter.abort(session.inData.effect_ref), PF_Interrupt_CANCEL);
    // The cancel given to the effect comes back as the result of the render, which lets a caller
    // tell an abandoned frame from a failed one.
    EXPECT_EQ(embedded_host::RenderFrame(session, layer, {}, out), PF_Interrupt_CANCEL);
    abort = false;
    EXPECT_EQ(session.inData.inter.abort(session.inData.effect_ref), PF_Err_NONE);
    // The same session renders normally once the check stops asking for cancel, so an abandoned
    // frame leaves nothing that blocks the next.
    EXPECT_EQ(embedded_host::RenderFrame(session, layer, {}, out), PF_Err_NONE);
}

// ---- Through the socket ----------------------------------------------------------------------

struct Served {
    preview::SessionTable table;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    Served() {
        table.settings.layer.def.width = 64;
        table.settings.layer.def.height = 36;
        table.settings.maxBodyBytes = 4096;
        preview::ServeApi(server, table);
        port = server.bind_to_any_port("127.0.0.1");
        table.settings.allowedHosts = preview::OwnHosts("127.0.0.1", port);
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Served() {
        // `stop` makes the listening call return so that `join` can finish. Both must happen
        // before the members go, since handlers use the table and destroying a joinable thread
        // terminates the program.
        server.stop();
        thread.join();
    }
};

TEST(PreviewServer, OnlyItsOwnPageDrivesIt) {
    Served s;
    httplib::Client client("127.0.0.1", s.port);
    const auto page = client.Get("/");
    // The result is empty when no response arrived, so it has to be checked before `->` is used.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<canvas"), std::string::npos);
    // This client sends no Origin header, and the request is still served: a missing Origin is
    // accepted, a foreign one is not.
    const auto opened = client.Post("/api/sessions", "{}", "application/json");
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->status, 201);
    const std::string id = Json::parse(opened->body)["session"];
    const std::string set = "/api/sessions/" + id + "/set";
    const auto project = [&] { return client.Get("/api/sessions/" + id + "/project")->body; };
    const std::string before = project();

    // Another site's page, or a name rebound to this address, is refused.
    const httplib::Headers foreignOrigin = {{"Origin", "http://example.com"}};
    auto r = client.Post(set, foreignOrigin, R"({"name": "Opacity", "value": "5"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    httplib::Client rebound("127.0.0.1", s.port);
    // Only the Host header changes; the connection still goes to 127.0.0.1. No Origin is sent, so
    // the 403 rests on the host name alone.
    rebound.set_default_headers({{"Host", "attacker.example:" + std::to_string(s.port)}});
    r = rebound.Post(set, R"({"name": "Opacity", "value": "5"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    // A body beyond the limit.
    r = client.Post(set, std::string(8192, ' ') + R"({"name": "Opacity", "value": "5"})", "application/json");
    ASSERT_TRUE(r);
    // The 8192 spaces exceed the 4096-byte limit set in `Served`. Leading spaces are valid JSON,
    // so size is the only reason to refuse this body.
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(project(), before);

    // Its own page, same origin, is served.
    const httplib::Headers own = {{"Origin", "http://127.0.0.1:" + std::to_string(s.port)}};
    r = client.Post(set, own, R"({"name": "Opacity", "value": "5"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The same change that was refused above now takes effect, which shows that the earlier
    // refusals were not caused by the request's content.
    EXPECT_NE(project(), before);
}

} // namespace

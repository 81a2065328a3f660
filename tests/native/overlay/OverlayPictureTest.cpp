// rodaveda-render --overlay end to end: the PNG, the SVG read back by a real SVG renderer
// (rsvg-convert), and the JSON display list against the PNG's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "embedded_host/Panels.h"
#include "renderer/Overlay.h"
#include "tests/native/renderer/TestFiles.h"

namespace {

using namespace renderer_test;
using nlohmann::json;

std::string Quote(const std::string& s) {
    std::string out(1, '\'');
    out.append(s);
    out.push_back('\'');
    return out;
}

// Runs the renderer with `args`; returns its exit code.
int Render(const std::vector<std::string>& args) {
    std::string command = Quote(RODAVEDA_RENDER_EXE);
    for (const std::string& a : args) {
        command.push_back(' ');
        command.append(Quote(a));
    }
    command.append(" >/dev/null 2>&1");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

json ReadJson(const std::string& path) {
    std::ifstream f(path);
    return json::parse(f);
}

double Distance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

const std::vector<std::string> kAngular = {"--size", "160x90", "--set", "Rodaveda Geometry=Angular",
                                           "--set", "Form Divisions=3"};

// The SVG, rendered by librsvg, shows the same picture as the PNG. Both antialias, but librsvg
// fills paths and scales the embedded frame its own way, so pixels on the edges of strokes and
// of the frame may differ by a fraction of their coverage: at most 32 of 255 levels (an eighth)
// in any channel, and under half a level on average (measured: 13 and 0.07).
TEST(OverlayPicture, SvgReadBackMatchesThePng) {
    ScratchDir dir;
    std::vector<std::string> args = {"--size",         "160x90",     "--set",   "Rodaveda Geometry=Rectangle",
                                     "--set",          "Rodaveda Size=30", "--set", "Repeat Mode=Mirror",
                                     "--set",          "Start Color=#ff8800", "--panel", "comp",
                                     "--zoom",         "0.75",       "--pan",   "-20,-10",
                                     "--layer-rotation", "20",       "--layer-scale", "0.8"};
    for (const char* file : {"guides.png", "guides.svg"}) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--overlay", dir / file});
        ASSERT_EQ(Render(a), 0) << file;
    }
    const std::string readBack = dir / "svg.png";
    ASSERT_EQ(std::system(("rsvg-convert " + Quote(dir / "guides.svg") + " -o " + Quote(readBack)).c_str()), 0)
        << "rsvg-convert (Debian librsvg2-bin) is needed";
    Image<uint8_t> png, svg;
    ASSERT_TRUE(ReadImage(dir / "guides.png", png));
    ASSERT_TRUE(ReadImage(readBack, svg));
    ASSERT_EQ(svg.width, png.width);
    ASSERT_EQ(svg.height, png.height);
    EXPECT_EQ(png.width, 120); // 160 x 0.75
    EXPECT_EQ(png.height, 68); // 90 x 0.75, rounded up
    double sum = 0;
    int worst = 0, count = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(png.at(x, y, c) - svg.at(x, y, c));
                sum += d;
                worst = std::max(worst, d);
                ++count;
            }
    EXPECT_LT(sum / count, 0.5);
    EXPECT_LE(worst, 32);
    // Each stroke and handle is an element of its own; the frame is embedded as an image.
    std::ifstream f(dir / "guides.svg");
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_NE(text.str().find("<image"), std::string::npos);
    EXPECT_NE(text.str().find("data:image/png;base64"), std::string::npos);
}

// Over a black layer (the gradient at opacity 0), the guides are the only light: every point
// of every stroke in the JSON lies on a lit pixel of the PNG, every handle too, and every pixel
// farther than 6 px (the shadow's reach and more) from all of them is still black.
TEST(OverlayPicture, JsonStrokesLandOnTheDrawnPixels) {
    ScratchDir dir;
    for (const char* panel : {"layer", "comp"}) {
        SCOPED_TRACE(panel);
        std::vector<std::string> args = kAngular;
        args.insert(args.end(), {"--set", "Opacity=0", "--panel", panel, "--zoom", "1.5", "--pan", "10,5"});
        for (const char* file : {"g.png", "g.json"}) {
            std::vector<std::string> a = args;
            a.insert(a.end(), {"--overlay", dir / file});
            ASSERT_EQ(Render(a), 0);
        }
        const json list = ReadJson(dir / "g.json");
        EXPECT_EQ(list["panel"], std::string(panel) == "comp" ? "comp" : "layer");
        Image<uint8_t> png;
        ASSERT_TRUE(ReadImage(dir / "g.png", png));
        ASSERT_EQ(list["width"], png.width);
        ASSERT_EQ(list["height"], png.height);
        EXPECT_EQ(png.width, 240);
        EXPECT_EQ(png.height, 135);

        struct Segment {
            double ax, ay, bx, by;
        };
        std::vector<Segment> segments;
        int strokes = 0, vertices = 0;
        for (const json& call : list["calls"]) {
            EXPECT_EQ(call["shadow"], true);
            if (call["op"] == "stroke") {
                ++strokes;
                const json& pts = call["points"];
                const size_t n = pts.size();
                for (size_t i = 0; i + 1 < n + (call["closed"] == true ? 1 : 0); ++i) {
                    const json& a = pts[i];
                    const json& b = pts[(i + 1) % n];
                    segments.push_back({a[0], a[1], b[0], b[1]});
                }
            } else {
                ASSERT_EQ(call["op"], "fill_vertex");
                ++vertices;
                const double x = call["at"][0], y = call["at"][1];
                segments.push_back({x, y, x, y});
                ASSERT_TRUE(x >= 0 && y >= 0 && x < png.width && y < png.height);
                EXPECT_GT(png.at(static_cast<int>(x), static_cast<int>(y), 0), 200) << x << "," << y;
            }
        }
        EXPECT_EQ(strokes, 4); // two rays, the arc and its arrowhead
        EXPECT_EQ(vertices, 2);
        for (const Segment& s : segments) {
            const double length = std::hypot(s.bx - s.ax, s.by - s.ay);
            const int steps = static_cast<int>(length * 2) + 1;
            for (int i = 0; i <= steps; ++i) {
                const double x = s.ax + (s.bx - s.ax) * i / steps, y = s.ay + (s.by - s.ay) * i / steps;
                if (x < 0 || y < 0 || x >= png.width || y >= png.height) continue;
                // A 1.4 px line covers at least half of any pixel its centre line crosses.
                EXPECT_GT(png.at(static_cast<int>(x), static_cast<int>(y), 1), 64) << x << "," << y;
            }
        }
        int far = 0;
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x) {
                double nearest = 1e9;
                for (const Segment& s : segments)
                    nearest = std::min(nearest, Distance(x + 0.5, y + 0.5, s.ax, s.ay, s.bx, s.by));
                if (nearest <= 6) continue;
                // Beyond the layer (from (0 - 10) x 1.5 to (160 - 10) x 1.5 across, (0 - 5) x 1.5
                // to (90 - 5) x 1.5 down) the panel's own grey shows.
                if (x + 2 > 225 || y + 2 > 127.5) continue; // edge pixels blend the two
                ++far;
                ASSERT_EQ(png.at(x, y, 0) + png.at(x, y, 1) + png.at(x, y, 2), 0) << x << "," << y;
            }
        EXPECT_GT(far, png.width * png.height / 2);
    }
}

// The JSON holds the coordinates exactly as the effect handed them to the host: the same draw
// event sent in this process, through the embedded host, records the same floats.
TEST(OverlayPicture, JsonCoordinatesReadBackExactly) {
    ScratchDir dir;
    std::vector<std::string> args = kAngular;
    args.insert(args.end(), {"--panel", "comp", "--layer-rotation", "33", "--zoom", "0.7", "--overlay", dir / "g.json"});
    ASSERT_EQ(Render(args), 0);
    const json list = ReadJson(dir / "g.json");

    embedded_host::HostSession s;
    s.layerWidth = 160;
    s.layerHeight = 90;
    embedded_host::InitSession(s, embedded_host::LinkedEffect());
    ASSERT_EQ(embedded_host::RunGlobalSetup(s), PF_Err_NONE);
    ASSERT_EQ(embedded_host::RunParamsSetup(s), PF_Err_NONE);
    embedded_host::FindParam(s, "Rodaveda Geometry")->u.pd.value = 5;
    embedded_host::FindParam(s, "Form Divisions")->u.fs_d.value = 3;
    embedded_host::PanelView view;
    view.kind = embedded_host::PanelKind::Composition;
    view.layerRotationDegrees = 33;
    view.zoom = 0.7;
    embedded_host::DrawingState drawing;
    drawing.answers.vertexSize = renderer::kRendererVertexSize;
    ASSERT_EQ(embedded_host::SendDrawEvent(s, view, 0, 30, drawing).err, PF_Err_NONE);

    const auto& calls = drawing.displayList;
    ASSERT_EQ(list["calls"].size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const json& call = list["calls"][i];
        if (calls[i].op == embedded_host::DisplayCall::Op::FillVertex) {
            EXPECT_EQ(call["at"][0].get<double>(), calls[i].at.x);
            EXPECT_EQ(call["at"][1].get<double>(), calls[i].at.y);
            continue;
        }
        ASSERT_EQ(call["points"].size(), calls[i].points.size());
        EXPECT_EQ(call["closed"].get<bool>(), calls[i].closed);
        for (size_t p = 0; p < calls[i].points.size(); ++p)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(static_cast<float>(call["points"][p][c].get<double>()), calls[i].points[p][c]);
    }
}

TEST(OverlayPicture, OneOverlayPerFrameAndUsageErrors) {
    ScratchDir dir;
    std::vector<std::string> args = {"--size", "64x36", "--set", "Rodaveda Geometry=Ellipse", "--set",
                                     "Rodaveda Speed=1", "--frames", "0-2", "--fps", "2",
                                     "--overlay", dir / "g.##.json", "-o", dir / "f.##.png"};
    ASSERT_EQ(Render(args), 0);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"f.00.png", "f.01.png", "f.02.png", "g.00.json", "g.01.json",
                                                       "g.02.json"}));
    // Speed 1 at 2 fps: the phase grows by 0.5 per frame, so the rings grow. Frame 0 has phase 0
    // (no start ring): its first call is the end ellipse, radius 500 (the default size).
    const json f0 = ReadJson(dir / "g.00.json"), f1 = ReadJson(dir / "g.01.json");
    EXPECT_EQ(f0["calls"][0]["points"].size(), 96u);
    EXPECT_EQ(f0["calls"][0]["points"][0][1].get<double>(), 18.0 - 500.0 * std::cos(std::acos(-1.0))) ;

    // Each usage error exits 2 and writes nothing in the folder it names.
    struct Bad {
        const char* what;
        std::vector<std::string> args; // "@" stands for the case's own folder
    };
    const Bad bad[] = {
        {"unknown extension", {"--overlay", "@/g.gif"}},
        {"sequence without a pattern", {"--frames", "0-1", "--overlay", "@/g.png"}},
        {"bad pan", {"--pan", "3", "--overlay", "@/g.png"}},
        {"bad zoom", {"--zoom", "0", "--overlay", "@/g.png"}},
        {"bad panel", {"--panel", "effect", "--overlay", "@/g.png"}},
        {"bad position", {"--panel", "comp", "--layer-position", "x,1", "--overlay", "@/g.png"}},
        {"no directory", {"--overlay", "@/missing/g.png"}},
        {"bad zoom beside a frame", {"--zoom", "-1", "--overlay", "@/g.png", "-o", "@/f.png"}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        ScratchDir empty;
        std::vector<std::string> a = {"--size", "16x16"};
        for (std::string arg : b.args) {
            if (arg.rfind("@/", 0) == 0) arg = empty / arg.substr(2);
            a.push_back(arg);
        }
        EXPECT_EQ(Render(a), 2);
        EXPECT_EQ(empty.Entries(), std::vector<std::string>{});
    }
    EXPECT_EQ(Render({"--size", "16x16"}), 2); // neither -o nor --overlay
}

// Each frame's guides show the values at that frame's time: the centre keyed (10, 10) at 0 s
// and (50, 20) at 1 s, linear between, so at 2 fps frame 1 (0.5 s) has it halfway. The centre
// handle is the last call of the display list.
TEST(OverlayPicture, EachFramesGuidesFollowTheKeyframes) {
    ScratchDir dir;
    ASSERT_EQ(Render({"--size", "64x32", "--key", "Rodaveda Center@0=10,10", "--key", "Rodaveda Center@1=50,20",
                      "--frames", "0-2", "--fps", "2", "--overlay", dir / "g.#.json"}),
              0);
    struct Case {
        const char* file;
        double x, y;
    };
    const Case cases[] = {{"g.0.json", 10, 10}, {"g.1.json", 30, 15}, {"g.2.json", 50, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const json list = ReadJson(dir / c.file);
        ASSERT_FALSE(list["calls"].empty());
        const json& last = list["calls"].back();
        ASSERT_EQ(last["op"], "fill_vertex");
        EXPECT_EQ(last["at"][0].get<double>(), c.x);
        EXPECT_EQ(last["at"][1].get<double>(), c.y);
    }
}

// --controls alone renders nothing, but with --overlay the guides are still written.
TEST(OverlayPicture, ControlsListingWithOverlayStillDraws) {
    ScratchDir dir;
    ASSERT_EQ(Render({"--size", "16x16", "--controls", "--overlay", dir / "g.json"}), 0);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"g.json"});
    ASSERT_EQ(Render({"--size", "16x16", "--controls"}), 0);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"g.json"});
}

} // namespace

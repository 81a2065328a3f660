// The overlay's numbers against values worked out by hand: the derived record, the clipping of
// guide lines, the mapping to the panel, and the figures of every shape as the host receives
// them. Layer 200 x 100: diagonal sqrt(50000) = 223.607, margin M = 0.04 x 223.607 + 8 =
// 16.944, Angular arc radius D/8 = 27.951.
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "OverlayFixture.h"
#include "overlay/OverlayGeometry.h"
#include "params/ParamTable.h"

namespace overlay_test {
namespace {

using rodaveda::ComputeOverlayGeometry;
using rodaveda::FramePoint;
using rodaveda::LayerToFrame;
using rodaveda::LineSpan;
using rodaveda::LineSpanInLayer;
using rodaveda::OverlayGeometry;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kPi = std::acos(-1.0);

// ---- the derived record ------------------------------------------------------------------------

struct Params {
    PF_ParamDef defs[rodaveda::PARAM_COUNT] = {};
    const PF_ParamDef* ptrs[rodaveda::PARAM_COUNT] = {};
    Params() {
        for (int i = 0; i < rodaveda::PARAM_COUNT; ++i) ptrs[i] = &defs[i];
        defs[rodaveda::PARAM_GEOMETRY].u.pd.value = 2;
        defs[rodaveda::PARAM_COORD_MODE].u.pd.value = 1;
        defs[rodaveda::PARAM_SIZE].u.fs_d.value = 60;
        defs[rodaveda::PARAM_ASPECT].u.fs_d.value = 100;
        defs[rodaveda::PARAM_POINTS].u.sd.value = 5;
        defs[rodaveda::PARAM_DIVISIONS].u.fs_d.value = 1;
        defs[rodaveda::PARAM_DIRECTION].u.pd.value = 1;
    }
    PF_ParamDef& operator[](rodaveda::ParamIndex i) { return defs[i]; }
};

PF_InData Facts(A_long time, A_u_long scale, A_long width = 200, A_long height = 100) {
    PF_InData in{};
    in.current_time = time;
    in.time_scale = scale;
    in.width = width;
    in.height = height;
    return in;
}

TEST(OverlayRecord, ClampsAndDefaults) {
    struct Case {
        const char* what;
        void (*set)(Params&);
        double OverlayGeometry::*field;
        double want;
    };
    const Case cases[] = {
        {"size 0 raised", [](Params& p) { p[rodaveda::PARAM_SIZE].u.fs_d.value = 0; }, &OverlayGeometry::size, 0.01},
        {"size NaN pinned as the render pins it", [](Params& p) { p[rodaveda::PARAM_SIZE].u.fs_d.value = kNaN; },
         &OverlayGeometry::size, 0.01},
        {"size as set", [](Params&) {}, &OverlayGeometry::size, 60},
        {"aspect 0 raised", [](Params& p) { p[rodaveda::PARAM_ASPECT].u.fs_d.value = 0; }, &OverlayGeometry::aspect, 1e-6},
        {"aspect negative raised", [](Params& p) { p[rodaveda::PARAM_ASPECT].u.fs_d.value = -20; },
         &OverlayGeometry::aspect, 1e-6},
        {"aspect 50 %", [](Params& p) { p[rodaveda::PARAM_ASPECT].u.fs_d.value = 50; }, &OverlayGeometry::aspect, 0.5},
        {"aspect NaN is round", [](Params& p) { p[rodaveda::PARAM_ASPECT].u.fs_d.value = kNaN; },
         &OverlayGeometry::aspect, 1.0},
        {"divisions 0.5 raised to 1", [](Params& p) { p[rodaveda::PARAM_DIVISIONS].u.fs_d.value = 0.5; },
         &OverlayGeometry::sectorAngle, 2 * kPi},
        {"divisions 1000 lowered to 512", [](Params& p) { p[rodaveda::PARAM_DIVISIONS].u.fs_d.value = 1000; },
         &OverlayGeometry::sectorAngle, 2 * kPi / 512},
        {"divisions 2.5 kept", [](Params& p) { p[rodaveda::PARAM_DIVISIONS].u.fs_d.value = 2.5; },
         &OverlayGeometry::sectorAngle, 2 * kPi / 2.5},
        {"divisions NaN is one", [](Params& p) { p[rodaveda::PARAM_DIVISIONS].u.fs_d.value = kNaN; },
         &OverlayGeometry::sectorAngle, 2 * kPi},
        {"divisions -inf is one", [](Params& p) { p[rodaveda::PARAM_DIVISIONS].u.fs_d.value = -kInf; },
         &OverlayGeometry::sectorAngle, 2 * kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Params p;
        c.set(p);
        const OverlayGeometry g = ComputeOverlayGeometry(Facts(0, 30), p.ptrs);
        EXPECT_NEAR(g.*c.field, c.want, 1e-12);
    }
}

TEST(OverlayRecord, PhaseFromTimeSpeedAndOffset) {
    struct Case {
        const char* what;
        A_long time;
        A_u_long scale;
        double speed, offset, want;
    };
    const Case cases[] = {
        {"3 s at speed 0.5 plus 0.25", 90, 30, 0.5, 0.25, 1.75},
        {"negative time", -60, 30, 1.0, 0.0, -2.0},
        {"zero time scale counts as time 0", 90, 0, 0.5, 0.25, 0.25},
        {"zero time scale with speed 0 (was NaN)", 0, 0, 0.0, 0.25, 0.25},
        {"NaN speed pinned to no shift", 30, 30, kNaN, 0.25, 0.0},
        {"infinite offset pinned", 0, 30, 0.0, kInf, 0.0},
        {"infinite speed at time 0 pinned", 0, 30, kInf, 0.25, 0.0},
        {"overflowing product pinned", 1000000, 1, 1e308, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Params p;
        p[rodaveda::PARAM_SPEED].u.fs_d.value = c.speed;
        p[rodaveda::PARAM_OFFSET].u.fs_d.value = c.offset;
        EXPECT_NEAR(ComputeOverlayGeometry(Facts(c.time, c.scale), p.ptrs).phase, c.want, 1e-12);
    }
}

TEST(OverlayRecord, CornersDirectionAndDiagonal) {
    struct Case {
        const char* what;
        int32_t points, direction;
        A_long width, height;
        int32_t wantPoints, wantCcw;
        double wantDiagonal;
    };
    const Case cases[] = {
        {"one corner raised to two", 1, 1, 200, 100, 2, 0, std::sqrt(50000.0)},
        {"negative corners raised", -7, 2, 3, 4, 2, 1, 16.0},     // diagonal 5 raised to 16
        {"seven corners, empty layer", 7, 2, 0, 0, 7, 1, 16.0},
        {"an unknown direction is clockwise", 64, 3, 30, 40, 64, 0, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Params p;
        p[rodaveda::PARAM_POINTS].u.sd.value = c.points;
        p[rodaveda::PARAM_DIRECTION].u.pd.value = c.direction;
        const OverlayGeometry g = ComputeOverlayGeometry(Facts(0, 30, c.width, c.height), p.ptrs);
        EXPECT_EQ(g.pointCount, c.wantPoints);
        EXPECT_EQ(g.counterClockwise, c.wantCcw);
        EXPECT_NEAR(g.diagonal, c.wantDiagonal, 1e-9);
    }
}

TEST(OverlayRecord, TwoPointsPlaceTheAxisFromStartToEnd) {
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        double wantAngle, wantSize;
    };
    const Case cases[] = {
        {"end above start", 10, 40, 10, 10, 0.0, 30},
        {"end right of start", 10, 10, 50, 10, kPi / 2, 40},
        {"end below start", 10, 10, 10, 35, kPi, 25},
        {"end up and left (3-4-5)", 40, 40, 37, 36, -std::atan2(3.0, 4.0), 5},
        {"start equals end", 20, 30, 20, 30, 0.0, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Params p;
        p[rodaveda::PARAM_GEOMETRY].u.pd.value = 1;
        p[rodaveda::PARAM_COORD_MODE].u.pd.value = 2;
        p[rodaveda::PARAM_START].u.td.x_value = static_cast<PF_Fixed>(c.x0 * 65536);
        p[rodaveda::PARAM_START].u.td.y_value = static_cast<PF_Fixed>(c.y0 * 65536);
        p[rodaveda::PARAM_END].u.td.x_value = static_cast<PF_Fixed>(c.x1 * 65536);
        p[rodaveda::PARAM_END].u.td.y_value = static_cast<PF_Fixed>(c.y1 * 65536);
        const OverlayGeometry g = ComputeOverlayGeometry(Facts(0, 30), p.ptrs);
        EXPECT_NEAR(g.angle, c.wantAngle, 1e-12);
        EXPECT_NEAR(g.size, c.wantSize, 1e-12);
        EXPECT_NEAR(g.centerX, (c.x0 + c.x1) / 2, 1e-12);
        EXPECT_NEAR(g.centerY, (c.y0 + c.y1) / 2, 1e-12);
        if (c.wantSize > 0.01) { // the axis points from start to end
            EXPECT_NEAR(g.axisX, (c.x1 - c.x0) / c.wantSize, 1e-12);
            EXPECT_NEAR(g.axisY, (c.y1 - c.y0) / c.wantSize, 1e-12);
        }
        // V is U a quarter turn clockwise on screen: (x, y) -> (-y, x).
        EXPECT_NEAR(g.normalX, -g.axisY, 1e-12);
        EXPECT_NEAR(g.normalY, g.axisX, 1e-12);
    }
}

// ---- clipping guide lines ----------------------------------------------------------------------

TEST(LineSpan, ClippedToTheWidenedBoxWithAMinimumReach) {
    const double M = kMargin;
    struct Case {
        const char* what;
        double px, py, dx, dy;
        bool ray;
        double minReach;
        double wantStart, wantEnd;
    };
    const Case cases[] = {
        // x from -M to 200 + M around x = 100.
        {"horizontal through the middle", 100, 50, 1, 0, false, 0, -(100 + M), 100 + M},
        // y from -M to 100 + M around y = 50.
        {"vertical through the middle", 100, 50, 0, 1, false, 0, -(50 + M), 50 + M},
        {"vertical, pointing up", 100, 50, 0, -1, false, 0, -(50 + M), 50 + M},
        // A 3-4-5 direction leaves through the top and bottom first: (50 + M) / 0.8.
        {"diagonal", 100, 50, 0.6, 0.8, false, 0, -(50 + M) / 0.8, (50 + M) / 0.8},
        {"vertical beside the box keeps its reach", 250, 50, 0, 1, false, 0, -M, M},
        {"horizontal above the box keeps its reach", 100, -50, 1, 0, false, 0, -M, M},
        {"diagonal missing the corner", -40, -40, 0.6, -0.8, false, 0, -M, M},
        {"ray forward only", 100, 50, 1, 0, true, 0, 0, 100 + M},
        {"ray with a longer reach", 100, 50, 1, 0, true, 500, 0, 500},
        {"line reach raised on both sides", 100, 50, 1, 0, false, 300, -300, 300},
        {"ray from outside pointing away", -100, 50, -1, 0, true, 0, 0, M},
        {"ray from outside pointing in", -100, 50, 1, 0, true, 0, 0, 300 + M},
    };
    const PF_InData in = Facts(0, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LineSpan span = LineSpanInLayer(in, c.px, c.py, c.dx, c.dy, c.ray, c.minReach);
        EXPECT_NEAR(span.tStart, c.wantStart, 1e-9);
        EXPECT_NEAR(span.tEnd, c.wantEnd, 1e-9);
    }
}

TEST(LineSpan, EmptyLayerHasMarginEight) {
    const PF_InData in = Facts(0, 30, 0, 0);
    const LineSpan span = LineSpanInLayer(in, 0, 0, 1, 0, false, 0);
    EXPECT_DOUBLE_EQ(span.tStart, -8);
    EXPECT_DOUBLE_EQ(span.tEnd, 8);
}

// ---- mapping to the panel -----------------------------------------------------------------------

struct MapLog {
    std::vector<std::string> calls;
    A_long time = 0, scale = 0;
};

PF_Err RecordLayerToComp(void* refcon, PF_ContextH, A_long time, A_long scale, PF_FixedPoint* pt) {
    auto* log = static_cast<MapLog*>(refcon);
    log->calls.push_back("layer_to_comp");
    log->time = time;
    log->scale = scale;
    pt->x += 10 << 16; // a composition 10 px to the right
    return PF_Err_NONE;
}
PF_Err RecordSourceToFrame(void* refcon, PF_ContextH, PF_FixedPoint* pt) {
    static_cast<MapLog*>(refcon)->calls.push_back("source_to_frame");
    pt->y += 1 << 16; // the panel shows the layer 1 px lower
    return PF_Err_NONE;
}

struct MappedCase {
    const char* what;
    double x, y;
    double wantX, wantY; // in the layer panel (1 px lower)
};

TEST(LayerToFrame, ClampsNaNAndRoundsHalfUp) {
    const double step = kFixedStep;
    const MappedCase cases[] = {
        {"whole pixels", 12, -7, 12, -6},
        {"NaN counts as 0", kNaN, 5, 0, 6},
        {"far right held to 32000", 40000, 0, 32000, 1},
        {"far left held to -32000", -1e300, kNaN, -32000, 1},
        {"infinity held", kInf, -kInf, 32000, -31999},
        // floor(v x 65536 + 0.5): halves go up, also below zero.
        {"half a step rounds up", 1.5 * step, 1 - 1.5 * step, 2 * step, 2 - step},
        {"just under half a step rounds down", 0.49 * step, -1, 0, 0},
    };
    MapLog log;
    PF_Context context{};
    context.w_type = PF_Window_LAYER;
    PF_ContextPtr contextPtr = &context;
    PF_EventExtra event{};
    event.contextH = &contextPtr;
    event.cbs.refcon = &log;
    event.cbs.layer_to_comp = RecordLayerToComp;
    event.cbs.source_to_frame = RecordSourceToFrame;
    const PF_InData in = Facts(45, 24);
    for (const MappedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FramePoint p = LayerToFrame(in, event, c.x, c.y);
        EXPECT_EQ(p.x, static_cast<float>(c.wantX));
        EXPECT_EQ(p.y, static_cast<float>(c.wantY));
    }
    // The layer panel never asks for the composition.
    EXPECT_EQ(log.calls, std::vector<std::string>(std::size(cases), "source_to_frame"));

    // The composition panel: layer to composition first, at the command's time, then to the panel.
    log.calls.clear();
    context.w_type = PF_Window_COMP;
    const FramePoint p = LayerToFrame(in, event, 3, 4);
    EXPECT_EQ(p.x, 13.0f);
    EXPECT_EQ(p.y, 5.0f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"layer_to_comp", "source_to_frame"}));
    EXPECT_EQ(log.time, 45);
    EXPECT_EQ(log.scale, 24);
}

// ---- figures of every shape, as drawn ---------------------------------------------------------

// One expected point: call `call` of the display list, point `point` of it (-1: the vertex).
struct PointCheck {
    int call, point;
    Pt want;
};

struct FigureCase {
    const char* what;
    void (*setup)(OverlayFixture&);
    const char* shape;
    std::vector<int> counts; // points per stroke, 0 for a vertex
    std::vector<PointCheck> points;
};

class Figures : public OverlayFixture, public ::testing::WithParamInterface<FigureCase> {};

const double M = kMargin;
const double R = kArcRadius;
const double kHalfRoot2 = std::sqrt(0.5);

const FigureCase kFigureCases[] = {
    // Rotation 90: U = (1, 0), V = (0, 1). Guides at 100 -/+ 30, vertical, from -M to 100 + M.
    // Arrowhead at vertex size 4: length 10.4, half-width 5.2, tip at the marker's end.
    {"linear", [](OverlayFixture& f) { f.Place(1, {100, 50}, 90, 60); }, "S S S S V V", {2, 2, 2, 3, 0, 0},
     {{0, 0, {70, -M}}, {0, 1, {70, 100 + M}}, {1, 0, {130, -M}}, {1, 1, {130, 100 + M}},
      {2, 0, {70, 50}}, {2, 1, {130, 50}},
      {3, 0, {119.6, 55.2}}, {3, 1, {130, 50}}, {3, 2, {119.6, 44.8}},
      {4, -1, {70, 50}}, {5, -1, {100, 50}}}},
    // Offset 0.25 moves everything a quarter of the size (15 px) along U.
    {"linear with offset", [](OverlayFixture& f) { f.Place(1, {100, 50}, 90, 60, 0.25); }, "S S S S V V",
     {2, 2, 2, 3, 0, 0},
     {{0, 0, {85, -M}}, {1, 0, {145, -M}}, {2, 0, {85, 50}}, {2, 1, {145, 50}}, {4, -1, {85, 50}},
      {5, -1, {100, 50}}}},
    // Two points: the marker runs from start to end; the handles are the start and the midpoint.
    {"linear two points",
     [](OverlayFixture& f) {
         f.P("Rodaveda Geometry").u.pd.value = 1;
         f.P("Coord Mode").u.pd.value = 2;
         f.SetPoint("Rodaveda Start", 40, 20);
         f.SetPoint("Rodaveda End", 160, 80);
     },
     "S S S S V V", {2, 2, 2, 3, 0, 0},
     {{2, 0, {40, 20}}, {2, 1, {160, 80}}, {3, 1, {160, 80}}, {4, -1, {40, 20}}, {5, -1, {100, 50}}}},
    // Rotation 0: U = (0, -1), V = (1, 0). Offset 0.5, size 20: radii 10 and 30; aspect 50 %:
    // across the axis 5 and 15. Point 24 of 96 is a quarter turn from point 0.
    {"ellipse",
     [](OverlayFixture& f) {
         f.Place(2, {100, 50}, 0, 20, 0.5);
         f.P("Form Aspect Ratio").u.fs_d.value = 50;
     },
     "Sc Sc S S V V", {96, 96, 2, 3, 0, 0},
     {{0, 0, {100, 40}}, {0, 24, {105, 50}}, {0, 48, {100, 60}}, {0, 72, {95, 50}},
      {1, 0, {100, 20}}, {1, 24, {115, 50}}, {1, 48, {100, 80}},
      {2, 0, {100, 40}}, {2, 1, {100, 20}},
      {3, 0, {105.2, 30.4}}, {3, 1, {100, 20}}, {3, 2, {94.8, 30.4}},
      {4, -1, {100, 40}}, {5, -1, {100, 50}}}},
    {"rectangle",
     [](OverlayFixture& f) {
         f.Place(3, {100, 50}, 0, 20, 0.5);
         f.P("Form Aspect Ratio").u.fs_d.value = 50;
     },
     "Sc Sc S S V V", {4, 4, 2, 3, 0, 0},
     {{0, 0, {105, 40}}, {0, 1, {95, 40}}, {0, 2, {95, 60}}, {0, 3, {105, 60}},
      {1, 0, {115, 20}}, {1, 1, {85, 20}}, {1, 2, {85, 80}}, {1, 3, {115, 80}},
      {2, 0, {100, 40}}, {2, 1, {100, 20}}}},
    // A square standing on a corner; the aspect does not apply to polygons.
    {"polygon, four corners",
     [](OverlayFixture& f) {
         f.Place(4, {100, 50}, 0, 20, 0.5);
         f.P("Form Points").u.sd.value = 4;
         f.P("Form Aspect Ratio").u.fs_d.value = 50;
     },
     "Sc Sc S S V V", {4, 4, 2, 3, 0, 0},
     {{0, 0, {100, 40}}, {0, 1, {110, 50}}, {0, 2, {100, 60}}, {0, 3, {90, 50}},
      {1, 0, {100, 20}}, {1, 1, {130, 50}}, {1, 2, {100, 80}}, {1, 3, {70, 50}}}},
    // A band along the axis (vertical here): lines at x = 100 -/+ 10 and 100 -/+ 30, each
    // running along U (upward) from y = 100 + M to y = -M; then the centre handle alone.
    {"polygon, two corners",
     [](OverlayFixture& f) {
         f.Place(4, {100, 50}, 0, 20, 0.5);
         f.P("Form Points").u.sd.value = 2;
     },
     "S S S S V", {2, 2, 2, 2, 0},
     {{0, 0, {110, 100 + M}}, {0, 1, {110, -M}}, {1, 0, {90, 100 + M}}, {1, 1, {90, -M}},
      {2, 0, {130, 100 + M}}, {3, 0, {70, 100 + M}}, {4, -1, {100, 50}}}},
    // Four divisions, clockwise from up: rays up and to the right; the arc of radius D/8 has
    // 96 / 4 + 1 = 25 points from up to right, its middle at 45 degrees.
    {"angular",
     [](OverlayFixture& f) {
         f.Place(5, {100, 50}, 0, 100);
         f.P("Form Divisions").u.fs_d.value = 4;
     },
     "S S S S V V", {2, 2, 25, 3, 0, 0},
     {{0, 0, {100, 50}}, {0, 1, {100, -M}}, {1, 0, {100, 50}}, {1, 1, {200 + M, 50}},
      {2, 0, {100, 50 - R}}, {2, 12, {100 + R * kHalfRoot2, 50 - R * kHalfRoot2}}, {2, 24, {100 + R, 50}},
      {3, 1, {100 + R, 50}}, {4, -1, {100, 50 - R}}, {5, -1, {100, 50}}}},
    {"angular counter-clockwise",
     [](OverlayFixture& f) {
         f.Place(5, {100, 50}, 0, 100);
         f.P("Form Divisions").u.fs_d.value = 4;
         f.P("Form Direction").u.pd.value = 2;
     },
     "S S S S V V", {2, 2, 25, 3, 0, 0},
     {{0, 1, {100, -M}}, {1, 1, {-M, 50}}, {2, 12, {100 - R * kHalfRoot2, 50 - R * kHalfRoot2}},
      {2, 24, {100 - R, 50}}}},
};

TEST_P(Figures, AsWorkedOutByHand) {
    const FigureCase& c = GetParam();
    c.setup(*this);
    const DrawEventResult r = Draw();
    ASSERT_EQ(r.err, PF_Err_NONE);
    EXPECT_TRUE(r.handled);
    ASSERT_EQ(Shape(Calls()), c.shape);
    for (size_t i = 0; i < c.counts.size(); ++i) {
        if (Calls()[i].op == DisplayCall::Op::Stroke) {
            EXPECT_EQ(Calls()[i].points.size(), static_cast<size_t>(c.counts[i])) << "call " << i;
        }
        EXPECT_TRUE(Calls()[i].shadow) << "call " << i;
    }
    for (const PointCheck& p : c.points) {
        SCOPED_TRACE(::testing::Message() << "call " << p.call << " point " << p.point);
        if (p.point < 0) ExpectPoint(Calls()[p.call].at, p.want);
        else ExpectPoint(Calls()[p.call].points[p.point], p.want);
    }
    EXPECT_EQ(drawing.pathsLive, 0);
    EXPECT_EQ(drawing.misuse, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Figures, ::testing::ValuesIn(kFigureCases),
                         [](const ::testing::TestParamInfo<FigureCase>& param) {
                             std::string name;
                             for (const char* ch = param.param.what; *ch; ++ch)
                                 name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
                             return name;
                         });

// The guides of the two-point case: perpendicular to start -> end, through the start and end
// points, and ending on the widened box.
TEST_F(OverlayFixture, TwoPointGuidesCrossTheAxisAndEndOnTheBox) {
    P("Rodaveda Geometry").u.pd.value = 1;
    P("Coord Mode").u.pd.value = 2;
    SetPoint("Rodaveda Start", 40, 20);
    SetPoint("Rodaveda End", 160, 80);
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    ASSERT_GE(Calls().size(), 2u);
    const Pt through[2] = {{40, 20}, {160, 80}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const auto& a = Calls()[k].points[0];
        const auto& b = Calls()[k].points[1];
        const double gx = b[0] - a[0], gy = b[1] - a[1];
        const double length = std::hypot(gx, gy);
        EXPECT_NEAR((gx * 120 + gy * 60) / length, 0.0, 1e-3); // perpendicular to the axis (120, 60)
        // The point lies on the segment: cross product ~ 0.
        EXPECT_NEAR(((through[k].x - a[0]) * gy - (through[k].y - a[1]) * gx) / length, 0.0, 1e-3);
        for (const auto& end : {a, b}) {
            const bool onSide = std::fabs(end[0] + M) < 1e-3 || std::fabs(end[0] - (200 + M)) < 1e-3;
            const bool onTopOrBottom = std::fabs(end[1] + M) < 1e-3 || std::fabs(end[1] - (100 + M)) < 1e-3;
            EXPECT_TRUE(onSide || onTopOrBottom) << end[0] << "," << end[1];
        }
    }
}

TEST_F(OverlayFixture, AngularArcPointCounts) {
    struct Case {
        double divisions;
        size_t points;
    };
    // ceil(96 / m) + 1, held between 2 and 97.
    const Case cases[] = {{1, 97}, {2, 49}, {5, 21}, {96, 2}, {200, 2}, {0.5, 97}, {2.5, 40}, {512, 2}};
    Place(5, {100, 50}, 0, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisions);
        P("Form Divisions").u.fs_d.value = c.divisions;
        ASSERT_EQ(Draw().err, PF_Err_NONE);
        ASSERT_EQ(Shape(Calls()), "S S S S V V");
        EXPECT_EQ(Calls()[2].points.size(), c.points);
    }
}

// With one division the arc is a full circle of 96 segments: it ends where it starts, and the
// two rays coincide.
TEST_F(OverlayFixture, OneDivisionIsAFullCircle) {
    Place(5, {100, 50}, 0, 100);
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    ASSERT_EQ(Calls()[2].points.size(), 97u);
    ExpectPoint(Calls()[2].points.front(), {100, 50 - R});
    ExpectPoint(Calls()[2].points.back(), {100, 50 - R});
    ExpectPoint(Calls()[2].points[48], {100, 50 + R});
    EXPECT_EQ(Calls()[0].points, Calls()[1].points);
}

TEST_F(OverlayFixture, ArrowheadFollowsTheThemeVertexSize) {
    struct Case {
        const char* what;
        bool unset;
        float size;
        double length, halfWidth;
    };
    const Case cases[] = {
        {"left unset: 4", true, 0, 10.4, 5.2},
        {"1 raised to 2", false, 1, 5.2, 2.6},
        {"8", false, 8, 20.8, 10.4},
        {"NaN taken as 2", false, std::numeric_limits<float>::quiet_NaN(), 5.2, 2.6},
    };
    Place(1, {100, 50}, 90, 60); // marker (70, 50) -> (130, 50)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawing.answers.vertexSizeUnset = c.unset;
        drawing.answers.vertexSize = c.size;
        ASSERT_EQ(Draw().err, PF_Err_NONE);
        ASSERT_EQ(Shape(Calls()), "S S S S V V");
        const auto& head = Calls()[3].points;
        ExpectPoint(head[0], {130 - c.length, 50 + c.halfWidth}, 1e-4);
        ExpectPoint(head[1], {130, 50}, 1e-4);
        ExpectPoint(head[2], {130 - c.length, 50 - c.halfWidth}, 1e-4);
    }
}

// ---- edge cases ---------------------------------------------------------------------------------

TEST_F(OverlayFixture, StartEqualToEndGivesHorizontalGuidesAHundredthApart) {
    P("Rodaveda Geometry").u.pd.value = 1;
    P("Coord Mode").u.pd.value = 2;
    SetPoint("Rodaveda Start", 100, 50);
    SetPoint("Rodaveda End", 100, 50);
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    ASSERT_EQ(Shape(Calls()), "S S S S V V");
    // Size 0.01, axis up: the start guide at y = 50.005, the end guide at 49.995.
    ExpectPoint(Calls()[0].points[0], {-M, 50.005});
    ExpectPoint(Calls()[0].points[1], {200 + M, 50.005});
    ExpectPoint(Calls()[1].points[0], {-M, 49.995});
    ExpectPoint(Calls()[1].points[1], {200 + M, 49.995});
    // The arrow points up from the end guide.
    ExpectPoint(Calls()[3].points[1], {100, 49.995});
    EXPECT_GT(Calls()[3].points[0][1], 59.0f);
}

TEST_F(OverlayFixture, RoundShapesAtPhaseZeroAndBelowMinusOne) {
    struct Case {
        int geometry;
        double offset;
        const char* shape;
        Pt markerEnd;
    };
    const Case cases[] = {
        // Phase 0: no start guide; the marker runs from the centre out to the size (20, up).
        {2, 0.0, "Sc S S V V", {100, 30}},
        {3, 0.0, "Sc S S V V", {100, 30}},
        {4, 0.0, "Sc S S V V", {100, 30}},
        // Phase -1 and below: no guides, a marker of zero length, no arrowhead; both handles.
        {2, -1.0, "S V V", {100, 50}},
        {3, -1.5, "S V V", {100, 50}},
        {4, -7.0, "S V V", {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "geometry " << c.geometry << " offset " << c.offset);
        Place(c.geometry, {100, 50}, 0, 20, c.offset);
        ASSERT_EQ(Draw().err, PF_Err_NONE);
        ASSERT_EQ(Shape(Calls()), c.shape);
        const DisplayCall& marker = Calls()[Calls().size() - (c.offset < 0 ? 3 : 4)];
        ExpectPoint(marker.points[0], {100, 50});
        ExpectPoint(marker.points[1], c.markerEnd);
        // The start handle and the centre handle coincide.
        ExpectPoint(Calls()[Calls().size() - 2].at, {100, 50});
        ExpectPoint(Calls().back().at, {100, 50});
    }
}

TEST_F(OverlayFixture, EmptyLayerHasDiagonalSixteen) {
    SetUpLayer(0, 0);
    Place(5, {0, 0}, 0, 100);
    P("Form Divisions").u.fs_d.value = 4;
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    ASSERT_EQ(Shape(Calls()), "S S S S V V");
    // Margin 8, arc radius 16 / 8 = 2.
    ExpectPoint(Calls()[0].points[1], {0, -8});
    ExpectPoint(Calls()[1].points[1], {8, 0});
    ExpectPoint(Calls()[2].points[0], {0, -2});
    ExpectPoint(Calls()[2].points[24], {2, 0});
}

TEST_F(OverlayFixture, FarAndMissingLines) {
    // Size 30000 with offset 1: guides at 15000 and 45000 px right of the centre, both far
    // outside the box: each shows 2M around its point, the far one held at x = 32000.
    Place(1, {100, 50}, 90, 30000, 1.0);
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    ASSERT_EQ(Shape(Calls()), "S S S S V V");
    ExpectPoint(Calls()[0].points[0], {15100, 50 - M}, 2e-3);
    ExpectPoint(Calls()[0].points[1], {15100, 50 + M}, 2e-3);
    ExpectPoint(Calls()[1].points[0], {32000, 50 - M}, 2e-3);
    ExpectPoint(Calls()[1].points[1], {32000, 50 + M}, 2e-3);
    ExpectPoint(Calls()[2].points[1], {32000, 50}, 2e-3);
    ExpectPoint(Calls()[3].points[1], {32000, 50}, 2e-3);

    // Size 300: guides at x = -50 and 250, just outside the box on either side.
    Place(1, {100, 50}, 90, 300);
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    ExpectPoint(Calls()[0].points[0], {-50, 50 - M});
    ExpectPoint(Calls()[0].points[1], {-50, 50 + M});
    ExpectPoint(Calls()[1].points[0], {250, 50 - M});
    ExpectPoint(Calls()[1].points[1], {250, 50 + M});

    // An Angular ray from a centre left of the box, pointing further left: length D/8.
    Place(5, {-100, 50}, 270, 100);
    P("Form Divisions").u.fs_d.value = 4;
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    ExpectPoint(Calls()[0].points[0], {-100, 50});
    ExpectPoint(Calls()[0].points[1], {-100 - R, 50});
}

// ---- damaged values ------------------------------------------------------------------------------

TEST_F(OverlayFixture, ZeroTimeScaleCountsAsTimeZero) {
    Place(2, {100, 50}, 0, 20, 0.25);
    P("Rodaveda Speed").u.fs_d.value = 1.0;
    currentTime = 30;
    timeScale = 30; // 1 s: phase 1.25, start radius 25
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    ExpectPoint(Calls()[0].points[0], {100, 25});
    timeScale = 0; // no time: phase 0.25, start radius 5
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    ASSERT_EQ(Shape(Calls()), "Sc Sc S S V V");
    ExpectPoint(Calls()[0].points[0], {100, 45});
    ExpectPoint(Calls()[1].points[0], {100, 25});
}

TEST_F(OverlayFixture, NonFiniteSlidersArePinnedAsTheRenderPinsThem) {
    struct Case {
        const char* what;
        int geometry;
        const char* slider;
        double value;
        const char* shape;
        int call, point;
        Pt want;
    };
    // Ellipse, rotation 0, size 20, offset 0.5 unless the slider replaces them.
    const Case cases[] = {
        {"NaN size is 0.01", 2, "Rodaveda Size", kNaN, "Sc Sc S S V V", 1, 0, {100, 50 - 0.015}},
        {"NaN aspect is round", 2, "Form Aspect Ratio", kNaN, "Sc Sc S S V V", 0, 24, {110, 50}},
        {"NaN offset is no shift", 2, "Rodaveda Offset", kNaN, "Sc S S V V", 0, 0, {100, 30}},
        {"infinite offset is no shift", 2, "Rodaveda Offset", -kInf, "Sc S S V V", 0, 0, {100, 30}},
        {"NaN speed is no shift", 2, "Rodaveda Speed", kNaN, "Sc S S V V", 0, 0, {100, 30}},
        {"infinite speed is no shift", 2, "Rodaveda Speed", kInf, "Sc S S V V", 0, 0, {100, 30}},
        // One division: 97 arc points; with phase 0.5 the arc starts and ends pointing down.
        {"NaN divisions is one", 5, "Form Divisions", kNaN, "S S S S V V", 2, 96, {100, 50 + R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(c.geometry, {100, 50}, 0, 20, 0.5);
        P("Rodaveda Speed").u.fs_d.value = 0;
        P("Form Aspect Ratio").u.fs_d.value = 100;
        P("Form Divisions").u.fs_d.value = 1;
        P(c.slider).u.fs_d.value = c.value;
        currentTime = 30;
        timeScale = 30;
        ASSERT_EQ(Draw().err, PF_Err_NONE);
        ASSERT_EQ(Shape(Calls()), c.shape);
        ASSERT_LT(static_cast<size_t>(c.point), Calls()[c.call].points.size());
        ExpectPoint(Calls()[c.call].points[c.point], c.want);
    }
}

// The guides show only the placement: toggling "Points Live", or changing a colour, the blend
// mode or "Repeat Mode", leaves every figure where it was, for every shape and both modes.
TEST_F(OverlayFixture, ValuesOtherThanThePlacementLeaveTheGuides) {
    const auto same = [](const std::vector<DisplayCall>& a, const std::vector<DisplayCall>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].op != b[i].op || a[i].closed != b[i].closed || a[i].shadow != b[i].shadow ||
                a[i].points != b[i].points || a[i].at.x != b[i].at.x || a[i].at.y != b[i].at.y)
                return false;
        return true;
    };
    const std::function<void(OverlayFixture&)> changes[] = {
        [](OverlayFixture& f) { f.P("Points Live").u.bd.value ^= 1; },
        [](OverlayFixture& f) { f.P("Start Color").u.cd.value = PF_Pixel{255, 12, 34, 56}; },
        [](OverlayFixture& f) { f.P("End Color").u.cd.value = PF_Pixel{255, 200, 100, 0}; },
        [](OverlayFixture& f) { f.P("Blend Mode").u.pd.value = 26; },
        [](OverlayFixture& f) { f.P("Repeat Mode").u.pd.value = 2; },
        [](OverlayFixture& f) { f.P("Repeat Mode").u.pd.value = 3; },
    };
    for (int geometry = 1; geometry <= 5; ++geometry)
        for (int mode = 1; mode <= 2; ++mode)
            for (size_t c = 0; c < std::size(changes); ++c) {
                SCOPED_TRACE(::testing::Message() << "geometry " << geometry << " mode " << mode << " change " << c);
                SetUp();
                Place(geometry, {100, 50}, 30, 40, 0.25);
                P("Coord Mode").u.pd.value = mode;
                SetPoint("Rodaveda Start", 60, 30);
                SetPoint("Rodaveda End", 150, 70);
                ASSERT_EQ(Draw().err, PF_Err_NONE);
                const std::vector<DisplayCall> before = Calls();
                ASSERT_FALSE(before.empty());
                changes[c](*this);
                ASSERT_EQ(Draw().err, PF_Err_NONE);
                EXPECT_TRUE(same(before, Calls())) << Shape(before) << " became " << Shape(Calls());
            }
}

// A polygon of more than 97 corners draws its first 97 corners, each where the full polygon
// has it (corner i at C + R (sin(2 pi i / n), -cos(2 pi i / n)) for the axis pointing up).
TEST_F(OverlayFixture, PolygonsOfManyCornersDrawTheirFirst97) {
    for (int corners : {98, 100, 360}) {
        SCOPED_TRACE(corners);
        SetUp();
        Place(4, {100, 50}, 0, 20, 0.5);
        P("Form Points").u.sd.value = corners;
        ASSERT_EQ(Draw().err, PF_Err_NONE);
        ASSERT_EQ(Shape(Calls()), "Sc Sc S S V V");
        for (int figure = 0; figure < 2; ++figure) {
            const double radius = figure == 0 ? 10 : 30;
            ASSERT_EQ(Calls()[figure].points.size(), 97u);
            for (int i : {0, 1, 48, 96}) {
                const double theta = 2 * std::acos(-1.0) * i / corners;
                ExpectPoint(Calls()[figure].points[i], {100 + radius * std::sin(theta), 50 - radius * std::cos(theta)}, 1e-3);
            }
        }
    }
}

// Whatever a damaged project holds, every coordinate handed to the host is a number, and the
// drawing completes with its paths released.
TEST_F(OverlayFixture, HostileValuesReachTheHostAsNumbers) {
    const char* sliders[] = {"Rodaveda Size", "Rodaveda Offset", "Rodaveda Speed", "Form Aspect Ratio",
                             "Form Divisions"};
    const double values[] = {kNaN, kInf, -kInf, 1e308, -1e308, 5e-324};
    const PF_Fixed fixedValues[] = {INT32_MAX, INT32_MIN, 0};
    for (int geometry = 0; geometry <= 6; ++geometry) // 0 and 6: outside the list, shown as Linear
        for (double v : values)
            for (PF_Fixed f : fixedValues) {
                SCOPED_TRACE(::testing::Message() << "geometry " << geometry << " value " << v << " fixed " << f);
                for (const char* name : sliders) P(name).u.fs_d.value = v;
                P("Rodaveda Geometry").u.pd.value = geometry;
                P("Coord Mode").u.pd.value = f == 0 ? 2 : 1;
                P("Form Points").u.sd.value = f == INT32_MAX ? INT32_MAX : f == 0 ? 2 : 3;
                for (const char* name : {"Rodaveda Center", "Rodaveda Start"}) {
                    P(name).u.td.x_value = f;
                    P(name).u.td.y_value = ~f; // the other extreme
                }
                P("Rodaveda Rotation").u.ad.value = f;
                currentTime = INT32_MAX;
                timeScale = static_cast<A_u_long>(f == 0 ? 0 : 1);
                const DrawEventResult r = Draw();
                ASSERT_EQ(r.err, PF_Err_NONE);
                EXPECT_TRUE(r.handled);
                ASSERT_FALSE(Calls().empty());
                for (const DisplayCall& c : Calls()) {
                    EXPECT_TRUE(std::isfinite(c.at.x) && std::isfinite(c.at.y));
                    for (const auto& p : c.points) EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
                    EXPECT_LE(c.points.size(), 97u);
                }
                EXPECT_EQ(drawing.pathsLive, 0);
                EXPECT_EQ(drawing.misuse, 0);
            }
}

} // namespace
} // namespace overlay_test

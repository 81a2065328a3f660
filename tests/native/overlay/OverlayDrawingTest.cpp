// The overlay through the host's drawing services: the order of the calls, every failure path
// through fault injection, the null answers, missing suites, Premiere, and the two panels.
// Most cases use a Linear gradient (rotation 90, size 60 at the layer's centre), which draws
// start guide, end guide, marker, arrowhead, start handle and centre handle.
#include <algorithm>
#include <set>

#include "OverlayFixture.h"

namespace overlay_test {
namespace {

const std::set<std::string> kDrawingCalls = {"PF_GetDrawingReference", "PF_GetPreferredVertexSize", "PF_StrokePath",
                                             "PF_FillVertex", "GetSupplier", "NewPath", "ReleaseObject", "MoveTo",
                                             "LineTo", "Close"};

struct Drawing : OverlayFixture {
    void SetUp() override {
        OverlayFixture::SetUp();
        Place(1, {100, 50}, 90, 60);
    }
    std::vector<std::string> DrawingCallLog() {
        std::vector<std::string> out;
        for (const HostCall& c : s.log.calls)
            if (kDrawingCalls.count(c.name)) out.push_back(c.name);
        return out;
    }
    bool Called(const std::string& prefix) {
        return std::any_of(s.log.calls.begin(), s.log.calls.end(),
                           [&](const HostCall& c) { return c.name.rfind(prefix, 0) == 0; });
    }
    void ExpectBalanced() {
        EXPECT_EQ(drawing.pathsLive, 0) << "a path was not released";
        EXPECT_EQ(drawing.misuse, 0);
        EXPECT_EQ(s.suitesHeld, 0) << "a suite was not released";
    }
};

TEST_F(Drawing, CallsInDrawingOrder) {
    const DrawEventResult r = Draw();
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_TRUE(r.handled);
    const std::vector<std::string> path2 = {"GetSupplier", "NewPath", "MoveTo", "LineTo", "PF_StrokePath",
                                            "ReleaseObject"};
    std::vector<std::string> want = {"PF_GetDrawingReference"};
    for (int figure = 0; figure < 3; ++figure) want.insert(want.end(), path2.begin(), path2.end()); // guides, marker
    want.push_back("PF_GetPreferredVertexSize");
    want.insert(want.end(), {"GetSupplier", "NewPath", "MoveTo", "LineTo", "LineTo", "PF_StrokePath", "ReleaseObject"});
    want.insert(want.end(), {"PF_FillVertex", "PF_FillVertex"});
    EXPECT_EQ(DrawingCallLog(), want);
    // The order on screen: start guide, end guide, marker, arrowhead, start handle, centre.
    ASSERT_EQ(Shape(Calls()), "S S S S V V");
    EXPECT_LT(Calls()[0].points[0][0], Calls()[1].points[0][0]);
    ExpectBalanced();
}

TEST_F(Drawing, AFailedCallStopsTheFiguresAfterIt) {
    struct Case {
        const char* call;
        int occurrence;
        int geometry;
        const char* shape; // what stays on screen
        int corners = 0;   // "Form Points", for the polygon
    };
    const Case cases[] = {
        {"GetSupplier", 1, 1, ""},
        {"NewPath", 1, 1, ""},              // the start guide: nothing at all
        {"MoveTo", 1, 1, ""},
        {"LineTo", 1, 1, ""},
        {"PF_StrokePath", 1, 1, ""},
        {"PF_StrokePath", 2, 1, "S"},       // the end guide: the start guide stays
        {"LineTo", 3, 1, "S S"},            // the marker
        {"NewPath", 4, 1, "S S S"},         // the arrowhead
        {"PF_StrokePath", 4, 1, "S S S"},
        {"PF_FillVertex", 1, 1, "S S S S"}, // the start handle: no centre handle either
        {"PF_FillVertex", 2, 1, "S S S S V"},
        {"Close", 1, 2, ""},                // the start ellipse
        {"Close", 2, 2, "Sc"},              // the end ellipse
        {"LineTo", 150, 2, "Sc"},           // inside the end ellipse (95 lines per ellipse)
        // The two-corner polygon's band: a failed first line is not followed by the second,
        // a failed second line leaves the first and ends the figures.
        {"PF_StrokePath", 1, 4, "", 2},
        {"LineTo", 2, 4, "S", 2},
        {"PF_StrokePath", 2, 4, "S", 2},
        {"PF_StrokePath", 3, 4, "S S", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.call << "@" << c.occurrence << " geometry " << c.geometry);
        SetUp();
        Place(c.geometry, {100, 50}, c.geometry == 1 ? 90 : 0, 60, 0.5);
        if (c.corners != 0) P("Form Points").u.sd.value = c.corners;
        s.log.faults.push_back({c.call, PF_Err_OUT_OF_MEMORY, -1, c.occurrence});
        const DrawEventResult r = Draw();
        // The failure is the overlay's own business: the event succeeds and is handled.
        EXPECT_EQ(r.err, PF_Err_NONE);
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(Shape(Calls()), c.shape);
        // After the failing call nothing more is built or drawn.
        const std::vector<std::string> log = DrawingCallLog();
        int seen = 0;
        size_t at = log.size();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == c.call && ++seen == c.occurrence) at = i;
        ASSERT_LT(at, log.size());
        for (size_t i = at + 1; i < log.size(); ++i)
            EXPECT_TRUE(log[i] == "ReleaseObject" || log[i] == "PF_GetPreferredVertexSize") << log[i];
        ExpectBalanced();
    }
}

TEST_F(Drawing, FailuresWhoseResultIsNotExamined) {
    for (const char* call : {"PF_GetPreferredVertexSize", "layer_to_comp", "source_to_frame"}) {
        SCOPED_TRACE(call);
        SetUp();
        view.kind = PanelKind::Composition;
        s.log.faults.push_back({call, PF_Err_OUT_OF_MEMORY});
        const DrawEventResult r = Draw();
        EXPECT_EQ(r.err, PF_Err_NONE);
        EXPECT_TRUE(r.handled);
        ASSERT_EQ(Shape(Calls()), "S S S S V V");
        // The failed theme call leaves the size as the overlay set it: 4, a 10.4 long arrowhead.
        ExpectPoint(Calls()[3].points[0], {119.6, 55.2}, 1e-4);
        ExpectBalanced();
    }
}

TEST_F(Drawing, NullAnswersSkipWithoutError) {
    struct Case {
        const char* what;
        bool DrawingAnswers::*answer;
        const char* shape;
        int newPaths;
    };
    const Case cases[] = {
        {"null drawing reference: nothing at all", &DrawingAnswers::nullDrawingReference, "", 0},
        {"null supplier: no paths, the handles only", &DrawingAnswers::nullSupplier, "V V", 0},
        {"null path: no strokes, the handles only", &DrawingAnswers::nullPath, "V V", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        drawing.answers.*c.answer = true;
        const DrawEventResult r = Draw();
        EXPECT_EQ(r.err, PF_Err_NONE);
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(Shape(Calls()), c.shape);
        EXPECT_EQ(CountCalls(s, "NewPath"), c.newPaths);
        EXPECT_EQ(CountCalls(s, "MoveTo"), 0);
        ExpectBalanced();
    }
    // No reference: no drawing suite is even asked for.
    SetUp();
    drawing.answers.nullDrawingReference = true;
    Draw();
    EXPECT_FALSE(Called("AcquireSuite:DRAWBOT"));
    EXPECT_EQ(CountCalls(s, "GetSupplier"), 0);
}

TEST_F(Drawing, MissingSuiteEndsTheEventUnhandled) {
    for (const char* suite : {"PF Effect Custom UI Suite", "PF Effect Custom UI Overlay Theme Suite",
                              "DRAWBOT Draw Suite", "DRAWBOT Supplier Suite", "DRAWBOT Path Suite"}) {
        SCOPED_TRACE(suite);
        SetUp();
        s.withheldSuites.insert(suite);
        const DrawEventResult r = Draw();
        EXPECT_EQ(r.err, PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_FALSE(r.handled);
        EXPECT_EQ(Shape(Calls()), ""); // every suite a path needs is had before the first path
        ExpectBalanced();
    }
    SetUp();
    s.inData.pica_basicP = nullptr;
    const DrawEventResult r = Draw();
    EXPECT_EQ(r.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_FALSE(r.handled);
}

TEST_F(Drawing, PremiereDrawsNothingButHandlesTheEvent) {
    s.inData.appl_id = 0x50724D72; // "PrMr"
    const DrawEventResult r = Draw();
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_TRUE(r.handled);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(Called("AcquireSuite:"));
    // Any other application draws.
    s.inData.appl_id = 0x46584354; // "FXTC", After Effects
    EXPECT_EQ(Draw().err, PF_Err_NONE);
    EXPECT_EQ(Shape(Calls()), "S S S S V V");
}

TEST_F(Drawing, LayerPanelNeverAsksForTheComposition) {
    view.zoom = 2;
    view.panX = 50;
    view.panY = 25;
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    EXPECT_EQ(CountCalls(s, "layer_to_comp"), 0);
    EXPECT_GT(CountCalls(s, "source_to_frame"), 0);
    ASSERT_EQ(Shape(Calls()), "S S S S V V");
    // drawing = (layer - pan) x zoom: the centre (100, 50) at (100, 50), the start (70, 50) at
    // (40, 50), the marker's end (130, 50) at (160, 50).
    ExpectPoint(Calls()[5].at, {100, 50});
    ExpectPoint(Calls()[4].at, {40, 50});
    // The arrowhead is built in drawing units: 10.4 long whatever the zoom.
    ExpectPoint(Calls()[3].points[1], {160, 50});
    ExpectPoint(Calls()[3].points[0], {149.6, 55.2}, 1e-4);
}

TEST_F(Drawing, CompositionPanelMapsEveryPointThroughTheComposition) {
    view.kind = PanelKind::Composition;
    view.compositionWidth = 400;
    view.compositionHeight = 300;
    view.layerPositionGiven = true;
    view.layerPositionX = 300;
    view.layerPositionY = 200;
    view.layerScale = 2;
    view.layerRotationDegrees = 90;
    view.zoom = 0.5;
    view.panX = 10;
    view.panY = 20;
    ASSERT_EQ(Draw().err, PF_Err_NONE);
    // Each point: layer_to_comp, then source_to_frame.
    std::vector<std::string> mapping;
    for (const HostCall& c : s.log.calls)
        if (c.name == "layer_to_comp" || c.name == "source_to_frame") mapping.push_back(c.name);
    ASSERT_FALSE(mapping.empty());
    ASSERT_EQ(mapping.size() % 2, 0u);
    for (size_t i = 0; i < mapping.size(); i += 2) {
        EXPECT_EQ(mapping[i], "layer_to_comp");
        EXPECT_EQ(mapping[i + 1], "source_to_frame");
    }
    ASSERT_EQ(Shape(Calls()), "S S S S V V");
    // The centre (the layer's anchor point) lands on the position: (300, 200) in the composition,
    // ((300 - 10) / 2, (200 - 20) / 2) in the panel. The start handle, 30 px left of the centre
    // in the layer, is 60 px at scale 2, turned a quarter clockwise to point up: (300, 140) in
    // the composition, (145, 60) in the panel.
    ExpectPoint(Calls()[5].at, {145, 90});
    ExpectPoint(Calls()[4].at, {145, 60});
}

TEST_F(Drawing, DefaultPanelsShowLayerPixels) {
    for (PanelKind kind : {PanelKind::Layer, PanelKind::Composition}) {
        view = PanelView{};
        view.kind = kind;
        ASSERT_EQ(Draw().err, PF_Err_NONE);
        ASSERT_EQ(Shape(Calls()), "S S S S V V");
        ExpectPoint(Calls()[4].at, {70, 50});
        ExpectPoint(Calls()[5].at, {100, 50});
        ExpectPoint(Calls()[0].points[0], {70, -kMargin});
    }
}

// The guides follow the keyframed values at the event's own time, whatever time the session
// was at, and the event leaves the session's time as it found it. Centre keyed (40, 30) at 0 s
// and (160, 70) at 2 s, size keyed 60 at 0 s and 100 at 2 s, linear between, held after the
// last key; the start handle lies half the size left of the centre (rotation 90).
TEST_F(Drawing, GuidesFollowKeyframesAtTheEventsTime) {
    const auto Key = [&](const char* name, double seconds, auto set) {
        const int32_t index = FindParamIndex(s.store, name);
        ASSERT_GE(index, 0) << name;
        PF_ParamDef value = s.store.params[static_cast<size_t>(index)].def;
        set(value);
        ASSERT_TRUE(SetKeyframe(s.store, index, seconds, value)) << name;
    };
    const auto Center = [](double x, double y) {
        return [=](PF_ParamDef& p) {
            p.u.td.x_value = static_cast<PF_Fixed>(x * 65536);
            p.u.td.y_value = static_cast<PF_Fixed>(y * 65536);
        };
    };
    const auto Size = [](double size) { return [=](PF_ParamDef& p) { p.u.fs_d.value = size; }; };
    Key("Rodaveda Center", 0, Center(40, 30));
    Key("Rodaveda Center", 2, Center(160, 70));
    Key("Rodaveda Size", 0, Size(60));
    Key("Rodaveda Size", 2, Size(100));

    struct Case {
        A_long time;
        A_u_long scale;
        Pt center, start;
    };
    const Case cases[] = {
        {0, 30, {40, 30}, {10, 30}},
        {15, 30, {70, 40}, {35, 40}},
        {30, 30, {100, 50}, {60, 50}},
        {25, 25, {100, 50}, {60, 50}}, // one second at another scale
        {90, 30, {160, 70}, {110, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + "/" + std::to_string(c.scale));
        s.inData.current_time = 45; // the session elsewhere: 1.5 s at 30
        s.inData.time_scale = 30;
        currentTime = c.time;
        timeScale = c.scale;
        ASSERT_EQ(Draw().err, PF_Err_NONE);
        ASSERT_EQ(Shape(Calls()), "S S S S V V");
        ExpectPoint(Calls()[5].at, c.center);
        ExpectPoint(Calls()[4].at, c.start);
        EXPECT_EQ(s.inData.current_time, 45);
        EXPECT_EQ(s.inData.time_scale, 30u);
    }
}

} // namespace
} // namespace overlay_test

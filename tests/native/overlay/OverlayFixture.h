// The effect set up in the embedded host on a 200 x 100 layer, with helpers that place the
// gradient and send a draw event. In the default layer panel (zoom 1, pan 0) drawing
// coordinates are layer pixels, so expected figures can be worked out in layer space.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "embedded_host/Drawing.h"
#include "embedded_host/Panels.h"
#include "embedded_host/Session.h"

namespace overlay_test {

using namespace embedded_host;

constexpr int32_t kLayerWidth = 200;
constexpr int32_t kLayerHeight = 100;
// The widened box around the layer: 0.04 x diagonal + 8, the diagonal being sqrt(200^2 + 100^2).
const double kMargin = 0.04 * std::sqrt(50000.0) + 8.0; // 16.94427...
const double kArcRadius = std::sqrt(50000.0) / 8.0;      // 27.95084...

// Points pass through the host as 16.16 values and reach the effect's floats from there.
constexpr double kFixedStep = 1.0 / 65536.0;

struct Pt {
    double x, y;
};

struct OverlayFixture : ::testing::Test {
    HostSession s;
    DrawingState drawing;
    PanelView view;
    A_long currentTime = 0;
    A_u_long timeScale = 30;

    void SetUp() override { SetUpLayer(kLayerWidth, kLayerHeight); }

    // A fresh session, host answers and panel (the loops of the failure tables start over).
    void SetUpLayer(int32_t width, int32_t height) {
        s.log.faults.clear();
        s.withheldSuites.clear();
        drawing = DrawingState{};
        view = PanelView{};
        s.layerWidth = width;
        s.layerHeight = height;
        InitSession(s, LinkedEffect());
        ASSERT_EQ(RunGlobalSetup(s), PF_Err_NONE);
        ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
        s.log.calls.clear();
        s.log.counts.clear();
    }

    PF_ParamDef& P(const char* name) {
        PF_ParamDef* p = FindParam(s, name);
        if (!p) ADD_FAILURE() << "no parameter " << name;
        return *p;
    }
    void SetPoint(const char* name, double x, double y) {
        P(name).u.td.x_value = static_cast<PF_Fixed>(std::lround(x * 65536));
        P(name).u.td.y_value = static_cast<PF_Fixed>(std::lround(y * 65536));
    }
    void SetAngle(double degrees) { P("Rodaveda Rotation").u.ad.value = static_cast<PF_Fixed>(std::lround(degrees * 65536)); }
    // The size-and-angle placement used by most cases.
    void Place(int geometry, Pt center, double degrees, double size, double offset = 0.0) {
        P("Rodaveda Geometry").u.pd.value = geometry;
        SetPoint("Rodaveda Center", center.x, center.y);
        SetAngle(degrees);
        P("Rodaveda Size").u.fs_d.value = size;
        P("Rodaveda Offset").u.fs_d.value = offset;
    }

    DrawEventResult Draw() {
        drawing.displayList.clear();
        return SendDrawEvent(s, view, currentTime, timeScale, drawing);
    }
    const std::vector<DisplayCall>& Calls() const { return drawing.displayList; }
};

// Checks one drawn point against a hand-worked one, within the 16.16 step the host rounds to
// (plus what single precision adds at these magnitudes).
inline void ExpectPoint(const std::array<float, 2>& got, Pt want, double tolerance = 2 * kFixedStep) {
    EXPECT_NEAR(got[0], want.x, tolerance);
    EXPECT_NEAR(got[1], want.y, tolerance);
}
inline void ExpectPoint(const A_FloatPoint& got, Pt want, double tolerance = 2 * kFixedStep) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
}

// "S" for a stroke, "Sc" for a closed stroke, "V" for a vertex: the display list in one word.
inline std::string Shape(const std::vector<DisplayCall>& calls) {
    std::string out;
    for (const DisplayCall& c : calls) {
        if (!out.empty()) out += ' ';
        if (c.op == DisplayCall::Op::FillVertex) out += 'V';
        else out += c.closed ? "Sc" : "S";
    }
    return out;
}

} // namespace overlay_test

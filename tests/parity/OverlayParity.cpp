/*
 * Builds a fixed list of overlay cases, has an effect module draw each one in a simulated panel,
 * and turns the recorded display calls into text and back. A case goes through session setup,
 * parameter changes and one draw event; the resulting list can be written by one build, read by
 * another and compared call by call. The writer and reader share a line format, so a change to one
 * needs the same change in the other. The functions share no state apart from the case list, which
 * is built once.
 */
#include "OverlayParity.h"

#include <cmath>
#include <cstdio>

#include "embedded_host/Session.h"

namespace parity {

using namespace embedded_host;

// Crosses four shapes with two panels, giving eight cases such as "overlay-linear-layer" and
// "overlay-angular5-comp". The names also serve as file names in the reference folder, so renaming
// a case means writing the references again.
const std::vector<OverlayParityCase>& OverlayParityCases() {
    static const std::vector<OverlayParityCase> cases = [] {
        const struct {
            const char* name;
            int geometry, points;
            double divisions;
        } shapes[] = {{"linear", 1, 5, 1}, {"ellipse", 2, 5, 1}, {"polygon7", 4, 7, 1}, {"angular5", 5, 5, 5}};
        std::vector<OverlayParityCase> list;
        for (const auto& s : shapes)
            for (PanelKind panel : {PanelKind::Layer, PanelKind::Composition})
                list.push_back({std::string("overlay-") + s.name + (panel == PanelKind::Layer ? "-layer" : "-comp"),
                                s.geometry, s.points, s.divisions, panel});
        return list;
    }();
    return cases;
}

PF_Err DrawOverlayParityCase(const EffectModule& module, const OverlayParityCase& c, std::vector<DisplayCall>& calls) {
    HostSession s;
    s.layerWidth = 64;
    s.layerHeight = 40;
    InitSession(s, module);
    // Global setup and then parameter setup must succeed before FindParam is used, because the
    // controls are looked up by the names registered there.
    if (PF_Err err = RunGlobalSetup(s)) return err;
    if (PF_Err err = RunParamsSetup(s)) return err;
    FindParam(s, "Rodaveda Geometry")->u.pd.value = c.geometry;
    FindParam(s, "Form Points")->u.sd.value = c.points;
    FindParam(s, "Form Divisions")->u.fs_d.value = c.divisions;
    FindParam(s, "Form Aspect Ratio")->u.fs_d.value = 70;
    // Points and angles are 16.16 fixed point, so 27 is stored as 27 * 65536 = 1769472. Float
    // sliders take plain doubles.
    FindParam(s, "Rodaveda Center")->u.td.x_value = 27 << 16;
    FindParam(s, "Rodaveda Center")->u.td.y_value = 19 << 16;
    FindParam(s, "Rodaveda Rotation")->u.ad.value = 40 << 16;
    FindParam(s, "Rodaveda Size")->u.fs_d.value = 23.5;
    FindParam(s, "Rodaveda Offset")->u.fs_d.value = 0.3;
    FindParam(s, "Rodaveda Speed")->u.fs_d.value = 0.25;

    PanelView view;
    view.kind = c.panel;
    // Zoom, pan, scale and rotation all differ from identity, so a mapping step left out by one
    // build would move the recorded coordinates.
    view.zoom = 1.75;
    view.panX = -6;
    view.panY = 3.5;
    view.compositionWidth = 100;
    view.compositionHeight = 70;
    view.layerPositionGiven = true;
    view.layerPositionX = 48;
    view.layerPositionY = 30;
    view.layerScale = 1.3;
    view.layerRotationDegrees = -25;
    DrawingState drawing;
    drawing.answers.vertexSize = 5;
    const DrawEventResult r = SendDrawEvent(s, view, 45, 30, drawing);
    // Copied before the error checks, so the caller gets whatever was drawn even when the event
    // fails.
    calls = drawing.displayList;
    if (r.err) return r.err;
    // An event without an error code still fails the case if it was not handled, left a drawing
    // path alive or misused the drawing calls.
    return r.handled && drawing.pathsLive == 0 && drawing.misuse == 0 ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
}

bool WriteDisplayList(const std::string& path, const std::vector<DisplayCall>& calls) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    for (const DisplayCall& c : calls) {
        if (c.op == DisplayCall::Op::FillVertex) {
            // 17 significant digits bring a double back exactly; the float points of the other
            // line kind need only nine.
            std::fprintf(f, "V %d %.17g %.17g\n", c.shadow ? 1 : 0, c.at.x, c.at.y);
            continue;
        }
        std::fprintf(f, "S %d %d %u", c.closed ? 1 : 0, c.shadow ? 1 : 0, static_cast<unsigned>(c.points.size()));
        for (const auto& p : c.points) std::fprintf(f, " %.9g %.9g", static_cast<double>(p[0]), static_cast<double>(p[1]));
        std::fputc('\n', f);
    }
    // Buffered output may fail only when flushed, so the result of the close decides success.
    return std::fclose(f) == 0;
}

bool ReadDisplayList(const std::string& path, std::vector<DisplayCall>& calls) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    calls.clear();
    char op = 0;
    bool ok = true;
    // The leading space in the format skips the newline left by the previous line. The loop ends
    // at end of file or at the first malformed call.
    while (ok && std::fscanf(f, " %c", &op) == 1) {
        DisplayCall c;
        int shadow = 0, closed = 0;
        if (op == 'V') {
            c.op = DisplayCall::Op::FillVertex;
            ok = std::fscanf(f, "%d %lf %lf", &shadow, &c.at.x, &c.at.y) == 3;
        } else {
            unsigned n = 0;
            // An unknown letter or a count above 1000 fails here, before any point is read.
            ok = op == 'S' && std::fscanf(f, "%d %d %u", &closed, &shadow, &n) == 3 && n <= 1000;
            for (unsigned i = 0; ok && i < n; ++i) {
                float x = 0, y = 0;
                ok = std::fscanf(f, "%f %f", &x, &y) == 2;
                c.points.push_back({x, y});
            }
        }
        c.shadow = shadow != 0;
        c.closed = closed != 0;
        // A call that failed halfway is appended too, so the list is meaningful only when the
        // function returns true.
        calls.push_back(c);
    }
    std::fclose(f);
    return ok;
}

double DisplayListDifference(const std::vector<DisplayCall>& a, const std::vector<DisplayCall>& b) {
    if (a.size() != b.size()) return -1;
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const DisplayCall& p = a[i];
        const DisplayCall& q = b[i];
        // Points are compared by index below, so their counts must agree first. Any structural
        // mismatch ends the comparison with -1, which no real difference can produce.
        if (p.op != q.op || p.closed != q.closed || p.shadow != q.shadow || p.points.size() != q.points.size())
            return -1;
        worst = std::fmax(worst, std::fmax(std::fabs(p.at.x - q.at.x), std::fabs(p.at.y - q.at.y)));
        for (size_t k = 0; k < p.points.size(); ++k)
            for (int c = 0; c < 2; ++c)
                worst = std::fmax(worst, std::fabs(static_cast<double>(p.points[k][c]) - q.points[k][c]));
    }
    return worst;
}

} // namespace parity

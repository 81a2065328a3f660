/*
 * Draws the gradient guides for one draw event. DrawOverlay takes a single OverlayGeometry from
 * the parameters and hands it to DrawShapeGuide for each boundary and then to DrawDirectionMarker.
 * Figures are worked out in layer space, mapped point by point with LayerToFrame, and end in
 * StrokeFramePolyline, which owns the life of the host path. Host errors travel back as return
 * values, so each step checks the previous one, while a missing suite raises out of whichever
 * function asked for it.
 */
#include "overlay/OverlayDrawing.h"

namespace rodaveda {

namespace {

constexpr A_long kPremiereApplId = 0x50724D72; // "PrMr": Premiere Pro has no panels to draw in
constexpr PF_Boolean kShadow = 1;
constexpr float kUnsetVertexSize = 4.0f;
constexpr float kMinVertexSize = 2.0f;

// Get raises when the host lacks the suite, so callers use the reference without a check but must
// hold nothing unreleased when they ask for it.
const PF_EffectCustomUISuite1& CustomUI(SuiteCache& suites) {
    return suites.Get<PF_EffectCustomUISuite1>(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1);
}
const PF_EffectCustomUIOverlayThemeSuite1& Theme(SuiteCache& suites) {
    return suites.Get<PF_EffectCustomUIOverlayThemeSuite1>(kPFEffectCustomUIOverlayThemeSuite,
                                                           kPFEffectCustomUIOverlayThemeSuiteVersion1);
}

// Layer points mapped to the panel, into fixed arrays.
struct FramePolyline {
    // Left uninitialised on purpose of size alone: only the first count entries hold values once
    // MapPolyline has run.
    float x[kMaxPolylinePoints];
    float y[kMaxPolylinePoints];
    int32_t count = 0;
};

void MapPolyline(const PF_InData& in_data, const PF_EventExtra& event, const double* xs, const double* ys,
                 int32_t count, FramePolyline& out) {
    // Held to the arrays' capacity, so a longer list loses its tail: 120 points would be mapped as
    // the first 97.
    out.count = count < kMaxPolylinePoints ? count : kMaxPolylinePoints;
    for (int32_t i = 0; i < out.count; ++i) {
        const FramePoint p = LayerToFrame(in_data, event, xs[i], ys[i]);
        out.x[i] = p.x;
        out.y[i] = p.y;
    }
}

PF_Err FillVertex(SuiteCache& suites, DRAWBOT_DrawRef drawing, FramePoint at) {
    const A_FloatPoint point{at.x, at.y};
    return Theme(suites).PF_FillVertex(drawing, &point, kShadow);
}

} // namespace

PF_Err StrokeFramePolyline(SuiteCache& suites, DRAWBOT_DrawRef drawing, const float* xs, const float* ys,
                           int32_t count, bool closed) {
    // Also protects the read of xs[0] below when the list is empty.
    if (count < 2) return PF_Err_NONE;
    // Every suite the path needs is had before the path exists, so a missing one cannot leave
    // a path unreleased.
    const auto& draw = suites.Get<DRAWBOT_DrawbotSuite1>(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1);
    const auto& supplierSuite =
        suites.Get<DRAWBOT_SupplierSuite1>(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1);
    const auto& pathSuite = suites.Get<DRAWBOT_PathSuite1>(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1);
    const auto& theme = Theme(suites);

    DRAWBOT_SupplierRef supplier = nullptr;
    // Up to the NewPath check nothing has been created, so these early returns have nothing to
    // release.
    if (PF_Err err = draw.GetSupplier(drawing, &supplier)) return err;
    if (!supplier) return PF_Err_NONE;
    DRAWBOT_PathRef path = nullptr;
    if (PF_Err err = supplierSuite.NewPath(supplier, &path)) return err;
    if (!path) return PF_Err_NONE;

    // From here on errors are carried in err instead of returned, because the path exists and must
    // reach ReleaseObject below.
    PF_Err err = pathSuite.MoveTo(path, xs[0], ys[0]);
    for (int32_t i = 1; i < count && !err; ++i) err = pathSuite.LineTo(path, xs[i], ys[i]);
    // Close adds the edge from the last point back to the first, which is why a rectangle is
    // passed as four points and not five.
    if (!err && closed) err = pathSuite.Close(path);
    if (!err) err = theme.PF_StrokePath(drawing, path, kShadow);
    // Runs after success and failure alike; an early return placed above it would leak the path.
    supplierSuite.ReleaseObject(reinterpret_cast<DRAWBOT_ObjectRef>(path));
    return err;
}

PF_Err StrokeLayerPolyline(const PF_InData& in_data, const PF_EventExtra& event, SuiteCache& suites,
                           DRAWBOT_DrawRef drawing, const double* xs, const double* ys, int32_t count, bool closed) {
    if (count < 2) return PF_Err_NONE;
    FramePolyline mapped;
    MapPolyline(in_data, event, xs, ys, count, mapped);
    return StrokeFramePolyline(suites, drawing, mapped.x, mapped.y, mapped.count, closed);
}

PF_Err DrawGuideLine(const PF_InData& in_data, const PF_EventExtra& event, SuiteCache& suites,
                     DRAWBOT_DrawRef drawing, double px, double py, double dx, double dy) {
    // The direction is a unit vector, so t counts pixels. On a 1920 x 1080 layer the margin is
    // about 96.1, and a vertical line through the middle (960, 540) runs from t = -636.1 to 636.1.
    const LineSpan span = LineSpanInLayer(in_data, px, py, dx, dy, false, 0.0);
    const FramePoint a = LayerToFrame(in_data, event, px + span.tStart * dx, py + span.tStart * dy);
    const FramePoint b = LayerToFrame(in_data, event, px + span.tEnd * dx, py + span.tEnd * dy);
    const float xs[2] = {a.x, b.x}, ys[2] = {a.y, b.y};
    return StrokeFramePolyline(suites, drawing, xs, ys, 2, false);
}

PF_Err DrawShapeGuide(const PF_InData& in_data, const PF_EventExtra& event, SuiteCache& suites,
                      DRAWBOT_DrawRef drawing, const OverlayGeometry& g, double k) {
    const Geometry shape = OverlayShape(g);
    // The linear gradient is centred on its centre point, hence the 0.5 below: with size 200 and
    // phase 0.25 the guides sit at -50 and 150 along the axis.
    if (shape == Geometry::Linear) {
        // Across the axis, where the gradient reaches position k.
        const double along = (k - 0.5 + g.phase) * g.size;
        return DrawGuideLine(in_data, event, suites, drawing, g.centerX + along * g.axisX,
                             g.centerY + along * g.axisY, g.normalX, g.normalY);
    }
    if (shape == Geometry::Angular) {
        // A ray from the centre along the sector's edge, reaching at least the marker's arc.
        double dx = 0, dy = 0;
        AngularRayDirection(g, k, dx, dy);
        const LineSpan span = LineSpanInLayer(in_data, g.centerX, g.centerY, dx, dy, true, g.diagonal * 0.125);
        // A ray's tStart is 0, so its first point is the centre itself.
        const FramePoint a = LayerToFrame(in_data, event, g.centerX, g.centerY);
        const FramePoint b = LayerToFrame(in_data, event, g.centerX + span.tEnd * dx, g.centerY + span.tEnd * dy);
        const float xs[2] = {a.x, b.x}, ys[2] = {a.y, b.y};
        return StrokeFramePolyline(suites, drawing, xs, ys, 2, false);
    }

    // Round shapes measure from the centre, without the half-length shift of Linear: size 200 and
    // phase 0.25 give radii 50 and 250. At phase 0 the start radius is 0 and only the end guide
    // appears.
    const double radius = BoundaryRadius(g, k);
    if (!RadiusDrawn(radius)) return PF_Err_NONE; // the boundary sits on the centre
    LayerPolyline figure;
    if (shape == Geometry::Ellipse || shape == Geometry::Rectangle) {
        if (shape == Geometry::Ellipse) BuildEllipse(g, radius, figure);
        else BuildRectangle(g, radius, figure);
        return StrokeLayerPolyline(in_data, event, suites, drawing, figure.x, figure.y, figure.count, true);
    }
    // Must come before BuildPolygon, which would put the two corners at opposite ends of the axis
    // and stroke a single line along it instead of the band's edges.
    if (g.pointCount == 2) {
        // A two-corner polygon is a band along the axis: its two edges at distance R.
        const PF_Err err = DrawGuideLine(in_data, event, suites, drawing, g.centerX + radius * g.normalX,
                                         g.centerY + radius * g.normalY, g.axisX, g.axisY);
        if (err) return err;
        return DrawGuideLine(in_data, event, suites, drawing, g.centerX - radius * g.normalX,
                             g.centerY - radius * g.normalY, g.axisX, g.axisY);
    }
    BuildPolygon(g, radius, figure);
    return StrokeLayerPolyline(in_data, event, suites, drawing, figure.x, figure.y, figure.count, true);
}

PF_Err DrawDirectionMarker(const PF_InData& in_data, const PF_EventExtra& event, SuiteCache& suites,
                           DRAWBOT_DrawRef drawing, const OverlayGeometry& g) {
    if (OverlayShape(g) == Geometry::Polygon && g.pointCount == 2) return PF_Err_NONE; // a band has no direction

    LayerPolyline marker;
    BuildDirectionMarker(g, marker);
    PF_Err err = StrokeLayerPolyline(in_data, event, suites, drawing, marker.x, marker.y, marker.count, false);

    // BuildDirectionMarker gives at least two points for every shape, so last - 1 is a valid
    // index.
    const int32_t last = marker.count - 1;
    const FramePoint first = LayerToFrame(in_data, event, marker.x[0], marker.y[0]);
    const FramePoint tip = LayerToFrame(in_data, event, marker.x[last], marker.y[last]);
    // The arrow's direction comes from the last segment after mapping, so it follows whatever the
    // panel does to the layer.
    const FramePoint beforeTip = LayerToFrame(in_data, event, marker.x[last - 1], marker.y[last - 1]);

    // The theme may leave the size as it found it; a NaN counts as too small.
    float vertexSize = kUnsetVertexSize;
    Theme(suites).PF_GetPreferredVertexSize(&vertexSize);
    if (!(vertexSize >= kMinVertexSize)) vertexSize = kMinVertexSize;

    FramePoint head[3];
    // A marker collapsed to a point yields no arrowhead, yet its start handle is still filled. At
    // vertex size 4 the chevron reaches 10.4 back from the tip and 5.2 to either side.
    if (!err && BuildArrowhead(beforeTip, tip, vertexSize, head)) {
        const float xs[3] = {head[0].x, head[1].x, head[2].x}, ys[3] = {head[0].y, head[1].y, head[2].y};
        err = StrokeFramePolyline(suites, drawing, xs, ys, 3, false);
    }
    if (!err) err = FillVertex(suites, drawing, first);
    return err;
}

void DrawOverlay(PF_InData* in_data, PF_ParamDef* params[], PF_EventExtra* event) {
    // Checked before anything else because the next lines already read through in_data.
    if (!in_data || !params || !event) RaiseHostError(PF_Err_BAD_CALLBACK_PARAM);
    SuiteCache suites(in_data);
    // Leaves before CustomUI is asked for, since a host without that suite would raise instead of
    // quietly drawing nothing.
    if (in_data->appl_id == kPremiereApplId) return;

    DRAWBOT_DrawRef drawing = nullptr;
    if (CustomUI(suites).PF_GetDrawingReference(event->contextH, &drawing) != PF_Err_NONE || !drawing) return;

    // One snapshot serves every figure, so guides, marker and handles agree with each other within
    // the event.
    const OverlayGeometry g = ComputeOverlayGeometry(*in_data, params);
    PF_Err err = DrawShapeGuide(*in_data, *event, suites, drawing, g, 0.0);
    if (!err) err = DrawShapeGuide(*in_data, *event, suites, drawing, g, 1.0);
    if (!err) err = DrawDirectionMarker(*in_data, *event, suites, drawing, g);
    const FramePoint center = LayerToFrame(*in_data, *event, g.centerX, g.centerY);
    // A failed drawing call leaves what was drawn on screen and is not reported: the event
    // still counts as handled.
    if (!err) FillVertex(suites, drawing, center);
}

} // namespace rodaveda

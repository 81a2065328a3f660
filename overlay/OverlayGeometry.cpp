#include "overlay/OverlayGeometry.h"

#include <cmath>
#include <utility>

#include "hostapi/FixedPoint.h"
#include "params/SliderRules.h"

namespace rodaveda {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinAspect = 0.000001;
constexpr double kMinDiagonal = 16.0;
constexpr double kMinRadius = 0.000001;
constexpr double kFarCoordinate = 32000.0; // the host's 16.16 points hold +-32767 px
constexpr double kLineReach = 20000.0;
constexpr int32_t kEllipsePoints = 96;

const PF_ParamDef& Param(const PF_ParamDef* const params[], ParamIndex index) { return *params[index]; }

double FloatValue(const PF_ParamDef* const params[], ParamIndex index) { return Param(params, index).u.fs_d.value; }

// Held to +-32000 pixels before the 16.16 conversion, so a far point stays a point on the
// panel's line instead of saturating. A NaN has no place on the panel; it counts as 0.
PF_Fixed ToFixed(double v) {
    if (std::isnan(v)) v = 0.0;
    if (v < -kFarCoordinate) v = -kFarCoordinate;
    if (v > kFarCoordinate) v = kFarCoordinate;
    return FixedFromDouble(v);
}

} // namespace

OverlayGeometry ComputeOverlayGeometry(const PF_InData& in_data, const PF_ParamDef* const params[]) {
    OverlayGeometry g{};
    g.geometry = Param(params, PARAM_GEOMETRY).u.pd.value;

    double angle = 0.0;
    if (TwoPointsLive(g.geometry, Param(params, PARAM_COORD_MODE).u.pd.value)) {
        const PF_PointDef& start = Param(params, PARAM_START).u.td;
        const PF_PointDef& end = Param(params, PARAM_END).u.td;
        const double s0x = DoubleFromFixed(start.x_value), s0y = DoubleFromFixed(start.y_value);
        const double s1x = DoubleFromFixed(end.x_value), s1y = DoubleFromFixed(end.y_value);
        g.centerX = (s0x + s1x) / 2.0;
        g.centerY = (s0y + s1y) / 2.0;
        const double dx = s1x - s0x;
        const double dy = s1y - s0y;
        const double length = std::sqrt(dy * dy + dx * dx);
        g.size = length < kMinGradientSize ? kMinGradientSize : length;
        // Coincident points have no direction; the axis then points up. Otherwise U runs from
        // the start point to the end point.
        angle = length >= 1e-9 ? std::atan2(dx, -dy) : 0.0;
    } else {
        const PF_PointDef& center = Param(params, PARAM_CENTER).u.td;
        g.centerX = DoubleFromFixed(center.x_value);
        g.centerY = DoubleFromFixed(center.y_value);
        angle = DoubleFromFixed(Param(params, PARAM_ROTATION).u.ad.value) * kDegreesToRadians;
        g.size = PinGradientSize(FloatValue(params, PARAM_SIZE));
    }
    g.angle = angle;
    g.axisX = std::sin(angle);
    g.axisY = -std::cos(angle);
    g.normalX = std::cos(angle);
    g.normalY = std::sin(angle);

    // Time times speed over the time scale, plus the offset. Without a time scale there is no
    // time in seconds: the frame counts as time 0, as the render takes it.
    const double speed = FloatValue(params, PARAM_SPEED);
    const double timeTerm = in_data.time_scale == 0
                                ? 0.0 * speed
                                : static_cast<double>(in_data.current_time) * speed /
                                      static_cast<double>(in_data.time_scale);
    g.phase = PinPhase(timeTerm + FloatValue(params, PARAM_OFFSET));

    const double aspect = PinAspectFraction(FloatValue(params, PARAM_ASPECT) / 100.0);
    g.aspect = aspect < kMinAspect ? kMinAspect : aspect;

    const int32_t points = Param(params, PARAM_POINTS).u.sd.value;
    g.pointCount = points < 2 ? 2 : points;
    g.sectorAngle = kTwoPi / PinDivisions(FloatValue(params, PARAM_DIVISIONS));
    g.counterClockwise =
        Param(params, PARAM_DIRECTION).u.pd.value == static_cast<int32_t>(FormDirection::CounterClockwise) ? 1 : 0;

    const double w = in_data.width, h = in_data.height;
    const double diagonal = std::sqrt(w * w + h * h);
    g.diagonal = diagonal < kMinDiagonal ? kMinDiagonal : diagonal;
    return g;
}

FramePoint LayerToFrame(const PF_InData& in_data, const PF_EventExtra& event, double x, double y) {
    PF_FixedPoint point{ToFixed(x), ToFixed(y)};
    const PF_Context* context = event.contextH ? *event.contextH : nullptr;
    // The composition panel shows the layer placed in its composition; the layer panel shows
    // the layer itself, so only the view's own mapping applies there. The callbacks' results
    // are not examined: a point they cannot map stays as it was.
    if (context && context->w_type == PF_Window_COMP && event.cbs.layer_to_comp)
        event.cbs.layer_to_comp(event.cbs.refcon, event.contextH, in_data.current_time,
                                static_cast<A_long>(in_data.time_scale), &point);
    if (event.cbs.source_to_frame) event.cbs.source_to_frame(event.cbs.refcon, event.contextH, &point);
    return {static_cast<float>(DoubleFromFixed(point.x)), static_cast<float>(DoubleFromFixed(point.y))};
}

LineSpan LineSpanInLayer(const PF_InData& in_data, double px, double py, double dx, double dy, bool rayOnly,
                         double minReach) {
    const double w = in_data.width, h = in_data.height;
    const double margin = 0.04 * std::sqrt(w * w + h * h) + 8.0;
    double tStart = rayOnly ? 0.0 : -kLineReach;
    double tEnd = kLineReach;

    // Slab clipping against the box [-M, W + M] x [-M, H + M]. The comparisons are written so
    // that a NaN bound leaves the interval as it was.
    if (std::fabs(dx) < 1e-12) {
        if (px < -margin || px > w + margin) { // vertical and beside the box
            tStart = 1.0;
            tEnd = 0.0;
        }
    } else {
        double t1 = (-margin - px) / dx, t2 = (w + margin - px) / dx;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tStart) tStart = t1;
        tEnd = t2 < kLineReach ? t2 : kLineReach;
    }
    if (std::fabs(dy) < 1e-12) {
        if (py < -margin || py > h + margin || tStart > tEnd) tStart = tEnd = 0.0;
    } else {
        double t1 = (-margin - py) / dy, t2 = (h + margin - py) / dy;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tStart) tStart = t1;
        if (t2 < tEnd) tEnd = t2;
        if (tStart > tEnd) tStart = tEnd = 0.0; // misses the box
    }

    // However the line meets the box, it shows at least this far around its point.
    const double reach = minReach > margin ? minReach : margin;
    LineSpan span;
    span.tStart = rayOnly ? 0.0 : (tStart < -reach ? tStart : -reach);
    span.tEnd = tEnd > reach ? tEnd : reach;
    return span;
}

Geometry OverlayShape(const OverlayGeometry& g) {
    switch (g.geometry) {
    case static_cast<int32_t>(Geometry::Ellipse): return Geometry::Ellipse;
    case static_cast<int32_t>(Geometry::Rectangle): return Geometry::Rectangle;
    case static_cast<int32_t>(Geometry::Polygon): return Geometry::Polygon;
    case static_cast<int32_t>(Geometry::Angular): return Geometry::Angular;
    default: return Geometry::Linear;
    }
}

double BoundaryRadius(const OverlayGeometry& g, double k) { return (k + g.phase) * g.size; }

bool RadiusDrawn(double radius) { return radius > kMinRadius; }

void BuildEllipse(const OverlayGeometry& g, double radius, LayerPolyline& out) {
    // Half-axis R along U, R * A across it; point 0 on the axis.
    const double across = radius * g.aspect;
    for (int32_t i = 0; i < kEllipsePoints; ++i) {
        const double psi = i * kTwoPi / kEllipsePoints;
        const double u = radius * std::cos(psi), v = across * std::sin(psi);
        out.x[i] = g.centerX + u * g.axisX + v * g.normalX;
        out.y[i] = g.centerY + u * g.axisY + v * g.normalY;
    }
    out.count = kEllipsePoints;
}

void BuildRectangle(const OverlayGeometry& g, double radius, LayerPolyline& out) {
    const double across = radius * g.aspect;
    const double corners[4][2] = {{radius, across}, {radius, -across}, {-radius, -across}, {-radius, across}};
    for (int32_t i = 0; i < 4; ++i) {
        out.x[i] = g.centerX + corners[i][0] * g.axisX + corners[i][1] * g.normalX;
        out.y[i] = g.centerY + corners[i][0] * g.axisY + corners[i][1] * g.normalY;
    }
    out.count = 4;
}

void BuildPolygon(const OverlayGeometry& g, double radius, LayerPolyline& out) {
    const int32_t n = g.pointCount;
    out.count = n < kMaxPolylinePoints ? n : kMaxPolylinePoints;
    for (int32_t i = 0; i < out.count; ++i) {
        const double theta = g.angle + i * kTwoPi / n;
        out.x[i] = g.centerX + radius * std::sin(theta);
        out.y[i] = g.centerY - radius * std::cos(theta);
    }
}

void AngularRayDirection(const OverlayGeometry& g, double k, double& dx, double& dy) {
    const double turn = (k + g.phase) * g.sectorAngle;
    const double theta = g.counterClockwise ? g.angle - turn : g.angle + turn;
    dx = std::sin(theta);
    dy = -std::cos(theta);
}

int32_t AngularArcPointCount(double sectorAngle) {
    // Held in double before the conversion: a NaN sector takes the full count.
    const double c = std::ceil(sectorAngle * 96.0 / kTwoPi) + 1.0;
    if (std::isnan(c) || c > kMaxPolylinePoints) return kMaxPolylinePoints;
    if (c < 2.0) return 2;
    return static_cast<int32_t>(c);
}

void BuildDirectionMarker(const OverlayGeometry& g, LayerPolyline& out) {
    const Geometry shape = OverlayShape(g);
    if (shape == Geometry::Angular) {
        // An arc of radius D/8 joining the start ray to the end ray.
        const double r = g.diagonal * 0.125;
        const int32_t c = AngularArcPointCount(g.sectorAngle);
        for (int32_t i = 0; i < c; ++i) {
            const double turn = (static_cast<double>(i) / (c - 1) + g.phase) * g.sectorAngle;
            const double theta = g.counterClockwise ? g.angle - turn : g.angle + turn;
            out.x[i] = g.centerX + r * std::sin(theta);
            out.y[i] = g.centerY - r * std::cos(theta);
        }
        out.count = c;
        return;
    }
    double t0 = (g.phase - 0.5) * g.size, t1 = (g.phase + 0.5) * g.size;
    if (shape != Geometry::Linear) { // round shapes: outward from the centre
        t0 = g.phase * g.size;
        t1 = (g.phase + 1.0) * g.size;
        if (!(t0 > 0.0)) t0 = 0.0;
        if (!(t1 > 0.0)) t1 = 0.0;
    }
    out.x[0] = g.centerX + t0 * g.axisX;
    out.y[0] = g.centerY + t0 * g.axisY;
    out.x[1] = g.centerX + t1 * g.axisX;
    out.y[1] = g.centerY + t1 * g.axisY;
    out.count = 2;
}

bool BuildArrowhead(FramePoint q, FramePoint t, float vertexSize, FramePoint (&out)[3]) {
    const float dx = t.x - q.x, dy = t.y - q.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.001f)) return false;
    const float ux = dx / length, uy = dy / length;
    const float along = 2.6f * vertexSize, half = 1.3f * vertexSize;
    const float bx = t.x - along * ux, by = t.y - along * uy;
    const float nx = -uy, ny = ux;
    out[0] = {bx + half * nx, by + half * ny};
    out[1] = t;
    out[2] = {bx - half * nx, by - half * ny};
    return true;
}

} // namespace rodaveda

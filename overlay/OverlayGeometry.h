// The numbers behind the guides drawn over the composition and layer panels: where the
// gradient starts and ends, its direction and its centre, in layer space (full-resolution
// layer pixels, x right, y down, angle 0 pointing up and growing clockwise), and the step from
// layer space to the panel's drawing coordinates through the event's mapping callbacks.
#pragma once

#include <cstdint>

#include "hostapi/pf_effect.h"
#include "params/ParamTable.h"

namespace rodaveda {

// The gradient as the overlay shows it, for one draw event.
struct OverlayGeometry {
    int32_t geometry;          // "Rodaveda Geometry" popup value
    double centerX, centerY;   // centre C
    double axisX, axisY;       // U = (sin a, -cos a)
    double normalX, normalY;   // V = (cos a, sin a)
    double size;               // S, pixels, at least 0.01
    double phase;              // gradient lengths
    double aspect;             // fraction, at least 0.000001
    int32_t pointCount;        // polygon corners, at least 2
    double sectorAngle;        // Angular sector, radians
    double angle;              // a, radians
    int32_t counterClockwise;  // "Form Direction" is Counter-clockwise
    double diagonal;           // layer diagonal, at least 16
};

// One polyline has at most 97 points (96 segments): a full ellipse or arc of 96 segments.
constexpr int32_t kMaxPolylinePoints = 97;

// Points in layer space; fixed capacity so that drawing allocates nothing.
struct LayerPolyline {
    double x[kMaxPolylinePoints];
    double y[kMaxPolylinePoints];
    int32_t count = 0;
};

// A point in the panel's drawing coordinates.
struct FramePoint {
    float x, y;
};

// The interval of t (pixels) of the line P + t d that a guide covers.
struct LineSpan {
    double tStart, tEnd;
};

// Reads positions 2 to 14 of the event's parameter array and the time and layer size of the
// input record. Calls nothing of the host.
OverlayGeometry ComputeOverlayGeometry(const PF_InData& in_data, const PF_ParamDef* const params[]);

// A layer point in the panel's drawing coordinates: through layer_to_comp (composition panel
// only), then source_to_frame. NaN counts as 0 and each coordinate is held to +-32000 pixels,
// so the 16.16 values handed to the host are always defined.
FramePoint LayerToFrame(const PF_InData& in_data, const PF_EventExtra& event, double x, double y);

// The part of the line P + t d (d a unit vector) worth drawing: clipped to the layer's box
// widened by a margin, and reaching at least max(margin, minReach) on each side of P (a ray:
// forward only, from t = 0), even where it misses the box.
LineSpan LineSpanInLayer(const PF_InData& in_data, double px, double py, double dx, double dy, bool rayOnly,
                         double minReach);

// ---- Figures in layer space, built from the record -----------------------------------------

// The shape the figures follow: a popup value outside the list is shown as Linear, as the
// render draws it.
Geometry OverlayShape(const OverlayGeometry& g);

// The boundary radius (k + phase) * size of the round shapes at boundary k (0 start, 1 end).
double BoundaryRadius(const OverlayGeometry& g, double k);
// A radius this small (or NaN) has no figure.
bool RadiusDrawn(double radius);

// Ellipse (96 points) or Rectangle (4 points) of radius R, closed.
void BuildEllipse(const OverlayGeometry& g, double radius, LayerPolyline& out);
void BuildRectangle(const OverlayGeometry& g, double radius, LayerPolyline& out);
// Regular polygon of circumradius R with min(n, 97) corners, corner 0 on the axis, closed.
void BuildPolygon(const OverlayGeometry& g, double radius, LayerPolyline& out);

// The direction of the Angular ray at boundary k.
void AngularRayDirection(const OverlayGeometry& g, double k, double& dx, double& dy);

// The number of points on the Angular marker's arc: 96 segments per full turn, 2 to 97.
int32_t AngularArcPointCount(double sectorAngle);

// The direction marker's open polyline (not for a two-corner Polygon, which has none).
void BuildDirectionMarker(const OverlayGeometry& g, LayerPolyline& out);

// The arrowhead at the marker's end T, coming from Q, in drawing coordinates: a 3-point chevron
// whose size follows the theme's vertex size. False when the last segment is too short to
// give a direction.
bool BuildArrowhead(FramePoint q, FramePoint t, float vertexSize, FramePoint (&out)[3]);

} // namespace rodaveda

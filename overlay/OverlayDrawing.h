// Drawing the guides through the host's drawing services, for a draw event in the composition
// or layer panel. Every figure is a host path stroked by the host's overlay theme, or a handle
// filled by it, all with the theme's shadow; the overlay sets no colour or pen of its own.
//
// Every drawing operation returns the host's error code, and the first non-zero code stops the
// figures after it. Nothing here allocates: point lists are fixed-capacity locals, and the
// only objects created are the host's paths, one per polyline, released right after use.
#pragma once

#include "hostapi/pf_drawbot.h"
#include "overlay/OverlayGeometry.h"
#include "suites/SuiteAccess.h"

namespace rodaveda {

// The whole overlay: start guide, end guide, direction marker with arrowhead and start handle,
// centre handle, in that order. Draws nothing under a host that has no panels ("PrMr") or when
// the host hands out no drawing reference. A failed drawing call ends the drawing quietly;
// a suite the host does not provide raises PF_Err_BAD_CALLBACK_PARAM.
void DrawOverlay(PF_InData* in_data, PF_ParamDef* params[], PF_EventExtra* event);

// The guide at boundary k (0 the start, 1 the end).
PF_Err DrawShapeGuide(const PF_InData& in_data, const PF_EventExtra& event, SuiteCache& suites,
                      DRAWBOT_DrawRef drawing, const OverlayGeometry& g, double k);

// A guide line through a layer point in a unit direction, clipped to the layer's neighbourhood.
PF_Err DrawGuideLine(const PF_InData& in_data, const PF_EventExtra& event, SuiteCache& suites,
                     DRAWBOT_DrawRef drawing, double px, double py, double dx, double dy);

// The direction marker, its arrowhead and its start handle; nothing for a two-corner Polygon.
PF_Err DrawDirectionMarker(const PF_InData& in_data, const PF_EventExtra& event, SuiteCache& suites,
                           DRAWBOT_DrawRef drawing, const OverlayGeometry& g);

// Layer points mapped to the panel (at most the first 97) and stroked as one path.
PF_Err StrokeLayerPolyline(const PF_InData& in_data, const PF_EventExtra& event, SuiteCache& suites,
                           DRAWBOT_DrawRef drawing, const double* xs, const double* ys, int32_t count, bool closed);

// One path through drawing-coordinate points, stroked by the theme with its shadow. Fewer than
// two points, a null supplier or a null path draw nothing and succeed.
PF_Err StrokeFramePolyline(SuiteCache& suites, DRAWBOT_DrawRef drawing, const float* xs, const float* ys,
                           int32_t count, bool closed);

} // namespace rodaveda

// The composition and layer panels as the application shows them, as far as a draw event
// needs: the event's context (window type) and its mapping callbacks layer_to_comp and
// source_to_frame, from a view model. Drawing coordinates are the panel's pixels.
//
// Layer panel: drawing = (layer - pan) * zoom.
// Composition panel: the layer placed in its composition (anchor point at the layer's centre,
// scaled, rotated clockwise, anchor put at the position), then drawing = (comp - pan) * zoom.
// The defaults make both mappings the identity: zoom 1, pan 0, a composition of the layer's
// size with the layer at its centre, unscaled and unrotated.
#pragma once

#include <cstdint>

#include "embedded_host/Drawing.h"
#include "embedded_host/Session.h"

namespace embedded_host {

enum class PanelKind { Layer, Composition };

struct PanelView {
    PanelKind kind = PanelKind::Layer;
    double zoom = 1.0;
    double panX = 0.0, panY = 0.0;
    // Composition panel only. A composition size of 0 means the layer's size; a position not
    // given means the composition's centre.
    int32_t compositionWidth = 0, compositionHeight = 0;
    bool layerPositionGiven = false;
    double layerPositionX = 0.0, layerPositionY = 0.0;
    double layerScale = 1.0;           // 1 is 100 %
    double layerRotationDegrees = 0.0; // clockwise on screen
};

// The panel's mapping from layer pixels to drawing coordinates as an affine map:
// drawing = (xx * x + xy * y + x0, yx * x + yy * y + y0).
struct PanelTransform {
    double xx, xy, yx, yy, x0, y0;
};
PanelTransform PanelMapping(const PanelView& view, int32_t layerWidth, int32_t layerHeight);

// The panel's visible area in drawing coordinates: the layer (layer panel) or the composition
// (composition panel) at the panel's zoom, rounded up to whole pixels.
void PanelSize(const PanelView& view, int32_t layerWidth, int32_t layerHeight, int32_t& width, int32_t& height);

struct DrawEventResult {
    PF_Err err = PF_Err_NONE;
    bool handled = false; // the effect set PF_EO_HANDLED_EVENT
};

// Sends PF_Cmd_EVENT with a draw event in the panel at the given time, and records what the
// effect draws into `drawing` (its display list and path balance). The effect gets copies of
// the parameters at that time, at full resolution; the session's own time and resolution are
// left as they were.
DrawEventResult SendDrawEvent(HostSession& session, const PanelView& view, A_long currentTime, A_u_long timeScale,
                              DrawingState& drawing);

} // namespace embedded_host

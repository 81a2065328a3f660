#include "embedded_host/Panels.h"

#include <cmath>
#include <cstring>

#include "hostapi/FixedPoint.h"

namespace embedded_host {
namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr A_u_long kContextMagic = 0x50616E6C; // "Panl"

struct Affine {
    double xx, xy, yx, yy, x0, y0;
};

Affine Compose(const Affine& outer, const Affine& inner) {
    return {outer.xx * inner.xx + outer.xy * inner.yx, outer.xx * inner.xy + outer.xy * inner.yy,
            outer.yx * inner.xx + outer.yy * inner.yx, outer.yx * inner.xy + outer.yy * inner.yy,
            outer.xx * inner.x0 + outer.xy * inner.y0 + outer.x0, outer.yx * inner.x0 + outer.yy * inner.y0 + outer.y0};
}

void CompositionSize(const PanelView& view, int32_t layerWidth, int32_t layerHeight, int32_t& w, int32_t& h) {
    w = view.compositionWidth > 0 ? view.compositionWidth : layerWidth;
    h = view.compositionHeight > 0 ? view.compositionHeight : layerHeight;
}

// Layer pixels to composition pixels: anchor point (the layer's centre) to the origin, scale,
// rotate clockwise on screen (y points down), then to the layer's position.
Affine LayerToComposition(const PanelView& view, int32_t layerWidth, int32_t layerHeight) {
    int32_t cw = 0, ch = 0;
    CompositionSize(view, layerWidth, layerHeight, cw, ch);
    const double px = view.layerPositionGiven ? view.layerPositionX : cw / 2.0;
    const double py = view.layerPositionGiven ? view.layerPositionY : ch / 2.0;
    const double ax = layerWidth / 2.0, ay = layerHeight / 2.0;
    const double r = view.layerRotationDegrees * kDegreesToRadians;
    const double c = std::cos(r) * view.layerScale, s = std::sin(r) * view.layerScale;
    return {c, -s, s, c, px - (c * ax - s * ay), py - (s * ax + c * ay)};
}

// What the panel shows to its pixels: pan, then zoom.
Affine ViewToDrawing(const PanelView& view) {
    return {view.zoom, 0, 0, view.zoom, -view.panX * view.zoom, -view.panY * view.zoom};
}

// The context and callbacks of one draw event.
struct PanelEvent {
    HostSession* session;
    Affine layerToComp;
    Affine sourceToFrame;
};

// Maps a 16.16 point in place, rounding to the nearest 16.16 value and saturating. A point
// that maps to no number is left as it was.
PF_Err MapFixed(const Affine& m, PF_FixedPoint* pt) {
    if (!pt) return PF_Err_BAD_CALLBACK_PARAM;
    const double x = DoubleFromFixed(pt->x), y = DoubleFromFixed(pt->y);
    const double fx = m.xx * x + m.xy * y + m.x0, fy = m.yx * x + m.yy * y + m.y0;
    if (std::isnan(fx) || std::isnan(fy)) return PF_Err_BAD_CALLBACK_PARAM;
    pt->x = FixedFromDouble(fx);
    pt->y = FixedFromDouble(fy);
    return PF_Err_NONE;
}

PF_Err LayerToComp(void* refcon, PF_ContextH, A_long, A_long, PF_FixedPoint* pt) {
    auto* e = static_cast<PanelEvent*>(refcon);
    if (PF_Err err = RecordCall(*e->session, "layer_to_comp")) return err;
    return MapFixed(e->layerToComp, pt);
}

PF_Err SourceToFrame(void* refcon, PF_ContextH, PF_FixedPoint* pt) {
    auto* e = static_cast<PanelEvent*>(refcon);
    if (PF_Err err = RecordCall(*e->session, "source_to_frame")) return err;
    return MapFixed(e->sourceToFrame, pt);
}

// The event's own context, on every path out of it: the drawing state attached, the panel's
// time at full resolution in the input record and its parameter copies (points unscaled). The
// session's own time and resolution come back afterwards, so a later user's change or command
// happens where it would have without the event.
struct DrawingScope {
    HostSession& s;
    PF_InData saved;
    PF_RationalScale savedScaleX, savedScaleY;
    DrawingScope(HostSession& session, DrawingState& drawing, A_long currentTime, A_u_long timeScale)
        : s(session), saved(session.inData), savedScaleX(session.pointScaleX), savedScaleY(session.pointScaleY) {
        s.drawing = &drawing;
        PF_InData& in = s.inData;
        in.current_time = currentTime;
        in.time_scale = timeScale;
        in.downsample_x = in.downsample_y = {1, 1};
        in.output_origin_x = in.output_origin_y = 0;
        s.pointScaleX = s.pointScaleY = {1, 1};
    }
    ~DrawingScope() {
        s.drawing = nullptr;
        PF_InData& in = s.inData;
        in.current_time = saved.current_time;
        in.time_scale = saved.time_scale;
        in.downsample_x = saved.downsample_x;
        in.downsample_y = saved.downsample_y;
        in.output_origin_x = saved.output_origin_x;
        in.output_origin_y = saved.output_origin_y;
        s.pointScaleX = savedScaleX;
        s.pointScaleY = savedScaleY;
    }
};

} // namespace

PanelTransform PanelMapping(const PanelView& view, int32_t layerWidth, int32_t layerHeight) {
    const Affine m = view.kind == PanelKind::Composition
                         ? Compose(ViewToDrawing(view), LayerToComposition(view, layerWidth, layerHeight))
                         : ViewToDrawing(view);
    return {m.xx, m.xy, m.yx, m.yy, m.x0, m.y0};
}

void PanelSize(const PanelView& view, int32_t layerWidth, int32_t layerHeight, int32_t& width, int32_t& height) {
    int32_t w = layerWidth, h = layerHeight;
    if (view.kind == PanelKind::Composition) CompositionSize(view, layerWidth, layerHeight, w, h);
    width = static_cast<int32_t>(std::ceil(w * view.zoom));
    height = static_cast<int32_t>(std::ceil(h * view.zoom));
}

DrawEventResult SendDrawEvent(HostSession& session, const PanelView& view, A_long currentTime, A_u_long timeScale,
                              DrawingState& drawing) {
    PanelEvent panel{&session, LayerToComposition(view, session.layerWidth, session.layerHeight),
                     ViewToDrawing(view)};
    PF_Context context;
    std::memset(&context, 0, sizeof context);
    context.magic = kContextMagic;
    context.w_type = view.kind == PanelKind::Composition ? PF_Window_COMP : PF_Window_LAYER;
    PF_ContextPtr contextPtr = &context;

    PF_EventExtra event;
    std::memset(&event, 0, sizeof event);
    event.contextH = &contextPtr;
    event.e_type = PF_Event_DRAW;
    event.cbs.refcon = &panel;
    event.cbs.layer_to_comp = LayerToComp;
    event.cbs.source_to_frame = SourceToFrame;

    // A user-interface command: full resolution, no render window. SendCommand hands the
    // effect the store's values at the event's time.
    DrawingScope scope(session, drawing, currentTime, timeScale);
    DrawEventResult result;
    result.err = SendCommand(session, PF_Cmd_EVENT, &event);
    result.handled = (event.evt_out_flags & PF_EO_HANDLED_EVENT) != 0;
    return result;
}

} // namespace embedded_host

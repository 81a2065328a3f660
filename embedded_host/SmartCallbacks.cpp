// Smart rendering's callbacks: the input checkout at pre-render, and the pixel checkouts at
// render time.
#include <algorithm>

#include "embedded_host/RenderState.h"
#include "embedded_host/Session.h"
#include "embedded_host/SmartCallbacks.h"

namespace embedded_host {
namespace {

// Undoes the cast InitSession made when it filled effect_ref.
HostSession& SessionOf(PF_ProgPtr ref) { return *reinterpret_cast<HostSession*>(ref); }

// Grants input for parameter 0 only and ignores the time arguments: whatever time is asked for,
// the frame's one input layer answers. The granted rectangle is kept for CheckoutLayerPixelsWork.
PF_Err CheckoutLayerWork(PF_ProgPtr ref, PF_ParamIndex index, A_long checkout_idL, const PF_RenderRequest* req,
                     A_long /*what_time*/, A_long /*time_step*/, A_u_long /*time_scale*/, PF_CheckoutResult* result) {
    HostSession& s = SessionOf(ref);
    // Recorded before the arguments are checked, so rejected calls appear in the log too and an
    // injected failure takes precedence.
    if (PF_Err err = RecordCall(s, "checkout_layer", checkout_idL)) return err;
    if (!req || !result || index != 0 || !s.render) return PF_Err_BAD_CALLBACK_PARAM;
    const World& layer = *s.render->layer;
    // The granted input is the request clipped to the layer.
    PF_LRect g = {std::max(req->rect.left, 0), std::max(req->rect.top, 0), std::min(req->rect.right, layer.def.width),
                  std::min(req->rect.bottom, layer.def.height)};
    // A request beside the layer becomes an empty rectangle instead of an inverted one. On a layer
    // 100 wide, a request from 150 to 200 is clipped to left 150, right 100; right is raised to
    // 150 and the width is 0.
    if (g.right < g.left) g.right = g.left;
    if (g.bottom < g.top) g.bottom = g.top;
    result->result_rect = g;
    result->max_result_rect = {0, 0, layer.def.width, layer.def.height};
    result->par = {1, 1};
    result->ref_width = layer.def.width;
    result->ref_height = layer.def.height;
    // Another checkout in the same frame replaces this rectangle.
    s.render->granted = g;
    s.render->layerRequested = true;
    return PF_Err_NONE;
}

PF_Err CheckoutLayerPixelsWork(PF_ProgPtr ref, A_long checkout_idL, PF_EffectWorld** pixels) {
    HostSession& s = SessionOf(ref);
    // Cleared first, so the effect finds nullptr after any failure below.
    if (pixels) *pixels = nullptr;
    if (PF_Err err = RecordCall(s, "checkout_layer_pixels", checkout_idL)) return err;
    if (!pixels || !s.render || checkout_idL != 0) return PF_Err_BAD_CALLBACK_PARAM;
    RenderState& r = *s.render;
    ++s.layersCheckedOut; // a successful checkout is checked in again, pixels or not
    if (!r.layerRequested) return PF_Err_NONE; // nothing was checked out at pre-render: no pixels
    // A view of the granted part of the layer, sharing its rows (and their padding).
    World& v = r.layerView;
    const World& layer = *r.layer;
    v.format = layer.format;
    // Keeps the layer's rowbytes, so the view's stride stays that of the full layer. The view's
    // own storage stays unused: copying this World would point its data at that storage and lose
    // the pixels.
    v.def = layer.def;
    const PF_LRect g = r.granted;
    v.def.width = g.right - g.left;
    v.def.height = g.bottom - g.top;
    // The offset is whole rows plus pixels. For an 8-bit layer 100 wide, rowbytes is 100 * 4 + 48
    // = 448, so a grant starting at left 10, top 20 begins at 20 * 448 + 10 * 4 = 9000 bytes. An
    // empty grant gets no address at all.
    v.def.data = v.def.width > 0 && v.def.height > 0
                     ? static_cast<char*>(layer.def.data) + static_cast<ptrdiff_t>(g.top) * layer.def.rowbytes +
                           static_cast<ptrdiff_t>(g.left) * PixelBytes(layer.format)
                     : nullptr;
    // Relative to the view's own corner, not to the layer's.
    v.def.extent_hint = {0, 0, v.def.width, v.def.height};
    *pixels = &v.def;
    return PF_Err_NONE;
}

PF_Err CheckinLayerPixelsWork(PF_ProgPtr ref, A_long checkout_idL) {
    HostSession& s = SessionOf(ref);
    if (PF_Err err = RecordCall(s, "checkin_layer_pixels", checkout_idL)) return err;
    // Not clamped at zero, so one check-in too many shows as a negative balance.
    --s.layersCheckedOut;
    return PF_Err_NONE;
}

PF_Err CheckoutOutputWork(PF_ProgPtr ref, PF_EffectWorld** output) {
    HostSession& s = SessionOf(ref);
    if (output) *output = nullptr;
    if (PF_Err err = RecordCall(s, "checkout_output")) return err;
    if (!output || !s.render || !s.render->output) return PF_Err_BAD_CALLBACK_PARAM;
    // Reports success while *output is still the nullptr written above.
    if (s.outputWithoutBuffer) return PF_Err_NONE;
    *output = &s.render->output->def;
    return PF_Err_NONE;
}

// Nothing the host's own work throws reaches the effect.
PF_Err CheckoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long what_time,
                     A_long time_step, A_u_long time_scale, PF_CheckoutResult* result) {
    return Guarded([&]() -> PF_Err { return CheckoutLayerWork(ref, index, id, req, what_time, time_step, time_scale, result); });
}
PF_Err CheckoutLayerPixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels) {
    return Guarded([&]() -> PF_Err { return CheckoutLayerPixelsWork(ref, id, pixels); });
}
PF_Err CheckinLayerPixels(PF_ProgPtr ref, A_long id) {
    return Guarded([&]() -> PF_Err { return CheckinLayerPixelsWork(ref, id); });
}
PF_Err CheckoutOutput(PF_ProgPtr ref, PF_EffectWorld** output) {
    return Guarded([&]() -> PF_Err { return CheckoutOutputWork(ref, output); });
}

} // namespace

// Both tables are filled by position, so the functions must stay in the order of the struct's
// members.
PF_PreRenderCallbacks kPreRenderCallbacks = {CheckoutLayer};
PF_SmartRenderCallbacks kSmartRenderCallbacks = {CheckoutLayerPixels, CheckinLayerPixels, CheckoutOutput};

} // namespace embedded_host

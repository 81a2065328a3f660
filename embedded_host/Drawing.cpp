/*
 * Serves the drawing calls an effect makes during a draw event and keeps the result as data, not
 * pixels. Each implemented entry point logs the call first, and an error from the log ends it
 * before any state changes; then it finds its DrawingState through the session current on this
 * thread. The effect goes from a drawing reference to a supplier, then to a path built point by
 * point, and a stroke copies that path into the display list. References are addresses inside
 * DrawingState, checked by comparison.
 */
#include "embedded_host/Drawing.h"

#include "embedded_host/Session.h"

namespace embedded_host {
namespace {

// The draw event running on this thread; the suites carry no context of their own.
DrawingState* Drawing() {
    HostSession* s = CurrentSession();
    return s ? s->drawing : nullptr;
}

// Without a session nothing is logged and no error arises here; the caller then finds no
// DrawingState and refuses the call itself.
PF_Err Record(const char* name) {
    HostSession* s = CurrentSession();
    return s ? RecordCall(*s, name) : PF_Err_NONE;
}

bool IsDrawingRef(DrawingState& d, DRAWBOT_DrawRef ref) {
    return reinterpret_cast<const char*>(ref) == &d.drawingTag;
}

// The live path behind a reference, or nullptr (counted as misuse).
HostPath* PathOf(DrawingState& d, DRAWBOT_PathRef ref) {
    // The reference is compared with each path's address and not followed, so a foreign pointer is
    // never read. Released paths stay in the deque, which keeps their addresses from being reused
    // and lets a late use be recognised.
    for (HostPath& p : d.paths)
        if (reinterpret_cast<HostPath*>(ref) == &p && !p.released) return &p;
    ++d.misuse;
    return nullptr;
}

void UnusedSlot() {}

// ---- PF Effect Custom UI Suite ----

PF_Err GetDrawingReference(PF_ContextH contextH, DRAWBOT_DrawRef* referenceP) {
    if (PF_Err err = Record("PF_GetDrawingReference")) return err;
    DrawingState* d = Drawing();
    if (!d || !referenceP || !contextH) return PF_Err_BAD_CALLBACK_PARAM;
    *referenceP = d->answers.nullDrawingReference ? nullptr : reinterpret_cast<DRAWBOT_DrawRef>(&d->drawingTag);
    return PF_Err_NONE;
}

// ---- PF Effect Custom UI Overlay Theme Suite ----

PF_Err GetPreferredVertexSize(float* sizeP) {
    if (PF_Err err = Record("PF_GetPreferredVertexSize")) return err;
    DrawingState* d = Drawing();
    if (!d || !sizeP) return PF_Err_BAD_CALLBACK_PARAM;
    if (!d->answers.vertexSizeUnset) *sizeP = d->answers.vertexSize;
    return PF_Err_NONE;
}

PF_Err StrokePath(const DRAWBOT_DrawRef drawbot_ref, const DRAWBOT_PathRef path_ref, PF_Boolean draw_shadowB) {
    if (PF_Err err = Record("PF_StrokePath")) return err;
    DrawingState* d = Drawing();
    if (!d) return PF_Err_BAD_CALLBACK_PARAM;
    HostPath* path = PathOf(*d, path_ref);
    // PathOf has already counted a bad path, so misuse is raised here only when the path was good
    // and the drawing reference was not. With both references wrong the count goes up by one, not
    // two.
    if (!path || !IsDrawingRef(*d, drawbot_ref)) {
        if (path) ++d->misuse;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    DisplayCall call;
    call.op = DisplayCall::Op::Stroke;
    call.closed = path->closed;
    call.shadow = draw_shadowB != 0;
    // The points are copied, so releasing the path or adding to it later leaves this display entry
    // unchanged.
    call.points = path->points;
    d->displayList.push_back(std::move(call));
    return PF_Err_NONE;
}

PF_Err FillVertex(const DRAWBOT_DrawRef drawbot_ref, const A_FloatPoint* pointP, PF_Boolean draw_shadowB) {
    if (PF_Err err = Record("PF_FillVertex")) return err;
    DrawingState* d = Drawing();
    if (!d || !pointP) return PF_Err_BAD_CALLBACK_PARAM;
    if (!IsDrawingRef(*d, drawbot_ref)) {
        ++d->misuse;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    DisplayCall call;
    call.op = DisplayCall::Op::FillVertex;
    call.shadow = draw_shadowB != 0;
    call.at = *pointP;
    d->displayList.push_back(std::move(call));
    return PF_Err_NONE;
}

// ---- DRAWBOT Draw, Supplier and Path Suites ----

SPErr GetSupplier(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SupplierRef* out_supplierP) {
    if (PF_Err err = Record("GetSupplier")) return err;
    DrawingState* d = Drawing();
    if (!d || !out_supplierP) return PF_Err_BAD_CALLBACK_PARAM;
    if (!IsDrawingRef(*d, in_drawbot_ref)) {
        ++d->misuse;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *out_supplierP = d->answers.nullSupplier ? nullptr : reinterpret_cast<DRAWBOT_SupplierRef>(&d->supplierTag);
    return PF_Err_NONE;
}

SPErr NewPath(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_PathRef* out_pathP) {
    if (PF_Err err = Record("NewPath")) return err;
    DrawingState* d = Drawing();
    if (!d || !out_pathP) return PF_Err_BAD_CALLBACK_PARAM;
    if (reinterpret_cast<const char*>(in_supplier_ref) != &d->supplierTag) {
        ++d->misuse;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The call succeeds without creating a path, so pathsLive stays as it was and there is nothing
    // for the effect to release.
    if (d->answers.nullPath) {
        *out_pathP = nullptr;
        return PF_Err_NONE;
    }
    // Growing a deque at its end leaves the existing elements in place, so references to earlier
    // paths stay valid; a vector could move them.
    d->paths.emplace_back();
    ++d->pathsLive;
    *out_pathP = reinterpret_cast<DRAWBOT_PathRef>(&d->paths.back());
    return PF_Err_NONE;
}

SPErr ReleaseObject(DRAWBOT_ObjectRef in_obj_ref) {
    if (PF_Err err = Record("ReleaseObject")) return err;
    DrawingState* d = Drawing();
    if (!d) return PF_Err_BAD_CALLBACK_PARAM;
    // Only paths can be released: a supplier or drawing reference, or a second release of the same
    // path, finds no match and counts as misuse.
    HostPath* path = PathOf(*d, reinterpret_cast<DRAWBOT_PathRef>(in_obj_ref));
    if (!path) return PF_Err_BAD_CALLBACK_PARAM;
    path->released = true;
    --d->pathsLive;
    return PF_Err_NONE;
}

SPErr AddPoint(const char* name, DRAWBOT_PathRef ref, float x, float y, bool move) {
    if (PF_Err err = Record(name)) return err;
    DrawingState* d = Drawing();
    if (!d) return PF_Err_BAD_CALLBACK_PARAM;
    HostPath* path = PathOf(*d, ref);
    if (!path) return PF_Err_BAD_CALLBACK_PARAM;
    // The display list holds one figure per path: a second MoveTo or a line without a start
    // is the effect's mistake.
    if (move == path->started) {
        ++d->misuse;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    path->started = true;
    path->points.push_back({x, y});
    return PF_Err_NONE;
}

SPErr MoveTo(DRAWBOT_PathRef ref, float x, float y) { return AddPoint("MoveTo", ref, x, y, true); }
SPErr LineTo(DRAWBOT_PathRef ref, float x, float y) { return AddPoint("LineTo", ref, x, y, false); }

SPErr Close(DRAWBOT_PathRef ref) {
    if (PF_Err err = Record("Close")) return err;
    DrawingState* d = Drawing();
    if (!d) return PF_Err_BAD_CALLBACK_PARAM;
    HostPath* path = PathOf(*d, ref);
    if (!path) return PF_Err_BAD_CALLBACK_PARAM;
    // Only the flag changes and no point is added. A stroke takes the flag as it stands at that
    // moment, so closing afterwards does not alter a stroke already listed.
    path->closed = true;
    return PF_Err_NONE;
}

} // namespace

const PF_EffectCustomUISuite1 kCustomUISuite = {GetDrawingReference};
// Entries are matched to the suite's members by position, so the empty slots must stay to keep the
// implemented functions in their places.
const PF_EffectCustomUIOverlayThemeSuite1 kOverlayThemeSuite = {
    UnusedSlot, UnusedSlot, UnusedSlot, GetPreferredVertexSize, UnusedSlot, StrokePath, UnusedSlot, FillVertex};
const DRAWBOT_DrawbotSuite1 kDrawbotDrawSuite = {GetSupplier};
const DRAWBOT_SupplierSuite1 kDrawbotSupplierSuite = {UnusedSlot, UnusedSlot, UnusedSlot, UnusedSlot, UnusedSlot,
                                                      UnusedSlot, NewPath,    UnusedSlot, UnusedSlot, UnusedSlot,
                                                      UnusedSlot, UnusedSlot, ReleaseObject};
const DRAWBOT_PathSuite1 kDrawbotPathSuite = {MoveTo, LineTo, UnusedSlot, UnusedSlot, UnusedSlot, Close};

} // namespace embedded_host

// Drawing in the panels: the custom-UI and DRAWBOT services a draw event uses, recording what
// the effect draws as a display list. Every call is recorded in the session's call log and can
// be made to fail through the session's faults, under its own name ("PF_GetDrawingReference",
// "PF_GetPreferredVertexSize", "PF_StrokePath", "PF_FillVertex", "GetSupplier", "NewPath",
// "ReleaseObject", "MoveTo", "LineTo", "Close").
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "hostapi/pf_drawbot.h"

namespace embedded_host {

// One thing the effect drew, in drawing order: a stroked path (its points in drawing
// coordinates as the effect handed them) or a filled vertex handle.
struct DisplayCall {
    enum class Op { Stroke, FillVertex };
    Op op = Op::Stroke;
    bool closed = false;
    bool shadow = false;
    std::vector<std::array<float, 2>> points; // Stroke
    A_FloatPoint at{};                        // FillVertex
};

// How the host answers a draw event's requests.
struct DrawingAnswers {
    bool nullDrawingReference = false; // PF_GetDrawingReference succeeds with a null reference
    bool nullSupplier = false;         // GetSupplier succeeds with a null supplier
    bool nullPath = false;             // NewPath succeeds with a null path
    bool vertexSizeUnset = false;      // PF_GetPreferredVertexSize leaves the value as it found it
    float vertexSize = 4.0f;           // the theme's vertex size in drawing units
};

// A path the effect obtained with NewPath.
struct HostPath {
    std::vector<std::array<float, 2>> points;
    bool started = false;
    bool closed = false;
    bool released = false;
};

// The host's side of one draw event; owned by the caller, attached to the session while the
// event runs (HostSession::drawing).
struct DrawingState {
    DrawingAnswers answers;
    std::vector<DisplayCall> displayList;
    std::deque<HostPath> paths; // every path handed out, released or not
    // Balances and misuse: paths created and not released, and calls that passed a reference
    // the host never handed out (or a path already released).
    int pathsLive = 0;
    int misuse = 0;

    // Addresses that serve as the opaque references handed to the effect.
    char drawingTag = 0;
    char supplierTag = 0;
};

extern const PF_EffectCustomUISuite1 kCustomUISuite;
extern const PF_EffectCustomUIOverlayThemeSuite1 kOverlayThemeSuite;
extern const DRAWBOT_DrawbotSuite1 kDrawbotDrawSuite;
extern const DRAWBOT_SupplierSuite1 kDrawbotSupplierSuite;
extern const DRAWBOT_PathSuite1 kDrawbotPathSuite;

} // namespace embedded_host

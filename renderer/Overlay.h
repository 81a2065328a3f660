// rodaveda-render --overlay: what the composition or layer panel shows over the rendered
// frame, drawn by the effect through the embedded host's drawing services. The file type
// follows the extension: .png (the frame with the guides drawn over it), .svg (the same
// picture as vector graphics, the frame embedded) or .json (the display list as recorded).
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "embedded_host/Drawing.h"
#include "embedded_host/Panels.h"
#include "embedded_host/Worlds.h"
#include "renderer/FrameFiles.h"
#include "renderer/Options.h"

namespace renderer {

// The overlay options as typed.
struct OverlayOptions {
    std::string file;
    std::string panel = "layer";
    double zoom = 1.0;
    std::string pan;
    std::string layerPosition;
    double layerScale = 1.0;
    double layerRotation = 0.0;
};

void AddOverlayOptions(CLI::App& app, OverlayOptions& options);

// The checked options: the panel's view and the file (or, with --frames, its pattern).
struct OverlayPlan {
    bool enabled = false;
    embedded_host::PanelView view;
    std::string file;
    bool sequence = false;
    FramePattern pattern;
};

// Checks the options; the message names the option and what it accepts.
bool PlanOverlay(const OverlayOptions& options, bool frames, OverlayPlan& plan, std::string& error);

// Whether the panel fits a picture at the layer's size: PNG and SVG pictures hold 1 to 30000
// pixels each way; a display list (.json) is not a raster and takes any panel.
bool CheckOverlayPanel(const OverlayPlan& plan, int32_t layerWidth, int32_t layerHeight, std::string& error);

// The overlay file of a frame.
std::string OverlayPath(const OverlayPlan& plan, int32_t frame);

// The theme's vertex size the renderer's panels answer with, in drawing pixels.
constexpr float kRendererVertexSize = 6.0f;

// The display list as JSON: {"panel": "layer"|"comp", "width": W, "height": H, "calls": [...]}.
std::string DisplayListJson(const embedded_host::PanelView& view, int32_t width, int32_t height,
                            const std::vector<embedded_host::DisplayCall>& calls);

// Sends the draw event for the frame's time and writes the overlay file: the frame (the
// rendered output, at any depth and resolution, stretched over the layer) under the guides. On
// failure `kind` (when given) says whom it is down to: a failed draw event is the host's (the
// machine's), a picture the view cannot make (a panel too large, a placement beyond the drawing
// library's reach) the command's, a failed write as the system's reason says.
bool WriteOverlay(embedded_host::HostSession& session, const OverlayPlan& plan, const embedded_host::World& frame,
                  A_long currentTime, A_u_long timeScale, const std::string& path, std::string& error,
                  FailureKind* kind = nullptr);

} // namespace renderer

// Rendering frames through the effect, as the application does: the classic command, or
// smart pre-render followed by smart render, with the host's pixel iteration.
#pragma once

#include "embedded_host/Session.h"
#include "embedded_host/Worlds.h"

namespace embedded_host {

enum class RenderPath { Smart, Classic };

struct RenderRequest {
    RenderPath path = RenderPath::Smart;
    A_long currentTime = 0; // in time units of timeScale
    A_u_long timeScale = 30;
    A_long timeStep = 1;
    // Draft renders: the layer and the output at 1/N of full resolution.
    PF_RationalScale downsampleX = {1, 1};
    PF_RationalScale downsampleY = {1, 1};
    // Smart path only: the area asked for, in layer pixels at the render's resolution, right and
    // bottom exclusive. An empty rectangle asks for the whole frame.
    PF_LRect area = {0, 0, 0, 0};
    // The output's top-left in layer pixels, as the host reports it to the effect.
    A_long outputOriginX = 0;
    A_long outputOriginY = 0;
    // Rows of the pixel iteration shared among this many threads; 0 uses every core.
    int threads = 0;
};

// The frame's size at the render's resolution, as the effect computes it at pre-render.
void RenderSize(const HostSession& session, const RenderRequest& request, int32_t& width, int32_t& height);

// Renders one frame (or, with an area, one tile) of `input` into `output`, which is made here at the
// size of the result and the input's pixel format (an output that already has that size keeps its
// buffer and, until the effect writes them, its pixels). `input` is the layer at full resolution in one of
// the three formats; the host scales it to the render's resolution. The parameter values are the
// session's current ones; point values are handed to the effect scaled to the render's resolution.
PF_Err RenderFrame(HostSession& session, const World& input, const RenderRequest& request, World& output);

// Renders the whole frame as tiles of tileWidth x tileHeight through the smart path, each placed
// where it belongs in `output`.
PF_Err RenderTiled(HostSession& session, const World& input, RenderRequest request, int32_t tileWidth,
                   int32_t tileHeight, World& output);

} // namespace embedded_host

/*
 * Renders a frame by filling in the session's frame facts, bringing the layer to the render's size
 * and sending the effect either one classic render command or a smart pre-render followed by a
 * smart render. RenderScope ties the state of one frame to the session while the commands run, and
 * the layer must be set in it before the first command goes out. Tiled rendering runs the smart
 * path once per tile and copies each result to the place its origin gives. An error from a command
 * ends the work and is returned to the caller.
 */
#include "embedded_host/Render.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "embedded_host/RenderState.h"
#include "embedded_host/SmartCallbacks.h"

namespace embedded_host {
namespace {

int32_t ScaledExtent(int32_t full, PF_RationalScale scale) {
    // A zero denominator counts as 1.
    const double den = scale.den ? static_cast<double>(scale.den) : 1.0;
    // Rounds to the nearest pixel: 1921 at 1/2 is 960.5, plus 0.5 gives 961. The limits are
    // applied before the cast, since converting a double outside the integer's range is undefined;
    // 1 pixel at 1/8 gives 0.625 and is raised to 1.
    const double v = static_cast<double>(full) * static_cast<double>(scale.num) / den + 0.5;
    return v < 1.0 ? 1 : v > 1e9 ? 1000000000 : static_cast<int32_t>(v);
}

// The layer at the render's resolution: each pixel takes the full-resolution pixel under its centre.
void ScaleLayer(const World& full, int32_t width, int32_t height, World& scaled) {
    MakeWorld(scaled, width, height, full.format);
    const int32_t bytes = PixelBytes(full.format);
    for (int32_t y = 0; y < height; ++y) {
        // Maps the centre (y + 0.5) in whole numbers by doubling both sides. Going from 8 rows to
        // 2, row 0 takes 1 * 8 / 4 = 2 and row 1 takes 3 * 8 / 4 = 6. The products are 64-bit
        // because they can exceed 32 bits for large layers.
        const int32_t sy = std::min(static_cast<int32_t>((static_cast<int64_t>(y) * 2 + 1) * full.def.height /
                                                         (static_cast<int64_t>(height) * 2)),
                                    full.def.height - 1);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = std::min(static_cast<int32_t>((static_cast<int64_t>(x) * 2 + 1) * full.def.width /
                                                             (static_cast<int64_t>(width) * 2)),
                                        full.def.width - 1);
            // Each world's own rowbytes locates the row, since the two strides differ. Pixels are
            // copied as raw bytes, so one loop serves all formats.
            std::memcpy(scaled.storage.data() + static_cast<size_t>(y) * scaled.def.rowbytes + static_cast<size_t>(x) * bytes,
                        full.storage.data() + static_cast<size_t>(sy) * full.def.rowbytes + static_cast<size_t>(sx) * bytes,
                        static_cast<size_t>(bytes));
        }
    }
}

// These fields keep their values after the render; the next frame sets each of them again.
void SetFrameFacts(HostSession& s, const RenderRequest& request) {
    PF_InData& in = s.inData;
    in.current_time = request.currentTime;
    const A_long step = request.timeStep > 0 ? request.timeStep : 1; // a step of no time is one unit
    in.time_step = step;
    in.local_time_step = step;
    in.time_scale = request.timeScale;
    in.downsample_x = request.downsampleX;
    in.downsample_y = request.downsampleY;
    in.output_origin_x = request.outputOriginX;
    in.output_origin_y = request.outputOriginY;
}

// Restores what a render changed in the session, on every path out of it.
struct RenderScope {
    HostSession& s;
    RenderState state;
    RenderScope(HostSession& session, const RenderRequest& request) : s(session) {
        // The session points into this object, so a scope must not be copied or moved, and one
        // session can render just one frame at a time.
        s.render = &state;
        s.pointScaleX = request.downsampleX;
        s.pointScaleY = request.downsampleY;
        s.threads = request.threads;
    }
    ~RenderScope() {
        // The state ends with this scope, so a pointer left in the session would dangle.
        s.render = nullptr;
        s.pointScaleX = s.pointScaleY = {1, 1};
    }
};

PF_Err RenderClassic(HostSession& s, RenderScope& scope, World& output) {
    const World& layer = *scope.state.layer;
    MakeOutputWorld(output, layer.def.width, layer.def.height, layer.format);
    // The parameter array (copies at the frame's time, points at the render's resolution, the
    // layer at position 0) is made by SendCommand.
    const PF_Err err = SendCommand(s, PF_Cmd_RENDER, nullptr, &output.def);
    return err;
}

PF_Err RenderSmart(HostSession& s, RenderScope& scope, const RenderRequest& request, World& output) {
    const World& layer = *scope.state.layer;
    PF_RenderRequest req{};
    req.rect = request.area;
    if (req.rect.right <= req.rect.left || req.rect.bottom <= req.rect.top)
        req.rect = {0, 0, layer.def.width, layer.def.height};
    req.field = PF_Field_FRAME;
    req.channel_mask = PF_ChannelMask_ARGB;
    // Formats other than the 128-bit and 64-bit ones count as 8 bits per channel.
    const A_short bitdepth = layer.format == PF_PixelFormat_ARGB128 ? 32 : layer.format == PF_PixelFormat_ARGB64 ? 16 : 8;

    PF_PreRenderInput preIn{};
    preIn.output_request = req;
    preIn.bitdepth = bitdepth;
    PF_PreRenderOutput preOut{};
    PF_PreRenderExtra pre{&preIn, &preOut, &kPreRenderCallbacks};
    PF_Err err = SendCommand(s, PF_Cmd_SMART_PRE_RENDER, &pre);
    // Counted even when pre-render failed, because the cleanup below also runs then.
    if (preOut.pre_render_data) ++s.preRenderDataLive;

    if (err == PF_Err_NONE) {
        const PF_LRect r = preOut.result_rect;
        // An empty or inverted result rectangle gives a size of 0, not a negative one.
        MakeOutputWorld(output, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0), layer.format);
        // RenderTiled places the tile by this origin.
        output.def.origin_x = r.left;
        output.def.origin_y = r.top;
        scope.state.output = &output;
        PF_SmartRenderInput smartIn{};
        smartIn.output_request = req;
        smartIn.bitdepth = bitdepth;
        // Withholding hides the data from the effect's render only; the cleanup still uses the
        // pointer in preOut.
        smartIn.pre_render_data = s.withholdPreRenderData ? nullptr : preOut.pre_render_data;
        PF_SmartRenderExtra smart{&smartIn, &kSmartRenderCallbacks};
        err = SendCommand(s, PF_Cmd_SMART_RENDER, &smart);
    }
    // Runs whether or not the commands succeeded. Data that comes without a delete function stays
    // counted as live.
    if (preOut.pre_render_data && preOut.delete_pre_render_data_func) {
        preOut.delete_pre_render_data_func(preOut.pre_render_data);
        --s.preRenderDataLive;
    }
    return err;
}

} // namespace

void RenderSize(const HostSession& session, const RenderRequest& request, int32_t& width, int32_t& height) {
    width = ScaledExtent(session.layerWidth, request.downsampleX);
    height = ScaledExtent(session.layerHeight, request.downsampleY);
}

PF_Err RenderFrame(HostSession& session, const World& input, const RenderRequest& request, World& output) {
    // Built first, so that every return below detaches the state again.
    RenderScope scope(session, request);
    SetFrameFacts(session, request);
    int32_t width = 0, height = 0;
    RenderSize(session, request, width, height);
    // Compares sizes, not scales: a layer that already fits is used in place without a copy.
    if (input.def.width == width && input.def.height == height) {
        scope.state.layer = &input;
    } else {
        ScaleLayer(input, width, height, scope.state.scaledLayer);
        scope.state.layer = &scope.state.scaledLayer;
    }
    if (request.path == RenderPath::Classic) return RenderClassic(session, scope, output);
    return RenderSmart(session, scope, request, output);
}

PF_Err RenderTiled(HostSession& session, const World& input, RenderRequest request, int32_t tileWidth,
                   int32_t tileHeight, World& output) {
    int32_t width = 0, height = 0;
    RenderSize(session, request, width, height);
    MakeWorld(output, width, height, input.format);
    // A step of 0 or less would keep the loops from ever reaching the far edge.
    if (tileWidth <= 0 || tileHeight <= 0) return PF_Err_BAD_CALLBACK_PARAM;
    // The request is a copy, so the caller's stays as it was. The classic path ignores the area,
    // so tiles need the smart one.
    request.path = RenderPath::Smart;
    const size_t bytes = static_cast<size_t>(PixelBytes(input.format));
    for (int32_t top = 0; top < height; top += tileHeight) {
        for (int32_t left = 0; left < width; left += tileWidth) {
            // Tiles at the right and bottom edges are cut short: width 100 with tiles of 64 gives
            // 0 to 64 and 64 to 100.
            request.area = {left, top, std::min(left + tileWidth, width), std::min(top + tileHeight, height)};
            World tile;
            if (PF_Err err = RenderFrame(session, input, request, tile)) return err;
            for (int32_t y = 0; y < tile.def.height; ++y)
                std::memcpy(output.storage.data() + static_cast<size_t>(tile.def.origin_y + y) * output.def.rowbytes +
                                static_cast<size_t>(tile.def.origin_x) * bytes,
                            tile.storage.data() + static_cast<size_t>(y) * tile.def.rowbytes,
                            static_cast<size_t>(tile.def.width) * bytes);
        }
    }
    return PF_Err_NONE;
}

} // namespace embedded_host

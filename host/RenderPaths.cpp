#include "host/RenderPaths.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "engine/PixelAdapters.h"
#include "suites/SuiteAccess.h"

namespace rodaveda {
namespace {

// Positions the settings derivation reads; a render cannot go ahead without them.
constexpr ParamIndex kNeededParams[] = {
    PARAM_GEOMETRY,    PARAM_COORD_MODE,    PARAM_CENTER,    PARAM_START,       PARAM_END,
    PARAM_ROTATION,    PARAM_SIZE,          PARAM_OFFSET,    PARAM_SPEED,       PARAM_ASPECT,
    PARAM_POINTS,      PARAM_DIVISIONS,     PARAM_DIRECTION, PARAM_REPEAT,      PARAM_START_COLOR,
    PARAM_START_OPACITY, PARAM_END_COLOR,   PARAM_END_OPACITY, PARAM_FALLOFF,   PARAM_INTERPOLATION,
    PARAM_BLEND_MODE,  PARAM_OPACITY,       PARAM_DITHER,    PARAM_DITHER_SEED,
};

A_long PositiveTimeStep(A_long step) { return step > 0 ? step : 1; }

A_long ClampToLong(int64_t v) { return static_cast<A_long>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Full output extent at the render's resolution: extent * num / den, rounded half up, at least 1.
A_long DownsampledExtent(A_long extent, PF_RationalScale scale) {
    const double den = scale.den ? static_cast<double>(scale.den) : 1.0;
    const double v = static_cast<double>(extent) * static_cast<double>(scale.num) / den + 0.5;
    if (!(v >= 1.0)) return 1;
    return v >= 2147483647.0 ? INT32_MAX : static_cast<A_long>(v);
}

// Whether the source window reads, for every output pixel, the input's pixel at the same row
// and column: the window starts where the output does and covers it, and the input is exactly
// the output's size (an iteration pairs the two worlds pixel by pixel).
bool SourceLinesUpWithOutput(const RodavedaSettings& s, const PF_EffectWorld& source, const PF_EffectWorld& output) {
    return s.sourceOffsetX == 0 && s.sourceOffsetY == 0 && s.sourceWidth >= output.width &&
           s.sourceHeight >= output.height && source.width == output.width && source.height == output.height;
}

void DeleteSourceRect(void* data) { delete static_cast<SourceRect*>(data); }

// Checks the input layer back in when the smart render leaves, on every path.
struct InputCheckin {
    PF_InData* in_data;
    PF_SmartRenderExtra* extra;
    bool held;
    ~InputCheckin() {
        if (held) extra->cb->checkin_layer_pixels(in_data->effect_ref, 0);
    }
};

} // namespace

PF_Err RenderPixels(PF_InData* in_data, const RodavedaSettings& settings, PF_EffectWorld* src, PF_EffectWorld* dst) {
    const std::unique_ptr<PixelJob> job(new (std::nothrow) PixelJob);
    if (!job) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    PreparePixelJob(*job, settings, dst->width);
    PF_PixelFormat format = PF_PixelFormat_ARGB32;
    {
        OptionalSuite<PF_WorldSuite2> world(in_data, kPFWorldSuite, kPFWorldSuiteVersion2);
        // A failed query leaves the layout unknown: shading the buffer as 8-bit pixels would
        // write a wrong frame and report success.
        if (world) {
            if (PF_Err err = world->PF_GetPixelFormat(dst, &format)) return err;
        }
    }
    SuiteCache suites(in_data);
    switch (format) {
    case PF_PixelFormat_ARGB128:
        return suites.Get<PF_iterateFloatSuite1>(kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1)
            .iterate(in_data, 0, dst->height, src, nullptr, job.get(), job->shadeFloat, dst);
    case PF_PixelFormat_ARGB64:
        return suites.Get<PF_iterate16Suite2>(kPFIterate16Suite, kPFIterate16SuiteVersion2)
            .iterate(in_data, 0, dst->height, src, nullptr, job.get(), job->shade16, dst);
    default:
        return suites.Get<PF_Iterate8Suite2>(kPFIterate8Suite, kPFIterate8SuiteVersion2)
            .iterate(in_data, 0, dst->height, src, nullptr, job.get(), job->shade8, dst);
    }
}

PF_Err RenderClassic(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output) {
    auto settings = std::make_unique<RodavedaSettings>(); // value-initialised: zero-filled
    ParamSnapshot snapshot;
    for (int32_t i = 0; i < PARAM_COUNT; ++i) snapshot.params[i] = params[i];
    PF_Err err = DeriveRodavedaSettings(RenderFactsFrom(*in_data), snapshot, *settings);
    if (err == PF_Err_NONE) err = RenderPixels(in_data, *settings, &params[PARAM_INPUT]->u.ld, output);
    return err;
}

PF_Err SmartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra) {
    const A_long width = DownsampledExtent(in_data->width, in_data->downsample_x);
    const A_long height = DownsampledExtent(in_data->height, in_data->downsample_y);
    const PF_LRect& asked = extra->input->output_request.rect;

    PF_LRect result = {std::max<A_long>(asked.left, 0), std::max<A_long>(asked.top, 0),
                       std::min(asked.right, width), std::min(asked.bottom, height)};
    // A request wholly outside the frame gives an empty area, never an inverted one.
    result.right = std::max(result.right, result.left);
    result.bottom = std::max(result.bottom, result.top);

    PF_PreRenderOutput& out = *extra->output;
    out.result_rect = result;
    out.max_result_rect = {0, 0, width, height};
    out.solid = false;

    PF_RenderRequest request = extra->input->output_request;
    request.rect = result;
    PF_CheckoutResult checkout{};
    // An input that cannot be had shows up at smart render as no pixels.
    extra->cb->checkout_layer(in_data->effect_ref, PARAM_INPUT, 0, &request, in_data->current_time,
                              PositiveTimeStep(in_data->time_step), in_data->time_scale, &checkout);

    if (auto* granted = new (std::nothrow) SourceRect{checkout.result_rect.left, checkout.result_rect.top,
                                                      checkout.result_rect.right, checkout.result_rect.bottom}) {
        out.pre_render_data = granted;
        out.delete_pre_render_data_func = DeleteSourceRect;
    }
    return PF_Err_NONE;
}

PF_Err SmartRender(PF_InData* in_data, PF_SmartRenderExtra* extra) {
    PF_EffectWorld* source = nullptr;
    const PF_Err inputStatus = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &source);
    InputCheckin inputCheckin{in_data, extra, inputStatus == PF_Err_NONE};

    PF_EffectWorld* output = nullptr;
    if (PF_Err err = extra->cb->checkout_output(in_data->effect_ref, &output)) return err;
    if (!output) return PF_Err_NONE;

    PF_ParamDef records[PARAM_COUNT];
    PF_Err checkoutErr[PARAM_COUNT] = {};
    ParamSnapshot snapshot;
    for (int32_t i = PARAM_GEOMETRY; i < PARAM_COUNT; ++i) {
        records[i] = PF_ParamDef{};
        checkoutErr[i] = in_data->inter.checkout_param(in_data->effect_ref, i, in_data->current_time,
                                                       PositiveTimeStep(in_data->time_step), in_data->time_scale,
                                                       &records[i]);
        if (checkoutErr[i] == PF_Err_NONE) snapshot.params[i] = &records[i];
    }
    PF_Err neededErr = PF_Err_NONE;
    for (ParamIndex i : kNeededParams)
        if (neededErr == PF_Err_NONE) neededErr = checkoutErr[i];

    PF_Err result = PF_Err_NONE;
    PF_EffectWorld* pixelSource = output;
    std::unique_ptr<RodavedaSettings> settings;
    if (inputStatus != PF_Err_NONE) {
        result = inputStatus; // the host would otherwise keep a frame rendered over no input
    } else if (neededErr != PF_Err_NONE) {
        result = neededErr;
    } else {
        settings.reset(new (std::nothrow) RodavedaSettings{});
        if (!settings) result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    if (settings) {
        result = DeriveRodavedaSettings(RenderFactsFrom(*in_data), snapshot, *settings);
        const PF_LRect& asked = extra->input->output_request.rect;
        const A_long originX = std::max<A_long>(asked.left, 0);
        const A_long originY = std::max<A_long>(asked.top, 0);
        RodavedaSettings& s = *settings;
        s.useSourceWindow = 1;
        s.noiseOffsetX = originX;
        s.noiseOffsetY = originY;
        s.centerX -= originX;
        s.centerY -= originY;
        s.sourceWorld = source;
        const auto* granted = static_cast<const SourceRect*>(extra->input->pre_render_data);
        if (source && granted) {
            s.sourceOffsetX = ClampToLong(int64_t{granted->left} - originX);
            s.sourceOffsetY = ClampToLong(int64_t{granted->top} - originY);
            s.sourceWidth = ClampToLong(std::max<int64_t>(
                std::min<int64_t>(int64_t{granted->right} - granted->left, source->width), 0));
            s.sourceHeight = ClampToLong(std::max<int64_t>(
                std::min<int64_t>(int64_t{granted->bottom} - granted->top, source->height), 0));
            if (SourceLinesUpWithOutput(s, *source, *output)) {
                // Every output pixel's source is the input's pixel at the same place: the host's
                // iteration hands it over, and the pixel functions keep their path for the
                // host's own source pixel rather than looking each one up in the window.
                s.useSourceWindow = 0;
                s.sourceWorld = nullptr;
                pixelSource = source;
            }
        }
    }

    // No parameter record is held during the pixel pass.
    for (int32_t i = PARAM_GEOMETRY; i < PARAM_COUNT; ++i)
        if (snapshot.params[i]) in_data->inter.checkin_param(in_data->effect_ref, &records[i]);

    if (result == PF_Err_NONE) result = RenderPixels(in_data, *settings, pixelSource, output);
    return result;
}

} // namespace rodaveda

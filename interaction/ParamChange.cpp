#include "interaction/ParamChange.h"

#include <cmath>
#include <utility>

#include "hostapi/FixedPoint.h"
#include "hostapi/aegp_suites.h"
#include "params/ParamTable.h"
#include "suites/SuiteAccess.h"

namespace rodaveda {
namespace {

constexpr AEGP_PluginID kNoPluginId = 0;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Start and End closer than this have no direction to take a rotation from.
constexpr double kMinDirectionLength = 0.000001;

constexpr int32_t TWO_POINT_PARAMS[] = {PARAM_START, PARAM_END};
constexpr int32_t SIZE_ANGLE_PARAMS[] = {PARAM_CENTER, PARAM_ROTATION, PARAM_SIZE};

void MarkChanged(PF_ParamDef& def) { def.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE; }

// A computed point. A NaN coordinate (from a damaged Size) has no place to put the point: the
// record keeps its value and stays unmarked, so the host keeps what it had.
void StorePoint(PF_ParamDef& def, double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return;
    def.u.td.x_value = FixedFromDouble(x);
    def.u.td.y_value = FixedFromDouble(y);
    MarkChanged(def);
}

void SwitchCoordinateSet(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]) {
    const bool liveNow = TwoPointsLive(params[PARAM_GEOMETRY]->u.pd.value, params[PARAM_COORD_MODE]->u.pd.value);
    const bool liveBefore = params[PARAM_POINTS_LIVE]->u.bd.value != 0;
    if (liveNow == liveBefore) return; // the same set stays live: nothing to convert

    const bool keyframed = AnyParamKeyframed(in_data, TWO_POINT_PARAMS, 2) ||
                           AnyParamKeyframed(in_data, SIZE_ANGLE_PARAMS, 3);
    if (keyframed) {
        // Converting one frame's values would fight the animation; leave both sets to the user.
        in_data->utils->ansi.strcpy(out_data->return_msg, kKeyframedWarning);
        out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    } else if (liveNow) {
        ConvertSizeAngleToPoints(params);
    } else {
        ConvertPointsToSizeAngle(params);
    }
    params[PARAM_POINTS_LIVE]->u.bd.value = liveNow ? 1 : 0;
    MarkChanged(*params[PARAM_POINTS_LIVE]);
    out_data->out_flags |= PF_OutFlag_REFRESH_UI;
}

void SwapColors(PF_ParamDef* params[]) {
    std::swap(params[PARAM_START_COLOR]->u.cd.value, params[PARAM_END_COLOR]->u.cd.value);
    std::swap(params[PARAM_START_OPACITY]->u.fs_d.value, params[PARAM_END_OPACITY]->u.fs_d.value);
    for (int32_t p : {PARAM_START_COLOR, PARAM_END_COLOR, PARAM_START_OPACITY, PARAM_END_OPACITY})
        MarkChanged(*params[p]);
}

} // namespace

void ConvertSizeAngleToPoints(PF_ParamDef* params[]) {
    const double cx = DoubleFromFixed(params[PARAM_CENTER]->u.td.x_value);
    const double cy = DoubleFromFixed(params[PARAM_CENTER]->u.td.y_value);
    const double theta = DoubleFromFixed(params[PARAM_ROTATION]->u.ad.value) * kRadiansPerDegree;
    const double h = params[PARAM_SIZE]->u.fs_d.value * 0.5;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    StorePoint(*params[PARAM_START], cx - s * h, cy + c * h);
    StorePoint(*params[PARAM_END], cx + s * h, cy - c * h);
}

void ConvertPointsToSizeAngle(PF_ParamDef* params[]) {
    const double sx = DoubleFromFixed(params[PARAM_START]->u.td.x_value);
    const double sy = DoubleFromFixed(params[PARAM_START]->u.td.y_value);
    const double ex = DoubleFromFixed(params[PARAM_END]->u.td.x_value);
    const double ey = DoubleFromFixed(params[PARAM_END]->u.td.y_value);
    StorePoint(*params[PARAM_CENTER], (ex + sx) * 0.5, (sy + ey) * 0.5);

    const double dx = ex - sx;
    const double dy = ey - sy;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d >= kMinDirectionLength) {
        params[PARAM_ROTATION]->u.ad.value = FixedFromDouble(std::atan2(dx, -dy) * kDegreesPerRadian);
        MarkChanged(*params[PARAM_ROTATION]);
    } // coincident points have no direction: the rotation stays as it was
    params[PARAM_SIZE]->u.fs_d.value = d > 1.0 ? d : 1.0;
    MarkChanged(*params[PARAM_SIZE]);
}

bool AnyParamKeyframed(PF_InData* in_data, const int32_t* positions, int32_t count) {
    bool found = false;
    try {
        SuiteCache suites(in_data);
        const auto& pfInterface = suites.Get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite,
                                                                     kAEGPPFInterfaceSuiteVersion1);
        // Held before the reference is asked for, so that a reference obtained is disposed on every
        // path. Without it the search still runs: answering "no keyframes" would convert a keyframed
        // placement, the jump the warning exists to prevent; the reference then stays with the host,
        // which offers no other way to give it back.
        OptionalSuite<AEGP_EffectSuite5> effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion5);
        // Every suite the search needs is held first too: a missing one ends it before any
        // reference is asked for.
        const auto& streams = suites.Get<AEGP_StreamSuite11>(kAEGPStreamSuite, kAEGPStreamSuiteVersion11);
        const auto& keyframes = suites.Get<AEGP_KeyframeSuite5>(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion5);
        AEGP_EffectRefH effect = nullptr;
        pfInterface.AEGP_GetNewEffectForEffect(kNoPluginId, in_data->effect_ref, &effect);
        if (!effect) return false;
        struct EffectRelease {
            const AEGP_EffectSuite5* suite;
            AEGP_EffectRefH effect;
            ~EffectRelease() {
                if (suite) suite->AEGP_DisposeEffect(effect);
            }
        } release{effects.get(), effect};

        for (int32_t i = 0; i < count && !found; ++i) {
            AEGP_StreamRefH stream = nullptr;
            streams.AEGP_GetNewEffectStreamByIndex(kNoPluginId, effect, positions[i], &stream);
            if (!stream) continue;
            A_long keyCount = 0;
            keyframes.AEGP_GetStreamNumKFs(stream, &keyCount);
            found = keyCount >= 1;
            streams.AEGP_DisposeStream(stream);
        }
    } catch (PF_Err) {
        // A missing service ends the search with the answer found so far.
    }
    return found;
}

PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra) {
    if (!extra) return PF_Err_NONE;
    switch (extra->param_index) {
    case PARAM_GEOMETRY:
    case PARAM_COORD_MODE:
        SwitchCoordinateSet(in_data, out_data, params);
        break;
    case PARAM_SWAP:
        SwapColors(params);
        break;
    default: // "Blend Mode" and "Dither (8-bit)" matter only to the controls' state
        break;
    }
    return PF_Err_NONE;
}

} // namespace rodaveda

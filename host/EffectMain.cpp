/*
 * Routes each host command to its handler and turns exceptions into error codes. EffectMain wraps
 * Dispatch in a try block, and Dispatch casts the untyped extra pointer to the record that goes
 * with the command. The time-variation flag and the draw-event test are worked out here, and
 * nothing is kept between calls.
 */
#include "host/EffectMain.h"

#include <cstring>

#include "params/ParamTable.h"
#include "host/RenderPaths.h"
#include "interaction/ParamChange.h"
#include "interaction/ParamUiState.h"
#include "params/SetupParams.h"

namespace rodaveda {

PF_Err QueryDynamicFlags(PF_InData* in_data, PF_OutData* out_data) {
    PF_ParamDef speed;
    std::memset(&speed, 0, sizeof speed);
    const PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, PARAM_SPEED, in_data->current_time,
                                                     in_data->time_step, in_data->time_scale, &speed);
    // A failed checkout returns before the check-in below, so only a record that was obtained is
    // given back.
    if (err != PF_Err_NONE) {
        // Unknown speed: keep the effect marked as varying with time.
        out_data->out_flags |= PF_OutFlag_NON_PARAM_VARY;
        return err;
    }
    // Read before the record is given back. Negative speeds count too: -0.5 gives true, while 0.0
    // and -0.0 give false.
    const bool moving = !(speed.u.fs_d.value == 0.0); // NaN counts as moving
    const PF_Err checkinErr = in_data->inter.checkin_param(in_data->effect_ref, &speed);
    // Either branch changes this one bit and keeps the rest of out_flags, even when the check-in
    // failed.
    if (moving)
        out_data->out_flags |= PF_OutFlag_NON_PARAM_VARY;
    else
        out_data->out_flags &= ~static_cast<PF_OutFlags>(PF_OutFlag_NON_PARAM_VARY);
    return checkinErr;
}

bool IsOverlayDrawEvent(const PF_EventExtra* extra) {
    // The order matters: both pointers are tested before anything is read through them.
    if (!extra || !extra->contextH || extra->e_type != PF_Event_DRAW) return false;
    // A handle that refers to no context is no panel to draw in.
    const PF_Context* context = *extra->contextH;
    if (!context) return false;
    return context->w_type == PF_Window_COMP || context->w_type == PF_Window_LAYER;
}

namespace {

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                void* extra) {
    // Each cast of extra must match its command, since the pointer carries no type to check.
    switch (cmd) {
    case PF_Cmd_ABOUT:
        return About(in_data, out_data);
    case PF_Cmd_GLOBAL_SETUP:
        return GlobalSetup(out_data);
    case PF_Cmd_PARAMS_SETUP:
        return SetupParams(in_data, out_data, params, output);
    case PF_Cmd_RENDER:
        return RenderClassic(in_data, params, output);
    case PF_Cmd_SMART_PRE_RENDER:
        return SmartPreRender(in_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
        return SmartRender(in_data, static_cast<PF_SmartRenderExtra*>(extra));
    case PF_Cmd_USER_CHANGED_PARAM:
        return UserChangedParam(in_data, out_data, params, static_cast<const PF_UserChangedParamExtra*>(extra));
    case PF_Cmd_UPDATE_PARAMS_UI:
        return UpdateParamsUI(in_data, out_data, params, output);
    case PF_Cmd_QUERY_DYNAMIC_FLAGS:
        return QueryDynamicFlags(in_data, out_data);
    case PF_Cmd_EVENT: {
        auto* event = static_cast<PF_EventExtra*>(extra);
        if (IsOverlayDrawEvent(event)) {
            // The overlay's figures are drawn here once its drawing is built; the event is
            // left unhandled until then so the host keeps its own display.
        }
        return PF_Err_NONE;
    }
    // A command without a case reports success and leaves out_data untouched.
    default:
        return PF_Err_NONE;
    }
}

} // namespace
} // namespace rodaveda

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra) {
    try {
        return rodaveda::Dispatch(cmd, in_data, out_data, params, output, extra);
    } catch (PF_Err err) {
        // Handlers match by type without arithmetic conversion, so an error thrown as a different
        // integer type would lose its code in the catch-all below.
        return err;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

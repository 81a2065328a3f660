// The two render paths, classic and smart, ending in one pixel pass.
#pragma once

#include "hostapi/pf_smart.h"
#include "hostapi/pf_suites.h"
#include "params/RodavedaSettings.h"

namespace rodaveda {

// The input rectangle the host granted at pre-render, handed back at smart render:
// left, top, right, bottom in layer pixels at the render's resolution, right and bottom exclusive.
struct SourceRect {
    A_long left, top, right, bottom;
};

// The pixel pass: prepares a pixel job from `settings` for the rows of `dst` and runs the host's
// iteration for the destination's pixel format over every pixel of `dst`, with the job as the
// reference value. Returns a failed pixel-format query's error (no pixel pass), 512 when the job
// cannot be made, else the iteration's result; raises PF_Err_BAD_CALLBACK_PARAM when the
// iteration suite is missing.
PF_Err RenderPixels(PF_InData* in_data, const RodavedaSettings& settings, PF_EffectWorld* src, PF_EffectWorld* dst);

// PF_Cmd_RENDER: settings from the host's parameter array, pixels from the input layer at the same place.
PF_Err RenderClassic(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output);

// PF_Cmd_SMART_PRE_RENDER: the requested area clipped to the frame, the input checked out for it,
// and the granted input rectangle handed over as pre-render data. Always succeeds.
PF_Err SmartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra);

// PF_Cmd_SMART_RENDER: checks out input, output and parameters 2..32, derives the settings with
// the output's place in the layer, checks the parameters in again and runs the pixel pass: over
// the input as the iteration's source when the granted input starts where the output does,
// covers it and has its size, else with each source pixel read through the granted window.
// Returns an output checkout's failure, an input checkout's failure (no pixel pass), a needed
// parameter's checkout failure (no pixel pass), 512 when the record or the pixel job cannot be
// made, else the
// iteration's result.
PF_Err SmartRender(PF_InData* in_data, PF_SmartRenderExtra* extra);

} // namespace rodaveda

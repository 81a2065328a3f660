// What a user's change of a supervised parameter does: a switch between the two descriptions
// of the gradient's placement converts one into the other so that the gradient stays where it
// was, and "Swap Colors" exchanges the two colours with their opacities.
#pragma once

#include <cstdint>

#include "hostapi/pf_effect.h"

namespace rodaveda {

inline constexpr char kKeyframedWarning[] =
    "Lumora Rodaveda: Start/End or Center/Rotation/Size are keyframed, so they were not converted into each "
    "other. The gradient may jump.";

// Each writes the live set's values into the other set's records in `params` and marks every
// record it changed with PF_ChangeFlag_CHANGED_VALUE. A coordinate whose result is NaN (a
// damaged Size or Rotation) leaves that record as it was and unmarked; a result beyond the
// 16.16 range saturates.
void ConvertSizeAngleToPoints(PF_ParamDef* params[]);
void ConvertPointsToSizeAngle(PF_ParamDef* params[]);

// True when at least one of the `count` listed positions has a keyframe. Never fails: a missing
// service or a failed call ends the search with the answer found so far. Every stream obtained
// is disposed on every path, and so is the effect reference while the Effect suite is there to
// dispose it; without that suite the search still runs.
bool AnyParamKeyframed(PF_InData* in_data, const int32_t* positions, int32_t count);

// PF_Cmd_USER_CHANGED_PARAM, dispatched on extra->param_index.
// Reads and writes: values in `params` (changed records marked PF_ChangeFlag_CHANGED_VALUE).
// Writes: out_data->return_msg with PF_OutFlag_DISPLAY_ERROR_MESSAGE when keyframes block a
// conversion; PF_OutFlag_REFRESH_UI when the live coordinate set changed.
// Returns PF_Err_NONE on every path.
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra);

} // namespace rodaveda

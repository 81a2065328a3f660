#pragma once

#include "hostapi/pf_effect.h"

namespace rodaveda {

// PF_Cmd_PARAMS_SETUP. Adds positions 1..32 from the parameter table through in_data->inter.add_param,
// asks for custom-UI events in the composition and layer panels, and reports 33 parameters.
// Returns the first failure: an immediate add's failure at once (num_params untouched); a chained
// add's or the UI registration's after the remaining immediate adds, with num_params set.
PF_Err SetupParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

// The definition that registers one row, on a zero-cleared record.
void FillParamDef(int32_t position, PF_ParamDef& def);

} // namespace rodaveda

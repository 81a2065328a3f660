// Which controls the user sees: enabled or greyed out, shown or hidden, derived afresh from the
// current shape, coordinate mode and dithering on every PF_Cmd_UPDATE_PARAMS_UI.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "hostapi/pf_effect.h"

namespace rodaveda {

// One managed control. It is hidden exactly when hideWhenDisabled holds and it is not enabled.
struct ParamUiRule {
    int32_t param;
    bool enabled;
    bool hideWhenDisabled;
};

constexpr bool RuleHidden(const ParamUiRule& rule) { return rule.hideWhenDisabled && !rule.enabled; }

inline constexpr std::size_t kParamUiRuleCount = 12;

// The twelve rules for these popup and checkbox values, in the order both passes apply them.
std::array<ParamUiRule, kParamUiRuleCount> BuildParamUiRules(int32_t geometry, int32_t coordMode, int32_t blendMode,
                                                             int32_t dither);

// PF_Cmd_UPDATE_PARAMS_UI.
// Reads: the popup values of "Rodaveda Geometry", "Coord Mode", "Blend Mode" and the checkbox
// "Dither (8-bit)" from `params`; never modifies the array.
// Writes to the host: each managed control's enabled state through PF_UpdateParamUI (results
// ignored), then each one's hidden stream flag through the project services (skipped when those
// are missing; every stream obtained is disposed, and the effect reference too unless the Effect
// suite, the only means to dispose it, is missing).
// Returns PF_Err_NONE, or raises PF_Err_BAD_CALLBACK_PARAM (nothing applied) when the Param
// Utils suite or the basic suite is missing.
PF_Err UpdateParamsUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

} // namespace rodaveda

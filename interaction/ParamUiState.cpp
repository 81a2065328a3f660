#include "interaction/ParamUiState.h"

#include "hostapi/aegp_suites.h"
#include "hostapi/pf_suites.h"
#include "params/ParamTable.h"
#include "suites/SuiteAccess.h"

namespace rodaveda {
namespace {

constexpr AEGP_PluginID kNoPluginId = 0;

constexpr int32_t Value(Geometry g) { return static_cast<int32_t>(g); }
constexpr int32_t Value(BlendModeChoice b) { return static_cast<int32_t>(b); }

// The hidden flag of every rule's stream. The project services are optional: without them the
// controls keep whatever visibility they had, which costs the user tidiness, not correctness.
void ApplyVisibility(PF_InData* in_data, const std::array<ParamUiRule, kParamUiRuleCount>& rules) {
    // Held before the reference is asked for, so that a reference obtained is disposed on every
    // path. Without it the controls are still hidden; the reference then stays with the host,
    // which offers no other way to give it back.
    OptionalSuite<AEGP_EffectSuite5> effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion5);
    OptionalSuite<AEGP_StreamSuite11> streams(in_data, kAEGPStreamSuite, kAEGPStreamSuiteVersion11);
    OptionalSuite<AEGP_DynamicStreamSuite5> dynamic(in_data, kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion5);
    const bool canHide = streams && dynamic;
    if (!canHide && !effects) return; // a reference could neither be used nor given back
    AEGP_EffectRefH effect = nullptr;
    {
        OptionalSuite<AEGP_PFInterfaceSuite1> pfInterface(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
        if (!pfInterface) return;
        pfInterface->AEGP_GetNewEffectForEffect(kNoPluginId, in_data->effect_ref, &effect);
    }
    if (!effect) return;
    if (canHide) {
        for (const ParamUiRule& rule : rules) {
            AEGP_StreamRefH stream = nullptr;
            streams->AEGP_GetNewEffectStreamByIndex(kNoPluginId, effect, rule.param, &stream);
            if (!stream) continue; // that control keeps its current visibility
            dynamic->AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, false, RuleHidden(rule));
            streams->AEGP_DisposeStream(stream);
        }
    }
    if (effects) effects->AEGP_DisposeEffect(effect);
}

} // namespace

std::array<ParamUiRule, kParamUiRuleCount> BuildParamUiRules(int32_t geometry, int32_t coordMode, int32_t blendMode,
                                                             int32_t dither) {
    const bool twoPointsLive = TwoPointsLive(geometry, coordMode);
    const bool ditherActive =
        dither != 0 || blendMode == Value(BlendModeChoice::Dither) || blendMode == Value(BlendModeChoice::DitherOnly);
    const bool angular = geometry == Value(Geometry::Angular);
    return {{
        {PARAM_COORD_MODE, geometry == Value(Geometry::Linear), true},
        {PARAM_CENTER, !twoPointsLive, true},
        {PARAM_START, twoPointsLive, true},
        {PARAM_END, twoPointsLive, true},
        {PARAM_ROTATION, !twoPointsLive, true},
        {PARAM_SIZE, !twoPointsLive && !angular, true},
        {PARAM_DIVISIONS, angular, true},
        {PARAM_ASPECT, geometry == Value(Geometry::Ellipse) || geometry == Value(Geometry::Rectangle), true},
        {PARAM_POINTS, geometry == Value(Geometry::Polygon), true},
        {PARAM_DIRECTION, angular, true},
        {PARAM_DITHER_SEED, ditherActive, false}, // greyed out, never hidden
        {PARAM_POINTS_LIVE, false, true},         // the effect's own state, never the user's
    }};
}

PF_Err UpdateParamsUI(PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef* params[], PF_LayerDef* /*output*/) {
    const auto rules = BuildParamUiRules(params[PARAM_GEOMETRY]->u.pd.value, params[PARAM_COORD_MODE]->u.pd.value,
                                         params[PARAM_BLEND_MODE]->u.pd.value, params[PARAM_DITHER]->u.bd.value);

    SuiteCache suites(in_data);
    const auto& paramUtils = suites.Get<PF_ParamUtilsSuite3>(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    for (const ParamUiRule& rule : rules) {
        // The host's array is the host's: the change goes through a copy.
        PF_ParamDef copy = *params[rule.param];
        if (rule.enabled)
            copy.ui_flags &= ~static_cast<PF_ParamUIFlags>(PF_PUI_DISABLED);
        else
            copy.ui_flags |= PF_PUI_DISABLED;
        paramUtils.PF_UpdateParamUI(in_data->effect_ref, rule.param, &copy); // a refusal leaves that control as it was
    }

    ApplyVisibility(in_data, rules);
    return PF_Err_NONE;
}

} // namespace rodaveda

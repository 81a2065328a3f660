/*
 * Registers the effect's parameters with the host by walking the parameter table. FillParamDef
 * turns one row into a host definition, and SetupParams adds the definitions in position order,
 * which fixes each parameter's place in the host's array. Once the chained adds have succeeded it
 * registers for custom interface events, then reports the count. FillParamDef also supplies
 * default values to code that runs without a host.
 */
#include "params/SetupParams.h"

#include <cmath>
#include <cstring>

#include "hostapi/FixedPoint.h"
#include "params/ParamTable.h"

namespace rodaveda {

void FillParamDef(int32_t position, PF_ParamDef& def) {
    // Clearing the record first removes what the previous row left in the union, as SetupParams
    // reuses one definition throughout.
    std::memset(&def, 0, sizeof def);
    const ParamRow& row = kParamTable[static_cast<size_t>(position)];
    def.uu.id = row.id;
    def.param_type = row.kind;
    def.flags = row.flags;
    def.ui_flags = row.ui;
    // Copies at most one byte less than the field, so the cleared last byte still ends a long
    // name.
    std::strncpy(def.name, row.name, sizeof def.name - 1);

    switch (row.kind) {
    case PF_Param_POPUP:
        def.u.pd.value = static_cast<PF_ParamValue>(row.dflt);
        def.u.pd.dephault = static_cast<A_short>(row.dflt);
        def.u.pd.num_choices = row.numChoices;
        // The host gets a pointer to the table's string literal, which lives as long as the
        // program's code is loaded.
        def.u.pd.u.namesptr = row.choices;
        break;
    case PF_Param_POINT:
        def.u.td.x_value = def.u.td.x_dephault = FixedFromDouble(row.dflt);
        def.u.td.y_value = def.u.td.y_dephault = FixedFromDouble(row.dfltY);
        break;
    case PF_Param_ANGLE:
        def.u.ad.value = def.u.ad.dephault = FixedFromDouble(row.dflt);
        break;
    case PF_Param_FLOAT_SLIDER:
        def.u.fs_d.value = row.dflt;
        def.u.fs_d.dephault = static_cast<PF_FpShort>(row.dflt);
        def.u.fs_d.valid_min = static_cast<PF_FpShort>(row.validMin);
        def.u.fs_d.valid_max = static_cast<PF_FpShort>(row.validMax);
        def.u.fs_d.slider_min = static_cast<PF_FpShort>(row.sliderMin);
        def.u.fs_d.slider_max = static_cast<PF_FpShort>(row.sliderMax);
        def.u.fs_d.precision = row.precision;
        def.u.fs_d.display_flags = row.displayFlags;
        break;
    case PF_Param_SLIDER:
        def.u.sd.value = def.u.sd.dephault = static_cast<PF_ParamValue>(row.dflt);
        def.u.sd.valid_min = static_cast<PF_ParamValue>(row.validMin);
        def.u.sd.valid_max = static_cast<PF_ParamValue>(row.validMax);
        def.u.sd.slider_min = static_cast<PF_ParamValue>(row.sliderMin);
        def.u.sd.slider_max = static_cast<PF_ParamValue>(row.sliderMax);
        break;
    case PF_Param_COLOR:
        def.u.cd.value = def.u.cd.dephault = row.color;
        break;
    case PF_Param_CHECKBOX:
        def.u.bd.value = static_cast<PF_ParamValue>(row.dflt);
        def.u.bd.dephault = static_cast<PF_Boolean>(row.dflt);
        def.u.bd.u.nameptr = row.choices;
        break;
    case PF_Param_BUTTON:
        def.u.button_d.u.namesptr = row.choices;
        break;
    default: // group starts and ends carry only their name
        break;
    }
}

PF_Err SetupParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/) {
    PF_ParamDef def;
    PF_Err chained = PF_Err_NONE;
    for (int32_t position = PARAM_INPUT + 1; position < PARAM_COUNT; ++position) {
        FillParamDef(position, def);
        if (kParamTable[static_cast<size_t>(position)].discipline == AddDiscipline::Immediate) {
            // An index of -1 appends. A failure returns at once, before the interface registration
            // and the parameter count.
            if (PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return err;
        } else if (chained == PF_Err_NONE) {
            // After one chained failure later chained rows are skipped, while immediate rows are
            // still added; the first chained error is the one returned.
            chained = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        }
    }
    if (chained == PF_Err_NONE) {
        PF_CustomUIInfo ui;
        std::memset(&ui, 0, sizeof ui);
        // Asks for events in both the composition and the layer window.
        ui.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER;
        chained = in_data->inter.register_ui(in_data->effect_ref, &ui);
    }
    out_data->num_params = PARAM_COUNT;
    return chained;
}

} // namespace rodaveda

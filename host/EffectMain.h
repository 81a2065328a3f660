// The effect's two exported entry points.
#pragma once

#include "hostapi/pf_suites.h"

#if defined(_WIN32)
#define RODAVEDA_EXPORT
#else
#define RODAVEDA_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Every host command. Never lets an exception out: a raised host error code is returned as the
// command's result, any other failure becomes PF_Err_INTERNAL_STRUCT_DAMAGED.
RODAVEDA_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                  PF_LayerDef* output, void* extra);

// Registration: hands the effect's identity to the host's registration function once.
RODAVEDA_EXPORT PF_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inPluginDataCallBackPtr,
                                                SPBasicSuite* inSPBasicSuitePtr, const char* inHostName,
                                                const char* inHostVersion);
}

namespace rodaveda {

// PF_Cmd_ABOUT: the display name, version and category, then a one-line description, into return_msg.
PF_Err About(PF_InData* in_data, PF_OutData* out_data);
// PF_Cmd_GLOBAL_SETUP: version and capability flags.
PF_Err GlobalSetup(PF_OutData* out_data);
// PF_Cmd_QUERY_DYNAMIC_FLAGS: the output varies with time beyond its parameters exactly when
// "Rodaveda Speed" is not 0 (or cannot be read).
PF_Err QueryDynamicFlags(PF_InData* in_data, PF_OutData* out_data);
// PF_Cmd_EVENT: true for a draw event in the composition or layer panel, the only events the
// effect handles.
bool IsOverlayDrawEvent(const PF_EventExtra* extra);

} // namespace rodaveda

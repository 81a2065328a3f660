// Who the effect is: the same constants feed the registration export, the global-setup
// answer and the plug-in property list resource, which the host requires to agree.
#pragma once

#include <cstdint>

#include "hostapi/pf_effect.h"

namespace rodaveda {

inline constexpr char kDisplayName[] = "Lumora Rodaveda";
inline constexpr char kMatchName[] = "Lumora_Rodaveda";
inline constexpr char kCategory[] = "Tessary";
inline constexpr char kEntryPointName[] = "EffectMain";
inline constexpr char kSupportUrl[] = "";
inline constexpr char kModuleFileName[] = "Lumora_Rodaveda.aex";

inline constexpr uint32_t kPluginKindEffect = 0x65464B54; // 'eFKT'
inline constexpr int32_t kApiVersionMajor = 13;
inline constexpr int32_t kApiVersionMinor = 29;
inline constexpr int32_t kReservedInfo = 8;

inline constexpr int32_t kVersionMajor = 1;
inline constexpr int32_t kVersionMinor = 0;
inline constexpr int32_t kVersionBug = 0;
inline constexpr int32_t kVersionStageRelease = 3;
inline constexpr int32_t kVersionBuild = 1;

// The host's packed version layout: build in bits 0..8, stage 9..10, bug 11..14,
// minor 15..18, major 19..21.
constexpr uint32_t PackVersion(uint32_t major, uint32_t minor, uint32_t bug, uint32_t stage, uint32_t build) {
    return (major << 19) | (minor << 15) | (bug << 11) | (stage << 9) | build;
}
inline constexpr uint32_t kEffectVersion =
    PackVersion(kVersionMajor, kVersionMinor, kVersionBug, kVersionStageRelease, kVersionBuild);
static_assert(kEffectVersion == 525825);

inline constexpr uint32_t kGlobalOutFlags =
    PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_CUSTOM_UI | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
inline constexpr uint32_t kGlobalOutFlags2 =
    PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS | PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
    PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
static_assert(kGlobalOutFlags == 0x04008004 && kGlobalOutFlags2 == 0x08001409);

} // namespace rodaveda

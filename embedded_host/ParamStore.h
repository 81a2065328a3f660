// The host's parameter values for one effect instance: each parameter's record as registered,
// its value (one value, or a time -> value list of keyframes), and its control state. The
// effect never sees this storage; commands get copies made at the command's time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "hostapi/pf_effect.h"

namespace embedded_host {

// One keyframe: the parameter's record carries the value (only its value member counts).
struct Keyframe {
    double seconds = 0;
    PF_ParamDef value{};
};

struct StoredParam {
    // As registered, with the current value when there are no keyframes, and the control's
    // enabled state (PF_PUI_DISABLED) as last set through PF_UpdateParamUI.
    PF_ParamDef def{};
    int32_t id = 0;              // the persistent identifier given at registration
    std::vector<Keyframe> keys;  // ascending by time; empty when the value does not vary
    bool hidden = false;         // the stream's hidden flag
};

struct ParamStore {
    std::vector<StoredParam> params; // by position; position 0 is the input layer
    std::deque<std::string> texts;   // popup choices and labels, kept for the effect's pointers
};

// Lookups; -1 when there is none. Names are compared exactly, group ends never match.
int32_t FindParamIndex(const ParamStore& store, std::string_view name);
int32_t FindParamIndexById(const ParamStore& store, int32_t id);

// Whether a parameter of this kind can take keyframes at all: a value kind without
// PF_ParamFlag_CANNOT_TIME_VARY.
bool CanHaveKeyframes(const StoredParam& param);
bool ParamEnabled(const StoredParam& param);

// The record at `seconds`, as the application hands it to a command: between keyframes
// sliders, angles, points and colours are interpolated linearly, popups, checkboxes and integer
// sliders hold the earlier keyframe's value; before the first and after the last keyframe the
// nearest keyframe's value holds.
PF_ParamDef ParamAt(const ParamStore& store, int32_t index, double seconds);

// Copies the value member of `from` into `to` (same kind), leaving everything else of `to`.
void CopyParamValue(PF_ParamDef& to, const PF_ParamDef& from);

// The value from now on: a parameter with keyframes gets a keyframe at `seconds` (replacing one
// at the same time), any other its single value. False for a position out of range.
bool SetParamValue(ParamStore& store, int32_t index, double seconds, const PF_ParamDef& value);
// Adds or replaces the keyframe at `seconds`. False when the parameter cannot vary with time.
bool SetKeyframe(ParamStore& store, int32_t index, double seconds, const PF_ParamDef& value);
void ClearKeyframes(ParamStore& store, int32_t index);

} // namespace embedded_host

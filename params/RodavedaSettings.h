// The pixel stage's record (engine/Settings.h) derived from one frame's parameter values and
// host facts.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Settings.h"
#include "hostapi/pf_effect.h"
#include "params/ParamTable.h"

namespace rodaveda {

// Host facts a render's settings depend on, from the render command's input record.
struct RenderFacts {
    A_long currentTime = 0;
    A_u_long timeScale = 1;
    A_long outputOriginX = 0;
    A_long outputOriginY = 0;
    PF_RationalScale downsampleX = {1, 1};
};

RenderFacts RenderFactsFrom(const PF_InData& inData);

// The current value of each parameter position for one render. Every position the
// derivation reads (2..15, 18..21, 23..26, 29, 30) must be present.
struct ParamSnapshot {
    const PF_ParamDef* params[PARAM_COUNT] = {};
};

// Fills every field but the source window and noise offsets, which it leaves as found.
// Cannot fail; returns PF_Err_NONE.
int32_t DeriveRodavedaSettings(const RenderFacts& facts, const ParamSnapshot& snapshot, RodavedaSettings& settings);

// A full set of parameter values outside any host: the one way tests and benchmarks make a
// record, starting from the defaults and changing what they need.
struct ParamValues {
    PF_ParamDef params[PARAM_COUNT];
};

// Every position at the value parameter setup registers (points in the table's units).
void SetDefaultParamValues(ParamValues& values);

// The record of `values` for a render with `facts`, with no source window.
std::unique_ptr<RodavedaSettings> DeriveSettingsFrom(const ParamValues& values, const RenderFacts& facts = {});

} // namespace rodaveda

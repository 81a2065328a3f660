// Records and ramps the engine tests build on.
#pragma once

#include <memory>

#include "engine/Settings.h"
#include "params/RodavedaSettings.h"

namespace rodaveda::test {

// The record derived from the default parameter values changed to a Linear gradient at angle 0:
// size 100, centre (0, 0), Cycle, Linear falloff, Normal blend at full opacity, no dithering,
// seed 0; its ramp replaced by FillTestRamp's.
std::unique_ptr<RodavedaSettings> MakeSettings();

// Ramps whose entries are known in closed form, so expectations need no ramp code:
// red = i/1024, green = 1 - i/1024, blue = (i/1024)^2, alpha = 0.5 + i/2048.
void FillTestRamp(ColorRamp& ramp);

// Every entry the same colour: any lookup returns it exactly.
void FillConstantRamp(ColorRamp& ramp, double red, double green, double blue, double alpha);

// The test ramp's colour at position t in [0, 1], interpolated between entries in double.
struct RefColor {
    double red, green, blue, alpha;
};
RefColor TestRampAt(double t);

} // namespace rodaveda::test

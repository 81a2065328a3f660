/*
 * Declares the host's function tables for worlds and for 8-bit, 16-bit and float pixel iteration.
 */
#pragma once

#include "hostapi/pf_suites.h"

namespace embedded_host {

extern const PF_WorldSuite2 kWorldSuite;
extern const PF_Iterate8Suite2 kIterate8Suite;
extern const PF_iterate16Suite2 kIterate16Suite;
extern const PF_iterateFloatSuite1 kIterateFloatSuite;

} // namespace embedded_host

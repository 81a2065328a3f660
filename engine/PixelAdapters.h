// The per-pixel functions handed to the host's iteration services, one per pixel depth. Each
// fetches the source pixel, converts it to four straight doubles, shades it and converts the
// result back with the depth's own rounding and clamping.
#pragma once

#include <cstddef>  // pf_suites.h uses size_t without including its header

#include "hostapi/pf_suites.h"
#include "hostapi/pf_types.h"

namespace rodaveda {

struct RodavedaSettings;

// Fills the record's pixel-path preparation (ramp spans and the per-depth path for its shape
// and repeat mode) from its derived fields, and marks the record as prepared. Call it again
// after changing any field but the centre, the source window or the noise offsets.
void PreparePixelPath(RodavedaSettings& settings);

// refcon is the render's RodavedaSettings. A null refcon leaves the output pixel untouched.
// Always returns PF_Err_NONE.
PF_Err ShadePixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err ShadePixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err ShadePixelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);

static_assert(sizeof(PF_Pixel8) == 4 && sizeof(PF_Pixel16) == 8 && sizeof(PF_PixelFloat) == 16,
              "source addressing uses the pixel size directly");

} // namespace rodaveda

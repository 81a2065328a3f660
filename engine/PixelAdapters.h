// The per-pixel functions handed to the host's iteration services, one per pixel depth, and the
// pixel job they read. Each fetches the source pixel, converts it to four straight doubles,
// shades it and converts the result back with the depth's own rounding and clamping.
#pragma once

#include <cstddef>  // pf_suites.h uses size_t without including its header
#include <cstdint>

#include "engine/Settings.h"
#include "engine/ShapeField.h"
#include "hostapi/pf_suites.h"
#include "hostapi/pf_types.h"

namespace rodaveda {

struct PixelJob;

// A per-pixel function as the host's iteration calls it, with the job as refcon.
template <typename Pixel>
using PixelPath = PF_Err (*)(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out);

// Pixels a call samples ahead along its row.
constexpr int32_t kRunLength = 32;

// A Polygon's wedge (twice `halfCornerAngle`) split for its remainder in lanes: the high part
// with the last 13 bits of its significand clear, and the rest; exact when every step of that
// remainder is (see SplitWedge).
struct WedgeSplit {
    double wedge, high, low;
    bool exact;
};

// One render's pixel pass: the record, prepared for the per-pixel calls. A plain record (copies
// are independent jobs); the per-thread runs of samples live with the threads and are told
// apart by the job's serial number.
struct PixelJob {
    RodavedaSettings settings;
    // Width of the output rows: a path that samples ahead does so along its row up to here,
    // for the calls that follow. 0 samples each pixel on its own.
    int32_t rowWidth;
    uint64_t serial;
    int32_t normalBlend;  // 1 for the Normal blend, composited inline
    // Each depth's path, compiled for the shape and repeat mode: the render path hands it to the
    // host's iteration itself (the same results as ShadePixel8 and the others, one call fewer).
    PixelPath<PF_Pixel8> shade8;
    PixelPath<PF_Pixel16> shade16;
    PixelPath<PF_PixelFloat> shadeFloat;
    WedgeSplit wedge;
    // Whether every Polygon pixel lies at least as far along the gradient as its distance from the
    // centre: more than two corners, and the record's corner cosine that of its half corner (at
    // least 1/4), so the cosine of any angle within the wedge is no smaller.
    bool polygonOutsideCircle;
    RampSpans ramp;
};

// How many pixels at once a job's paths may sample: as many as the processor allows, or only
// what the plain x86-64 baseline offers (the reference the wider lanes are checked against).
enum class SampleLanes { Widest, Baseline };

// Fills `job` from `settings` (copied): the ramp as spans, each depth's path for its shape and
// repeat mode, and a serial number no earlier job had.
void PreparePixelJob(PixelJob& job, const RodavedaSettings& settings, int32_t rowWidth,
                     SampleLanes lanes = SampleLanes::Widest);

// Calls this thread has made, since it started, into the out-of-line general path of the paths
// that sample ahead: a run's fill, a pixel read through the source window, a blend other than
// Normal, a pixel the gradient does not cover at full weight. A frame under the Normal blend
// over the host's own source pixels, its gradient covering at full weight, enters it once per
// run (kRunLength pixels of a row, or the row's rest) and no more. Without the four lanes, the
// 16-bit and float paths and the 8-bit Linear and Rectangle ones keep no general path apart and
// count nothing.
uint64_t GeneralPathEntriesOnThisThread();

// The most lanes any job prepared from now on may sample with, for the whole process (the
// widest at start). Lets a check render the same frames through the host on both kinds of lanes.
void LimitSampleLanes(SampleLanes lanes);

// refcon is the render's PixelJob. A null refcon leaves the output pixel untouched. Calls may
// come in any order and on any thread; each pixel's result is the same.
// Always returns PF_Err_NONE.
PF_Err ShadePixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err ShadePixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err ShadePixelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);

// The same shading read straight from a record's fields, with no preparation: the general
// path a prepared job is checked against.
PF_Err ShadeRecordPixel8(const RodavedaSettings& s, A_long x, A_long y, const PF_Pixel8* in, PF_Pixel8* out);
PF_Err ShadeRecordPixel16(const RodavedaSettings& s, A_long x, A_long y, const PF_Pixel16* in, PF_Pixel16* out);
PF_Err ShadeRecordPixelFloat(const RodavedaSettings& s, A_long x, A_long y, const PF_PixelFloat* in,
                             PF_PixelFloat* out);

static_assert(sizeof(PF_Pixel8) == 4 && sizeof(PF_Pixel16) == 8 && sizeof(PF_PixelFloat) == 16,
              "source addressing uses the pixel size directly");

} // namespace rodaveda

// The renderer's option values that are more than a number: sizes, frame ranges, the
// frame-number pattern of a sequence's file name, and times in the host's units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hostapi/pf_types.h"

namespace renderer {

struct Extent {
    int32_t width = 0;
    int32_t height = 0;
};

// "WxH" (or "WXH"), each from 1 to maxEach.
bool ParseExtent(std::string_view text, int32_t maxEach, Extent& extent);

struct FrameRange {
    int32_t first = 0;
    int32_t last = 0;
};

// "A-B" with 0 <= A <= B, or a single frame "A".
bool ParseFrameRange(std::string_view text, FrameRange& range);

// A file name with one run of '#' in its last path component: the run stands for the frame
// number, zero-padded to the run's length.
struct FramePattern {
    std::string head;
    std::string tail;
    int digits = 0;
};

bool ParseFramePattern(const std::string& path, FramePattern& pattern, std::string& error);
std::string FramePath(const FramePattern& pattern, int32_t frame);

// The host's time base: time_scale units per second, time_step units per frame.
struct TimeBase {
    A_u_long timeScale = 30;
    A_long timeStep = 1;
};

// Integer rates count frames directly; NTSC rates (23.976, 29.97, 59.94 ...) use the
// customary 1001-unit frames; any other rate is kept to a thousandth of a frame per second.
bool TimeBaseForFps(double fps, TimeBase& base);

// The current time of `frame` in units of base.timeScale; false when it does not fit.
bool FrameTime(const TimeBase& base, int32_t frame, A_long& currentTime);

// A time in seconds as current time and time scale whose quotient is `seconds` (exactly for
// times on the frame grid or with up to six decimals, else to the nearest microsecond).
bool SecondsTime(double seconds, const TimeBase& frameBase, A_long& currentTime, TimeBase& base);

} // namespace renderer

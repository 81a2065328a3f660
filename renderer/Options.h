// The renderer's option values that are more than a number: sizes, frame ranges, the
// frame-number pattern of a sequence's file name, and times in the host's units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostapi/pf_types.h"

namespace renderer {

struct Extent {
    int32_t width = 0;
    int32_t height = 0;
};

// "WxH" (or "WXH"), each from 1 to maxEach.
bool ParseExtent(std::string_view text, int32_t maxEach, Extent& extent);

// A frame list as pipelines write it: comma-separated spans "A", "A-B" or "A-BxSTEP" with
// A <= B, STEP >= 1, frames possibly negative ("-5-5", "-10--2"). Spans are kept as written
// and walked by index, so a long list costs nothing before its first frame.
struct FrameSpan {
    int32_t first = 0;
    int32_t last = 0;
    int32_t step = 1;
};

struct FrameList {
    std::vector<FrameSpan> spans;
    int64_t count = 0; // frames in all spans
};

// False with a reason on a malformed span, or on a frame listed twice (it would be written
// twice under one name).
bool ParseFrameList(std::string_view text, FrameList& list, std::string& error);
// Frame `index` (0 <= index < list.count) in the order the list names them.
int32_t FrameAt(const FrameList& list, int64_t index);

// Share `shard` of `shards` takes every shards-th frame of the list from position `shard`: the
// shares differ by at most one frame, neighbouring (similarly costly) frames go to different
// shares, and together they are the list exactly.
struct Shard {
    int64_t index = 0;
    int64_t count = 1;
};
bool ParseShard(std::string_view text, Shard& shard);
int64_t ShardFrameCount(const FrameList& list, const Shard& shard);
// The position in the list of the `i`-th frame of the share.
inline int64_t ShardPosition(const Shard& shard, int64_t i) { return shard.index + i * shard.count; }

// A file name whose last path component holds the frame number as one run of '#' (one digit
// per '#') or as "%0Nd" / "%d". Numbers are zero-padded to the width; negative ones carry
// their sign before the padded digits.
struct FramePattern {
    std::string head;
    std::string tail;
    int digits = 0;
};

// Whether the last path component holds a frame-number placeholder at all.
bool HasFramePlaceholder(const std::string& path);
bool ParseFramePattern(const std::string& path, FramePattern& pattern, std::string& error);
std::string FramePath(const FramePattern& pattern, int32_t frame);
// Whether `name` is a path the pattern writes for some frame, and which.
bool MatchFramePath(const FramePattern& pattern, const std::string& name, int32_t& frame);
// Whether the list names the frame.
bool FrameListHas(const FrameList& list, int32_t frame);

// The host's time base: time_scale units per second, time_step units per frame.
struct TimeBase {
    A_u_long timeScale = 30;
    A_long timeStep = 1;
};

// Integer rates count frames directly; NTSC rates (23.976, 29.97, 59.94 ...) use the
// customary 1001-unit frames; any other rate must be given to a thousandth of a frame per
// second (false otherwise, rather than a rate the user did not ask for).
bool TimeBaseForFps(double fps, TimeBase& base);

// The current time of `frame` in units of base.timeScale, counted from `startFrame` (the frame at
// time 0, as a composition's start frame); false when it does not fit.
bool FrameTime(const TimeBase& base, int32_t frame, A_long& currentTime, int32_t startFrame = 0);
// The same time in seconds, reckoned as the host reckons a frame's time (current time over time
// scale), so a keyframe given by its frame lands exactly on that frame.
double FrameSeconds(const TimeBase& base, int32_t frame, int32_t startFrame);

// A time in seconds as current time and time scale whose quotient is `seconds` (exactly for
// times on the frame grid or with up to six decimals, else to the nearest microsecond).
bool SecondsTime(double seconds, const TimeBase& frameBase, A_long& currentTime, TimeBase& base);

} // namespace renderer

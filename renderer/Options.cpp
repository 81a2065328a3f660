/*
 * Turns option text into checked values and does the frame and time arithmetic that follows from
 * them. Frame lists are parsed into spans whose frames are pairwise distinct, and the indexing,
 * membership and shard functions work on those spans without expanding them into single frames. An
 * output name is split once into head, digit count and tail, which then serve both to build a
 * frame's path and to recognise one. Rates and seconds become integer time bases for 32-bit time
 * values. The functions that can fail return false and write their result argument only after the
 * last check has passed.
 */
#include "renderer/Options.h"

#include <climits>
#include <cmath>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>
#include <tuple>

#include "renderer/TextValues.h"

namespace renderer {

// Splits at the first x or X, so "640x480" gives w 640 and h 480. Both sides must lie in 1 to
// maxEach.
bool ParseExtent(std::string_view text, int32_t maxEach, Extent& extent) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int32_t w = 0, h = 0;
    if (!ParseInteger(text.substr(0, x), w) || !ParseInteger(text.substr(x + 1), h)) return false;
    if (w < 1 || h < 1 || w > maxEach || h > maxEach) return false;
    extent = {w, h};
    return true;
}

namespace {

// A whole frame number with an optional '-' sign and nothing else: no '+', spaces, decimals,
// exponents or radix prefixes.
bool TakeFrameNumber(std::string_view& text, int32_t& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* digits = begin < end && *begin == '-' ? begin + 1 : begin;
    if (digits == end || *digits < '0' || *digits > '9') return false;
    // Reading stops at the first character that is not a digit, so "10-20" yields 10 and leaves
    // "-20" for the caller. A number outside int32_t, such as 2147483648, fails and leaves text
    // unadvanced.
    const auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc()) return false;
    text.remove_prefix(static_cast<size_t>(stop - begin));
    return true;
}

// last need not fall on a step: 1-10x4 gives 9 / 4 + 1 = 3 frames (1, 5, 9). The subtraction is
// widened because a span over the whole int32_t range holds 2^32 frames.
int64_t SpanCount(const FrameSpan& s) { return (static_cast<int64_t>(s.last) - s.first) / s.step + 1; }

// Rounds towards minus infinity where plain division rounds towards zero: -7 by 5 gives -2, not
// -1. SpansMeet needs this when its numerator is negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// x with a * x == 1 modulo m (a and m coprime, m >= 1).
int64_t Inverse(int64_t a, int64_t m) {
    // Extended Euclid, keeping r = a * t modulo m for both pairs. For a = 3, m = 5 the remainders
    // run 5, 3, 2, 1, 0 and t0 ends at 2, as 3 * 2 = 6 = 1 modulo 5. With m = 1 the loop is
    // skipped and the result is 0.
    int64_t r0 = m, r1 = ((a % m) + m) % m, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const int64_t q = r0 / r1;
        std::tie(r0, r1) = std::pair{r1, r0 - q * r1};
        std::tie(t0, t1) = std::pair{t1, t0 - q * t1};
    }
    return ((t0 % m) + m) % m;
}

// The smallest frame both spans name, if any (the two progressions meet where the
// congruences first = x mod step of each hold at once, within both ranges).
bool SpansMeet(const FrameSpan& a, const FrameSpan& b, int64_t& frame) {
    // Worked example: 1-20x3 and 2-20x5 give lo 2, hi 20, g 1, diff 1 and m 5. The inverse of 3 is
    // 2, so k = 2, lcm = 15 and x0 = 1 + 3 * 2 = 7, which is already the first common frame at or
    // after lo.
    const int64_t lo = std::max(a.first, b.first), hi = std::min(a.last, b.last);
    if (lo > hi) return false;
    const int64_t g = std::gcd<int64_t>(a.step, b.step);
    const int64_t diff = static_cast<int64_t>(b.first) - a.first;
    // Both progressions are fixed modulo g, so starts that differ modulo g never meet: 1-9x2 and
    // 2-10x2 have diff 1 and g 2.
    if (diff % g != 0) return false;
    const int64_t m = b.step / g; // below 2^31, so products of two residues fit
    const int64_t k = (((diff / g) % m + m) % m) * Inverse(a.step / g, m) % m;
    const int64_t lcm = static_cast<int64_t>(a.step) * m;
    const int64_t x0 = a.first + static_cast<int64_t>(a.step) * k; // on both progressions
    const int64_t x = x0 + (FloorDiv(lo - x0 + lcm - 1, lcm)) * lcm; // first at or after lo
    if (x > hi) return false;
    frame = x;
    return true;
}

// Each new span is compared with all earlier ones, so this limit keeps the work below half a
// million pairs.
constexpr size_t kMaxSpans = 1000;
// The digits of 2147483648, the largest magnitude an int32_t frame can have.
constexpr int kMaxDigits = 10;

} // namespace

bool ParseFrameList(std::string_view text, FrameList& list, std::string& error) {
    FrameList parsed;
    // The loop cuts text down token by token, while error messages quote the full argument.
    const std::string whole(text);
    auto fail = [&](std::string_view span, const char* why) {
        error = "--frames \"" + whole + "\": \"" + std::string(span) + "\" " + why +
                "; write frames as A, A-B or A-BxSTEP (A <= B, STEP >= 1), separated by commas, as in \"1-10,20,30-40x2\"";
        return false;
    };
    if (Trim(text).empty()) return fail(text, "is empty");
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view token = Trim(text.substr(0, comma));
        std::string_view rest = token;
        FrameSpan span;
        if (!TakeFrameNumber(rest, span.first)) return fail(token, "does not start with a whole frame number");
        span.last = span.first;
        // Signs are consumed by TakeFrameNumber, so a '-' found here is the range dash: "-5--1"
        // reads as -5 to -1.
        if (!rest.empty() && rest.front() == '-') {
            rest.remove_prefix(1);
            if (!TakeFrameNumber(rest, span.last)) return fail(token, "has no whole frame number after '-'");
            if (!rest.empty() && (rest.front() == 'x' || rest.front() == 'X')) {
                rest.remove_prefix(1);
                // TakeFrameNumber accepts a sign, so a negative step is turned away here first; a
                // step of 0 would divide by zero in SpanCount and SpansMeet.
                if (rest.empty() || rest.front() == '-' || !TakeFrameNumber(rest, span.step) || span.step < 1)
                    return fail(token, "has no whole step of 1 or more after 'x'");
            }
        }
        // A step is read only after a range, so "5x2" ends here with "x2" left over.
        if (!rest.empty()) return fail(token, "is not a frame, a range or a stepped range");
        if (span.last < span.first) return fail(token, "runs backwards");
        if (parsed.spans.size() == kMaxSpans) return fail(token, "is one span too many (1000 at most)");
        // One span cannot repeat a frame itself, as its step is at least 1, so comparing it with
        // the earlier spans is enough. "1-10,5" is refused for frame 5.
        for (const FrameSpan& other : parsed.spans) {
            int64_t frame = 0;
            if (SpansMeet(other, span, frame)) {
                error = "--frames \"" + whole + "\": frame " + std::to_string(frame) +
                        " is listed twice; each frame is one file, name it once";
                return false;
            }
        }
        parsed.spans.push_back(span);
        parsed.count += SpanCount(span);
        if (comma == std::string_view::npos) break;
        // After a trailing comma text is empty, and the next pass refuses the empty token instead
        // of ignoring it.
        text.remove_prefix(comma + 1);
    }
    list = std::move(parsed);
    return true;
}

// Frames are numbered in the order the spans were written, not sorted. In "1-3,10-20x5" index 4
// passes the first span's 3 frames and becomes index 1 of the second, frame 15. Callers should
// keep index within 0 to list.count - 1; beyond that the result is only a filler value.
int32_t FrameAt(const FrameList& list, int64_t index) {
    for (const FrameSpan& s : list.spans) {
        const int64_t n = SpanCount(s);
        if (index < n) return static_cast<int32_t>(s.first + index * s.step);
        index -= n;
    }
    return list.spans.empty() ? 0 : list.spans.back().last;
}

bool FrameListHas(const FrameList& list, int32_t frame) {
    for (const FrameSpan& s : list.spans)
        if (frame >= s.first && frame <= s.last && (static_cast<int64_t>(frame) - s.first) % s.step == 0) return true;
    return false;
}

bool ParseShard(std::string_view text, Shard& shard) {
    text = Trim(text);
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view a = text.substr(0, slash), b = text.substr(slash + 1);
    int32_t i = 0, n = 0;
    // Testing for '-' up front also refuses "-0/4", which would otherwise parse as index 0.
    if (a.empty() || b.empty() || a.front() == '-' || b.front() == '-') return false;
    if (!TakeFrameNumber(a, i) || !a.empty() || !TakeFrameNumber(b, n) || !b.empty()) return false;
    // Shard indices count from 0, so "0/4" to "3/4" are valid and "4/4" is not.
    if (n < 1 || i < 0 || i >= n) return false;
    shard = {i, n};
    return true;
}

// Counts the list positions index, index + count, index + 2 * count and so on, rounding up. For 10
// frames shard 1/4 gives (10 - 1 + 3) / 4 = 3 (positions 1, 5, 9), and shard 3/4 gives 2.
int64_t ShardFrameCount(const FrameList& list, const Shard& shard) {
    return list.count > shard.index ? (list.count - shard.index + shard.count - 1) / shard.count : 0;
}

namespace {

// Where the placeholder of the last path component starts and ends, and its width.
struct Placeholder {
    size_t begin = std::string::npos, end = std::string::npos;
    int digits = 0;
};

} // namespace

// Looks at the last path component only, so a '#' in a directory name does not count. It is looser
// than ParseFramePattern: "50%.png" passes here but is refused there.
bool HasFramePlaceholder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.find_first_of("#%", nameStart) != std::string::npos;
}

bool ParseFramePattern(const std::string& path, FramePattern& pattern, std::string& error) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t hash = path.find('#', nameStart);
    const size_t percent = path.find('%', nameStart);
    const std::string example = "; write it as, for example, \"out.####.png\" or \"out.%04d.png\"";
    if (hash == std::string::npos && percent == std::string::npos) {
        error = "output \"" + path + "\" has no frame-number pattern; with --frames write it as, for example, "
                "\"out.####.png\" or \"out.%04d.png\"";
        return false;
    }
    if (hash != std::string::npos && percent != std::string::npos) {
        error = "output \"" + path + "\" mixes '#' and '%' in its name; use one frame-number pattern" + example;
        return false;
    }
    Placeholder p;
    if (hash != std::string::npos) {
        p.begin = hash;
        p.end = path.find_first_not_of('#', hash);
        if (p.end == std::string::npos) p.end = path.size();
        // "out.####.png" becomes head "out.", 4 digits and tail ".png".
        p.digits = static_cast<int>(p.end - p.begin);
        if (path.find('#', p.end) != std::string::npos) {
            error = "output \"" + path + "\" has more than one run of '#'; use one" + example;
            return false;
        }
    } else {
        // "%d" or "%0Nd": the printf forms pipelines use; any other '%' is refused rather
        // than guessed at.
        p.begin = percent;
        size_t i = percent + 1;
        // The digit loop stops once width exceeds kMaxDigits, so a long run of digits cannot
        // overflow it. "%012d" leaves 12 for the limit check below, while "%0123d" stops before
        // the 3 and fails the test for 'd'.
        int width = 0;
        if (i < path.size() && path[i] == '0') {
            ++i;
            while (i < path.size() && path[i] >= '0' && path[i] <= '9' && width <= kMaxDigits) width = width * 10 + (path[i++] - '0');
            if (width == 0) i = path.size(); // "%0d" and "%00d" name no width
        }
        if (i >= path.size() || path[i] != 'd') {
            error = "output \"" + path + "\": the only '%' forms are \"%d\" and \"%0Nd\" (N from 1 to 10)" + example;
            return false;
        }
        p.end = i + 1;
        // A width of 1 adds no padding, which is what "%d" means.
        p.digits = width == 0 ? 1 : width;
        if (path.find('%', p.end) != std::string::npos) {
            error = "output \"" + path + "\" has more than one '%' in its name; use one frame-number pattern" + example;
            return false;
        }
    }
    if (p.digits > kMaxDigits) {
        error = "output \"" + path + "\": a frame number has at most 10 digits" + example;
        return false;
    }
    pattern = {path.substr(0, p.begin), path.substr(p.end), p.digits};
    return true;
}

// The sign goes in front of the padded magnitude, so frame -5 with 4 digits gives "-0005", where
// printf's own "%04d" would give "-005". The width is a minimum: frame 12345 keeps all its digits.
// Widening before the negation keeps the lowest int32_t value valid.
std::string FramePath(const FramePattern& pattern, int32_t frame) {
    const int64_t magnitude = frame < 0 ? -static_cast<int64_t>(frame) : frame;
    char digits[24];
    std::snprintf(digits, sizeof digits, "%s%0*lld", frame < 0 ? "-" : "", pattern.digits,
                  static_cast<long long>(magnitude));
    return pattern.head + digits + pattern.tail;
}

bool MatchFramePath(const FramePattern& pattern, const std::string& name, int32_t& frame) {
    // The size test demands at least one character between head and tail, and keeps the two from
    // matching overlapping text.
    if (name.size() <= pattern.head.size() + pattern.tail.size() || name.compare(0, pattern.head.size(), pattern.head) != 0 ||
        name.compare(name.size() - pattern.tail.size(), pattern.tail.size(), pattern.tail) != 0)
        return false;
    std::string_view middle(name.data() + pattern.head.size(), name.size() - pattern.head.size() - pattern.tail.size());
    int32_t f = 0;
    // Building the path again accepts only the exact spelling FramePath produces: with 4 digits,
    // "00007" parses as 7 but is refused because frame 7 is written "0007".
    if (!TakeFrameNumber(middle, f) || !middle.empty() || FramePath(pattern, f) != name) return false;
    frame = f;
    return true;
}

bool TimeBaseForFps(double fps, TimeBase& base) {
    // Written as a negation so that NaN is refused too.
    if (!(fps > 0) || fps > 1000) return false;
    const double whole = std::round(fps);
    if (whole >= 1 && std::fabs(fps - whole) < 1e-9) {
        base = {static_cast<A_u_long>(whole), 1};
        return true;
    }
    // Tried before the thousandths, which would otherwise take 29.97 as 29970/1000. Here 29.97 *
    // 1.001 rounds to 30, and 30000/1001 is within 0.001 of it. 23.98 is too far from 24000/1001
    // and stays 23980/1000.
    const double ntsc = std::round(fps * 1.001);
    if (ntsc >= 1 && std::fabs(fps - ntsc * 1000.0 / 1001.0) < 1e-3) {
        base = {static_cast<A_u_long>(ntsc * 1000.0), 1001};
        return true;
    }
    // Other rates to a thousandth of a frame per second; a rate that would be rounded to
    // another (or to none at all, below 0.001) is refused rather than changed.
    const double thousandths = std::round(fps * 1000.0);
    if (thousandths < 1 || std::fabs(fps * 1000.0 - thousandths) > 1e-6 * thousandths) return false;
    base = {static_cast<A_u_long>(thousandths), 1000};
    return true;
}

// The time is in units of 1/timeScale, counted from startFrame. With a base of 30000 and 1001,
// frame 10 from start 0 is 10010, and frame 2145338 is the last that fits 32 bits.
bool FrameTime(const TimeBase& base, int32_t frame, A_long& currentTime, int32_t startFrame) {
    const int64_t t = (static_cast<int64_t>(frame) - startFrame) * base.timeStep;
    if (t > INT32_MAX || t < INT32_MIN) return false;
    currentTime = static_cast<A_long>(t);
    return true;
}

// Has no 32-bit limit, so it also gives a time for frames that FrameTime refuses.
double FrameSeconds(const TimeBase& base, int32_t frame, int32_t startFrame) {
    const int64_t t = (static_cast<int64_t>(frame) - startFrame) * base.timeStep; // below 2^53: exact as a double
    return static_cast<double>(t) / static_cast<double>(base.timeScale);
}

bool SecondsTime(double seconds, const TimeBase& frameBase, A_long& currentTime, TimeBase& base) {
    if (!std::isfinite(seconds)) return false;
    // The frame grid first, so that --time and --frames agree on frame times; then decimal
    // scales, finest last.
    const double scales[] = {static_cast<double>(frameBase.timeScale), 10, 100, 1000, 10000, 100000, 1000000};
    const double framesPerUnit = static_cast<double>(frameBase.timeStep) / static_cast<double>(frameBase.timeScale);
    double fallback = 0;
    // Takes the first scale on which seconds is a whole number of units. At 24 fps, 0.5 s is 12 on
    // the frame scale; 0.3 s would be 7.2 there, so it becomes 3 on scale 10.
    for (double scale : scales) {
        const double v = seconds * scale;
        const double r = std::round(v);
        if (std::fabs(r) > INT32_MAX) continue;
        // Recorded before the exactness test, so it ends as the finest scale whose value still
        // fits, ready for a time that no scale holds exactly.
        fallback = scale > fallback ? scale : fallback;
        if (std::fabs(v - r) > 1e-9 * std::fmax(1.0, std::fabs(v))) continue;
        currentTime = static_cast<A_long>(r);
        const double step = scale == scales[0] ? frameBase.timeStep : std::round(scale * framesPerUnit);
        // A frame can be shorter than one unit: at 24 fps on scale 10 the step rounds to 0, and
        // fmax raises it to 1.
        base = {static_cast<A_u_long>(scale), static_cast<A_long>(std::fmax(1.0, step))};
        return true;
    }
    if (fallback == 0) return false; // beyond what a signed 32-bit time can hold
    // Rounds to the nearest unit: 1/7 s at 24 fps becomes 142857 on scale 1000000, with a step of
    // 41667.
    currentTime = static_cast<A_long>(std::round(seconds * fallback));
    base = {static_cast<A_u_long>(fallback), static_cast<A_long>(std::fmax(1.0, std::round(fallback * framesPerUnit)))};
    return true;
}

} // namespace renderer

#include "renderer/Options.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "renderer/TextValues.h"

namespace renderer {

bool ParseExtent(std::string_view text, int32_t maxEach, Extent& extent) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int32_t w = 0, h = 0;
    if (!ParseInteger(text.substr(0, x), w) || !ParseInteger(text.substr(x + 1), h)) return false;
    if (w < 1 || h < 1 || w > maxEach || h > maxEach) return false;
    extent = {w, h};
    return true;
}

bool ParseFrameRange(std::string_view text, FrameRange& range) {
    text = Trim(text);
    const size_t dash = text.find('-');
    int32_t a = 0, b = 0;
    if (dash == std::string_view::npos) {
        if (!ParseInteger(text, a)) return false;
        b = a;
    } else if (dash == 0 || !ParseInteger(text.substr(0, dash), a) || !ParseInteger(text.substr(dash + 1), b)) {
        return false;
    }
    if (a < 0 || b < a) return false;
    range = {a, b};
    return true;
}

bool ParseFramePattern(const std::string& path, FramePattern& pattern, std::string& error) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t first = path.find('#', nameStart);
    if (first == std::string::npos) {
        error = "output \"" + path + "\" has no frame-number pattern; with --frames write it as, for example, "
                "\"out.####.png\"";
        return false;
    }
    size_t end = first;
    while (end < path.size() && path[end] == '#') ++end;
    if (path.find('#', end) != std::string::npos) {
        error = "output \"" + path + "\" has more than one run of '#'; use one, as in \"out.####.png\"";
        return false;
    }
    pattern = {path.substr(0, first), path.substr(end), static_cast<int>(end - first)};
    return true;
}

std::string FramePath(const FramePattern& pattern, int32_t frame) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", pattern.digits, static_cast<int>(frame));
    return pattern.head + digits + pattern.tail;
}

bool TimeBaseForFps(double fps, TimeBase& base) {
    if (!(fps > 0) || fps > 1000) return false;
    const double whole = std::round(fps);
    if (std::fabs(fps - whole) < 1e-9) {
        base = {static_cast<A_u_long>(whole), 1};
        return true;
    }
    const double ntsc = std::round(fps * 1.001);
    if (std::fabs(fps - ntsc * 1000.0 / 1001.0) < 1e-3) {
        base = {static_cast<A_u_long>(ntsc * 1000.0), 1001};
        return true;
    }
    base = {static_cast<A_u_long>(std::round(fps * 1000.0)), 1000};
    return true;
}

bool FrameTime(const TimeBase& base, int32_t frame, A_long& currentTime) {
    const int64_t t = static_cast<int64_t>(frame) * base.timeStep;
    if (t > INT32_MAX || t < INT32_MIN) return false;
    currentTime = static_cast<A_long>(t);
    return true;
}

bool SecondsTime(double seconds, const TimeBase& frameBase, A_long& currentTime, TimeBase& base) {
    if (!std::isfinite(seconds)) return false;
    // The frame grid first, so that --time and --frames agree on frame times; then decimal
    // scales, finest last.
    const double scales[] = {static_cast<double>(frameBase.timeScale), 10, 100, 1000, 10000, 100000, 1000000};
    const double framesPerUnit = static_cast<double>(frameBase.timeStep) / static_cast<double>(frameBase.timeScale);
    double fallback = 0;
    for (double scale : scales) {
        const double v = seconds * scale;
        const double r = std::round(v);
        if (std::fabs(r) > INT32_MAX) continue;
        fallback = scale > fallback ? scale : fallback;
        if (std::fabs(v - r) > 1e-9 * std::fmax(1.0, std::fabs(v))) continue;
        currentTime = static_cast<A_long>(r);
        const double step = scale == scales[0] ? frameBase.timeStep : std::round(scale * framesPerUnit);
        base = {static_cast<A_u_long>(scale), static_cast<A_long>(std::fmax(1.0, step))};
        return true;
    }
    if (fallback == 0) return false; // beyond what a signed 32-bit time can hold
    currentTime = static_cast<A_long>(std::round(seconds * fallback));
    base = {static_cast<A_u_long>(fallback), static_cast<A_long>(std::fmax(1.0, std::round(fallback * framesPerUnit)))};
    return true;
}

} // namespace renderer

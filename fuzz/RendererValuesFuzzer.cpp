// rodaveda-render's command-line values: parameter assignments, sizes, frame ranges, frame-name
// patterns, shares, frame rates and times, numbers and integers. The first byte picks what the rest is
// read as. Beyond the sanitizers' findings, an accepted value must keep its documented promise.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "renderer/Options.h"
#include "renderer/ParamValues.h"
#include "renderer/TextValues.h"

using namespace renderer;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "renderer values fuzzer: %s for \"%s\"\n", what, text.c_str());
    std::abort();
}

void Check(bool ok, const char* what, const std::string& text) {
    if (!ok) Fail(what, text);
}

void FuzzParamSetting(const std::string& text) {
    ParamSetting setting;
    std::string error;
    if (!ParseParamSetting(text, setting, error)) {
        Check(!error.empty(), "refused without a message", text);
        return;
    }
    const rodaveda::ParamRow* row = nullptr;
    for (const rodaveda::ParamRow& r : rodaveda::kParamTable)
        if (r.index == setting.index) row = &r;
    Check(row != nullptr, "accepted a parameter outside the table", text);
    Check(setting.kind == row->kind, "accepted a value of another kind", text);
    PF_ParamDef def{};
    def.param_type = setting.kind;
    ApplyParamSetting(setting, def);
    // What the host then holds lies within the parameter's range.
    switch (row->kind) {
    case PF_Param_POPUP:
        Check(def.u.pd.value >= 1 && def.u.pd.value <= row->numChoices, "a popup value beyond its choices", text);
        break;
    case PF_Param_FLOAT_SLIDER:
        Check(std::isfinite(def.u.fs_d.value) && def.u.fs_d.value >= row->validMin && def.u.fs_d.value <= row->validMax,
              "a number beyond its range", text);
        break;
    case PF_Param_SLIDER:
        Check(def.u.sd.value >= row->validMin && def.u.sd.value <= row->validMax, "a whole number beyond its range", text);
        break;
    case PF_Param_CHECKBOX: Check(def.u.bd.value == 0 || def.u.bd.value == 1, "a checkbox neither on nor off", text); break;
    case PF_Param_ANGLE: Check(def.u.ad.value == setting.fixedX, "an angle not as given", text); break;
    case PF_Param_POINT:
        Check(def.u.td.x_value == setting.fixedX && def.u.td.y_value == setting.fixedY, "a point not as given", text);
        break;
    case PF_Param_COLOR:
        Check(std::memcmp(&def.u.cd.value, &setting.color, sizeof setting.color) == 0, "a colour not as given", text);
        break;
    default: break; // the button: pressed, no value
    }
}

// An accepted share lies within its count, and its frames, walked by position, are every
// count-th frame of the list from its own index on, the last within the list.
void FuzzShard(const std::string& text) {
    Shard shard;
    if (!ParseShard(text, shard)) return;
    Check(shard.count >= 1 && shard.index >= 0 && shard.index < shard.count, "a share outside its count", text);
    FrameList list;
    std::string error;
    if (!ParseFrameList("-3-40x3,100-107", list, error)) Fail("the fixed list refused", text);
    const int64_t frames = ShardFrameCount(list, shard);
    Check(frames == (list.count > shard.index ? (list.count - shard.index + shard.count - 1) / shard.count : 0),
          "a share of the wrong size", text);
    if (frames > 0) {
        Check(ShardPosition(shard, 0) == shard.index, "a share not starting at its index", text);
        Check(ShardPosition(shard, frames - 1) < list.count, "a share beyond the list", text);
        Check(frames == 1 || ShardPosition(shard, 1) - ShardPosition(shard, 0) == shard.count, "a share not every count-th", text);
    }
}

void FuzzTimes(const std::string& text) {
    double fps = 0;
    TimeBase base;
    if (ParseReal(text, fps)) {
        Check(std::isfinite(fps), "accepted a non-finite number", text);
        if (TimeBaseForFps(fps, base)) Check(base.timeStep >= 1, "time step below one", text);
    }
    // A time in seconds on the default base and on the base of the rate, if any.
    double seconds = 0;
    if (!ParseReal(text.substr(text.size() / 2), seconds)) return;
    for (const TimeBase& frameBase : {TimeBase{}, base}) {
        if (frameBase.timeScale == 0) continue;
        A_long currentTime = 0;
        TimeBase timeBase;
        if (SecondsTime(seconds, frameBase, currentTime, timeBase))
            Check(timeBase.timeScale > 0 && timeBase.timeStep >= 1, "time base not positive", text);
        FrameTime(frameBase, static_cast<int32_t>(text.size()) * 1000003, currentTime);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 7) {
    case 0: FuzzParamSetting(text); break;
    case 1: {
        Extent extent;
        if (ParseExtent(text, 30000, extent))
            Check(extent.width >= 1 && extent.height >= 1 && extent.width <= 30000 && extent.height <= 30000,
                  "extent out of range", text);
        break;
    }
    case 2: {
        FrameList list;
        std::string error;
        if (!ParseFrameList(text, list, error)) {
            Check(!error.empty(), "refused without a message", text);
            break;
        }
        Check(list.count >= 1, "an accepted list without frames", text);
        // The frames walked by index lie on their spans' steps (the first and last few of them).
        for (int64_t i : {int64_t{0}, list.count / 2, list.count - 1}) {
            const int32_t frame = FrameAt(list, i);
            bool onSpan = false;
            for (const FrameSpan& span : list.spans)
                onSpan = onSpan || (frame >= span.first && frame <= span.last &&
                                    (static_cast<int64_t>(frame) - span.first) % span.step == 0);
            Check(onSpan, "a frame off its list", text);
        }
        // The shares of any count hold every frame exactly once between them.
        for (int64_t shares : {int64_t{1}, int64_t{3}, int64_t{7}}) {
            int64_t total = 0;
            for (int64_t k = 0; k < shares; ++k) total += ShardFrameCount(list, Shard{k, shares});
            Check(total == list.count, "shares that do not add up to the list", text);
        }
        break;
    }
    case 3: {
        FramePattern pattern;
        std::string error;
        if (ParseFramePattern(text, pattern, error)) {
            Check(pattern.digits >= 1, "pattern without digits", text);
            for (int32_t frame : {0, 7, INT32_MAX}) {
                const std::string path = FramePath(pattern, frame);
                Check(path.compare(0, pattern.head.size(), pattern.head) == 0, "frame path lost its head", text);
            }
        } else {
            Check(!error.empty(), "refused without a message", text);
        }
        break;
    }
    case 4: FuzzTimes(text); break;
    case 5: FuzzShard(text); break;
    default: {
        int32_t integer = 0;
        double real = 0;
        if (ParseInteger(text, integer)) Check(ParseReal(text, real) && real == integer, "integer not a number", text);
        break;
    }
    }
    return 0;
}

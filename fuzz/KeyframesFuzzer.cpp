// Keyframe lists as the command line and a damaged project could give them: the input's text up
// to the first zero byte is read line by line as the renderer's --key "Name@SECONDS=value" and
// "Name@fFRAME=value" values (frames at 24 fps from start frame 1001) and played into a fresh
// session; the bytes after it drive keyframes set and cleared
// directly in the host's parameter store, at any time (NaN, infinities, huge, duplicate, out of
// order) with any value bit pattern, then lookups and one tiny render at any time.
//
// Beyond the sanitizers' findings: a refused --key says why and an accepted one lands where it
// says; keyframes are taken exactly when the time is finite and the parameter can vary; every
// list stays finite and strictly ascending; at a keyframe's time a lookup gives that keyframe's
// value; between two keyframes sliders, angles, points and colours lie between (or on) the two
// values where they are finite and the other kinds hold the earlier one; outside the list the
// nearest keyframe's value holds; and the frame renders, leaving nothing checked out.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_host/Render.h"
#include "embedded_host/Session.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzedParams.h"
#include "renderer/ParamValues.h"

using namespace embedded_host;
using fuzz::Check;
using fuzz::ExpectNothingHeld;
using fuzz::Fail;
using fuzz::SameBits;

namespace {

constexpr size_t kMaxKeyLines = 64;
constexpr int kMaxOperations = 48;
constexpr int kMaxLookups = 8;
// The clock frame-numbered keys are placed by: 24 frames a second, frame 1001 at time 0.
constexpr renderer::TimeBase kKeyClock = {24, 1};
constexpr int32_t kStartFrame = 1001;

// Equal in the value member of the record's kind, bit for bit.
bool SameValue(const PF_ParamDef& a, const PF_ParamDef& b) {
    switch (a.param_type) {
    case PF_Param_POPUP: return a.u.pd.value == b.u.pd.value;
    case PF_Param_SLIDER: return a.u.sd.value == b.u.sd.value;
    case PF_Param_CHECKBOX: return a.u.bd.value == b.u.bd.value;
    case PF_Param_FLOAT_SLIDER: return SameBits(a.u.fs_d.value, b.u.fs_d.value);
    case PF_Param_ANGLE: return a.u.ad.value == b.u.ad.value;
    case PF_Param_POINT: return a.u.td.x_value == b.u.td.x_value && a.u.td.y_value == b.u.td.y_value;
    case PF_Param_COLOR:
        return a.u.cd.value.alpha == b.u.cd.value.alpha && a.u.cd.value.red == b.u.cd.value.red &&
               a.u.cd.value.green == b.u.cd.value.green && a.u.cd.value.blue == b.u.cd.value.blue;
    default: return true;
    }
}

template <class T>
bool Within(T v, T a, T b) {
    return std::min(a, b) <= v && v <= std::max(a, b);
}

// Whether `v`, looked up strictly between keyframes a and b, is a value the application could
// show there: interpolated kinds between the two (where both are finite), the others a's.
bool Between(const PF_ParamDef& v, const PF_ParamDef& a, const PF_ParamDef& b) {
    switch (v.param_type) {
    case PF_Param_FLOAT_SLIDER: {
        const double x = a.u.fs_d.value, y = b.u.fs_d.value;
        return !std::isfinite(x) || !std::isfinite(y) || Within(v.u.fs_d.value, x, y);
    }
    case PF_Param_ANGLE: return Within(v.u.ad.value, a.u.ad.value, b.u.ad.value);
    case PF_Param_POINT:
        return Within(v.u.td.x_value, a.u.td.x_value, b.u.td.x_value) &&
               Within(v.u.td.y_value, a.u.td.y_value, b.u.td.y_value);
    case PF_Param_COLOR: {
        const PF_Pixel &c = v.u.cd.value, &x = a.u.cd.value, &y = b.u.cd.value;
        return Within(c.alpha, x.alpha, y.alpha) && Within(c.red, x.red, y.red) &&
               Within(c.green, x.green, y.green) && Within(c.blue, x.blue, y.blue);
    }
    default: return SameValue(v, a);
    }
}

// Exactly a keyframe's value is owed at its own time where a value kind could be off by
// arithmetic: a float slider only when it and its next neighbour are finite.
bool ExactAtKey(const PF_ParamDef& a, const PF_ParamDef* next) {
    if (a.param_type != PF_Param_FLOAT_SLIDER) return true;
    return std::isfinite(a.u.fs_d.value) && (!next || std::isfinite(next->u.fs_d.value));
}

// One effect instance for the whole run; each input starts from the values registered at
// parameter setup, without keyframes.
HostSession& Instance(ParamStore& registered) {
    static HostSession s;
    static ParamStore params;
    if (params.params.empty()) {
        InitSession(s, LinkedEffect());
        s.log.recording = false; // a long run would otherwise keep every call
        s.layerWidth = s.layerHeight = 4;
        if (PF_Err err = RunGlobalSetup(s)) Fail("global setup failed", err);
        if (PF_Err err = RunParamsSetup(s)) Fail("parameter setup failed", err);
        params = s.store;
    }
    registered = params;
    return s;
}

double PickTime(FuzzedDataProvider& in, const std::vector<double>& earlier) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return fuzz::DoubleFromBits(in.ConsumeIntegral<uint64_t>());
    case 1:
        if (!earlier.empty()) return earlier[in.ConsumeIntegralInRange<size_t>(0, earlier.size() - 1)];
        return 0;
    case 2:
        return in.PickValueInArray({0.0, -0.0, 1.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                                    1e300, -1e300, 2147483647.0, -2147483648.0});
    case 3: return in.ConsumeFloatingPoint<double>();
    default: return in.ConsumeIntegralInRange<int32_t>(-600, 600) / 30.0;
    }
}

void CheckList(const StoredParam& p, int32_t index) {
    if (p.keys.empty()) return;
    Check(CanHaveKeyframes(p), "keyframes on a parameter that cannot vary", index);
    for (size_t k = 0; k < p.keys.size(); ++k) {
        Check(std::isfinite(p.keys[k].seconds), "a keyframe time that is not finite", index);
        Check(p.keys[k].value.param_type == p.def.param_type, "a keyframe of another kind", index);
        if (k > 0) Check(p.keys[k - 1].seconds < p.keys[k].seconds, "keyframes not strictly ascending", index);
    }
}

// The lookup at `t` against the keyframes around it, found here by a plain walk.
void CheckLookup(const ParamStore& store, int32_t index, double t) {
    const std::vector<Keyframe>& keys = store.params[static_cast<size_t>(index)].keys;
    const PF_ParamDef v = ParamAt(store, index, t);
    Check(v.param_type == store.params[static_cast<size_t>(index)].def.param_type, "a lookup of another kind", index);
    if (keys.empty()) {
        Check(SameValue(v, store.params[static_cast<size_t>(index)].def), "a lookup without keyframes changed", index);
        return;
    }
    if (std::isnan(t) || t <= keys.front().seconds) {
        Check(SameValue(v, keys.front().value), "before the first keyframe, not its value", index);
        return;
    }
    if (t >= keys.back().seconds) {
        Check(SameValue(v, keys.back().value), "after the last keyframe, not its value", index);
        return;
    }
    size_t k = 0;
    while (keys[k + 1].seconds <= t) ++k;
    const PF_ParamDef& a = keys[k].value;
    if (t == keys[k].seconds) {
        // The value, not its bits: 0 and -0 are the same slider value.
        const bool same = a.param_type == PF_Param_FLOAT_SLIDER ? v.u.fs_d.value == a.u.fs_d.value : SameValue(v, a);
        if (ExactAtKey(a, &keys[k + 1].value)) Check(same, "at a keyframe's time, not its value", index);
        return;
    }
    if (!Between(v, a, keys[k + 1].value)) {
        if (v.param_type == PF_Param_FLOAT_SLIDER)
            std::fprintf(stderr, "at %a between %a (%a) and %a (%a): %a\n", t, keys[k].seconds, a.u.fs_d.value,
                         keys[k + 1].seconds, keys[k + 1].value.u.fs_d.value, v.u.fs_d.value);
        Fail("between two keyframes, a value outside them", index);
    }
}

// The --key lines, parsed as the renderer does and played into the session.
void PlayKeyLines(std::string_view text, HostSession& s) {
    std::vector<renderer::KeySetting> keys;
    for (size_t lines = 0; !text.empty() && lines < kMaxKeyLines; ++lines) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        renderer::KeySetting key;
        std::string error;
        if (!renderer::ParseKeySetting(line, key, error)) {
            const std::string quoted = "--key \"" + std::string(line) + "\": ";
            Check(error.rfind(quoted, 0) == 0 && error.size() > quoted.size(), "a --key refused without its reason");
            continue;
        }
        if (key.inFrames) {
            const int32_t frame = key.frame;
            renderer::ResolveKeyFrame(key, kKeyClock, kStartFrame);
            // The frame's time as the host reckons it, worked out here in whole 24ths of a second.
            const double owed = static_cast<double>(static_cast<int64_t>(frame) - kStartFrame) / 24.0;
            Check(!key.inFrames && SameBits(key.seconds, owed), "a --key by frame placed off its frame's time");
        }
        Check(std::isfinite(key.seconds), "a --key accepted at a time that is not finite");
        Check(key.setting.index > 0 && key.setting.index < static_cast<int32_t>(s.store.params.size()),
              "a --key accepted for a position outside the store", key.setting.index);
        Check(CanHaveKeyframes(s.store.params[static_cast<size_t>(key.setting.index)]),
              "a --key accepted for a parameter that cannot vary", key.setting.index);
        keys.push_back(key);
    }
    std::string error;
    if (!renderer::PlayParamSettings(s, keys, {}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        Fail("accepted --key values could not be played", 0);
    }
    // Each keyframe holds the value of the last --key given for its parameter and time.
    for (size_t i = 0; i < keys.size(); ++i) {
        bool replaced = false;
        for (size_t j = i + 1; j < keys.size(); ++j)
            replaced = replaced || (keys[j].setting.index == keys[i].setting.index && keys[j].seconds == keys[i].seconds);
        if (replaced) continue;
        const StoredParam& p = s.store.params[static_cast<size_t>(keys[i].setting.index)];
        PF_ParamDef expected = p.def;
        // A point in percent of the layer is placed by the layer's size when it is played.
        renderer::ParamSetting setting = keys[i].setting;
        std::string resolveError;
        Check(renderer::ResolveLayerPercent(setting, s.layerWidth, s.layerHeight, resolveError),
              "a played --key's percent point could not be placed", keys[i].setting.index);
        renderer::ApplyParamSetting(setting, expected);
        bool found = false;
        for (const Keyframe& k : p.keys)
            found = found || (k.seconds == keys[i].seconds && SameValue(k.value, expected));
        Check(found, "a --key is not where it says", keys[i].setting.index);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = zero ? static_cast<size_t>(zero - data) : size;
    FuzzedDataProvider in(zero ? zero + 1 : data + size, zero ? size - textSize - 1 : 0);

    ParamStore registered;
    HostSession& s = Instance(registered);
    s.store = registered;
    const int32_t count = static_cast<int32_t>(s.store.params.size());
    std::vector<int32_t> varying;
    for (int32_t i = 1; i < count; ++i)
        if (CanHaveKeyframes(s.store.params[static_cast<size_t>(i)])) varying.push_back(i);

    PlayKeyLines(std::string_view(reinterpret_cast<const char*>(data), textSize), s);

    // Keyframes set, replaced and cleared directly, as a damaged project could leave them.
    std::vector<double> times;
    const int operations = in.ConsumeIntegralInRange(0, kMaxOperations);
    for (int op = 0; op < operations && in.remaining_bytes() > 0; ++op) {
        const int32_t index = in.ConsumeBool() ? varying[in.ConsumeIntegralInRange<size_t>(0, varying.size() - 1)]
                                               : in.ConsumeIntegralInRange<int32_t>(-2, count + 1);
        const bool valid = index >= 0 && index < count;
        const int what = in.ConsumeIntegralInRange(0, 3);
        if (what == 3) {
            ClearKeyframes(s.store, index);
            if (valid) Check(s.store.params[static_cast<size_t>(index)].keys.empty(), "keyframes left after clearing", index);
            continue;
        }
        const double t = PickTime(in, times);
        times.push_back(t);
        PF_ParamDef value = valid ? s.store.params[static_cast<size_t>(index)].def : PF_ParamDef{};
        fuzz::SetValueFromBits(in, value);
        if (what == 2) {
            const bool animated = valid && !s.store.params[static_cast<size_t>(index)].keys.empty();
            const bool taken = SetParamValue(s.store, index, t, value);
            Check(taken == (valid && (!animated || std::isfinite(t))), "a value taken or refused wrongly", index);
        } else {
            const bool taken = SetKeyframe(s.store, index, t, value);
            const bool owed = valid && std::isfinite(t) && CanHaveKeyframes(s.store.params[static_cast<size_t>(index)]);
            Check(taken == owed, "a keyframe taken or refused wrongly", index);
            if (taken) {
                bool found = false;
                for (const Keyframe& k : s.store.params[static_cast<size_t>(index)].keys)
                    found = found || (k.seconds == t && SameValue(k.value, value));
                Check(found, "a keyframe is not where it was set", index);
            }
        }
    }

    // Lookups: at each keyframe, halfway between neighbours, and at any time.
    std::vector<double> lookups;
    for (int n = in.ConsumeIntegralInRange(0, kMaxLookups); n > 0; --n) lookups.push_back(PickTime(in, times));
    for (int32_t i = 1; i < count; ++i) {
        const StoredParam& p = s.store.params[static_cast<size_t>(i)];
        CheckList(p, i);
        for (size_t k = 0; k < p.keys.size(); ++k) {
            CheckLookup(s.store, i, p.keys[k].seconds);
            if (k + 1 < p.keys.size()) CheckLookup(s.store, i, p.keys[k].seconds / 2 + p.keys[k + 1].seconds / 2);
        }
        for (double t : lookups) CheckLookup(s.store, i, t);
    }

    // One tiny frame at any time, so the keyframed values reach the effect.
    RenderRequest request;
    request.path = in.ConsumeBool() ? RenderPath::Classic : RenderPath::Smart;
    request.currentTime = in.ConsumeIntegral<int32_t>();
    request.timeScale = in.ConsumeIntegralInRange<uint32_t>(1, UINT32_MAX);
    if (request.timeScale == 1 && in.remaining_bytes() == 0) request.timeScale = 30;
    request.threads = 1;
    s.inData.current_time = request.currentTime;
    s.inData.time_scale = request.timeScale;
    s.inData.time_step = s.inData.local_time_step = 1;
    fuzz::ExpectFrameRenders(s, request);
    return 0;
}

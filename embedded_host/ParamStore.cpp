/*
 * Finds parameters by name or identifier, reads their values at a given time and writes single
 * values or keyframes. A read starts from a copy of the stored record, finds the two keyframes
 * around the time, turns the time into a fraction of their span and blends the value member by
 * parameter type. Writes through SetParamValue change the record itself until the parameter has a
 * keyframe, and from then on go to SetKeyframe. The binary search in a read relies on the order
 * SetKeyframe keeps: finite, ascending times with one keyframe per time.
 */
#include "embedded_host/ParamStore.h"

#include <algorithm>
#include <cmath>

#include "hostapi/FixedPoint.h"

namespace embedded_host {
namespace {

// Position 0, the input layer, is valid here, while the lookups by name and identifier start at 1.
bool ValidIndex(const ParamStore& store, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < store.params.size();
}

// std::lerp, not a + (b - a) * t: that form overflows for far-apart values of opposite signs and
// misses b at t = 1; std::lerp gives a at 0 and b at 1 and stays between them in between.
double Lerp(double a, double b, double t) { return std::lerp(a, b, t); }

// How far `seconds` lies from keyframe time a to b (a < seconds < b), within 0..1. Times of any
// size are allowed, so the span itself can overflow; halving every term first cannot.
double Fraction(double seconds, double a, double b) {
    // Keyframes at 2 and 4 with `seconds` 2.5 give 0.5 / 2 = 0.25.
    const double span = b - a;
    if (std::isfinite(span)) return (seconds - a) / span;
    // For a = -1.5e308 and b = 1.5e308 the span is infinite, but the halves differ by a finite
    // 1.5e308, so time 0 gives 0.5.
    return (seconds * 0.5 - a * 0.5) / (b * 0.5 - a * 0.5);
}

PF_Fixed LerpFixed(PF_Fixed a, PF_Fixed b, double t) {
    return FixedFromDouble(Lerp(DoubleFromFixed(a), DoubleFromFixed(b), t));
}

A_u_char LerpChannel(A_u_char a, A_u_char b, double t) {
    // Rounds to the nearest step: 10 to 13 at t = 0.5 is 11.5, which becomes 12. The blend never
    // leaves the range between a and b, so the result always fits the channel.
    return static_cast<A_u_char>(std::floor(Lerp(a, b, t) + 0.5));
}

// The value a fraction t of the way from keyframe a to keyframe b.
void Interpolate(PF_ParamDef& out, const PF_ParamDef& a, const PF_ParamDef& b, double t) {
    switch (out.param_type) {
    case PF_Param_FLOAT_SLIDER:
        out.u.fs_d.value = Lerp(a.u.fs_d.value, b.u.fs_d.value, t);
        break;
    case PF_Param_ANGLE:
        out.u.ad.value = LerpFixed(a.u.ad.value, b.u.ad.value, t);
        break;
    case PF_Param_POINT:
        out.u.td.x_value = LerpFixed(a.u.td.x_value, b.u.td.x_value, t);
        out.u.td.y_value = LerpFixed(a.u.td.y_value, b.u.td.y_value, t);
        break;
    case PF_Param_COLOR:
        out.u.cd.value.alpha = LerpChannel(a.u.cd.value.alpha, b.u.cd.value.alpha, t);
        out.u.cd.value.red = LerpChannel(a.u.cd.value.red, b.u.cd.value.red, t);
        out.u.cd.value.green = LerpChannel(a.u.cd.value.green, b.u.cd.value.green, t);
        out.u.cd.value.blue = LerpChannel(a.u.cd.value.blue, b.u.cd.value.blue, t);
        break;
    default: // popups, checkboxes, integer sliders: the earlier keyframe's value holds
        CopyParamValue(out, a);
        break;
    }
}

} // namespace

int32_t FindParamIndex(const ParamStore& store, std::string_view name) {
    for (size_t i = 1; i < store.params.size(); ++i) {
        const PF_ParamDef& p = store.params[i].def;
        if (p.param_type != PF_Param_GROUP_END && name == p.name) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t FindParamIndexById(const ParamStore& store, int32_t id) {
    // With duplicate identifiers the first position wins.
    for (size_t i = 1; i < store.params.size(); ++i)
        if (store.params[i].id == id && store.params[i].def.param_type != PF_Param_RESERVED) return static_cast<int32_t>(i);
    return -1;
}

bool CanHaveKeyframes(const StoredParam& param) {
    switch (param.def.param_type) {
    case PF_Param_SLIDER:
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_ANGLE:
    case PF_Param_CHECKBOX:
    case PF_Param_COLOR:
    case PF_Param_POINT:
    case PF_Param_POPUP:
        return (param.def.flags & PF_ParamFlag_CANNOT_TIME_VARY) == 0;
    // Buttons end up here: CopyParamValue can set their value, but they take no keyframes.
    default:
        return false;
    }
}

bool ParamEnabled(const StoredParam& param) { return (param.def.ui_flags & PF_PUI_DISABLED) == 0; }

void CopyParamValue(PF_ParamDef& to, const PF_ParamDef& from) {
    // The type of `to` alone picks the union member, so `from` must hold the same kind.
    switch (to.param_type) {
    case PF_Param_SLIDER: to.u.sd.value = from.u.sd.value; break;
    case PF_Param_FLOAT_SLIDER: to.u.fs_d.value = from.u.fs_d.value; break;
    case PF_Param_ANGLE: to.u.ad.value = from.u.ad.value; break;
    case PF_Param_CHECKBOX: to.u.bd.value = from.u.bd.value; break;
    case PF_Param_COLOR: to.u.cd.value = from.u.cd.value; break;
    case PF_Param_POINT:
        to.u.td.x_value = from.u.td.x_value;
        to.u.td.y_value = from.u.td.y_value;
        break;
    case PF_Param_POPUP: to.u.pd.value = from.u.pd.value; break;
    case PF_Param_BUTTON: to.u.button_d.value = from.u.button_d.value; break;
    default: break;
    }
}

PF_ParamDef ParamAt(const ParamStore& store, int32_t index, double seconds) {
    // The index is not checked here; the caller must pass a valid position.
    const StoredParam& p = store.params[static_cast<size_t>(index)];
    PF_ParamDef out = p.def;
    // Flags in the stored record do not travel with the copy.
    out.uu.change_flags = 0;
    const std::vector<Keyframe>& keys = p.keys;
    if (keys.empty()) return out;
    if (!(seconds > keys.front().seconds)) { // NaN times take the first keyframe
        CopyParamValue(out, keys.front().value);
        return out;
    }
    if (seconds >= keys.back().seconds) {
        CopyParamValue(out, keys.back().value);
        return out;
    }
    // The end checks leave first < seconds < last, so there are at least two keyframes and both
    // neighbours exist. With keyframes at 0, 1 and 3, time 1 picks the pair 1 and 3 at fraction 0,
    // so a popup switches exactly at its keyframe.
    const auto next = std::upper_bound(keys.begin(), keys.end(), seconds,
                                       [](double t, const Keyframe& k) { return t < k.seconds; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    Interpolate(out, a.value, b.value, Fraction(seconds, a.seconds, b.seconds));
    return out;
}

bool SetKeyframe(ParamStore& store, int32_t index, double seconds, const PF_ParamDef& value) {
    // A NaN time would break the ordering that the binary searches need.
    if (!ValidIndex(store, index) || !std::isfinite(seconds)) return false;
    StoredParam& p = store.params[static_cast<size_t>(index)];
    if (!CanHaveKeyframes(p)) return false;
    Keyframe key;
    key.seconds = seconds;
    // Starting from the parameter's own record gives the keyframe the right type; just the value
    // comes from the caller.
    key.value = p.def;
    CopyParamValue(key.value, value);
    // Finds the first keyframe not earlier than `seconds`: with keyframes at 0 and 2, time 1 is
    // inserted before 2, and time 2 replaces it.
    auto at = std::lower_bound(p.keys.begin(), p.keys.end(), seconds,
                               [](const Keyframe& k, double t) { return k.seconds < t; });
    if (at != p.keys.end() && at->seconds == seconds)
        *at = key;
    else
        p.keys.insert(at, key);
    return true;
}

bool SetParamValue(ParamStore& store, int32_t index, double seconds, const PF_ParamDef& value) {
    if (!ValidIndex(store, index)) return false;
    StoredParam& p = store.params[static_cast<size_t>(index)];
    // Once keyframes exist, ParamAt no longer uses the record's own value, so a write there would
    // not show.
    if (!p.keys.empty()) return SetKeyframe(store, index, seconds, value);
    CopyParamValue(p.def, value);
    return true;
}

void ClearKeyframes(ParamStore& store, int32_t index) {
    // ParamAt then falls back to the record's own value, which SetKeyframe never touches.
    if (ValidIndex(store, index)) store.params[static_cast<size_t>(index)].keys.clear();
}

} // namespace embedded_host

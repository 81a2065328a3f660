// in_data->inter: parameter registration, checkout and check-in, custom-UI registration.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "embedded_host/Session.h"
#include "hostapi/FixedPoint.h"

namespace embedded_host {
namespace {

// The reference must be the address of a live HostSession; it is cast back without a check.
HostSession& SessionOf(PF_ProgPtr ref) { return *reinterpret_cast<HostSession*>(ref); }

// The host keeps its own copy of every text the effect points to.
const char* Keep(HostSession& s, const char* text) {
    if (!text) return nullptr;
    s.store.texts.emplace_back(text);
    return s.store.texts.back().c_str();
}

// Both values are 16.16 fixed point: 50.0 percent of an extent of 1920 gives 960.0 pixels.
PF_Fixed PercentToPixels(PF_Fixed percent, int32_t extent) {
    return FixedFromDouble(DoubleFromFixed(percent) * extent / 100.0);
}

PF_Err AddParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    return Guarded([&]() -> PF_Err {
        HostSession& s = SessionOf(ref);
        std::vector<StoredParam>& params = s.store.params;
        // A negative index means the next free position, so with three parameters stored, -1
        // becomes 3.
        const int32_t position = index < 0 ? static_cast<int32_t>(params.size()) : index;
        if (PF_Err err = RecordCall(s, "add_param", position,
                                    def ? std::string(def->name, strnlen(def->name, sizeof def->name)) : "")) {
            // A refused parameter still takes its place, so later positions stay where the effect expects them.
            StoredParam placeholder;
            placeholder.def.param_type = PF_Param_RESERVED;
            params.push_back(placeholder);
            return err;
        }
        // Parameters can only be added in order: with three stored, position 3 is accepted, while
        // 2 or 4 is refused and stores nothing.
        if (!def || position != static_cast<int32_t>(params.size())) return static_cast<PF_Err>(PF_Err_INVALID_INDEX);
        StoredParam stored;
        stored.def = *def;
        // The id shares its storage with change_flags, so it is saved separately before the flags
        // are cleared in the copy.
        stored.id = def->uu.id;
        PF_ParamDef& copy = stored.def;
        copy.uu.change_flags = 0;
        // The effect may have filled the whole array, so the last byte is forced to end the name.
        copy.name[sizeof copy.name - 1] = '\0';
        switch (copy.param_type) {
        case PF_Param_POPUP: copy.u.pd.u.namesptr = Keep(s, copy.u.pd.u.namesptr); break;
        case PF_Param_CHECKBOX: copy.u.bd.u.nameptr = Keep(s, copy.u.bd.u.nameptr); break;
        case PF_Param_BUTTON: copy.u.button_d.u.namesptr = Keep(s, copy.u.button_d.u.namesptr); break;
        case PF_Param_POINT:
            // Registered in percent of the layer; from now on held in layer pixels.
            copy.u.td.x_value = PercentToPixels(copy.u.td.x_value, s.layerWidth);
            copy.u.td.y_value = PercentToPixels(copy.u.td.y_value, s.layerHeight);
            break;
        default: break;
        }
        params.push_back(stored);
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

PF_Err CheckoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long what_time, A_long /*time_step*/,
                     A_u_long time_scale, PF_ParamDef* param) {
    return Guarded([&]() -> PF_Err {
        HostSession& s = SessionOf(ref);
        if (PF_Err err = RecordCall(s, "checkout_param", index)) return err;
        // A zero time scale is refused here because the time is divided by it below.
        if (!param || index < 0 || index >= static_cast<PF_ParamIndex>(s.store.params.size()) || time_scale == 0)
            return static_cast<PF_Err>(PF_Err_INVALID_INDEX);
        // The value at the time asked for; a step of no time is taken as one unit, so it changes nothing here.
        *param = ParamAt(s.store, index, static_cast<double>(what_time) / static_cast<double>(time_scale));
        if (param->param_type == PF_Param_POINT) { // delivered at the render's resolution
            param->u.td.x_value = ScalePoint(param->u.td.x_value, s.pointScaleX);
            param->u.td.y_value = ScalePoint(param->u.td.y_value, s.pointScaleY);
        }
        ++s.paramsCheckedOut;
        // The address of the effect's record is the key by which CheckinParam finds the position
        // again. Failed checkouts return earlier and are neither counted nor remembered.
        s.heldParams.emplace_back(param, index);
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

// Recorded with the position the record was checked out for, -1 when it was never checked out.
PF_Err CheckinParam(PF_ProgPtr ref, PF_ParamDef* param) {
    return Guarded([&]() -> PF_Err {
        HostSession& s = SessionOf(ref);
        // The lookup comes before the call is recorded because the log entry needs the position.
        // If one record was checked out twice, the older entry is found first.
        auto held = std::find_if(s.heldParams.begin(), s.heldParams.end(),
                                 [&](const auto& h) { return h.first == param; });
        const PF_ParamIndex position = held == s.heldParams.end() ? -1 : held->second;
        if (held != s.heldParams.end()) s.heldParams.erase(held);
        if (PF_Err err = RecordCall(s, "checkin_param", position)) return err;
        if (!param) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        --s.paramsCheckedOut;
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

PF_Err RegisterUi(PF_ProgPtr ref, PF_CustomUIInfo* info) {
    return Guarded([&]() -> PF_Err {
        HostSession& s = SessionOf(ref);
        if (PF_Err err = RecordCall(s, "register_ui")) return err;
        if (!info) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        s.uiRegistered = true;
        // Copied whole, so the effect's structure need not outlive the call; a later registration
        // replaces this one.
        s.uiInfo = *info;
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

PF_Err Abort(PF_ProgPtr ref) {
    return Guarded([&]() -> PF_Err {
        HostSession& s = SessionOf(ref);
        if (PF_Err err = RecordCall(s, "abort")) return err;
        // An unset abortCheck means the effect may go on, and an error from recording is returned
        // without asking it.
        return s.abortCheck && s.abortCheck() ? static_cast<PF_Err>(PF_Interrupt_CANCEL) : static_cast<PF_Err>(PF_Err_NONE);
    });
}

// Only the current value is logged; the total is ignored, and the result is whatever recording
// returns.
PF_Err Progress(PF_ProgPtr ref, A_long current, A_long /*total*/) {
    return Guarded([&]() -> PF_Err { return RecordCall(SessionOf(ref), "progress", current); });
}

} // namespace

PF_Fixed ScalePoint(PF_Fixed value, PF_RationalScale scale) {
    if (scale.num == 1 && scale.den == 1) return value;
    // The product is formed in 64 bits, since a 16.16 value times the numerator can exceed 32. At
    // a scale of 1/2, 100.0 is stored as 6553600 and becomes 3276800, which is 50.0. Division
    // truncates toward zero, so a raw 3 becomes 1 and -3 becomes -1. A zero denominator counts as
    // one, and the clamp makes an oversized result saturate instead of wrapping.
    const int64_t scaled = static_cast<int64_t>(value) * scale.num / static_cast<int64_t>(scale.den ? scale.den : 1);
    return static_cast<PF_Fixed>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
}

// The callbacks go into the session's own input record, and other members of the table are left
// untouched.
void InstallInteractCallbacks(HostSession& session) {
    PF_InteractCallbacks& inter = session.inData.inter;
    inter.add_param = AddParam;
    inter.checkout_param = CheckoutParam;
    inter.checkin_param = CheckinParam;
    inter.register_ui = RegisterUi;
    inter.abort = Abort;
    inter.progress = Progress;
}

} // namespace embedded_host

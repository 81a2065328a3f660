// The controls and the project: "PF Param Utils Suite" records each control's enabled state;
// the AEGP suites hand out the effect's own reference and its parameter streams, set the
// hidden flag and count keyframes. Every reference handed out is counted until disposed.
#include <algorithm>
#include <string>

#include "embedded_host/Session.h"
#include "embedded_host/SuiteBroker.h"

namespace embedded_host {
namespace {

// The effect's reference is the session's address itself, so the cast has nothing to check; the
// effect must pass back the reference it was given.
HostSession& SessionOf(PF_ProgPtr ref) { return *reinterpret_cast<HostSession*>(ref); }

// The project services have no session argument: they serve the command that is running.
HostSession* Serving() { return CurrentSession(); }

// The live handle, or nullptr when it was never handed out or is already disposed.
ProjectHandle* LiveHandle(HostSession& s, const void* handle, bool stream) {
    // Only addresses are compared, so an unknown or null handle is never read through. The address
    // of an entry is the handle, which means entries must stay in place while others are added or
    // removed. The kind is part of the match: an effect reference passed as a stream is not found.
    for (ProjectHandle& h : s.projectHandles)
        if (&h == handle && h.stream == stream) return &h;
    return nullptr;
}

bool ValidPosition(const HostSession& s, PF_ParamIndex index) {
    return index >= 0 && static_cast<size_t>(index) < s.store.params.size();
}

PF_Err UpdateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP) {
    return Guarded([&]() -> PF_Err {
        HostSession& s = SessionOf(effect_ref);
        const bool disable = defP && (defP->ui_flags & PF_PUI_DISABLED) != 0;
        // RecordCall comes before the argument checks, so a call that is about to be refused
        // passes through it too; a null record goes in as "enabled".
        if (PF_Err err = RecordCall(s, "PF_UpdateParamUI", param_index, disable ? "disabled" : "enabled")) return err;
        if (!defP || !ValidPosition(s, param_index)) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        PF_ParamDef& stored = s.store.params[static_cast<size_t>(param_index)].def;
        if (defP->param_type != stored.param_type) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        // Replaces the whole set of flags, not just the disabled bit, so a flag absent from the
        // effect's record is cleared in the stored one. ParamEnabled reads its answer from here.
        stored.ui_flags = defP->ui_flags; // the control's state; the value is not the effect's to change here
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

PF_Err GetCurrentState(PF_ProgPtr, PF_ParamIndex, const A_long*, const A_long*, void*) {
    return PF_Err_BAD_CALLBACK_PARAM; // the effect never asks
}

A_Err GetNewEffectForEffect(AEGP_PluginID, PF_ProgPtr effect_ref, AEGP_EffectRefH* effectPH) {
    return Guarded([&]() -> PF_Err {
        // Cleared first, so that each later failure leaves the effect a null handle and not an old
        // pointer.
        if (effectPH) *effectPH = nullptr;
        HostSession& s = SessionOf(effect_ref);
        if (PF_Err err = RecordCall(s, "AEGP_GetNewEffectForEffect")) return err;
        if (!effectPH) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        // An effect reference belongs to no parameter; its position 0 is just a filler, and the
        // false marks it as not a stream.
        s.projectHandles.push_back({false, 0});
        *effectPH = reinterpret_cast<AEGP_EffectRefH>(&s.projectHandles.back());
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

A_Err GetNewEffectStreamByIndex(AEGP_PluginID, AEGP_EffectRefH effectH, PF_ParamIndex param_index,
                                AEGP_StreamRefH* streamPH) {
    return Guarded([&]() -> PF_Err {
        if (streamPH) *streamPH = nullptr;
        HostSession* s = Serving();
        if (!s) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        if (PF_Err err = RecordCall(*s, "AEGP_GetNewEffectStreamByIndex", param_index)) return err;
        // The position is checked once, here. SetDynamicStreamFlag and GetStreamNumKFs index the
        // parameters with it unchecked, so the parameter list must not shrink while a stream is
        // live.
        if (!streamPH || !LiveHandle(*s, effectH, false) || !ValidPosition(*s, param_index))
            return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        // The stream keeps its position but no link to the effect reference, so the two can be
        // disposed in either order.
        s->projectHandles.push_back({true, param_index});
        *streamPH = reinterpret_cast<AEGP_StreamRefH>(&s->projectHandles.back());
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

// Removes a live handle of the right kind; a handle disposed twice, or never handed out, is refused.
PF_Err Dispose(const char* name, const void* handle, bool stream) {
    return Guarded([&]() -> PF_Err {
        HostSession* s = Serving();
        if (!s) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        // Looked up before recording, so that the record can carry the position; -1 stands for a
        // handle that is not live.
        ProjectHandle* h = LiveHandle(*s, handle, stream);
        if (PF_Err err = RecordCall(*s, name, h ? h->position : -1)) return err;
        if (!h) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        // Matches by address, so exactly this entry goes, even when other streams of the same
        // parameter are live. After this line h points to nothing.
        s->projectHandles.remove_if([&](const ProjectHandle& x) { return &x == h; });
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

// The last argument keeps the kinds apart: a stream cannot be disposed as an effect reference, nor
// the other way round.
A_Err DisposeStream(AEGP_StreamRefH streamH) { return Dispose("AEGP_DisposeStream", streamH, true); }
A_Err DisposeEffect(AEGP_EffectRefH effectH) { return Dispose("AEGP_DisposeEffect", effectH, false); }

A_Err SetDynamicStreamFlag(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag, A_Boolean /*undoableB*/,
                           A_Boolean setB) {
    return Guarded([&]() -> PF_Err {
        HostSession* s = Serving();
        if (!s) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        ProjectHandle* h = LiveHandle(*s, streamH, true);
        // The text joins the flag's number and the action: a flag of value 4 with setB nonzero
        // gives "4 set".
        if (PF_Err err = RecordCall(*s, "AEGP_SetDynamicStreamFlag", h ? h->position : -1,
                                    std::to_string(one_flag) + (setB ? " set" : " clear")))
            return err;
        if (!h) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        // Any other flag is accepted without effect and still reports success. The test is for
        // equality, so HIDDEN combined with further bits does not count as HIDDEN.
        if (one_flag == AEGP_DynStreamFlag_HIDDEN) s->store.params[static_cast<size_t>(h->position)].hidden = setB != 0;
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

A_Err GetStreamNumKFs(AEGP_StreamRefH streamH, A_long* num_kfsPL) {
    return Guarded([&]() -> PF_Err {
        HostSession* s = Serving();
        if (!s) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        ProjectHandle* h = LiveHandle(*s, streamH, true);
        if (PF_Err err = RecordCall(*s, "AEGP_GetStreamNumKFs", h ? h->position : -1)) return err;
        // A count of 0 is a valid answer, meaning the value does not vary; a stream that is not
        // live gives an error instead.
        if (!h || !num_kfsPL) return static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
        *num_kfsPL = static_cast<A_long>(s->store.params[static_cast<size_t>(h->position)].keys.size());
        return static_cast<PF_Err>(PF_Err_NONE);
    });
}

// Fills the table slots this host does not serve, so that a call through one returns an error.
A_Err Unused() { return PF_Err_BAD_CALLBACK_PARAM; }

} // namespace

// The tables are filled by position, so each function must stand in the slot its suite declares
// for it.
const PF_ParamUtilsSuite3 kParamUtilsSuite = {UpdateParamUI, GetCurrentState};
const AEGP_PFInterfaceSuite1 kPFInterfaceSuite = {Unused, GetNewEffectForEffect};
// GetNewEffectStreamByIndex has to be the sixth entry and DisposeStream the eighth; dropping one
// Unused would shift the functions behind it into the wrong slots.
const AEGP_StreamSuite11 kStreamSuite = {Unused, Unused, Unused, Unused, Unused, GetNewEffectStreamByIndex,
                                         Unused, DisposeStream};
const AEGP_DynamicStreamSuite5 kDynamicStreamSuite = {Unused, Unused, Unused, Unused, Unused, Unused,
                                                      SetDynamicStreamFlag};
const AEGP_KeyframeSuite5 kKeyframeSuite = {GetStreamNumKFs};
const AEGP_EffectSuite5 kEffectSuite = {Unused, Unused, Unused, Unused, Unused, Unused, Unused, Unused, DisposeEffect};

} // namespace embedded_host

// A user's session with the effect from whatever a damaged project holds: every parameter's
// stored value as any bit pattern, any current time, then a run of user's changes of the
// supervised parameters (any value bits, button presses), control updates and draw events in
// the layer or composition panel in any order.
//
// Beyond the sanitizers' findings, after every step nothing may be left held: no parameter
// checked out, no suite acquired, no effect reference, stream or drawing path unreleased; and
// a draw event is handled and hands the host only finite coordinates; and after every control
// update the controls stand as the shape, the coordinate mode and dithering require.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "embedded_host/Drawing.h"
#include "embedded_host/Panels.h"
#include "embedded_host/Session.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzedParams.h"
#include "params/ParamTable.h"

using namespace embedded_host;
using fuzz::Fail;

namespace {

constexpr int kMaxSteps = 12;

void ExpectNothingHeld(const HostSession& s) {
    if (s.paramsCheckedOut != 0) Fail("parameters left checked out", s.paramsCheckedOut);
    if (s.suitesHeld != 0) Fail("suites not released", s.suitesHeld);
    if (!s.projectHandles.empty()) Fail("effect references or streams not disposed", static_cast<long>(s.projectHandles.size()));
    if (!s.heldParams.empty()) Fail("parameter records not checked in", static_cast<long>(s.heldParams.size()));
}

// One effect instance for the whole run, applied once; each input starts from the values and
// controls as they stood right after applying.
HostSession& Instance(ParamStore& applied, std::vector<int32_t>& supervised) {
    static HostSession s;
    static ParamStore store;
    static std::vector<int32_t> positions;
    if (store.params.empty()) {
        InitSession(s, LinkedEffect());
        s.log.recording = false; // a long run would otherwise keep every call
        if (PF_Err err = ApplyEffect(s)) Fail("applying the effect failed", err);
        ExpectNothingHeld(s);
        store = s.store;
        for (size_t i = 1; i < store.params.size(); ++i)
            if (store.params[i].def.flags & PF_ParamFlag_SUPERVISE) positions.push_back(static_cast<int32_t>(i));
        if (positions.empty()) Fail("no supervised parameter", 0);
    }
    applied = store;
    supervised = positions;
    return s;
}

// A draw event in a panel whose view a user could set up (the view is the host's, not the
// damaged project's); the effect's guides come from whatever the parameters hold.
void DrawGuides(FuzzedDataProvider& in, HostSession& s) {
    PanelView view;
    view.kind = in.ConsumeBool() ? PanelKind::Composition : PanelKind::Layer;
    view.zoom = in.ConsumeFloatingPointInRange(0.01, 64.0);
    view.panX = in.ConsumeFloatingPointInRange(-1e5, 1e5);
    view.panY = in.ConsumeFloatingPointInRange(-1e5, 1e5);
    view.layerScale = in.ConsumeFloatingPointInRange(-1000.0, 1000.0);
    view.layerRotationDegrees = in.ConsumeFloatingPointInRange(-720.0, 720.0);
    DrawingState drawing;
    drawing.answers.vertexSizeUnset = in.ConsumeBool();
    drawing.answers.vertexSize = in.ConsumeFloatingPointInRange<float>(0.0f, 64.0f);
    const DrawEventResult result = SendDrawEvent(s, view, s.inData.current_time, s.inData.time_scale, drawing);
    if (result.err != PF_Err_NONE) Fail("a draw event failed", result.err);
    if (!result.handled) Fail("a draw event was not handled", 0);
    if (drawing.pathsLive != 0) Fail("drawing paths not released", drawing.pathsLive);
    if (drawing.misuse != 0) Fail("drawing calls with references the host never handed out", drawing.misuse);
    for (const DisplayCall& c : drawing.displayList) {
        for (const auto& p : c.points)
            if (!std::isfinite(p[0]) || !std::isfinite(p[1])) Fail("a stroke point is not finite", 0);
        if (c.op == DisplayCall::Op::FillVertex && (!std::isfinite(c.at.x) || !std::isfinite(c.at.y)))
            Fail("a handle is not finite", 0);
    }
}

// The controls after an update, from the values they are decided by: each managed control
// enabled when its condition holds and hidden when disabled; "Dither Seed" greyed, never hidden.
void ExpectControlState(const HostSession& s) {
    using namespace rodaveda;
    const auto value = [&](int32_t p) { return s.store.params[static_cast<size_t>(p)].def.u.pd.value; };
    const int32_t geometry = value(PARAM_GEOMETRY);
    const bool twoPoints = geometry == 1 && value(PARAM_COORD_MODE) == 2;
    const int32_t blend = value(PARAM_BLEND_MODE);
    const bool dither = s.store.params[PARAM_DITHER].def.u.bd.value != 0 || blend == 25 || blend == 26;
    const std::pair<int32_t, bool> rules[] = {
        {PARAM_COORD_MODE, geometry == 1},
        {PARAM_CENTER, !twoPoints},
        {PARAM_START, twoPoints},
        {PARAM_END, twoPoints},
        {PARAM_ROTATION, !twoPoints},
        {PARAM_SIZE, !twoPoints && geometry != 5},
        {PARAM_DIVISIONS, geometry == 5},
        {PARAM_ASPECT, geometry == 2 || geometry == 3},
        {PARAM_POINTS, geometry == 4},
        {PARAM_DIRECTION, geometry == 5},
        {PARAM_POINTS_LIVE, false},
    };
    for (const auto& [position, enabled] : rules) {
        const StoredParam& p = s.store.params[static_cast<size_t>(position)];
        if (ParamEnabled(p) != enabled) Fail("a control enabled against its rule", position);
        if (p.hidden == enabled) Fail("a control shown or hidden against its rule", position);
    }
    const StoredParam& seed = s.store.params[PARAM_DITHER_SEED];
    if (ParamEnabled(seed) != dither) Fail("Dither Seed enabled against dithering", PARAM_DITHER_SEED);
    if (seed.hidden) Fail("Dither Seed hidden", PARAM_DITHER_SEED);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    ParamStore applied;
    std::vector<int32_t> supervised;
    HostSession& s = Instance(applied, supervised);
    s.store = applied;
    s.messages.clear();
    s.inData.current_time = in.ConsumeIntegral<int32_t>();
    s.inData.time_scale = in.ConsumeIntegral<uint32_t>();
    fuzz::SetParamValues(in, s);

    const int steps = in.ConsumeIntegralInRange<int>(1, kMaxSteps);
    for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
        // Any outcome is allowed, an error included; what matters is what is left afterwards.
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: { // a user's change of a supervised parameter to any value of its kind
            const int32_t position = supervised[in.ConsumeIntegralInRange<size_t>(0, supervised.size() - 1)];
            PF_ParamDef value = s.store.params[static_cast<size_t>(position)].def;
            if (value.param_type == PF_Param_BUTTON) {
                (void)PressButtonAsUser(s, position);
            } else {
                fuzz::SetValueFromBits(in, value);
                (void)ChangeParamAsUser(s, position, value);
            }
            break;
        }
        case 1: // a press, or a change, at any position, supervised or not
            if (in.ConsumeBool()) {
                (void)PressButtonAsUser(s, in.ConsumeIntegral<int32_t>());
            } else {
                const int32_t position = in.ConsumeIntegralInRange<int32_t>(1, static_cast<int32_t>(s.store.params.size()) - 1);
                PF_ParamDef value = s.store.params[static_cast<size_t>(position)].def;
                fuzz::SetValueFromBits(in, value);
                (void)ChangeParamAsUser(s, position, value);
            }
            break;
        case 2: // a control update, often over the values a user can choose (a project loaded)
            if (in.ConsumeBool()) {
                using namespace rodaveda;
                s.store.params[PARAM_GEOMETRY].def.u.pd.value = in.ConsumeIntegralInRange<int32_t>(0, 6);
                s.store.params[PARAM_COORD_MODE].def.u.pd.value = in.ConsumeIntegralInRange<int32_t>(0, 3);
                s.store.params[PARAM_BLEND_MODE].def.u.pd.value = in.ConsumeIntegralInRange<int32_t>(0, 27);
                s.store.params[PARAM_DITHER].def.u.bd.value = in.ConsumeIntegralInRange<int32_t>(0, 1);
            }
            if (SendUpdateParamsUI(s) == PF_Err_NONE) ExpectControlState(s);
            break;
        default: DrawGuides(in, s); break;
        }
        ExpectNothingHeld(s);
        if (s.store.params.size() != applied.params.size()) Fail("parameters added or lost", static_cast<long>(s.store.params.size()));
    }
    return 0;
}

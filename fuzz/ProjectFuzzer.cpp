// Project files as a damaged disk, a hand edit or a foreign tool could leave them: any bytes read
// as project JSON against the parameter table. The input is the file's text up to the first zero
// byte; what follows it (if anything) chooses the time and time base, a few user's changes on
// top (as --set makes them) and the render path of one tiny frame.
//
// Beyond the sanitizers' findings: a refused file says why; an accepted one is written back in
// both forms and read again to the same record, bit for bit (values and keyframe times, its
// layer and start frame), its keyframes finite and strictly ascending, one entry per parameter;
// fitted to the widest and the tallest layer it is either refused and left as it was or a
// project the parser takes again (every value in its range); stored into a fresh session
// it reads back as the same record, every parameter it does not name keeping its registered
// value; after the user's changes the session saved as the renderer saves it reads again to the
// same record; and a frame at that time renders, leaving nothing checked out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "embedded_host/Render.h"
#include "embedded_host/Session.h"
#include "fuzz/FuzzChecks.h"
#include "renderer/ParamValues.h"
#include "renderer/Project.h"

using namespace embedded_host;
using namespace renderer;
using fuzz::Check;
using fuzz::ExpectNothingHeld;
using fuzz::Fail;
using fuzz::SameBits;

namespace {

const rodaveda::ParamRow& RowOf(int32_t id) {
    for (const rodaveda::ParamRow& row : rodaveda::kParamTable)
        if (row.id == id && row.id != 0) return row;
    Fail("an entry names no parameter of the table", id);
}

// Equal in the fields the parameter's kind uses.
bool SameValue(PF_ParamType kind, const ProjectValue& a, const ProjectValue& b) {
    switch (kind) {
    case PF_Param_POPUP:
    case PF_Param_SLIDER:
    case PF_Param_CHECKBOX: return a.integer == b.integer;
    case PF_Param_FLOAT_SLIDER: return SameBits(a.number, b.number);
    case PF_Param_POINT: return a.fixedX == b.fixedX && a.fixedY == b.fixedY;
    case PF_Param_ANGLE: return a.fixedX == b.fixedX;
    case PF_Param_COLOR:
        return a.color.alpha == b.color.alpha && a.color.red == b.color.red && a.color.green == b.color.green &&
               a.color.blue == b.color.blue;
    default: return false;
    }
}

bool SameEntry(const ProjectEntry& a, const ProjectEntry& b) {
    if (a.id != b.id || a.keyframes.size() != b.keyframes.size()) return false;
    const PF_ParamType kind = RowOf(a.id).kind;
    if (!SameValue(kind, a.value, b.value)) return false;
    for (size_t k = 0; k < a.keyframes.size(); ++k)
        if (!SameBits(a.keyframes[k].seconds, b.keyframes[k].seconds) ||
            !SameValue(kind, a.keyframes[k].value, b.keyframes[k].value))
            return false;
    return true;
}

const ProjectEntry* EntryOf(const Project& p, int32_t id) {
    for (const ProjectEntry& e : p.entries)
        if (e.id == id) return &e;
    return nullptr;
}

// One effect instance for the whole run; each input starts from the values registered at
// parameter setup, as a fresh session would.
HostSession& Instance(ParamStore& registered, Project& defaults) {
    static HostSession s;
    static ParamStore params;
    static Project read;
    if (params.params.empty()) {
        InitSession(s, LinkedEffect());
        s.log.recording = false; // a long run would otherwise keep every call
        s.layerWidth = s.layerHeight = 4;
        if (PF_Err err = RunGlobalSetup(s)) Fail("global setup failed", err);
        if (PF_Err err = RunParamsSetup(s)) Fail("parameter setup failed", err);
        params = s.store;
        read = ReadSessionProject(s);
    }
    registered = params;
    defaults = read;
    return s;
}

void CheckWellFormed(const Project& p) {
    for (size_t i = 0; i < p.entries.size(); ++i) {
        const ProjectEntry& e = p.entries[i];
        const rodaveda::ParamRow& row = RowOf(e.id);
        for (size_t j = 0; j < i; ++j) Check(p.entries[j].id != e.id, "two entries for one parameter", e.id);
        if (e.keyframes.empty()) continue;
        Check((row.flags & PF_ParamFlag_CANNOT_TIME_VARY) == 0, "keyframes on a parameter that cannot vary", e.id);
        Check(SameValue(row.kind, e.value, e.keyframes.front().value), "value is not the first keyframe's", e.id);
        for (size_t k = 0; k < e.keyframes.size(); ++k) {
            Check(std::isfinite(e.keyframes[k].seconds), "a keyframe time that is not finite", e.id);
            if (k > 0) Check(e.keyframes[k - 1].seconds < e.keyframes[k].seconds, "keyframes not ascending", e.id);
        }
    }
}

// A value a user could give on the command line (--set): of the parameter's kind and within its
// valid range, a button pressed.
bool UserSetting(FuzzedDataProvider& in, renderer::ParamSetting& setting) {
    const rodaveda::ParamRow& row = rodaveda::kParamTable[in.ConsumeIntegralInRange<size_t>(1, rodaveda::PARAM_COUNT - 1)];
    if (row.kind == PF_Param_GROUP_START || row.kind == PF_Param_GROUP_END || row.index == rodaveda::PARAM_POINTS_LIVE)
        return false;
    setting.index = row.index;
    setting.kind = row.kind;
    switch (row.kind) {
    case PF_Param_POPUP: {
        setting.integer = in.ConsumeIntegralInRange<PF_ParamValue>(1, row.numChoices);
        return renderer::PopupLabels(row)[static_cast<size_t>(setting.integer - 1)] != "(-";
    }
    case PF_Param_POINT:
        setting.fixedX = in.ConsumeIntegralInRange<PF_Fixed>(-32768 * 65536, 32767 * 65536);
        setting.fixedY = in.ConsumeIntegralInRange<PF_Fixed>(-32768 * 65536, 32767 * 65536);
        return true;
    case PF_Param_ANGLE: setting.fixedX = in.ConsumeIntegralInRange<PF_Fixed>(-32768 * 65536, 32767 * 65536); return true;
    case PF_Param_FLOAT_SLIDER: setting.number = in.ConsumeFloatingPointInRange(row.validMin, row.validMax); return true;
    case PF_Param_SLIDER:
        setting.integer = in.ConsumeIntegralInRange(static_cast<PF_ParamValue>(row.validMin), static_cast<PF_ParamValue>(row.validMax));
        return true;
    case PF_Param_COLOR: {
        const uint32_t rgb = in.ConsumeIntegral<uint32_t>();
        setting.color = {255, static_cast<A_u_char>(rgb >> 16), static_cast<A_u_char>(rgb >> 8), static_cast<A_u_char>(rgb)};
        return true;
    }
    case PF_Param_CHECKBOX: setting.integer = in.ConsumeBool() ? 1 : 0; return true;
    case PF_Param_BUTTON: return true;
    default: return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = zero ? static_cast<size_t>(zero - data) : size;
    const std::string_view text(reinterpret_cast<const char*>(data), textSize);
    FuzzedDataProvider rest(zero ? zero + 1 : data + size, zero ? size - textSize - 1 : 0);

    Project project;
    std::string error;
    if (!ParseProject(text, rodaveda::kParamTable, project, error)) {
        Check(!error.empty(), "refused without a reason");
        return 0;
    }
    CheckWellFormed(project);

    // Written back, as a file and as image metadata, and read again: the same record.
    for (bool indented : {true, false}) {
        Project again;
        const std::string written = ProjectJson(project, rodaveda::kParamTable, "fuzz", indented);
        if (!ParseProject(written, rodaveda::kParamTable, again, error)) {
            std::fprintf(stderr, "%s\n%s\n", error.c_str(), written.c_str());
            Fail("a written project is refused", indented);
        }
        Check(again.entries.size() == project.entries.size(), "entries lost writing",
              static_cast<long>(project.entries.size()));
        for (size_t i = 0; i < project.entries.size(); ++i)
            Check(SameEntry(project.entries[i], again.entries[i]), "an entry changed writing", project.entries[i].id);
        Check(again.layer.width == project.layer.width && again.layer.height == project.layer.height,
              "the layer changed writing", project.layer.width);
        Check(again.startFrame == project.startFrame, "the start frame changed writing", project.startFrame.value_or(0));
    }

    // Fitted to other layers, as --fit does: refused and untouched, or every value still in range.
    for (const Extent to : {Extent{30000, 1}, Extent{1, 30000}}) {
        Project fitted = project, again;
        std::string why;
        const bool known = project.layer.width > 0;
        if (!FitProjectToLayer(fitted, to, why)) {
            Check(known && !why.empty(), "a fit refused without a reason", project.layer.width);
            for (size_t i = 0; i < project.entries.size(); ++i)
                Check(SameEntry(project.entries[i], fitted.entries[i]), "a refused fit changed an entry", fitted.entries[i].id);
            continue;
        }
        Check(!known || (fitted.layer.width == to.width && fitted.layer.height == to.height), "a fit kept the old layer",
              fitted.layer.width);
        const std::string written = ProjectJson(fitted, rodaveda::kParamTable, "fuzz", false);
        if (!ParseProject(written, rodaveda::kParamTable, again, why)) {
            std::fprintf(stderr, "%s\n%s\n", why.c_str(), written.c_str());
            Fail("a fitted project is refused", to.width);
        }
    }

    // Stored into a fresh session and read back.
    ParamStore registered;
    Project defaults;
    HostSession& s = Instance(registered, defaults);
    s.store = registered;
    if (!ApplyProjectToSession(project, s, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        Fail("a parsed project could not be stored", 0);
    }
    const Project back = ReadSessionProject(s);
    Check(back.entries.size() == defaults.entries.size(), "the session's parameter set changed size",
          static_cast<long>(back.entries.size()));
    for (size_t i = 0; i < back.entries.size(); ++i) {
        const ProjectEntry* given = EntryOf(project, back.entries[i].id);
        Check(SameEntry(given ? *given : defaults.entries[i], back.entries[i]),
              given ? "a stored entry reads back changed" : "a parameter the project does not name changed",
              back.entries[i].id);
    }

    // The renderer's session from here: the effect applied at any time, a user's changes on top
    // as --set makes them, and the session saved as --save-project and every frame's metadata
    // do. What the renderer writes, it must read to the same values.
    RenderRequest request;
    request.path = rest.ConsumeBool() ? RenderPath::Classic : RenderPath::Smart;
    request.currentTime = rest.ConsumeIntegral<int32_t>();
    request.timeScale = rest.ConsumeIntegralInRange<uint32_t>(1, UINT32_MAX);
    if (rest.remaining_bytes() == 0) request.timeScale = 30;
    request.threads = 1;
    s.inData.current_time = request.currentTime;
    s.inData.time_scale = request.timeScale;
    s.inData.time_step = s.inData.local_time_step = 1;
    s.messages.clear();
    if (PF_Err err = SendUpdateParamsUI(s)) Fail("the control update failed", err);
    std::vector<renderer::ParamSetting> settings;
    for (int n = rest.ConsumeIntegralInRange(0, 4); n > 0; --n) {
        renderer::ParamSetting setting;
        if (UserSetting(rest, setting)) settings.push_back(setting);
    }
    for (const renderer::ParamSetting& setting : settings)
        if (setting.kind != PF_Param_BUTTON) GiveWayToCommandLine(s, setting.index, CurrentSeconds(s));
    if (!renderer::PlayParamSettings(s, {}, settings, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        Fail("a user's change failed", 0);
    }
    ExpectNothingHeld(s);
    const Project session = ReadSessionProject(s);
    const std::string saved = ProjectJson(session, rodaveda::kParamTable, "fuzz", false);
    Project loaded;
    if (!ParseProject(saved, rodaveda::kParamTable, loaded, error)) {
        std::fprintf(stderr, "%s\n%s\n", error.c_str(), saved.c_str());
        Fail("a saved session is refused", 0);
    }
    Check(loaded.entries.size() == session.entries.size(), "entries lost saving", static_cast<long>(loaded.entries.size()));
    for (size_t i = 0; i < session.entries.size(); ++i)
        Check(SameEntry(session.entries[i], loaded.entries[i]), "a saved entry reads back changed", session.entries[i].id);

    // One tiny frame at that time, so the stored values and keyframes reach the effect.
    fuzz::ExpectFrameRenders(s, request);
    return 0;
}

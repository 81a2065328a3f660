/*
 * Plays a fixed series of user actions on an effect module and records the state of its controls
 * as text after the main steps. Each action goes through the host session, so the module's own
 * reactions, such as enabling or hiding controls, show up in the next snapshot. The text is built
 * to be identical across platforms, and the file helpers keep its bytes unchanged. Later steps
 * depend on the state left by earlier ones, so their order is part of the result.
 */
#include "tests/parity/ParitySession.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "embedded_host/Session.h"

namespace parity {
namespace {

using namespace embedded_host;

// Positions of the parameters the session touches (the parameter table's, written out so the
// Windows tests need not link the effect's sources).
enum : int32_t { GEOMETRY = 2, COORD_MODE = 3, END = 6, SWAP = 22 };

std::string Snapshot(const HostSession& s, const char* step) {
    std::string text = std::string("== ") + step + "\n";
    // Index 0 is skipped: in After Effects' numbering it is the input layer, not a control.
    for (size_t i = 1; i < s.store.params.size(); ++i) {
        const StoredParam& p = s.store.params[i];
        // The value is taken at the session's current time, while enabled and hidden come from the
        // stored parameter.
        const PF_ParamDef d = ParamAt(s.store, static_cast<int32_t>(i), CurrentSeconds(s));
        char line[200];
        char value[96] = "";
        switch (d.param_type) {
        case PF_Param_POPUP: std::snprintf(value, sizeof value, "%d", static_cast<int>(d.u.pd.value)); break;
        case PF_Param_SLIDER: std::snprintf(value, sizeof value, "%d", static_cast<int>(d.u.sd.value)); break;
        case PF_Param_CHECKBOX: std::snprintf(value, sizeof value, "%d", static_cast<int>(d.u.bd.value)); break;
        case PF_Param_ANGLE: std::snprintf(value, sizeof value, "%d", static_cast<int>(d.u.ad.value)); break;
        case PF_Param_FLOAT_SLIDER: { // the bits, so that both C libraries write the same text
            uint64_t bits = 0;
            std::memcpy(&bits, &d.u.fs_d.value, sizeof bits);
            // Printed as two 32-bit halves because unsigned long has only 32 bits on Windows. The
            // value 1.0 becomes 3ff0000000000000.
            std::snprintf(value, sizeof value, "%08lx%08lx", static_cast<unsigned long>(bits >> 32),
                          static_cast<unsigned long>(bits & 0xFFFFFFFFu));
            break;
        }
        case PF_Param_POINT:
            std::snprintf(value, sizeof value, "%d,%d", static_cast<int>(d.u.td.x_value), static_cast<int>(d.u.td.y_value));
            break;
        case PF_Param_COLOR:
            std::snprintf(value, sizeof value, "%u,%u,%u,%u", d.u.cd.value.alpha, d.u.cd.value.red, d.u.cd.value.green,
                          d.u.cd.value.blue);
            break;
        // Kinds without a case, such as groups and buttons, keep an empty value column but still
        // get a line.
        default: break;
        }
        std::snprintf(line, sizeof line, "%2d %-20s %-24s %s%s\n", static_cast<int>(i), d.name, value,
                      ParamEnabled(p) ? "enabled" : "disabled", p.hidden ? " hidden" : "");
        text += line;
    }
    // Messages are appended in each snapshot, so a warning raised by a step becomes part of the
    // compared text.
    for (const std::string& m : s.messages) text += "message: " + m + "\n";
    return text;
}

// Edits a copy of the stored definition and hands it to the session, so the change arrives as a
// user's action instead of a silent write to the store.
PF_Err ChangePopup(HostSession& s, int32_t position, int32_t value) {
    PF_ParamDef v = s.store.params[static_cast<size_t>(position)].def;
    v.u.pd.value = value;
    return ChangeParamAsUser(s, position, v);
}

} // namespace

std::string PlayParitySession(const EffectModule& module) {
    HostSession s;
    InitSession(s, module);
    std::string text;
    if (ApplyEffect(s)) return {};
    text += Snapshot(s, "applied");
    if (ChangePopup(s, COORD_MODE, 2)) return {};
    text += Snapshot(s, "Two Points");
    // Copied after the switch to two points, so that it holds the definition the switch left. The
    // same record later becomes the keyframe's value.
    PF_ParamDef end = s.store.params[END].def;
    end.u.td.x_value = 1460 << 16;
    end.u.td.y_value = 123 << 16;
    if (ChangeParamAsUser(s, END, end)) return {};
    if (ChangePopup(s, GEOMETRY, 2)) return {};
    text += Snapshot(s, "Ellipse");
    if (ChangePopup(s, GEOMETRY, 1)) return {};
    text += Snapshot(s, "Linear again");
    if (PressButtonAsUser(s, SWAP)) return {};
    text += Snapshot(s, "swapped");
    if (!SetKeyframe(s.store, END, 1.0, end)) return {};
    if (ChangePopup(s, COORD_MODE, 1)) return {};
    text += Snapshot(s, "keyed, Size & Angle");
    // A run that leaves project handles or held suites behind counts as failed, even if every step
    // succeeded.
    if (!s.projectHandles.empty() || s.suitesHeld != 0) return {};
    return text;
}

bool WriteText(const std::string& path, const std::string& text) {
    // Binary mode stops Windows from turning each newline into two characters, which would break a
    // byte comparison between platforms.
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream s;
    s << f.rdbuf();
    // An empty file gives an empty string and true; a file that cannot be opened leaves `text`
    // untouched.
    text = s.str();
    return true;
}

} // namespace parity

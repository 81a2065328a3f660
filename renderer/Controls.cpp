/*
 * Lists a host session's controls at a given time, as aligned text for people or as JSON for
 * programs. Both listings walk the parameter store in order, skip what Listed rejects, and ask
 * ParamAt for the value at that time, while hidden and enabled come from the stored record.
 * TextValue and JsonValue each switch on the parameter type, so a new type needs a case in both.
 * The session is only read, and of its messages just the last is shown.
 */
#include "renderer/Controls.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "hostapi/FixedPoint.h"
#include "params/ParamTable.h"
#include "renderer/ParamValues.h"

namespace renderer {
namespace {

using embedded_host::HostSession;
using embedded_host::StoredParam;

// Shortest text that reads back as the same double; JSON has no NaN or infinity.
std::string JsonNumber(double v) {
    // The text listing uses this function too, so a value that is not finite reads "null" there as
    // well.
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // Given no format, to_chars writes the shortest exact form and ignores the locale: 0.1 stays
    // "0.1", never "0,1". At most 24 characters are needed.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : "null";
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
                out += esc;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string Hex(const PF_Pixel& c) {
    // Exactly "#", six digits and the terminator. Alpha is left out.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.red, c.green, c.blue);
    return hex;
}

// The controls a listing shows: every parameter but the input and the group ends.
bool Listed(const PF_ParamDef& def) {
    return def.param_type != PF_Param_LAYER && def.param_type != PF_Param_GROUP_END &&
           def.param_type != PF_Param_RESERVED;
}

std::string State(const StoredParam& p) {
    // Hidden wins over greyed: a control that is both reports only "hidden".
    if (p.hidden) return "hidden";
    return embedded_host::ParamEnabled(p) ? "shown" : "greyed";
}

// Rows are found by the parameter's name. Without a match the result is null, and callers fall
// back to the popup's number or a null label.
const rodaveda::ParamRow* RowOf(const PF_ParamDef& def) { return rodaveda::FindParamRow(def.name); }

std::string TextValue(const PF_ParamDef& def) {
    switch (def.param_type) {
    case PF_Param_POPUP:
        if (const rodaveda::ParamRow* row = RowOf(def)) return PopupLabel(*row, def.u.pd.value);
        return std::to_string(def.u.pd.value);
    case PF_Param_SLIDER: return std::to_string(def.u.sd.value);
    case PF_Param_FLOAT_SLIDER: {
        std::string v = JsonNumber(def.u.fs_d.value);
        // Only the unit is added; the number is not scaled, so a stored 50 reads "50 %".
        if (def.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) v.append(" %");
        return v;
    }
    case PF_Param_ANGLE: {
        // Angles and points are stored as 16.16 fixed point, so a raw 2949120 is 45 degrees.
        std::string v = JsonNumber(DoubleFromFixed(def.u.ad.value));
        v.append(" degrees");
        return v;
    }
    case PF_Param_CHECKBOX: return def.u.bd.value ? "on" : "off";
    case PF_Param_POINT: {
        std::string v = JsonNumber(DoubleFromFixed(def.u.td.x_value));
        v.append(",").append(JsonNumber(DoubleFromFixed(def.u.td.y_value)));
        return v;
    }
    case PF_Param_COLOR: return Hex(def.u.cd.value);
    default: return "";
    }
}

std::string JsonValue(const PF_ParamDef& def) {
    switch (def.param_type) {
    // The value stays a number here, and JsonLabel adds the choice's name as a separate field.
    case PF_Param_POPUP: return std::to_string(def.u.pd.value);
    case PF_Param_SLIDER: return std::to_string(def.u.sd.value);
    case PF_Param_FLOAT_SLIDER: return JsonNumber(def.u.fs_d.value);
    case PF_Param_ANGLE: return JsonNumber(DoubleFromFixed(def.u.ad.value));
    case PF_Param_CHECKBOX: return def.u.bd.value ? "1" : "0";
    case PF_Param_POINT: {
        std::string v = "[";
        v.append(JsonNumber(DoubleFromFixed(def.u.td.x_value))).append(", ");
        v.append(JsonNumber(DoubleFromFixed(def.u.td.y_value))).append("]");
        return v;
    }
    case PF_Param_COLOR: return JsonString(Hex(def.u.cd.value));
    default: return "null"; // groups and buttons hold no value
    }
}

// A popup's value with its label, as --list-params=json lists the choices: ", "label": "Ellipse"".
std::string JsonLabel(const PF_ParamDef& def) {
    if (def.param_type != PF_Param_POPUP) return {};
    const rodaveda::ParamRow* row = RowOf(def);
    return ", \"label\": " + (row ? JsonString(PopupLabel(*row, def.u.pd.value)) : std::string("null"));
}

} // namespace

std::string DescribeControlsText(const HostSession& session, double seconds) {
    std::string text = "Controls at " + JsonNumber(seconds) + " s:\n";
    // Slot 0 is the input layer, so both listings start at 1.
    for (size_t i = 1; i < session.store.params.size(); ++i) {
        const StoredParam& p = session.store.params[i];
        if (!Listed(p.def)) continue;
        const PF_ParamDef def = embedded_host::ParamAt(session.store, static_cast<int32_t>(i), seconds);
        if (def.param_type == PF_Param_GROUP_START) {
            text += std::string(def.name) + (p.hidden ? "  (hidden)" : "") + "\n";
            continue;
        }
        char line[160];
        // The widths are minimums: a longer name or value pushes the columns right.
        std::snprintf(line, sizeof line, "  %-22s %-20s %s\n", def.name, TextValue(def).c_str(), State(p).c_str());
        text += line;
    }
    if (!session.messages.empty()) text += "Message: " + session.messages.back() + "\n";
    return text;
}

std::string DescribeControlsJson(const HostSession& session, double seconds) {
    std::string json = "{\"time\": " + JsonNumber(seconds) + ", \"message\": ";
    json += session.messages.empty() ? "null" : JsonString(session.messages.back());
    json += ", \"params\": [";
    bool first = true;
    for (size_t i = 1; i < session.store.params.size(); ++i) {
        const StoredParam& p = session.store.params[i];
        if (!Listed(p.def)) continue;
        const PF_ParamDef def = embedded_host::ParamAt(session.store, static_cast<int32_t>(i), seconds);
        // The separator depends on a flag rather than on the index, because skipped parameters may
        // come first. No comma is left at the end.
        json += first ? "\n  " : ",\n  ";
        first = false;
        // The index is the position in the store, so the numbers have gaps where unlisted
        // parameters were skipped.
        json += "{\"index\": " + std::to_string(i) + ", \"id\": " + std::to_string(p.id) +
                ", \"name\": " + JsonString(def.name) + ", \"value\": " + JsonValue(def) + JsonLabel(def) +
                ", \"enabled\": " + (embedded_host::ParamEnabled(p) ? "true" : "false") +
                ", \"hidden\": " + (p.hidden ? "true" : "false") + "}";
    }
    return json + "\n]}\n";
}

} // namespace renderer

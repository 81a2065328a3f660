/*
 * Turns command-line assignments such as "Name=value" and "Name@time=value" into typed settings
 * checked against the parameter table, and puts them into the host session. Parsing finds the
 * table row by name, reads the value by the row's kind and fills a ParamSetting; a keyframe has
 * its time cut out and then goes through the same parser. A setting then takes one of two ways:
 * stored directly in the host's records, or played as a user's change, which the effect can react
 * to. Both need the layer's size first, because points given in percent become pixels at that
 * stage, and a keyframe given by frame number must have been placed in time before it is played.
 * Messages and the parameter listing are built from the same table rows, so they follow the ranges
 * that parsing enforces.
 */
#include "renderer/ParamValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "hostapi/FixedPoint.h"
#include "renderer/ColorText.h"
#include "renderer/TextValues.h"

namespace renderer {
namespace {

using rodaveda::kParamTable;
using rodaveda::ParamRow;

// Points and angles are 16.16 fixed point in a signed 32-bit number.
constexpr double kFixedMin = -32768.0;
// The signed 16.16 format could hold fractions a little above 32767, but the limit stops at the
// whole number, so the range quoted in the messages is exactly the one accepted: 32767 passes and
// 32767.5 is refused.
constexpr double kFixedMax = 32767.0;

// A separator line takes up a number in the menu but can never be chosen, so the code below skips
// it by this test while still counting its position.
bool IsSeparator(std::string_view label) { return label == "(-"; }


// Six significant digits, without trailing zeros: 0.5 gives "0.5", 100 gives "100", and 1234567
// would give "1.23457e+06". Meant for messages, not for values that are read back.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string Quoted(std::string_view s) {
    std::string q(1, '"');
    q.append(s);
    q += '"';
    return q;
}

bool IsPercent(const ParamRow& row) { return (row.displayFlags & PF_ValueDisplayFlag_PERCENT) != 0; }

// The family prefix the effect's own controls carry; a name without it is found too when no
// other control bears that shorter name.
constexpr std::string_view kPrefix = "Rodaveda ";

// Group starts count as named although they hold no value: the lookup must find them so that
// NotSettable can explain the refusal instead of the name being reported as unknown.
bool Named(const ParamRow& row) { return row.index != rodaveda::PARAM_INPUT && row.kind != PF_Param_GROUP_END; }

// Two passes, so that a full name anywhere in the table wins over a shortened one: "Offset"
// reaches "Rodaveda Offset" only if no row is called plain "Offset". Within a pass the first match
// wins. The result points into the table, and is null when nothing matches.
const ParamRow* FindRowIgnoringCase(std::string_view name) {
    for (const ParamRow& row : kParamTable)
        if (Named(row) && EqualsIgnoringCase(row.name, name)) return &row;
    for (const ParamRow& row : kParamTable) {
        const std::string_view full = row.name;
        if (Named(row) && full.size() > kPrefix.size() && full.substr(0, kPrefix.size()) == kPrefix &&
            EqualsIgnoringCase(full.substr(kPrefix.size()), name))
            return &row;
    }
    return nullptr;
}

// The names a user may type, for suggestions: every settable parameter, with and without the prefix.
std::vector<std::string> TypableNames() {
    std::vector<std::string> names;
    for (const ParamRow& row : kParamTable) {
        // Group headings and the hidden state are left out because NotSettable refuses both;
        // suggesting them would lead the user straight into a second error.
        if (!Named(row) || row.kind == PF_Param_GROUP_START || row.index == rodaveda::PARAM_POINTS_LIVE) continue;
        const std::string_view full = row.name;
        names.emplace_back(full);
        if (full.substr(0, kPrefix.size()) == kPrefix) names.emplace_back(full.substr(kPrefix.size()));
    }
    return names;
}

// Why a row that exists cannot be set, or empty when it can.
std::string NotSettable(const ParamRow& row) {
    switch (row.kind) {
    case PF_Param_GROUP_START:
        return Quoted(row.name) + " is a group of controls, not a value; set the parameters inside it";
    default:
        break;
    }
    if (row.index == rodaveda::PARAM_POINTS_LIVE)
        return Quoted(row.name) + " is hidden state the effect keeps for itself and cannot be set; use \"Coord Mode\"";
    return {};
}

// Labels are tried before numbers, so a label that is itself a number wins over the position of
// that number. With the choices "A|(-|B", both "b" and "3" give 3, while "2" is refused because it
// falls on the separator. The setting stays untouched on failure.
bool ParsePopup(const ParamRow& row, std::string_view value, ParamSetting& s) {
    const std::vector<std::string_view> labels = PopupLabels(row);
    for (size_t i = 0; i < labels.size(); ++i) {
        if (!IsSeparator(labels[i]) && EqualsIgnoringCase(labels[i], value)) {
            s.integer = static_cast<PF_ParamValue>(i + 1);
            return true;
        }
    }
    int32_t n = 0;
    if (ParseInteger(value, n) && n >= 1 && n <= static_cast<int32_t>(labels.size()) &&
        !IsSeparator(labels[static_cast<size_t>(n - 1)])) {
        s.integer = n;
        return true;
    }
    return false;
}

// Percent of the layer reaches any point a layer of the largest size can hold, and a little beyond.
constexpr double kPercentMin = -1000.0;
constexpr double kPercentMax = 1000.0;

// One coordinate: layer pixels, or "N%" of the layer's side (resolved once the layer is known).
bool ParseCoordinate(std::string_view text, PF_Fixed& fixed, bool& inPercent, double& percent) {
    // The percent sign is looked for in the last character, so blanks around the coordinate have
    // to go first.
    text = Trim(text);
    inPercent = !text.empty() && text.back() == '%';
    double v = 0;
    if (inPercent) {
        // Passing these limits does not prove that the point fits: 200% of a 30000 pixel side is
        // 60000, beyond 16.16. ResolveLayerPercent therefore checks the range again once it knows
        // the side.
        if (!ParseReal(text.substr(0, text.size() - 1), v) || v < kPercentMin || v > kPercentMax) return false;
        percent = v;
        // A placeholder; ResolveLayerPercent overwrites it with the pixel position.
        fixed = 0;
        return true;
    }
    if (!ParseReal(text, v) || v < kFixedMin || v > kFixedMax) return false;
    fixed = FixedFromDouble(v);
    return true;
}

// Splits at the first comma. Each half chooses its own unit, so "50%,100" is half the layer's
// width and 100 pixels down. Both halves are read into a copy, so a bad y does not leave the
// caller with a new x.
bool ParsePoint(std::string_view value, ParamSetting& s) {
    const size_t comma = value.find(',');
    if (comma == std::string_view::npos) return false;
    ParamSetting p = s;
    if (!ParseCoordinate(value.substr(0, comma), p.fixedX, p.xInPercent, p.percentX) ||
        !ParseCoordinate(value.substr(comma + 1), p.fixedY, p.yInPercent, p.percentY))
        return false;
    s = p;
    return true;
}

// The comma operator in the returns stores the value first and then yields true; a word in neither
// list leaves the setting as it was.
bool ParseCheckbox(std::string_view value, ParamSetting& s) {
    for (const char* on : {"on", "true", "yes", "1"})
        if (EqualsIgnoringCase(value, on)) return s.integer = 1, true;
    for (const char* off : {"off", "false", "no", "0"})
        if (EqualsIgnoringCase(value, off)) return s.integer = 0, true;
    return false;
}

// Reads the value by the row's kind. `why` may carry a reason beyond what the kind accepts.
bool ParseValue(const ParamRow& row, std::string_view value, ParamSetting& s, std::string& why) {
    switch (row.kind) {
    case PF_Param_POPUP: {
        if (ParsePopup(row, value, s)) return true;
        std::vector<std::string> labels;
        for (std::string_view label : PopupLabels(row))
            if (!IsSeparator(label)) labels.emplace_back(label);
        // `why` is appended directly after the quoted value in the error message; separators are
        // kept out of the list so that none is suggested.
        why = DidYouMean(value, labels);
        return false;
    }
    case PF_Param_POINT:
        return ParsePoint(value, s);
    case PF_Param_ANGLE: {
        double degrees = 0;
        if (!ParseReal(value, degrees) || degrees < kFixedMin || degrees > kFixedMax) return false;
        // An angle has no field of its own and travels in fixedX, where ApplyParamSetting picks it
        // up. 90 degrees is stored as 90 * 65536 = 5898240.
        s.fixedX = FixedFromDouble(degrees);
        return true;
    }
    case PF_Param_FLOAT_SLIDER: {
        // A percent slider holds percent; a trailing '%' is what the control shows.
        if (IsPercent(row) && !value.empty() && value.back() == '%') value = Trim(value.substr(0, value.size() - 1));
        double v = 0;
        if (!ParseReal(value, v) || v < row.validMin || v > row.validMax) return false;
        s.number = v;
        return true;
    }
    case PF_Param_SLIDER: {
        int32_t v = 0;
        if (!ParseInteger(value, v) || v < row.validMin || v > row.validMax) return false;
        s.integer = v;
        return true;
    }
    case PF_Param_COLOR: {
        if (ParseColorText(value, s.color, why)) return true;
        if (!why.empty()) {
            // Opacity is a control of its own, beside the colour.
            std::string opacity(row.name);
            // Derives the neighbouring control's name from the colour's own: a row called "Edge
            // Color" would lead to "Edge Opacity". The last "Color" in the name is replaced, 5
            // being its length, and the lookup in the next statement keeps the hint from naming a
            // control that does not exist.
            if (const size_t at = opacity.rfind("Color"); at != std::string::npos) opacity.replace(at, 5, "Opacity");
            why = ": " + why + (FindRowIgnoringCase(opacity) ? "; opacity is set by \"" + opacity + "\"" : std::string());
        } else {
            why = DidYouMean(value, ColorNames());
        }
        return false;
    }
    case PF_Param_CHECKBOX:
        return ParseCheckbox(value, s);
    default:
        return false;
    }
}

// A percent slider read as a fraction: "Opacity=0.5" is half a percent, rarely what was meant.
std::string PercentWarning(const ParamRow& row, std::string_view value, const ParamSetting& s) {
    // Warns for values above 0 and up to 1 inclusive: 0.5 and 1 are reported, 0 and 1.5 are not.
    // The setting is still accepted as typed.
    if (row.kind != PF_Param_FLOAT_SLIDER || !IsPercent(row) || s.number <= 0 || s.number > 1) return {};
    // ParseValue strips the sign from its own copy of the view, so the value seen here still ends
    // in '%' if the user typed one; "0.5%" is deliberate and stays silent.
    if (!value.empty() && value.back() == '%') return {}; // said in percent
    return Quoted(std::string(row.name) + "=" + std::string(value)) + " sets " + Number(s.number) + " %, not " +
           Number(s.number * 100) + " %: " + Quoted(row.name) + " is in percent (write " + Number(s.number * 100) +
           " for " + Number(s.number * 100) + " %)";
}

} // namespace

// The views point into the row's choices string and own nothing. Empty pieces are kept, since
// dropping one would shift the value of each label after it; a row without choices yields a single
// empty label, not an empty list.
std::vector<std::string_view> PopupLabels(const ParamRow& row) {
    std::vector<std::string_view> labels;
    std::string_view rest = row.choices ? row.choices : "";
    while (true) {
        const size_t bar = rest.find('|');
        // Without a further bar the count is npos, and substr then takes the whole remainder,
        // which is the last label.
        labels.push_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return labels;
}

// The text is worded to read on after "accepts" in ParseParamSetting's error.
std::string DescribeAccepted(const ParamRow& row) {
    switch (row.kind) {
    case PF_Param_POPUP: {
        std::string text = "one of ";
        const std::vector<std::string_view> labels = PopupLabels(row);
        bool first = true;
        bool separators = false;
        for (std::string_view label : labels) {
            separators = separators || IsSeparator(label);
            if (IsSeparator(label)) continue;
            text += first ? "" : ", ";
            text += Quoted(label);
            first = false;
        }
        // The upper number counts separators too, because they occupy menu positions. "A|(-|B"
        // gives: one of "A", "B" (or its number in the menu, 1 to 3, separators excluded).
        text += " (or its number in the menu, 1 to " + std::to_string(labels.size());
        text += separators ? ", separators excluded)" : ")";
        return text;
    }
    case PF_Param_POINT:
        return "a point x,y in layer pixels at full resolution, each from -32768 to 32767, or in percent of the "
               "layer's width and height (50%,50% is the centre)";
    case PF_Param_ANGLE:
        return "an angle in degrees from -32768 to 32767 (0 points up, growing clockwise)";
    case PF_Param_FLOAT_SLIDER:
        return std::string("a number from ") + Number(row.validMin) + " to " + Number(row.validMax) +
               (IsPercent(row) ? " (percent)" : "");
    case PF_Param_SLIDER:
        return "a whole number from " + Number(row.validMin) + " to " + Number(row.validMax);
    case PF_Param_COLOR:
        return "a colour #rrggbb, #rgb, a CSS colour name or rgb(r, g, b)";
    case PF_Param_CHECKBOX:
        return "on or off";
    default:
        return "no value";
    }
}

// Works through the name, whether the row can be set at all, and then the value, stopping at the
// first failure with `error` filled. `setting` is written just before a successful return, so a
// failed call leaves the caller's old one intact. The split is at the first '=', so a value may
// contain another.
bool ParseParamSetting(std::string_view text, ParamSetting& setting, std::string& error,
                       std::vector<std::string>* warnings) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        error = "--set " + Quoted(text) + ": expected \"Name=value\", for example \"Blend Mode=Multiply\"";
        return false;
    }
    const std::string_view name = Trim(text.substr(0, eq));
    const std::string_view value = Trim(text.substr(eq + 1));
    const ParamRow* row = FindRowIgnoringCase(name);
    if (!row) {
        error = "--set " + Quoted(text) + ": there is no parameter named " + Quoted(name) +
                DidYouMean(name, TypableNames()) + "; --list-params shows the names";
        return false;
    }
    if (std::string why = NotSettable(*row); !why.empty()) {
        error = "--set " + Quoted(text) + ": " + why;
        return false;
    }
    ParamSetting parsed;
    parsed.index = row->index;
    parsed.kind = row->kind;
    // Handled before ParseValue, which has no case for buttons. The setting carries no value; its
    // kind alone makes PlayParamSetting press the button, and ApplyParamSetting writes nothing for
    // it.
    if (row->kind == PF_Param_BUTTON) {
        if (!EqualsIgnoringCase(value, "press")) {
            error = "--set " + Quoted(text) + ": " + Quoted(row->name) +
                    " is a button and holds no value; \"press\" presses it, as a user's click does";
            return false;
        }
        setting = parsed;
        return true;
    }
    std::string why;
    if (!ParseValue(*row, value, parsed, why)) {
        error = "--set " + Quoted(text) + ": " + Quoted(row->name) + " accepts " + DescribeAccepted(*row) +
                ", not " + Quoted(value) + why;
        return false;
    }
    if (warnings)
        if (std::string warning = PercentWarning(*row, value, parsed); !warning.empty()) warnings->push_back(warning);
    setting = parsed;
    return true;
}

// The kind picks the member of the record's union, so it must match the type of `def`; the callers
// check the registered type first. Just the value is written, leaving the rest of the record as
// the effect registered it.
void ApplyParamSetting(const ParamSetting& s, PF_ParamDef& def) {
    switch (s.kind) {
    case PF_Param_POPUP:
        def.u.pd.value = s.integer;
        break;
    case PF_Param_POINT:
        def.u.td.x_value = s.fixedX;
        def.u.td.y_value = s.fixedY;
        break;
    case PF_Param_ANGLE:
        def.u.ad.value = s.fixedX;
        break;
    case PF_Param_FLOAT_SLIDER:
        def.u.fs_d.value = s.number;
        break;
    case PF_Param_SLIDER:
        def.u.sd.value = s.integer;
        break;
    case PF_Param_COLOR:
        def.u.cd.value = s.color;
        break;
    case PF_Param_CHECKBOX:
        def.u.bd.value = s.integer;
        break;
    default:
        break;
    }
}

namespace {
// Guards the calls that play settings: if the effect registered another type under this name,
// writing by the table's kind would fill the wrong union member. `index` is used as a table
// position without a bounds check, so it must come from a parsed setting.
bool KindAsRegistered(embedded_host::HostSession& session, int32_t index, std::string& error) {
    const ParamRow& row = kParamTable[static_cast<size_t>(index)];
    const PF_ParamDef* def = embedded_host::FindParam(session, row.name);
    if (def && def->param_type == row.kind) return true;
    error = "the effect did not register " + Quoted(row.name) + " as expected";
    return false;
}
} // namespace

// 50% of a 1920 pixel width is 960 pixels, stored as 960 * 65536 = 62914560. An axis already in
// pixels passes through the same calculation, so the two units can be mixed in one point. When the
// range check fails the setting is left unchanged.
bool ResolveLayerPercent(ParamSetting& s, int32_t layerWidth, int32_t layerHeight, std::string& error) {
    if (s.kind != PF_Param_POINT || (!s.xInPercent && !s.yInPercent)) return true;
    // Percent of the layer at full resolution, as the point's default is given.
    const double x = s.xInPercent ? s.percentX / 100.0 * layerWidth : DoubleFromFixed(s.fixedX);
    const double y = s.yInPercent ? s.percentY / 100.0 * layerHeight : DoubleFromFixed(s.fixedY);
    if (x < kFixedMin || x > kFixedMax || y < kFixedMin || y > kFixedMax) {
        error = Quoted(kParamTable[static_cast<size_t>(s.index)].name) + ": the point in percent lies at " + Number(x) +
                "," + Number(y) + " px on this layer, beyond -32768 to 32767";
        return false;
    }
    s.fixedX = FixedFromDouble(x);
    s.fixedY = FixedFromDouble(y);
    // Clearing the flags turns a second call into a no-op, so a point is not scaled twice.
    s.xInPercent = s.yInPercent = false;
    return true;
}

bool ApplyParamSettings(embedded_host::HostSession& session, const std::vector<ParamSetting>& settings,
                        std::string& error) {
    // Each setting is copied because resolving rewrites it; the caller's list keeps its
    // percentages and can be applied to a layer of another size. When a parameter is given twice
    // the later value stands. A failure returns at once and leaves the earlier settings applied.
    for (ParamSetting s : settings) {
        const ParamRow& row = kParamTable[static_cast<size_t>(s.index)];
        PF_ParamDef* def = embedded_host::FindParam(session, row.name);
        if (!def || def->param_type != row.kind) {
            error = "the effect did not register " + Quoted(row.name) + " as expected";
            return false;
        }
        if (!ResolveLayerPercent(s, session.layerWidth, session.layerHeight, error)) return false;
        ApplyParamSetting(s, *def);
    }
    return true;
}

std::string PopupLabel(const ParamRow& row, int32_t value) {
    const std::vector<std::string_view> labels = PopupLabels(row);
    // Zero and negative values must be caught before the subtraction and cast below, which would
    // turn them into a huge index.
    if (value < 1 || value > static_cast<int32_t>(labels.size())) return std::to_string(value);
    return std::string(labels[static_cast<size_t>(value - 1)]);
}

bool ParseKeySetting(std::string_view text, KeySetting& key, std::string& error, std::vector<std::string>* warnings) {
    const size_t eq = text.find('=');
    // The time starts after the last '@' before the first '=', so an '@' in the value is not
    // mistaken for it. In "Opacity@f24=100" the '@' is at 7 and the '=' at 11, which makes the
    // time "f24" and leaves "Opacity=100" for ParseParamSetting.
    const size_t at = eq == std::string_view::npos ? std::string_view::npos : text.substr(0, eq).rfind('@');
    const std::string_view when = at == std::string_view::npos ? std::string_view() : Trim(text.substr(at + 1, eq - at - 1));
    // "f24" is frame 24 of the render's frame numbers; anything else is seconds.
    const bool inFrames = !when.empty() && (when.front() == 'f' || when.front() == 'F');
    double seconds = 0;
    int32_t frame = 0;
    // A missing '=' also leaves `at` at npos, so this one test covers both missing marks, and it
    // comes first because the substr calls further down need a real position.
    if (at == std::string_view::npos ||
        !(inFrames ? ParseInteger(when.substr(1), frame) : ParseReal(when, seconds) && std::isfinite(seconds))) {
        error = "--key " + Quoted(text) +
                ": expected \"Name@SECONDS=value\" or \"Name@fFRAME=value\", for example \"Rodaveda Offset@1.5=0.25\" or "
                "\"Opacity@f24=100\" (FRAME a whole frame number, counted as --frames counts them)";
        return false;
    }
    std::string assignment(text.substr(0, at));
    assignment.append(text.substr(eq));
    ParamSetting setting;
    // Warnings are held here until the parameter has proved able to carry keyframes, so a refused
    // key adds none to the caller's list, and each one can be prefixed with the --key text the
    // user typed.
    std::vector<std::string> said;
    if (!ParseParamSetting(assignment, setting, error, &said)) {
        // The reason after the --set prefix, which quotes the assignment: a ':' in a name or a
        // value must not be taken for the end of the prefix.
        const std::string asSet = "--set " + Quoted(assignment);
        // Comparing with rfind at position 0 is a test for "starts with". The error then quotes
        // the user's own text, time included, instead of the assignment rebuilt without it.
        error = "--key " + Quoted(text) + (error.rfind(asSet, 0) == 0 ? error.substr(asSet.size()) : ": " + error);
        return false;
    }
    const ParamRow& row = kParamTable[static_cast<size_t>(setting.index)];
    if (row.kind == PF_Param_BUTTON || (row.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0) {
        error = "--key " + Quoted(text) + ": " + Quoted(row.name) + " cannot be animated; use --set";
        return false;
    }
    if (warnings)
        for (const std::string& w : said) warnings->push_back("--key " + Quoted(text) + ": " + w);
    key = {setting, seconds, inFrames, frame};
    return true;
}

void ResolveKeyFrame(KeySetting& key, const TimeBase& base, int32_t startFrame) {
    if (!key.inFrames) return;
    key.seconds = FrameSeconds(base, key.frame, startFrame);
    // PlayKeySetting refuses a key while this flag is set; clearing it also makes a repeated call
    // harmless. At 24 frames per second with start frame 10, frame 34 lies 24 frames in, at 1
    // second.
    key.inFrames = false;
}

bool PlayKeySetting(embedded_host::HostSession& session, KeySetting key, std::string& error) {
    const int32_t index = key.setting.index;
    if (!KindAsRegistered(session, index, error)) return false;
    // ParseKeySetting leaves `seconds` at 0 for a key given by frame, so without this stop an
    // unresolved key would silently land at time 0.
    if (key.inFrames) {
        error = "the keyframe of " + Quoted(kParamTable[static_cast<size_t>(index)].name) + " at frame " +
                std::to_string(key.frame) + " has no time yet: the frame rate and start frame place it";
        return false;
    }
    if (!ResolveLayerPercent(key.setting, session.layerWidth, session.layerHeight, error)) return false;
    // The keyframe is a complete record, so it starts as a copy of the stored one and has just its
    // value replaced; the static value in the store is not changed here.
    PF_ParamDef value = session.store.params[static_cast<size_t>(index)].def;
    ApplyParamSetting(key.setting, value);
    embedded_host::SetKeyframe(session.store, index, key.seconds, value);
    return true;
}

bool PlayParamSetting(embedded_host::HostSession& session, ParamSetting s, std::string& error) {
    if (!KindAsRegistered(session, s.index, error)) return false;
    if (!ResolveLayerPercent(s, session.layerWidth, session.layerHeight, error)) return false;
    PF_Err err = PF_Err_NONE;
    if (s.kind == PF_Param_BUTTON) {
        err = embedded_host::PressButtonAsUser(session, s.index);
    } else {
        // The new value goes into a copy, not into the store: the change has to pass through
        // ChangeParamAsUser for the effect to hear of it. Writing the stored record directly, as
        // ApplyParamSettings does, would bypass that.
        PF_ParamDef value = session.store.params[static_cast<size_t>(s.index)].def;
        ApplyParamSetting(s, value);
        err = embedded_host::ChangeParamAsUser(session, s.index, value);
    }
    if (err != PF_Err_NONE) {
        error = "the effect refused the change of " + Quoted(kParamTable[static_cast<size_t>(s.index)].name) +
                ": host error " + std::to_string(err);
        return false;
    }
    return true;
}

// Stops at the first failure; what was played before it stays in the session, and no warnings are
// added.
bool PlayParamSettings(embedded_host::HostSession& session, const std::vector<KeySetting>& keys,
                       const std::vector<ParamSetting>& settings, std::string& error,
                       std::vector<std::string>* warnings) {
    for (const KeySetting& k : keys)
        if (!PlayKeySetting(session, k, error)) return false;
    for (const ParamSetting& s : settings)
        if (!PlayParamSetting(session, s, error)) return false;
    if (warnings) {
        // The check waits until all changes are in, since a later setting can hide or reveal the
        // control of an earlier one. Buttons are left out because they carry no value that could
        // go unheeded.
        std::vector<int32_t> named;
        for (const KeySetting& k : keys) named.push_back(k.setting.index);
        for (const ParamSetting& s : settings)
            if (s.kind != PF_Param_BUTTON) named.push_back(s.index);
        for (std::string& w : UnheededSettings(session, named)) warnings->push_back(std::move(w));
    }
    return true;
}

std::vector<std::string> UnheededSettings(const embedded_host::HostSession& session, const std::vector<int32_t>& indices) {
    std::vector<std::string> warnings;
    std::vector<int32_t> seen;
    for (const int32_t index : indices) {
        // Positions outside the store, and 0 or below, are skipped without a message, which also
        // keeps the index below within bounds. The list of seen positions gives a parameter with
        // several keyframes a single warning.
        if (index <= 0 || static_cast<size_t>(index) >= session.store.params.size()) continue;
        if (std::find(seen.begin(), seen.end(), index) != seen.end()) continue;
        seen.push_back(index);
        // The effect's own verdict, as its controls show it after the changes.
        const embedded_host::StoredParam& p = session.store.params[static_cast<size_t>(index)];
        const bool hidden = p.hidden;
        if (!hidden && embedded_host::ParamEnabled(p)) continue;
        // Collects the popup choices to show as the reason, for example: Rodaveda Geometry
        // "Linear". A popup that is itself hidden is left out.
        std::string shape;
        for (const rodaveda::ParamIndex decider : {rodaveda::PARAM_GEOMETRY, rodaveda::PARAM_COORD_MODE}) {
            const embedded_host::StoredParam& d = session.store.params[static_cast<size_t>(decider)];
            if (d.hidden) continue; // Polygon and Angular have no Coord Mode to speak of
            // The value at the session's time: a keyframed shape is not its stored static value.
            const PF_ParamDef def = embedded_host::ParamAt(session.store, decider, embedded_host::CurrentSeconds(session));
            shape += (shape.empty() ? "" : ", ") + std::string(kParamTable[decider].name) + " " +
                     Quoted(PopupLabel(kParamTable[decider], def.u.pd.value));
        }
        warnings.push_back(Quoted(kParamTable[static_cast<size_t>(index)].name) + " is " +
                           (hidden ? "hidden" : "greyed out") + " in the effect's controls (" + shape +
                           "): the value given has no effect");
    }
    return warnings;
}

// Follows the table's order, so a group's heading comes out before its controls only as long as
// its start row precedes them there.
std::string DescribeParams() {
    std::string text;
    for (const ParamRow& row : kParamTable) {
        if (row.index == rodaveda::PARAM_INPUT || row.kind == PF_Param_GROUP_END) continue;
        if (row.kind == PF_Param_GROUP_START) {
            text += '\n';
            text += row.name;
            text += '\n';
            continue;
        }
        if (row.index == rodaveda::PARAM_POINTS_LIVE) continue; // hidden, never the user's
        text += "  " + Quoted(row.name) + "\n      ";
        switch (row.kind) {
        case PF_Param_POPUP: {
            const std::vector<std::string_view> labels = PopupLabels(row);
            text += "choice:";
            for (size_t i = 0; i < labels.size(); ++i) {
                if (IsSeparator(labels[i])) continue;
                text += ' ';
                text += std::to_string(i + 1);
                text += '=';
                text.append(labels[i]);
                // The default is kept as a number for all kinds; for a popup it is the label's
                // position counted from 1, hence the comparison with i + 1.
                if (static_cast<double>(i + 1) == row.dflt) text += " (default)";
                // Skipped separators leave gaps in the numbers, which must stay as they are
                // because they are what the user types: "A|(-|B" prints as "choice: 1=A, 3=B".
                text += (i + 1 < labels.size() ? "," : "");
            }
            break;
        }
        case PF_Param_POINT:
            // The table holds a point's default in percent of the layer, so it is printed with
            // percent signs although plain numbers typed by the user mean pixels.
            text += "point x,y in layer pixels, or in percent of the layer's width and height; default " +
                    Number(row.dflt) + "%," + Number(row.dfltY) + "%";
            break;
        case PF_Param_ANGLE:
            text += "angle in degrees (0 points up, clockwise); default " + Number(row.dflt);
            break;
        case PF_Param_FLOAT_SLIDER:
            text += std::string(IsPercent(row) ? "percent" : "number") + " from " + Number(row.validMin) + " to " +
                    Number(row.validMax) + " (slider " + Number(row.sliderMin) + " to " + Number(row.sliderMax) +
                    "); default " + Number(row.dflt);
            break;
        case PF_Param_SLIDER:
            text += "whole number from " + Number(row.validMin) + " to " + Number(row.validMax) + "; default " +
                    Number(row.dflt);
            break;
        case PF_Param_COLOR: {
            // Room for '#', six hex digits and the terminating null; the 8-bit channels cannot
            // print wider than two digits each.
            char hex[8];
            std::snprintf(hex, sizeof hex, "#%02x%02x%02x", row.color.red, row.color.green, row.color.blue);
            text += std::string("colour #rrggbb, #rgb, a CSS name or rgb(r, g, b); default ") + hex;
            break;
        }
        case PF_Param_CHECKBOX:
            text += std::string("on or off; default ") + (row.dflt != 0 ? "on" : "off");
            break;
        case PF_Param_BUTTON:
            text += "button: \"press\" presses it (in order with the other --set)";
            break;
        default:
            break;
        }
        text += "\n";
    }
    return text;
}

} // namespace renderer

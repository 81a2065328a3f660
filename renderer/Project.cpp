/*
 * Converts a parameter set between three forms: JSON text, a Project in memory and the values held
 * by a host session. Loading runs from LoadProject through ParseProject, which checks the text
 * against the parameter table; FitProjectToLayer can then rescale the result and
 * ApplyProjectToSession stores it. Saving runs the other way, from ReadSessionProject to
 * ProjectJson or ProjectFileText. Parameters are matched by id throughout, and the row's kind
 * decides which field of a ProjectValue counts. Parsing and fitting work on a copy and hand it
 * over at the end, so a failure in either leaves the caller's project as it was.
 */
#include "renderer/Project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "hostapi/FixedPoint.h"
#include "renderer/ImageIO.h"
#include "renderer/ParamValues.h"
#include "renderer/TextValues.h"

namespace renderer {
namespace {

using json = nlohmann::ordered_json;
using rodaveda::ParamRow;

// Points and angles are 16.16 fixed point in a signed 32-bit number: from -32768 to just under
// 32768. A project takes everything that holds, so a session saved after the effect placed a
// point at the very top of the range (converting a large size and angle to two points) loads.
constexpr double kFixedMin = -32768.0;
// The largest signed 32-bit number over 65536, 32767.99998 when rounded. A double holds it
// exactly, so the range checks can use <= and still admit the topmost point.
constexpr double kFixedMax = 2147483647.0 / 65536.0;
// A project nests six levels at most (document, list, entry, keyframes, keyframe, point). Deeper
// documents are refused while they are read: copying or showing one walks it recursively, and a
// file of a few megabytes of brackets would exhaust the stack.
constexpr int kMaxNesting = 16;
// The largest layer the renderer opens, each way.
constexpr int32_t kMaxLayerSide = 30000;

// A kind listed here also needs its case in ReadValue, WriteValue, Expected, ValueOf, WriteInto
// and ParamListJson. Kinds left out are refused by ParseEntry and skipped when a session is read
// or the table is listed.
bool HoldsValue(const ParamRow& row) {
    switch (row.kind) {
    case PF_Param_POPUP:
    case PF_Param_POINT:
    case PF_Param_ANGLE:
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_SLIDER:
    case PF_Param_COLOR:
    case PF_Param_CHECKBOX:
        return true;
    default:
        return false;
    }
}

// Six significant digits, meant for text people read: 32767.99998 would come out as 32768.
// Expected therefore spells the point and angle limits out as text instead of calling this.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A number shown in a message: short, whatever the file held.
std::string Shown(const json& value) {
    std::string text = value.dump();
    // A text of 41 characters or more keeps its first 37 and gains three dots, 40 in all.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// Rows with id 0 are passed over, so a project entry with id 0 finds nothing. The id is compared
// at 64 bits: 4294967297 from a file does not wrap round to match id 1.
const ParamRow* RowById(std::span<const ParamRow> table, int64_t id) {
    for (const ParamRow& row : table)
        if (row.id != 0 && row.id == id) return &row;
    return nullptr;
}

// The most a project may hold for a float slider. "Rodaveda Size" is typed up to 30000, but when
// the effect turns two points into a size it stores their distance as it is, up to the diagonal
// of the host's 16.16 range (65536 * sqrt 2 = 92681.9): a saved session holds such a size, so a
// project must read it back.
double StoredMax(const ParamRow& row) {
    constexpr double kPointRangeDiagonal = 92682.0;
    // Taking the larger of the two keeps the table's own limit in force should it ever be raised
    // above the diagonal.
    return row.id == rodaveda::ID_SIZE ? std::max(row.validMax, kPointRangeDiagonal) : row.validMax;
}

// What the entry's value must be, for messages.
std::string Expected(const ParamRow& row) {
    switch (row.kind) {
    case PF_Param_POPUP: {
        // Builds a list such as: one of "A" "B". Separators, labelled "(-", are left out because
        // ReadValue does not accept them either.
        std::string text = "one of";
        for (std::string_view label : PopupLabels(row))
            if (label != "(-") text += " \"" + std::string(label) + "\"";
        return text;
    }
    case PF_Param_POINT:
        return "a point [x, y] in layer pixels, each from -32768 to 32767.99998";
    case PF_Param_ANGLE:
        return "an angle in degrees from -32768 to 32767.99998";
    case PF_Param_FLOAT_SLIDER:
        return "a number from " + Number(row.validMin) + " to " + Number(StoredMax(row));
    case PF_Param_SLIDER:
        return "a whole number from " + Number(row.validMin) + " to " + Number(row.validMax);
    case PF_Param_COLOR:
        return "a colour \"#rrggbb\"";
    case PF_Param_CHECKBOX:
        return "true or false";
    default:
        return "no value";
    }
}

// The range is tested before the conversion because a larger number would not fit the 32-bit
// result. Writing the test as a negated "inside" also turns away NaN, for which both comparisons
// are false. 1.5 is stored as 98304, which is 1.5 * 65536; on failure out is untouched.
bool FixedCoordinate(const json& v, PF_Fixed& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    if (!(d >= kFixedMin && d <= kFixedMax)) return false;
    out = FixedFromDouble(d);
    return true;
}

// Checks the JSON type and range for the row's kind and sets the fields that kind uses, leaving
// the others alone. A point with a good x and a bad y has already written fixedX when this returns
// false, so a caller must drop the value on failure, as ParseEntry's caller does with the whole
// entry.
bool ReadValue(const ParamRow& row, const json& v, ProjectValue& out) {
    switch (row.kind) {
    case PF_Param_POPUP: {
        if (!v.is_string()) return false;
        const std::vector<std::string_view> labels = PopupLabels(row);
        for (size_t i = 0; i < labels.size(); ++i)
            if (labels[i] != "(-" && labels[i] == v.get_ref<const std::string&>()) {
                // Popup values count from 1 and separators take up a number: with the labels A,
                // "(-", B, the text "B" becomes 3. Skipping separators without counting them would
                // select the wrong choice.
                out.integer = static_cast<PF_ParamValue>(i + 1);
                return true;
            }
        return false;
    }
    case PF_Param_POINT:
        return v.is_array() && v.size() == 2 && FixedCoordinate(v[0], out.fixedX) && FixedCoordinate(v[1], out.fixedY);
    case PF_Param_ANGLE:
        return FixedCoordinate(v, out.fixedX);
    case PF_Param_FLOAT_SLIDER: {
        if (!v.is_number()) return false;
        const double d = v.get<double>();
        // StoredMax rather than validMax, so that a size the effect computed itself can be read
        // back.
        if (!(d >= row.validMin && d <= StoredMax(row))) return false;
        out.number = d;
        return true;
    }
    case PF_Param_SLIDER: {
        // A number written with a decimal point, such as 3.0, is a float to the JSON library and
        // is refused here.
        if (!v.is_number_integer()) return false;
        const int64_t n = v.get<int64_t>();
        // Tested while still 64 bits wide; narrowing first could bring an oversized number back
        // into range.
        if (n < row.validMin || n > row.validMax) return false;
        out.integer = static_cast<PF_ParamValue>(n);
        return true;
    }
    case PF_Param_COLOR: {
        if (!v.is_string()) return false;
        const std::string& s = v.get_ref<const std::string&>();
        // With exactly seven characters, a leading # and hex digits after it, the conversion below
        // cannot throw, and it never sees the sign, blanks or 0x prefix that stoul would otherwise
        // accept.
        if (s.size() != 7 || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            return false;
        const unsigned long rgb = std::stoul(s.substr(1), nullptr, 16);
        // The first member is alpha, set to opaque because the text form has none. "#ff8000" gives
        // 0xff8000, hence red 255, green 128 and blue 0.
        out.color = {255, static_cast<A_u_char>(rgb >> 16 & 0xFF), static_cast<A_u_char>(rgb >> 8 & 0xFF),
                     static_cast<A_u_char>(rgb & 0xFF)};
        return true;
    }
    case PF_Param_CHECKBOX:
        if (!v.is_boolean()) return false;
        out.integer = v.get<bool>() ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// The counterpart of ReadValue: for a value in range, what this writes is what ReadValue takes for
// the same row. A change to one form has to be made in both functions.
json WriteValue(const ParamRow& row, const ProjectValue& v) {
    switch (row.kind) {
    case PF_Param_POPUP: {
        const std::vector<std::string_view> labels = PopupLabels(row);
        // Popup values start at 1, so 0 and negative numbers must be caught before the subtraction
        // and the unsigned comparison.
        if (v.integer >= 1 && static_cast<size_t>(v.integer) <= labels.size())
            return std::string(labels[static_cast<size_t>(v.integer - 1)]);
        return v.integer; // a value the table does not name; loading it again says so
    }
    case PF_Param_POINT:
        // A 16.16 number fits a double exactly, and the JSON writer prints enough digits to get
        // the same double back, so saving and loading does not move a point.
        return json::array({DoubleFromFixed(v.fixedX), DoubleFromFixed(v.fixedY)});
    case PF_Param_ANGLE:
        return DoubleFromFixed(v.fixedX);
    case PF_Param_FLOAT_SLIDER:
        return v.number;
    case PF_Param_SLIDER:
        return v.integer;
    case PF_Param_COLOR: {
        // Room for # and six digits plus the terminating zero. Alpha is not written; ReadValue
        // sets it to 255.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", v.color.red, v.color.green, v.color.blue);
        return std::string(hex);
    }
    case PF_Param_CHECKBOX:
        return v.integer != 0;
    default:
        return nullptr;
    }
}

// Reads one list item into entry, which must arrive empty because keyframes are appended to it.
// The failing returns use the comma operator: why is assigned, then false is returned. where grows
// as more becomes known, so an unknown id in the third item reads "entry 3 (id 999) names no
// parameter of this effect", while an item without an id stays "entry 3".
bool ParseEntry(const json& item, std::span<const ParamRow> table, ProjectEntry& entry, std::string& where,
                std::string& why) {
    if (!item.is_object()) return why = "is not an object {\"id\": ..., \"value\": ...}", false;
    const auto id = item.find("id");
    if (id == item.end() || !id->is_number_integer()) return why = "has no whole-number \"id\"", false;
    where += " (id " + std::to_string(id->get<int64_t>());
    const ParamRow* row = RowById(table, id->get<int64_t>());
    if (!row) return where += ")", why = "names no parameter of this effect", false;
    where += std::string(", \"") + row->name + "\")";
    if (!HoldsValue(*row)) return why = "is a group or a button and holds no value", false;
    // Unknown fields are errors so that a misspelt "keyframe" is reported instead of being dropped
    // silently.
    for (auto it = item.begin(); it != item.end(); ++it)
        if (it.key() != "id" && it.key() != "name" && it.key() != "value" && it.key() != "keyframes")
            return why = "has an unknown field \"" + it.key() + "\"", false;
    // The name is checked for type but not compared with the table; the id alone picks the
    // parameter.
    if (const auto name = item.find("name"); name != item.end() && !name->is_string())
        return why = "has a \"name\" that is not text", false;
    const auto value = item.find("value");
    const auto keys = item.find("keyframes");
    // The two sides are equal when both fields are missing or both are present, and either case is
    // refused.
    if ((value == item.end()) == (keys == item.end())) return why = "needs either \"value\" or \"keyframes\"", false;
    entry.id = row->id;
    if (value != item.end()) {
        if (!ReadValue(*row, *value, entry.value))
            return why = "has the value " + Shown(*value) + "; it takes " + Expected(*row), false;
        return true;
    }
    // Tested after the plain value has been dealt with, so a parameter that cannot vary over time
    // still loads from "value".
    if ((row->flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0) return why = "cannot be keyframed", false;
    if (!keys->is_array() || keys->empty()) return why = "has \"keyframes\" that are not a list of one or more", false;
    for (size_t k = 0; k < keys->size(); ++k) {
        const json& key = (*keys)[k];
        const std::string at = "keyframe " + std::to_string(k + 1) + " ";
        // Two fields, and both of the expected names among them, means there is no room for a
        // third.
        if (!key.is_object() || key.size() != 2 || !key.contains("time") || !key.contains("value"))
            return why = at + "is not {\"time\": seconds, \"value\": ...}", false;
        ProjectKeyframe frame;
        if (!key["time"].is_number() || !std::isfinite(key["time"].get<double>()))
            return why = at + "has no time in seconds", false;
        frame.seconds = key["time"].get<double>();
        // Times must rise strictly, which also rules out two keyframes at one time: 0, 2.5, 2.5
        // fails at keyframe 3. The first has nothing to be compared with and may be negative.
        if (!entry.keyframes.empty() && !(frame.seconds > entry.keyframes.back().seconds))
            return why = at + "is not later than the one before", false;
        if (!ReadValue(*row, key["value"], frame.value))
            return why = at + "has the value " + Shown(key["value"]) + "; it takes " + Expected(*row), false;
        entry.keyframes.push_back(frame);
    }
    // An animated entry carries its first keyframe's value as well, as ReadSessionProject also
    // arranges, so value is filled in whichever form the file used.
    entry.value = entry.keyframes.front().value;
    return true;
}

} // namespace

// Checks run from the outside in: syntax, format, version, field names, then the values. Because
// the version comes before the field names, a file of a later version that has new fields is
// reported as too new and not as having an unknown field.
bool ParseProject(std::string_view text, std::span<const ParamRow> table, Project& project, std::string& error) {
    // Not derived from the JSON library's exceptions, so the handler for syntax errors does not
    // catch it and it gets its own message.
    struct TooDeep {};
    json doc;
    try {
        doc = json::parse(text, [](int depth, json::parse_event_t event, json&) {
            // The outermost list or object is reported at depth 0, so sixteen levels pass and the
            // opening bracket of the seventeenth stops the parse.
            if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
                depth >= kMaxNesting)
                throw TooDeep{};
            return true;
        });
    } catch (const json::exception& e) { // a syntax error, or a number beyond what a double holds
        std::string what = e.what();
        // The library's messages begin with a bracketed tag, "[json.exception...] "; what follows
        // the first "] " is kept.
        if (const size_t close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
        error = "not JSON: " + what;
        return false;
    } catch (const TooDeep&) {
        error = "not a project: lists and objects nested more than " + std::to_string(kMaxNesting) + " deep";
        return false;
    }
    // The object test must come first, since value() throws on other types. A missing "format"
    // yields null, which differs from the expected text, so missing and wrong share one message.
    if (!doc.is_object() || doc.value("format", json()) != kProjectFormat) {
        error = std::string("not a project: \"format\" must be \"") + kProjectFormat + "\"";
        return false;
    }
    const json version = doc.value("version", json());
    if (!version.is_number_integer() || version.get<int64_t>() < 1) {
        error = "\"version\" must be a whole number from 1";
        return false;
    }
    if (version.get<int64_t>() > kProjectVersion) {
        error = "format version " + std::to_string(version.get<int64_t>()) + " is newer than this renderer reads (" +
                std::to_string(kProjectVersion) + "); use a newer rodaveda-render";
        return false;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "format" && it.key() != "version" && it.key() != "software" && it.key() != "layer" &&
            it.key() != "startFrame" && it.key() != "parameters") {
            error = "unknown field \"" + it.key() + "\"";
            return false;
        }
    Project parsed;
    // Optional: without it the layer keeps its 0 x 0 default, which FitProjectToLayer takes as
    // unknown.
    if (const auto layer = doc.find("layer"); layer != doc.end()) {
        const auto side = [&](const char* name, int32_t& out) {
            const auto v = layer->find(name);
            if (v == layer->end() || !v->is_number_integer() || v->get<int64_t>() < 1 || v->get<int64_t>() > kMaxLayerSide)
                return false;
            out = static_cast<int32_t>(v->get<int64_t>());
            return true;
        };
        // Exactly two members, with width and height both found, excludes extra fields. An
        // explicit 0 is refused, so unknown is expressed by leaving "layer" out.
        if (!layer->is_object() || layer->size() != 2 || !side("width", parsed.layer.width) ||
            !side("height", parsed.layer.height)) {
            error = "\"layer\" must be {\"width\": W, \"height\": H}, each a whole number of pixels from 1 to " +
                    std::to_string(kMaxLayerSide);
            return false;
        }
    }
    if (const auto start = doc.find("startFrame"); start != doc.end()) {
        // The bounds are tested at 64 bits, before the cast to 32. An absent field leaves the
        // optional empty, which stays distinct from a stated 0.
        if (!start->is_number_integer() || start->get<int64_t>() < INT32_MIN || start->get<int64_t>() > INT32_MAX) {
            error = "\"startFrame\" must be a whole frame number from -2147483648 to 2147483647";
            return false;
        }
        parsed.startFrame = static_cast<int32_t>(start->get<int64_t>());
    }
    // A missing list becomes null and is refused, while an empty list is a valid project that sets
    // nothing.
    const json params = doc.value("parameters", json());
    if (!params.is_array()) {
        error = "\"parameters\" must be a list";
        return false;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        ProjectEntry entry;
        std::string where = "entry " + std::to_string(i + 1), why;
        if (!ParseEntry(params[i], table, entry, where, why)) {
            error = where + " " + why;
            return false;
        }
        // Keeps Project's rule of one entry per id. Since each accepted entry has a different id
        // from the table, and the first repeat ends the loop, the search stays as short as the
        // table however long the file's list is.
        for (const ProjectEntry& other : parsed.entries)
            if (other.id == entry.id) {
                error = where + " names a parameter an earlier entry already set";
                return false;
            }
        parsed.entries.push_back(entry);
    }
    // The one place where the caller's project is written, reached after the last check has
    // passed.
    project = std::move(parsed);
    return true;
}

// Members come out in the order they are added here, because the JSON type is the ordered one.
// Entries whose id the table does not have are left out, as ParseProject would refuse them.
std::string ProjectJson(const Project& project, std::span<const ParamRow> table, const std::string& software,
                        bool indented) {
    json params = json::array();
    for (const ProjectEntry& e : project.entries) {
        const ParamRow* row = RowById(table, e.id);
        if (!row) continue;
        json item = {{"id", e.id}, {"name", row->name}};
        // Writes one form or the other, since ParseEntry refuses an entry with both; the copy of
        // the first keyframe in e.value is not saved separately.
        if (e.keyframes.empty()) {
            item["value"] = WriteValue(*row, e.value);
        } else {
            json keys = json::array();
            // The JSON library turns a braced list of pairs that each start with a string into an
            // object, so each push adds {"time": ..., "value": ...}.
            for (const ProjectKeyframe& k : e.keyframes) keys.push_back({{"time", k.seconds}, {"value", WriteValue(*row, k.value)}});
            item["keyframes"] = keys;
        }
        params.push_back(item);
    }
    json doc = {{"format", kProjectFormat}, {"version", kProjectVersion}, {"software", software}};
    // An unknown layer is omitted, because a written 0 x 0 would be refused on loading.
    if (project.layer.width > 0) doc["layer"] = {{"width", project.layer.width}, {"height", project.layer.height}};
    if (project.startFrame) doc["startFrame"] = *project.startFrame;
    doc["parameters"] = params;
    return indented ? doc.dump(2) + "\n" : doc.dump();
}

bool ProjectFileText(const Project& project, std::span<const ParamRow> table, const std::string& software,
                     std::string& text, std::string& error) {
    // The size is compared with the newline included, so the limit holds for the complete file.
    // Indentation is what gets dropped first; when the compact form is too large as well, text
    // still holds it and the caller must go by the returned false.
    text = ProjectJson(project, table, software, true);
    if (text.size() <= kMaxProjectBytes) return true;
    text = ProjectJson(project, table, software, false) + "\n"; // large ones compact, so --project reads them
    if (text.size() <= kMaxProjectBytes) return true;
    error = "--save-project: the project takes " + std::to_string(text.size()) +
            " bytes even written compactly; a project file holds at most 16 MB (16777216 bytes)";
    return false;
}

// The extension, not the content, decides whether the text comes from an image's description or
// from the file itself. Both ways end in ParseProject with the effect's own table, and its message
// gets the path put in front.
bool LoadProject(const std::string& path, Project& project, std::string& error) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Makes "Frame.PNG" count as an image. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which bytes above 127 are where char is signed.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string text;
    const bool image = ext == ".png" || ext == ".tif" || ext == ".tiff" || ext == ".exr" || ext == ".jpg" || ext == ".jpeg";
    if (image) {
        if (!ReadImageDescription(path, text, error)) return false;
        if (text.empty()) {
            error = "--project \"" + path + "\": the image carries no project (it was not written by rodaveda-render)";
            return false;
        }
    } else {
        // A regular file of bounded size: a device or a pipe is never read.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        // Opened with O_NONBLOCK, a pipe without a writer does not hold the program up before this
        // test can refuse it. The tests rely on their order: fstat needs a valid descriptor, and
        // the mode and size mean something once fstat has succeeded.
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxProjectBytes) {
            // Saved at once, because building the message allocates memory and may change errno.
            const int err = errno;
            error = "--project \"" + path + "\": " +
                    (fd < 0 ? std::strerror(err)
                            : !S_ISREG(st.st_mode) ? "not a regular file" : "larger than a project can be (16 MB)");
            if (fd >= 0) close(fd);
            return false;
        }
        text.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // One read may return less than asked, so it goes on from done. An interrupted call is
        // repeated; the end of the file or another error ends the loop.
        while (done < text.size()) {
            const ssize_t n = read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        // Cuts off the unread rest, for instance when the file shrank after its size was taken;
        // the zero bytes left from the resize would otherwise reach the parser.
        text.resize(done);
    }
    if (!ParseProject(text, rodaveda::kParamTable, project, error)) {
        error = "--project \"" + path + "\": " + error;
        return false;
    }
    return true;
}

// Going from 1920x1080 to 960x540 makes both scales 0.5: a point at 960,540 moves to 480,270 and a
// size of 400 becomes 200. When the proportions differ, points use each axis's own scale and the
// size follows the width.
bool FitProjectToLayer(Project& project, Extent layer, std::string& error) {
    if (project.layer.width <= 0 || project.layer.height <= 0) return true; // made on a layer nobody noted
    const double sx = static_cast<double>(layer.width) / project.layer.width;
    const double sy = static_cast<double>(layer.height) / project.layer.height;
    const std::string on = " on the " + std::to_string(layer.width) + "x" + std::to_string(layer.height) + " layer";
    // Scaling happens in a copy, so an entry that leaves its range halfway through the list does
    // not leave the caller with some values scaled and others not.
    Project fitted = project;
    for (ProjectEntry& e : fitted.entries) {
        const ParamRow* row = RowById(rodaveda::kParamTable, e.id);
        if (!row) continue;
        const bool point = row->kind == PF_Param_POINT;
        if (!point && row->id != rodaveda::ID_SIZE) continue; // not measured in layer pixels
        // Scales one value in place, or writes the complete error itself. when is empty for the
        // plain value and names the time for a keyframe.
        const auto scale = [&](ProjectValue& v, const std::string& when) {
            if (point) {
                const double x = DoubleFromFixed(v.fixedX) * sx, y = DoubleFromFixed(v.fixedY) * sy;
                // Both axes are tested before either is stored, against the same limits as
                // FixedCoordinate, so a fitted point can be saved and read again.
                if (!(x >= kFixedMin && x <= kFixedMax && y >= kFixedMin && y <= kFixedMax)) {
                    error = std::string("\"") + row->name + "\"" + when + " lands at " + Number(x) + "," + Number(y) + on +
                            ", beyond -32768 to 32767.99998";
                    return false;
                }
                v.fixedX = FixedFromDouble(x);
                v.fixedY = FixedFromDouble(y);
                return true;
            }
            const double size = v.number * sx;
            if (!(size >= row->validMin && size <= row->validMax)) {
                error = std::string("\"") + row->name + "\"" + when + " " + Number(v.number) + " becomes " + Number(size) + on +
                        ", beyond " + Number(row->validMin) + " to " + Number(row->validMax);
                return false;
            }
            v.number = size;
            return true;
        };
        // For an animated entry this value is a separate copy of the first keyframe's, so scaling
        // it as well as the keyframes keeps the two equal and scales neither twice.
        if (!scale(e.value, "")) return false;
        for (ProjectKeyframe& k : e.keyframes)
            if (!scale(k.value, " at " + Number(k.seconds) + " s")) return false;
    }
    // Records what the values are now measured in. Without this, a second call with the same layer
    // would scale them again instead of by 1.
    fitted.layer = layer;
    project = std::move(fitted);
    return true;
}

std::string ParamListJson() {
    json list = json::array();
    for (const ParamRow& row : rodaveda::kParamTable) {
        if (!HoldsValue(row)) continue;
        // "index" is the parameter's position, as --controls=json names it.
        json item = {{"id", row.id}, {"index", static_cast<int>(row.index)}, {"name", row.name}};
        // Each kind but the point puts its default in here, and WriteValue below turns it into
        // JSON, so defaults have the same form as values in a project.
        ProjectValue dflt;
        switch (row.kind) {
        case PF_Param_POPUP: {
            item["kind"] = "popup";
            // Each choice with its menu value (separators take a number too), so a popup's value
            // in --controls=json finds its label here.
            json choices = json::array();
            const std::vector<std::string_view> labels = PopupLabels(row);
            for (size_t i = 0; i < labels.size(); ++i)
                if (labels[i] != "(-") choices.push_back({{"index", i + 1}, {"label", std::string(labels[i])}});
            item["choices"] = choices;
            dflt.integer = static_cast<PF_ParamValue>(row.dflt);
            break;
        }
        case PF_Param_POINT:
            item["kind"] = "point";
            item["min"] = kFixedMin;
            item["max"] = kFixedMax;
            // Of the layer's width and height, as --set takes it.
            item["default"] = Number(row.dflt) + "%," + Number(row.dfltY) + "%";
            break;
        case PF_Param_ANGLE:
            item["kind"] = "angle";
            item["min"] = kFixedMin;
            item["max"] = kFixedMax;
            dflt.fixedX = FixedFromDouble(row.dflt);
            break;
        case PF_Param_FLOAT_SLIDER:
            // Percent changes just the name of the kind; the range and default are given in the
            // same units either way.
            item["kind"] = (row.displayFlags & PF_ValueDisplayFlag_PERCENT) != 0 ? "percent" : "number";
            item["min"] = row.validMin;
            item["max"] = row.validMax;
            dflt.number = row.dflt;
            break;
        case PF_Param_SLIDER:
            item["kind"] = "integer";
            item["min"] = row.validMin;
            item["max"] = row.validMax;
            dflt.integer = static_cast<PF_ParamValue>(row.dflt);
            break;
        case PF_Param_COLOR:
            item["kind"] = "color";
            dflt.color = row.color;
            break;
        case PF_Param_CHECKBOX:
            item["kind"] = "checkbox";
            dflt.integer = row.dflt != 0;
            break;
        default:
            break;
        }
        if (row.kind != PF_Param_POINT) item["default"] = WriteValue(row, dflt); // the form --set and projects take
        // The same flag that makes ParseEntry refuse keyframes, so a tool can tell beforehand.
        item["keyframes"] = (row.flags & PF_ParamFlag_CANNOT_TIME_VARY) == 0;
        item["settable"] = row.index != rodaveda::PARAM_POINTS_LIVE; // hidden state: projects only
        list.push_back(item);
    }
    return list.dump(2) + "\n";
}

// ---- The seam with the session's parameter store ------------------------------------------

namespace {

// The definition keeps its value in a union, so param_type must be consulted before a member is
// read. A type without a value gives a default ProjectValue.
ProjectValue ValueOf(const PF_ParamDef& def) {
    ProjectValue v;
    switch (def.param_type) {
    case PF_Param_POPUP: v.integer = def.u.pd.value; break;
    case PF_Param_POINT: v.fixedX = def.u.td.x_value, v.fixedY = def.u.td.y_value; break;
    case PF_Param_ANGLE: v.fixedX = def.u.ad.value; break;
    case PF_Param_FLOAT_SLIDER: v.number = def.u.fs_d.value; break;
    case PF_Param_SLIDER: v.integer = def.u.sd.value; break;
    case PF_Param_COLOR: v.color = def.u.cd.value; break;
    case PF_Param_CHECKBOX: v.integer = def.u.bd.value; break;
    default: break;
    }
    return v;
}

// The reverse of ValueOf. It changes the value members alone and goes by def's own type, not the
// table's, so the caller has to make sure the two agree.
void WriteInto(const ProjectValue& v, PF_ParamDef& def) {
    switch (def.param_type) {
    case PF_Param_POPUP: def.u.pd.value = v.integer; break;
    case PF_Param_POINT: def.u.td.x_value = v.fixedX, def.u.td.y_value = v.fixedY; break;
    case PF_Param_ANGLE: def.u.ad.value = v.fixedX; break;
    case PF_Param_FLOAT_SLIDER: def.u.fs_d.value = v.number; break;
    case PF_Param_SLIDER: def.u.sd.value = v.integer; break;
    case PF_Param_COLOR: def.u.cd.value = v.color; break;
    case PF_Param_CHECKBOX: def.u.bd.value = v.integer; break;
    default: break;
    }
}

} // namespace

// Entries follow the table's order, and parameters the session does not have are skipped.
// startFrame stays empty, as nothing here reads it from the session.
Project ReadSessionProject(const embedded_host::HostSession& session) {
    Project project;
    project.layer = {session.layerWidth, session.layerHeight};
    for (const ParamRow& row : rodaveda::kParamTable) {
        if (!HoldsValue(row)) continue;
        const int32_t index = embedded_host::FindParamIndexById(session.store, row.id);
        if (index < 0) continue;
        const embedded_host::StoredParam& p = session.store.params[static_cast<size_t>(index)];
        ProjectEntry e;
        e.id = row.id;
        e.value = ValueOf(p.def);
        for (const embedded_host::Keyframe& k : p.keys) e.keyframes.push_back({k.seconds, ValueOf(k.value)});
        // The stored definition's value may differ from the keyframes; an animated entry takes its
        // first keyframe's value, as it does when read from a file.
        if (!e.keyframes.empty()) e.value = e.keyframes.front().value;
        project.entries.push_back(e);
    }
    return project;
}

// Entries are stored one by one, so when this returns false those before the failing one are
// already in the session.
bool ApplyProjectToSession(const Project& project, embedded_host::HostSession& session, std::string& error) {
    embedded_host::ParamStore& store = session.store;
    for (const ProjectEntry& e : project.entries) {
        const ParamRow* row = RowById(rodaveda::kParamTable, e.id);
        const int32_t index = embedded_host::FindParamIndexById(store, e.id);
        // The index is tested before it is used. The types must match because the entry's fields
        // were filled by the row's kind, while WriteInto picks them by the session's.
        if (!row || index < 0 || store.params[static_cast<size_t>(index)].def.param_type != row->kind) {
            error = "the effect did not register id " + std::to_string(e.id) + " as expected";
            return false;
        }
        // The entry is the parameter's whole story: a value replaces keyframes an earlier
        // project gave it, keyframes replace its value.
        embedded_host::ClearKeyframes(store, index);
        // Starts from a copy of the registered definition, so its type and other members are kept
        // while WriteInto replaces the value. The same copy serves for each keyframe in turn.
        PF_ParamDef value = store.params[static_cast<size_t>(index)].def;
        if (e.keyframes.empty()) {
            WriteInto(e.value, value);
            embedded_host::SetParamValue(store, index, 0, value);
            continue;
        }
        for (const ProjectKeyframe& k : e.keyframes) {
            WriteInto(k.value, value);
            if (!embedded_host::SetKeyframe(store, index, k.seconds, value)) {
                error = std::string("\"") + row->name + "\" cannot be keyframed in this effect";
                return false;
            }
        }
    }
    return true;
}

void GiveWayToCommandLine(embedded_host::HostSession& session, int32_t index, double seconds) {
    embedded_host::ParamStore& store = session.store;
    // An index outside the store is ignored, as is a parameter without keyframes.
    if (index < 0 || static_cast<size_t>(index) >= store.params.size() || store.params[static_cast<size_t>(index)].keys.empty())
        return;
    // The value has to be taken before the keyframes are cleared, since it is worked out from
    // them. It is held as a copy and then written into the definition as the parameter's one
    // value.
    const PF_ParamDef now = embedded_host::ParamAt(store, index, seconds);
    embedded_host::ClearKeyframes(store, index);
    embedded_host::CopyParamValue(store.params[static_cast<size_t>(index)].def, now);
}

} // namespace renderer

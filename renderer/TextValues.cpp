/*
 * Reads typed text into numbers and builds the hint for a mistyped word. Both parsers trim blanks,
 * drop one leading plus and accept the text only if from_chars consumes all of it; the caller's
 * value is written only on success. The hint ranks candidates by edit distance and names the
 * nearest.
 */
#include "renderer/TextValues.h"

#include <charconv>
#include <algorithm>
#include <cmath>

namespace renderer {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool ParseReal(std::string_view text, double& value) {
    text = Trim(text);
    // from_chars takes a minus sign but no plus, so a plus has to go first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars reads "inf" and "nan" without error, hence the finiteness check; the end check
    // refuses "12px".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ParseInteger(std::string_view text, int32_t& value) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // 3000000000 fails through ec, being above the int32_t range; "1.5" fails through end, which
    // stops at the point.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = v;
    return true;
}

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Levenshtein distance, case aside; one row of the table at a time.
size_t EditDistance(std::string_view a, std::string_view b) {
    // After pass i, row[j] is the distance from the first i letters of a to the first j of b.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which row[j - 1] has already lost by the time
        // it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string DidYouMean(std::string_view typed, const std::vector<std::string>& candidates) {
    typed = Trim(typed);
    // A slip is a few letters: two, or a third of the longer word.
    size_t best = std::max<size_t>(2, typed.size() / 3) + 1;
    std::vector<const std::string*> nearest;
    for (const std::string& name : candidates) {
        const size_t d = EditDistance(typed, name);
        // A strictly nearer name discards those kept so far; ties join them in candidate order, at
        // most three, without repeats.
        if (d < best) {
            best = d;
            nearest.clear();
        }
        if (d == best && nearest.size() < 3 &&
            std::find_if(nearest.begin(), nearest.end(), [&](const std::string* n) { return *n == name; }) == nearest.end())
            nearest.push_back(&name);
    }
    // Distance 0 means the word equals a candidate but for case, so there is nothing to suggest.
    if (nearest.empty() || best == 0) return {};
    std::string text = " (did you mean ";
    for (size_t i = 0; i < nearest.size(); ++i) {
        text += i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ";
        text += "\"" + *nearest[i] + "\"";
    }
    return text + "?)";
}

} // namespace renderer

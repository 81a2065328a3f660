// Strict reading of numbers and words typed on the command line: the whole text must be the
// value (surrounding blanks aside), and non-finite numbers are refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace renderer {

std::string_view Trim(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool ParseReal(std::string_view text, double& value);
bool ParseInteger(std::string_view text, int32_t& value);

// For a word that matched nothing: " (did you mean \"A\" or \"B\"?)" naming the candidates
// nearest to it by edit distance (case aside), or empty when none is near enough to be a slip.
std::string DidYouMean(std::string_view typed, const std::vector<std::string>& candidates);

} // namespace renderer

// Strict reading of numbers and words typed on the command line: the whole text must be the
// value (surrounding blanks aside), and non-finite numbers are refused.
#pragma once

#include <cstdint>
#include <string_view>

namespace renderer {

std::string_view Trim(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool ParseReal(std::string_view text, double& value);
bool ParseInteger(std::string_view text, int32_t& value);

} // namespace renderer

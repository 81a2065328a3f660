// Colours as people type them: "#rgb", "#rrggbb" (the '#' optional), CSS colour names and
// "rgb(r, g, b)". The effect keeps opacity in controls of its own, so a colour that carries an
// alpha is refused with that reason rather than having its alpha dropped without a word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostapi/pf_types.h"

namespace renderer {

// On success `color` holds the colour, fully opaque. On failure `why` is empty for text that
// is no colour at all, or gives the reason a colour-like text cannot be used (an alpha).
bool ParseColorText(std::string_view text, PF_Pixel& color, std::string& why);

// The CSS colour names, for suggestions on a misspelt one.
std::vector<std::string> ColorNames();

} // namespace renderer

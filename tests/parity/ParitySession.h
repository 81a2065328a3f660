// One user's session played on a module, written down as what the user sees after each step:
// every control's value (exact record contents) and its enabled and hidden state. The native
// and the Windows module must write the same text.
#pragma once

#include <string>

#include "embedded_host/EffectModule.h"

namespace parity {

// Applies the effect on a 1920x1080 layer, switches Linear to Two Points, moves the end point,
// switches to Ellipse, back to Linear, presses Swap Colors, and keys the end point so that the
// next switch only warns. Empty when a step failed.
std::string PlayParitySession(const embedded_host::EffectModule& module);

bool WriteText(const std::string& path, const std::string& text);
bool ReadText(const std::string& path, std::string& text);

} // namespace parity

// Overlays drawn the same way by the native build and by the Windows module, so that their
// display lists can be compared: a few shapes in both panels.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "embedded_host/Drawing.h"
#include "embedded_host/EffectModule.h"
#include "embedded_host/Panels.h"

namespace parity {

struct OverlayParityCase {
    std::string name;
    int geometry;
    int points;
    double divisions;
    embedded_host::PanelKind panel;
};

const std::vector<OverlayParityCase>& OverlayParityCases();

inline void PrintTo(const OverlayParityCase& c, std::ostream* os) { *os << c.name; }

// Sets up a session on `module` and sends the case's draw event; `calls` receives the display list.
PF_Err DrawOverlayParityCase(const embedded_host::EffectModule& module, const OverlayParityCase& c,
                             std::vector<embedded_host::DisplayCall>& calls);

// Display lists as text, one call a line, every number written to read back exactly.
bool WriteDisplayList(const std::string& path, const std::vector<embedded_host::DisplayCall>& calls);
bool ReadDisplayList(const std::string& path, std::vector<embedded_host::DisplayCall>& calls);

// The largest coordinate difference between two display lists of the same calls; negative when
// the calls differ in kind, count, closing or shadow.
double DisplayListDifference(const std::vector<embedded_host::DisplayCall>& a,
                             const std::vector<embedded_host::DisplayCall>& b);

} // namespace parity

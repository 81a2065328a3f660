// Small frames rendered the same way by the native build and by the Windows module, so that
// the two can be compared: each depth, both render paths, busy parameters. The Windows
// configuration builds its own native reference program (rodaveda_parity_reference), which
// writes these frames from the native Release module before its tests run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "embedded_host/Render.h"
#include "embedded_host/Session.h"

namespace parity {

struct ParityCase {
    std::string name;
    PF_PixelFormat format;
    embedded_host::RenderPath path;
    int geometry;
    int repeatMode;
    int blendMode;
    int interpolation;
};

const std::vector<ParityCase>& ParityCases();

// How a case shows in test output.
inline void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.name; }

// Sets up a session on `module` and renders the case's frame into `out`.
PF_Err RenderParityCase(const embedded_host::EffectModule& module, const ParityCase& c, embedded_host::World& out);

// Raw frames: a small header (width, height, format) and the rows without padding.
bool WriteFrame(const std::string& path, const embedded_host::World& world);
bool ReadFrame(const std::string& path, embedded_host::World& world);

// Largest channel difference between two frames of the same size and format: 8- and 16-bit in
// steps, float relative to the larger magnitude (at least 1). Negative when they do not match in size.
double FrameDifference(const embedded_host::World& a, const embedded_host::World& b);

// The share of pixels (0 to 1) with any channel different at all; negative when the frames do
// not match in size.
double DifferingShare(const embedded_host::World& a, const embedded_host::World& b);

} // namespace parity

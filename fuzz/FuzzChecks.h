// What every fuzz target checks beyond the sanitizers' findings.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "embedded_host/Render.h"
#include "embedded_host/Session.h"

namespace fuzz {

// Ends the run as a finding: libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const char* what, long value = 0) {
    std::fprintf(stderr, "fuzz check failed: %s (%ld)\n", what, value);
    std::abort();
}

inline void Check(bool ok, const char* what, long value = 0) {
    if (!ok) Fail(what, value);
}

// After a render: parameters and input checked in, pre-render data deleted, suites released.
inline void ExpectNothingHeld(const embedded_host::HostSession& s) {
    Check(s.paramsCheckedOut == 0, "parameters left checked out", s.paramsCheckedOut);
    Check(s.layersCheckedOut == 0, "input left checked out", s.layersCheckedOut);
    Check(s.preRenderDataLive == 0, "pre-render data not deleted", s.preRenderDataLive);
    Check(s.suitesHeld == 0, "suites not released", s.suitesHeld);
}

// Renders one frame of the session's layer (a fixed 8-bit pattern) for `request`, so that the
// stored values and keyframes reach the effect: it must succeed and leave nothing held.
inline void ExpectFrameRenders(embedded_host::HostSession& s, const embedded_host::RenderRequest& request) {
    embedded_host::World input;
    embedded_host::MakeWorld(input, s.layerWidth, s.layerHeight, PF_PixelFormat_ARGB32);
    for (size_t b = 0; b < input.storage.size(); ++b) input.storage[b] = static_cast<uint8_t>(b * 37 + 11);
    if (PF_Err err = embedded_host::RunQueryDynamicFlags(s)) Fail("dynamic flags query failed", err);
    ExpectNothingHeld(s);
    embedded_host::World output;
    const PF_Err err = embedded_host::RenderFrame(s, input, request, output);
    ExpectNothingHeld(s);
    if (err != PF_Err_NONE) Fail("render failed", err);
}

inline bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace fuzz

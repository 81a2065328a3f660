// What every fuzz target checks beyond the sanitizers' findings.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

inline bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace fuzz

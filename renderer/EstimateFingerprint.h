// Which reciprocal square-root estimate this processor gives. The gradient's distances and the
// Soft Light blend rest on that estimate, and processor models differ in it: two machines with
// the same fingerprint render every frame bit for bit alike, two with different ones may differ
// in the last bits of frames that use it.
#pragma once

#include <cstddef>
#include <string>

namespace renderer {

// SHA-256, as 64 lowercase hex digits, of _mm_rsqrt_ps over every float in [1, 4) in ascending
// bit order, the results as little-endian floats. The estimate depends only on the significand
// and the exponent's parity, so this range holds all of it. Worked out once per process (a few
// tens of milliseconds); empty if the digest cannot be had.
const std::string& EstimateFingerprint();

// A digest's bytes as lowercase hex digits, as fingerprints and frame digests are written.
std::string HexDigits(const unsigned char* bytes, size_t count);

} // namespace renderer

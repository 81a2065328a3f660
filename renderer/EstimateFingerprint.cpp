/*
 * Streams the processor's own reciprocal square-root results through one SHA-256 context, chunk by
 * chunk, and keeps the hex text for the life of the process. The first request runs the whole
 * sweep and later ones return the same string. A digest call that fails ends the sweep with an
 * empty string.
 */
#include "renderer/EstimateFingerprint.h"

#include <immintrin.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>

namespace renderer {
namespace {

std::string Fingerprint() {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    constexpr uint32_t kFirst = 0x3f800000u; // 1.0f
    constexpr uint32_t kEnd = 0x40800000u;   // 4.0f
    constexpr size_t kChunk = 4096;          // floats estimated per digest update
    std::array<unsigned char, kChunk * 4> bytes;
    // Four floats' bits at a time, each estimate stored as x86 stores a float: little-endian.
    __m128i bits = _mm_setr_epi32(kFirst, kFirst + 1, kFirst + 2, kFirst + 3);
    const __m128i four = _mm_set1_epi32(4);
    // The range holds 0x1000000 bit patterns, 4096 chunks of 4096, so the last chunk ends exactly
    // at kEnd; a size that did not divide it would hash floats beyond.
    for (uint32_t chunk = kFirst; chunk < kEnd; chunk += kChunk) {
        for (size_t i = 0; i < kChunk; i += 4) {
            _mm_storeu_ps(reinterpret_cast<float*>(bytes.data() + 4 * i), _mm_rsqrt_ps(_mm_castsi128_ps(bits)));
            // Runs on across chunks and is never reset.
            bits = _mm_add_epi32(bits, four);
        }
        if (EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
    return HexDigits(digest, length);
}

} // namespace

std::string HexDigits(const unsigned char* bytes, size_t count) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        // High half first: 0x3f gives "3", then "f".
        hex += kHex[bytes[i] >> 4];
        hex += kHex[bytes[i] & 15];
    }
    return hex;
}

const std::string& EstimateFingerprint() {
    // An empty result is kept too, so a failure is not retried.
    static const std::string fingerprint = Fingerprint();
    return fingerprint;
}

} // namespace renderer

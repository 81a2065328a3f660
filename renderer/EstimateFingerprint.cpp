#include "renderer/EstimateFingerprint.h"

#include <immintrin.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>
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
    for (uint32_t chunk = kFirst; chunk < kEnd; chunk += kChunk) {
        for (size_t i = 0; i < kChunk; i += 4) {
            alignas(16) float in[4], out[4];
            for (size_t k = 0; k < 4; ++k) {
                const uint32_t bits = chunk + static_cast<uint32_t>(i + k);
                std::memcpy(&in[k], &bits, 4);
            }
            _mm_store_ps(out, _mm_rsqrt_ps(_mm_load_ps(in)));
            for (size_t k = 0; k < 4; ++k) {
                uint32_t bits;
                std::memcpy(&bits, &out[k], 4);
                for (size_t b = 0; b < 4; ++b) bytes[(i + k) * 4 + b] = static_cast<unsigned char>(bits >> (8 * b));
            }
        }
        if (EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

} // namespace

const std::string& EstimateFingerprint() {
    static const std::string fingerprint = Fingerprint();
    return fingerprint;
}

} // namespace renderer

// The plug-in property list (PiPL) the host reads from the module's resources before it ever
// calls the effect. Built at compile time from the identity constants, so the resource, the
// registration export and the global-setup answer cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/Identity.h"

namespace rodaveda {

inline constexpr uint16_t kPiplResourceId = 16000;
inline constexpr uint16_t kPiplLanguage = 1033; // U.S. English
inline constexpr size_t kPiplSize = 306;

// A four-character code as the host compares it: the first character in the high byte.
// Stored little-endian, so its characters appear reversed in the file.
constexpr uint32_t FourCharCode(std::string_view code) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Appends little-endian numbers and properties to a fixed buffer; `size` is how far it got.
// The buffer is larger than any list this effect needs, so the real length can be checked
// against the expected one rather than silently truncated.
struct PiplWriter {
    std::array<uint8_t, 512> bytes{};
    size_t size = 0;
    size_t dataStart = 0;
    bool overflow = false;

    constexpr void PutU8(uint8_t v) {
        if (size < bytes.size()) {
            bytes[size++] = v;
        } else {
            overflow = true;
        }
    }
    constexpr void PutU16(uint16_t v) {
        PutU8(uint8_t(v & 0xFFu));
        PutU8(uint8_t(v >> 8));
    }
    constexpr void PutU32(uint32_t v) {
        PutU16(uint16_t(v & 0xFFFFu));
        PutU16(uint16_t(v >> 16));
    }
    // Zeros after a property's data up to a multiple of 4 of its length (the list header is
    // 10 bytes, so this is not alignment within the file).
    constexpr void PadData() {
        while ((size - dataStart) % 4 != 0 && !overflow) PutU8(0);
    }

    // Property header: vendor, key, identifier 0, data length (padding not counted).
    constexpr void BeginProperty(std::string_view key, uint32_t length) {
        PutU32(FourCharCode("8BIM"));
        PutU32(FourCharCode(key));
        PutU32(0);
        PutU32(length);
        dataStart = size;
    }
    constexpr void PropertyU32(std::string_view key, uint32_t v) {
        BeginProperty(key, 4);
        PutU32(v);
    }
    constexpr void PropertyTwoU16(std::string_view key, uint16_t first, uint16_t second) {
        BeginProperty(key, 4);
        PutU16(first);
        PutU16(second);
    }
    // Length byte then the characters, no terminator, zeros to a multiple of 4. The length
    // counts the padding too: for the names it is 1 + characters already, and the empty
    // support URL is recorded as four zero bytes of length 4.
    constexpr void PropertyPascalString(std::string_view key, std::string_view text) {
        const uint32_t length = uint32_t((text.size() + 1 + 3) / 4 * 4);
        if (text.size() > 255) overflow = true; // cannot be told in one length byte
        BeginProperty(key, length);
        PutU8(uint8_t(text.size()));
        for (char c : text) PutU8(uint8_t(c));
        for (size_t i = text.size() + 1; i < length; ++i) PutU8(0);
    }
    // A C string: characters, terminator, and zeros to a multiple of 4, all counted in
    // the length.
    constexpr void PropertyCString(std::string_view key, std::string_view text) {
        const uint32_t length = uint32_t((text.size() + 1 + 3) / 4 * 4);
        BeginProperty(key, length);
        for (char c : text) PutU8(uint8_t(c));
        for (size_t i = text.size(); i < length; ++i) PutU8(0);
    }
};

constexpr PiplWriter WritePipl() {
    PiplWriter w;
    w.PutU16(1);  // list version
    w.PutU32(0);
    w.PutU32(13); // property count
    w.PropertyU32("kind", kPluginKindEffect);
    w.PropertyPascalString("name", kDisplayName);
    w.PropertyPascalString("catg", kCategory);
    w.PropertyCString("8664", kEntryPointName);
    w.PropertyTwoU16("ePVR", 2, 0);
    w.PropertyTwoU16("eSVR", uint16_t(kApiVersionMajor), uint16_t(kApiVersionMinor));
    w.PropertyU32("eVER", kEffectVersion);
    w.BeginProperty("eINF", 2); // info flags: none
    w.PutU16(0);
    w.PadData();
    w.PropertyU32("eGLO", kGlobalOutFlags);
    w.PropertyU32("eGL2", kGlobalOutFlags2);
    w.PropertyPascalString("eMNA", kMatchName);
    w.PropertyU32("aeFL", 0);
    w.PropertyPascalString("eURL", kSupportUrl);
    return w;
}

inline constexpr PiplWriter kPiplWritten = WritePipl();
static_assert(!kPiplWritten.overflow && kPiplWritten.size == kPiplSize,
              "the property list must be exactly the size the host expects");

// The resource's bytes, exactly as embedded.
constexpr std::array<uint8_t, kPiplSize> BuildPipl() {
    std::array<uint8_t, kPiplSize> out{};
    for (size_t i = 0; i < kPiplSize; ++i) out[i] = kPiplWritten.bytes[i];
    return out;
}

inline constexpr std::array<uint8_t, kPiplSize> kPipl = BuildPipl();

} // namespace rodaveda

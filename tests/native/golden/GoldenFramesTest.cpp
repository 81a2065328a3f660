// Frames rendered through EffectMain in the embedded host, held to the SHA-256 digests recorded
// in golden_digests.txt. The recorded frames come from code whose pixels the engine and render
// tests check against independent references; this test keeps every byte of them while the
// pixel path is reworked. A digest that changes is a fault unless the change is explained.
//
// To record the table again (only with a reason): RODAVEDA_GOLDEN_WRITE=path golden_tests
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "GoldenCases.h"

namespace golden {
namespace {

using namespace embedded_host;

void FillSource(World& world, Source source) {
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3e38f, -3e38f, 1.5f, -0.25f, 0.5f};
    for (int32_t y = 0; y < world.def.height; ++y) {
        for (int32_t x = 0; x < world.def.width; ++x) {
            const uint32_t h = (static_cast<uint32_t>(x + 1) * 73856093u) ^ (static_cast<uint32_t>(y + 3) * 19349663u);
            const uint32_t c[4] = {h & 255, (h >> 8) & 255, (h >> 16) & 255, (h >> 24) & 255};
            switch (world.format) {
            case PF_PixelFormat_ARGB128: {
                auto& p = PixelAt<PF_PixelFloat>(world, x, y);
                if (source == Source::Hostile && (x + 2 * y) % 3 == 0) {
                    p = {hostile[(x + y) % 8], hostile[x % 8], hostile[y % 8], hostile[(x * y) % 8]};
                } else {
                    p = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
                }
                break;
            }
            case PF_PixelFormat_ARGB64:
                PixelAt<PF_Pixel16>(world, x, y) = {static_cast<A_u_short>(c[0] * 128), static_cast<A_u_short>(c[1] * 128),
                                                    static_cast<A_u_short>(c[2] * 128 + (c[3] & 127)),
                                                    static_cast<A_u_short>(c[3] * 128 + 1)};
                break;
            default:
                PixelAt<PF_Pixel8>(world, x, y) = {static_cast<A_u_char>(c[0]), static_cast<A_u_char>(c[1]),
                                                   static_cast<A_u_char>(c[2]), static_cast<A_u_char>(c[3])};
                break;
            }
        }
    }
}

// The frame's pixels, row padding left out. A float NaN is hashed as one canonical quiet NaN:
// its sign and payload are not part of the result (which operand of an operation a NaN comes
// from is the compiler's choice, and differs between the optimised and sanitizer builds).
std::vector<uint8_t> FrameBytes(const World& world) {
    const size_t rowBytes = static_cast<size_t>(world.def.width) * static_cast<size_t>(PixelBytes(world.format));
    std::vector<uint8_t> bytes;
    bytes.reserve(rowBytes * static_cast<size_t>(world.def.height));
    for (int32_t y = 0; y < world.def.height; ++y) {
        const uint8_t* row = world.storage.data() + static_cast<size_t>(y) * static_cast<size_t>(world.def.rowbytes);
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    if (world.format == PF_PixelFormat_ARGB128) {
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            float f;
            std::memcpy(&f, &bytes[i], 4);
            if (std::isnan(f)) {
                const uint32_t canonical = 0x7fc00000u;
                std::memcpy(&bytes[i], &canonical, 4);
            }
        }
    }
    return bytes;
}

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "digest failed";
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

struct Rendered {
    PF_Err err = PF_Err_NONE;
    std::string digest;
    bool allZero = true;
};

Rendered RenderCase(const GoldenCase& c) {
    HostSession s;
    s.layerWidth = c.width;
    s.layerHeight = c.height;
    InitSession(s, LinkedEffect());
    Rendered r;
    if ((r.err = RunGlobalSetup(s)) != PF_Err_NONE) return r;
    if ((r.err = RunParamsSetup(s)) != PF_Err_NONE) return r;
    c.set(s);
    World input, output;
    MakeWorld(input, c.width, c.height, c.format);
    FillSource(input, c.source);
    r.err = c.tileWidth > 0 ? RenderTiled(s, input, c.request, c.tileWidth, c.tileHeight, output)
                            : RenderFrame(s, input, c.request, output);
    const std::vector<uint8_t> bytes = FrameBytes(output);
    r.digest = Sha256Hex(bytes);
    for (uint8_t b : bytes) r.allZero = r.allZero && b == 0;
    return r;
}

std::map<std::string, std::string> ReadTable(const char* path) {
    std::map<std::string, std::string> table;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, digest;
        fields >> name >> digest;
        table[name] = digest;
    }
    return table;
}

TEST(GoldenFrames, CaseNamesAreUnique) {
    std::set<std::string> names;
    for (const GoldenCase& c : GoldenCases()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_EQ(c.name.find_first_of(" \t"), std::string::npos) << "the table splits at blanks: " << c.name;
    }
}

TEST(GoldenFrames, EveryFrameReproducesItsRecordedDigest) {
    const std::vector<GoldenCase> cases = GoldenCases();
    if (const char* out = std::getenv("RODAVEDA_GOLDEN_WRITE")) {
        std::ofstream file(out);
        file << "# SHA-256 of each frame of tests/native/golden/GoldenCases.cpp, pixels row by row without\n"
                "# padding, float NaN as one canonical quiet NaN.\n";
        for (const GoldenCase& c : cases) file << c.name << ' ' << RenderCase(c).digest << '\n';
        GTEST_SKIP() << "recorded " << cases.size() << " digests in " << out;
    }
    const std::map<std::string, std::string> table = ReadTable(RODAVEDA_GOLDEN_TABLE);
    ASSERT_EQ(table.size(), cases.size()) << "the table and the cases differ in number";
    for (const GoldenCase& c : cases) {
        const Rendered r = RenderCase(c);
        EXPECT_EQ(r.err, PF_Err_NONE) << c.name;
        const auto it = table.find(c.name);
        if (it == table.end()) {
            ADD_FAILURE() << "no recorded digest for " << c.name;
            continue;
        }
        EXPECT_EQ(r.digest, it->second) << c.name;
        // A frame of zeros would hold its digest whatever the shading did.
        if (r.allZero) ADD_FAILURE() << c.name << " renders only zeros";
    }
}

} // namespace
} // namespace golden

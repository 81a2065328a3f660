// Frames rendered through EffectMain in the embedded host, held to the SHA-256 digests recorded
// for the processor's reciprocal square-root estimate. The recorded frames come from code whose
// pixels the engine and render tests check against independent references; this test keeps every
// byte of them while the pixel path is reworked. A digest that changes is a fault unless the
// change is explained.
//
// One table per estimate (digests-*.txt beside this file, each naming in its header the
// estimate's fingerprint and the processor it was recorded on): frames that use the estimate
// may differ in their last bits between processor models, frames that do not are the same on
// every processor and stand in every table with one digest. Every frame is also rendered with
// the baseline lanes, on one thread and on three, and as tiles narrower than four pixels and
// tiles whose edges split a run of samples between its groups of four: every one must give the
// recorded digest.
//
// RODAVEDA_GOLDEN_WRITE=path golden_tests --gtest_filter=GoldenFrames.EveryFrameReproducesItsRecordedDigest
// records a new table at path for this processor; given a table that exists, it only appends
// the entries it lacks (those that use the estimate only when the table is this processor's),
// leaving every recorded line as it is.
#include <cpuid.h>
#include <gtest/gtest.h>
#include <immintrin.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "GoldenCases.h"
#include "engine/PixelAdapters.h"
#include "params/ParamTable.h"
#include "renderer/EstimateFingerprint.h"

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
    return renderer::HexDigits(digest, length);
}

// How a frame is rendered besides the case's own way: each must give the case's digest.
struct Variant {
    const char* name;
    rodaveda::SampleLanes lanes = rodaveda::SampleLanes::Widest;
    int threads = 0;                       // 0: the case's own (every core)
    int32_t tileWidth = 0, tileHeight = 0; // 0: the case's own
};

// The case as it stands (widest lanes, every core) comes first. Columns 3 pixels wide leave no
// whole group of four; columns 13 wide start runs 13 and 26 pixels into the frame's first run of
// 32, so every group of four falls elsewhere than in the whole frame (the 9 rows split it
// across too). Tiles on one thread: the threads have variants of their own.
const Variant kVariants[] = {
    {"widest lanes"},
    {"baseline lanes", rodaveda::SampleLanes::Baseline},
    {"1 thread", rodaveda::SampleLanes::Widest, 1},
    {"3 threads", rodaveda::SampleLanes::Widest, 3},
    {"tiles 3 wide", rodaveda::SampleLanes::Widest, 1, 3, 1 << 20},
    {"tiles 13x9", rodaveda::SampleLanes::Widest, 1, 13, 9},
};

// Tiles are a smart render's, of the whole frame: a case on the classic path, or one that asks
// for an area (that area alone is its picture), keeps its own way.
bool Applies(const Variant& v, const GoldenCase& c) {
    const PF_LRect& a = c.request.area;
    return v.tileWidth == 0 || (c.request.path == RenderPath::Smart && a.left == a.right && a.top == a.bottom);
}

struct Rendered {
    PF_Err err = PF_Err_NONE;
    std::string digest;
    bool allZero = true;
};

void StartCase(HostSession& s, const GoldenCase& c) {
    s.layerWidth = c.width;
    s.layerHeight = c.height;
    InitSession(s, LinkedEffect());
}

// Whether the case's frame goes through the processor's estimate: every shape but Linear and
// Rectangle takes a root per pixel, and so does the Soft Light blend.
bool UsesEstimate(HostSession& s) {
    using rodaveda::BlendModeChoice;
    using rodaveda::Geometry;
    const int32_t geometry = FindParam(s, "Rodaveda Geometry")->u.pd.value;
    const int32_t blend = FindParam(s, "Blend Mode")->u.pd.value;
    return (geometry != static_cast<int32_t>(Geometry::Linear) && geometry != static_cast<int32_t>(Geometry::Rectangle)) ||
           blend == static_cast<int32_t>(BlendModeChoice::SoftLight);
}

bool CaseUsesEstimate(const GoldenCase& c) {
    HostSession s;
    StartCase(s, c);
    if (RunGlobalSetup(s) != PF_Err_NONE || RunParamsSetup(s) != PF_Err_NONE) return true;
    c.set(s);
    return UsesEstimate(s);
}

Rendered RenderCase(const GoldenCase& c, const Variant& v = kVariants[0]) {
    HostSession s;
    StartCase(s, c);
    Rendered r;
    if ((r.err = RunGlobalSetup(s)) != PF_Err_NONE) return r;
    if ((r.err = RunParamsSetup(s)) != PF_Err_NONE) return r;
    c.set(s);
    World input, output;
    MakeWorld(input, c.width, c.height, c.format);
    FillSource(input, c.source);
    RenderRequest request = c.request;
    if (v.threads > 0) request.threads = v.threads;
    const int32_t tileWidth = v.tileWidth > 0 ? v.tileWidth : c.tileWidth;
    const int32_t tileHeight = v.tileHeight > 0 ? v.tileHeight : c.tileHeight;
    rodaveda::LimitSampleLanes(v.lanes);
    r.err = tileWidth > 0 ? RenderTiled(s, input, request, tileWidth, tileHeight, output)
                          : RenderFrame(s, input, request, output);
    rodaveda::LimitSampleLanes(rodaveda::SampleLanes::Widest);
    const std::vector<uint8_t> bytes = FrameBytes(output);
    r.digest = Sha256Hex(bytes);
    for (uint8_t b : bytes) r.allZero = r.allZero && b == 0;
    return r;
}

// ---------------------------------------------------------------------------------------
// The tables.

struct DigestTable {
    std::string path;
    std::string fingerprint; // the estimate's, from the header
    std::string processor;   // as the header names it
    std::map<std::string, std::string> digests;
};

bool IsFingerprint(const std::string& word) {
    return word.size() == 64 && word.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A table: its header's comment lines give the processor ("Processor: NAME;") and the estimate's
// fingerprint (the first word of 64 hex digits); then one "name digest" line per frame.
DigestTable ReadTable(const std::string& path) {
    DigestTable table;
    table.path = path;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (const size_t at = line.find("Processor: "); at != std::string::npos && table.processor.empty())
                table.processor = line.substr(at + 11, line.find(';', at) - at - 11);
            std::istringstream words(line);
            for (std::string word; words >> word && table.fingerprint.empty();) {
                if (!word.empty() && word.back() == '.') word.pop_back();
                if (IsFingerprint(word)) table.fingerprint = word;
            }
            continue;
        }
        std::istringstream fields(line);
        std::string name, digest;
        fields >> name >> digest;
        table.digests[name] = digest;
    }
    return table;
}

std::vector<DigestTable> ReadTables() {
    std::vector<DigestTable> tables;
    for (const auto& entry : std::filesystem::directory_iterator(RODAVEDA_GOLDEN_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("digests-") && name.ends_with(".txt")) tables.push_back(ReadTable(entry.path().string()));
    }
    return tables;
}

std::string ProcessorName() {
    unsigned int words[12] = {};
    for (unsigned int i = 0; i < 3; ++i) {
        if (!__get_cpuid(0x80000002u + i, &words[4 * i], &words[4 * i + 1], &words[4 * i + 2], &words[4 * i + 3]))
            return "unknown processor";
    }
    char brand[49] = {};
    std::memcpy(brand, words, 48);
    std::string name(brand);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

uint32_t EstimateBits(float v) {
    const float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v)));
    uint32_t bits;
    std::memcpy(&bits, &e, sizeof bits);
    return bits;
}

// The command that records (or completes) the table at `path` on this machine.
std::string RecordCommand(const std::string& path) {
    std::error_code ignored;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    return "RODAVEDA_GOLDEN_WRITE=" + path + " " + self + " --gtest_filter=GoldenFrames.EveryFrameReproducesItsRecordedDigest";
}

// RODAVEDA_GOLDEN_WRITE: a new table for this processor, or the entries an existing one lacks.
void WriteTable(const std::string& path, const std::vector<GoldenCase>& cases) {
    const std::string& fingerprint = renderer::EstimateFingerprint();
    size_t written = 0;
    if (std::filesystem::exists(path)) {
        const DigestTable table = ReadTable(path);
        ASSERT_TRUE(IsFingerprint(table.fingerprint)) << path << " names no estimate fingerprint in its header";
        const bool ours = table.fingerprint == fingerprint;
        std::ofstream file(path, std::ios::app);
        for (const GoldenCase& c : cases) {
            if (table.digests.count(c.name) || (!ours && CaseUsesEstimate(c))) continue;
            file << c.name << ' ' << RenderCase(c).digest << '\n';
            ++written;
        }
        ASSERT_TRUE(file.flush()) << "cannot write " << path;
        std::cout << "appended " << written << " digests to " << path
                  << (ours ? "" : " (frames that do not use the estimate; the table is another processor's)") << '\n';
        return;
    }
    std::ofstream file(path);
    char samples[128];
    std::snprintf(samples, sizeof samples, "_mm_rsqrt_ss(2.0f) = 0x%08x, _mm_rsqrt_ss(3.0f) = 0x%08x;",
                  EstimateBits(2.0f), EstimateBits(3.0f));
    file << "# Digests of the golden frames as rendered on this processor.\n"
            "# Processor: "
         << ProcessorName() << "; " << samples
         << "\n# SHA-256 of _mm_rsqrt_ps over every float in [1, 4) in ascending bit order (results as\n"
            "# little-endian floats) = "
         << fingerprint
         << ".\n# SHA-256 of each frame of tests/native/golden/GoldenCases.cpp, pixels row by row without\n"
            "# padding, float NaN as one canonical quiet NaN.\n";
    for (const GoldenCase& c : cases) file << c.name << ' ' << RenderCase(c).digest << '\n';
    ASSERT_TRUE(file.flush()) << "cannot write " << path;
    std::cout << "recorded " << cases.size() << " digests in " << path << '\n';
}

// ---------------------------------------------------------------------------------------

TEST(GoldenFrames, CaseNamesAreUnique) {
    std::set<std::string> names;
    for (const GoldenCase& c : GoldenCases()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_EQ(c.name.find_first_of(" \t"), std::string::npos) << "the table splits at blanks: " << c.name;
    }
}

// The lanes estimate four roots with _mm_rsqrt_ps where the one-pixel path takes _mm_rsqrt_ss:
// the two must agree on every value they can be handed (the estimate repeats with every other
// binade, so [1, 4) holds all of them), or a frame would depend on which path a pixel took.
TEST(GoldenFrames, LanesAndOnePixelGiveTheSameEstimate) {
    size_t differing = 0;
    uint32_t first = 0;
    for (uint32_t bits = 0x3f800000u; bits < 0x40800000u; bits += 4) {
        alignas(16) float in[4], wide[4];
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t b = bits + k;
            std::memcpy(&in[k], &b, 4);
        }
        _mm_store_ps(wide, _mm_rsqrt_ps(_mm_load_ps(in)));
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t w;
            std::memcpy(&w, &wide[k], 4);
            if (w != EstimateBits(in[k]) && differing++ == 0) first = bits + k;
        }
    }
    EXPECT_EQ(differing, 0u) << "the first at the float of bits 0x" << std::hex << first;
}

// The fingerprint the tables are keyed by, worked out another way (one estimate at a time from
// the one-pixel instruction, the bytes laid out by hand, hashed at once); and the table of this
// estimate, if there is one, shows the same sample estimates in its header.
TEST(GoldenFrames, FingerprintIsTheDigestOfTheEstimateOverOneToFour) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t{4} << 24);
    for (uint32_t bits = 0x3f800000u; bits < 0x40800000u; ++bits) {
        float v;
        std::memcpy(&v, &bits, 4);
        const uint32_t e = EstimateBits(v);
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(e >> (8 * b)));
    }
    EXPECT_EQ(renderer::EstimateFingerprint(), Sha256Hex(bytes));
    for (const DigestTable& t : ReadTables()) {
        if (t.fingerprint != renderer::EstimateFingerprint()) continue;
        std::ifstream file(t.path);
        std::stringstream text;
        text << file.rdbuf();
        char samples[96];
        std::snprintf(samples, sizeof samples, "_mm_rsqrt_ss(2.0f) = 0x%08x", EstimateBits(2.0f));
        EXPECT_NE(text.str().find(samples), std::string::npos) << t.path << " does not show " << samples;
        std::snprintf(samples, sizeof samples, "_mm_rsqrt_ss(3.0f) = 0x%08x", EstimateBits(3.0f));
        EXPECT_NE(text.str().find(samples), std::string::npos) << t.path << " does not show " << samples;
    }
}

// Frames that never touch the estimate are the same on every processor: each stands in every
// table with one digest. And every table names its estimate, no two the same, and holds no frame
// the cases have lost.
TEST(GoldenFrames, TablesAgreeOnFramesOffTheEstimate) {
    const std::vector<GoldenCase> cases = GoldenCases();
    const std::vector<DigestTable> tables = ReadTables();
    ASSERT_FALSE(tables.empty()) << "no digests-*.txt in " << RODAVEDA_GOLDEN_DIR;
    std::set<std::string> names, fingerprints;
    for (const GoldenCase& c : cases) names.insert(c.name);
    for (const DigestTable& t : tables) {
        EXPECT_TRUE(IsFingerprint(t.fingerprint)) << t.path << " names no estimate fingerprint";
        EXPECT_FALSE(t.processor.empty()) << t.path << " names no processor";
        EXPECT_TRUE(fingerprints.insert(t.fingerprint).second) << t.path << ": a second table for one estimate";
        for (const auto& [name, digest] : t.digests) EXPECT_TRUE(names.count(name)) << t.path << ": no case " << name;
    }
    size_t checked = 0;
    for (const GoldenCase& c : cases) {
        if (CaseUsesEstimate(c)) continue;
        ++checked;
        const auto first = tables[0].digests.find(c.name);
        for (const DigestTable& t : tables) {
            const auto it = t.digests.find(c.name);
            if (it == t.digests.end()) {
                ADD_FAILURE() << t.path << " lacks " << c.name << ", which does not use the estimate: record it there too with\n  "
                              << RecordCommand(t.path);
            } else if (first != tables[0].digests.end()) {
                EXPECT_EQ(it->second, first->second) << c.name << " differs between " << tables[0].path << " and " << t.path;
            }
        }
    }
    // Linear and Rectangle frames under every blend but Soft Light are most of the table.
    EXPECT_GT(checked, cases.size() / 5);
}

TEST(GoldenFrames, EveryFrameReproducesItsRecordedDigest) {
    const std::vector<GoldenCase> cases = GoldenCases();
    if (const char* out = std::getenv("RODAVEDA_GOLDEN_WRITE")) {
        WriteTable(out, cases);
        GTEST_SKIP() << "recorded digests in " << out << "; nothing checked";
    }
    const std::string& fingerprint = renderer::EstimateFingerprint();
    ASSERT_TRUE(IsFingerprint(fingerprint)) << "the estimate's fingerprint could not be worked out";
    const std::vector<DigestTable> tables = ReadTables();
    const DigestTable* table = nullptr;
    for (const DigestTable& t : tables)
        if (t.fingerprint == fingerprint) table = &t;
    if (table == nullptr) {
        FAIL() << "no table of golden digests for this processor's reciprocal square-root estimate (fingerprint "
               << fingerprint << ", " << ProcessorName() << "). Record one on a tree whose frames are known good, "
               << "name it after the processor and add it to the project:\n  "
               << RecordCommand(std::string(RODAVEDA_GOLDEN_DIR) + "/digests-" + fingerprint.substr(0, 12) + ".txt");
    }
    std::vector<std::string> missing;
    for (const GoldenCase& c : cases) {
        const Rendered r = RenderCase(c);
        EXPECT_EQ(r.err, PF_Err_NONE) << c.name;
        // A frame of zeros would hold its digest whatever the shading did.
        if (r.allZero) ADD_FAILURE() << c.name << " renders only zeros";
        for (const Variant& v : kVariants) {
            if (&v == &kVariants[0] || !Applies(v, c)) continue;
            const Rendered other = RenderCase(c, v);
            EXPECT_EQ(other.err, PF_Err_NONE) << c.name << " (" << v.name << ")";
            EXPECT_EQ(other.digest, r.digest) << c.name << " differs with " << v.name;
        }
        const auto it = table->digests.find(c.name);
        if (it == table->digests.end()) {
            missing.push_back(c.name);
            continue;
        }
        EXPECT_EQ(r.digest, it->second) << c.name;
    }
    // A frame the table lacks is still held to its variants above. One that uses the estimate
    // can only be recorded on a processor of this table's kind; one that does not must be in
    // every table (TablesAgreeOnFramesOffTheEstimate).
    if (!missing.empty()) {
        std::cout << table->path << " (" << table->processor << ") lacks " << missing.size()
                  << " frames, each held to its variants only:\n";
        for (const std::string& name : missing) std::cout << "  " << name << '\n';
        std::cout << "record them on this processor with\n  " << RecordCommand(table->path) << '\n';
    }
}

} // namespace
} // namespace golden

// rodaveda-render under faults and careless input, in one table: full disks, file-size
// limits, signals, earlier runs' files, resource bombs, inputs that could be misread, and
// the messages. After every case: the exit code, what the message must say, no temporary
// file anywhere, only the renderer's own lines on stderr, and what must be on disk.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <csignal>
#include <functional>

#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer_test;

// A small tmpfs of the test's own (root only); `fill` takes up all its space.
struct SmallDisk {
    fs::path path;
    bool mounted = false;
    SmallDisk(const fs::path& where, bool readOnly, bool fill) : path(where) {
        fs::create_directories(path);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted) return;
        std::ofstream(path / "earlier.png") << "an earlier run's frame";
        if (fill) {
            std::ofstream filler(path / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
            }
        }
        if (readOnly) mounted = mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~SmallDisk() {
        if (mounted || fs::exists(path)) umount2(path.c_str(), MNT_DETACH);
    }
};

uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// A small PNG whose header claims width x height: a 1x1 file with its IHDR rewritten (and
// its checksum made right, so only the size is a lie).
void WriteLyingPng(const std::string& path, uint32_t width, uint32_t height) {
    auto image = MakeImage<uint8_t>(1, 1, 4);
    ASSERT_TRUE(WriteImage(path, image));
    std::string bytes = Slurp(path);
    ASSERT_EQ(bytes.substr(12, 4), "IHDR");
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    const uint32_t crc = ~Crc32(reinterpret_cast<const unsigned char*>(bytes.data()) + 12, 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    std::ofstream(path, std::ios::binary) << bytes;
}

// An OpenEXR file written straight through OpenImageIO, with the given channels and windows.
void WriteExr(const std::string& path, const std::vector<std::string>& channels, int dataX, int dataY,
              const std::vector<float>& pixel) {
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out);
    OIIO::ImageSpec imageSpec(4, 4, static_cast<int>(channels.size()), OIIO::TypeDesc::FLOAT);
    imageSpec.channelnames = channels;
    imageSpec.alpha_channel = -1;
    for (size_t c = 0; c < channels.size(); ++c)
        if (channels[c] == "A") imageSpec.alpha_channel = static_cast<int>(c);
    imageSpec.x = dataX;
    imageSpec.y = dataY;
    imageSpec.full_x = 0;
    imageSpec.full_y = 0;
    imageSpec.full_width = 4;
    imageSpec.full_height = 4;
    std::vector<float> data;
    for (int i = 0; i < 16; ++i) data.insert(data.end(), pixel.begin(), pixel.end());
    ASSERT_TRUE(out->open(path, imageSpec) && out->write_image(OIIO::TypeDesc::FLOAT, data.data()) && out->close());
}

bool NoTemporaryFiles(const fs::path& root, std::string& found) {
    for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied))
        if (e.path().filename().string().find(".rodaveda-part-") != std::string::npos) {
            found = e.path().string();
            return false;
        }
    return true;
}

struct Faults : ::testing::Test {
    ScratchDir dir;
};

struct FaultCase {
    const char* name;
    // Prepares the directory and returns the arguments; empty: the case cannot be made here.
    std::function<std::vector<std::string>(const ScratchDir&)> prepare;
    RunLimits limits;
    int code;
    std::vector<const char*> mustSay;
    std::function<void(const ScratchDir&)> check;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimits = false; // the sanitizer reserves terabytes of address space
#else
constexpr bool kAddressSpaceLimits = true;
#endif

TEST_F(Faults, EveryFaultEndsCleanlyWithItsReason) {
    const auto onlyEntries = [](std::vector<std::string> expected) {
        return [expected](const ScratchDir& d) { EXPECT_EQ(d.Entries(), expected); };
    };
    std::vector<std::unique_ptr<SmallDisk>> disks;
    const auto disk = [&](const ScratchDir& d, bool readOnly, bool fill) {
        disks.push_back(std::make_unique<SmallDisk>(d.path / "disk", readOnly, fill));
        return disks.back()->mounted;
    };
    const auto earlierRunOnDisk = [](const ScratchDir& d) {
        EXPECT_EQ(Slurp(d.path / "disk/earlier.png"), "an earlier run's frame");
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d.path / "disk")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_TRUE(names == std::vector<std::string>({"earlier.png", "filler"}) ||
                    names == std::vector<std::string>({"earlier.png"}));
    };
    const std::vector<FaultCase> cases = {
        // ---- writing: the disk fills, a file-size limit, a read-only target ----
        {"full disk, PNG",
         [&](const ScratchDir& d) {
             return disk(d, false, true) ? std::vector<std::string>{"--size", "64x64", "-o", d / "disk/out.png"}
                                         : std::vector<std::string>{};
         },
         {}, 1, {"cannot write", "out.png", "No space left on device"}, earlierRunOnDisk},
        {"full disk, JPEG",
         [&](const ScratchDir& d) {
             return disk(d, false, true) ? std::vector<std::string>{"--size", "64x64", "-o", d / "disk/out.jpg"}
                                         : std::vector<std::string>{};
         },
         {}, 1, {"cannot write", "out.jpg", "No space left on device"}, earlierRunOnDisk},
        {"read-only target",
         [&](const ScratchDir& d) {
             return disk(d, true, false) ? std::vector<std::string>{"--size", "8x8", "-o", d / "disk/earlier.png"}
                                         : std::vector<std::string>{};
         },
         {}, 1, {"earlier.png", "Read-only file system"}, earlierRunOnDisk},
        {"file-size limit, PNG", [](const ScratchDir& d) { return std::vector<std::string>{"--size", "256x256", "-o", d / "out.png"}; },
         {.fileSize = 200}, 1, {"cannot write", "out.png", "File too large"}, onlyEntries({})},
        {"file-size limit, JPEG", [](const ScratchDir& d) { return std::vector<std::string>{"--size", "256x256", "-o", d / "out.jpg"}; },
         {.fileSize = 200}, 1, {"cannot write", "out.jpg", "File too large"}, onlyEntries({})},
        {"file-size limit, EXR", [](const ScratchDir& d) { return std::vector<std::string>{"--size", "64x64", "--bits", "32", "--compression", "none", "-o", d / "out.exr"}; },
         {.fileSize = 4096}, 1, {"cannot write", "out.exr", "File too large"}, onlyEntries({})},

        // ---- files the run was not asked to make ----
        {"a failing re-run keeps the earlier run's frames",
         [](const ScratchDir& d) {
             for (const char* f : {"f.01.png", "f.02.png", "f.03.png"}) std::ofstream(d / f) << "earlier " << f;
             return std::vector<std::string>{"--size", "8x8", "--frames", "1-3", "--fail-host-call", "checkout_output@2=4", "-o", d / "f.##.png"};
         },
         {}, 1, {"frame 2 failed"},
         [](const ScratchDir& d) {
             EXPECT_EQ(d.Entries(), (std::vector<std::string>{"f.01.png", "f.02.png", "f.03.png"}));
             Image<uint8_t> first;
             EXPECT_TRUE(ReadImage(d / "f.01.png", first)) << "frame 1 rendered anew";
             EXPECT_EQ(Slurp(d.path / "f.02.png"), "earlier f.02.png");
             EXPECT_EQ(Slurp(d.path / "f.03.png"), "earlier f.03.png");
         }},
        {"output pattern over the input plate",
         [](const ScratchDir& d) {
             EXPECT_TRUE(WriteImage(d / "plate.0001.png", MakeImage<uint8_t>(8, 8, 4)));
             return std::vector<std::string>{"--input", d / "plate.0001.png", "--frames", "1-2", "-o", d / "plate.####.png"};
         },
         {}, 2, {"would write over the input"}, onlyEntries({"plate.0001.png"})},
        {"output file is the input",
         [](const ScratchDir& d) {
             EXPECT_TRUE(WriteImage(d / "plate.png", MakeImage<uint8_t>(8, 8, 4)));
             return std::vector<std::string>{"--input", d / "plate.png", "-o", d / "./plate.png"};
         },
         {}, 2, {"would write over the input"}, onlyEntries({"plate.png"})},
        {"stale temporary files: a dead process's go, a live one's and another host's stay",
         [](const ScratchDir& d) {
             const pid_t child = fork();
             if (child == 0) _exit(0);
             waitpid(child, nullptr, 0); // its number now names no process
             char host[256] = {};
             gethostname(host, sizeof host - 1);
             std::ofstream(d / (".a.png.rodaveda-part-" + std::to_string(child) + "@" + host)) << "x";
             std::ofstream(d / (".b.png.rodaveda-part-" + std::to_string(getppid()) + "@" + host)) << "x";
             std::ofstream(d / (".c.png.rodaveda-part-" + std::to_string(child) + "@elsewhere")) << "x";
             return std::vector<std::string>{"--size", "8x8", "-o", d / "out.png"};
         },
         {}, 0, {},
         [](const ScratchDir& d) {
             const std::vector<std::string> names = d.Entries();
             ASSERT_EQ(names.size(), 3u);
             EXPECT_EQ(names[0].substr(0, 22), ".b.png.rodaveda-part-" + std::string(1, names[0][21]));
             EXPECT_EQ(names[1].substr(0, 21), ".c.png.rodaveda-part-");
             EXPECT_EQ(names[2], "out.png");
             for (const std::string& n : {names[0], names[1]}) fs::remove(d.path / n); // not ours to leave
         }},

        // ---- resource bombs ----
        {"a small PNG claiming 30000x30000",
         [](const ScratchDir& d) {
             WriteLyingPng(d / "bomb.png", 30000, 30000);
             return std::vector<std::string>{"--input", d / "bomb.png", "-o", d / "out.png"};
         },
         {.addressSpace = kAddressSpaceLimits ? rlim_t{1} << 30 : RLIM_INFINITY}, 1, {"bomb.png", "30000x30000", "the limit is 2048 MB"},
         onlyEntries({"bomb.png"})},
        {"a device as input", [](const ScratchDir& d) { return std::vector<std::string>{"--input", "/dev/zero", "-o", d / "out.png"}; },
         {}, 1, {"/dev/zero", "not a regular file"}, onlyEntries({})},
        {"a device as project", [](const ScratchDir& d) { return std::vector<std::string>{"--project", "/dev/zero", "-o", d / "out.png"}; },
         {}, 2, {"/dev/zero", "not a regular file"}, onlyEntries({})},
        {"four billion frames are never listed in memory",
         [](const ScratchDir& d) {
             return std::vector<std::string>{"--size", "8x8", "--frames", "-2000000000-2000000000", "--fail-host-call", "checkout_output=4", "-o", d / "f.#.png"};
         },
         {.addressSpace = kAddressSpaceLimits ? rlim_t{1} << 30 : RLIM_INFINITY}, 1, {"frame -2000000000 failed"}, onlyEntries({})},
        {"out of memory",
         [](const ScratchDir& d) { return kAddressSpaceLimits ? std::vector<std::string>{"--size", "30000x30000", "--bits", "32", "-o", d / "out.exr"} : std::vector<std::string>{}; },
         {.addressSpace = rlim_t{1} << 30}, 1, {"out of memory"}, onlyEntries({})},

        // ---- inputs that would mean something else ----
        {"a rate too small for the host's time base", [](const ScratchDir& d) { return std::vector<std::string>{"--fps", "0.0004", "--frames", "0-1", "-o", d / "f.#.png"}; },
         {}, 2, {"--fps \"0.0004\""}, onlyEntries({})},
        {"a rate given finer than a thousandth", [](const ScratchDir& d) { return std::vector<std::string>{"--fps", "12.3456", "--frames", "0-1", "-o", d / "f.#.png"}; },
         {}, 2, {"--fps \"12.3456\"", "thousandth"}, onlyEntries({})},
        {"a hexadecimal thread count", [](const ScratchDir& d) { return std::vector<std::string>{"--threads", "0x10", "-o", d / "out.png"}; },
         {}, 2, {"--threads \"0x10\"", "whole number"}, onlyEntries({})},
        {"an exponent as downsample", [](const ScratchDir& d) { return std::vector<std::string>{"--downsample", "1e1", "-o", d / "out.png"}; },
         {}, 2, {"--downsample \"1e1\""}, onlyEntries({})},
        {"a pattern without frames", [](const ScratchDir& d) { return std::vector<std::string>{"--size", "8x8", "-o", d / "out.####.png"}; },
         {}, 2, {"names a sequence", "--frames"}, onlyEntries({})},
        {"a printf pattern that is not %0Nd", [](const ScratchDir& d) { return std::vector<std::string>{"--frames", "1-2", "-o", d / "out.%4d.png"}; },
         {}, 2, {"\"%d\" and \"%0Nd\""}, onlyEntries({})},
        {"the same frame twice", [](const ScratchDir& d) { return std::vector<std::string>{"--frames", "1-5,3", "-o", d / "out.#.png"}; },
         {}, 2, {"frame 3 is listed twice"}, onlyEntries({})},
        {"a shard outside its count", [](const ScratchDir& d) { return std::vector<std::string>{"--frames", "1-5", "--shard", "4/4", "-o", d / "out.#.png"}; },
         {}, 2, {"--shard \"4/4\""}, onlyEntries({})},
        {"a data window other than the display window",
         [](const ScratchDir& d) {
             WriteExr(d / "window.exr", {"R", "G", "B", "A"}, 2, 1, {0.5f, 0.5f, 0.5f, 1.0f});
             return std::vector<std::string>{"--input", d / "window.exr", "-o", d / "out.exr"};
         },
         {}, 1, {"window.exr", "data window", "display window"}, onlyEntries({"window.exr"})},
        {"two channels that are not grey and alpha",
         [](const ScratchDir& d) {
             WriteExr(d / "rg.exr", {"R", "G"}, 0, 0, {0.5f, 0.25f});
             return std::vector<std::string>{"--input", d / "rg.exr", "-o", d / "out.exr"};
         },
         {}, 1, {"rg.exr", "R,G", "grey and alpha"}, onlyEntries({"rg.exr"})},
        {"a fourth channel that is not alpha",
         [](const ScratchDir& d) {
             WriteExr(d / "rgbz.exr", {"R", "G", "B", "Z"}, 0, 0, {0.5f, 0.25f, 0.1f, 7.0f});
             return std::vector<std::string>{"--input", d / "rgbz.exr", "-o", d / "out.exr"};
         },
         {}, 1, {"rgbz.exr", "R,G,B,Z", "alpha"}, onlyEntries({"rgbz.exr"})},
        {"transparent pixels into JPEG",
         [](const ScratchDir& d) { return std::vector<std::string>{"--size", "8x8", "--set", "Blend Mode=None", "--set", "End Opacity=0", "-o", d / "out.jpg"}; },
         {}, 1, {"out.jpg", "transparent pixels", "JPEG holds no alpha"}, onlyEntries({})},
        {"half floats into PNG", [](const ScratchDir& d) { return std::vector<std::string>{"--bits", "16f", "-o", d / "out.png"}; },
         {}, 2, {"16f", "OpenEXR only"}, onlyEntries({})},
        {"a compression the type lacks", [](const ScratchDir& d) { return std::vector<std::string>{"--bits", "32", "--compression", "lzw", "-o", d / "out.exr"}; },
         {}, 2, {"--compression \"lzw\"", "piz"}, onlyEntries({})},
        {"JPEG quality for a PNG", [](const ScratchDir& d) { return std::vector<std::string>{"--jpeg-quality", "80", "-o", d / "out.png"}; },
         {}, 2, {"--jpeg-quality", "JPEG files only"}, onlyEntries({})},

        // ---- messages ----
        {"the output name is checked before the input is decoded",
         [](const ScratchDir& d) {
             std::ofstream(d / "broken.png") << "not a picture";
             return std::vector<std::string>{"--input", d / "broken.png", "-o", d / "out.bmp"};
         },
         {}, 2, {"out.bmp", "unknown file type"}, onlyEntries({"broken.png"})},
        {"a time of 300 digits is not printed in full", [](const ScratchDir& d) { return std::vector<std::string>{"--time", "1e300", "-o", d / "out.png"}; },
         {}, 2, {"--time \"1e300\"", "beyond the host's time range"}, onlyEntries({})},
        {"a non-finite time", [](const ScratchDir& d) { return std::vector<std::string>{"--time", "inf", "-o", d / "out.png"}; },
         {}, 2, {"--time \"inf\""}, onlyEntries({})},
        {"a long number is cut short", [](const ScratchDir& d) { return std::vector<std::string>{"--threads", std::string(300, '9'), "-o", d / "out.png"}; },
         {}, 2, {"--threads \"99999", "...\""}, onlyEntries({})},
    };
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
        SCOPED_TRACE(strsignal(sig));
        const Outcome o = RunRenderer({"--size", "16x16", "-o", dir / "out.png"}, {.signalAtRename = sig});
        EXPECT_EQ(o.code, 128 + sig) << o.err;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{}) << "the temporary file goes with the process";
    }
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        const std::vector<std::string> args = c.prepare(d);
        if (args.empty()) {
            std::printf("[ SKIPPED  ] %s: needs a tmpfs of its own (root) or plain address-space limits\n", c.name);
            disks.clear();
            continue;
        }
        const Outcome o = RunRenderer(args, c.limits);
        EXPECT_EQ(o.code, c.code) << o.err;
        for (const char* text : c.mustSay) EXPECT_NE(o.err.find(text), std::string::npos) << "must say: " << text << "\nstderr: " << o.err;
        // Only the renderer's own lines, one message, no run-away numbers.
        std::istringstream lines(o.err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Run rodaveda-render --help", 0) != 0) {
                EXPECT_EQ(line.rfind("rodaveda-render: ", 0), 0u) << line;
            }
        EXPECT_LT(o.err.size(), 400u) << o.err;
        if (c.check) c.check(d);
        std::string temp;
        EXPECT_TRUE(NoTemporaryFiles(d.path, temp)) << temp;
        disks.clear();
    }
}

} // namespace

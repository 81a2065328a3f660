// rodaveda-render under faults and careless input, one test per case of a table: full disks,
// file-size limits, earlier runs' files, resource bombs, inputs that could be misread, and the
// messages; then signals. After every case: the exit code, what the message must say, no
// temporary file anywhere, only the renderer's own lines on stderr, and what must be on disk.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <functional>

#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer_test;

// A small tmpfs of the test's own (root only); `fill` takes up all its space.
struct SmallDisk {
    // The mount point. The destructor detaches what is mounted here, so the path must stay as the
    // constructor got it.
    fs::path path;
    // True once the disk is as the case asked: mounted and, where wanted, remounted read-only.
    // False makes the case skip, as happens without the right to mount.
    bool mounted = false;
    // The order matters: the earlier frame is written while there is still room, the filler takes
    // the rest, and read-only comes last because nothing could be written after it.
    SmallDisk(const fs::path& where, bool readOnly, bool fill) : path(where) {
        fs::create_directories(path);
        // Mounting takes privileges an ordinary user lacks. A failure is no test failure: it
        // leaves `mounted` false, and the directory stays a plain one with nothing written in it.
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted) return;
        std::ofstream(path / "earlier.png") << "an earlier run's frame";
        if (fill) {
            std::ofstream filler(path / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            // 64 blocks of 4096 bytes are 256 KiB, four times the disk's size, so the stream fails
            // for lack of space well before the count runs out. The count only bounds the loop.
            for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
            }
        }
        // The result replaces `mounted`: if the remount fails the disk is still writable, and a
        // case that needs it read-only must not run on it.
        if (readOnly) mounted = mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~SmallDisk() {
        // The second condition covers a disk that was mounted but whose remount failed, where
        // `mounted` is false again. On a directory that is no mount point the call merely fails,
        // and its result is ignored. MNT_DETACH takes the disk out of the tree even if something
        // still holds a file open on it.
        if (mounted || fs::exists(path)) umount2(path.c_str(), MNT_DETACH);
    }
};

// The bitwise, reflected CRC-32 that PNG uses, without the final inversion: the caller applies ~
// to the result. Passing a previous, uninverted result as `crc` goes on with the same checksum
// over more data.
uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is a mask without a branch: a low bit of 1 gives 0xFFFFFFFF and lets the
        // polynomial through, a low bit of 0 gives 0 and leaves the plain shift.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// A small PNG whose header claims width x height: a 1x1 file with its IHDR rewritten (and
// its checksum made right, so only the size is a lie).
void WriteLyingPng(const std::string& path, uint32_t width, uint32_t height) {
    // Starting from a file the image library wrote keeps everything but the header's size valid.
    // ASSERT_* leaves only this function, which must return void for it; the calling case goes on
    // with the failure recorded.
    auto image = MakeImage<uint8_t>(1, 1, 4);
    ASSERT_TRUE(WriteImage(path, image));
    std::string bytes = Slurp(path);
    // A PNG opens with 8 signature bytes and the first chunk's 4-byte length, so the chunk's type
    // stands at 12 and its data starts at 16. The fixed offsets below rest on this.
    ASSERT_EQ(bytes.substr(12, 4), "IHDR");
    // Both sizes are big-endian, the width in bytes 16 to 19 and the height in 20 to 23. For 30000
    // (0x7530) the shifts 24, 16, 8 and 0 give 00 00 75 30.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12. Were it left as it was, a decoder could refuse the file for the checksum and
    // never reach the size.
    const uint32_t crc = ~Crc32(reinterpret_cast<const unsigned char*>(bytes.data()) + 12, 17);
    // The checksum follows the 13 data bytes, at 16 + 13 = 29, big-endian as well.
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    std::ofstream(path, std::ios::binary) << bytes;
}

// An OpenEXR file written straight through OpenImageIO, with the given channels and windows.
void WriteExr(const std::string& path, const std::vector<std::string>& channels, int dataX, int dataY,
              const std::vector<float>& pixel) {
    // The writer is chosen by the path's extension, so `path` has to end in .exr.
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out);
    OIIO::ImageSpec imageSpec(4, 4, static_cast<int>(channels.size()), OIIO::TypeDesc::FLOAT);
    imageSpec.channelnames = channels;
    // The constructor above presumes that the fourth of four channels is alpha. Clearing that and
    // setting it only for a channel named "A" keeps R,G,B,Z from being declared as having one.
    imageSpec.alpha_channel = -1;
    for (size_t c = 0; c < channels.size(); ++c)
        if (channels[c] == "A") imageSpec.alpha_channel = static_cast<int>(c);
    // The data window starts at dataX, dataY while the display window stays 4x4 at the origin;
    // with 0, 0 the two coincide.
    imageSpec.x = dataX;
    imageSpec.y = dataY;
    imageSpec.full_x = 0;
    imageSpec.full_y = 0;
    imageSpec.full_width = 4;
    imageSpec.full_height = 4;
    std::vector<float> data;
    // Each of the 16 pixels is the same, so `pixel` must hold exactly one value per channel: two
    // channels give 32 floats. A shorter one would let write_image read past the buffer.
    for (int i = 0; i < 16; ++i) data.insert(data.end(), pixel.begin(), pixel.end());
    // close() is part of the check because data may reach the file only then, and a failure there
    // would leave a broken input for the case.
    ASSERT_TRUE(out->open(path, imageSpec) && out->write_image(OIIO::TypeDesc::FLOAT, data.data()) && out->close());
}

// Looks through all levels below `root`, a small disk mounted there included. The marker may stand
// anywhere in a name, since the output's own name comes before it. Stops at the first match and
// hands its path back in `found` for the failure message.
bool NoTemporaryFiles(const fs::path& root, std::string& found) {
    for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied))
        if (e.path().filename().string().find(".rodaveda-part-") != std::string::npos) {
            found = e.path().string();
            return false;
        }
    return true;
}

// One case's folder, the small disk it mounted there, and names it expects to find.
struct FaultScene {
    // Declared before `disk` on purpose: members are destroyed in reverse order, so the small disk
    // is detached before the folder that holds its mount point goes.
    ScratchDir dir;
    // Null unless the case calls Disk().
    std::unique_ptr<SmallDisk> disk;
    // For names known only once `prepare` has run, such as those with a process number in them;
    // `check` reads them back. OnlyEntries serves where the names are fixed.
    std::vector<std::string> expected;
    // False means the disk could not be set up. The case then returns no arguments, which the test
    // takes as the sign to skip.
    bool Disk(bool readOnly, bool fill) {
        disk = std::make_unique<SmallDisk>(dir.path / "disk", readOnly, fill);
        return disk->mounted;
    }
    std::string operator/(const std::string& name) const { return dir / name; }
};

// One row of the table, filled by position, so the order of the fields is the order of the values
// in each row.
struct FaultCase {
    // Also the source of the test's name through CaseName, so two rows must still differ once
    // punctuation and spaces are gone.
    const char* name;
    // Prepares the folder and returns the arguments; empty: the case needs a tmpfs of its own.
    std::function<std::vector<std::string>(FaultScene&)> prepare;
    // What the run is held to; {} leaves the defaults. The out-of-memory case shows the scale:
    // 30000 x 30000 pixels of 16 bytes are 14.4 GB, against an address space of 1 GiB.
    RunLimits limits;
    // 2 where the same command would meet the same refusal again, 1 where the machine or the host
    // failed during the work.
    int code;
    // Each text is looked for by itself anywhere in stderr, so their order here does not matter.
    // An empty list asks for nothing.
    std::vector<const char*> mustSay;
    std::function<void(const FaultScene&)> check;
};

// Shown by its name when a case fails.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// An address-space limit, taken by the renderer built without sanitizers: their shadow memory
// alone reserves terabytes.
constexpr RunLimits kOneGigabyte = {.addressSpace = rlim_t{1} << 30, .unsanitized = true};

// The list is captured by value because the returned function lives in the table long after this
// call. The comparison is exact, so one extra file fails it, and an empty list means the folder
// must be empty.
std::function<void(const FaultScene&)> OnlyEntries(std::vector<std::string> expected) {
    return [expected](const FaultScene& s) { EXPECT_EQ(s.dir.Entries(), expected); };
}

// For the cases on a small disk: the earlier frame is unchanged to the byte and no new name has
// appeared, neither an output nor a part of one.
void EarlierRunOnDisk(const FaultScene& s) {
    EXPECT_EQ(Slurp(s.dir.path / "disk/earlier.png"), "an earlier run's frame");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(s.dir.path / "disk")) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    // The filler is there in the full-disk cases and absent in the read-only one; both may use
    // this check.
    EXPECT_TRUE(names == std::vector<std::string>({"earlier.png", "filler"}) ||
                names == std::vector<std::string>({"earlier.png"}));
}

// The `prepare` functions run inside the test, not when the table is built, so nothing touches the
// disk for a case that is filtered out.
const std::vector<FaultCase> kCases = {
    // ---- writing: the disk fills, a file-size limit, a read-only target ----
    {"full disk, PNG",
     [](FaultScene& d) {
         return d.Disk(false, true) ? std::vector<std::string>{"--size", "64x64", "-o", d / "disk/out.png"}
                                     : std::vector<std::string>{};
     },
     {}, 1, {"cannot write", "out.png", "No space left on device"}, EarlierRunOnDisk},
    {"full disk, JPEG",
     [](FaultScene& d) {
         return d.Disk(false, true) ? std::vector<std::string>{"--size", "64x64", "-o", d / "disk/out.jpg"}
                                     : std::vector<std::string>{};
     },
     {}, 1, {"cannot write", "out.jpg", "No space left on device"}, EarlierRunOnDisk},
    {"read-only target",
     [](FaultScene& d) {
         // The target is the earlier frame itself, which exists and can be read. The run must
         // still refuse it and leave its bytes alone, with 2 because a second try would meet the
         // same disk.
         return d.Disk(true, false) ? std::vector<std::string>{"--size", "8x8", "-o", d / "disk/earlier.png"}
                                     : std::vector<std::string>{};
     },
     {}, 2, {"earlier.png", "Read-only file system"}, EarlierRunOnDisk},
    {"file-size limit, PNG", [](FaultScene& d) { return std::vector<std::string>{"--size", "256x256", "-o", d / "out.png"}; },
     {.fileSize = 200}, 1, {"cannot write", "out.png", "File too large"}, OnlyEntries({})},
    {"file-size limit, JPEG", [](FaultScene& d) { return std::vector<std::string>{"--size", "256x256", "-o", d / "out.jpg"}; },
     {.fileSize = 200}, 1, {"cannot write", "out.jpg", "File too large"}, OnlyEntries({})},
    {"file-size limit, EXR", [](FaultScene& d) { return std::vector<std::string>{"--size", "64x64", "--bits", "32", "--compression", "none", "-o", d / "out.exr"}; },
     {.fileSize = 4096}, 1, {"cannot write", "out.exr", "File too large"}, OnlyEntries({})},

    // ---- files the run was not asked to make ----
    {"a failing re-run keeps the earlier run's frames",
     [](FaultScene& d) {
         // Each earlier file holds its own name, so the check can tell an untouched frame from one
         // that was replaced or mixed up with another. The host call is made to fail at frame 2,
         // after frame 1 is done and before frame 3.
         for (const char* f : {"f.01.png", "f.02.png", "f.03.png"}) std::ofstream(d / f) << "earlier " << f;
         return std::vector<std::string>{"--size", "8x8", "--frames", "1-3", "--fail-host-call", "checkout_output@2=4", "-o", d / "f.##.png"};
     },
     {}, 1, {"frame 2 failed"},
     [](const FaultScene& d) {
         EXPECT_EQ(d.dir.Entries(), (std::vector<std::string>{"f.01.png", "f.02.png", "f.03.png"}));
         Image<uint8_t> first;
         // The earlier content was plain text, so a file that decodes as an image can only be the
         // new frame.
         EXPECT_TRUE(ReadImage(d / "f.01.png", first)) << "frame 1 rendered anew";
         EXPECT_EQ(Slurp(d.dir.path / "f.02.png"), "earlier f.02.png");
         EXPECT_EQ(Slurp(d.dir.path / "f.03.png"), "earlier f.03.png");
     }},
    {"output pattern over the input plate",
     [](FaultScene& d) {
         // For frame 1 the pattern's four digits give plate.0001.png, the input itself.
         EXPECT_TRUE(WriteImage(d / "plate.0001.png", MakeImage<uint8_t>(8, 8, 4)));
         return std::vector<std::string>{"--input", d / "plate.0001.png", "--frames", "1-2", "-o", d / "plate.####.png"};
     },
     {}, 2, {"would write over the input"}, OnlyEntries({"plate.0001.png"})},
    {"output pattern over a later frame of the input plate",
     [](FaultScene& d) {
         // The clash comes only at the fourth of six frames, yet the folder must hold nothing but
         // the plate afterwards: the whole sequence has to be compared before frame 1 is written.
         EXPECT_TRUE(WriteImage(d / "plate.0004.png", MakeImage<uint8_t>(8, 8, 4)));
         return std::vector<std::string>{"--input", d / "plate.0004.png", "--frames", "1-6", "-o", d / "plate.####.png"};
     },
     {}, 2, {"would write over the input"}, OnlyEntries({"plate.0004.png"})},
    {"output file is the input",
     [](FaultScene& d) {
         EXPECT_TRUE(WriteImage(d / "plate.png", MakeImage<uint8_t>(8, 8, 4)));
         // The same file under another spelling: comparing the two arguments as text would find
         // them different.
         return std::vector<std::string>{"--input", d / "plate.png", "-o", d / "./plate.png"};
     },
     {}, 2, {"would write over the input"}, OnlyEntries({"plate.png"})},
    {"temporary files named by a process number are never judged by it: all stay",
     [](FaultScene& d) {
         const pid_t child = fork();
         // _exit ends the child without running the exit handlers or flushing the stream buffers
         // it copied from the test program.
         if (child == 0) _exit(0);
         waitpid(child, nullptr, 0); // its number now names no process
         // gethostname need not end a name it cuts short; the zeroed array and the one byte held
         // back make sure a terminator is there.
         char host[256] = {};
         gethostname(host, sizeof host - 1);
         // Three kinds of leftover: here a process that is running, this test itself; next the
         // ended child's number under another host's name; and below it the same number under this
         // host's name.
         const std::string live = ".b.png.rodaveda-part-" + std::to_string(getpid()) + "@" + host;
         const std::string elsewhere = ".c.png.rodaveda-part-" + std::to_string(child) + "@elsewhere";
         // A number may name a process of another PID namespace under this host name: only a
         // free lock shows a leftover is nobody's, and these names carry none.
         const std::string dead = ".a.png.rodaveda-part-" + std::to_string(child) + "@" + host;
         std::ofstream(d / dead) << "x";
         std::ofstream(d / live) << "x";
         std::ofstream(d / elsewhere) << "x";
         // Written in sorted order, .a, .b, .c and then out.png, because the check compares whole
         // lists.
         d.expected = {dead, live, elsewhere, "out.png"};
         return std::vector<std::string>{"--size", "8x8", "-o", d / "out.png"};
     },
     {}, 0, {},
     [](const FaultScene& d) {
         EXPECT_EQ(d.dir.Entries(), d.expected);
         // This must happen within `check`: the test looks for temporary files right after it and
         // would take these planted ones for the renderer's.
         for (const std::string& n : d.expected) fs::remove(d.dir.path / n); // not ours to leave
     }},

    // ---- resource bombs ----
    {"a small PNG claiming 30000x30000",
     [](FaultScene& d) {
         // At four bytes a pixel the claimed size is 3.6 billion bytes, above the 2048 MB the
         // message names. Exit code 2 with that message, under 1 GiB of address space, shows the
         // refusal came from the header and not from a failed allocation.
         WriteLyingPng(d / "bomb.png", 30000, 30000);
         return std::vector<std::string>{"--input", d / "bomb.png", "-o", d / "out.png"};
     },
     kOneGigabyte, 2, {"bomb.png", "30000x30000", "the limit is 2048 MB"},
     OnlyEntries({"bomb.png"})},
    {"a device as input", [](FaultScene& d) { return std::vector<std::string>{"--input", "/dev/zero", "-o", d / "out.png"}; },
     {}, 2, {"/dev/zero", "not a regular file"}, OnlyEntries({})},
    {"a device as project", [](FaultScene& d) { return std::vector<std::string>{"--project", "/dev/zero", "-o", d / "out.png"}; },
     {}, 2, {"/dev/zero", "not a regular file"}, OnlyEntries({})},
    {"four billion frames are never listed in memory",
     [](FaultScene& d) {
         // The first minus is a sign, the second separates the range: 4,000,000,001 frames. At
         // even four bytes each a list would need 16 GB. The failing host call ends the run at the
         // first frame, so the case stays short.
         return std::vector<std::string>{"--size", "8x8", "--frames", "-2000000000-2000000000", "--fail-host-call", "checkout_output=4", "-o", d / "f.#.png"};
     },
     kOneGigabyte, 1, {"frame -2000000000 failed"}, OnlyEntries({})},
    {"out of memory",
     [](FaultScene& d) { return std::vector<std::string>{"--size", "30000x30000", "--bits", "32", "-o", d / "out.exr"}; },
     kOneGigabyte, 1, {"out of memory"}, OnlyEntries({})},

    // ---- inputs that would mean something else ----
    {"a rate too small for the host's time base", [](FaultScene& d) { return std::vector<std::string>{"--fps", "0.0004", "--frames", "0-1", "-o", d / "f.#.png"}; },
     {}, 2, {"--fps \"0.0004\""}, OnlyEntries({})},
    {"a rate given finer than a thousandth", [](FaultScene& d) { return std::vector<std::string>{"--fps", "12.3456", "--frames", "0-1", "-o", d / "f.#.png"}; },
     {}, 2, {"--fps \"12.3456\"", "thousandth"}, OnlyEntries({})},
    {"a hexadecimal thread count", [](FaultScene& d) { return std::vector<std::string>{"--threads", "0x10", "-o", d / "out.png"}; },
     {}, 2, {"--threads \"0x10\"", "whole number"}, OnlyEntries({})},
    {"an exponent as downsample", [](FaultScene& d) { return std::vector<std::string>{"--downsample", "1e1", "-o", d / "out.png"}; },
     {}, 2, {"--downsample \"1e1\""}, OnlyEntries({})},
    {"a pattern without frames", [](FaultScene& d) { return std::vector<std::string>{"--size", "8x8", "-o", d / "out.####.png"}; },
     {}, 2, {"names a sequence", "--frames"}, OnlyEntries({})},
    {"a printf pattern that is not %0Nd", [](FaultScene& d) { return std::vector<std::string>{"--frames", "1-2", "-o", d / "out.%4d.png"}; },
     {}, 2, {"\"%d\" and \"%0Nd\""}, OnlyEntries({})},
    {"the same frame twice", [](FaultScene& d) { return std::vector<std::string>{"--frames", "1-5,3", "-o", d / "out.#.png"}; },
     {}, 2, {"frame 3 is listed twice"}, OnlyEntries({})},
    {"a shard outside its count", [](FaultScene& d) { return std::vector<std::string>{"--frames", "1-5", "--shard", "4/4", "-o", d / "out.#.png"}; },
     {}, 2, {"--shard \"4/4\""}, OnlyEntries({})},
    {"two channels that are not grey and alpha",
     [](FaultScene& d) {
         // Taken by their number alone, two channels could pass for grey and alpha; the names say
         // otherwise, and the message must quote them.
         WriteExr(d / "rg.exr", {"R", "G"}, 0, 0, {0.5f, 0.25f});
         return std::vector<std::string>{"--input", d / "rg.exr", "-o", d / "out.exr"};
     },
     {}, 2, {"rg.exr", "R,G", "grey and alpha"}, OnlyEntries({"rg.exr"})},
    {"a fourth channel that is not alpha",
     [](FaultScene& d) {
         // Z holds 7.0, a value that would make no sense as opacity if the fourth channel were
         // taken for alpha by its position.
         WriteExr(d / "rgbz.exr", {"R", "G", "B", "Z"}, 0, 0, {0.5f, 0.25f, 0.1f, 7.0f});
         return std::vector<std::string>{"--input", d / "rgbz.exr", "-o", d / "out.exr"};
     },
     {}, 2, {"rgbz.exr", "R,G,B,Z", "alpha"}, OnlyEntries({"rgbz.exr"})},
    {"transparent pixels into JPEG",
     [](FaultScene& d) { return std::vector<std::string>{"--size", "8x8", "--set", "Blend Mode=None", "--set", "End Opacity=0", "-o", d / "out.jpg"}; },
     {}, 2, {"out.jpg", "transparent pixels", "JPEG holds no alpha"}, OnlyEntries({})},
    {"half floats into PNG", [](FaultScene& d) { return std::vector<std::string>{"--bits", "16f", "-o", d / "out.png"}; },
     {}, 2, {"16f", "OpenEXR only"}, OnlyEntries({})},
    {"a compression the type lacks", [](FaultScene& d) { return std::vector<std::string>{"--bits", "32", "--compression", "lzw", "-o", d / "out.exr"}; },
     {}, 2, {"--compression \"lzw\"", "piz"}, OnlyEntries({})},
    {"JPEG quality for a PNG", [](FaultScene& d) { return std::vector<std::string>{"--jpeg-quality", "80", "-o", d / "out.png"}; },
     {}, 2, {"--jpeg-quality", "JPEG files only"}, OnlyEntries({})},

    // ---- messages ----
    {"the output name is checked before the input is decoded",
     [](FaultScene& d) {
         // The input is broken as well, so the message tells which check came first: it must be
         // about out.bmp, not about the picture.
         std::ofstream(d / "broken.png") << "not a picture";
         return std::vector<std::string>{"--input", d / "broken.png", "-o", d / "out.bmp"};
     },
     {}, 2, {"out.bmp", "unknown file type"}, OnlyEntries({"broken.png"})},
    {"a time of 300 digits is not printed in full", [](FaultScene& d) { return std::vector<std::string>{"--time", "1e300", "-o", d / "out.png"}; },
     {}, 2, {"--time \"1e300\"", "beyond the host's time range"}, OnlyEntries({})},
    {"a non-finite time", [](FaultScene& d) { return std::vector<std::string>{"--time", "inf", "-o", d / "out.png"}; },
     {}, 2, {"--time \"inf\""}, OnlyEntries({})},
    {"a long number is cut short", [](FaultScene& d) { return std::vector<std::string>{"--threads", std::string(300, '9'), "-o", d / "out.png"}; },
     {}, 2, {"--threads \"99999", "...\""}, OnlyEntries({})},
};

// A test name from a case's words: "full disk, PNG" -> FullDiskPNG.
std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    // Test names may hold only letters, digits and underscores. Other characters are dropped and
    // the next letter is raised, so "file-size limit, PNG" becomes FileSizeLimitPNG.
    std::string name;
    bool wordStart = true;
    for (const char* c = info.param.name; *c != 0; ++c) {
        // The cast matters because isalnum and toupper are undefined for negative values, which a
        // plain char can hold.
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
            wordStart = true;
            continue;
        }
        // Letters inside a word keep their case, which leaves PNG as it is; a digit at a word's
        // start passes through toupper unchanged.
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        wordStart = false;
    }
    return name;
}

struct Faults : ::testing::TestWithParam<FaultCase> {};

// Each fault ends with its exit code and reason, one message of the renderer's own, no temporary
// file anywhere, and on disk what must be there.
TEST_P(Faults, EndsCleanlyWithItsReason) {
    const FaultCase& c = GetParam();
    // Lives until the end of the test, so the folder and its disk are still there for every check
    // below.
    FaultScene scene;
    const std::vector<std::string> args = c.prepare(scene);
    // Before the renderer is started: without its disk the case would prove nothing.
    if (args.empty()) GTEST_SKIP() << "needs a tmpfs of its own (root)";
    const Outcome o = RunRenderer(args, c.limits);
    EXPECT_EQ(o.code, c.code) << o.err;
    for (const char* text : c.mustSay) EXPECT_NE(o.err.find(text), std::string::npos) << "must say: " << text << "\nstderr: " << o.err;
    std::istringstream lines(o.err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Run rodaveda-render --help", 0) != 0) {
            EXPECT_EQ(line.rfind("rodaveda-render: ", 0), 0u) << line;
        }
    // All lines counted together, which keeps the message short even when an argument runs to 300
    // characters.
    EXPECT_LT(o.err.size(), 400u) << o.err;
    // Comes before the search for temporary files, because one case removes its planted ones here.
    if (c.check) c.check(scene);
    std::string temp;
    EXPECT_TRUE(NoTemporaryFiles(scene.dir.path, temp)) << temp;
}

INSTANTIATE_TEST_SUITE_P(Renderer, Faults, ::testing::ValuesIn(kCases), CaseName);

// Any signal that can be caught, arriving while a finished frame waits under its temporary
// name, ends the run with the signal's code and takes the temporary file with it.
struct Signals : ::testing::TestWithParam<int> {};

TEST_P(Signals, TakeTheTemporaryFileWithTheProcess) {
    ScratchDir dir;
    // The signal arrives at the rename, when the frame is complete but does not yet bear its final
    // name.
    const Outcome o = RunRenderer({"--size", "16x16", "-o", dir / "out.png"}, {.signalAtRename = GetParam()});
    // The shell's convention for a death by signal: SIGINT (2) gives 130, SIGTERM (15) gives 143.
    EXPECT_EQ(o.code, 128 + GetParam()) << o.err;
    // Empty rather than holding out.png: the signal came before the rename, so neither name may be
    // left.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// SIGKILL and SIGSTOP are not in the list because no process can catch them. Each test is named by
// the signal's abbreviation, such as INT.
INSTANTIATE_TEST_SUITE_P(Renderer, Signals,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU),
                         [](const ::testing::TestParamInfo<int>& signal) { return std::string(sigabbrev_np(signal.param)); });

} // namespace

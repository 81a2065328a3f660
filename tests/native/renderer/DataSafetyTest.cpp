// rodaveda-render never loses a file: every output against every input and every other output
// (by name, through a symlink, through a hard link), every kind of path that is not a regular
// file, standard output, every option given an empty value, and temporary files that two
// renderers sharing a host name cannot mistake for each other's. Each row runs the built program
// as a user does and then looks at what is on disk.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <cstring>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer_test;

constexpr char kEarlier[] = "an earlier file, not to be lost";

// Runs the renderer with its standard output going to `stdoutPath` (a device, for instance).
int RunWithStdout(const std::vector<std::string>& args, const std::string& stdoutPath) {
    std::vector<std::string> all = {RODAVEDA_RENDER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(stdoutPath.c_str(), O_WRONLY);
        const int null = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool IsPng(const std::string& bytes) { return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

bool HasTemporary(const ScratchDir& d) {
    for (const std::string& n : d.Entries())
        if (n.find(".rodaveda-part-") != std::string::npos) return true;
    return false;
}

// ---- every output against every other output ------------------------------------------------

TEST(DataSafety, NoTwoOutputsShareAFile) {
    // Pairs of output kinds naming one file, given by the same name, by a symlink to it or by a
    // hard link to it (the file then exists already): refused before anything is written.
    struct Pair {
        const char* aOption;
        const char* aName;
        const char* bOption;
        const char* bName;   // the file the first writes too, as the second names it
        bool sequence;       // --frames 1-2
        const char* written; // the file both would write
    };
    const std::vector<Pair> pairs = {
        {"-o", "x.png", "--overlay", "x.png", false, "x.png"},
        {"-o", "x.png", "--save-project", "x.png", false, "x.png"},
        {"--overlay", "x.json", "--save-project", "x.json", false, "x.json"},
        {"-o", "x.####.png", "--overlay", "x.####.png", true, "x.0001.png"},
        {"-o", "x.####.png", "--save-project", "x.0002.png", true, "x.0002.png"},
        {"--overlay", "x.##.json", "--save-project", "x.01.json", true, "x.01.json"},
        {"-o", "x.%02d.png", "--overlay", "x.##.png", true, "x.01.png"},
    };
    enum class Link { SameName, Symlink, HardLink };
    for (const Pair& p : pairs) {
        for (Link link : {Link::SameName, Link::Symlink, Link::HardLink}) {
            const bool bSequence = std::strchr(p.bName, '#') != nullptr;
            if (link != Link::SameName && bSequence) continue; // a link has a plain name
            SCOPED_TRACE(std::string(p.aOption) + " " + p.aName + " / " + p.bOption + " " + p.bName + " link " +
                         std::to_string(static_cast<int>(link)));
            ScratchDir d;
            std::string bArg = d / p.bName;
            if (link != Link::SameName) {
                std::ofstream(d / p.written) << kEarlier;
                bArg = d / ("other" + fs::path(p.bName).extension().string());
                if (link == Link::Symlink) fs::create_symlink(p.written, bArg);
                else fs::create_hard_link(d / p.written, bArg);
            }
            std::vector<std::string> args = {"--size", "8x8", p.aOption, d / p.aName, p.bOption, bArg};
            if (p.sequence) args.insert(args.end(), {"--frames", "1-2"});
            const std::vector<std::string> before = d.Entries();
            const Outcome o = RunRenderer(args);
            EXPECT_EQ(o.code, 2) << o.err;
            EXPECT_NE(o.err.find(std::string(p.aOption) + " \""), std::string::npos) << o.err;
            EXPECT_NE(o.err.find(std::string(p.bOption) + " \""), std::string::npos) << o.err;
            EXPECT_EQ(d.Entries(), before) << "nothing written";
            if (link != Link::SameName) {
                EXPECT_EQ(Slurp(d.path / p.written), kEarlier);
            }
        }
    }
}

// Sequences meet exactly where they write one name, whichever frames: "x.#.png" and "x.##.png"
// both write "x.10.png" for frame 10, and never meet over frames 1 to 9 ("x.1" / "x.01").
TEST(DataSafety, SequencesClashOnlyWhereTheyWriteOneName) {
    struct Row {
        const char* frames;
        const char* a;
        const char* b;
        int code;
        const char* says;
    };
    const Row rows[] = {
        {"1-9", "x.#.png", "x.##.png", 0, ""},
        {"8-12", "x.#.png", "x.##.png", 2, "at frame 10 (\""},
        {"1-3", "x.####.png", "x.%04d.png", 2, "at frame 1 (\""},
        {"1-3", "y.####.png", "x.####.png", 0, ""},
        {"1-3", "x1#.png", "x#.png", 0, ""},      // "x11.png" is frame 11 of the second, not listed
        {"1-20x10", "x1#.png", "x#.png", 2, ""}, // frame 1 of the first, 11 of the second: "x11.png"
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.frames) + " " + r.a + " " + r.b);
        ScratchDir d;
        const Outcome o = RunRenderer({"--size", "4x4", "--frames", r.frames, "-o", d / r.a, "--overlay", d / r.b});
        EXPECT_EQ(o.code, r.code) << o.err;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
        if (r.code == 2) {
            EXPECT_TRUE(d.Entries().empty());
        }
    }
}

// Standard output is one output too: two options streaming there, or one streaming and one
// printing, would mix. (Progress lines make way: they go to standard error then.)
TEST(DataSafety, StandardOutputTakesOneStream) {
    ScratchDir d;
    const std::vector<std::vector<std::string>> rows = {
        {"-o", "-", "--save-project", "-"},
        {"-o", "-", "--controls"},
        {"--save-project", "-", "--controls=json"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"--size", "8x8"};
        args.insert(args.end(), row.begin(), row.end());
        const Outcome o = RunRenderer(args);
        EXPECT_EQ(o.code, 2) << row[0] << " " << row[2];
        EXPECT_NE(o.err.find("standard output"), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty());
    }
}

// ---- every input kind against every output kind ---------------------------------------------

TEST(DataSafety, NoOutputWritesOverAnInput) {
    ScratchDir d;
    // The inputs: a plate, a project file, a rendered frame read as a project.
    ASSERT_EQ(RunRenderer({"--size", "8x8", "-o", d / "frame.png"}).code, 0);
    ASSERT_EQ(RunRenderer({"--size", "8x8", "--save-project", d / "look.json"}).code, 0);
    ASSERT_TRUE(WriteImage(d / "plate.png", MakeImage<uint8_t>(8, 8, 4)));
    struct Input {
        const char* option;
        const char* file;
    };
    const Input inputs[] = {{"--input", "plate.png"}, {"--project", "look.json"}, {"--project", "frame.png"}};
    struct Output {
        const char* option;
        const char* ext; // what the option needs, for a link's name
        bool sequence;
    };
    const Output outputs[] = {{"-o", ".png", false}, {"-o", ".png", true}, {"--overlay", ".png", false},
                              {"--overlay", ".json", true}, {"--save-project", ".json", false}};
    enum class Link { SameName, Symlink, HardLink };
    for (const Input& in : inputs) {
        const std::string inExt = fs::path(in.file).extension().string();
        for (const Output& out : outputs) {
            for (Link link : {Link::SameName, Link::Symlink, Link::HardLink}) {
                SCOPED_TRACE(std::string(in.option) + " " + in.file + " / " + out.option + out.ext +
                             (out.sequence ? " sequence" : "") + " link " + std::to_string(static_cast<int>(link)));
                const std::string original = Slurp(d.path / in.file);
                // The name the output is given: the input's own, or a link to it.
                std::string name;
                if (link == Link::SameName) {
                    if (inExt != out.ext && std::string(out.option) != "--save-project") continue; // no such name
                    if (out.sequence) continue; // a pattern cannot be the input's own name; the links cover it
                    name = in.file;
                } else {
                    name = std::string("link.0001") + out.ext;
                    if (link == Link::Symlink) fs::create_symlink(in.file, d.path / name);
                    else fs::create_hard_link(d.path / in.file, d.path / name);
                }
                const std::string arg = out.sequence ? d / (std::string("link.####") + out.ext) : d / name;
                std::vector<std::string> args = {in.option, d / in.file};
                if (std::string(in.option) != "--input") args.insert(args.end(), {"--size", "8x8"});
                if (out.sequence) args.insert(args.end(), {"--frames", "1-2"});
                args.insert(args.end(), {out.option, arg});
                const std::vector<std::string> before = d.Entries();
                const Outcome o = RunRenderer(args);
                EXPECT_EQ(o.code, 2) << o.err;
                EXPECT_NE(o.err.find("would write over the input (" + std::string(in.option) + " \""), std::string::npos)
                    << o.err;
                EXPECT_EQ(d.Entries(), before);
                EXPECT_EQ(Slurp(d.path / in.file), original) << "the input is untouched";
                if (link == Link::Symlink) {
                    EXPECT_TRUE(fs::is_symlink(d.path / name));
                }
                if (link != Link::SameName) fs::remove(d.path / name);
            }
        }
    }
}

// ---- paths that are not regular files ------------------------------------------------------

TEST(DataSafety, PathsThatAreNotRegularFilesAreNeverReplaced) {
    const bool root = geteuid() == 0;
    struct Output {
        const char* option;
        const char* ext;
    };
    const Output outputs[] = {{"-o", ".png"}, {"--overlay", ".json"}, {"--save-project", ".json"}};
    for (const Output& out : outputs) {
        SCOPED_TRACE(out.option);
        ScratchDir d;
        const auto run = [&](const std::string& path) { return RunRenderer({"--size", "8x8", out.option, path}); };

        // A character device is written to, and stays the device.
        {
            struct stat before {};
            ASSERT_EQ(stat("/dev/null", &before), 0);
            // /dev/null has no extension; a symlink with one reaches it.
            fs::create_symlink("/dev/null", d.path / (std::string("null") + out.ext));
            const Outcome o = run(d / (std::string("null") + out.ext));
            EXPECT_EQ(o.code, 0) << o.err;
            struct stat after {};
            ASSERT_EQ(stat("/dev/null", &after), 0);
            EXPECT_TRUE(S_ISCHR(after.st_mode));
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            EXPECT_TRUE(fs::is_symlink(d.path / (std::string("null") + out.ext)));
        }
        // A FIFO is written to: a reader gets the whole file; the FIFO stays.
        {
            const std::string fifo = d / (std::string("pipe") + out.ext);
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            std::string received;
            std::thread reader([&] { received = Slurp(fifo); });
            const Outcome o = run(fifo);
            reader.join();
            EXPECT_EQ(o.code, 0) << o.err;
            struct stat st {};
            ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            if (std::string(out.ext) == ".png") EXPECT_TRUE(IsPng(received));
            else EXPECT_TRUE(nlohmann::json::accept(received));
        }
        // A symlink keeps pointing where it did; the file it names is replaced in its own folder.
        {
            fs::create_directory(d.path / "elsewhere");
            const std::string target = d / (std::string("elsewhere/real") + out.ext);
            std::ofstream(target) << kEarlier;
            fs::create_symlink(target, d.path / (std::string("link") + out.ext));
            const Outcome o = run(d / (std::string("link") + out.ext));
            EXPECT_EQ(o.code, 0) << o.err;
            EXPECT_TRUE(fs::is_symlink(d.path / (std::string("link") + out.ext)));
            EXPECT_EQ(fs::read_symlink(d.path / (std::string("link") + out.ext)).string(), target);
            EXPECT_NE(Slurp(target), kEarlier) << "the file the link names was written";
            // A dangling link: the file it names is made.
            fs::create_symlink("elsewhere/made" + std::string(out.ext), d.path / (std::string("dangling") + out.ext));
            EXPECT_EQ(run(d / (std::string("dangling") + out.ext)).code, 0);
            EXPECT_TRUE(fs::is_regular_file(d.path / (std::string("elsewhere/made") + out.ext)));
            EXPECT_TRUE(fs::is_symlink(d.path / (std::string("dangling") + out.ext)));
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(d.path / "elsewhere"))
                EXPECT_EQ(e.path().filename().string().find(".rodaveda-part-"), std::string::npos);
        }
        // Refused before anything is written: a folder, a socket, a block device, a symlink loop.
        {
            fs::create_directory(d.path / (std::string("folder") + out.ext));
            std::vector<std::string> refused = {std::string("folder") + out.ext};
            const std::string sock = d / (std::string("sock") + out.ext);
            const int s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            if (sock.size() < sizeof addr.sun_path) {
                std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
                if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) refused.push_back(std::string("sock") + out.ext);
            }
            // A block device of a major number no driver serves: never opened, but refused all the same.
            const std::string block = d / (std::string("block") + out.ext);
            if (root && mknod(block.c_str(), S_IFBLK | 0600, makedev(240, 0)) == 0) refused.push_back(std::string("block") + out.ext);
            fs::create_symlink(std::string("loop") + out.ext, d.path / (std::string("loop") + out.ext));
            refused.push_back(std::string("loop") + out.ext);
            for (const std::string& name : refused) {
                const std::vector<std::string> before = d.Entries();
                const Outcome o = run(d / name);
                EXPECT_EQ(o.code, 2) << name << ": " << o.err;
                EXPECT_NE(o.err.find(name), std::string::npos) << o.err;
                EXPECT_EQ(d.Entries(), before) << name;
            }
            EXPECT_TRUE(fs::is_directory(d.path / (std::string("folder") + out.ext)));
            close(s);
        }
    }
}

// "-" streams: the project as JSON, a frame as PNG, both whole on standard output.
TEST(DataSafety, DashMeansStandardOutput) {
    ScratchDir d;
    const Outcome project = RunRenderer({"--size", "8x8", "--set", "Opacity=40", "--save-project", "-"}, {});
    EXPECT_EQ(project.code, 0) << project.err;
    const nlohmann::json parsed = nlohmann::json::parse(project.out);
    EXPECT_EQ(parsed["format"], "lumora-rodaveda-project");
    const Outcome frame = RunRenderer({"--size", "5x3", "-o", "-"});
    EXPECT_EQ(frame.code, 0) << frame.err;
    ASSERT_TRUE(IsPng(frame.out));
    // Width and height from the PNG header itself: big-endian at bytes 16 and 20.
    const auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(frame.out[at + i]);
        return v;
    };
    EXPECT_EQ(be32(16), 5u);
    EXPECT_EQ(be32(20), 3u);
    // The stream holds one frame of one type: not a sequence, not a depth PNG lacks.
    EXPECT_EQ(RunRenderer({"--size", "8x8", "--frames", "1-2", "-o", "-"}).code, 2);
    EXPECT_EQ(RunRenderer({"--size", "8x8", "--bits", "32", "-o", "-"}).code, 2);
    EXPECT_TRUE(d.Entries().empty());
    EXPECT_FALSE(fs::exists("-"));
}

// A full disk behind standard output is a failure, not an empty success.
TEST(DataSafety, StandardOutputWritesAreChecked) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(RunWithStdout({"--size", "8x8", "--controls=json"}, "/dev/full"), 1);
    EXPECT_EQ(RunWithStdout({"--size", "8x8", "--save-project", "-"}, "/dev/full"), 1);
    EXPECT_EQ(RunWithStdout({"--size", "8x8", "-o", "-"}, "/dev/full"), 1);
    EXPECT_EQ(RunWithStdout({"--size", "8x8", "--controls=json"}, "/dev/null"), 0);
}

// ---- every option with an empty value ------------------------------------------------------

TEST(DataSafety, EveryOptionRefusesAnEmptyValue) {
    ScratchDir d;
    const char* options[] = {"--input",   "--size",    "--bits",        "--project",     "--set",   "--key",
                             "--save-project", "--time", "--frames",    "--fps",         "--shard", "--downsample",
                             "--path",    "--tile",    "--threads",     "--compression", "--jpeg-quality",
                             "--progress", "--overlay", "--panel",      "--zoom",        "--pan",   "--layer-position",
                             "--layer-scale", "--layer-rotation", "-o", "--controls="};
    for (const char* option : options) {
        std::vector<std::string> args = {"--frames", "1-2", "-o", d / "f.#.png"};
        if (std::string(option) == "--frames" || std::string(option) == "--time") args = {"-o", d / "f.png"};
        if (std::string(option) == "-o") args = {};
        if (std::string(option) == "--controls=") args.push_back(option);
        else args.insert(args.end(), {option, ""});
        const Outcome o = RunRenderer(args);
        EXPECT_EQ(o.code, 2) << option << ": " << o.err;
        EXPECT_TRUE(d.Entries().empty()) << option;
    }
    // "-o=x" is never a file named "=x".
    const Outcome o = RunRenderer({"--size", "8x8", "-o=" + d / "x.png"});
    EXPECT_EQ(o.code, 2) << o.err;
    EXPECT_TRUE(d.Entries().empty());
}

// ---- temporary files ---------------------------------------------------------------------

// A leftover goes only when no process holds its lock; files named otherwise are never judged.
TEST(DataSafety, LeftoversGoOnlyWhenTheirLockIsFree) {
    ScratchDir d;
    const std::string held = d / ".a.png.rodaveda-part-0123456789abcdef";
    const std::string free = d / ".b.png.rodaveda-part-fedcba9876543210";
    const std::string old = d / ".c.png.rodaveda-part-1@host"; // an older renderer's name: not ours to judge
    for (const std::string& p : {held, free, old}) std::ofstream(p) << "x";
    // A child holds the lock of the first, as a writer in another PID namespace would.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(held.c_str(), O_RDONLY);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const Outcome o = RunRenderer({"--size", "8x8", "-o", d / "out.png"});
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(fs::exists(held)) << "its writer still runs";
    EXPECT_FALSE(fs::exists(free)) << "nobody's";
    EXPECT_TRUE(fs::exists(old));
}

// Two renderers in separate PID namespaces under one host name (each PID 1 there) write one
// path at once: each ends with exit 0, and the file is whole: one of the two frames exactly.
TEST(DataSafety, RenderersInSeparatePidNamespacesKeepTheirOwnFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for unshare -p";
    if (system("unshare -pf true >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare -pf is not available";
    ScratchDir d;
    const std::string a = "Start Color=#ff0000", b = "Start Color=#00ff00";
    ASSERT_EQ(RunRenderer({"--size", "1000x1000", "--set", a, "--bits", "32", "--compression", "none", "-o", d / "a.exr"}).code, 0);
    ASSERT_EQ(RunRenderer({"--size", "1000x1000", "--set", b, "--bits", "32", "--compression", "none", "-o", d / "b.exr"}).code, 0);
    // OpenEXR headers carry the time of writing: the frames are compared by their pixels.
    Image<float> expectedA, expectedB;
    ASSERT_TRUE(ReadImage(d / "a.exr", expectedA) && ReadImage(d / "b.exr", expectedB));
    ASSERT_NE(expectedA.data, expectedB.data);
    // Each renderer is PID 1 of a namespace of its own, under the same host name.
    const auto spawn = [&](const std::string& set) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("unshare", "unshare", "-pf", RODAVEDA_RENDER_EXE, "--size", "1000x1000", "--set", set.c_str(), "--bits",
                   "32", "--compression", "none", "-o", (d / "same.exr").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    for (int round = 0; round < 4; ++round) {
        const pid_t first = spawn(a), second = spawn(b);
        int s1 = 0, s2 = 0;
        waitpid(first, &s1, 0);
        waitpid(second, &s2, 0);
        EXPECT_TRUE(WIFEXITED(s1) && WEXITSTATUS(s1) == 0);
        EXPECT_TRUE(WIFEXITED(s2) && WEXITSTATUS(s2) == 0);
        Image<float> got;
        ASSERT_TRUE(ReadImage(d / "same.exr", got)) << "round " << round << ": a whole file";
        EXPECT_TRUE(got.data == expectedA.data || got.data == expectedB.data) << "round " << round << ": one of the two frames";
        EXPECT_FALSE(HasTemporary(d));
    }
}

// ---- the overlay's picture limit, per kind ----------------------------------------------

TEST(DataSafety, OverlayPictureLimitIsCheckedBeforeAnythingRenders) {
    ScratchDir d;
    struct Row {
        const char* ext;
        int code;
    };
    // 3840 x 8 = 30720 pixels: too wide for a picture, nothing for a display list.
    for (const Row& r : {Row{".png", 2}, Row{".svg", 2}, Row{".json", 0}}) {
        SCOPED_TRACE(r.ext);
        const std::string overlay = d / (std::string("guides") + r.ext);
        const Outcome o = RunRenderer({"--size", "3840x100", "--zoom", "8", "--save-project", d / "p.json", "--overlay", overlay});
        EXPECT_EQ(o.code, r.code) << o.err;
        if (r.code == 2) {
            EXPECT_NE(o.err.find("30720x800"), std::string::npos) << o.err;
            EXPECT_TRUE(d.Entries().empty()) << "checked before the project was written";
        } else {
            const nlohmann::json list = nlohmann::json::parse(Slurp(overlay));
            EXPECT_EQ(list["width"], 30720);
            EXPECT_EQ(list["height"], 800);
            fs::remove(overlay);
            fs::remove(d.path / "p.json");
        }
    }
}

} // namespace

// ---- a frame's project in every type's metadata -----------------------------------------------

namespace metadata {

// A project file of `keys` keyframes on Opacity with pseudo-random values: text that compresses
// about fivefold, so the sizes below straddle the 60000 bytes JPEG and TIFF metadata take.
nlohmann::json KeyedProject(const ScratchDir& d, int keys) {
    EXPECT_EQ(RunRenderer({"--size", "8x8", "--key", "Opacity@0=0", "--key", "Opacity@1=100", "--save-project", d / "seed.json"}).code, 0);
    nlohmann::json project = nlohmann::json::parse(Slurp(d.path / "seed.json"));
    uint32_t state = 12345;
    for (auto& entry : project["parameters"]) {
        if (entry["name"] != "Opacity") continue;
        nlohmann::json frames = nlohmann::json::array();
        for (int i = 0; i < keys; ++i) {
            state = state * 1664525u + 1013904223u; // a fixed LCG: the same text on every machine
            frames.push_back({{"time", i / 30.0}, {"value", (state >> 8) % 100000 / 1000.0}});
        }
        entry["keyframes"] = frames;
    }
    fs::remove(d.path / "seed.json");
    return project;
}

} // namespace metadata

TEST(DataSafety, EveryTypeCarriesItsFramesProjectOrRefusesBeforeWriting) {
    struct Row {
        int keys;
        const char* file;
        std::vector<std::string> extra;
        int code;
    };
    const std::vector<Row> rows = {
        // Small: stored as plain JSON.
        {10, "f.png", {}, 0}, {10, "f.tif", {}, 0}, {10, "f.jpg", {}, 0}, {10, "f.exr", {"--bits", "32"}, 0},
        // About 190 KB of text: past 64 KB, where libjpeg ended the process and TIFF readers cut it.
        {4000, "f.png", {}, 0}, {4000, "f.tif", {}, 0}, {4000, "f.jpg", {}, 0}, {4000, "f.exr", {"--bits", "32"}, 0},
        // About 380 KB of text, too much for JPEG and TIFF even compressed; PNG and OpenEXR hold it.
        {8000, "f.png", {}, 0}, {8000, "f.tif", {}, 2}, {8000, "f.jpg", {}, 2}, {8000, "f.exr", {"--bits", "32"}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.keys) + " keyframes, " + r.file);
        ScratchDir d;
        const nlohmann::json project = metadata::KeyedProject(d, r.keys);
        std::ofstream(d / "look.json") << project.dump();
        std::vector<std::string> args = {"--size", "8x8", "--project", d / "look.json", "-o", d / r.file};
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        const Outcome o = RunRenderer(args);
        EXPECT_EQ(o.code, r.code) << o.err;
        if (r.code != 0) {
            EXPECT_NE(o.err.find("metadata holds at most"), std::string::npos) << o.err;
            EXPECT_EQ(d.Entries(), std::vector<std::string>{"look.json"});
            continue;
        }
        // The frame read as a project gives the parameters back exactly.
        const Outcome back = RunRenderer({"--size", "8x8", "--project", d / r.file, "--save-project", "-"});
        ASSERT_EQ(back.code, 0) << back.err;
        EXPECT_EQ(nlohmann::json::parse(back.out)["parameters"], project["parameters"]);
    }
}

// ---- what can be checked before rendering is, and nothing is ignored ------------------------

TEST(DataSafety, ValuesAreCheckedBeforeAnythingIsWritten) {
    ScratchDir d;
    // A 1x1 PNG whose header claims 22000x22000: 1.8 GB at 8 bits, 7.2 GB as the host holds it
    // at 32. The header's checksum is made right so only the size is a lie.
    {
        ASSERT_TRUE(WriteImage(d / "bomb.png", MakeImage<uint8_t>(1, 1, 4)));
        std::string bytes = Slurp(d.path / "bomb.png");
        for (int i = 0; i < 4; ++i) bytes[16 + i] = bytes[20 + i] = static_cast<char>(22000u >> (24 - 8 * i));
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 12; i < 29; ++i) {
            crc ^= static_cast<unsigned char>(bytes[i]);
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
        for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
        std::ofstream(d / "bomb.png", std::ios::binary) << bytes;
    }
    // A matte: one channel, alpha, which grey would turn into an opaque layer.
    {
        auto out = OIIO::ImageOutput::create(d / "matte.exr");
        ASSERT_TRUE(out);
        OIIO::ImageSpec layout(4, 4, 1, OIIO::TypeDesc::FLOAT);
        layout.channelnames = {"A"};
        layout.alpha_channel = 0;
        const std::vector<float> half(16, 0.5f);
        ASSERT_TRUE(out->open(d / "matte.exr", layout) && out->write_image(OIIO::TypeDesc::FLOAT, half.data()) && out->close());
    }
    struct Row {
        const char* name;
        std::vector<std::string> args; // "OUT" is replaced by a file in the scratch folder
        int code;
        const char* says;
    };
    const Row rows[] = {
        {"view options without --overlay", {"--zoom", "2", "-o", "OUT.png"}, 2, "without --overlay"},
        {"layer transform outside the composition panel", {"--layer-scale", "2", "--overlay", "OUT.json"}, 2, "--panel comp"},
        {"compression without -o", {"--compression", "zip", "--overlay", "OUT.json"}, 2, "without -o"},
        {"JPEG quality without -o", {"--jpeg-quality", "80", "--save-project", "OUT.json"}, 2, "without -o"},
        {"compression for a type that has none", {"--compression", "zip", "-o", "OUT.jpg"}, 2, "no choice of compression"},
        {"an overlay pattern without a frame list", {"--overlay", "OUT.####.png"}, 2, "--frames"},
        {"a layer scaled to nothing", {"--panel", "comp", "--layer-scale", "0", "--overlay", "OUT.json"}, 2, "--layer-scale"},
        {"a header past the limit at the host's depth", {"--input", "bomb.png", "--bits", "32", "-o", "OUT.exr"}, 2, "as the host holds them at 32 bits"},
        {"a keyframe time given twice", {"--key", "Opacity@1=10", "--key", "Opacity@1.0=20", "--save-project", "OUT.json"}, 2, "at that time already"},
        {"a lone alpha channel", {"--input", "matte.exr", "-o", "OUT.exr"}, 2, "only channel is alpha"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> args = {"--size", "8x8"};
        for (const std::string& a : r.args) {
            const bool file = a.rfind("OUT", 0) == 0 || a == "bomb.png" || a == "matte.exr";
            args.push_back(file ? d / a : a);
        }
        if (std::find(args.begin(), args.end(), "--input") != args.end()) args.erase(args.begin(), args.begin() + 2);
        const Outcome o = RunRenderer(args);
        EXPECT_EQ(o.code, r.code) << o.err;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
        EXPECT_EQ(d.Entries(), (std::vector<std::string>{"bomb.png", "matte.exr"}));
    }
}

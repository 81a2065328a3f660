// The files and exit codes users expect, through the program as they run it: the depth a file
// takes when none is asked for, every --help example run as written, OpenEXR files that say what
// they hold, the same bytes from the same command under SOURCE_DATE_EPOCH, the exit codes as a
// table of commands, and plates stored with a data window.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "renderer/ImageIO.h"
#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer_test;
using embedded_host::PixelAt;
using embedded_host::World;

struct ShellOutcome {
    int code = -1;
    std::string err;
};

// Runs a command line through the shell in `dir`, as a user types it: "$R" is the renderer.
ShellOutcome Shell(const ScratchDir& dir, const std::string& line) {
    static ScratchDir logs;
    const std::string log = logs / "stderr";
    setenv("R", RODAVEDA_RENDER_EXE, 1);
    const std::string command = "cd '" + dir.path.string() + "' && ( " + line + " ) >/dev/null 2>'" + log + "'";
    const int status = std::system(command.c_str());
    ShellOutcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.err = Slurp(log);
    return o;
}

// A 4x4 RGBA file of the given type, every pixel a mid grey.
template <class T>
void WritePlate(const std::string& path, T grey, T opaque) {
    auto image = MakeImage<T>(4, 4, 4);
    for (size_t i = 0; i < image.data.size(); ++i) image.data[i] = i % 4 == 3 ? opaque : grey;
    ASSERT_TRUE(WriteImage(path, image));
}

OIIO::TypeDesc::BASETYPE StoredType(const std::string& path) {
    OIIO::ImageSpec imageSpec;
    auto in = OpenImageFile(path, imageSpec);
    return in ? static_cast<OIIO::TypeDesc::BASETYPE>(imageSpec.format.basetype) : OIIO::TypeDesc::UNKNOWN;
}

// Without --bits the file's type decides, from the input's depth: OpenEXR half floats (floats
// from a float input), PNG and TIFF the input's depth or 8 (a float input as 16-bit PNG), JPEG 8.
TEST(Files, DepthFollowsTheFileWhenNoneIsAsked) {
    ScratchDir dir;
    WritePlate<uint8_t>(dir / "in8.png", 128, 255);
    WritePlate<uint16_t>(dir / "in16.tif", 30000, 65535);
    WritePlate<float>(dir / "in32.exr", 0.25f, 1.0f);
    using B = OIIO::TypeDesc;
    struct Case {
        const char* input; // empty: a solid of --size
        const char* output;
        B::BASETYPE stored;
    };
    const Case cases[] = {
        {"", "a.png", B::UINT8},         {"", "a.tif", B::UINT8},         {"", "a.exr", B::HALF},
        {"", "a.jpg", B::UINT8},         {"in8.png", "b.png", B::UINT8},  {"in8.png", "b.tif", B::UINT8},
        {"in8.png", "b.exr", B::HALF},   {"in8.png", "b.jpg", B::UINT8},  {"in16.tif", "c.png", B::UINT16},
        {"in16.tif", "c.tif", B::UINT16}, {"in16.tif", "c.exr", B::HALF}, {"in16.tif", "c.jpg", B::UINT8},
        {"in32.exr", "d.png", B::UINT16}, {"in32.exr", "d.tif", B::FLOAT}, {"in32.exr", "d.exr", B::FLOAT},
        {"in32.exr", "d.jpg", B::UINT8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
        std::vector<std::string> args = {"-o", dir / c.output};
        if (*c.input != 0) args.insert(args.begin(), {"--input", dir / c.input});
        else args.insert(args.begin(), {"--size", "4x4"});
        const Outcome o = RunRenderer(args);
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(StoredType(dir / c.output), c.stored);
    }
    // A float plate written as PNG is the frame --bits 16 gives, not a refusal nor another rounding.
    const Outcome asked = RunRenderer({"--input", dir / "in32.exr", "--bits", "16", "-o", dir / "asked.png"});
    ASSERT_EQ(asked.code, 0) << asked.err;
    Image<uint16_t> byDefault, byAsking;
    ASSERT_TRUE(ReadImage(dir / "d.png", byDefault));
    ASSERT_TRUE(ReadImage(dir / "asked.png", byAsking));
    EXPECT_EQ(byDefault.data, byAsking.data);
    // Asked for, a depth the type cannot hold is still refused.
    EXPECT_EQ(RunRenderer({"--input", dir / "in32.exr", "--bits", "32", "-o", dir / "e.png"}).code, 2);
}

// The examples --help prints, each run as printed, in order, in an empty folder.
TEST(Files, EveryHelpExampleRunsAsWritten) {
    const Outcome help = RunRenderer({"--help"});
    ASSERT_EQ(help.code, 0);
    const size_t start = help.out.find("\nExamples");
    ASSERT_NE(start, std::string::npos) << help.out;
    std::istringstream lines(help.out.substr(start + 1));
    std::vector<std::string> examples;
    std::string line;
    std::getline(lines, line); // the heading
    bool continued = false;
    while (std::getline(lines, line) && !line.empty()) {
        const size_t text = line.find_first_not_of(' ');
        if (!continued) examples.emplace_back();
        else examples.back().push_back(' ');
        examples.back().append(line, text);
        continued = !examples.back().empty() && examples.back().back() == '\\';
        if (continued) examples.back().pop_back();
    }
    ASSERT_GE(examples.size(), 4u) << help.out;
    ScratchDir dir;
    for (const std::string& example : examples) {
        SCOPED_TRACE(example);
        const std::string program = "rodaveda-render ";
        ASSERT_EQ(example.rfind(program, 0), 0u);
        std::string command = "\"$R\" ";
        command.append(example, program.size());
        const ShellOutcome o = Shell(dir, command);
        EXPECT_EQ(o.code, 0) << o.err;
    }
}

// An OpenEXR frame says what its values are, and they are that: a flat #808080 is stored as
// 128/255, the sRGB-encoded value, not as its linear light (0.216).
TEST(Files, OpenExrSaysItHoldsSrgbDisplayValues) {
    ScratchDir dir;
    const Outcome o = RunRenderer({"--size", "4x4", "--set", "Start Color=#808080", "--set", "End Color=#808080", "-o",
                                   dir / "grey.exr"});
    ASSERT_EQ(o.code, 0) << o.err;
    OIIO::ImageSpec imageSpec;
    ASSERT_TRUE(OpenImageFile(dir / "grey.exr", imageSpec));
    // The Color Interop Forum's identifier for sRGB-encoded Rec. 709 values on an sRGB display.
    EXPECT_EQ(imageSpec.get_string_attribute("colorInteropID"), "srgb_rec709_display");
    Image<float> grey;
    ASSERT_TRUE(ReadImage(dir / "grey.exr", grey));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey.at(1, 2, c), 128.0 / 255.0, 1e-3); // half: 11 significant bits
    EXPECT_EQ(grey.at(1, 2, 3), 1.0f);
}

// With SOURCE_DATE_EPOCH the same command writes the same bytes, its DateTime the epoch's time:
// 1700000000 s is 19675 days (to 2023-11-14) and 80000 s (22:13:20).
TEST(Files, SourceDateEpochMakesTheSameBytes) {
    ScratchDir dir;
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    for (const std::string ext : {"png", "tif", "exr"}) {
        SCOPED_TRACE(ext);
        for (const char* name : {"first.", "second."}) {
            const Outcome o = RunRenderer({"--size", "16x8", "--set", "Rodaveda Geometry=Ellipse", "-o", dir / (name + ext)});
            ASSERT_EQ(o.code, 0) << o.err;
        }
        const std::string first = Slurp(dir.path / ("first." + ext));
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, Slurp(dir.path / ("second." + ext)));
        OIIO::ImageSpec imageSpec;
        ASSERT_TRUE(OpenImageFile(dir / ("first." + ext), imageSpec));
        EXPECT_EQ(imageSpec.get_string_attribute("DateTime"), "2023:11:14 22:13:20");
    }
    unsetenv("SOURCE_DATE_EPOCH");
}

// The exit codes as the README and --help give them: 2 for what the same command meets again,
// 1 for the machine's failures (a full disk is /dev/full, reached through a frame's name too).
TEST(Files, ExitCodesTellFixTheCommandFromTryAgain) {
    ScratchDir dir;
    ASSERT_TRUE(WriteImage(dir / "clear.png", MakeImage<uint8_t>(4, 4, 4))); // every pixel transparent
    std::ofstream(dir / "notimage.png") << "not a picture";
    fs::create_symlink("/dev/full", dir.path / "full.png");
    {
        auto out = OIIO::ImageOutput::create(dir / "window.exr");
        OIIO::ImageSpec imageSpec(2, 2, 4, OIIO::TypeDesc::FLOAT);
        imageSpec.x = 1;
        imageSpec.full_width = 4;
        imageSpec.full_height = 4;
        const std::vector<float> pixels(16, 0.5f);
        ASSERT_TRUE(out->open(dir / "window.exr", imageSpec) && out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) &&
                    out->close());
    }
    struct Row {
        const char* what;
        const char* command;
        int code;
    };
    const Row rows[] = {
        {"done", "\"$R\" --size 8x8 -o done.png", 0},
        {"a missing output folder", "\"$R\" --size 8x8 -o missing/out.png", 2},
        {"a missing folder made for every output",
         "\"$R\" --size 8x8 --frames 1-2 --create-dirs -o made/f.#.png --overlay guides/g.#.json --save-project kept/look.json",
         0},
        {"a frame with transparency as JPEG", "\"$R\" --input clear.png -o clear.jpg", 2},
        {"an input that is no picture", "\"$R\" --input notimage.png -o out.png", 2},
        {"an input that is not there", "\"$R\" --input absent.png -o out.png", 2},
        {"a layer scaled to nothing", "\"$R\" --size 8x8 --overlay g.png --panel comp --layer-scale 0", 2},
        {"a SOURCE_DATE_EPOCH that is no time", "SOURCE_DATE_EPOCH=soon \"$R\" --size 8x8 -o out.png", 2},
        {"a full disk under a frame", "\"$R\" --size 8x8 -o full.png", 1},
        {"a full disk under a project", "\"$R\" --size 8x8 --save-project /dev/full", 1},
        {"a full disk under standard output", "\"$R\" --size 8x8 --controls=json > /dev/full", 1},
        {"the host failing the render", "\"$R\" --size 8x8 --fail-host-call checkout_output=4 -o out.png", 1},
        {"a plate stored with a data window", "\"$R\" --input window.exr -o placed.exr", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const ShellOutcome o = Shell(dir, r.command);
        EXPECT_EQ(o.code, r.code) << o.err;
        if (r.code != 0) {
            EXPECT_EQ(o.err.rfind("rodaveda-render: ", 0), 0u) << o.err;
        }
    }
    for (const char* made : {"made/f.1.png", "made/f.2.png", "guides/g.1.json", "guides/g.2.json", "kept/look.json"})
        EXPECT_TRUE(fs::is_regular_file(dir.path / made)) << made;
    for (const char* absent : {"missing", "out.png", "clear.jpg", "g.png"}) EXPECT_FALSE(fs::exists(dir.path / absent)) << absent;
}

// A plate's stored pixels (its data window) sit where they lie in its picture (the display
// window, wherever its corner is); the rest of the layer is transparent, pixels stored beyond it
// are dropped.
TEST(Files, ADataWindowIsPlacedInTheDisplayWindow) {
    ScratchDir dir;
    struct Case {
        const char* name;
        int dataX, dataY, dataWidth, dataHeight; // in the file's coordinates; the display is 6x4 at 10,20
    };
    const Case cases[] = {
        {"inside", 12, 21, 3, 2},
        {"over the left and bottom edges", 9, 22, 3, 3},
        {"all outside", 30, 20, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".exr");
        // Each stored pixel tells its place in the data window: red its column, green its row.
        std::vector<float> pixels;
        for (int y = 0; y < c.dataHeight; ++y)
            for (int x = 0; x < c.dataWidth; ++x) pixels.insert(pixels.end(), {(x + 1) / 8.0f, (y + 1) / 8.0f, 0.5f, 1.0f});
        auto out = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec imageSpec(c.dataWidth, c.dataHeight, 4, OIIO::TypeDesc::FLOAT);
        imageSpec.x = c.dataX;
        imageSpec.y = c.dataY;
        imageSpec.full_x = 10;
        imageSpec.full_y = 20;
        imageSpec.full_width = 6;
        imageSpec.full_height = 4;
        ASSERT_TRUE(out->open(path, imageSpec) && out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());

        World layer;
        int fileBits = 0;
        std::string error;
        ASSERT_TRUE(renderer::ReadLayerImage(path, 32, layer, fileBits, error)) << error;
        ASSERT_EQ(layer.def.width, 6);
        ASSERT_EQ(layer.def.height, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const int dx = x + 10 - c.dataX, dy = y + 20 - c.dataY;
                const bool stored = dx >= 0 && dy >= 0 && dx < c.dataWidth && dy < c.dataHeight;
                const PF_PixelFloat px = PixelAt<PF_PixelFloat>(layer, x, y);
                const PF_PixelFloat expected = stored ? PF_PixelFloat{1.0f, (dx + 1) / 8.0f, (dy + 1) / 8.0f, 0.5f}
                                                      : PF_PixelFloat{0.0f, 0.0f, 0.0f, 0.0f};
                EXPECT_EQ(px.alpha, expected.alpha) << x << "," << y;
                EXPECT_EQ(px.red, expected.red) << x << "," << y;
                EXPECT_EQ(px.green, expected.green) << x << "," << y;
                EXPECT_EQ(px.blue, expected.blue) << x << "," << y;
            }
    }
}

} // namespace

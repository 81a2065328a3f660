/*
 * Checks the image reading and writing functions directly, without starting the renderer. Files
 * made with the test helpers are read into a World as a layer, and Worlds filled pixel by pixel
 * are written out and read back through the helpers, so the two directions are tested apart. What
 * has to agree throughout is the scale, with full at 255, 32768 or 1.0 in a World against 255,
 * 65535 or 1.0 in a file, and the channel order, alpha first in a World and last in a file. Failed
 * writes are judged by the message and by what is left in the folder.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/ImageIO.h"
#include "tests/native/renderer/TestFiles.h"

namespace {

using namespace renderer;
using namespace renderer_test;
using embedded_host::PixelAt;
using embedded_host::World;

// Round to nearest, in doubles: the reference for the integer scale changes.
long Nearest(double v) { return std::lround(v); }

TEST(ImageIO, SixteenBitScalesConvertByNearestBothWays) {
    // The range is small enough to try every value. 65536 file values fall on 32769 host values,
    // so about two share each one, and 65535 must land on 32768 exactly.
    for (uint32_t f = 0; f <= 65535; ++f)
        ASSERT_EQ(FileToHost16(static_cast<uint16_t>(f)), Nearest(f * 32768.0 / 65535.0)) << f;
    for (uint32_t h = 0; h <= 32768; ++h) {
        const uint16_t file = HostToFile16(static_cast<uint16_t>(h));
        // Ties (h = 16384 gives 32767.5) round up.
        ASSERT_EQ(file, static_cast<uint16_t>(std::floor(h * 65535.0 / 32768.0 + 0.5))) << h;
        // The file's scale is about twice as fine, so no host value is lost on the way: 16384 is
        // written as 32768, which reads back as 16384.25, rounded to 16384.
        ASSERT_EQ(FileToHost16(file), h) << "host value lost in a file";
    }
    // Scaled without a limit, 40000 would become about 79999, which does not fit 16 bits and would
    // wrap round to a dark value.
    EXPECT_EQ(HostToFile16(40000), 65535); // beyond the host's range: full
}

TEST(ImageIO, OutputTypesTakeOnlyTheDepthsTheyHold) {
    struct Case {
        const char* path;
        int bits;
        bool ok;
    };
    // Two kinds of refusal are mixed here: a known type asked for a depth it does not hold, and a
    // name whose type is unknown or missing. Both must name the path in the message.
    for (const Case& c : std::vector<Case>{{"a.png", 8, true},   {"a.png", 16, true},   {"a.PNG", 32, false},
                                           {"a.tif", 8, true},   {"a.tiff", 16, true},  {"a.tif", 32, true},
                                           {"a.exr", 32, true},  {"a.exr", 16, false},  {"a.exr", 8, false},
                                           {"a.jpg", 8, true},   {"a.jpeg", 16, false}, {"a.bmp", 8, false},
                                           {"noext", 8, false}}) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.bits));
        std::string error;
        EXPECT_EQ(CheckOutputFormat(c.path, c.bits, error), c.ok);
        // `error` is looked at only after a refusal; nothing is expected of it on success.
        if (!c.ok) {
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
        }
    }
}

TEST(ImageIO, GreyAndRgbFilesGetOpaqueAlphaAtEveryHostDepth) {
    ScratchDir dir;
    auto grey = MakeImage<uint8_t>(3, 2, 1);
    // Steps of 51 give 0, 51, 102 in the first row and 153, 204, 255 in the second, so both ends
    // of the range are covered.
    for (int i = 0; i < 6; ++i) grey.data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 51); // 0..255
    ASSERT_TRUE(WriteImage(dir / "grey.png", grey));

    World layer;
    int fileBits = 0;
    std::string error;
    // Depth 0 asks for the file's own, so an 8-bit file gives an ARGB32 layer. `fileBits` reports
    // the depth found in the file.
    ASSERT_TRUE(ReadLayerImage(dir / "grey.png", 0, layer, fileBits, error)) << error;
    EXPECT_EQ(fileBits, 8);
    ASSERT_EQ(layer.format, PF_PixelFormat_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const PF_Pixel8 p = PixelAt<PF_Pixel8>(layer, x, y);
            const int v = grey.at(x, y, 0);
            EXPECT_EQ(p.alpha, 255);
            EXPECT_EQ(p.red, v);
            EXPECT_EQ(p.green, v);
            EXPECT_EQ(p.blue, v);
        }

    // The same 8-bit file in a 16-bit and a 32-bit render.
    ASSERT_TRUE(ReadLayerImage(dir / "grey.png", 16, layer, fileBits, error)) << error;
    ASSERT_EQ(layer.format, PF_PixelFormat_ARGB64);
    for (int x = 0; x < 3; ++x) {
        const PF_Pixel16 p = PixelAt<PF_Pixel16>(layer, x, 1);
        EXPECT_EQ(p.alpha, 32768);
        // Row 1 starts with 153, which is 19660.8 on the host's scale and must become 19661;
        // cutting off the fraction would give 19660.
        EXPECT_EQ(p.red, Nearest(grey.at(x, 1, 0) * 32768.0 / 255.0));
    }
    ASSERT_TRUE(ReadLayerImage(dir / "grey.png", 32, layer, fileBits, error)) << error;
    ASSERT_EQ(layer.format, PF_PixelFormat_ARGB128);
    for (int x = 0; x < 3; ++x) {
        const PF_PixelFloat p = PixelAt<PF_PixelFloat>(layer, x, 1);
        EXPECT_EQ(p.alpha, 1.0f);
        // The tolerance covers the rounding of a float, at most about 3e-8 just below 1.
        EXPECT_NEAR(p.blue, grey.at(x, 1, 0) / 255.0, 1e-7);
    }

    auto rgb = MakeImage<uint16_t>(2, 1, 3);
    // Two pixels of three values. The second, checked below, holds full, just under half, and a
    // value off the middle.
    rgb.data = {0, 1, 2, 65535, 32767, 40000};
    ASSERT_TRUE(WriteImage(dir / "rgb16.tif", rgb));
    ASSERT_TRUE(ReadLayerImage(dir / "rgb16.tif", 0, layer, fileBits, error)) << error;
    EXPECT_EQ(fileBits, 16);
    ASSERT_EQ(layer.format, PF_PixelFormat_ARGB64);
    const PF_Pixel16 p = PixelAt<PF_Pixel16>(layer, 1, 0);
    EXPECT_EQ(p.alpha, 32768);
    EXPECT_EQ(p.red, 32768);
    // 16383.75 before rounding, so 16384 is expected; the blue below is about 20000.3 and goes
    // down to 20000.
    EXPECT_EQ(p.green, Nearest(32767 * 32768.0 / 65535.0));
    EXPECT_EQ(p.blue, Nearest(40000 * 32768.0 / 65535.0));
}

// Straight colour with partial alpha goes out exactly as it is held, at each depth (OpenEXR by
// its own convention premultiplied).
TEST(ImageIO, WritesStraightValuesAndLeavesOnlyTheFinishedFile) {
    ScratchDir dir;
    World image;
    embedded_host::MakeWorld(image, 2, 2, PF_PixelFormat_ARGB32);
    // Written alpha first, so {128, 200, 100, 50} must appear in the file as 200, 100, 50, 128.
    PixelAt<PF_Pixel8>(image, 0, 0) = {128, 200, 100, 50};
    // White at alpha 1 is the telling pixel: multiplied by its alpha it would be stored as 1, not
    // 255.
    PixelAt<PF_Pixel8>(image, 1, 0) = {1, 255, 255, 255};
    PixelAt<PF_Pixel8>(image, 0, 1) = {255, 7, 8, 9};
    PixelAt<PF_Pixel8>(image, 1, 1) = {0, 0, 0, 0};
    std::string error;
    ASSERT_TRUE(WriteImageFile(dir / "out.png", image, error)) << error;
    // The listing is exact, so a temporary file left beside the finished one would fail here.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.png"});
    Image<uint8_t> back;
    ASSERT_TRUE(ReadImage(dir / "out.png", back));
    ASSERT_EQ(back.channels, 4);
    EXPECT_EQ(back.fileType, OIIO::TypeDesc::UINT8);
    const std::vector<uint8_t> expected = {200, 100, 50, 128, 255, 255, 255, 1, 7, 8, 9, 255, 0, 0, 0, 0};
    EXPECT_EQ(back.data, expected);

    World wide;
    embedded_host::MakeWorld(wide, 1, 1, PF_PixelFormat_ARGB128);
    // 1.7 and -0.1 lie outside 0 to 1 on purpose: float files must hold them without clamping.
    PixelAt<PF_PixelFloat>(wide, 0, 0) = {0.25f, 1.7f, -0.1f, 0.5f};
    for (const char* name : {"out.exr", "out.tif"}) {
        ASSERT_TRUE(WriteImageFile(dir / name, wide, error)) << error;
        Image<float> f;
        ASSERT_TRUE(ReadImage(dir / name, f));
        EXPECT_EQ(f.fileType, OIIO::TypeDesc::FLOAT) << name;
        // OpenEXR holds colour premultiplied by alpha (a quarter: exact in binary); TIFF straight.
        const std::vector<float> held = std::string_view(name) == "out.exr"
                                                ? std::vector<float>{1.7f / 4, -0.1f / 4, 0.5f / 4, 0.25f}
                                                : std::vector<float>{1.7f, -0.1f, 0.5f, 0.25f};
        EXPECT_EQ(f.data, held) << name;
    }
}

TEST(ImageIO, AFailedWriteLeavesNothing) {
    ScratchDir dir;
    World image;
    embedded_host::MakeWorld(image, 4, 4, PF_PixelFormat_ARGB32);
    std::string error;
    // The folder does not exist, and the writer must report that with the path instead of creating
    // it.
    EXPECT_FALSE(WriteImageFile(dir / "missing/out.png", image, error));
    EXPECT_NE(error.find("missing/out.png"), std::string::npos) << error;
    // A directory in the way: the file is written, the rename fails, the temporary goes.
    fs::create_directory(dir.path / "taken.png");
    EXPECT_FALSE(WriteImageFile(dir / "taken.png", image, error));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken.png"});
    // The directory must still be one: a failed rename may not have removed or replaced what stood
    // in the way.
    EXPECT_TRUE(fs::is_directory(dir.path / "taken.png"));
    // A depth the type cannot hold is refused before anything is written.
    EXPECT_FALSE(WriteImageFile(dir / "out.exr", image, error));
    // The image is 8-bit, which OpenEXR output does not take; the listing is the same as before
    // the call.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken.png"});
}

TEST(ImageIO, SolidLayerIsOpaqueBlack) {
    for (int bits : {8, 16, 32}) {
        World layer;
        MakeSolidLayer(layer, 3, 2, bits);
        ASSERT_EQ(layer.format, FormatForBits(bits));
        ASSERT_EQ(layer.def.width, 3);
        ASSERT_EQ(layer.def.height, 2);
        if (bits == 8) {
            // The last pixel of the 3x2 layer, so a fill that stopped short of the final row or
            // column would show.
            const PF_Pixel8 p = PixelAt<PF_Pixel8>(layer, 2, 1);
            EXPECT_EQ(p.alpha, 255);
            // The values cannot be negative, so a sum of 0 means that each of the three is 0.
            EXPECT_EQ(p.red + p.green + p.blue, 0);
        } else if (bits == 16) {
            // Full opacity is 32768 on the host's 16-bit scale, not 65535.
            EXPECT_EQ(PixelAt<PF_Pixel16>(layer, 2, 1).alpha, 32768);
        } else {
            EXPECT_EQ(PixelAt<PF_PixelFloat>(layer, 2, 1).alpha, 1.0f);
        }
    }
}

} // namespace

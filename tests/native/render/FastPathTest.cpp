// A plain frame through the host keeps to the pixel functions' fast path: under the Normal blend,
// over the host's own source pixels, with the gradient covering at full weight, a call leaves
// it only to fill its thread's run. The engine counts the calls that enter its general path on
// each thread; with one thread the host's iteration runs on the test's own, so the count is the
// frame's.
#include "RenderFixture.h"

#include "engine/PixelAdapters.h"
#include "params/ParamTable.h"

namespace render_test {
namespace {

using rodaveda::BlendModeChoice;
using rodaveda::GeneralPathEntriesOnThisThread;
using rodaveda::Geometry;
using rodaveda::kRunLength;
using rodaveda::RepeatMode;

constexpr int32_t kWidth = 100;  // rows of four runs: three full and one of 4 pixels
constexpr int32_t kHeight = 24;
constexpr int32_t kTileWidth = 40;  // tiles 40, 40 and 20 wide: two, two and one run a row
constexpr int32_t kTileHeight = 10;

uint64_t RunsInRow(int32_t width) {
    return static_cast<uint64_t>((width + kRunLength - 1) / kRunLength);
}

struct Depth {
    const char* name;
    PF_PixelFormat format;
};

constexpr Depth kDepths[] = {
    {"8-bit", PF_PixelFormat_ARGB32}, {"16-bit", PF_PixelFormat_ARGB64}, {"float", PF_PixelFormat_ARGB128}};

struct FastPath : RenderFixture {
    RenderRequest request;
    void SetUp() override {
        SetUpLayer(kWidth, kHeight, PF_PixelFormat_ARGB32);
        request.threads = 1;
    }

    // The layer's pattern in `format`.
    static World LayerIn(PF_PixelFormat format) {
        World layer;
        MakeWorld(layer, kWidth, kHeight, format);
        FillPattern(layer);
        return layer;
    }

    // The general path's entries while `render` runs, on this thread.
    template <typename Render>
    uint64_t EntriesDuring(Render render) {
        const uint64_t before = GeneralPathEntriesOnThisThread();
        render();
        return GeneralPathEntriesOnThisThread() - before;
    }
};

// The defaults are a plain frame: Normal at 100 %, both colours opaque, no dither. (Cycle is
// left out: where it softens a seam, the colours' mix may keep its alpha a rounding short of
// full weight, and such a pixel is rightly blended on the general path.)
TEST_F(FastPath, PlainNormalFrameLeavesItOnlyToFillItsRuns) {
    const uint64_t wholeRuns = kHeight * RunsInRow(kWidth);
    const uint64_t tileRuns = kHeight * (2 * RunsInRow(kTileWidth) + RunsInRow(kWidth - 2 * kTileWidth));
    for (const Depth& depth : kDepths) {
        const World layer = LayerIn(depth.format);
        World out;
        for (Geometry geometry : {Geometry::Linear, Geometry::Ellipse, Geometry::Rectangle, Geometry::Polygon,
                                  Geometry::Angular}) {
            for (RepeatMode repeat : {RepeatMode::Mirror, RepeatMode::Constant}) {
                SCOPED_TRACE(testing::Message() << depth.name << ", shape " << static_cast<int>(geometry) << ", repeat "
                                                << static_cast<int>(repeat));
                P("Rodaveda Geometry").u.pd.value = static_cast<int32_t>(geometry);
                P("Repeat Mode").u.pd.value = static_cast<int32_t>(repeat);
                P("Rodaveda Size").u.fs_d.value = 45.0;
                const auto frame = [&] { ASSERT_EQ(RenderFrame(s, layer, request, out), PF_Err_NONE); };
                const auto tiles = [&] {
                    ASSERT_EQ(RenderTiled(s, layer, request, kTileWidth, kTileHeight, out), PF_Err_NONE);
                };
                request.path = RenderPath::Smart;
                EXPECT_LE(EntriesDuring(frame), wholeRuns) << "smart";
                EXPECT_LE(EntriesDuring(tiles), tileRuns) << "smart, in tiles";
                request.path = RenderPath::Classic;
                EXPECT_LE(EntriesDuring(frame), wholeRuns) << "classic";
            }
        }
    }
}

// The count is one a reader can trust: it sees every pixel of a frame that does leave the fast
// path. Ellipse at 8 bits samples ahead on every processor, so each case counts everywhere.
TEST_F(FastPath, EveryPixelOffTheFastPathIsCounted) {
    P("Rodaveda Geometry").u.pd.value = static_cast<int32_t>(Geometry::Ellipse);
    World out;
    const auto frame = [&] { ASSERT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE); };
    const uint64_t pixels = uint64_t{kWidth} * kHeight;
    EXPECT_EQ(EntriesDuring(frame), kHeight * RunsInRow(kWidth)) << "the plain frame";

    P("Blend Mode").u.pd.value = static_cast<int32_t>(BlendModeChoice::Multiply);
    EXPECT_EQ(EntriesDuring(frame), pixels) << "a blend other than Normal";
    P("Blend Mode").u.pd.value = static_cast<int32_t>(BlendModeChoice::Normal);

    P("Opacity").u.fs_d.value = 50.0;
    EXPECT_EQ(EntriesDuring(frame), pixels) << "a gradient short of full weight";
    P("Opacity").u.fs_d.value = 100.0;

    // Without the granted rectangle the effect reads its source through a window (here an
    // empty one), as every smart frame did before the input was handed to the iteration.
    s.withholdPreRenderData = true;
    EXPECT_EQ(EntriesDuring(frame), pixels) << "the source read through the window";
    s.withholdPreRenderData = false;

    EXPECT_EQ(EntriesDuring(frame), kHeight * RunsInRow(kWidth)) << "the plain frame again";
}

// The host hands a reused output back with the last frame's pixels in it: the effect writes
// every one of them again.
TEST_F(FastPath, ReusedOutputIsWrittenWhole) {
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.name);
        const World layer = LayerIn(depth.format);
        for (RenderPath path : {RenderPath::Smart, RenderPath::Classic}) {
            request.path = path;
            World reused, fresh;
            P("Rodaveda Geometry").u.pd.value = static_cast<int32_t>(Geometry::Angular);
            P("Start Color").u.cd.value = {255, 255, 0, 0};
            ASSERT_EQ(RenderFrame(s, layer, request, reused), PF_Err_NONE);
            P("Rodaveda Geometry").u.pd.value = static_cast<int32_t>(Geometry::Linear);
            P("Start Color").u.cd.value = {255, 0, 255, 0};
            ASSERT_EQ(RenderFrame(s, layer, request, reused), PF_Err_NONE);
            ASSERT_EQ(RenderFrame(s, layer, request, fresh), PF_Err_NONE);
            EXPECT_EQ(FirstDifference(reused, fresh), "");
        }
    }
}

} // namespace
} // namespace render_test

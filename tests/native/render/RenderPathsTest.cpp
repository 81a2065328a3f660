// The render paths against each other: classic against smart, tiles against the whole frame,
// one thread against many, the three depths against each other, and draft resolution.
#include <algorithm>
#include <cmath>
#include <string>

#include "RenderFixture.h"

namespace render_test {
namespace {

struct PathCase {
    PF_PixelFormat format;
    int geometry;
};

// Makes the readable end of a test's name: 16-bit with shape 5 gives DeepShape5. GoogleTest needs
// these names to be unique, so no pair may be listed twice below.
std::string Name(const ::testing::TestParamInfo<PathCase>& info) {
    const char* depth = info.param.format == PF_PixelFormat_ARGB128 ? "Float"
                        : info.param.format == PF_PixelFormat_ARGB64 ? "Deep"
                                                                     : "Eight";
    return std::string(depth) + "Shape" + std::to_string(info.param.geometry);
}

class Paths : public RenderFixture, public ::testing::WithParamInterface<PathCase> {
protected:
    void SetUp() override {
        SetUpLayer(61, 43, GetParam().format);
        SetBusyParams(s, GetParam().geometry);
        request.currentTime = 7;
        request.threads = 2;
    }
    RenderRequest request;
};

// Both renders share one session and a request that differs only in its path, so a differing byte
// comes from the path itself. The counters are read after both renders: anything either one left
// checked out or held would still show.
TEST_P(Paths, SmartWholeFrameEqualsClassic) {
    World smart, classic;
    ASSERT_EQ(RenderFrame(s, input, request, smart), PF_Err_NONE);
    request.path = RenderPath::Classic;
    ASSERT_EQ(RenderFrame(s, input, request, classic), PF_Err_NONE);
    EXPECT_EQ(FirstDifference(smart, classic), "");
    EXPECT_EQ(s.paramsCheckedOut, 0);
    EXPECT_EQ(s.layersCheckedOut, 0);
    EXPECT_EQ(s.preRenderDataLive, 0);
    EXPECT_EQ(s.suitesHeld, 0);
}

TEST_P(Paths, TilesAssembleIntoTheWholeFrame) {
    World whole, tiled;
    ASSERT_EQ(RenderFrame(s, input, request, whole), PF_Err_NONE);
    // Tiles of 13 x 7 do not divide the 61 x 43 layer: 61 = 4 * 13 + 9 and 43 = 6 * 7 + 1, which
    // leaves smaller tiles at the right and bottom edges. Dithering is on, so an 8-bit pixel has
    // to come out the same whichever tile it is in.
    ASSERT_EQ(RenderTiled(s, input, request, 13, 7, tiled), PF_Err_NONE);
    EXPECT_EQ(FirstDifference(whole, tiled), "");
}

// Equality to the byte means that no pixel may depend on which thread computes it or on the order
// in which rows are finished.
TEST_P(Paths, ThreadCountDoesNotChangeAPixel) {
    World one, many;
    request.threads = 1;
    ASSERT_EQ(RenderFrame(s, input, request, one), PF_Err_NONE);
    request.threads = 5;
    ASSERT_EQ(RenderFrame(s, input, request, many), PF_Err_NONE);
    EXPECT_EQ(FirstDifference(one, many), "");
}

// All five shapes run at 8 bits and the deeper formats take two shapes each, which makes nine
// cases for each of the three tests above.
INSTANTIATE_TEST_SUITE_P(DepthsAndShapes, Paths,
                         ::testing::Values(PathCase{PF_PixelFormat_ARGB32, 1}, PathCase{PF_PixelFormat_ARGB32, 2},
                                           PathCase{PF_PixelFormat_ARGB32, 3}, PathCase{PF_PixelFormat_ARGB32, 4},
                                           PathCase{PF_PixelFormat_ARGB32, 5}, PathCase{PF_PixelFormat_ARGB64, 2},
                                           PathCase{PF_PixelFormat_ARGB64, 5}, PathCase{PF_PixelFormat_ARGB128, 1},
                                           PathCase{PF_PixelFormat_ARGB128, 4}),
                         Name);

// The same opaque black layer rendered at each depth: the 8- and 16-bit results are the float
// result rounded to their steps (dithering off, so rounding is half up).
TEST_F(RenderFixture, DepthsAgreeWithinTheirQuantisation) {
    SetUpLayer(50, 30, PF_PixelFormat_ARGB32);
    SetBusyParams(s, 2);
    // SetBusyParams switches dithering on, so this has to come after it; dither could move a value
    // past the half step allowed below.
    P("Dither (8-bit)").u.bd.value = 0;
    World eight, deep, full, in8, in16, inF;
    for (auto [world, format] : {std::pair{&in8, PF_PixelFormat_ARGB32}, std::pair{&in16, PF_PixelFormat_ARGB64},
                                 std::pair{&inF, PF_PixelFormat_ARGB128}}) {
        MakeWorld(*world, 50, 30, format);
    }
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            // Opaque black can be stored exactly at each depth, so the three inputs are equal.
            // FillPattern's would not be, since its 16-bit values are truncated.
            PixelAt<PF_Pixel8>(in8, x, y).alpha = 255;
            PixelAt<PF_Pixel16>(in16, x, y).alpha = 32768;
            PixelAt<PF_PixelFloat>(inF, x, y).alpha = 1.0f;
        }
    RenderRequest request;
    ASSERT_EQ(RenderFrame(s, in8, request, eight), PF_Err_NONE);
    ASSERT_EQ(RenderFrame(s, in16, request, deep), PF_Err_NONE);
    ASSERT_EQ(RenderFrame(s, inF, request, full), PF_Err_NONE);
    int compared = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            const PF_PixelFloat& f = PixelAt<PF_PixelFloat>(full, x, y);
            const PF_Pixel8& e = PixelAt<PF_Pixel8>(eight, x, y);
            const PF_Pixel16& d = PixelAt<PF_Pixel16>(deep, x, y);
            const float fc[4] = {f.alpha, f.red, f.green, f.blue};
            const int ec[4] = {e.alpha, e.red, e.green, e.blue};
            const int dc[4] = {d.alpha, d.red, d.green, d.blue};
            for (int c = 0; c < 4; ++c) {
                const double v = std::clamp(static_cast<double>(fc[c]), 0.0, 1.0);
                // The float result is narrowed to single precision: allow that much beside half a step.
                EXPECT_NEAR(ec[c], v * 255, 0.5 + 1e-4) << x << "," << y << " channel " << c;
                // Single-precision values just below 1 lie 2^-24 apart. That is about 0.002 of a
                // 16-bit step but only 0.000015 of an 8-bit one, so the allowance here is the
                // larger.
                EXPECT_NEAR(dc[c], v * 32768, 0.5 + 0.01) << x << "," << y << " channel " << c;
                ++compared;
            }
        }
    EXPECT_EQ(compared, 50 * 30 * 4);
}

// A request that starts above and left of the layer: the output begins at the layer's top-left
// corner clipped, and its pixels are the whole frame's at the same layer place, dither included.
TEST_F(RenderFixture, PartialRequestLandsAtItsPlaceInTheLayer) {
    SetUpLayer(64, 48, PF_PixelFormat_ARGB32);
    SetBusyParams(s, 1);
    RenderRequest request;
    World whole, part;
    ASSERT_EQ(RenderFrame(s, input, request, whole), PF_Err_NONE);
    // Left, top, right, bottom. Clipped to the 64 x 48 layer this leaves 0 to 40 across and 30 to
    // 48 down, hence the 40 x 18 pixels expected below.
    request.area = {-20, 30, 40, 60};
    ASSERT_EQ(RenderFrame(s, input, request, part), PF_Err_NONE);
    ASSERT_EQ(part.def.width, 40);
    ASSERT_EQ(part.def.height, 18);
    EXPECT_EQ(part.def.origin_x, 0);
    EXPECT_EQ(part.def.origin_y, 30);
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const PF_Pixel8& a = PixelAt<PF_Pixel8>(part, x, y);
            // The left edge was clipped to 0, so columns match directly, while row 0 of the part
            // is row 30 of the layer.
            const PF_Pixel8& b = PixelAt<PF_Pixel8>(whole, x, y + 30);
            ASSERT_TRUE(a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue)
                << x << "," << y;
        }
}

// Pre-render answers, sent straight to the effect.
struct PreRenderCase {
    int32_t width, height;
    PF_RationalScale ds;
    // These are in pixels of the downsampled frame, whose size is rounded up: 1919 x 1079 at 1/2
    // is 959.5 x 539.5 and becomes 960 x 540, and a 1 x 1 layer at 1/4 keeps its one pixel. A
    // scale with a zero denominator is expected to count as full size.
    PF_LRect asked, result, max;
};

class PreRender : public RenderFixture, public ::testing::WithParamInterface<PreRenderCase> {};

TEST_P(PreRender, ClipsTheRequestToTheFrame) {
    const PreRenderCase c = GetParam();
    SetUpLayer(c.width, c.height, PF_PixelFormat_ARGB32);
    s.inData.downsample_x = s.inData.downsample_y = c.ds;
    s.pointScaleX = s.pointScaleY = c.ds;
    PF_PreRenderInput in{};
    in.output_request.rect = c.asked;
    in.output_request.channel_mask = PF_ChannelMask_ARGB;
    PF_PreRenderOutput out{};
    // A marker that must come back unchanged: pre-render is expected neither to set nor to clear a
    // flag.
    out.flags = 0x55;
    // checkout_layer needs the layer being rendered; without a render in progress it refuses,
    // which the pre-render must not report.
    PF_PreRenderCallbacks cb = {[](PF_ProgPtr, PF_ParamIndex, A_long, const PF_RenderRequest* req, A_long, A_long,
                                   A_u_long, PF_CheckoutResult* r) -> PF_Err {
        // Grants exactly the rectangle the effect asks for and reports success, so the input puts
        // no further limit on the result.
        r->result_rect = req->rect;
        return PF_Err_NONE;
    }};
    PF_PreRenderExtra extra{&in, &out, &cb};
    ASSERT_EQ(SendCommand(s, PF_Cmd_SMART_PRE_RENDER, &extra), PF_Err_NONE);
    EXPECT_EQ(out.result_rect.left, c.result.left);
    EXPECT_EQ(out.result_rect.top, c.result.top);
    EXPECT_EQ(out.result_rect.right, c.result.right);
    EXPECT_EQ(out.result_rect.bottom, c.result.bottom);
    EXPECT_EQ(out.max_result_rect.right, c.max.right);
    EXPECT_EQ(out.max_result_rect.bottom, c.max.bottom);
    EXPECT_EQ(out.max_result_rect.left, 0);
    EXPECT_EQ(out.max_result_rect.top, 0);
    EXPECT_FALSE(out.solid);
    EXPECT_EQ(out.flags, 0x55);
    ASSERT_NE(out.pre_render_data, nullptr);
    // The granted rectangle is read back as A_long values, left first and bottom last. A smart
    // render needs it to tell where its input lies in the layer.
    const auto* granted = static_cast<const A_long*>(out.pre_render_data);
    EXPECT_EQ(granted[0], c.result.left);
    EXPECT_EQ(granted[3], c.result.bottom);
    ASSERT_NE(out.delete_pre_render_data_func, nullptr);
    // The host has to release this data through the function the effect supplied with it. No
    // render follows here, so the test does it, after both pointers have been checked.
    out.delete_pre_render_data_func(out.pre_render_data);
}

// A request that misses the frame must give zero width and height. Asked for 150 to 170 on a layer
// 100 wide, left stays 150 and right must equal it; asked for -50 to -10, both become 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreRender,
    ::testing::Values(PreRenderCase{1920, 1080, {1, 1}, {-10, -10, 2000, 1100}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
                      PreRenderCase{1919, 1079, {1, 2}, {0, 0, 4000, 4000}, {0, 0, 960, 540}, {0, 0, 960, 540}},
                      PreRenderCase{1, 1, {1, 4}, {-5, -5, 5, 5}, {0, 0, 1, 1}, {0, 0, 1, 1}},
                      PreRenderCase{100, 80, {1, 0}, {10, 20, 30, 40}, {10, 20, 30, 40}, {0, 0, 100, 80}},
                      // Wholly outside: an empty area, never an inverted one.
                      PreRenderCase{100, 80, {1, 1}, {150, 90, 170, 95}, {150, 90, 150, 90}, {0, 0, 100, 80}},
                      PreRenderCase{100, 80, {1, 1}, {-50, -40, -10, -5}, {0, 0, 0, 0}, {0, 0, 100, 80}},
                      PreRenderCase{100, 80, {1, 1}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 100, 80},
                                    {0, 0, 100, 80}}));

// A draft at half resolution renders what a full-resolution render of a half-size layer with
// halved positions and size renders.
TEST_F(RenderFixture, HalfResolutionScalesPointsAndSize) {
    HostSession half;
    half.layerWidth = 40;
    half.layerHeight = 30;
    InitSession(half, LinkedEffect());
    ASSERT_EQ(RunParamsSetup(half), PF_Err_NONE);
    SetUpLayer(80, 60, PF_PixelFormat_ARGB128);
    for (HostSession* session : {&s, &half}) {
        FindParam(*session, "Rodaveda Geometry")->u.pd.value = 2;
        FindParam(*session, "Repeat Mode")->u.pd.value = 2;
    }
    // Each number here is twice its counterpart for the half-size session: 50, 22 and 30 against
    // 25, 11 and 15. The halves are exact, so the float frames can be compared byte for byte.
    P("Rodaveda Center").u.td.x_value = 50 << 16;
    P("Rodaveda Center").u.td.y_value = 22 << 16;
    P("Rodaveda Size").u.fs_d.value = 30;
    FindParam(half, "Rodaveda Center")->u.td.x_value = 25 << 16;
    FindParam(half, "Rodaveda Center")->u.td.y_value = 11 << 16;
    FindParam(half, "Rodaveda Size")->u.fs_d.value = 15;

    // A filled layer, so that a wrongly scaled source shows. The host samples the pixel under
    // each draft pixel's centre: draft (x, y) is full (2x + 1, 2y + 1).
    World fullLayer, halfLayer, drafted, reference, empty;
    MakeWorld(fullLayer, 80, 60, PF_PixelFormat_ARGB128);
    FillPattern(fullLayer);
    MakeWorld(halfLayer, 40, 30, PF_PixelFormat_ARGB128);
    // The last pixel (39, 29) reads (79, 59), the full layer's far corner, so the sampling stays
    // inside it.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            PixelAt<PF_PixelFloat>(halfLayer, x, y) = PixelAt<PF_PixelFloat>(fullLayer, 2 * x + 1, 2 * y + 1);
    MakeWorld(empty, 40, 30, PF_PixelFormat_ARGB128);
    RenderRequest draft;
    draft.downsampleX = draft.downsampleY = {1, 2};
    ASSERT_EQ(RenderFrame(s, fullLayer, draft, drafted), PF_Err_NONE);
    ASSERT_EQ(RenderFrame(half, halfLayer, RenderRequest{}, reference), PF_Err_NONE);
    ASSERT_EQ(drafted.def.width, 40);
    ASSERT_EQ(drafted.def.height, 30);
    // Two blank frames would be equal as well, so the reference must hold something. `empty` needs
    // the same size and format, or FirstDifference would report those and this check would prove
    // nothing.
    ASSERT_NE(FirstDifference(reference, empty), "");
    EXPECT_EQ(FirstDifference(drafted, reference), "");
    draft.path = RenderPath::Classic;
    ASSERT_EQ(RenderFrame(s, fullLayer, draft, drafted), PF_Err_NONE);
    EXPECT_EQ(FirstDifference(drafted, reference), "");
}

// Each pixel format takes its own iteration suite.
TEST_F(RenderFixture, PixelFormatChoosesTheIteration) {
    SetUpLayer(8, 4, PF_PixelFormat_ARGB32);
    const std::pair<PF_PixelFormat, const char*> routes[] = {
        {PF_PixelFormat_ARGB32, "AcquireSuite:PF Iterate8 Suite"},
        {PF_PixelFormat_ARGB64, "AcquireSuite:PF iterate16 Suite"},
        {PF_PixelFormat_ARGB128, "AcquireSuite:PF iterateFloat Suite"},
    };
    for (auto [format, suite] : routes) {
        World in, out;
        MakeWorld(in, 8, 4, format);
        // Cleared for each format so that the counts below are those of one render.
        s.log.calls.clear();
        ASSERT_EQ(RenderFrame(s, in, RenderRequest{}, out), PF_Err_NONE);
        EXPECT_EQ(CountCalls(s, suite), 1) << suite;
        EXPECT_EQ(CountCalls(s, "iterate"), 1);
    }
}

} // namespace
} // namespace render_test

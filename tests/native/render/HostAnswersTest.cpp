// Answers of the host that are legal but unusual, and the order of the effect's calls, made to
// happen through the embedded host's fault injection and call record.
#include <vector>

#include "RenderFixture.h"

namespace render_test {
namespace {

struct HostAnswers : RenderFixture {
    RenderRequest request;
    World out;
    void SetUp() override {
        SetUpLayer(24, 16, PF_PixelFormat_ARGB32);
        SetBusyParams(s, 2);
        request.threads = 2;
    }
    void ExpectNothingHeld() {
        EXPECT_EQ(s.paramsCheckedOut, 0);
        EXPECT_EQ(s.layersCheckedOut, 0);
        EXPECT_EQ(s.preRenderDataLive, 0);
        EXPECT_EQ(s.suitesHeld, 0);
    }
    std::vector<HostCall> Calls() {
        std::lock_guard lock(s.log.mutex);
        return s.log.calls;
    }
};

// Without the pre-render data the effect cannot tell where the granted input lies: no source
// pixel is read, and the gradient is composited over transparency, as when the input could not
// be had. Every pixel over transparency is zero, so the pass is checked to have run.
TEST_F(HostAnswers, NoPreRenderDataRendersOverTransparency) {
    World transparent, expected, overInput;
    MakeWorld(transparent, 24, 16, PF_PixelFormat_ARGB32);
    ASSERT_EQ(RenderFrame(s, transparent, request, expected), PF_Err_NONE);
    ASSERT_EQ(RenderFrame(s, input, request, overInput), PF_Err_NONE);
    ASSERT_NE(FirstDifference(overInput, expected), "");
    s.withholdPreRenderData = true;
    ClearCalls(s);
    s.lastProgress = 0;
    ASSERT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
    EXPECT_EQ(CountCalls(s, "checkout_layer_pixels"), 1);
    EXPECT_EQ(CountCalls(s, "iterate"), 1);
    EXPECT_EQ(s.lastProgress.load(), 16);
    EXPECT_EQ(FirstDifference(out, expected), "");
    ExpectNothingHeld();
}

// A host that hands out no output buffer has nothing to be rendered: success, the input checked
// in again, no parameter fetched, no pixel pass.
TEST_F(HostAnswers, OutputCheckoutWithoutABufferEndsTheRender) {
    s.outputWithoutBuffer = true;
    EXPECT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
    EXPECT_EQ(CountCalls(s, "checkout_output"), 1);
    EXPECT_EQ(CountCalls(s, "checkin_layer_pixels"), 1);
    EXPECT_EQ(CountCalls(s, "checkout_param"), 0);
    EXPECT_EQ(CountCalls(s, "iterate"), 0);
    ExpectNothingHeld();
}

// Positions 2 to 32 are checked out in ascending order and every one checked in again, in
// ascending order, before the pixel pass starts; the input is checked in after it.
TEST_F(HostAnswers, ParametersAreCheckedInInOrderBeforeThePixelPass) {
    ASSERT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
    std::vector<int32_t> checkouts, checkins;
    int iterateAt = -1, inputCheckinAt = -1, lastParamCheckinAt = -1;
    const std::vector<HostCall> calls = Calls();
    for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
        const HostCall& c = calls[static_cast<size_t>(i)];
        if (c.name == "checkout_param") checkouts.push_back(c.arg);
        if (c.name == "checkin_param") checkins.push_back(c.arg), lastParamCheckinAt = i;
        if (c.name == "iterate") iterateAt = i;
        if (c.name == "checkin_layer_pixels") inputCheckinAt = i;
    }
    std::vector<int32_t> ascending;
    for (int32_t p = 2; p <= 32; ++p) ascending.push_back(p);
    EXPECT_EQ(checkouts, ascending);
    EXPECT_EQ(checkins, ascending);
    ASSERT_GE(iterateAt, 0);
    EXPECT_LT(lastParamCheckinAt, iterateAt);
    EXPECT_GT(inputCheckinAt, iterateAt);
    ExpectNothingHeld();
}

// A failed pixel-format query leaves the buffer's layout unknown: its error is returned and no
// pixel is written, on both paths and at every depth.
TEST_F(HostAnswers, FailedPixelFormatQueryIsReturnedWithoutAPixelPass) {
    for (RenderPath path : {RenderPath::Smart, RenderPath::Classic}) {
        for (PF_PixelFormat format : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
            SCOPED_TRACE(static_cast<int>(format));
            World in;
            MakeWorld(in, 24, 16, format);
            FillPattern(in);
            request.path = path;
            s.log.faults = {{"PF_GetPixelFormat", PF_Err_OUT_OF_MEMORY}};
            ClearCalls(s);
            s.log.counts.clear();
            EXPECT_EQ(RenderFrame(s, in, request, out), PF_Err_OUT_OF_MEMORY);
            EXPECT_EQ(CountCalls(s, "PF_GetPixelFormat"), 1);
            EXPECT_EQ(CountCalls(s, "iterate"), 0);
            ExpectNothingHeld();
        }
    }
}

} // namespace
} // namespace render_test

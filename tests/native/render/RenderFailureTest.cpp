// Every way a render can fail, through the embedded host's fault injection: what is returned,
// and that everything checked out is checked in again and nothing is left held.
#include "RenderFixture.h"

namespace render_test {
namespace {

struct Failures : RenderFixture {
    RenderRequest request;
    World out;
    void SetUp() override {
        SetUpLayer(24, 16, PF_PixelFormat_ARGB32);
        SetBusyParams(s, 5);
        request.threads = 2;
    }
    void ExpectNothingHeld() {
        EXPECT_EQ(s.paramsCheckedOut, 0);
        EXPECT_EQ(s.layersCheckedOut, 0);
        EXPECT_EQ(s.preRenderDataLive, 0);
        EXPECT_EQ(s.suitesHeld, 0);
    }
};

TEST_F(Failures, MissingIterationSuiteIsReportedAsMissing) {
    for (RenderPath path : {RenderPath::Smart, RenderPath::Classic}) {
        for (auto [format, suite] : {std::pair{PF_PixelFormat_ARGB32, "PF Iterate8 Suite"},
                                     std::pair{PF_PixelFormat_ARGB64, "PF iterate16 Suite"},
                                     std::pair{PF_PixelFormat_ARGB128, "PF iterateFloat Suite"}}) {
            SCOPED_TRACE(suite);
            s.withheldSuites = {suite};
            World in;
            MakeWorld(in, 24, 16, format);
            request.path = path;
            EXPECT_EQ(RenderFrame(s, in, request, out), PF_Err_BAD_CALLBACK_PARAM); // not 512
            EXPECT_EQ(CountCalls(s, "iterate"), 0);
            ExpectNothingHeld();
        }
    }
}

TEST_F(Failures, WithoutTheWorldSuiteEightBitsAreAssumed) {
    s.withheldSuites = {"PF World Suite"};
    ASSERT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
    EXPECT_EQ(CountCalls(s, "AcquireSuite:PF Iterate8 Suite"), 1);
    s.withheldSuites.clear();
    World withSuite;
    ASSERT_EQ(RenderFrame(s, input, request, withSuite), PF_Err_NONE);
    EXPECT_EQ(FirstDifference(out, withSuite), "");
    ExpectNothingHeld();
}

TEST_F(Failures, OutputCheckoutFailureIsReturnedAfterTheInputCheckin) {
    s.log.faults.push_back({"checkout_output", PF_Err_OUT_OF_MEMORY});
    EXPECT_EQ(RenderFrame(s, input, request, out), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(CountCalls(s, "checkin_layer_pixels"), 1);
    EXPECT_EQ(CountCalls(s, "checkout_param"), 0);
    EXPECT_EQ(CountCalls(s, "iterate"), 0);
    ExpectNothingHeld();
}

// The host's interrupt or lack of memory while fetching the input must reach the host, not
// become a frame rendered over nothing.
TEST_F(Failures, InputCheckoutFailureIsReturnedWithoutAPixelPass) {
    s.log.faults.push_back({"checkout_layer_pixels", PF_Interrupt_CANCEL});
    EXPECT_EQ(RenderFrame(s, input, request, out), PF_Interrupt_CANCEL);
    EXPECT_EQ(CountCalls(s, "iterate"), 0);
    EXPECT_EQ(CountCalls(s, "checkin_layer_pixels"), 0); // nothing was checked out
    EXPECT_EQ(CountCalls(s, "checkout_param"), 31);
    EXPECT_EQ(CountCalls(s, "checkin_param"), 31);
    ExpectNothingHeld();
}

TEST_F(Failures, NeededParameterCheckoutFailureIsReturnedWithoutAPixelPass) {
    for (int32_t position : {2, 8, 18, 25, 30}) {
        SCOPED_TRACE(position);
        s.log.faults = {{"checkout_param", PF_Err_OUT_OF_MEMORY, position}};
        s.log.calls.clear();
        s.log.counts.clear();
        EXPECT_EQ(RenderFrame(s, input, request, out), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(CountCalls(s, "iterate"), 0);
        EXPECT_EQ(CountCalls(s, "checkin_param"), 30);
        EXPECT_EQ(CountCalls(s, "checkin_layer_pixels"), 1);
        ExpectNothingHeld();
    }
}

TEST_F(Failures, UnneededParameterCheckoutFailureStillRenders) {
    World reference;
    ASSERT_EQ(RenderFrame(s, input, request, reference), PF_Err_NONE);
    for (int32_t position : {16, 22, 27, 32}) {
        SCOPED_TRACE(position);
        s.log.faults = {{"checkout_param", PF_Err_OUT_OF_MEMORY, position}};
        ASSERT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
        EXPECT_EQ(FirstDifference(out, reference), "");
        ExpectNothingHeld();
    }
}

TEST_F(Failures, InterruptedIterationIsReturned) {
    for (RenderPath path : {RenderPath::Smart, RenderPath::Classic}) {
        s.abortAfterRows = 5;
        request.path = path;
        EXPECT_EQ(RenderFrame(s, input, request, out), PF_Interrupt_CANCEL);
        ExpectNothingHeld();
    }
}

// An input the host could not check out at pre-render arrives as no pixels: the gradient is
// composited over a transparent source everywhere. Over transparency every pixel is zero, so
// the pixel pass is checked to have run over the whole frame.
TEST_F(Failures, RefusedPreRenderCheckoutRendersOverTransparency) {
    P("Blend Mode").u.pd.value = 1; // None: the gradient within the source's alpha
    P("Dither (8-bit)").u.bd.value = 0;
    World transparent, expected, overInput;
    MakeWorld(transparent, 24, 16, PF_PixelFormat_ARGB32);
    ASSERT_EQ(RenderFrame(s, transparent, request, expected), PF_Err_NONE);
    ASSERT_EQ(RenderFrame(s, input, request, overInput), PF_Err_NONE);
    ASSERT_NE(FirstDifference(overInput, expected), "");
    s.log.faults = {{"checkout_layer", PF_Err_OUT_OF_MEMORY}};
    ClearCalls(s);
    s.lastProgress = 0;
    ASSERT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
    EXPECT_EQ(CountCalls(s, "iterate"), 1);
    EXPECT_EQ(s.lastProgress.load(), 16);
    EXPECT_EQ(FirstDifference(out, expected), "");
    ExpectNothingHeld();
}

TEST_F(Failures, ProgressReachesTheEndOfTheFrame) {
    s.progressReports = 0;
    ASSERT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
    EXPECT_EQ(s.lastProgress.load(), 16);
    EXPECT_EQ(s.progressReports.load(), 16);
}

} // namespace
} // namespace render_test

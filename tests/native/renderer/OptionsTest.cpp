#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "renderer/Options.h"

namespace {

using namespace renderer;

TEST(Options, ExtentsAreWxHWithinBounds) {
    struct Case {
        const char* text;
        bool ok;
        int32_t w, h;
    };
    for (const Case& c : std::vector<Case>{{"1920x1080", true, 1920, 1080},
                                           {"64X48", true, 64, 48},
                                           {"1x1", true, 1, 1},
                                           {"30000x2", true, 30000, 2},
                                           {"30001x2", false, 0, 0},
                                           {"0x10", false, 0, 0},
                                           {"-5x10", false, 0, 0},
                                           {"10", false, 0, 0},
                                           {"10x", false, 0, 0},
                                           {"x10", false, 0, 0},
                                           {"10x10x10", false, 0, 0},
                                           {"1.5x10", false, 0, 0},
                                           {"99999999999x1", false, 0, 0}}) {
        SCOPED_TRACE(c.text);
        Extent e;
        ASSERT_EQ(ParseExtent(c.text, 30000, e), c.ok);
        if (c.ok) {
            EXPECT_EQ(e.width, c.w);
            EXPECT_EQ(e.height, c.h);
        }
    }
}

TEST(Options, FrameRangesAreOrderedAndNotNegative) {
    struct Case {
        const char* text;
        bool ok;
        int32_t first, last;
    };
    for (const Case& c : std::vector<Case>{{"1-48", true, 1, 48},
                                           {"0-0", true, 0, 0},
                                           {"7", true, 7, 7},
                                           {"5-2", false, 0, 0},
                                           {"-3-2", false, 0, 0},
                                           {"1-", false, 0, 0},
                                           {"a-b", false, 0, 0},
                                           {"1-2-3", false, 0, 0}}) {
        SCOPED_TRACE(c.text);
        FrameRange r;
        ASSERT_EQ(ParseFrameRange(c.text, r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r.first, c.first);
            EXPECT_EQ(r.last, c.last);
        }
    }
}

TEST(Options, FramePatternPadsTheRunOfHashes) {
    FramePattern p;
    std::string error;
    ASSERT_TRUE(ParseFramePattern("shots/sh010/out.####.png", p, error)) << error;
    EXPECT_EQ(FramePath(p, 7), "shots/sh010/out.0007.png");
    EXPECT_EQ(FramePath(p, 123456), "shots/sh010/out.123456.png"); // wider numbers are not cut
    ASSERT_TRUE(ParseFramePattern("f#.exr", p, error));
    EXPECT_EQ(FramePath(p, 12), "f12.exr");

    EXPECT_FALSE(ParseFramePattern("out.png", p, error));
    EXPECT_NE(error.find("frame-number pattern"), std::string::npos);
    EXPECT_FALSE(ParseFramePattern("out.##.v#.png", p, error));
    EXPECT_FALSE(ParseFramePattern("dir#1/out.png", p, error)); // only the file name counts
}

TEST(Options, FrameRatesGiveTheHostsTimeBase) {
    struct Case {
        double fps;
        A_u_long scale;
        A_long step;
    };
    for (const Case& c : std::vector<Case>{{30, 30, 1},
                                           {24, 24, 1},
                                           {29.97, 30000, 1001},
                                           {23.976, 24000, 1001},
                                           {59.94, 60000, 1001},
                                           {12.5, 12500, 1000}}) {
        SCOPED_TRACE(c.fps);
        TimeBase b;
        ASSERT_TRUE(TimeBaseForFps(c.fps, b));
        EXPECT_EQ(b.timeScale, c.scale);
        EXPECT_EQ(b.timeStep, c.step);
    }
    TimeBase b;
    EXPECT_FALSE(TimeBaseForFps(0, b));
    EXPECT_FALSE(TimeBaseForFps(-24, b));

    A_long t = 0;
    ASSERT_TRUE(FrameTime({30000, 1001}, 10, t));
    EXPECT_EQ(t, 10010);
    EXPECT_FALSE(FrameTime({30000, 1001}, 3000000, t)); // 3e9 units overflow 32 bits
}

// The host computes seconds as current time / time scale; that quotient must be the time asked for.
TEST(Options, SecondsBecomeAnExactQuotient) {
    const TimeBase frames{30, 1};
    for (double seconds : {0.0, 0.5, 0.1, 2.345678, -1.25, 10.0 / 30.0, 1000.0}) {
        SCOPED_TRACE(seconds);
        A_long t = 0;
        TimeBase b;
        ASSERT_TRUE(SecondsTime(seconds, frames, t, b));
        EXPECT_EQ(static_cast<double>(t) / static_cast<double>(b.timeScale), seconds);
        EXPECT_GE(b.timeStep, 1);
    }
    A_long t = 0;
    TimeBase b;
    ASSERT_TRUE(SecondsTime(0.5, frames, t, b));
    EXPECT_EQ(b.timeScale, 30u); // on the frame grid: the frame's own units
    EXPECT_EQ(t, 15);
    ASSERT_TRUE(SecondsTime(1.0 / 7.0, frames, t, b)); // nearest microsecond
    EXPECT_EQ(b.timeScale, 1000000u);
    EXPECT_EQ(t, 142857);
    EXPECT_FALSE(SecondsTime(3e9, frames, t, b));
}

} // namespace

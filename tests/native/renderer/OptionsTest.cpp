/*
 * Checks how the renderer turns option text and numbers into values: extents, frame lists, shares
 * of a list, numbered file names and time bases. The helpers report success as a bool and fill an
 * output argument, so the tests look at that argument after a true result, and for frame lists and
 * patterns also at the error text after a false one. A parsed frame list feeds the rest: FrameAt
 * turns a position into a frame, and ShardPosition turns a share's own count into a position. Time
 * tests go from a rate to units per second and units per frame, then to the time of a frame. Most
 * cases sit in tables of input and expected result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "renderer/Options.h"

namespace {

using namespace renderer;

// The limit passed to ParseExtent is inclusive and holds for each side: 30000 passes and 30001
// does not. Either case of the "x" is accepted, and both numbers must be whole and at least 1.
TEST(Options, ExtentsAreWxHWithinBounds) {
    struct Case {
        const char* text;
        bool ok;
        // Zero in the refused rows is filler; these are compared only when ok is true.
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

// Expands a list by walking positions 0 to count - 1, so the result keeps the order as written. It
// stores every frame, so use it on short lists only.
std::vector<int32_t> AllFrames(const FrameList& list) {
    std::vector<int32_t> frames;
    for (int64_t i = 0; i < list.count; ++i) frames.push_back(FrameAt(list, i));
    return frames;
}

// Lists as pipelines write them, each with its frames enumerated by hand.
TEST(Options, FrameListsNameTheirFramesInOrder) {
    struct Case {
        const char* text;
        // Expected in play order. A step counts from the span's first frame and stops at or before
        // its last: "1-9x4" gives 1, 5, 9, while "2-3x5" gives just 2 because 7 lies past the end.
        // A minus at the start of a number is its sign, so "-10--8" runs from -10 to -8.
        std::vector<int32_t> frames;
    };
    for (const Case& c : std::vector<Case>{
             {"1-4", {1, 2, 3, 4}},
             {"0-0", {0}},
             {"7", {7}},
             {"1-10x3", {1, 4, 7, 10}},
             {"1-9x4", {1, 5, 9}},
             {"2-3x5", {2}},
             {"1-3,20,30-34x2", {1, 2, 3, 20, 30, 32, 34}},
             {"-5-2", {-5, -4, -3, -2, -1, 0, 1, 2}},
             {"-10--8", {-10, -9, -8}},
             {"-3", {-3}},
             {"5,1,3", {5, 1, 3}}, // as listed, not sorted
             {" 1-2 , 4 ", {1, 2, 4}},
             {"0-10x2,1-11x2", {0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11}}, // interleaved, never the same frame
         }) {
        SCOPED_TRACE(c.text);
        FrameList list;
        std::string error;
        ASSERT_TRUE(ParseFrameList(c.text, list, error)) << error;
        EXPECT_EQ(list.count, static_cast<int64_t>(c.frames.size()));
        EXPECT_EQ(AllFrames(list), c.frames);
        for (int32_t f : c.frames) EXPECT_TRUE(FrameListHas(list, f)) << f;
    }
}

TEST(Options, MalformedOrRepeatingFrameListsAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        // A piece of the message, not the whole of it. It must not be empty, since find would then
        // match any error.
        const char* reason;
    };
    for (const Case& c : std::vector<Case>{
             {"5-2", "runs backwards"},
             {"-2--5", "runs backwards"},
             {"1-", "no whole frame number after"},
             {"a-b", "does not start with"},
             {"1-2-3", "is not a frame"},
             {"", "is empty"},
             {"1,,2", "does not start with"},
             {"1-10x0", "step of 1 or more"},
             {"1-10x-2", "step of 1 or more"},
             {"1-10x", "step of 1 or more"},
             {"+5", "does not start with"},
             {"1e3", "is not a frame"},
             {"0x10", "is not a frame"},
             {"1.5", "is not a frame"},
             {"99999999999", "does not start with"},
             {"1-10,5", "frame 5 is listed twice"},
             {"1-10,10-20", "frame 10 is listed twice"},
             {"0-100x6,3-100x9", "frame 12 is listed twice"}, // 0,6,12 and 3,12: they meet at 12 first
             {"-4-4x4,0", "frame 0 is listed twice"},
         }) {
        SCOPED_TRACE(c.text);
        FrameList list;
        std::string error;
        EXPECT_FALSE(ParseFrameList(c.text, list, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// Two billion frames cost nothing until walked: the list is spans, not frames.
TEST(Options, LongFrameListsStayUnexpanded) {
    FrameList list;
    std::string error;
    ASSERT_TRUE(ParseFrameList("-2000000000-2000000000", list, error)) << error;
    // Both ends count: 2000000000 - (-2000000000) + 1. The total does not fit 32 bits, which is
    // why counts and positions are int64_t while frames are int32_t.
    EXPECT_EQ(list.count, 4000000001);
    EXPECT_EQ(list.spans.size(), 1u);
    EXPECT_EQ(FrameAt(list, 0), -2000000000);
    EXPECT_EQ(FrameAt(list, 4000000000), 2000000000);
    // Position 2000000000 is -2000000000 + 2000000000 = 0, reached by arithmetic on the one span.
    EXPECT_EQ(FrameAt(list, 2000000000), 0);
}

// For awkward share counts the shares differ by at most one frame, and together they are the
// list exactly: every frame once, none added.
TEST(Options, ShardsCoverTheListExactly) {
    for (const char* text : {"1-10", "1-3,20,30-40x2", "-5-5", "7", "0-99x3,1000-1006"}) {
        FrameList list;
        std::string error;
        ASSERT_TRUE(ParseFrameList(text, list, error)) << error;
        std::vector<int32_t> expected = AllFrames(list);
        // Shares take frames in turn, so joining them share by share loses the list's order.
        // Sorting both sides leaves a comparison that still shows a missing or doubled frame.
        std::sort(expected.begin(), expected.end());
        // The larger counts exceed some lists: "7" split in 64 leaves one share with one frame and
        // 63 with none, so an empty share is a valid result.
        for (int64_t n : {1, 2, 3, 4, 7, 13, 64}) {
            SCOPED_TRACE(std::string(text) + " in " + std::to_string(n));
            std::vector<int32_t> seen;
            int64_t smallest = INT64_MAX, largest = 0;
            for (int64_t i = 0; i < n; ++i) {
                Shard shard;
                ASSERT_TRUE(ParseShard(std::to_string(i) + "/" + std::to_string(n), shard));
                const int64_t count = ShardFrameCount(list, shard);
                smallest = std::min(smallest, count);
                largest = std::max(largest, count);
                for (int64_t k = 0; k < count; ++k) seen.push_back(FrameAt(list, ShardPosition(shard, k)));
            }
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, expected);
            // Ten frames in 7 shares make three shares of 2 and four of 1.
            EXPECT_LE(largest - smallest, 1);
        }
    }
    Shard s;
    // Share numbers start at 0, so the last of four is "3/4" and "4/4" is out of range.
    for (const char* bad : {"4/4", "-1/4", "1/0", "1", "1/", "/4", "a/b", "0x1/4", "1/4/2", "+1/4"}) EXPECT_FALSE(ParseShard(bad, s)) << bad;
    // Neighbouring frames go to different shares.
    ASSERT_TRUE(ParseShard("1/3", s));
    FrameList list;
    std::string error;
    ASSERT_TRUE(ParseFrameList("10-19", list, error));
    // Share 1 of 3 holds positions 1, 4 and 7 of the ten, which are frames 11, 14 and 17; position
    // 10 would be past the end.
    EXPECT_EQ(ShardFrameCount(list, s), 3);
    EXPECT_EQ(FrameAt(list, ShardPosition(s, 0)), 11);
    EXPECT_EQ(FrameAt(list, ShardPosition(s, 1)), 14);
    EXPECT_EQ(FrameAt(list, ShardPosition(s, 2)), 17);
}

TEST(Options, FramePatternPadsTheRunOfHashes) {
    FramePattern p;
    std::string error;
    ASSERT_TRUE(ParseFramePattern("shots/sh010/out.####.png", p, error)) << error;
    EXPECT_EQ(FramePath(p, 7), "shots/sh010/out.0007.png");
    EXPECT_EQ(FramePath(p, 123456), "shots/sh010/out.123456.png"); // wider numbers are not cut
    // The same pattern object is parsed into again, so its earlier width of four must be replaced;
    // otherwise frame 12 would come out as f0012.exr.
    ASSERT_TRUE(ParseFramePattern("f#.exr", p, error));
    EXPECT_EQ(FramePath(p, 12), "f12.exr");

    EXPECT_FALSE(ParseFramePattern("out.png", p, error));
    EXPECT_NE(error.find("frame-number pattern"), std::string::npos);
    // Two separate runs of hashes are refused, as it would be unclear which one takes the number.
    EXPECT_FALSE(ParseFramePattern("out.##.v#.png", p, error));
    EXPECT_FALSE(ParseFramePattern("dir#1/out.png", p, error)); // only the file name counts
}

// Both placeholder forms, negative frames with their sign, and the forms refused.
TEST(Options, FramePatternsInBothFormsWithSigns) {
    struct Case {
        const char* pattern;
        int32_t frame;
        // The sign is not part of the padded width: -7 under %04d becomes -0007, five characters.
        // Eleven digits are refused in either form; the longest int32_t has ten.
        const char* path; // nullptr: refused
    };
    for (const Case& c : std::vector<Case>{
             {"out.%04d.png", 7, "out.0007.png"},
             {"out.%04d.png", -7, "out.-0007.png"},
             {"out.####.png", -12, "out.-0012.png"},
             {"out.##.png", -123, "out.-123.png"},
             {"out.%d.png", 42, "out.42.png"},
             {"out.%d.png", -2147483647 - 1, "out.-2147483648.png"},
             {"a/b%02d/x.%03d.tif", 5, nullptr}, // two '%' in the name? no: the directory's is literal
             {"out.%4d.png", 1, nullptr},
             {"out.%04i.png", 1, nullptr},
             {"out.%0d.png", 1, nullptr},
             {"out.%s.png", 1, nullptr},
             {"out.%04d.%04d.png", 1, nullptr},
             {"out.##.%02d.png", 1, nullptr},
             {"out.%011d.png", 1, nullptr},
             {"out.###########.png", 1, nullptr},
             {"100%.png", 1, nullptr},
         }) {
        SCOPED_TRACE(c.pattern);
        FramePattern p;
        std::string error;
        const bool ok = ParseFramePattern(c.pattern, p, error);
        // This row has a null path yet must parse, so it has to be handled before the null check
        // below, which would take it for a refusal.
        if (std::string_view(c.pattern) == "a/b%02d/x.%03d.tif") {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(FramePath(p, c.frame), "a/b%02d/x.005.tif");
            continue;
        }
        if (!c.path) {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(FramePath(p, c.frame), c.path);
        // Matching undoes FramePath: the path just built must give back the same frame, sign
        // included.
        int32_t back = 0;
        EXPECT_TRUE(MatchFramePath(p, c.path, back));
        EXPECT_EQ(back, c.frame);
    }
    FramePattern p;
    std::string error;
    ASSERT_TRUE(ParseFramePattern("out.####.png", p, error));
    // With a width of four, only the spelling FramePath itself would write matches. Frame 7 is
    // 0007, so fewer or more digits fail, and -007 fails because -7 is written -0007.
    int32_t f = 0;
    for (const char* other : {"out.7.png", "out.00007.png", "out.0007.jpg", "out.+007.png", "out.png", "out.-007.png"})
        EXPECT_FALSE(MatchFramePath(p, other, f)) << other;
}

TEST(Options, FrameRatesGiveTheHostsTimeBase) {
    struct Case {
        double fps;
        A_u_long scale;
        A_long step;
    };
    // Rate is scale divided by step: 30000 / 1001 is about 29.97003, the exact NTSC rate behind
    // the rounded 29.97. A fractional rate such as 12.5 is held in thousandths, 12500 / 1000.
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
    // Rates that would become another rate, or none, are refused rather than changed.
    for (double fps : {0.0004, 1e-300, 1e-10, 12.3456, 1000.5})
        EXPECT_FALSE(TimeBaseForFps(fps, b)) << fps;
    // The smallest rate thousandths can hold: one frame lasts 1000 units at 1 unit per second.
    ASSERT_TRUE(TimeBaseForFps(0.001, b));
    EXPECT_EQ(b.timeScale, 1u);
    EXPECT_EQ(b.timeStep, 1000);

    A_long t = 0;
    ASSERT_TRUE(FrameTime({30000, 1001}, 10, t));
    // 10 frames of 1001 units each.
    EXPECT_EQ(t, 10010);
    EXPECT_FALSE(FrameTime({30000, 1001}, 3000000, t)); // 3e9 units overflow 32 bits
    // Counted from a start frame: frame 3000010 of a shot starting at 3000000 is 10 frames in.
    ASSERT_TRUE(FrameTime({30000, 1001}, 3000010, t, 3000000));
    EXPECT_EQ(t, 10010);
    // A frame before the start frame gets a negative time: (1001 - 1025) * 1 = -24.
    ASSERT_TRUE(FrameTime({24, 1}, 1001, t, 1025));
    EXPECT_EQ(t, -24);
    EXPECT_FALSE(FrameTime({24, 1}, INT32_MIN, t, INT32_MAX)); // the difference leaves 32 bits
    // A keyframe by frame at that frame's time, as the host reckons it: 24 frames of 1001/30000 s.
    EXPECT_EQ(FrameSeconds({30000, 1001}, 1025, 1001), 24024.0 / 30000.0);
    // Compared exactly: 24 frames before the start, each 1001 / 30000 s in the case above, and
    // here 1001 frames of 1/24 s before it.
    EXPECT_EQ(FrameSeconds({24, 1}, 0, 1001), -1001.0 / 24.0);
}

// The host computes seconds as current time / time scale; that quotient must be the time asked for.
TEST(Options, SecondsBecomeAnExactQuotient) {
    const TimeBase frames{30, 1};
    for (double seconds : {0.0, 0.5, 0.1, 2.345678, -1.25, 10.0 / 30.0, 1000.0}) {
        SCOPED_TRACE(seconds);
        A_long t = 0;
        TimeBase b;
        ASSERT_TRUE(SecondsTime(seconds, frames, t, b));
        // Exact equality is meant. IEEE division rounds correctly, so 2345678 / 1000000 yields the
        // very double that the literal 2.345678 does.
        EXPECT_EQ(static_cast<double>(t) / static_cast<double>(b.timeScale), seconds);
        EXPECT_GE(b.timeStep, 1);
    }
    A_long t = 0;
    TimeBase b;
    ASSERT_TRUE(SecondsTime(0.5, frames, t, b));
    EXPECT_EQ(b.timeScale, 30u); // on the frame grid: the frame's own units
    EXPECT_EQ(t, 15);
    // 1/7 s is 4.28 frames at 30 per second, off the grid, so it falls to microseconds: 142857.14
    // rounds to 142857.
    ASSERT_TRUE(SecondsTime(1.0 / 7.0, frames, t, b)); // nearest microsecond
    EXPECT_EQ(b.timeScale, 1000000u);
    EXPECT_EQ(t, 142857);
    // Even one unit per second would need 3000000000, beyond a signed 32-bit time.
    EXPECT_FALSE(SecondsTime(3e9, frames, t, b));
}

} // namespace

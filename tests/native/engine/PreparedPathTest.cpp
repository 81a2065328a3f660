// A pixel job picks specialised code per shape and repeat mode, reads an interleaved ramp and
// samples the gradient ahead along a row: every pixel must come out exactly as the record's
// general path shades it, in any order of calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/PixelAdapters.h"
#include "params/RodavedaSettings.h"

namespace rodaveda::test {
namespace {

constexpr int kW = 37, kH = 23;

// The orders a host may call in: row by row, each row backwards, and columns first.
enum class Order { Rows, Backwards, Columns };

template <typename Pixel, typename Fn>
std::vector<Pixel> ShadeJob(Fn fn, PixelJob& job, const std::vector<Pixel>& src, Order order) {
    std::vector<Pixel> out(src.size());
    auto one = [&](int x, int y) {
        Pixel in = src[static_cast<size_t>(y * kW + x)];
        fn(&job, x, y, &in, &out[static_cast<size_t>(y * kW + x)]);
    };
    for (int a = 0; a < (order == Order::Columns ? kW : kH); ++a)
        for (int b = 0; b < (order == Order::Columns ? kH : kW); ++b) {
            if (order == Order::Columns) one(a, b);
            else if (order == Order::Backwards) one(kW - 1 - b, a);
            else one(b, a);
        }
    return out;
}

template <typename Pixel, typename Fn>
std::vector<Pixel> ShadeRecord(Fn fn, const RodavedaSettings& s, const std::vector<Pixel>& src) {
    std::vector<Pixel> out(src.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) fn(s, x, y, &src[static_cast<size_t>(y * kW + x)], &out[static_cast<size_t>(y * kW + x)]);
    return out;
}

template <typename Pixel>
bool SameBytes(const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(Pixel)) == 0;
}

// A source layer at every depth with scattered values (alpha 0 among them at 8 bits).
struct Sources {
    std::vector<PF_Pixel8> src8 = std::vector<PF_Pixel8>(kW * kH);
    std::vector<PF_Pixel16> src16 = std::vector<PF_Pixel16>(kW * kH);
    std::vector<PF_PixelFloat> srcF = std::vector<PF_PixelFloat>(kW * kH);
    Sources() {
        for (int i = 0; i < kW * kH; ++i) {
            const auto v = static_cast<uint32_t>(i) * 2654435761u;
            src8[static_cast<size_t>(i)] = {static_cast<A_u_char>(v >> 24), static_cast<A_u_char>(v >> 16),
                                            static_cast<A_u_char>(v >> 8), static_cast<A_u_char>(v)};
            src16[static_cast<size_t>(i)] = {static_cast<A_u_short>((v >> 17) % 32769),
                                             static_cast<A_u_short>(v % 32769),
                                             static_cast<A_u_short>((v >> 7) % 32769), 32768};
            srcF[static_cast<size_t>(i)] = {1.0f, static_cast<float>((v >> 8) % 1000) / 500.0f - 0.5f,
                                            static_cast<float>(v % 997) / 997.0f, 0.25f};
        }
    }
};

// The job's paths against the record's at every depth and in every order of calls, with the
// widest lanes this processor offers and with the baseline's.
void ExpectJobShadesAsRecord(const RodavedaSettings& s, const Sources& in, PixelJob& job) {
    const auto b8 = ShadeRecord(ShadeRecordPixel8, s, in.src8);
    const auto b16 = ShadeRecord(ShadeRecordPixel16, s, in.src16);
    const auto bF = ShadeRecord(ShadeRecordPixelFloat, s, in.srcF);
    for (SampleLanes lanes : {SampleLanes::Widest, SampleLanes::Baseline}) {
        PreparePixelJob(job, s, kW, lanes);
        for (Order order : {Order::Rows, Order::Backwards, Order::Columns}) {
            const int at = static_cast<int>(order) * 10 + static_cast<int>(lanes);
            EXPECT_TRUE(SameBytes(ShadeJob(ShadePixel8, job, in.src8, order), b8)) << at;
            EXPECT_TRUE(SameBytes(ShadeJob(ShadePixel16, job, in.src16, order), b16)) << at;
            EXPECT_TRUE(SameBytes(ShadeJob(ShadePixelFloat, job, in.srcF, order), bF)) << at;
        }
    }
}

TEST(PreparedPath, JobShadesExactlyAsTheRecordForEveryShapeRepeatAndBlend) {
    const Sources sources;
    ParamValues values;
    SetDefaultParamValues(values);
    values.params[PARAM_CENTER].u.td = {};
    values.params[PARAM_CENTER].u.td.x_value = static_cast<PF_Fixed>(15.3 * 65536);
    values.params[PARAM_CENTER].u.td.y_value = static_cast<PF_Fixed>(9.7 * 65536);
    values.params[PARAM_ROTATION].u.ad.value = 40 << 16;
    values.params[PARAM_SIZE].u.fs_d.value = 13.0;
    values.params[PARAM_OFFSET].u.fs_d.value = 0.35;
    values.params[PARAM_DIVISIONS].u.fs_d.value = 2.5;
    values.params[PARAM_ASPECT].u.fs_d.value = 160.0;
    values.params[PARAM_START_COLOR].u.cd.value = {255, 230, 40, 90};
    values.params[PARAM_END_COLOR].u.cd.value = {255, 10, 200, 120};
    auto job = std::make_unique<PixelJob>();
    int compared = 0;
    for (int geometry = 1; geometry <= 6; ++geometry)      // 6: outside the list, acts as Linear
        for (int repeat = 1; repeat <= 4; ++repeat)        // 4: outside the list, acts as Cycle
            for (int blend = 1; blend <= 26; ++blend) {    // every popup value, separators too
                const int falloff = 1 + (blend + repeat) % 4;
                values.params[PARAM_GEOMETRY].u.pd.value = geometry;
                values.params[PARAM_REPEAT].u.pd.value = repeat;
                values.params[PARAM_FALLOFF].u.pd.value = falloff;
                values.params[PARAM_BLEND_MODE].u.pd.value = blend;
                // Full opacity on even values: the Normal blend's exact shortcut.
                values.params[PARAM_OPACITY].u.fs_d.value = blend % 2 ? 80.0 : 100.0;
                values.params[PARAM_END_OPACITY].u.fs_d.value = blend % 2 ? 40.0 : 100.0;
                values.params[PARAM_DITHER].u.bd.value = blend % 3 == 0;
                const auto s = DeriveSettingsFrom(values);
                SCOPED_TRACE(testing::Message() << "shape " << geometry << " repeat " << repeat << " falloff "
                                                << falloff << " blend " << blend);
                ExpectJobShadesAsRecord(*s, sources, *job);
                if (HasFailure()) return;
                ++compared;
            }
    EXPECT_EQ(compared, 6 * 4 * 26);
}

// Where pixels are sampled side by side, four at a time, a pixel whose step the lanes
// cannot take (a root of zero on the centre, or of a value beyond single precision; a bearing
// on the centre, or beyond a turn; a Mirror or Cycle coordinate that is not finite; a pixel
// beside a seam that Cycle or an Angular turn softens) must come out as the pixel sampled alone,
// and so must its neighbours; so must the lanes' own Mirror and Cycle reductions on whole
// coordinates, where the library's keeps the dividend's sign on a zero.
TEST(PreparedPath, SamplesWorkedOutTogetherFallBackPixelForPixel) {
    const Sources sources;
    auto job = std::make_unique<PixelJob>();
    struct Case {
        const char* name;
        double centerX, centerY, size, aspect, phase;
    };
    const Case cases[] = {
        {"centre on a pixel centre", 15.5, 9.5, 13.0, 0.6, 0.35},
        {"coordinates far beyond 2", 15.5, 9.5, 0.01, 0.6, 0.0},
        {"coordinates about 2^52", 15.3, 9.7, 5e-15, 0.6, 0.0},
        {"coordinates beyond 2^53", 15.3, 9.7, 1e-40, 0.6, 0.0},
        {"whole coordinates, negative and even", 30.5, 9.5, 1.0, 1.0, 0.5},
        {"root beyond single precision", 15.3, 9.7, 13.0, 1e-30, 0.0},
        {"phase not a number", 15.3, 9.7, 13.0, 0.6, std::nan("")},
        {"size infinite", 15.3, 9.7, INFINITY, 0.6, 0.0},
        {"size zero", 15.5, 9.5, 0.0, 0.6, 0.0},
        {"phase beyond a turn", 15.3, 9.7, 13.0, 0.6, 9.0},
        {"centre far beyond the frame", 15.3, -3e19, 13.0, 0.6, 0.25},
    };
    ParamValues values;
    SetDefaultParamValues(values);
    values.params[PARAM_START_COLOR].u.cd.value = {255, 230, 40, 90};
    values.params[PARAM_END_COLOR].u.cd.value = {255, 10, 200, 120};
    // Straight along x, so that the whole-coordinate case lands on whole numbers.
    values.params[PARAM_ROTATION].u.ad.value = 90 << 16;
    for (const Case& c : cases)
        for (Geometry shape :
             {Geometry::Linear, Geometry::Rectangle, Geometry::Ellipse, Geometry::Angular, Geometry::Polygon})
            for (RepeatMode repeat : {RepeatMode::Cycle, RepeatMode::Mirror, RepeatMode::Constant})
                for (Falloff falloff : {Falloff::Linear, Falloff::SmoothIn, Falloff::SmoothInOut}) {
                    values.params[PARAM_GEOMETRY].u.pd.value = static_cast<int32_t>(shape);
                    values.params[PARAM_REPEAT].u.pd.value = static_cast<int32_t>(repeat);
                    values.params[PARAM_FALLOFF].u.pd.value = static_cast<int32_t>(falloff);
                    // Two corners draw a band, five a polygon.
                    values.params[PARAM_POINTS].u.sd.value = falloff == Falloff::SmoothInOut ? 2 : 5;
                    // Part of the frame at less than full weight: those pixels blend the samples.
                    values.params[PARAM_END_OPACITY].u.fs_d.value = 60.0;
                    auto s = DeriveSettingsFrom(values);
                    // Placed on the record itself: some of these values no control can hold.
                    s->centerX = c.centerX;
                    s->centerY = c.centerY;
                    s->size = c.size;
                    s->aspect = c.aspect;
                    s->phase = c.phase;
                    s->counterClockwise = falloff == Falloff::SmoothIn;
                    SCOPED_TRACE(testing::Message() << c.name << " shape " << static_cast<int>(shape) << " repeat "
                                                    << static_cast<int>(repeat) << " falloff "
                                                    << static_cast<int>(falloff));
                    ExpectJobShadesAsRecord(*s, sources, *job);
                    if (HasFailure()) return;
                }
}

// Polygons work out each pixel's remainder within a corner's wedge in lanes: every corner count
// and turns from none to far beyond the lanes' range (a remainder the lanes get wrong moves the
// cosine, and with it every float sample), with the centre on a pixel centre, where pixels lie
// on the corners' rays, and off it.
TEST(PreparedPath, PolygonRemaindersWithinTheWedgeMatchThePixelPath) {
    const Sources sources;
    auto job = std::make_unique<PixelJob>();
    ParamValues values;
    SetDefaultParamValues(values);
    values.params[PARAM_GEOMETRY].u.pd.value = static_cast<int32_t>(Geometry::Polygon);
    values.params[PARAM_REPEAT].u.pd.value = static_cast<int32_t>(RepeatMode::Mirror);
    values.params[PARAM_SIZE].u.fs_d.value = 7.0;
    values.params[PARAM_START_COLOR].u.cd.value = {255, 230, 40, 90};
    values.params[PARAM_END_COLOR].u.cd.value = {255, 10, 200, 120};
    values.params[PARAM_END_OPACITY].u.fs_d.value = 60.0;
    // Degrees, then radians placed on the record: two beyond what the lanes take (the second for
    // seven corners and more; so is -32000 degrees for 64), and two just short of three wedges
    // of six and of twelve corners, where the pixels straight above the centre (bearing 0)
    // divide by the wedge to a quotient rounded up to a whole number.
    const double turns[] = {0.0, 45.0, -137.3, 3600.5, -32000.0, 1e6, -4.0e3, 3.1415926535897927, -1.5707963267948963};
    for (int32_t points : {3, 4, 5, 6, 7, 8, 12, 31, 64})
        for (size_t t = 0; t < std::size(turns); ++t)
            for (bool onPixel : {true, false}) {
                values.params[PARAM_POINTS].u.sd.value = points;
                values.params[PARAM_ROTATION].u.ad.value = t < 5 ? static_cast<PF_Fixed>(turns[t] * 65536) : 0;
                values.params[PARAM_CENTER].u.td.x_value = static_cast<PF_Fixed>((onPixel ? 18.5 : 18.3) * 65536);
                values.params[PARAM_CENTER].u.td.y_value = static_cast<PF_Fixed>((onPixel ? 11.5 : 11.6) * 65536);
                auto s = DeriveSettingsFrom(values);
                if (t >= 5) {
                    s->angle = turns[t];
                    s->cosAngle = std::cos(turns[t]);
                    s->sinAngle = std::sin(turns[t]);
                }
                SCOPED_TRACE(testing::Message() << points << " corners, turn " << turns[t] << ", centre on a pixel "
                                                << onPixel);
                ExpectJobShadesAsRecord(*s, sources, *job);
                if (HasFailure()) return;
            }
}

// Sources and weights no control gives, through the paths that blend from a run: layers without
// coverage or with colours beyond any range, and an "Opacity" that is not a number or out of range.
TEST(PreparedPath, HostileSourcesAndWeightsBlendAsThePixelPath) {
    Sources sources;
    const float hostile[] = {0.0f, -0.0f, -0.5f, 2.0f, INFINITY, -INFINITY, std::nanf("")};
    for (size_t i = 0; i < sources.srcF.size(); ++i) {
        PF_PixelFloat& p = sources.srcF[i];
        p.alpha = hostile[i % std::size(hostile)];
        p.red = hostile[(i / 7) % std::size(hostile)];
        p.green = hostile[(i / 3) % std::size(hostile)];
        if (i % 5 == 0) p.alpha = 1.0f;
        if (i % 4 == 0) sources.src16[i].alpha = 0;
        if (i % 4 == 1) sources.src16[i].alpha = 32768;
    }
    auto job = std::make_unique<PixelJob>();
    ParamValues values;
    SetDefaultParamValues(values);
    values.params[PARAM_GEOMETRY].u.pd.value = static_cast<int32_t>(Geometry::Ellipse);
    values.params[PARAM_START_COLOR].u.cd.value = {255, 230, 40, 90};
    values.params[PARAM_END_COLOR].u.cd.value = {255, 10, 200, 120};
    for (double opacity : {1.0, 0.6, 1.7, -0.4, std::nan(""), HUGE_VAL}) {
        auto s = DeriveSettingsFrom(values);
        s->opacity = opacity;  // placed on the record: no control holds most of these
        SCOPED_TRACE(testing::Message() << "opacity " << opacity);
        ExpectJobShadesAsRecord(*s, sources, *job);
        if (HasFailure()) return;
    }
}

// Under Constant, a run of a row that lies wholly beyond an end of the ramp is sampled once for
// all its pixels. On rows 160 pixels wide (five whole runs), every shape's end crosses runs at
// many places, straight and curved, close to the run's middle and to its ends: a run called
// flat that reaches inside the ramp by a pixel, or by a fraction of the ramp's last step, shows
// at every depth against the record. Black to white, so the last steps change the bytes.
TEST(PreparedPath, RunsBeyondAnEndOfAConstantRampAreOneColourOnlyThere) {
    constexpr int kWide = 160, kRows = 24;
    struct Case {
        Geometry shape;
        int corners;
        double degrees, centerX, centerY, size, aspect, phase;
    };
    const Case cases[] = {
        {Geometry::Linear, 5, 90.0, 80.3, 12.0, 64.0, 1.0, 0.0},     // the ends across the rows
        {Geometry::Linear, 5, 87.0, 80.3, 12.0, 64.0, 1.0, 0.13},
        {Geometry::Linear, 5, 180.0, 80.0, 12.0, 9.5, 1.0, 0.0},     // the ends along the rows
        {Geometry::Linear, 5, -33.0, 10.0, -5.0, 40.0, 1.0, -0.6},
        {Geometry::Ellipse, 5, 0.0, 80.3, 11.7, 60.0, 0.35, 0.0},
        {Geometry::Ellipse, 5, 25.0, 20.0, 30.0, 45.0, 1.6, 0.2},
        {Geometry::Ellipse, 5, 70.0, 150.0, -3.0, 28.0, 0.9, -0.25},
        {Geometry::Ellipse, 5, 0.0, 80.0, 12.0, 50.0, 1.0, -1.0},     // every pixel beyond the end
        {Geometry::Rectangle, 5, 15.0, 80.3, 11.7, 55.0, 0.3, 0.0},
        {Geometry::Rectangle, 5, 45.0, 40.0, 20.0, 30.0, 1.7, 0.1},
        {Geometry::Polygon, 6, 0.0, 80.3, 11.7, 60.0, 1.0, 0.0},
        {Geometry::Polygon, 5, 17.0, 60.0, 30.0, 45.0, 1.0, -0.15},
        {Geometry::Polygon, 3, 100.0, 100.0, 0.0, 70.0, 1.0, 0.05},
        {Geometry::Polygon, 2, 30.0, 80.0, 12.0, 20.0, 1.0, 0.0},
        // Row 11 through the centre, straight out from it (out of a corner for the hexagon): the
        // distance grows by a whole pixel per pixel, and the run from 128 ends at 48.5, within
        // 1 % of the end.
        {Geometry::Ellipse, 5, 0.0, 80.0, 11.5, 48.7, 1.0, 0.0},
        {Geometry::Rectangle, 5, 0.0, 80.0, 11.5, 48.7, 1.0, 0.0},
        {Geometry::Polygon, 6, 90.0, 80.0, 11.5, 48.7, 1.0, 0.0},
        {Geometry::Polygon, 2, 0.0, 80.0, 11.5, 48.7, 1.0, 0.0},
    };
    ParamValues values;
    SetDefaultParamValues(values);
    values.params[PARAM_REPEAT].u.pd.value = static_cast<int32_t>(RepeatMode::Constant);
    values.params[PARAM_START_COLOR].u.cd.value = {255, 0, 0, 0};
    values.params[PARAM_END_COLOR].u.cd.value = {255, 255, 255, 255};
    auto job = std::make_unique<PixelJob>();
    const PF_Pixel8 in8{255, 7, 99, 200};
    const PF_Pixel16 in16{32768, 3000, 17000, 32768};
    const PF_PixelFloat inF{1.0f, 0.25f, 0.5f, 0.75f};
    int flatSeen = 0;
    for (const Case& c : cases)
        for (Falloff falloff : {Falloff::Linear, Falloff::SmoothIn}) {
            values.params[PARAM_GEOMETRY].u.pd.value = static_cast<int32_t>(c.shape);
            values.params[PARAM_POINTS].u.sd.value = c.corners;
            values.params[PARAM_FALLOFF].u.pd.value = static_cast<int32_t>(falloff);
            values.params[PARAM_ROTATION].u.ad.value = static_cast<PF_Fixed>(c.degrees * 65536);
            auto s = DeriveSettingsFrom(values);
            s->centerX = c.centerX;
            s->centerY = c.centerY;
            s->size = c.size;
            s->aspect = c.aspect;
            s->phase = c.phase;
            SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(c.shape) << " corners " << c.corners
                                            << " angle " << c.degrees << " falloff " << static_cast<int>(falloff));
            PreparePixelJob(*job, *s, kWide);
            for (int y = 0; y < kRows; ++y) {
                int sameAsFirst = 0;
                PF_Pixel8 first{};
                for (int x = 0; x < kWide; ++x) {
                    PF_Pixel8 o8{}, r8{};
                    PF_Pixel16 o16{}, r16{};
                    PF_PixelFloat oF{}, rF{};
                    PF_Pixel8 i8 = in8;
                    PF_Pixel16 i16 = in16;
                    PF_PixelFloat iF = inF;
                    ShadePixel8(job.get(), x, y, &i8, &o8);
                    ShadeRecordPixel8(*s, x, y, &in8, &r8);
                    ShadePixel16(job.get(), x, y, &i16, &o16);
                    ShadeRecordPixel16(*s, x, y, &in16, &r16);
                    ShadePixelFloat(job.get(), x, y, &iF, &oF);
                    ShadeRecordPixelFloat(*s, x, y, &inF, &rF);
                    ASSERT_EQ(0, std::memcmp(&o8, &r8, sizeof o8)) << x << "," << y;
                    ASSERT_EQ(0, std::memcmp(&o16, &r16, sizeof o16)) << x << "," << y;
                    ASSERT_EQ(0, std::memcmp(&oF, &rF, sizeof oF)) << x << "," << y;
                    if (x % kRunLength == 0) {
                        first = o8;
                        sameAsFirst = 0;
                    }
                    sameAsFirst += std::memcmp(&o8, &first, sizeof o8) == 0;
                    if (x % kRunLength == kRunLength - 1 && sameAsFirst == kRunLength) ++flatSeen;
                }
            }
        }
    // The frames do hold runs of one colour, which a shortcut could take.
    EXPECT_GT(flatSeen, 100);
}

// One job shaded at several depths on one thread: whichever depth fills a run, the others
// share its samples but not its bytes, words or marks, which belong to the depth that filled
// it. Each order of depths along rows of two runs and a bit, whose colours differ run to run,
// so that a depth reading another's (or an earlier run's) bytes shows. Source alphas at 16 bits
// include 0 and values above one (32768). Linear and Ellipse, whose 8-bit frames sample ahead
// with the baseline's lanes too.
TEST(PreparedPath, DepthsSharingAThreadsRunKeepTheirOwnBytes) {
    constexpr int kWide = 70, kRows = 3;
    ParamValues values;
    SetDefaultParamValues(values);
    values.params[PARAM_CENTER].u.td.x_value = 0;
    values.params[PARAM_CENTER].u.td.y_value = 0;
    values.params[PARAM_ROTATION].u.ad.value = 90 << 16;  // along +x
    values.params[PARAM_SIZE].u.fs_d.value = 150.0;
    values.params[PARAM_START_COLOR].u.cd.value = {255, 0, 40, 250};
    values.params[PARAM_END_COLOR].u.cd.value = {255, 255, 220, 10};
    auto job = std::make_unique<PixelJob>();
    const A_u_short alphas16[] = {32768, 0, 65535, 32769, 1, 20000};
    const int orders[][3] = {{8, 16, 32}, {8, 32, 16}, {16, 8, 32}, {16, 32, 8}, {32, 8, 16}, {32, 16, 8}};
    for (Geometry shape : {Geometry::Linear, Geometry::Ellipse})
    for (SampleLanes lanes : {SampleLanes::Widest, SampleLanes::Baseline})
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(shape) << " lanes " << static_cast<int>(lanes)
                                        << " depths " << order[0] << " " << order[1] << " " << order[2]);
        values.params[PARAM_GEOMETRY].u.pd.value = static_cast<int32_t>(shape);
        const auto s = DeriveSettingsFrom(values);
        PreparePixelJob(*job, *s, kWide, lanes);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kWide; ++x) {
                const PF_Pixel8 in8{static_cast<A_u_char>(x % 5 == 3 ? 0 : 255), 9, 99, 199};
                const PF_Pixel16 in16{alphas16[(x + y) % 6], 1000, 20000, 32768};
                const PF_PixelFloat inF{1.0f, 0.25f, 0.5f, 0.75f};
                for (int depth : order) {
                    if (depth == 8) {
                        PF_Pixel8 i = in8, o{}, r{};
                        ShadePixel8(job.get(), x, y, &i, &o);
                        ShadeRecordPixel8(*s, x, y, &in8, &r);
                        ASSERT_EQ(0, std::memcmp(&o, &r, sizeof o)) << "8 bits at " << x << "," << y;
                    } else if (depth == 16) {
                        PF_Pixel16 i = in16, o{}, r{};
                        ShadePixel16(job.get(), x, y, &i, &o);
                        ShadeRecordPixel16(*s, x, y, &in16, &r);
                        ASSERT_EQ(0, std::memcmp(&o, &r, sizeof o)) << "16 bits at " << x << "," << y;
                    } else {
                        PF_PixelFloat i = inF, o{}, r{};
                        ShadePixelFloat(job.get(), x, y, &i, &o);
                        ShadeRecordPixelFloat(*s, x, y, &inF, &r);
                        ASSERT_EQ(0, std::memcmp(&o, &r, sizeof o)) << "float at " << x << "," << y;
                    }
                }
            }
    }
}

// A job made at the address of an earlier one must not use the earlier job's samples.
TEST(PreparedPath, NewJobAtTheSameAddressSamplesAfresh) {
    ParamValues values;
    SetDefaultParamValues(values);
    values.params[PARAM_GEOMETRY].u.pd.value = static_cast<int32_t>(Geometry::Linear);
    values.params[PARAM_CENTER].u.td.x_value = 0;
    values.params[PARAM_CENTER].u.td.y_value = 0;
    values.params[PARAM_ROTATION].u.ad.value = 90 << 16;  // along +x
    values.params[PARAM_SIZE].u.fs_d.value = 64.0;
    values.params[PARAM_BLEND_MODE].u.pd.value = static_cast<int32_t>(BlendModeChoice::None);
    auto job = std::make_unique<PixelJob>();
    PF_Pixel8 in{255, 0, 0, 0};
    PF_Pixel8 first{}, second{};
    PreparePixelJob(*job, *DeriveSettingsFrom(values), 64);
    ShadePixel8(job.get(), 0, 0, &in, &first);
    ShadePixel8(job.get(), 1, 0, &in, &first);
    // White to black from x = -32 to 32: pixel 1 is about half grey. Swapped colours: the
    // other half.
    values.params[PARAM_START_COLOR].u.cd.value = {255, 0, 0, 0};
    values.params[PARAM_END_COLOR].u.cd.value = {255, 255, 255, 255};
    PreparePixelJob(*job, *DeriveSettingsFrom(values), 64);
    ShadePixel8(job.get(), 1, 0, &in, &second);
    EXPECT_EQ(first.red + second.red, 255) << int(first.red) << " " << int(second.red);
}

} // namespace
} // namespace rodaveda::test

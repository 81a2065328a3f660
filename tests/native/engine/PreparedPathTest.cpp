// The per-render preparation of the pixel path picks specialised code and an interleaved ramp:
// a prepared record must shade every pixel exactly as the same record unprepared does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/PixelAdapters.h"
#include "tests/native/engine/EngineFixtures.h"

namespace rodaveda::test {
namespace {

// Renders a small frame of each depth with `s` and returns its bytes.
template <typename Pixel, typename Fn>
std::vector<Pixel> Shade(Fn fn, RodavedaSettings& s, const std::vector<Pixel>& src, int w, int h) {
    std::vector<Pixel> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Pixel in = src[static_cast<size_t>(y * w + x)];
            fn(&s, x, y, &in, &out[static_cast<size_t>(y * w + x)]);
        }
    return out;
}

TEST(PreparedPath, ShadesExactlyAsTheGeneralPath) {
    constexpr int w = 37, h = 23;
    std::vector<PF_Pixel8> src8(w * h);
    std::vector<PF_Pixel16> src16(w * h);
    std::vector<PF_PixelFloat> srcF(w * h);
    for (int i = 0; i < w * h; ++i) {
        const auto v = static_cast<uint32_t>(i) * 2654435761u;
        src8[static_cast<size_t>(i)] = {static_cast<A_u_char>(v >> 24), static_cast<A_u_char>(v >> 16),
                                        static_cast<A_u_char>(v >> 8), static_cast<A_u_char>(v)};
        src16[static_cast<size_t>(i)] = {static_cast<A_u_short>((v >> 17) % 32769), static_cast<A_u_short>(v % 32769),
                                         static_cast<A_u_short>((v >> 7) % 32769), 32768};
        srcF[static_cast<size_t>(i)] = {1.0f, static_cast<float>((v >> 8) % 1000) / 500.0f - 0.5f,
                                        static_cast<float>(v % 997) / 997.0f, 0.25f};
    }
    auto prepared = MakeSettings();
    int compared = 0;
    for (int geometry = 1; geometry <= 6; ++geometry)           // 6: outside the list, acts as Linear
        for (int repeat = 1; repeat <= 4; ++repeat)             // 4: outside the list, acts as Cycle
            for (int falloff = 1; falloff <= 4; ++falloff)
                for (int op : {BLEND_OP_NORMAL, BLEND_OP_SCREEN, BLEND_OP_HUE, BLEND_OP_DITHER}) {
                    RodavedaSettings& s = *prepared;
                    s.geometry = geometry;
                    s.repeatMode = repeat;
                    s.falloff = falloff;
                    s.blendOp = op;
                    s.centerX = 15.3;
                    s.centerY = 9.7;
                    s.angle = 0.7;
                    s.cosAngle = std::cos(s.angle);
                    s.sinAngle = std::sin(s.angle);
                    s.size = 13.0;
                    s.phase = 0.35;
                    s.divisions = 2.5;
                    s.sectorAngle = 6.283185307179586 / 2.5;
                    s.pointCount = geometry == 4 ? 5 : 2;
                    s.halfCornerAngle = geometry == 4 ? 3.141592653589793 / 5 : 1.5707963267948966;
                    s.halfCornerCos = geometry == 4 ? std::cos(s.halfCornerAngle) : 0.0;
                    s.aspect = 1.6;
                    s.opacity = op == BLEND_OP_NORMAL ? 1.0 : 0.8;
                    s.ditherEnabled = falloff % 2;
                    FillTestRamp(s.ramp);
                    if (op == BLEND_OP_NORMAL) FillConstantRamp(s.ramp, 0.2, 0.9, 0.4, 1.0);
                    auto general = std::make_unique<RodavedaSettings>(s); // a copy is never taken as prepared
                    PreparePixelPath(s);
                    SCOPED_TRACE(testing::Message() << "shape " << geometry << " repeat " << repeat << " falloff "
                                                    << falloff << " op " << op);
                    const auto a8 = Shade(ShadePixel8, s, src8, w, h);
                    const auto b8 = Shade(ShadePixel8, *general, src8, w, h);
                    ASSERT_EQ(std::memcmp(a8.data(), b8.data(), a8.size() * sizeof a8[0]), 0);
                    const auto a16 = Shade(ShadePixel16, s, src16, w, h);
                    const auto b16 = Shade(ShadePixel16, *general, src16, w, h);
                    ASSERT_EQ(std::memcmp(a16.data(), b16.data(), a16.size() * sizeof a16[0]), 0);
                    const auto aF = Shade(ShadePixelFloat, s, srcF, w, h);
                    const auto bF = Shade(ShadePixelFloat, *general, srcF, w, h);
                    ASSERT_EQ(std::memcmp(aF.data(), bF.data(), aF.size() * sizeof aF[0]), 0);
                    ++compared;
                }
    EXPECT_EQ(compared, 6 * 4 * 4 * 4);
}

} // namespace
} // namespace rodaveda::test

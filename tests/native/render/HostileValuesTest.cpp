// Values a damaged project or a host can deliver — NaN, infinities, huge numbers, a zero time
// scale or downsample denominator — rendered end to end at every depth and shape: the render
// must succeed and every 8- and 16-bit channel be a defined value (the sanitizer build checks
// that no conversion or shift on the way is undefined).
#include <cmath>
#include <limits>

#include "RenderFixture.h"

namespace render_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(RenderFixture, HostileParameterValuesRenderDefinedPixels) {
    SetUpLayer(12, 9, PF_PixelFormat_ARGB32);
    const char* floats[] = {"Rodaveda Size",   "Rodaveda Offset", "Rodaveda Speed", "Form Aspect Ratio",
                            "Form Divisions",  "Start Opacity",   "End Opacity",    "Opacity"};
    const double values[] = {kNaN, kInf, -kInf, 1e308, -1e308, 0.0, -0.0, 5e-324};
    World in8, in16, inF;
    MakeWorld(in8, 12, 9, PF_PixelFormat_ARGB32);
    MakeWorld(in16, 12, 9, PF_PixelFormat_ARGB64);
    MakeWorld(inF, 12, 9, PF_PixelFormat_ARGB128);
    FillPattern(in8);
    FillPattern(in16);
    // Float sources carry their own hostile values.
    const float fv[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 3e38f, -3e38f, 1.5f, -0.25f};
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x)
            PixelAt<PF_PixelFloat>(inF, x, y) = {fv[(x + y) % 7], fv[x % 7], fv[y % 7], fv[(x * y) % 7]};

    int renders = 0;
    for (int geometry = 1; geometry <= 5; ++geometry) {
        for (double v : values) {
            for (const char* name : floats) P(name).u.fs_d.value = v;
            P("Rodaveda Geometry").u.pd.value = geometry;
            P("Form Points").u.sd.value = geometry == 4 ? INT32_MIN : INT32_MAX;
            P("Dither Seed").u.sd.value = INT32_MIN;
            P("Dither (8-bit)").u.bd.value = 1;
            P("Blend Mode").u.pd.value = 12 + renders % 14; // soft light through the dither modes
            P("Repeat Mode").u.pd.value = 1 + renders % 3;
            P("Rodaveda Center").u.td.x_value = INT32_MAX;
            P("Rodaveda Center").u.td.y_value = INT32_MIN;
            P("Rodaveda Rotation").u.ad.value = INT32_MIN;
            RenderRequest request;
            request.timeScale = renders % 2 ? 0 : 30;
            request.currentTime = INT32_MAX;
            request.downsampleX = {1, renders % 3 == 0 ? 0u : 1u};
            request.path = renders % 2 ? RenderPath::Classic : RenderPath::Smart;
            for (World* in : {&in8, &in16, &inF}) {
                World out;
                ASSERT_EQ(RenderFrame(s, *in, request, out), PF_Err_NONE);
                ++renders;
            }
        }
    }
    EXPECT_EQ(renders, 5 * 8 * 3);
}

} // namespace
} // namespace render_test

// Hand-worked values for the compositing branches a formula sweep cannot tell apart: the second
// branch of Overlay, Hard Light and Soft Light, the alpha kinds at a weight where they differ,
// the lower clip of the colour modes, and 8-bit dithering of an alpha between 0 and 1.
#include <gtest/gtest.h>

#include "engine/Compositing.h"
#include "engine/PixelAdapters.h"
#include "tests/native/engine/EngineFixtures.h"

namespace rodaveda {
namespace {

using test::FillConstantRamp;
using test::MakeSettings;

// s is the layer's channel, g the gradient's, k the weight. Each row names the branch it takes;
// where the other branch's formula would give a different value it is noted.
TEST(BlendChannelBranches, HandWorkedValues) {
    struct Case { const char* what; int32_t op; double s, g, k, want; };
    const Case cases[] = {
        // Overlay tests the layer: s >= 0.5 gives 1 - 2(1 - s)(1 - g) (the other branch: 0.375).
        {"overlay, light layer", BLEND_OP_OVERLAY, 0.75, 0.25, 1.0, 0.625},
        {"overlay, light layer, half weight", BLEND_OP_OVERLAY, 0.75, 0.25, 0.5, 0.6875},
        {"overlay, dark layer", BLEND_OP_OVERLAY, 0.25, 0.75, 1.0, 0.375},
        {"overlay at the branch point", BLEND_OP_OVERLAY, 0.25, 0.5, 1.0, 0.25},
        // Hard Light tests the gradient: g >= 0.5 gives 1 - 2(1 - s)(1 - g) (the other: 0.375).
        {"hard light, light gradient", BLEND_OP_HARD_LIGHT, 0.25, 0.75, 1.0, 0.625},
        {"hard light, dark gradient", BLEND_OP_HARD_LIGHT, 0.75, 0.25, 1.0, 0.375},
        {"hard light, dark gradient, mid layer", BLEND_OP_HARD_LIGHT, 0.5, 0.25, 1.0, 0.25},
        // Soft Light, g <= 0.5: s - (1 - 2g) s (1 - s) = 0.5 - 0.5 * 0.25.
        {"soft light, dark gradient", BLEND_OP_SOFT_LIGHT, 0.5, 0.25, 1.0, 0.375},
        // g > 0.5 and s > 0.25: the square-root branch, sqrt(0.64) = 0.8; sqrt(0.81) = 0.9 and
        // (2 * 0.75 - 1) * (0.9 - 0.81) + 0.81 = 0.855.
        {"soft light, light gradient, root", BLEND_OP_SOFT_LIGHT, 0.64, 1.0, 1.0, 0.8},
        {"soft light, three-quarter gradient, root", BLEND_OP_SOFT_LIGHT, 0.81, 0.75, 1.0, 0.855},
        // g > 0.5 and s <= 0.25: the polynomial, ((16 * 0.125 - 12) * 0.125 + 4) * 0.125 = 0.34375,
        // then (0.34375 - 0.125) + 0.125.
        {"soft light, light gradient, polynomial", BLEND_OP_SOFT_LIGHT, 0.125, 1.0, 1.0, 0.34375},
    };
    for (const Case& c : cases) {
        // The root is the fast square root: within a few parts in 10^7.
        const double tolerance = c.op == BLEND_OP_SOFT_LIGHT ? 1e-6 : 1e-15;
        EXPECT_NEAR(BlendChannel(c.s, c.g, c.op, c.k), c.want, tolerance) << c.what;
    }
}

// At weight k = 0.25 (ramp alpha 0.5, "Opacity" 50 %) the two alpha kinds part: Stencil keeps
// k of the layer's alpha, Silhouette 1 - k of it; both keep the layer's colour.
TEST(ShadeRodavedaPixelKinds, StencilAndSilhouetteAtAWeightWhereTheyDiffer) {
    auto s = MakeSettings();
    FillConstantRamp(s->ramp, 0.2, 0.4, 0.6, 0.5);
    s->opacity = 0.5;
    const RodavedaColor src{0.9, 0.8, 0.7, 0.6};
    struct Case { int32_t kind; double alpha; };
    for (const Case c : {Case{BLEND_KIND_STENCIL_ALPHA, 0.15}, Case{BLEND_KIND_SILHOUETTE_ALPHA, 0.45}}) {
        s->blendKind = c.kind;
        const RodavedaColor got = ShadeRodavedaPixel(*s, src, 3, 4);
        EXPECT_NEAR(got.alpha, c.alpha, 1e-15) << c.kind;
        EXPECT_EQ(got.red, 0.9) << c.kind;
        EXPECT_EQ(got.green, 0.8) << c.kind;
        EXPECT_EQ(got.blue, 0.7) << c.kind;
    }
}

// A dark layer under a colour mode whose colour, moved to the layer's luminance, falls below 0:
// the lower clip pulls every channel toward the luminance until the smallest is 0. When the
// colour before the move has its smallest channel at 0 (as every SetSat result has), that is the
// same as scaling the colour to the layer's luminance: result = C' * l / Lum(C'), with the
// BT.601 weights 0.299, 0.587, 0.114. C' is worked by hand for each row.
TEST(BlendPixelLowerClip, DarkLayerUnderColourModes) {
    struct Case {
        const char* what;
        int32_t op;
        RodavedaTriple layer, gradient;
        RodavedaTriple shape; // C' before the move to the layer's luminance
    };
    const Case cases[] = {
        // Color: C' is the gradient, pure red; l = 0.1.
        {"color", BLEND_OP_COLOR, {0.1, 0.1, 0.1}, {1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
        // Hue: the gradient's hue (green) at the layer's saturation 0.3 gives (0, 0.3, 0);
        // l = 0.299 * 0.3 = 0.0897.
        {"hue", BLEND_OP_HUE, {0.3, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.3, 0.0}},
        // Saturation: the layer (0.2, 0.1, 0.05) at the gradient's saturation 1: smallest blue,
        // middle green (0.1 - 0.05) / 0.15 = 1/3, largest red 1; l = 0.1242.
        {"saturation", BLEND_OP_SATURATION, {0.2, 0.1, 0.05}, {0.0, 0.0, 1.0}, {1.0, 1.0 / 3.0, 0.0}},
    };
    for (const Case& c : cases) {
        const double l = 0.299 * c.layer.red + 0.587 * c.layer.green + 0.114 * c.layer.blue;
        const double shapeLum = 0.299 * c.shape.red + 0.587 * c.shape.green + 0.114 * c.shape.blue;
        ASSERT_GT(shapeLum, l) << c.what << ": the move must go below 0 for the clip to apply";
        const double scale = l / shapeLum;
        const RodavedaTriple got = BlendPixel(c.layer, c.gradient, c.op, 1.0);
        EXPECT_NEAR(got.red, c.shape.red * scale, 1e-12) << c.what;
        EXPECT_NEAR(got.green, c.shape.green * scale, 1e-12) << c.what;
        EXPECT_NEAR(got.blue, c.shape.blue * scale, 1e-12) << c.what;
        // Half weight mixes the clipped colour with the layer.
        const RodavedaTriple half = BlendPixel(c.layer, c.gradient, c.op, 0.5);
        EXPECT_NEAR(half.red, 0.5 * c.layer.red + 0.5 * c.shape.red * scale, 1e-12) << c.what;
    }
    // The Color row by its numbers: red 0.1 / 0.299, green and blue 0.
    const RodavedaTriple color = BlendPixel({0.1, 0.1, 0.1}, {1.0, 0.0, 0.0}, BLEND_OP_COLOR, 1.0);
    EXPECT_NEAR(color.red, 0.33444816053511706, 1e-12);
    EXPECT_NEAR(color.green, 0.0, 1e-12);
}

// 8-bit dithering of an alpha between 0 and 1: 0.25 * 255 = 63.75 becomes 63 or 64, 64 on
// about three pixels in four, from noise of its own: with colour 0.5 (127.5, up on half the
// pixels) both go up together on about 3/8 of the pixels, not on the half that one shared noise
// value would give.
TEST(PixelAdaptersDither, AlphaBetweenZeroAndOne) {
    auto s = MakeSettings();
    s->blendKind = BLEND_KIND_NONE; // the ramp's colour and alpha, over an opaque layer
    FillConstantRamp(s->ramp, 0.5, 0.5, 0.5, 0.25);
    s->ditherEnabled = 1;
    s->ditherSeed = 11;
    const int side = 300;
    int alphaUp = 0, bothUp = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            PF_Pixel8 in{255, 0, 0, 0}, out{};
            ASSERT_EQ(ShadeRecordPixel8(*s, x, y, &in, &out), PF_Err_NONE);
            ASSERT_TRUE(out.alpha == 63 || out.alpha == 64) << int(out.alpha);
            ASSERT_TRUE(out.red == 127 || out.red == 128) << int(out.red);
            alphaUp += out.alpha == 64;
            bothUp += out.alpha == 64 && out.red == 128;
        }
    }
    EXPECT_NEAR(alphaUp / double(side * side), 0.75, 0.01);
    EXPECT_NEAR(bothUp / double(side * side), 0.375, 0.01);
}

} // namespace
} // namespace rodaveda

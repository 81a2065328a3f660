// The per-render record that the pixel stage reads, and its derivation from one frame's
// parameter values and host facts.
#pragma once

#include <cstdint>

#include "engine/ColorRamp.h"
#include "hostapi/pf_effect.h"
#include "params/ParamTable.h"

namespace rodaveda {

enum BlendKind : int32_t { BLEND_KIND_NONE = 0, BLEND_KIND_STENCIL_ALPHA = 1, BLEND_KIND_BLEND = 2,
                           BLEND_KIND_SILHOUETTE_ALPHA = 3 };

// Internal compositing operations; the numbers differ from the popup's order.
enum BlendOp : int32_t {
    BLEND_OP_NORMAL = 0,
    BLEND_OP_ADD = 1,
    BLEND_OP_NEGATIVE_ADD = 2,
    BLEND_OP_MULTIPLY = 3,
    BLEND_OP_SCREEN = 4,
    BLEND_OP_OVERLAY = 5,
    BLEND_OP_HARD_LIGHT = 6,
    BLEND_OP_LIGHTEN = 7,
    BLEND_OP_DARKEN = 8,
    BLEND_OP_DIFFERENCE = 9,
    BLEND_OP_SOFT_LIGHT = 10,
    BLEND_OP_LINEAR_LIGHT = 11,
    BLEND_OP_HUE = 12,
    BLEND_OP_SATURATION = 13,
    BLEND_OP_COLOR = 14,
    BLEND_OP_LUMINOSITY = 15,
    BLEND_OP_DITHER = 16,
    BLEND_OP_DITHER_ONLY = 17
};

// Host facts a render's settings depend on, from the render command's input record.
struct RenderFacts {
    A_long currentTime = 0;
    A_u_long timeScale = 1;
    A_long outputOriginX = 0;
    A_long outputOriginY = 0;
    PF_RationalScale downsampleX = {1, 1};
};

RenderFacts RenderFactsFrom(const PF_InData& inData);

// The current value of each parameter position for one render. Every position the
// derivation reads (2..15, 18..21, 23..26, 29, 30) must be present.
struct ParamSnapshot {
    const PF_ParamDef* params[PARAM_COUNT] = {};
};

// Field order as the pixel stage documents it. Coordinates are in the pixel space of the
// buffer being rendered; angles in radians, 0 pointing up and growing clockwise on screen.
struct RodavedaSettings {
    int32_t geometry;
    double centerX, centerY;
    double angle;
    double cosAngle, sinAngle;
    double size;          // buffer pixels, never below 0.01
    double phase;         // gradient lengths
    double divisions;     // Angular: 1..512; otherwise 1
    double sectorAngle;   // 2 pi / divisions
    int32_t pointCount;   // Polygon: at least 2; otherwise 2
    double halfCornerAngle;
    double halfCornerCos;
    double halfCornerSin;
    double aspect;        // Ellipse and Rectangle: aspect ratio as a fraction; otherwise 1
    int32_t counterClockwise;
    int32_t falloff;
    int32_t repeatMode;
    int32_t blendKind;
    int32_t blendOp;
    double opacity;
    int32_t ditherEnabled;
    int32_t ditherSeed;
    double downsampleX;
    int32_t useSourceWindow;
    const PF_EffectWorld* sourceWorld;
    int32_t sourceOffsetX, sourceOffsetY;
    int32_t sourceWidth, sourceHeight;
    int32_t noiseOffsetX, noiseOffsetY;
    ColorRamp ramp;

    // The pixel path's own preparation, filled by PreparePixelPath (engine/PixelAdapters.h) as
    // the derivation's last step, from the fields above but never from the centre, the source
    // window or the noise offsets, which the render path sets afterwards. The pixel functions
    // use it only while preparedFor is this very record; a copied or hand-filled record takes
    // the general path, with the same results.
    const RodavedaSettings* preparedFor = nullptr;
    PF_Err (*shade8)(const RodavedaSettings&, A_long, A_long, const PF_Pixel8*, PF_Pixel8*);
    PF_Err (*shade16)(const RodavedaSettings&, A_long, A_long, const PF_Pixel16*, PF_Pixel16*);
    PF_Err (*shadeFloat)(const RodavedaSettings&, A_long, A_long, const PF_PixelFloat*, PF_PixelFloat*);
    int32_t normalBlend;  // 1 for the Normal blend, composited inline
    // The ramp as spans: span i holds alpha, red, green and blue of entry i (the host's order),
    // then each plane's step to entry i + 1, so that one lookup reads four aligned pairs.
    alignas(16) double rampSpans[kRampIntervals][8];
};

// Fills every field but the source window and noise offsets, which it leaves as found.
// Cannot fail; returns PF_Err_NONE.
int32_t DeriveRodavedaSettings(const RenderFacts& facts, const ParamSnapshot& snapshot, RodavedaSettings& settings);

} // namespace rodaveda

// The per-render record the pixel stage reads: the gradient's placement, shape, repeat,
// falloff, ramp and compositing, and the source window of a smart render.
#pragma once

#include <cstdint>

#include "engine/Choices.h"
#include "engine/ColorRamp.h"
#include "hostapi/pf_world.h"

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
};

} // namespace rodaveda

/*
 * Turns one frame's parameter values and host facts into the flat settings record the pixel stage
 * reads. The shape is read first, because it decides how the gradient is placed and which of the
 * shape-specific values count; fields that do not apply to the shape get neutral values. The
 * placement then yields centre, angle and size, time and speed yield the phase, the blend popup
 * goes through a table, and the colours are built into a ramp last. DeriveSettingsFrom runs the
 * same derivation on a caller's own parameter values, without a host.
 */
#include "params/RodavedaSettings.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "engine/Angles.h"
#include "hostapi/FixedPoint.h"
#include "params/SetupParams.h"
#include "params/SliderRules.h"

namespace rodaveda {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// Smallest gradient length for the two-point placement, in render pixels; it keeps the size above
// zero when the points coincide.
constexpr double kMinSize = 0.01;

constexpr int32_t kCounterClockwise = static_cast<int32_t>(FormDirection::CounterClockwise);

// The record carries the shape, repeat, falloff and interpolation popups' values as delivered;
// the pixel stage's names for those values must stay the popup's.
template <typename Choice>
constexpr bool Tied(int32_t engineValue, Choice popupValue) {
    // Both sides are compared as plain integers because the pixel stage's constants and the popup
    // enums are separate declarations. Renumbering either one alone fails an assertion below.
    return engineValue == static_cast<int32_t>(popupValue);
}

static_assert(Tied(kGeometryLinear, Geometry::Linear));
static_assert(Tied(kGeometryEllipse, Geometry::Ellipse));
static_assert(Tied(kGeometryRectangle, Geometry::Rectangle));
static_assert(Tied(kGeometryPolygon, Geometry::Polygon));
static_assert(Tied(kGeometryAngular, Geometry::Angular));
static_assert(Tied(kRepeatCycle, RepeatMode::Cycle));
static_assert(Tied(kRepeatMirror, RepeatMode::Mirror));
static_assert(Tied(kRepeatConstant, RepeatMode::Constant));
static_assert(Tied(kFalloffLinear, Falloff::Linear));
static_assert(Tied(kFalloffSmoothInOut, Falloff::SmoothInOut));
static_assert(Tied(kFalloffSmoothIn, Falloff::SmoothIn));
static_assert(Tied(kFalloffSmoothOut, Falloff::SmoothOut));
static_assert(Tied(kInterpolationRgb, InterpolationSpace::RGB));
static_assert(Tied(kInterpolationLinearRgb, InterpolationSpace::LinearRGB));
static_assert(Tied(kInterpolationLab, InterpolationSpace::Lab));
static_assert(Tied(kInterpolationHcl, InterpolationSpace::HCL));
static_assert(Tied(kInterpolationHsvCw, InterpolationSpace::HSVCW));
static_assert(Tied(kInterpolationHsvCcw, InterpolationSpace::HSVCCW));

// ---------------------------------------------------------------------------------------
// "Blend Mode" popup value to compositing operation: one row per popup entry, in popup
// order. Separators still occupy a value and composite as Normal.

struct BlendRow {
    // The choice field is there for the order check; the derivation uses only the kind and the
    // operation.
    BlendModeChoice choice;
    BlendKind kind;
    BlendOp op;
};

constexpr std::array<BlendRow, 26> kBlendTable{{
    {BlendModeChoice::None, BLEND_KIND_NONE, BLEND_OP_NORMAL},
    {BlendModeChoice::Normal, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
    {BlendModeChoice::StencilAlpha, BLEND_KIND_STENCIL_ALPHA, BLEND_OP_NORMAL},
    {BlendModeChoice::SilhouetteAlpha, BLEND_KIND_SILHOUETTE_ALPHA, BLEND_OP_NORMAL},
    {BlendModeChoice::Separator1, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
    {BlendModeChoice::Add, BLEND_KIND_BLEND, BLEND_OP_ADD},
    {BlendModeChoice::NegativeAdd, BLEND_KIND_BLEND, BLEND_OP_NEGATIVE_ADD},
    {BlendModeChoice::Multiply, BLEND_KIND_BLEND, BLEND_OP_MULTIPLY},
    {BlendModeChoice::Screen, BLEND_KIND_BLEND, BLEND_OP_SCREEN},
    {BlendModeChoice::Separator2, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
    {BlendModeChoice::Overlay, BLEND_KIND_BLEND, BLEND_OP_OVERLAY},
    {BlendModeChoice::SoftLight, BLEND_KIND_BLEND, BLEND_OP_SOFT_LIGHT},
    {BlendModeChoice::HardLight, BLEND_KIND_BLEND, BLEND_OP_HARD_LIGHT},
    {BlendModeChoice::LinearLight, BLEND_KIND_BLEND, BLEND_OP_LINEAR_LIGHT},
    {BlendModeChoice::Separator3, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
    {BlendModeChoice::Lighten, BLEND_KIND_BLEND, BLEND_OP_LIGHTEN},
    {BlendModeChoice::Darken, BLEND_KIND_BLEND, BLEND_OP_DARKEN},
    {BlendModeChoice::Difference, BLEND_KIND_BLEND, BLEND_OP_DIFFERENCE},
    {BlendModeChoice::Separator4, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
    {BlendModeChoice::Hue, BLEND_KIND_BLEND, BLEND_OP_HUE},
    {BlendModeChoice::Saturation, BLEND_KIND_BLEND, BLEND_OP_SATURATION},
    {BlendModeChoice::Color, BLEND_KIND_BLEND, BLEND_OP_COLOR},
    {BlendModeChoice::Luminosity, BLEND_KIND_BLEND, BLEND_OP_LUMINOSITY},
    {BlendModeChoice::Separator5, BLEND_KIND_BLEND, BLEND_OP_NORMAL},
    {BlendModeChoice::Dither, BLEND_KIND_BLEND, BLEND_OP_DITHER},
    {BlendModeChoice::DitherOnly, BLEND_KIND_BLEND, BLEND_OP_DITHER_ONLY},
}};

// BlendFromPopup finds its row by index, not by searching, so a row out of place would silently
// give another entry's operation. Add has value 6 and must be at index 5.
constexpr bool BlendTableInPopupOrder() {
    for (std::size_t i = 0; i < kBlendTable.size(); ++i)
        if (static_cast<std::size_t>(kBlendTable[i].choice) != i + 1) return false;
    return true;
}
static_assert(BlendTableInPopupOrder(), "row i must hold popup value i + 1");

// Popup values are one-based and the array is zero-based, hence the subtraction: 2 reads index 1,
// Normal. The range test has to come first, since 0 would otherwise wrap to a huge unsigned index.
BlendRow BlendFromPopup(int32_t value) {
    // A value outside the list (a newer or damaged project) composites as Normal.
    if (value < 1 || value > static_cast<int32_t>(kBlendTable.size()))
        return {BlendModeChoice::Normal, BLEND_KIND_BLEND, BLEND_OP_NORMAL};
    return kBlendTable[static_cast<std::size_t>(value - 1)];
}

// ---------------------------------------------------------------------------------------
// Reading the host's parameter records.

const PF_ParamDef& Param(const ParamSnapshot& snapshot, ParamIndex index) {
    // The entry is dereferenced without a test, so the snapshot must hold a pointer for each
    // position that is read.
    return *snapshot.params[index];
}

int32_t PopupValue(const ParamSnapshot& snapshot, ParamIndex index) {
    // Valid only for popup rows: the value sits in a union, and the member read must fit the
    // parameter's kind. The same goes for FloatValue and the float sliders.
    return Param(snapshot, index).u.pd.value;
}

double FloatValue(const ParamSnapshot& snapshot, ParamIndex index) {
    return Param(snapshot, index).u.fs_d.value;
}

// Opacities outside the sliders' valid 0..100 percent (or NaN, from a damaged project) would
// carry non-finite or out-of-range alpha into the ramp and every pixel; they are held to 0..1,
// NaN read as 0 (transparent, leaving the layer as it is).
double OpacityFraction(double percent) {
    const double fraction = percent / 100.0;
    // NaN needs its own test, because it fails both comparisons below and would be returned
    // unchanged. Ordinary values follow those: 150 percent becomes 1.5 and is held to 1, and -20
    // percent becomes 0.
    if (std::isnan(fraction)) return 0.0;
    if (fraction < 0.0) return 0.0;
    return fraction > 1.0 ? 1.0 : fraction;
}

// Where the gradient lies, in the same units whichever way it was placed: centre in pixels of the
// output buffer, angle in radians, size in pixels at the render's resolution.
struct Placement {
    double centerX, centerY, angle, size;
};

Placement PlaceByTwoPoints(const RenderFacts& facts, const PF_PointDef& start, const PF_PointDef& end) {
    // Points arrive as fixed-point numbers; subtracting the output origin moves them into the
    // output buffer's own coordinates. The origin cancels out of the length and direction and
    // affects only the centre.
    const double p0x = DoubleFromFixed(start.x_value) - facts.outputOriginX;
    const double p0y = DoubleFromFixed(start.y_value) - facts.outputOriginY;
    const double p1x = DoubleFromFixed(end.x_value) - facts.outputOriginX;
    const double p1y = DoubleFromFixed(end.y_value) - facts.outputOriginY;

    Placement p{};
    p.centerX = (p1x + p0x) * 0.5;
    p.centerY = (p1y + p0y) * 0.5;
    // The y axis runs downwards, so atan2(dx, -dy) measures clockwise from straight up. From (100,
    // 100) to (100, 50), dx is 0 and dy is -50: the angle is 0, the length 50 and the centre (100,
    // 75). An end point to the right of the start gives a quarter turn.
    const double dx = p1x - p0x;
    const double dy = p1y - p0y;
    const double length = std::sqrt(dy * dy + dx * dx);
    // The delivered points are already at the render's resolution: no downsample here.
    p.size = length > kMinSize ? length : kMinSize;
    // Coincident points have no direction; the axis then points up.
    p.angle = length >= 1e-9 ? std::atan2(dx, -dy) : 0.0;
    return p;
}

Placement PlaceBySizeAndAngle(const RenderFacts& facts, double downsampleX, const PF_PointDef& center,
                              PF_Fixed rotation, double sizeSlider) {
    Placement p{};
    p.centerX = DoubleFromFixed(center.x_value) - facts.outputOriginX;
    p.centerY = DoubleFromFixed(center.y_value) - facts.outputOriginY;
    p.angle = DoubleFromFixed(rotation) * kDegreesToRadians;
    // Unlike the points, the size slider is in full-resolution pixels, so it is scaled to the
    // render: 500 at half resolution becomes 250 before the pin.
    const double size = downsampleX * sizeSlider;
    p.size = PinGradientSize(size);
    return p;
}

} // namespace

// Copies just the host fields the derivation needs, so that it can also run from a hand-made
// RenderFacts with no host record behind it.
RenderFacts RenderFactsFrom(const PF_InData& inData) {
    RenderFacts facts;
    facts.currentTime = inData.current_time;
    facts.timeScale = inData.time_scale;
    facts.outputOriginX = inData.output_origin_x;
    facts.outputOriginY = inData.output_origin_y;
    facts.downsampleX = inData.downsample_x;
    return facts;
}

// Writes into the caller's record in place. The shape must be stored before anything else, since
// the branches below test s.geometry.
int32_t DeriveRodavedaSettings(const RenderFacts& facts, const ParamSnapshot& snapshot, RodavedaSettings& settings) {
    RodavedaSettings& s = settings;
    s.geometry = PopupValue(snapshot, PARAM_GEOMETRY);
    const bool twoPoints = TwoPointsLive(s.geometry, PopupValue(snapshot, PARAM_COORD_MODE));

    // A zero denominator is taken as 1, as the render path does for its sizes.
    const A_u_long den = facts.downsampleX.den == 0 ? 1u : facts.downsampleX.den;
    s.downsampleX = static_cast<double>(facts.downsampleX.num) / static_cast<double>(den);

    const Placement place =
        twoPoints ? PlaceByTwoPoints(facts, Param(snapshot, PARAM_START).u.td, Param(snapshot, PARAM_END).u.td)
                  : PlaceBySizeAndAngle(facts, s.downsampleX, Param(snapshot, PARAM_CENTER).u.td,
                                        Param(snapshot, PARAM_ROTATION).u.ad.value, FloatValue(snapshot, PARAM_SIZE));
    s.centerX = place.centerX;
    s.centerY = place.centerY;
    s.angle = place.angle;
    s.size = place.size;
    // Derived from the angle just stored; code that changes the angle later must renew both.
    s.cosAngle = std::cos(s.angle);
    s.sinAngle = std::sin(s.angle);

    // Time in seconds times the speed (gradient lengths per second) plus the offset.
    const double seconds = SecondsAt(facts.currentTime, facts.timeScale);
    // With 2 seconds, a speed of 0.5 and an offset of 0.25 the phase is 1.25 before PinPhase. A
    // speed of 0 leaves the offset alone, so the gradient stands still.
    const double phase = seconds * FloatValue(snapshot, PARAM_SPEED) + FloatValue(snapshot, PARAM_OFFSET);
    s.phase = PinPhase(phase);

    // Only the Angular shape is cut into sectors: 4 divisions after the pin make each a quarter
    // turn. Other shapes get one sector covering the full turn, whatever the slider holds.
    if (s.geometry == kGeometryAngular) {
        s.divisions = PinDivisions(FloatValue(snapshot, PARAM_DIVISIONS));
        s.sectorAngle = kTwoPi / s.divisions;
    } else {
        s.divisions = 1.0;
        s.sectorAngle = kTwoPi;
    }

    if (s.geometry == kGeometryPolygon) {
        const int32_t points = Param(snapshot, PARAM_POINTS).u.sd.value;
        // The lower limit of 2 also keeps a zero count out of the division below. Five points give
        // a half corner of pi / 5, or 36 degrees, with a cosine of about 0.809 and a sine of about
        // 0.588.
        s.pointCount = points < 2 ? 2 : points;
        s.halfCornerAngle = kPi / s.pointCount;
        s.halfCornerCos = std::cos(s.halfCornerAngle);
        s.halfCornerSin = std::sin(s.halfCornerAngle);
    } else {
        // The same values a two-point polygon would have. Cosine and sine are written out because
        // computing them from a rounded half pi would leave a tiny non-zero cosine.
        s.pointCount = 2;
        s.halfCornerAngle = kHalfPi;
        s.halfCornerCos = 0.0;
        s.halfCornerSin = 1.0;
    }

    if (s.geometry == kGeometryEllipse || s.geometry == kGeometryRectangle) {
        // The slider is in percent, so its default of 100 becomes 1.0, the same ratio the other
        // shapes are given.
        s.aspect = PinAspectFraction(FloatValue(snapshot, PARAM_ASPECT) / 100.0);
    } else {
        s.aspect = 1.0;
    }

    s.counterClockwise = (s.geometry == kGeometryAngular && PopupValue(snapshot, PARAM_DIRECTION) == kCounterClockwise) ? 1 : 0;
    s.falloff = PopupValue(snapshot, PARAM_FALLOFF);
    s.repeatMode = PopupValue(snapshot, PARAM_REPEAT);

    const BlendRow blend = BlendFromPopup(PopupValue(snapshot, PARAM_BLEND_MODE));
    s.blendKind = blend.kind;
    s.blendOp = blend.op;

    s.opacity = OpacityFraction(FloatValue(snapshot, PARAM_OPACITY));
    // Any non-zero checkbox value is stored as exactly 1.
    s.ditherEnabled = Param(snapshot, PARAM_DITHER).u.bd.value != 0 ? 1 : 0;
    s.ditherSeed = Param(snapshot, PARAM_DITHER_SEED).u.sd.value;

    // The colours' own alpha bytes play no part; opacity comes from the two sliders alone.
    BuildColorRamp(s.ramp, Param(snapshot, PARAM_START_COLOR).u.cd.value,
                   OpacityFraction(FloatValue(snapshot, PARAM_START_OPACITY)),
                   Param(snapshot, PARAM_END_COLOR).u.cd.value,
                   OpacityFraction(FloatValue(snapshot, PARAM_END_OPACITY)),
                   PopupValue(snapshot, PARAM_INTERPOLATION));
    return PF_Err_NONE;
}

void SetDefaultParamValues(ParamValues& values) {
    // Uses the same filler as SetupParams, so these defaults and the ones registered with the host
    // come from one table.
    for (int32_t i = 0; i < PARAM_COUNT; ++i) FillParamDef(i, values.params[i]);
}

std::unique_ptr<RodavedaSettings> DeriveSettingsFrom(const ParamValues& values, const RenderFacts& facts) {
    auto settings = std::make_unique<RodavedaSettings>();  // value-initialised: no source window
    ParamSnapshot snapshot;
    // The snapshot only borrows pointers into the caller's values. They are needed no longer than
    // this call, as the returned record is filled by then.
    for (int32_t i = 0; i < PARAM_COUNT; ++i) snapshot.params[i] = &values.params[i];
    DeriveRodavedaSettings(facts, snapshot, *settings);
    return settings;
}

} // namespace rodaveda

// The effect's parameter set: one row per position, read by parameter setup, by the
// settings derivation, by the embedded host's look-up by name and by the renderer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "hostapi/pf_effect.h"

namespace rodaveda {

// Position of each parameter in the host's parameter array.
enum ParamIndex : int32_t {
    // The input layer holds position 0 and comes from the host, so SetupParams starts its loop one
    // past it. The enumerators below count up by one: inserting a position shifts those after it,
    // and the rows of kParamTable must shift alike.
    PARAM_INPUT = 0,
    PARAM_RODAVEDA_TOPIC,
    PARAM_GEOMETRY,
    PARAM_COORD_MODE,
    PARAM_CENTER,
    PARAM_START,
    PARAM_END,
    PARAM_ROTATION,
    PARAM_SIZE,
    PARAM_OFFSET,
    PARAM_SPEED,
    PARAM_ASPECT,
    PARAM_POINTS,
    PARAM_DIVISIONS,
    PARAM_DIRECTION,
    PARAM_REPEAT,
    PARAM_RODAVEDA_TOPIC_END,
    PARAM_COLOR_TOPIC,
    PARAM_START_COLOR,
    PARAM_START_OPACITY,
    PARAM_END_COLOR,
    PARAM_END_OPACITY,
    PARAM_SWAP,
    PARAM_FALLOFF,
    PARAM_INTERPOLATION,
    PARAM_BLEND_MODE,
    PARAM_OPACITY,
    PARAM_COLOR_TOPIC_END,
    PARAM_RENDERING_TOPIC,
    PARAM_DITHER,
    PARAM_DITHER_SEED,
    PARAM_RENDERING_TOPIC_END,
    PARAM_POINTS_LIVE,
    // One past the last position, so 33 with the input layer counted. It sizes the table, the
    // snapshot and the value arrays, and it is the parameter count reported to the host.
    PARAM_COUNT
};

// Persistent identifiers: the host keys stored project values by these, so they never change.
enum ParamId : int32_t {
    // Identifiers run apart from positions: Form Divisions has identifier 8 but stands at position
    // 13. A row may move to another position as long as it keeps its identifier.
    ID_GEOMETRY = 1,
    ID_COORD_MODE = 2,
    ID_CENTER = 3,
    ID_START = 4,
    ID_END = 5,
    ID_ROTATION = 6,
    ID_SIZE = 7,
    ID_DIVISIONS = 8,
    ID_OFFSET = 9,
    ID_ASPECT = 10,
    ID_POINTS = 11,
    ID_DIRECTION = 12,
    ID_RODAVEDA_TOPIC = 13,
    ID_RODAVEDA_TOPIC_END = 14,
    ID_COLOR_TOPIC = 15,
    ID_START_COLOR = 16,
    ID_START_OPACITY = 17,
    ID_END_COLOR = 18,
    ID_END_OPACITY = 19,
    ID_SWAP = 20,
    ID_FALLOFF = 21,
    ID_INTERPOLATION = 22,
    ID_REPEAT = 23,
    ID_BLEND_MODE = 24,
    ID_OPACITY = 25,
    ID_COLOR_TOPIC_END = 26,
    ID_RENDERING_TOPIC = 27,
    ID_DITHER = 28,
    ID_DITHER_SEED = 29,
    ID_RENDERING_TOPIC_END = 30,
    ID_POINTS_LIVE = 31,
    // Speed stands at position 10 yet has the highest identifier: a parameter placed in the middle
    // takes a fresh number, and its neighbours keep theirs.
    ID_SPEED = 32
};

// Popup values, one-based as the host delivers them. The pixel stage names the ones it tests for
// on its own side; the settings derivation ties the two together at compile time.
enum class Geometry : int32_t { Linear = 1, Ellipse = 2, Rectangle = 3, Polygon = 4, Angular = 5 };
// Takes effect with the Linear shape only, as TwoPointsLive decides.
enum class CoordMode : int32_t { SizeAngle = 1, TwoPoints = 2 };
// Reaches the settings for the Angular shape only; with the other shapes the derived flag is 0.
enum class FormDirection : int32_t { Clockwise = 1, CounterClockwise = 2 };
enum class RepeatMode : int32_t { Cycle = 1, Mirror = 2, Constant = 3 };
enum class Falloff : int32_t { Linear = 1, SmoothInOut = 2, SmoothIn = 3, SmoothOut = 4 };
enum class InterpolationSpace : int32_t { RGB = 1, LinearRGB = 2, Lab = 3, HCL = 4, HSVCW = 5, HSVCCW = 6 };
enum class BlendModeChoice : int32_t {
    None = 1,
    Normal = 2,
    StencilAlpha = 3,
    SilhouetteAlpha = 4,
    // A separator is an entry of the list and uses up a value, which is why Add is 6 and not 5.
    // Dropping one would shift the values after it away from those stored in projects.
    Separator1 = 5,
    Add = 6,
    NegativeAdd = 7,
    Multiply = 8,
    Screen = 9,
    Separator2 = 10,
    Overlay = 11,
    SoftLight = 12,
    HardLight = 13,
    LinearLight = 14,
    Separator3 = 15,
    Lighten = 16,
    Darken = 17,
    Difference = 18,
    Separator4 = 19,
    Hue = 20,
    Saturation = 21,
    Color = 22,
    Luminosity = 23,
    Separator5 = 24,
    Dither = 25,
    DitherOnly = 26
};

// The Linear shape placed by "Rodaveda Start" and "Rodaveda End" instead of centre, rotation and size.
constexpr bool TwoPointsLive(int32_t geometry, int32_t coordMode) {
    // Both tests are needed: an Ellipse with Two Points still chosen gives false, so it is placed
    // by centre, rotation and size.
    return geometry == static_cast<int32_t>(Geometry::Linear) && coordMode == static_cast<int32_t>(CoordMode::TwoPoints);
}

// How a failed add_param is handled: an immediate add stops the setup at once; a chained add
// is made only while every earlier chained add succeeded.
enum class AddDiscipline : uint8_t { None, Immediate, Chained };

// One parameter as plain data. The kind decides which of the later fields FillParamDef reads; the
// rest keep their zero defaults. The first seven fields have no default and stand in the order the
// builders below and the brace-written rows rely on.
struct ParamRow {
    ParamIndex index;
    int32_t id; // 0 for the input layer, which the host supplies
    PF_ParamType kind;
    const char* name;
    PF_ParamFlags flags;
    PF_ParamUIFlags ui;
    // None marks the input row alone, which setup does not add.
    AddDiscipline discipline;
    // Value and default. Float and integer sliders: dflt; points: (dflt, dfltY) in percent of the
    // layer; angle: degrees; popups: default choice; checkboxes: 0 or 1.
    double dflt = 0;
    double dfltY = 0;
    // Ranges are read for the two slider kinds only. The valid range limits the value, the slider
    // range is the stretch the control spans: Rodaveda Offset accepts -9999 to 9999 while its
    // slider runs from -2 to 2.
    double validMin = 0, validMax = 0;
    double sliderMin = 0, sliderMax = 0;
    // Digits shown after the decimal point; like displayFlags, passed on for float sliders only.
    int16_t precision = 0;
    int16_t displayFlags = 0;
    // Alpha comes first, then red, green and blue.
    PF_Pixel color = {0, 0, 0, 0};
    const char* choices = nullptr; // popups: "A|B|C"; button and checkboxes: the label
    // Must equal the number of labels in choices, separators included; PopupCountsTied checks it
    // during the build.
    int16_t numChoices = 0;
};

namespace detail {
using D = AddDiscipline;
// A supervised parameter makes the host tell the effect when the user changes it, which a button
// needs to have any effect at all.
constexpr PF_ParamFlags kSupervise = PF_ParamFlag_SUPERVISE;
constexpr PF_ParamFlags kCollapse = PF_ParamFlag_COLLAPSE_TWIRLY;
// Bars keyframes, so the value is the same at every time of the layer.
constexpr PF_ParamFlags kNoTimeVary = PF_ParamFlag_CANNOT_TIME_VARY;
constexpr PF_ParamUIFlags kDisabled = PF_PUI_DISABLED;

// Opens a group that runs until the matching GroupEnd row. The default flags leave it unfolded;
// the Rendering group passes kCollapse to start folded.
constexpr ParamRow Group(ParamIndex i, int32_t id, const char* name, PF_ParamFlags flags = 0) {
    return {i, id, PF_Param_GROUP_START, name, flags, 0, D::Chained};
}
constexpr ParamRow GroupEnd(ParamIndex i, int32_t id) {
    return {i, id, PF_Param_GROUP_END, "", 0, 0, D::Chained};
}
// The default is one-based like the delivered values: Repeat Mode passes 3 and so starts at
// Constant. The count is written by hand beside the list, and the check further down compares the
// two.
constexpr ParamRow Popup(ParamIndex i, int32_t id, const char* name, PF_ParamFlags flags, D d, int16_t count,
                         int32_t dflt, const char* choices) {
    ParamRow r{i, id, PF_Param_POPUP, name, flags, 0, d};
    r.dflt = dflt;
    r.choices = choices;
    r.numChoices = count;
    return r;
}
// Coordinates are percentages of the layer, so 50, 50 is its middle. The start and end points are
// created disabled, in step with Coord Mode defaulting to Size & Angle.
constexpr ParamRow Point(ParamIndex i, int32_t id, const char* name, PF_ParamUIFlags ui, double x, double y) {
    ParamRow r{i, id, PF_Param_POINT, name, 0, ui, D::Immediate};
    r.dflt = x;
    r.dfltY = y;
    return r;
}
// The valid range comes before the slider range in the argument list. Form Aspect Ratio, for
// example, passes 5, 9999 and then 5, 200: values up to 9999 are accepted, but the slider stops at
// 200.
constexpr ParamRow FloatSlider(ParamIndex i, int32_t id, const char* name, double dflt, double vmin, double vmax,
                               double smin, double smax, int16_t precision, int16_t display) {
    ParamRow r{i, id, PF_Param_FLOAT_SLIDER, name, kCollapse, 0, D::Immediate};
    r.dflt = dflt;
    r.validMin = vmin;
    r.validMax = vmax;
    r.sliderMin = smin;
    r.sliderMax = smax;
    r.precision = precision;
    r.displayFlags = display;
    return r;
}
// Integer slider with one range for both purposes. It is created disabled: Form Points matters
// only for the Polygon shape, which is not the default, and Dither Seed goes with a checkbox that
// starts off.
constexpr ParamRow Slider(ParamIndex i, int32_t id, const char* name, double dflt, double vmin, double vmax) {
    ParamRow r{i, id, PF_Param_SLIDER, name, kCollapse, kDisabled, D::Immediate};
    r.dflt = dflt;
    r.validMin = r.sliderMin = vmin;
    r.validMax = r.sliderMax = vmax;
    return r;
}
// Takes red, green and blue, but the pixel is stored alpha first, hence the leading 255. That
// alpha does not reach the ramp, which gets its opacities from separate sliders.
constexpr ParamRow Color(ParamIndex i, int32_t id, const char* name, A_u_char r8, A_u_char g8, A_u_char b8) {
    ParamRow r{i, id, PF_Param_COLOR, name, 0, 0, D::Immediate};
    r.color = {255, r8, g8, b8};
    return r;
}
// The default value is left at 0, so the boxes built here start unticked.
constexpr ParamRow Checkbox(ParamIndex i, int32_t id, const char* name, PF_ParamFlags flags, PF_ParamUIFlags ui) {
    ParamRow r{i, id, PF_Param_CHECKBOX, name, flags, ui, D::Chained};
    r.choices = "";
    return r;
}
} // namespace detail

// The lambda runs at compile time. The table is therefore a constant that the static_asserts below
// can read, and a row that breaks their rules stops the build instead of showing up in a host.
inline constexpr std::array<ParamRow, PARAM_COUNT> kParamTable = [] {
    using namespace detail;
    constexpr int16_t pct = PF_ValueDisplayFlag_PERCENT;
    std::array<ParamRow, PARAM_COUNT> t{{
        {PARAM_INPUT, 0, PF_Param_LAYER, "", 0, 0, D::None},
        Group(PARAM_RODAVEDA_TOPIC, ID_RODAVEDA_TOPIC, "Rodaveda"),
        Popup(PARAM_GEOMETRY, ID_GEOMETRY, "Rodaveda Geometry", kSupervise, D::Immediate, 5, 1,
              "Linear|Ellipse|Rectangle|Polygon|Angular"),
        Popup(PARAM_COORD_MODE, ID_COORD_MODE, "Coord Mode", kNoTimeVary | kCollapse | kSupervise, D::Immediate, 2, 1,
              "Size & Angle|Two Points"),
        Point(PARAM_CENTER, ID_CENTER, "Rodaveda Center", 0, 50, 50),
        Point(PARAM_START, ID_START, "Rodaveda Start", kDisabled, 50, 50),
        Point(PARAM_END, ID_END, "Rodaveda End", kDisabled, 50, 25),
        {PARAM_ROTATION, ID_ROTATION, PF_Param_ANGLE, "Rodaveda Rotation", kCollapse, 0, D::Chained, 180},
        FloatSlider(PARAM_SIZE, ID_SIZE, "Rodaveda Size", 500, 1, 30000, 1, 2000, 1, 0),
        FloatSlider(PARAM_OFFSET, ID_OFFSET, "Rodaveda Offset", 0, -9999, 9999, -2, 2, 2, 0),
        FloatSlider(PARAM_SPEED, ID_SPEED, "Rodaveda Speed", 0, -9999, 9999, -2, 2, 2, 0),
        FloatSlider(PARAM_ASPECT, ID_ASPECT, "Form Aspect Ratio", 100, 5, 9999, 5, 200, 1, pct),
        Slider(PARAM_POINTS, ID_POINTS, "Form Points", 5, 2, 64),
        FloatSlider(PARAM_DIVISIONS, ID_DIVISIONS, "Form Divisions", 1, 1, 512, 1, 64, 1, 0),
        Popup(PARAM_DIRECTION, ID_DIRECTION, "Form Direction", kCollapse, D::Immediate, 2, 1,
              "Clockwise|Counter-clockwise"),
        Popup(PARAM_REPEAT, ID_REPEAT, "Repeat Mode", kCollapse, D::Immediate, 3, 3, "Cycle|Mirror|Constant"),
        GroupEnd(PARAM_RODAVEDA_TOPIC_END, ID_RODAVEDA_TOPIC_END),
        Group(PARAM_COLOR_TOPIC, ID_COLOR_TOPIC, "Color"),
        Color(PARAM_START_COLOR, ID_START_COLOR, "Start Color", 255, 255, 255),
        FloatSlider(PARAM_START_OPACITY, ID_START_OPACITY, "Start Opacity", 100, 0, 100, 0, 100, 1, pct),
        Color(PARAM_END_COLOR, ID_END_COLOR, "End Color", 0, 0, 0),
        FloatSlider(PARAM_END_OPACITY, ID_END_OPACITY, "End Opacity", 100, 0, 100, 0, 100, 1, pct),
        {PARAM_SWAP, ID_SWAP, PF_Param_BUTTON, "Swap Colors", kSupervise, 0, D::Immediate},
        Popup(PARAM_FALLOFF, ID_FALLOFF, "Falloff", kCollapse, D::Immediate, 4, 1,
              "Linear|Smooth In Out|Smooth In|Smooth Out"),
        Popup(PARAM_INTERPOLATION, ID_INTERPOLATION, "Interpolation", kCollapse, D::Immediate, 6, 1,
              "RGB|Linear RGB|Lab|HCL|HSV CW|HSV CCW"),
        Popup(PARAM_BLEND_MODE, ID_BLEND_MODE, "Blend Mode", kSupervise, D::Chained, 26, 2,
              "None|Normal|Stencil Alpha|Silhouette Alpha|(-|Add|Negative Add|Multiply|Screen|(-|Overlay|"
              "Soft Light|Hard Light|Linear Light|(-|Lighten|Darken|Difference|(-|Hue|Saturation|Color|"
              "Luminosity|(-|Dither|Dither Only"),
        FloatSlider(PARAM_OPACITY, ID_OPACITY, "Opacity", 100, 0, 100, 0, 100, 1, pct),
        GroupEnd(PARAM_COLOR_TOPIC_END, ID_COLOR_TOPIC_END),
        Group(PARAM_RENDERING_TOPIC, ID_RENDERING_TOPIC, "Rendering", kCollapse),
        Checkbox(PARAM_DITHER, ID_DITHER, "Dither (8-bit)", kCollapse | kSupervise, 0),
        Slider(PARAM_DITHER_SEED, ID_DITHER_SEED, "Dither Seed", 1000, 0, 9999),
        GroupEnd(PARAM_RENDERING_TOPIC_END, ID_RENDERING_TOPIC_END),
        Checkbox(PARAM_POINTS_LIVE, ID_POINTS_LIVE, "Points Live", kNoTimeVary, kDisabled),
    }};
    // The button row is written as a bare brace list that ends at its discipline. Setting the
    // label by name here avoids spelling out the numeric fields that stand between the two.
    t[PARAM_SWAP].choices = "Swap";
    return t;
}();

// FillParamDef and SetupParams index the table directly by position and do not search it. Were two
// rows exchanged, the host would register them in the wrong places and the settings derivation
// would read one parameter's value as another's.
constexpr bool TableInPositionOrder() {
    for (int32_t i = 0; i < PARAM_COUNT; ++i)
        if (kParamTable[static_cast<size_t>(i)].index != i) return false;
    return true;
}
static_assert(TableInPositionOrder(), "each row must stand at its own position");
// The order check compares positions only. These lines also pin identifiers for three rows whose
// two numbers lie apart: Speed is position 10 with identifier 32, and Repeat Mode is position 15
// with identifier 23.
static_assert(kParamTable[PARAM_SPEED].id == ID_SPEED && kParamTable[PARAM_REPEAT].id == ID_REPEAT &&
              kParamTable[PARAM_BLEND_MODE].id == ID_BLEND_MODE);

// The label of popup value `value` (one-based) in a "A|B|C" choice list; empty past the end.
constexpr std::string_view ChoiceLabel(std::string_view choices, int32_t value) {
    // Each turn drops one label and its bar. For value 3 in "Linear|Ellipse|Rectangle" the loop
    // runs twice, removing "Linear|" and then "Ellipse|", and what is left begins with
    // "Rectangle". A value of 1 or less skips the loop and gives the first label.
    for (int32_t i = 1; i < value; ++i) {
        const size_t bar = choices.find('|');
        // No bar left means the list has fewer labels than the value asks for.
        if (bar == std::string_view::npos) return {};
        choices.remove_prefix(bar + 1);
    }
    // For the last label find returns npos, and substr then takes everything that remains.
    return choices.substr(0, choices.find('|'));
}

// One more than the number of bars: "Clockwise|Counter-clockwise" has one bar and counts as 2.
// Separators count too, since they are entries of the same list.
constexpr int32_t ChoiceCount(std::string_view choices) {
    int32_t n = 1;
    for (char c : choices) n += c == '|' ? 1 : 0;
    return n;
}

// Each named popup value against the label the user picks it by: a value that moves, or a label
// that moves in the list, stops the build.
struct ChoiceTie {
    ParamIndex index;
    int32_t value;
    std::string_view label;
};

// Taking the enum as a template parameter lets one array hold values of different popup enums,
// each reduced to its integer.
template <typename E>
constexpr ChoiceTie Tie(ParamIndex index, E value, std::string_view label) {
    return {index, static_cast<int32_t>(value), label};
}

// A new popup entry needs a line here as well as its enum value, its label and the row's count.
// Separators are listed too, because PopupCountsTied expects one tie per entry.
inline constexpr ChoiceTie kChoiceTies[] = {
    Tie(PARAM_GEOMETRY, Geometry::Linear, "Linear"),
    Tie(PARAM_GEOMETRY, Geometry::Ellipse, "Ellipse"),
    Tie(PARAM_GEOMETRY, Geometry::Rectangle, "Rectangle"),
    Tie(PARAM_GEOMETRY, Geometry::Polygon, "Polygon"),
    Tie(PARAM_GEOMETRY, Geometry::Angular, "Angular"),
    Tie(PARAM_COORD_MODE, CoordMode::SizeAngle, "Size & Angle"),
    Tie(PARAM_COORD_MODE, CoordMode::TwoPoints, "Two Points"),
    Tie(PARAM_DIRECTION, FormDirection::Clockwise, "Clockwise"),
    Tie(PARAM_DIRECTION, FormDirection::CounterClockwise, "Counter-clockwise"),
    Tie(PARAM_REPEAT, RepeatMode::Cycle, "Cycle"),
    Tie(PARAM_REPEAT, RepeatMode::Mirror, "Mirror"),
    Tie(PARAM_REPEAT, RepeatMode::Constant, "Constant"),
    Tie(PARAM_FALLOFF, Falloff::Linear, "Linear"),
    Tie(PARAM_FALLOFF, Falloff::SmoothInOut, "Smooth In Out"),
    Tie(PARAM_FALLOFF, Falloff::SmoothIn, "Smooth In"),
    Tie(PARAM_FALLOFF, Falloff::SmoothOut, "Smooth Out"),
    Tie(PARAM_INTERPOLATION, InterpolationSpace::RGB, "RGB"),
    Tie(PARAM_INTERPOLATION, InterpolationSpace::LinearRGB, "Linear RGB"),
    Tie(PARAM_INTERPOLATION, InterpolationSpace::Lab, "Lab"),
    Tie(PARAM_INTERPOLATION, InterpolationSpace::HCL, "HCL"),
    Tie(PARAM_INTERPOLATION, InterpolationSpace::HSVCW, "HSV CW"),
    Tie(PARAM_INTERPOLATION, InterpolationSpace::HSVCCW, "HSV CCW"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::None, "None"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Normal, "Normal"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::StencilAlpha, "Stencil Alpha"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::SilhouetteAlpha, "Silhouette Alpha"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Separator1, "(-"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Add, "Add"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::NegativeAdd, "Negative Add"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Multiply, "Multiply"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Screen, "Screen"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Separator2, "(-"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Overlay, "Overlay"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::SoftLight, "Soft Light"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::HardLight, "Hard Light"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::LinearLight, "Linear Light"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Separator3, "(-"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Lighten, "Lighten"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Darken, "Darken"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Difference, "Difference"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Separator4, "(-"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Hue, "Hue"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Saturation, "Saturation"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Color, "Color"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Luminosity, "Luminosity"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Separator5, "(-"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::Dither, "Dither"),
    Tie(PARAM_BLEND_MODE, BlendModeChoice::DitherOnly, "Dither Only"),
};

// Looks up each tie's value in its row's own list and compares the text. If "Ellipse" and
// "Rectangle" changed places in the list, Geometry::Ellipse with value 2 would find "Rectangle"
// and the build would stop.
constexpr bool ChoicesTiedToLabels() {
    for (const ChoiceTie& tie : kChoiceTies)
        if (ChoiceLabel(kParamTable[static_cast<size_t>(tie.index)].choices, tie.value) != tie.label) return false;
    return true;
}
static_assert(ChoicesTiedToLabels(), "a popup value no longer names its label");

// Every popup's list is as long as its count, and every value of the shape, repeat, falloff,
// interpolation and blend lists is named above.
constexpr bool PopupCountsTied() {
    // The loop visits each popup row, so the two-entry Coord Mode and Form Direction lists are
    // held to the same rule as the longer ones.
    for (const ParamRow& row : kParamTable) {
        if (row.kind != PF_Param_POPUP) continue;
        if (ChoiceCount(row.choices) != row.numChoices) return false;
        int32_t named = 0;
        // Counts the ties that belong to this row's position. Interpolation, for instance, has
        // five bars in its list, a count of 6 and six ties, so all three numbers agree.
        for (const ChoiceTie& tie : kChoiceTies) named += tie.index == row.index ? 1 : 0;
        if (named != row.numChoices) return false;
    }
    return true;
}
static_assert(PopupCountsTied(), "a popup's count, list and named values disagree");

// The row whose name is `name`, or nullptr. Group ends have no name and are never found.
const ParamRow* FindParamRow(std::string_view name);

} // namespace rodaveda

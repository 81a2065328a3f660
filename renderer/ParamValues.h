// Parameter values from the command line: "Name=value" by the names the user sees in the
// effect's controls, checked against the parameter table and written into the host's records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "embedded_host/Session.h"
#include "params/ParamTable.h"
#include "renderer/Options.h"

namespace renderer {

// One parsed assignment. Which value fields are meaningful depends on `kind`:
// popups, integer sliders and checkboxes use `integer`; float sliders `number`; points
// `fixedX`/`fixedY` (16.16 layer pixels at full resolution); angles `fixedX` (16.16 degrees);
// colours `color`. A point coordinate given in percent of the layer is kept as percent
// (`xInPercent`, `percentX`, likewise y) until the layer's size is known (ResolveLayerPercent).
struct ParamSetting {
    rodaveda::ParamIndex index = rodaveda::PARAM_INPUT;
    PF_ParamType kind = PF_Param_RESERVED;
    PF_ParamValue integer = 0;
    double number = 0;
    PF_Fixed fixedX = 0;
    PF_Fixed fixedY = 0;
    PF_Pixel color = {0, 0, 0, 0};
    bool xInPercent = false;
    bool yInPercent = false;
    double percentX = 0;
    double percentY = 0;
};

// Parses "Name=value". The name is matched to the table without regard to case, and without
// the "Rodaveda " prefix where no other parameter bears the shorter name; the value must be of
// the parameter's kind and within its valid range. On failure `error` names the parameter (or
// the unknown name), says what is accepted and suggests the nearest names or choices. A value
// that is valid but likely not what was meant (a percent slider given a fraction) adds a line to
// `warnings`, when given.
bool ParseParamSetting(std::string_view text, ParamSetting& setting, std::string& error,
                       std::vector<std::string>* warnings = nullptr);

// Turns a point's percent of the layer into layer pixels at full resolution (nothing to do for
// other settings); false when the point falls beyond the host's range.
bool ResolveLayerPercent(ParamSetting& setting, int32_t layerWidth, int32_t layerHeight, std::string& error);

// Writes the value into the host's record of that parameter (a button has none). Points in
// percent must have been resolved.
void ApplyParamSetting(const ParamSetting& setting, PF_ParamDef& def);

// Loads every setting, in order, into the session's parameters (after parameter setup), as a
// stored value: the effect is told nothing.
bool ApplyParamSettings(embedded_host::HostSession& session, const std::vector<ParamSetting>& settings,
                        std::string& error);

// A keyframe: the value of `setting` at `seconds`. One given by its frame number ("@f24") keeps
// the frame (`inFrames`, `frame`) until the frame rate and the start frame are known
// (ResolveKeyFrame).
struct KeySetting {
    ParamSetting setting;
    double seconds = 0;
    bool inFrames = false;
    int32_t frame = 0;
};

// Parses "Name@SECONDS=value" and "Name@fFRAME=value". Parameters that cannot vary with time are
// refused.
bool ParseKeySetting(std::string_view text, KeySetting& key, std::string& error,
                     std::vector<std::string>* warnings = nullptr);

// Places a keyframe given by its frame number at that frame's time: (frame - startFrame) frames
// of `base`. Nothing to do for one given in seconds.
void ResolveKeyFrame(KeySetting& key, const TimeBase& base, int32_t startFrame);

// One keyframe set as the user sets one: added to (or replacing one at its time in) the
// parameter's keyframes; the effect is told nothing, as the application tells it nothing. A
// keyframe given by its frame number must have been resolved.
bool PlayKeySetting(embedded_host::HostSession& session, KeySetting key, std::string& error);

// One setting made as the user's own change at the session's current time: supervised
// parameters tell the effect, which may convert the placement or show a warning; "press"
// presses a button.
bool PlayParamSetting(embedded_host::HostSession& session, ParamSetting setting, std::string& error);

// Every keyframe, then every setting in order (PlayKeySetting, PlayParamSetting). With `warnings`,
// every parameter named that the effect's controls hide or grey out once all changes are made is
// reported as having no effect.
bool PlayParamSettings(embedded_host::HostSession& session, const std::vector<KeySetting>& keys,
                       const std::vector<ParamSetting>& settings, std::string& error,
                       std::vector<std::string>* warnings = nullptr);

// One warning per parameter of `indices` (positions, repeats ignored) that the effect's controls
// show hidden or greyed out: a value given to it changes nothing in the frame.
std::vector<std::string> UnheededSettings(const embedded_host::HostSession& session, const std::vector<int32_t>& indices);

// The popup's labels in value order (value = index + 1), separators included.
std::vector<std::string_view> PopupLabels(const rodaveda::ParamRow& row);

// The label of popup value `value` ("Linear" for 1 of "Rodaveda Geometry"), or the number.
std::string PopupLabel(const rodaveda::ParamRow& row, int32_t value);

// What a parameter accepts, for messages and the listing: "a number from 1 to 30000", ...
std::string DescribeAccepted(const rodaveda::ParamRow& row);

// Every parameter by group, with its kind, choices, default and valid range.
std::string DescribeParams();

} // namespace renderer

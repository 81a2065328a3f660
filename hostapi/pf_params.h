/* Parameter definitions: the record the effect fills at parameter setup and the host
 * hands back, with current values, in every later command. */
#ifndef LUMORA_HOSTAPI_PF_PARAMS_H
#define LUMORA_HOSTAPI_PF_PARAMS_H

#include "pf_world.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Describes a parameter as a tagged record: param_type in PF_ParamDef tells which member of the
   union u holds the value, and reading another member reinterprets the same bytes. Name, flags and
   UI state lie outside the union and are common to the types. An effect that writes a value in a
   later command also sets PF_ChangeFlag_CHANGED_VALUE, as MarkChanged does, or the host keeps its
   own value. The length of 31 leaves room for the terminator in name[32]. */
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31

typedef A_long PF_ParamType;
enum {
    PF_Param_RESERVED = -1,
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_CUSTOM = 8,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15
};

typedef A_long PF_ParamFlags;
enum {
    PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
    PF_ParamFlag_CANNOT_INTERP = 1 << 2,
    PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 5,
    PF_ParamFlag_START_COLLAPSED = PF_ParamFlag_COLLAPSE_TWIRLY,
    PF_ParamFlag_SUPERVISE = 1 << 6
};

typedef A_long PF_ParamUIFlags;
/* The same number, 32, as PF_ParamFlag_COLLAPSE_TWIRLY, but this one goes in ui_flags and that one
   in flags. */
enum { PF_PUI_DISABLED = 1 << 5 };

typedef A_long PF_ChangeFlags;
enum { PF_ChangeFlag_CHANGED_VALUE = 1 };

typedef A_short PF_ValueDisplayFlags;
enum { PF_ValueDisplayFlag_NONE = 0, PF_ValueDisplayFlag_PERCENT = 1 };

typedef A_long PF_ParamValue;

typedef struct {
    PF_ParamValue value;
    A_char value_str[32];
    A_char value_desc[32];
    PF_ParamValue valid_min, valid_max;
    PF_ParamValue slider_min, slider_max;
    PF_ParamValue dephault;
} PF_SliderDef;

typedef struct {
    PF_FpLong value;
    PF_FpLong phase;
    A_char value_desc[32];
    /* Limits and default are float while the value is double, so a limit such as 0.1 is not
       exactly equal to the double 0.1. */
    PF_FpShort valid_min, valid_max;
    PF_FpShort slider_min, slider_max;
    PF_FpShort dephault;
    A_short precision;
    PF_ValueDisplayFlags display_flags;
    A_long fs_flags;
    PF_FpShort curve_tolerance;
    PF_Boolean useExponent;
    PF_FpShort exponent;
} PF_FloatSliderDef;

typedef struct {
    /* Degrees as 16.16 fixed point: 45 degrees is 45 * 65536 = 2949120. */
    PF_Fixed value;
    PF_Fixed dephault;
    PF_Fixed valid_min, valid_max;
} PF_AngleDef;

typedef struct {
    PF_ParamValue value;
    PF_Boolean dephault;
    A_char reserved;
    A_short reserved1;
    union { const A_char* nameptr; } u;
} PF_CheckBoxDef;

typedef struct {
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;

/* Values in layer pixels as 16.16 fixed point; at registration, percent of the layer size. */
typedef struct {
    PF_Fixed x_value, y_value;
    /* These three bytes and restrict_bounds fill one four-byte word, which puts x_dephault at
       offset 12. */
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault, y_dephault;
} PF_PointDef;

typedef struct {
    /* Choices count from 1, so the first entry of namesptr is value 1, not 0. */
    PF_ParamValue value;
    A_short num_choices;
    A_short dephault;
    union { const A_char* namesptr; } u; /* choices separated by '|'; "(-" is a separator */
} PF_PopupDef;

typedef struct {
    PF_ParamValue value;
    A_long reserved;
    union { const A_char* namesptr; } u; /* the button's label */
} PF_ButtonDef;

typedef union {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ButtonDef button_d;
} PF_ParamDefUnion;

typedef struct PF_ParamDef {
    /* Both names share the same four bytes, so the running command decides which one is meant. */
    union {
        A_long id;                   /* at registration: the persistent identifier */
        PF_ChangeFlags change_flags; /* in later commands: set by the effect when it changes the value */
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[32];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
} PF_ParamDef;

typedef PF_ParamDef* PF_ParamDefPtr;
typedef PF_ParamDef** PF_ParamList;

#ifdef __cplusplus
}
#endif

#endif

/* Commands, the input and output records, host callbacks and the effect's entry points. */
#ifndef LUMORA_HOSTAPI_PF_EFFECT_H
#define LUMORA_HOSTAPI_PF_EFFECT_H

#include "pf_params.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the contract between host and effect: one entry function receives a command number, the
   input and output records, the parameter array, an output world and an extra pointer whose type
   depends on the command. The effect reads time, geometry and host callbacks from PF_InData, and
   answers through PF_OutData and the returned PF_Err. Clicks, drawing and parameter changes arrive
   through the extra pointer, as PF_EventExtra or PF_UserChangedParamExtra. The records are a
   binary layout shared with the host, so a field moved, resized or removed, even a reserved one,
   shifts what both sides read after it. */
typedef A_long PF_Cmd;
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    /* Sent for parameters registered with PF_ParamFlag_SUPERVISE; extra then points to a
       PF_UserChangedParamExtra. */
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    /* The numbers do not follow call order: the host sends AUDIO_SETUP (20) before AUDIO_RENDER
       (19). */
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24
};

typedef A_long PF_OutFlags;
/* Single-bit masks to be ORed into out_flags, as SwitchCoordinateSet does; a plain assignment
   would drop bits set earlier in the same command. */
enum {
    PF_OutFlag_NON_PARAM_VARY = 1L << 2,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1L << 8,
    PF_OutFlag_CUSTOM_UI = 1L << 15,
    PF_OutFlag_REFRESH_UI = 1L << 17,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1L << 26
};

/* These bits belong in out_flags2. Both flag types are plain A_long, so the compiler accepts a bit
   ORed into the wrong word. */
typedef A_long PF_OutFlags2;
enum {
    PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS = 1L << 0,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1L << 3,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 1L << 10,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 1L << 12,
    /* Tells the host that it may render several frames at once, so render code must not write
       shared global or sequence data without synchronisation. */
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1L << 27
};

typedef A_long PF_ParamIndex;

/* ---- Custom on-composition UI ---- */

typedef A_long PF_CustomEventFlags;
/* Masks, unlike the ordinals of PF_WindowType: the layer panel is 2 here but 1 there. 1 << w_type
   turns a window type into its mask. */
enum { PF_CustomEFlag_COMP = 1L << 0, PF_CustomEFlag_LAYER = 1L << 1, PF_CustomEFlag_EFFECT = 1L << 2 };

typedef struct {
    A_long reserved;
    PF_CustomEventFlags events;
    A_long comp_ui_width, comp_ui_height, comp_ui_alignment;
    A_long layer_ui_width, layer_ui_height, layer_ui_alignment;
    A_long preview_ui_width, preview_ui_height, preview_ui_alignment;
} PF_CustomUIInfo;

typedef A_long PF_WindowType;
enum { PF_Window_COMP = 0, PF_Window_LAYER = 1, PF_Window_EFFECT = 2 };

typedef struct {
    A_u_long magic;
    PF_WindowType w_type;
    A_long reserved[4];
} PF_Context;
typedef PF_Context* PF_ContextPtr;
typedef PF_Context** PF_ContextH;

typedef A_long PF_EventType;
enum {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 8,
    PF_Event_KEYDOWN = 9,
    PF_Event_MOUSE_EXITED = 10
};

typedef A_long PF_EventOutFlags;
enum { PF_EO_NONE = 0, PF_EO_HANDLED_EVENT = 1L << 0 };

/* Each callback takes the refcon of this same record as its first argument. The point conversions
   overwrite *pt, so keep a copy if the original is still needed. To draw a layer point in the
   composition panel, call layer_to_comp first and source_to_frame second; a click goes back the
   opposite way, frame_to_source and then comp_to_layer. */
typedef struct {
    void* refcon;
    void* reserved;
    PF_Err (*layer_to_comp)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                            PF_FixedPoint* pt);
    PF_Err (*comp_to_layer)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                            PF_FixedPoint* pt);
    PF_Err (*get_comp2layer_xform)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                                   A_long* exists, void* comp2layer);
    PF_Err (*get_layer2comp_xform)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                                   void* layer2comp);
    PF_Err (*source_to_frame)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
    PF_Err (*frame_to_source)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
} PF_EventCallbacks;

/* Opaque to this interface, but its 8 * 4 = 32 bytes keep evt_out_flags and cbs at their offsets
   in PF_EventExtra. */
typedef struct {
    A_long reserved[8];
} PF_EventUnion;

typedef struct {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EventOutFlags evt_out_flags;
    PF_EventCallbacks cbs;
} PF_EventExtra;

typedef struct {
    /* Index into the params array. UserChangedParam switches on it, after returning early when the
       extra pointer is null. */
    PF_ParamIndex param_index;
} PF_UserChangedParamExtra;

/* ---- Host callbacks carried by the input record ---- */

typedef struct {
    /* Reads a parameter at another time, what_time / time_scale seconds. Every successful checkout
       needs a checkin_param with the same record. */
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    /* A nonzero result means the user has cancelled; stop the work and return that code to the
       host. */
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
} PF_InteractCallbacks;

/* The C library services the host lends; the "PF ANSI Suite" carries the same table. */
typedef struct {
    double (*atan)(double);
    double (*atan2)(double, double);
    double (*ceil)(double);
    double (*cos)(double);
    double (*exp)(double);
    double (*fabs)(double);
    double (*floor)(double);
    double (*fmod)(double, double);
    double (*hypot)(double, double);
    double (*log)(double);
    double (*log10)(double);
    double (*pow)(double, double);
    double (*sin)(double);
    double (*sqrt)(double);
    double (*tan)(double);
    /* Slot 15, counting atan as 0. Adding or removing an entry above would send this call to a
       different function. */
    int (*sprintf)(A_char* buffer, const A_char* format, ...);
    /* Takes no buffer size, so the caller must know that the text fits: kKeyframedWarning needs
       133 bytes with its terminator, and return_msg holds 256. */
    A_char* (*strcpy)(A_char* dest, const A_char* src);
    double (*asin)(double);
    double (*acos)(double);
} PF_ANSICallbacks;

typedef struct {
    A_long reserved[8];
    PF_ANSICallbacks ansi;
} PF_UtilCallbacks;

/* Declared only by name because pf_suites.h, which defines it, includes this header. */
struct SPBasicSuite;

typedef A_long PF_Field;
enum { PF_Field_FRAME = 0, PF_Field_UPPER = 1, PF_Field_LOWER = 2 };

typedef A_long PF_InFlags;

typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    A_long quality;
    A_u_long version;
    A_long serial_num;
    A_long appl_id; /* four-character code of the host application */
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    /* Counted in units of 1 / time_scale second: 50 at a time_scale of 25 is 2 seconds. Convert to
       double before dividing, since time_scale is unsigned and would turn a negative time into a
       huge positive one. */
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    PF_Field field;
    PF_Fixed shutter_angle;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_InFlags in_flags;
    void* global_data;
    void* sequence_data;
    void* frame_data;
    struct SPBasicSuite* pica_basicP;
} PF_InData;

typedef struct PF_OutData {
    A_u_long my_version;
    A_char name[32];
    void* global_data;
    A_long num_params;
    void* sequence_data;
    A_long flat_sdata_size;
    void* frame_data;
    A_long width;
    A_long height;
    PF_FixedPoint origin;
    PF_OutFlags out_flags;
    A_char return_msg[256];
    PF_OutFlags2 out_flags2;
} PF_OutData;

/* Must stay equal to the literal size of return_msg in PF_OutData, which does not use this macro. */
#define PF_MAX_RETURN_MSG 256

/* ---- Registration and entry ---- */

typedef PF_Err (*PF_PluginDataCB2)(PF_PluginDataPtr inPtr, const A_u_char* inNameZ, const A_u_char* inMatchNameZ,
                                   const A_u_char* inCategoryZ, const A_u_char* inEntryPointNameZ, A_long inType,
                                   A_long inAEMajorVersion, A_long inAEMinorVersion, A_long inReservedInfo,
                                   const A_u_char* inSupportURLZ);

typedef PF_Err (*PF_EffectMainFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                    PF_LayerDef* output, void* extra);
typedef PF_Err (*PF_PluginDataEntryFunc2)(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inPluginDataCallBackPtr,
                                          struct SPBasicSuite* inSPBasicSuitePtr, const char* inHostName,
                                          const char* inHostVersion);

#ifdef __cplusplus
}
#endif

#endif

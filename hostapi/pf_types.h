/* Scalar types, error codes and pixel layouts shared by the effect and any host. */
#ifndef LUMORA_HOSTAPI_PF_TYPES_H
#define LUMORA_HOSTAPI_PF_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef unsigned char A_u_char;
typedef uint8_t PF_Boolean;
typedef int32_t A_Boolean;
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef A_long PF_Fixed; /* signed 16.16 fixed point */
typedef A_long PF_Err;
typedef A_long A_Err;
typedef A_long SPErr;

enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517
};

typedef struct { A_long left, top, right, bottom; } PF_LRect;
typedef PF_LRect PF_Rect;
typedef struct { A_long num; A_u_long den; } PF_RationalScale;
typedef struct { PF_Fixed x, y; } PF_FixedPoint;
typedef struct { double x, y; } A_FloatPoint;

/* Pixels: channel order alpha, red, green, blue at every depth. 16-bit channels run 0..32768. */
typedef struct { A_u_char alpha, red, green, blue; } PF_Pixel;
typedef PF_Pixel PF_Pixel8;
typedef struct { A_u_short alpha, red, green, blue; } PF_Pixel16;
typedef struct { PF_FpShort alpha, red, green, blue; } PF_PixelFloat;

#define PF_MAX_CHAN16 32768

typedef A_long PF_PixelFormat;
enum {
    PF_PixelFormat_ARGB32 = 0x62677261,  /* "argb" */
    PF_PixelFormat_ARGB64 = 0x36316561,  /* "ae16" */
    PF_PixelFormat_ARGB128 = 0x32336561, /* "ae32" */
    PF_PixelFormat_INVALID = 0x44494C47  /* "GLID": no format known */
};

/* Opaque host handles. */
typedef struct _PF_ProgressInfo* PF_ProgPtr;
typedef PF_ProgPtr PF_EffectRef;
typedef struct _PF_PluginData* PF_PluginDataPtr;

#ifdef __cplusplus
}
#endif

#endif

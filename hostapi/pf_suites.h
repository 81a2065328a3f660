/* The suite broker and the PF suites, each a table of functions at fixed slots,
 * acquired by name and version. */
#ifndef LUMORA_HOSTAPI_PF_SUITES_H
#define LUMORA_HOSTAPI_PF_SUITES_H

#include <stddef.h>

#include "pf_effect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Hands out the host's function tables. AcquireSuite stores an untyped pointer, so the caller must
   cast it to the struct that belongs to the name and version requested; a mismatch compiles and
   then calls through wrong slots. Each successful acquire is balanced by ReleaseSuite with the
   same name and version. Memory from AllocateBlock goes back through FreeBlock. */
typedef struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, A_long version);
    A_Boolean (*IsEqual)(const char* token1, const char* token2);
    SPErr (*AllocateBlock)(size_t size, void** block);
    SPErr (*FreeBlock)(void* block);
    SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newblock);
    SPErr (*Undefined)(void);
} SPBasicSuite;

#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1
typedef PF_ANSICallbacks PF_ANSICallbacksSuite1; /* sprintf at slot 15 */

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3
typedef struct {
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP);
    PF_Err (*PF_GetCurrentState)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const A_long* startPT,
                                 const A_long* durationPT, void* stateP);
} PF_ParamUtilsSuite3;

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
typedef struct {
    /* The caller supplies the PF_EffectWorld record and the host allocates its pixels; pair each
       successful call with PF_DisposeWorld. */
    PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long widthL, A_long heightL, PF_Boolean clear_pixB,
                          PF_PixelFormat pixel_format, PF_EffectWorld* worldP);
    PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP);
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP);
} PF_WorldSuite2;

/* Per-pixel callbacks: refcon is the reference value handed to iterate; in is the source
 * pixel at the same place, out the destination pixel to write. */
typedef PF_Err (*PF_IteratePixel8Func)(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
/* Channels here end at 32768, not 65535, so results must be clamped to PF_MAX_CHAN16. */
typedef PF_Err (*PF_IteratePixel16Func)(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
typedef PF_Err (*PF_IteratePixelFloatFunc)(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);

#define kPFIterate8Suite "PF Iterate8 Suite"
#define kPFIterate8SuiteVersion2 2
typedef struct {
    /* The host may run pix_fn on several threads at once, so what refcon points to should be
       treated as read-only during the call. A nonzero return from pix_fn is an error that ends the
       iteration. */
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                      const PF_Rect* area, void* refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
} PF_Iterate8Suite2;

/* Lower-case "iterate" here, unlike "PF Iterate8 Suite". Suites are looked up by this exact
   string, so do not even out the spelling. */
#define kPFIterate16Suite "PF iterate16 Suite"
#define kPFIterate16SuiteVersion2 2
typedef struct {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                      const PF_Rect* area, void* refcon, PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
} PF_iterate16Suite2;

#define kPFIterateFloatSuite "PF iterateFloat Suite"
/* Version 1, while the 8-bit and 16-bit suites are version 2. */
#define kPFIterateFloatSuiteVersion1 1
typedef struct {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                      const PF_Rect* area, void* refcon, PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
} PF_iterateFloatSuite1;

#ifdef __cplusplus
}
#endif

#endif

/* Drawing in the composition and layer panels: the custom-UI suites that hand out a drawing
 * reference and draw in the host's overlay theme, and the DRAWBOT suites that build paths.
 * Each suite is a table of functions at fixed slots; slots this interface does not call are
 * held as placeholders so that the called ones stand where the host puts them. */
#ifndef LUMORA_HOSTAPI_PF_DRAWBOT_H
#define LUMORA_HOSTAPI_PF_DRAWBOT_H

#include "pf_suites.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque host objects. The drawing reference and the supplier belong to the host; a path is
 * the caller's until it is handed back with ReleaseObject. */
typedef struct _DRAWBOT_DrawContext* DRAWBOT_DrawRef;
typedef struct _DRAWBOT_Supplier* DRAWBOT_SupplierRef;
typedef struct _DRAWBOT_Path* DRAWBOT_PathRef;
typedef struct _DRAWBOT_Object* DRAWBOT_ObjectRef;

typedef void (*PF_UnusedSuiteSlot)(void);

#define kPFEffectCustomUISuite "PF Effect Custom UI Suite"
#define kPFEffectCustomUISuiteVersion1 1
typedef struct {
    PF_Err (*PF_GetDrawingReference)(PF_ContextH contextH, DRAWBOT_DrawRef* referenceP); /* [0] */
} PF_EffectCustomUISuite1;

#define kPFEffectCustomUIOverlayThemeSuite "PF Effect Custom UI Overlay Theme Suite"
#define kPFEffectCustomUIOverlayThemeSuiteVersion1 1
typedef struct {
    PF_UnusedSuiteSlot slot0;
    PF_UnusedSuiteSlot slot1;
    PF_UnusedSuiteSlot slot2;
    PF_Err (*PF_GetPreferredVertexSize)(float* sizePF); /* [3], drawing units */
    PF_UnusedSuiteSlot slot4;
    PF_Err (*PF_StrokePath)(const DRAWBOT_DrawRef drawbot_ref, const DRAWBOT_PathRef path_ref,
                            PF_Boolean draw_shadowB); /* [5] */
    PF_UnusedSuiteSlot slot6;
    PF_Err (*PF_FillVertex)(const DRAWBOT_DrawRef drawbot_ref, const A_FloatPoint* pointP,
                            PF_Boolean draw_shadowB); /* [7] */
} PF_EffectCustomUIOverlayThemeSuite1;

#define kDRAWBOT_DrawSuite "DRAWBOT Draw Suite"
#define kDRAWBOT_DrawSuite_Version1 1
typedef struct {
    SPErr (*GetSupplier)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SupplierRef* out_supplierP); /* [0] */
} DRAWBOT_DrawbotSuite1;

#define kDRAWBOT_SupplierSuite "DRAWBOT Supplier Suite"
#define kDRAWBOT_SupplierSuite_Version1 1
typedef struct {
    PF_UnusedSuiteSlot slot0;
    PF_UnusedSuiteSlot slot1;
    PF_UnusedSuiteSlot slot2;
    PF_UnusedSuiteSlot slot3;
    PF_UnusedSuiteSlot slot4;
    PF_UnusedSuiteSlot slot5;
    SPErr (*NewPath)(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_PathRef* out_pathP); /* [6] */
    PF_UnusedSuiteSlot slot7;
    PF_UnusedSuiteSlot slot8;
    PF_UnusedSuiteSlot slot9;
    PF_UnusedSuiteSlot slot10;
    PF_UnusedSuiteSlot slot11;
    SPErr (*ReleaseObject)(DRAWBOT_ObjectRef in_obj_ref); /* [12] */
} DRAWBOT_SupplierSuite1;

#define kDRAWBOT_PathSuite "DRAWBOT Path Suite"
#define kDRAWBOT_PathSuite_Version1 1
typedef struct {
    SPErr (*MoveTo)(DRAWBOT_PathRef in_path_ref, float in_x, float in_y); /* [0] */
    SPErr (*LineTo)(DRAWBOT_PathRef in_path_ref, float in_x, float in_y); /* [1] */
    PF_UnusedSuiteSlot slot2;
    PF_UnusedSuiteSlot slot3;
    PF_UnusedSuiteSlot slot4;
    SPErr (*Close)(DRAWBOT_PathRef in_path_ref); /* [5] */
} DRAWBOT_PathSuite1;

#ifdef __cplusplus
}
#endif

#endif

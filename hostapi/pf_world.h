/* Pixel buffers ("worlds") as the host hands them to the effect. */
#ifndef LUMORA_HOSTAPI_PF_WORLD_H
#define LUMORA_HOSTAPI_PF_WORLD_H

#include "pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef A_long PF_WorldFlags;
enum { PF_WorldFlag_DEEP = 1 << 0, PF_WorldFlag_WRITEABLE = 1 << 1 };

typedef struct PF_LayerDef {
    void* reserved0;        /* host-private */
    void* reserved1;        /* host-private */
    PF_WorldFlags world_flags;
    void* data;             /* pixel (0, 0) */
    A_long rowbytes;        /* bytes from one row to the next; may exceed width times pixel size */
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    void* platform_ref;
    A_long reserved_long1;
    void* reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void* reserved_long2;
    A_long origin_x;
    A_long origin_y;
    A_long reserved_long3;
    A_long dephault;
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

#ifdef __cplusplus
}
#endif

#endif

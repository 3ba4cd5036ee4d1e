#ifndef HELVIN_LVDEBUG_H
#define HELVIN_LVDEBUG_H

/* Debug flags and counters of the layer side.
 *
 * The flag word starts from the environment: each of LV_COLOR_FLUSH (0x1),
 * LV_COLOR_COPY, LV_COLOR_OPAQUE, LV_COLOR_NO_WAIT, LV_AUTO_FLUSH,
 * LV_PRINT_TREE, LV_PRINT_OBJECTS, LV_LOG_IMPLICIT_TRANSACTIONS,
 * LV_LOG_MEMORY_USAGE, LV_LOG_IMAGE_COPIES, LV_PRINT_PERF,
 * LV_DISABLE_OCCLUSION_CULLING, LV_DISABLE_DIRTY_REGIONS,
 * LV_LOG_TRIPLE_BUFFERING, LV_COLOR_SUBPIXEL, LV_DISABLE_RENDER,
 * LV_ALWAYS_RENDER, LV_COLOR_OFFSCREEN and LV_COLOR_DETACHED (0x40000), in
 * this order of bits, sets its bit when its value reads as a non-zero number. */

#include <stdint.h>
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT uint32_t LVGetDebugFlags(void);
/* Replaces the bits of mask by those of value and posts
 * "kLVDebugFlagsDidChange" on the local notification center; a zero mask
 * does nothing. */
HELVIN_EXPORT void LVSetDebugFlags(uint32_t mask, uint32_t value);

HELVIN_EXPORT uint32_t LVGetTransactionCounter(void);
HELVIN_EXPORT uint32_t LVGetFrameCounter(void);
HELVIN_EXPORT int64_t LVGetCurrentImageBytes(void);
HELVIN_EXPORT uint64_t LVGetMaximumImageBytes(void);

#ifdef __cplusplus
}
#endif

#endif

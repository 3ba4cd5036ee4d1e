#ifndef HELVIN_JXFILTERATTRIBUTES_H
#define HELVIN_JXFILTERATTRIBUTES_H

/* Keys of filter and kernel parameter descriptions, and apply options. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT extern const char kJXAttributeClass[]; /* "JXAttributeClass" */
HELVIN_EXPORT extern const char kJXAttributeName[];  /* "JXAttributeName" */
HELVIN_EXPORT extern const char kJXApplyOptionFormat[]; /* "format" */

#ifdef __cplusplus
}
#endif

#endif

#ifndef HELVIN_JXCONTEXTOPTIONS_H
#define HELVIN_JXCONTEXTOPTIONS_H

/* Option keys of image contexts that decide the kind of renderer. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT extern const char kJXContextUseSoftwareRenderer[]; /* "software_renderer" */
HELVIN_EXPORT extern const char kJXContextUseOpenCLContext[];    /* "use_cl_context" */
HELVIN_EXPORT extern const char kJXContextVersion[];             /* "version" */

#ifdef __cplusplus
}
#endif

#endif

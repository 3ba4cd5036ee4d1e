#ifndef HELVIN_IMAGE_CPU_SW_TEXTURE_CACHE_H
#define HELVIN_IMAGE_CPU_SW_TEXTURE_CACHE_H

// Purges the process-wide texture cache of the software contexts, when it
// exists. A header of its own, so that code that includes the image API's
// headers (whose enumerations clash with the software context's) can purge
// the cache too.
void fe_context_sw_texture_cache_purge();

#endif

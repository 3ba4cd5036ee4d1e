#ifndef HELVIN_IMAGE_ENGINE_TEXTURE_CACHE_H
#define HELVIN_IMAGE_ENGINE_TEXTURE_CACHE_H

#include "image/engine/context.h"

// The back ends' texture caches, as the context's housekeeping calls them.

// Drops the cache's textures made from the listed (finalised) images.
void fe_texture_cache_inval(fe_texture_cache_struct *cache, x_list *images);
// Trims the cache to its limits.
void fe_texture_cache_trim(fe_texture_cache_struct *cache);

#endif

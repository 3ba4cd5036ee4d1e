#include "image/engine/texture_cache.h"
#include "platform/libsystem/log.h"

// No back end has a texture cache yet; a context whose back end hands one out
// reaches these, which say so instead of pretending to have collected it.

void fe_texture_cache_inval(fe_texture_cache_struct *cache, x_list *) {
  x_log_warn("Rizod: texture cache %p: invalidation is not available\n", static_cast<void *>(cache));
}

void fe_texture_cache_trim(fe_texture_cache_struct *cache) {
  x_log_warn("Rizod: texture cache %p: trimming is not available\n", static_cast<void *>(cache));
}

/*
 * Finds or makes the texture that serves a request, fills it and hands out a back-end object to
 * sample, then takes both back. A request becomes a probe that is looked up under the cache's
 * mutex; a hit and a miss both go through texture_retain, which pins or refills the buffer and
 * places the texture in a level queue. The mutex is dropped while content is fetched or rendered,
 * and the rendering state makes other requesters wait meanwhile. Release picks the next level and
 * lets an idle buffer go or turn volatile. References keep the record alive, while retain_count
 * protects its buffer.
 */
#include "image/engine/texture/texture.h"

#include <atomic>
#include <cmath>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/counters.h"
#include "image/engine/image.h"
#include "image/engine/texture/texture_request.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/log.h"

// Textures: requests, retaining (finding or rendering the content) and
// release, and the common part of back-end textures.

namespace {

// The image is left alone because the texture never retained it. The dependency list is freed
// without a callback because its data words are identities, not owned pointers.
void texture_finalize(fe_object_struct *object) {
  auto *texture = static_cast<fe_texture_struct *>(object);
  fe_release(texture->buffer);
  texture->buffer = nullptr;
  x_list_free_(texture->dependencies, nullptr);
  texture->dependencies = nullptr;
}

void texture_object_finalize(fe_object_struct *object) {
  auto *texture = static_cast<fe_texture_object_struct *>(object);
  fe_release(texture->source);
  texture->source = nullptr;
}

const fe_class_struct kTextureClass = {
    "fe-texture", sizeof(fe_class_struct), sizeof(fe_texture_struct), texture_finalize, nullptr,
    nullptr,      nullptr,                 0,                         nullptr,
};

// Waits on the cache's condition while another thread renders the texture.
// False when this thread is the one rendering it: the content it asks for is
// its own unfinished result, and waiting would never end.
bool wait_for_rendering(fe_texture_cache_struct *cache, fe_texture_struct *texture) {
  // A loop, because the condition is shared by the whole cache: a wake-up may concern another
  // texture, so the state is tested again under the mutex.
  while (texture->state & FE_TEXTURE_RENDERING) {
    if (pthread_equal(texture->render_owner, pthread_self())) {
      x_log("fe_texture_new: texture %p is requested while this thread renders it\n", static_cast<void *>(texture));
      return false;
    }
    pthread_cond_wait(&cache->cond, &cache->mutex);
  }
  return true;
}

// State and owner are set before the mutex is dropped, so a thread that finds the texture next
// sees it as busy.
void begin_rendering(fe_texture_cache_struct *cache, fe_texture_struct *texture) {
  texture->state |= FE_TEXTURE_RENDERING;
  texture->render_owner = pthread_self();
  if (cache != nullptr) pthread_mutex_unlock(&cache->mutex);
}

// Returns with the mutex held again. Woken threads cannot go on until the caller unlocks it, so
// the caller can still store the new buffer after the broadcast.
void end_rendering(fe_texture_cache_struct *cache, fe_texture_struct *texture) {
  if (cache != nullptr) pthread_mutex_lock(&cache->mutex);
  texture->state &= static_cast<uint8_t>(~FE_TEXTURE_RENDERING);
  if (cache != nullptr) pthread_cond_broadcast(&cache->cond);
}

bool aborted(const fe_context_struct *context) { return context->abort_flag != 0 && context->abort_suppression == 0; }

// A requested priority truncated to an integer that the level fields hold.
int8_t priority_of(float priority) {
  // Written as a negation so that NaN also gives -128. In range the fraction is cut toward zero:
  // 3.9 gives 3 and -0.5 gives 0.
  if (!(priority > -128)) return -128;
  if (priority >= 127) return 127;
  return static_cast<int8_t>(priority);
}

x_list *copy_dependencies(const x_list *list) { return x_list_copy_(list, nullptr); }

std::atomic_ref<uint8_t> format_of(const fe_texture_struct *texture) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t &>(texture->format));
}

// Records the format of the back-end texture handed out; written only when
// it changes, since holders read it without the cache's mutex.
void set_format(fe_texture_struct *texture, uint8_t format) {
  if (format_of(texture).load(std::memory_order_relaxed) != format)
    format_of(texture).store(format, std::memory_order_relaxed);
}

// Inserts a texture into the cache's table unless an equal one is there
// already; either way the texture belongs to the cache from now on.
void adopt(fe_texture_cache_struct *cache, fe_texture_struct *texture) {
  if (x_hash_table_lookup(cache->table, texture, nullptr) == nullptr) x_hash_table_insert(cache->table, texture, texture);
  texture->cache = cache;
}

}  // namespace

const fe_class_struct fe_texture_object_class = {
    "fe-texture-object", sizeof(fe_class_struct), sizeof(fe_texture_object_struct), texture_object_finalize, nullptr,
    nullptr,             nullptr,                 0,                                nullptr,
};

FE_DEFINE_TYPE_ID(fe_texture_type_id, kTextureClass, fe_object_type_id())
FE_DEFINE_TYPE_ID(fe_texture_object_type_id, fe_texture_object_class, fe_object_type_id())

fe_texture_cache_struct *fe_context_texture_cache(fe_context_struct *context) {
  const fe_context_class_struct *ops = fe_context_class(context);
  return ops != nullptr && ops->texture_cache != nullptr ? ops->texture_cache(context, true) : nullptr;
}

fe_texture_object_struct *fe_context_null_texture(fe_context_struct *context, int target) {
  const fe_context_class_struct *ops = fe_context_class(context);
  return ops != nullptr && ops->null_texture != nullptr ? ops->null_texture(context, target) : nullptr;
}

uint8_t fe_texture_format(const fe_texture_struct *texture) {
  return format_of(texture).load(std::memory_order_relaxed);
}

// The rendering thread draws into the texture's pending buffer, which only
// it touches; the buffer is handed to the texture under the cache's mutex
// when the rendering ends.
void texture_render_setup(fe_context_struct *context, fe_texture_struct *texture) {
  // A pending buffer is already there when texture_retain passed on the old one to be drawn again.
  // If none can be made, nothing is begun, and texture_render_finish skips the end as well.
  if (texture->pending == nullptr) texture->pending = fe_buffer_new(fe_texture_format(texture), &texture->rect);
  if (texture->pending == nullptr) return;
  fe_buffer_begin(context, texture->pending, texture->target, texture->wrap, (texture->flags & FE_TEXTURE_FLIPPED) != 0,
                  FE_BUFFER_MODE_CLEAR);
}

void texture_render_finish(fe_context_struct *context, fe_texture_struct *texture) {
  if (texture->pending != nullptr) fe_buffer_end(context, texture->pending);
}

// With a cache, the mutex must be held on entry and is held on return, but may be released in
// between, so the caller needs its own reference to the texture. On success retain_count stays
// raised until fe_texture_release; on failure it has been put back.
bool texture_retain(fe_texture_cache_struct *cache, fe_texture_struct *texture, fe_context_struct *context,
                    int filter, void *info, fe_texture_render_fn render, const DXRect *rect, bool tilable_only,
                    fe_texture_object_struct **object) {
  // Raised before any waiting: texture_purge spares a buffer whose count is not zero, so an
  // eviction during the wait cannot take it away.
  texture->retain_count++;
  texture->uses++;
  if (cache != nullptr && !wait_for_rendering(cache, texture)) {
    texture->retain_count--;  // the request fails: it holds nothing
    return false;
  }
  // Only the first holder has to pin the buffer, which an earlier release may have left volatile.
  // A false result is taken as lost contents, which are produced again below.
  if (texture->retain_count == 1 && texture->buffer != nullptr && !fe_buffer_set_volatile(texture->buffer, false))
    texture->state |= FE_TEXTURE_LOST;
  // Saves the level held before this render, ahead of the requeueing below that changes it. A
  // second retain after a release within the same render keeps the value already saved.
  if (texture->render_stamp != fe_render_counter.load(std::memory_order_relaxed))
    texture->previous_level = texture->level;
  if (cache != nullptr && texture->cache == nullptr) adopt(cache, texture);

  fe_texture_object_struct *result = nullptr;
  const bool lost = (texture->state & FE_TEXTURE_LOST) != 0;
  if (texture->image != nullptr && (texture->buffer == nullptr || lost)) {
    if (lost) {
      fe_release(texture->buffer);
      texture->buffer = nullptr;
    }
    // The fetch runs without the cache's mutex while other threads may hold
    // the texture and read its rectangle: it fills copies, and what it found
    // is written back under the mutex, the rectangle only when it changed.
    DXRect rect_found = texture->rect;
    void *buffer_found = nullptr;
    begin_rendering(cache, texture);
    // With tilable_only set, a tilable image is not fetched: the result stays null and the call
    // still succeeds, so the caller gets a texture with a null object.
    if (!tilable_only || !fe_image_texture_tilable_p(context, texture->image, texture->target)) {
      result = fe_image_texture_ref(context, texture->image, &rect_found, texture->target, texture->wrap, filter,
                                    &buffer_found);
      if (result == nullptr) result = fe_context_null_texture(context, texture->target);
    }
    end_rendering(cache, texture);
    if (!DXRectEqualToRect(rect_found, texture->rect)) texture->rect = rect_found;
    texture->buffer = static_cast<fe_buffer_struct *>(buffer_found);
  } else {
    // An empty rectangle has nothing to render: the null texture stands
    // for it, or without one whatever buffer the texture has.
    const bool empty = DXRectIsEmpty(texture->rect);
    if (empty) result = fe_context_null_texture(context, texture->target);
    if (result == nullptr) {
      if (!empty && (lost || texture->buffer == nullptr)) {
        if (rect != nullptr) {
          // Written only when it changes: holders read it without the mutex.
          if (!DXRectEqualToRect(texture->rect, *rect)) texture->rect = *rect;
          // The old buffer was made for the old rectangle, so it goes and the setup makes one for
          // the new. A lost texture covering 0,0,100,100 that was found for a request of
          // 10,10,20,20 is redrawn at 20 by 20 only.
          fe_release(texture->buffer);
          texture->buffer = nullptr;
        }
        texture->pending = texture->buffer;
        begin_rendering(cache, texture);
        if (render != nullptr)
          render(info, fe_texture_format(texture), texture_render_setup, texture_render_finish, texture);
        end_rendering(cache, texture);
        texture->buffer = texture->pending;  // the same, or made by the setup when there was none
        texture->pending = nullptr;
        // An aborted drawing may be incomplete. Marking it lost gives this caller the null texture
        // and makes the next retain draw again.
        if (aborted(context))
          texture->state |= FE_TEXTURE_LOST;
        else
          texture->state &= static_cast<uint8_t>(~FE_TEXTURE_LOST);
      }
      if (!(texture->state & FE_TEXTURE_LOST) && texture->buffer != nullptr) {
        result = fe_buffer_texture(context, texture->buffer, texture->target, texture->wrap, filter);
        if (result == nullptr) {
          texture->retain_count--;
          return false;
        }
      } else {
        result = fe_context_null_texture(context, texture->target);
      }
    }
  }

  if (cache != nullptr && texture->buffer != nullptr) {
    const bool now_lost = (texture->state & FE_TEXTURE_LOST) != 0;
    int level;
    // In the new scheme a texture starts at its priority, loses a level at each release and is
    // lifted back once it has reached 0. With one user at a time, priority 5 is placed at 5, drops
    // to 4 on release, stays at 4 when retained again, and returns to 5 after falling to 0. Lost
    // content goes straight to 0.
    if (cache->new_scheme && texture->level == 0 && texture->priority >= 1)
      level = now_lost ? 0 : texture->priority;
    else
      level = now_lost ? 0 : texture->level > 0 ? texture->level : 1;
    texture_cache_set_pri(cache, texture, level);
  }
  if (result != nullptr) set_format(texture, result->flags & FE_TEXTURE_OBJECT_FORMAT_MASK);
  *object = result;
  return true;
}

fe_texture_struct *fe_texture_new(fe_context_struct *context, const fe_texture_request *request, void *info,
                                  fe_texture_render_fn render, fe_texture_object_struct **object) {
  // A lookup key only: it lives on the stack, and a miss copies its fields into a real texture.
  fe_texture_struct probe = {};
  probe.key_a = request->key[0];
  probe.key_b = request->key[1];
  probe.image = request->image;
  probe.rect = *request->rect;
  probe.target = static_cast<uint8_t>(request->target);
  probe.wrap = static_cast<uint8_t>(request->wrap);
  probe.version = static_cast<uint8_t>(context->version);
  probe.format = static_cast<uint8_t>(request->image != nullptr ? request->image->format & FE_IMAGE_FORMAT_MASK
                                                                : fe_context_promote_format(context, request->format));

  fe_texture_cache_struct *cache = fe_context_texture_cache(context);
  if (cache != nullptr) {
    pthread_mutex_lock(&cache->mutex);
    void *found = x_hash_table_lookup(cache->table, &probe, nullptr);
    if (found != nullptr) {
      cache->hits++;
      auto *texture = static_cast<fe_texture_struct *>(found);
      if (cache->new_scheme) texture->priority = priority_of(request->priority);
      // The caller's reference, taken first because texture_retain can drop the mutex, and another
      // thread may then evict the texture and release the queue's reference.
      fe_retain(texture);
      bool ok = texture_retain(cache, texture, context, static_cast<int>(request->filter), info, render,
                               request->rect, request->tilable_only != 0, object);
      pthread_mutex_unlock(&cache->mutex);
      if (!ok) {
        fe_release(texture);
        return nullptr;
      }
      return texture;
    }
    cache->misses++;
  }

  // The mutex stays held from the failed lookup until texture_retain has put the texture in the
  // table. A second thread asking for the same content therefore finds this entry and waits for
  // its rendering instead of making another.
  auto *texture = static_cast<fe_texture_struct *>(fe_new(fe_texture_type_id()));
  bool ok = false;
  if (texture != nullptr) {
    texture->image = request->image;
    if (request->image != nullptr && (request->image->format & FE_IMAGE_FLIPPED)) texture->flags |= FE_TEXTURE_FLIPPED;
    texture->key_a = probe.key_a;
    texture->key_b = probe.key_b;
    texture->version = probe.version;
    texture->format = probe.format;
    texture->target = probe.target;
    texture->wrap = probe.wrap;
    texture->rect = probe.rect;
    texture->dependencies = copy_dependencies(request->dependencies);
    texture->priority = priority_of(request->priority);
    // In the new scheme the priority serves as the starting level before the texture is in a
    // queue. In the previous one, -1 makes texture_retain choose level 1.
    texture->level = (cache != nullptr ? cache->new_scheme : fe_new_caching_enabled()) ? texture->priority : -1;
    ok = texture_retain(cache, texture, context, static_cast<int>(request->filter), info, render, request->rect,
                        request->tilable_only != 0, object);
  }
  if (cache != nullptr) pthread_mutex_unlock(&cache->mutex);
  if (!ok) {
    fe_release(texture);
    return nullptr;
  }
  return texture;
}

void fe_texture_release(fe_context_struct *context, fe_texture_struct *texture, fe_texture_object_struct *object) {
  // The context's cache: a texture evicted while in use is placed there again.
  fe_texture_cache_struct *cache = fe_context_texture_cache(context);
  const uint32_t now = fe_render_counter.load(std::memory_order_relaxed);
  if (cache != nullptr) {
    pthread_mutex_lock(&cache->mutex);
    if (texture->buffer != nullptr) {
      int level;
      if (cache->new_scheme) {
        // From level 0 this gives -1, which texture_cache_set_pri raises to 0.
        level = texture->level - 1;
      } else if (static_cast<int32_t>(texture->uses) <= cache->reuse_threshold) {
        // Content used no more often than the threshold has shown no reuse yet and goes to the
        // bottom level.
        level = 0;
      } else {
        // Renders since the last release, so this must run before the stamp is renewed below. The
        // bonus d fades with n: n = 1 gives 1.21, rounded to 1; n = 2 gives 0.74, also 1; n = 3
        // gives 0.45, so 0. Priority 0, previous level 1 and n = 1 thus lead to level 2.
        uint32_t n = now - texture->render_stamp;
        int d = n == 0 ? 0 : static_cast<int>(std::lround(2.0 * std::exp(-static_cast<double>(n) / 2.0)));
        level = texture->priority + texture->previous_level + d;
        if (level < 0) level = 0;
      }
      texture_cache_set_pri(cache, texture, level);
    }
  }
  texture->render_stamp = now;
  if (texture->retain_count > 0) texture->retain_count--;
  if (texture->retain_count == 0) {
    if (!(cache != nullptr ? cache->new_scheme : fe_new_caching_enabled())) {
      // At level 0 the previous scheme keeps the record but not its pixels.
      if (texture->level <= 0)
        texture_purge(texture);
      else if (texture->buffer != nullptr)
        fe_buffer_set_volatile(texture->buffer, false);
    } else if (texture->buffer != nullptr) {
      // The idle buffer is kept but may lose its contents; texture_retain checks for that when it
      // pins the buffer again.
      fe_buffer_set_volatile(texture->buffer, true);
    }
    // The queue holds a reference but the table does not. A texture that is in no queue may be
    // freed by the release below, so its table entry has to go first.
    if (texture->queue_node == nullptr && texture->cache != nullptr) {
      x_hash_table_remove_ptr(texture->cache->table, texture);
      texture->cache = nullptr;
    }
  }
  if (cache != nullptr) pthread_mutex_unlock(&cache->mutex);
  // These references are dropped after the mutex is unlocked. The texture may be freed here, so
  // nothing may touch it afterwards.
  fe_release(object);
  fe_release(texture);
}

void texture_purge(fe_texture_struct *texture) {
  // Does nothing while the texture is retained, which lets eviction and cache purges call it on
  // textures still in use.
  if (texture->retain_count == 0 && texture->buffer != nullptr) {
    fe_release(texture->buffer);
    texture->buffer = nullptr;
  }
}

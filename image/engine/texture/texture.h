#ifndef HELVIN_IMAGE_ENGINE_TEXTURE_TEXTURE_H
#define HELVIN_IMAGE_ENGINE_TEXTURE_TEXTURE_H

#include <pthread.h>

#include <cstdint>

#include "image/engine/object.h"
#include "helvin/DXGeometry.h"
#include "toolkit/hash_table.h"
#include "toolkit/list.h"
#include "toolkit/queue.h"

// Textures ("fe-texture"): the engine's reusable entries for content a back
// end samples, either the pixels of an image node or content that a render
// callback draws into a render buffer owned by the texture. Each back end
// keeps one texture cache ("fe-texture-cache") where textures are found
// again by key, ranked in priority levels and evicted oldest first. What a
// back end samples is a back-end texture object ("fe-texture-object",
// specialised by each back end).

struct fe_buffer_struct;
struct fe_context_struct;
struct fe_image_struct;
struct fe_texture_cache_struct;

// Flags of a back-end texture object.
enum : uint8_t {
  FE_TEXTURE_OBJECT_FORMAT_MASK = 0x3F,
  FE_TEXTURE_OBJECT_BORDER = 0x40,  // a one-pixel border lies around the rectangle
};

// The common record of back-end textures; a back end's record follows it.
struct fe_texture_object_struct : fe_object_struct {
  fe_context_struct *context;  // the owning context, not retained
  uint32_t width;
  uint32_t height;
  fe_object_struct *source;  // retained; released at finalisation
  uint8_t target;
  uint8_t wrap;
  uint8_t filter;
  uint8_t flags;
};

fe_type_struct *fe_texture_object_type_id();
// The class record of back-end textures, for back ends deriving their own.
extern const fe_class_struct fe_texture_object_class;

// What a caller asks fe_texture_new for.
struct fe_texture_request {
  const uint64_t *key;     // two words: the identity of the content
  fe_image_struct *image;  // source image; null for rendered content
  const DXRect *rect;      // the part of the content needed
  uint32_t format;         // requested format of rendered content
  uint32_t target;
  uint32_t wrap;    // 1 black, 2 clamp, 3 periodic
  uint32_t filter;  // 1 point, 2 linear, 3 nearest
  float priority;
  x_list *dependencies;  // identities (u64 in the data words) of images, ascending
  uint8_t tilable_only;
};

// The flags of a texture, set when it is made and never changed after, so
// that holders read them without the cache's mutex.
enum : uint8_t {
  FE_TEXTURE_FLIPPED = 1,
};
// Its state, which changes while others hold it: read and written under the
// cache's mutex (when the texture has a cache).
enum : uint8_t {
  FE_TEXTURE_LOST = 4,       // must be rendered again
  FE_TEXTURE_RENDERING = 8,  // content is being rendered or fetched
};

// Textures are shared between the contexts of one cache and the threads
// that draw with them. What a holder reads without the cache's mutex (the
// rectangle, flags, target, wrap and format) stays as it is while anyone
// holds the texture: a second fetch of an image texture writes its
// rectangle back only when it came out different, and the format is
// written and read atomically (fe_texture_format). Everything else,
// the buffer and state included, is guarded by the cache's mutex.
struct fe_texture_struct : fe_object_struct {
  fe_image_struct *image;  // not retained: the dependencies name it
  uint64_t key_a;
  uint64_t key_b;
  DXRect rect;
  x_list *dependencies;
  uint8_t version;
  int8_t priority;
  int8_t level;  // -1 while in no queue
  int8_t previous_level;
  fe_texture_cache_struct *cache;
  uint64_t bytes;
  x_queue_node *queue_node;
  fe_buffer_struct *buffer;
  fe_buffer_struct *pending;  // while rendering: the buffer drawn into, touched by the rendering thread only
  uint32_t render_stamp;
  uint32_t retain_count;
  uint32_t uses;
  uint8_t target;
  uint8_t wrap;
  uint8_t format;  // atomic
  uint8_t flags;
  uint8_t state;
  pthread_t render_owner;  // the thread rendering the content; valid while FE_TEXTURE_RENDERING
};

constexpr int FE_TEXTURE_LEVELS_NEW = 16;
constexpr int FE_TEXTURE_LEVELS_PREVIOUS = 4;

struct fe_texture_cache_struct : fe_object_struct {
  pthread_mutex_t mutex;
  pthread_cond_t cond;  // broadcast when a texture's rendering ends
  x_hash_table *table;
  x_queue *queues[FE_TEXTURE_LEVELS_NEW];  // head: most recently placed
  uint64_t level_bytes[FE_TEXTURE_LEVELS_NEW];
  uint64_t total_bytes;
  uint32_t hits;
  uint32_t misses;
  uint64_t max_bytes;
  uint64_t second_limit;
  uint64_t max_count;
  uint64_t level0_count;
  int32_t reuse_threshold;
  bool new_scheme;  // chosen from the process-wide switch when the cache is made
};

fe_type_struct *fe_texture_type_id();
fe_type_struct *fe_texture_cache_type_id();

// Draws rendered content: setup begins the texture's buffer, finish ends it.
using fe_texture_stage_fn = void (*)(fe_context_struct *context, fe_texture_struct *texture);
using fe_texture_render_fn = void (*)(void *info, uint32_t format, fe_texture_stage_fn setup,
                                      fe_texture_stage_fn finish, fe_texture_struct *texture);

// A texture for the request (retained), with the back-end texture to sample
// written to the out argument; null on failure.
fe_texture_struct *fe_texture_new(fe_context_struct *context, const fe_texture_request *request, void *info,
                                  fe_texture_render_fn render, fe_texture_object_struct **object);
// Gives back what fe_texture_new handed out.
void fe_texture_release(fe_context_struct *context, fe_texture_struct *texture, fe_texture_object_struct *object);
uint8_t fe_texture_format(const fe_texture_struct *texture);

// Makes the texture's pending buffer when it has none and begins it; ends it.
void texture_render_setup(fe_context_struct *context, fe_texture_struct *texture);
void texture_render_finish(fe_context_struct *context, fe_texture_struct *texture);

// The transform from working space to the back-end texture's pixels.
DXAffineTransform *fe_texture_texture_matrix(DXAffineTransform *result, const fe_texture_struct *texture,
                                             const fe_texture_object_struct *object, const DXRect *rect,
                                             DXAffineTransform base);
// A new texture holding the rectangle of the texture's content.
fe_texture_struct *fe_texture_copy(fe_context_struct *context, fe_texture_struct *texture,
                                   fe_texture_object_struct *object, int filter, fe_texture_object_struct **out,
                                   const DXRect *rect);

// A new upright texture over the rectangle of working space holding what
// sampling the texture through base (a transform folded into its sampling)
// reads there; null for an empty rectangle or on failure.
fe_texture_struct *fe_texture_copy_placed(fe_context_struct *context, fe_texture_struct *texture,
                                          fe_texture_object_struct *object, int filter,
                                          fe_texture_object_struct **out, const DXRect *rect,
                                          DXAffineTransform base);

// Whether the process uses the new caching scheme: JX_ENABLE_NEW_CACHING
// unset or a number other than 0; read once.
bool fe_new_caching_enabled();
fe_texture_cache_struct *fe_texture_cache_new(bool reuse_across_wrap);
// The same with the scheme given, for tests of both schemes in one process.
fe_texture_cache_struct *fe_texture_cache_new_with_scheme(bool reuse_across_wrap, bool new_scheme);
// A negative argument keeps its field.
void fe_texture_cache_set(fe_texture_cache_struct *cache, int64_t max_bytes, int64_t second_limit, int64_t max_count,
                          int64_t level0_count, int32_t reuse_threshold);
void fe_texture_cache_trim_(fe_texture_cache_struct *cache);
void fe_texture_cache_purge(fe_texture_cache_struct *cache);
// fe_texture_cache_inval and fe_texture_cache_trim: texture_cache.h.

// The internal routines of the cache, run with its mutex held.
void texture_cache_set_pri(fe_texture_cache_struct *cache, fe_texture_struct *texture, int level);
bool texture_retain(fe_texture_cache_struct *cache, fe_texture_struct *texture, fe_context_struct *context,
                    int filter, void *info, fe_texture_render_fn render, const DXRect *rect, bool tilable_only,
                    fe_texture_object_struct **object);
void texture_purge(fe_texture_struct *texture);
uint64_t texture_hash(const void *texture);
int texture_compare(const void *stored, const void *probe);
int texture_compare_no_wrap(const void *stored, const void *probe);

// The back end's texture cache, made on demand; null without one.
fe_texture_cache_struct *fe_context_texture_cache(fe_context_struct *context);
// The back end's null texture for the target (retained), or null.
fe_texture_object_struct *fe_context_null_texture(fe_context_struct *context, int target);

#endif

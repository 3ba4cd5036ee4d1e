/*
 * Builds the transform that takes points of the space a texture is placed in to the texture's own
 * pixel coordinates, and uses it to draw part of a texture into a new render buffer. Both copy
 * entry points deal with an empty rectangle themselves and then share one routine, which draws a
 * single quad, wraps the buffer in a new texture struct and hands that to texture_retain. The
 * texture cache's mutex, where there is a cache, is held only for that last step.
 */
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/texture/texture.h"
#include "platform/dizuzi/geometry.h"

// The texture matrix and copies of a part of a texture.

DXAffineTransform *fe_texture_texture_matrix(DXAffineTransform *result, const fe_texture_struct *texture,
                                             const fe_texture_object_struct *object, const DXRect *rect,
                                             DXAffineTransform base) {
  // An empty texture has no area to map, so the result is the identity and base is ignored.
  if (DXRectIsEmpty(texture->rect)) {
    *result = DXAffineTransformMake(1, 0, 0, 1, 0, 0);
    return result;
  }
  const DXRect r = rect != nullptr ? *rect : texture->rect;
  // m is built from texture pixels towards the placed space, each new step applying before the
  // earlier ones, and is inverted at the end. With an identity base, a rectangle at (10, 20) of
  // height 8 and a flipped texture, point (10, 20) gives texel (0, 8), or (1, 9) with a border.
  DXAffineTransform m = DXAffineTransformTranslate(base, r.origin.x, r.origin.y);
  if (texture->flags & FE_TEXTURE_FLIPPED) {
    m = DXAffineTransformTranslate(m, 0, r.size.height);
    m = DXAffineTransformScale(m, 1, -1);
  }
  // The border puts one pixel before the image on both axes, so image pixel (0, 0) is found at (1,
  // 1). The step follows the flip so that the offset is counted in the object's own rows.
  if (object != nullptr && (object->flags & FE_TEXTURE_OBJECT_BORDER)) m = DXAffineTransformTranslate(m, -1, -1);
  *result = DXAffineTransformInvert(m);
  return result;
}

namespace {

// The copy of fe_texture_copy and fe_texture_copy_placed: the texture read
// through base over the rectangle, in rows as the texture's or upright.
fe_texture_struct *copy_texture(fe_context_struct *context, fe_texture_struct *texture,
                                fe_texture_object_struct *object, int filter, fe_texture_object_struct **out,
                                const DXRect &r, DXAffineTransform base, bool upright) {
  fe_buffer_struct *buffer = fe_buffer_new(fe_context_promote_format(context, fe_texture_format(texture)), &r);
  if (buffer == nullptr) return nullptr;
  // The buffer is begun with this row order and the copy is flagged with it further down; the two
  // must agree or the copy would be read upside down.
  const bool flipped = !upright && (texture->flags & FE_TEXTURE_FLIPPED) != 0;

  if (fe_buffer_begin(context, buffer, texture->target, texture->wrap, flipped, 0)) {
    const fe_context_class_struct *ops = fe_context_class(context);
    ops->bind_texture(context, object, 0);
    fe_context_load_id_kernel(context, fe_texture_format(texture), 0, true, buffer->format, false);
    fe_context_begin(context);
    DXAffineTransform matrix;
    fe_texture_texture_matrix(&matrix, texture, object, nullptr, base);
    const double corners[4][2] = {{r.origin.x, r.origin.y},
                                  {r.origin.x + r.size.width, r.origin.y},
                                  {r.origin.x + r.size.width, r.origin.y + r.size.height},
                                  {r.origin.x, r.origin.y + r.size.height}};
    fe_vertex_struct vertices[4] = {};
    for (int i = 0; i < 4; i++) {
      // For a flipped, borderless texture of rectangle (0, 0, 100, 50) and an identity base,
      // corner (10, 5) reads texel (10, 45).
      DXPoint t = DXPointApplyAffineTransform(DXPointMake(corners[i][0], corners[i][1]), matrix);
      vertices[i].position[0] = static_cast<float>(corners[i][0]);
      vertices[i].position[1] = static_cast<float>(corners[i][1]);
      vertices[i].position[3] = 1;
      vertices[i].n_texcoords = 1;
      vertices[i].texcoord[0][0] = static_cast<float>(t.x);
      vertices[i].texcoord[0][1] = static_cast<float>(t.y);
      vertices[i].texcoord[0][3] = 1;
    }
    fe_context_quad(context, vertices);
    fe_context_end(context);
    ops->unbind_texture(context, 0, 0);
    fe_buffer_end(context, buffer);
  }

  auto *copy = static_cast<fe_texture_struct *>(fe_new(fe_texture_type_id()));
  if (copy == nullptr) {
    // The copy does not own the buffer yet, so it is released by hand; once copy->buffer is set,
    // releasing the copy is enough.
    fe_release(buffer);
    return nullptr;
  }
  copy->key_a = texture->key_a;
  copy->key_b = texture->key_b;
  copy->version = static_cast<uint8_t>(context->version);
  copy->format = buffer->format;
  copy->target = texture->target;
  copy->wrap = texture->wrap;
  copy->rect = r;
  copy->dependencies = x_list_copy_(texture->dependencies, nullptr);
  copy->flags = flipped ? FE_TEXTURE_FLIPPED : 0;
  copy->buffer = buffer;  // owned by the copy
  copy->level = -1;

  fe_texture_cache_struct *cache = fe_context_texture_cache(context);
  if (cache != nullptr) pthread_mutex_lock(&cache->mutex);
  // A cache hit on another thread writes the priority under the mutex.
  copy->priority = texture->priority;
  bool ok = texture_retain(cache, copy, context, filter, nullptr, nullptr, nullptr, false, out);
  if (cache != nullptr) pthread_mutex_unlock(&cache->mutex);
  if (!ok) {
    fe_release(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace

// An empty rectangle gives the caller new references to the original texture and object, to be
// released just like the results of a real copy.
fe_texture_struct *fe_texture_copy(fe_context_struct *context, fe_texture_struct *texture,
                                   fe_texture_object_struct *object, int filter, fe_texture_object_struct **out,
                                   const DXRect *rect) {
  if (DXRectIsEmpty(*rect)) {
    *out = fe_retain(object);
    return fe_retain(texture);
  }
  return copy_texture(context, texture, object, filter, out, *rect, DXAffineTransformIdentity, false);
}

fe_texture_struct *fe_texture_copy_placed(fe_context_struct *context, fe_texture_struct *texture,
                                          fe_texture_object_struct *object, int filter,
                                          fe_texture_object_struct **out, const DXRect *rect,
                                          DXAffineTransform base) {
  // Unlike in fe_texture_copy, the original cannot stand in here, as base has not been applied to
  // it; *out is left unwritten.
  if (DXRectIsEmpty(*rect)) return nullptr;
  return copy_texture(context, texture, object, filter, out, *rect, base, true);
}

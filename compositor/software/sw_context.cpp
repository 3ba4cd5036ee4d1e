/*
 * Keeps the software context's drawing targets, its offscreen surfaces and the bindings of its
 * three image slots. Binding here touches no pixels: it writes a kind, an object handle and a
 * coordinate scale into the pending state, which resolve_unit reads back when something is drawn.
 * The current target is either a copy of the host's destination or a view of a surface's memory,
 * and set_surface switches between the two. Surface memory is taken from the pool when a large
 * enough block waits there, is allocated otherwise, and is given back in finalize_surface. Slots
 * hold plain pointers, so a bound surface or record has to stay alive until the draws that use it
 * are done.
 */
#include "compositor/software/sw_context.h"

#include <cstring>
#include <new>

#include "compositor/software/sw_math.h"
#include "platform/libsystem/log.h"
#include "render/images/image.h"
#include "render/images/surface.h"

namespace LV::OGL {

namespace {

// The pixel of every null surface.
uint32_t null_pixel = 0;

// Any filter other than nearest becomes linear.
inline uint16_t gl_filter(TextureFilter f) { return f == kFilterNearest ? kGLNearest : kGLLinear; }

}  // namespace

SWContext::SWContext() = default;

SWContext::~SWContext() {
  // Pooled surfaces and the null surface are finalized here, while the
  // software operations still exist.
  collect(nullptr);
}

// Returns null when memory runs out, since the allocation does not throw.
Context *sw_new_context(void *, void *) { return new (std::nothrow) SWContext(); }

uint32_t SWContext::get(ContextProperty p) {
  switch (p) {
    case kPropertyTextureUnits:
      return 3;
    case kPropertyMaxIndices:
    case kPropertyMaxVertices:
      return 4096;
    case kPropertyQuads:
      return 1;
    default:
      return Context::get(p);
  }
}

// Describes the host's bitmap as the destination and makes it the current target at once. A
// refused call returns before either field is written, so the previous destination stays in force.
bool SWContext::set_destination(void *data, long rowbytes, unsigned long depth, void *alpha_data,
                                long alpha_rowbytes, int x, int y, int width, int height) {
  // At depth 32 an alpha plane at the same address is the alpha byte of the colour words, so no
  // separate plane is kept.
  if (depth == 32 && alpha_data == data) alpha_data = nullptr;
  bool const down = (feature_flags() & kFeatureFlippedDestination) != 0;
  // An empty rectangle takes no pixels: its planes are not addressed.
  bool const empty = width <= 0 || height <= 0;
  // A caller's plane must hold its rows: row bytes below a row of the width
  // (negative ones among them) would address memory outside the plane.
  if (!empty) {
    // The product is taken in 64 bits so that a large width cannot wrap. For example, 100 pixels
    // of depth 32 need at least 400 row bytes.
    if (data && (depth < 8 || depth % 8 != 0 || rowbytes < int64_t(width) * int64_t(depth / 8))) {
      x_log("Lumavis: software destination refused: row bytes %ld do not hold %d pixels of depth %lu\n",
            rowbytes, width, depth);
      return false;
    }
    if (alpha_data && alpha_data != data && alpha_rowbytes < int64_t(width)) {
      x_log("Lumavis: software destination refused: alpha row bytes %ld do not hold %d pixels\n",
            alpha_rowbytes, width);
      return false;
    }
  }
  SWTarget d;
  if (data && !empty) {
    d.bytes_per_pixel = uint32_t(depth / 8);
    if (down) {
      d.color = static_cast<uint8_t *>(data);
      d.color_stride = rowbytes;
    } else {
      // Row 0 of a target is the row at y0. With the y axis pointing up that is the last row in
      // memory, so the base moves there and the stride turns negative: 100 rows of 400 bytes start
      // at data + 39600 and step by -400, which puts row 99 at data.
      d.color = static_cast<uint8_t *>(data) + int64_t(height - 1) * rowbytes;
      d.color_stride = -int64_t(rowbytes);
    }
  }
  if (alpha_data && alpha_data != data && !empty) {
    if (down) {
      d.alpha = static_cast<uint8_t *>(alpha_data);
      d.alpha_stride = alpha_rowbytes;
    } else {
      d.alpha = static_cast<uint8_t *>(alpha_data) + int64_t(height - 1) * alpha_rowbytes;
      d.alpha_stride = -int64_t(alpha_rowbytes);
    }
  }
  d.x0 = x;
  d.y0 = y;
  // The right and bottom edges are exclusive. An empty rectangle collapses to x1 == x0 and y1 ==
  // y0, with both plane pointers left unset.
  d.x1 = empty ? x : int32_t(int64_t(x) + width);
  d.y1 = empty ? y : int32_t(int64_t(y) + height);
  // destination_ is kept apart from target_ so that set_surface(nullptr) can return to it after
  // drawing into a surface.
  destination_ = d;
  target_ = d;
  return true;
}

// Points the target at a surface, or back at the destination for null. Callers in the drawing code
// record the surface in surface_set_ themselves afterwards.
void SWContext::set_surface(Surface *s) {
  if (!s) {
    target_ = destination_;
    return;
  }
  auto *sw = static_cast<SWSurface *>(s);
  SWTarget t;
  t.x0 = s->bounds.x;
  t.y0 = s->bounds.y;
  t.x1 = s->bounds.x + s->bounds.width;
  t.y1 = s->bounds.y + s->bounds.height;
  // Kind 0 fills the colour plane with 4 bytes per pixel. Other kinds fill the alpha plane alone.
  if (s->image_kind == 0) {
    t.color = sw->pixels;
    t.color_stride = sw->rowbytes;
    t.bytes_per_pixel = 4;
  } else {
    t.alpha = sw->pixels;
    t.alpha_stride = sw->rowbytes;
  }
  target_ = t;
  // A requested clear is put off until the surface becomes the target. It wipes the whole
  // capacity, row padding included, and skips memory the surface does not own, such as the shared
  // null pixel.
  if (s->clear_pending) {
    if (sw->capacity) std::memset(sw->pixels, 0, sw->capacity);
    s->clear_pending = false;
    s->is_clear = true;
  }
}

Surface *SWContext::create_surface(LV::Bounds const *bounds) {
  if (!bounds) return nullptr;
  int32_t const w = bounds->width, h = bounds->height;
  if (w < 1 || h < 1 || w > int32_t(kSWMaxImageSize) || h > int32_t(kSWMaxImageSize)) return nullptr;
  // Rows are rounded up to 16 bytes: a width of 5 needs 20 bytes and gets 32.
  int64_t const rowbytes = (int64_t(w) * 4 + 15) & ~int64_t(15);
  size_t const size = size_t(h) * size_t(rowbytes);
  // First fit: the first pooled surface with enough capacity is taken, even if a later one fits
  // more closely. Its memory, capacity and mapped length stay as they are, while the size and row
  // bytes are set anew for the new bounds.
  for (Surface **link = &surface_pool_; *link; link = &(*link)->next) {
    auto *s = static_cast<SWSurface *>(*link);
    if (s->capacity < size) continue;
    *link = s->next;
    // The surface has left the pool list, so it must not keep a link into it.
    s->next = nullptr;
    s->use_count = 1;
    s->bounds = *bounds;
    s->width = uint32_t(w);
    s->height = uint32_t(h);
    s->rowbytes = rowbytes;
    set_surface_volatile(s, kSurfaceNotVolatile);
    return s;
  }
  size_t length = 0;
  void *pixels = LV::Render::aligned_malloc(size, &length);
  if (!pixels) return nullptr;
  auto *s = new (std::nothrow) SWSurface();
  if (!s) {
    LV::Render::aligned_free(pixels, length);
    return nullptr;
  }
  s->use_count = 1;
  s->bounds = *bounds;
  s->width = uint32_t(w);
  s->height = uint32_t(h);
  s->pixels = static_cast<uint8_t *>(pixels);
  // The capacity, not the requested size, is what later pool searches compare against.
  s->capacity = LV::Render::aligned_size(pixels, length);
  s->mapped_length = length;
  s->rowbytes = rowbytes;
  s->image_kind = 0;
  s->clear_pending = false;
  s->is_clear = true;
  return s;
}

// Makes a one-pixel surface over the static null_pixel. Its capacity stays 0, which keeps
// finalize_surface from freeing that pixel and set_surface from clearing it.
Surface *SWContext::create_null_surface() {
  auto *s = new (std::nothrow) SWSurface();
  if (!s) return nullptr;
  s->use_count = 1;
  s->bounds = LV::Bounds{0, 0, 1, 1};
  s->width = s->height = 1;
  s->pixels = reinterpret_cast<uint8_t *>(&null_pixel);
  s->rowbytes = 4;
  s->min_filter = s->mag_filter = kGLNearest;
  s->image_kind = 0;
  return s;
}

void SWContext::finalize_surface(Surface *s) {
  auto *sw = static_cast<SWSurface *>(s);
  if (!sw) return;
  if (sw->capacity) LV::Render::aligned_free(sw->pixels, sw->mapped_length);
  delete sw;
}

// Accepts functions 0 to 7 and 12, and those only while all three slots have image kind 0 and a
// texture coordinate mode of 0 or 1.
bool SWContext::function_supported(unsigned function) {
  if (function > 7 && function != 12) return false;
  ContextState const &s = pending_state();
  for (unsigned i = 0; i < 3; i++)
    if (s.image_kind[i] != 0 || s.texcoord_mode[i] > 1) return false;
  return true;
}

void SWContext::bind_square(unsigned unit, float *range) {
  if (unit < 3) {
    ContextState &s = pending_state();
    s.texture_target[unit] = kSWUnitShape;
    s.texture_name[unit] = 1;
    s.texcoord_scale[unit][0] = s.texcoord_scale[unit][1] = 1.0f;
  }
  // The range is written even for a slot outside 0 to 2, so the caller can build its coordinates
  // regardless.
  range[0] = -1.0f;
  range[1] = 1.0f;
}

void SWContext::bind_circle(unsigned unit, float *range) {
  bind_square(unit, range);
  // The circle shares the square's set-up, and the object number alone makes resolve_unit pick the
  // other sampler.
  if (unit < 3) pending_state().texture_name[unit] = 2;
}

void SWContext::bind_surface(Surface *s, unsigned unit, TextureFilter min, TextureFilter mag) {
  if (!s || unit >= 3) return;
  ContextState &st = pending_state();
  st.texture_target[unit] = kSWUnitSurface;
  st.texture_name[unit] = reinterpret_cast<uintptr_t>(s);
  // The filters are stored on the surface, not in the slot, so a surface bound to two slots is
  // sampled with the filters of the later bind.
  s->min_filter = gl_filter(min);
  s->mag_filter = gl_filter(mag);
  // Surfaces are addressed in pixels.
  st.texcoord_scale[unit][0] = sw_recip(float(s->bounds.width));
  st.texcoord_scale[unit][1] = sw_recip(float(s->bounds.height));
}

void SWContext::unbind_surface(Surface *, unsigned unit) { unbind_image(nullptr, unit); }

// Leaves the slot with no kind, which resolve_unit turns into the incomplete sampler. The texture
// argument is not read.
void SWContext::unbind_image(LV::Render::Texture *, unsigned unit) {
  if (unit >= 3) return;
  ContextState &st = pending_state();
  st.texture_target[unit] = kSWUnitNone;
  st.texture_name[unit] = 0;
  st.texcoord_scale[unit][0] = st.texcoord_scale[unit][1] = 1.0f;
}

Image *SWContext::new_image() { return new SWImage; }

LV::Render::Texture *SWContext::retain_image(Image *record, LV::Render::Texture *texture) {
  // Render images are the only textures the software context draws;
  // surfaces and pixel buffers are drawn through the image over their
  // pixels.
  texture = LV::Render::drawable_texture(texture);
  if (!texture) return nullptr;
  auto *image = static_cast<LV::Render::Image *>(texture);
  // The record draws the image it was last bound with: images of one
  // shared bitmap block share a record. One data use is held, whatever the
  // number of binds.
  if (record->render_image != image) {
    // The new image's data use is taken before the old one is given back, and binding the same
    // image again takes none.
    image->retain_data();
    if (record->render_image) record->render_image->release_data();
    record->render_image = image;
  }
  uint16_t const tflags = texture->flags();
  record->flags &= uint8_t(~(Image::kFlipped | Image::kOpaque));
  // Rows stored bottom-up are flipped.
  if (!(tflags & LV::Render::Texture::kFlagFlipped)) record->flags |= Image::kFlipped;
  if (tflags & LV::Render::Texture::kFlagOpaque) record->flags |= Image::kOpaque;
  return texture;
}

// Drops what the record holds and resets its handle, but does not free the record itself.
void SWContext::delete_image(Image *record) {
  if (!record) return;
  // The data use the record took is given back.
  if (record->render_image) record->render_image->release_data();
  record->render_image = nullptr;
  record->texture = 0;
  record->target = kSWUnitNone;
}

Image *SWContext::bind_image_impl(unsigned unit, LV::Render::Texture *texture, unsigned flags, TextureFilter min,
                                  TextureFilter mag, float /*bias*/, float *rect) {
  Image *record = lookup_image(texture, true);
  if (!record) return nullptr;
  // The record takes its data use here, ahead of the size check, so an image refused as too large
  // still holds one until delete_image. The slot is not changed on any of the failing paths.
  LV::Render::Texture *resolved = retain_image(record, texture);
  if (!resolved) return nullptr;
  if (!record->texture) {
    if (resolved->width() > kSWMaxImageSize || resolved->height() > kSWMaxImageSize) {
      x_log("Lumavis: %d by %d image is too large for software renderer, ignoring\n", int(resolved->width()),
            int(resolved->height()));
      return nullptr;
    }
    // The record is its own handle from now on.
    record->texture = 1;
  }
  uint16_t const kind = (resolved->flags() & LV::Render::Texture::kFlagOpaque) ? kSWUnitOpaqueImage : kSWUnitImage;
  record->target = kind;
  record->min_filter = gl_filter(min);
  record->mag_filter = gl_filter(mag);
  if (unit < 3) {
    ContextState &st = pending_state();
    st.texture_target[unit] = kind;
    st.texture_name[unit] = reinterpret_cast<uintptr_t>(record);
    // Images are addressed in normalized coordinates, whatever the unit
    // held before (a surface leaves a scale of one over its size).
    st.texcoord_scale[unit][0] = st.texcoord_scale[unit][1] = 1.0f;
  }
  if (rect) {
    // Two flips cancel out. With exactly one of them the rectangle is 0, 1, 1, 0, with t running
    // backwards; with none or both it is 0, 0, 1, 1.
    bool const flip = ((record->flags & Image::kFlipped) != 0) != ((flags & kBindFlipped) != 0);
    float const r[4] = {0.0f, flip ? 1.0f : 0.0f, 1.0f, flip ? 0.0f : 1.0f};
    std::memcpy(rect, r, sizeof r);
  }
  return record;
}

}  // namespace LV::OGL

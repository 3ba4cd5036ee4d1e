// The software quad path: quads of kernels whose GL programs can't run on
// the renderer are drawn on the CPU with the kernel's CPU programs, over the
// destination's contents read back, and the result is drawn into the GL
// destination as one textured quad. A split destination takes one pass per
// 8-bit half.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "image/cpu/fragment_state.h"
#include "image/cpu/quad_render.h"
#include "image/cpu/vertex_program.h"
#include "image/engine/bitmap.h"
#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/engine/kernel_target.h"
#include "image/engine/texture/texture_request.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/gpu/gl/accel_buffer.h"
#include "image/gpu/gl/gl_context.h"
#include "image/gpu/gl/gl_sw_quads.h"
#include "image/gpu/gl/gl_texture.h"
#include "image/gpu/gl/gl_tiles.h"
#include "toolkit/list.h"

// Draws recorded quads with a kernel's CPU programs and puts the result into the GL destination.
// fe_gl_sw_quads first gathers the bound textures as bitmaps, then renders each pass over a copy
// of the destination's contents, and finally loads each result as a texture that composite draws
// as one quad. The passes share one fragment state, and output_plane selects which half of a split
// destination is read and written. The context's units, plane and program are borrowed along the
// way and put back at the end.
static_assert(sizeof(fe_vertex) == sizeof(fe_vertex_struct), "recorded quads use the CPU vertex layout");

namespace {

// Pack parameters that affect how GetTexImage lays out its result. They are saved before a read
// and put back after it.
constexpr unsigned kPackParams[8] = {GL_PACK_SWAP_BYTES,  GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH,
                                     GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS,
                                     GL_PACK_SKIP_IMAGES, GL_PACK_ALIGNMENT};

// The size of a bitmap for a double width and height: false for NaN,
// negative, infinite or overflowing sizes and for empty ones.
bool bitmap_size(double width, double height, uint64_t *w, uint64_t *h) {
  // Written as a negated conjunction so that NaN, which fails each comparison, is refused. The
  // range is checked before the casts because converting a double that doesn't fit is undefined.
  if (!(width >= 1 && height >= 1 && width < 1073741824.0 && height < 1073741824.0)) return false;
  *w = uint64_t(width);
  *h = uint64_t(height);
  uint64_t pixels = 0;
  // At most 2^32 pixels: 65536 by 65536 just passes, while 131072 by 65536 does not. Fractions
  // were cut off by the casts, so a width of 10.7 counts as 10.
  return !__builtin_mul_overflow(*w, *h, &pixels) && pixels <= (uint64_t(1) << 32);
}

}  // namespace

// Reads the texture bound on the unit back into a new bitmap.
bool fe_gl_sw_read_texture(fe_context_gl_struct *c, DXLContextObj gl_context, fe_texture_object_struct *texture, int unit,
                  fe_bitmap_struct *out) {
  const uint32_t format = texture->flags & FE_TEXTURE_OBJECT_FORMAT_MASK;
  const uint64_t w = texture->width, h = texture->height;
  if (w == 0 || h == 0) return false;
  // A 3-D texture's depth is its own; the engine's cubes have depth = width.
  uint64_t depth = 1;
  const unsigned gl_target = fe_gl_target(texture->target);
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  // GL reads the texture bound on the active unit, and this function doesn't bind one, so the
  // texture must already be bound on that unit.
  fe_gl_active_texture(c->current_state, gl_context, unit);
  if (texture->target == FE_TARGET_3D) {
    int value = 0;
    d->GetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &value);
    depth = value > 0 ? uint64_t(value) : w;
  }
  if (!fe_bitmap_init(out, w, h, depth, format) || !fe_bitmap_ensure_data(out)) return false;
  int saved[8] = {};
  for (int i = 0; i < 8; i++) d->GetIntegerv(kPackParams[i], &saved[i]);
  const uint64_t bpp = fe_format_bits_per_pixel(format) / 8u;
  d->PixelStorei(GL_PACK_SWAP_BYTES, 0);
  d->PixelStorei(GL_PACK_LSB_FIRST, 0);
  // Row length is counted in pixels, not bytes: 256 bytes per row at 4 bytes per pixel gives 64.
  // This makes GL skip any padding the bitmap has at the end of its rows.
  d->PixelStorei(GL_PACK_ROW_LENGTH, bpp != 0 ? int(uint64_t(out->rowbytes) / bpp) : 0);
  // Image height is counted in rows, so that the slices of a 3-D texture land imagebytes apart.
  d->PixelStorei(GL_PACK_IMAGE_HEIGHT, int(out->imagebytes / out->rowbytes));
  d->PixelStorei(GL_PACK_SKIP_PIXELS, 0);
  d->PixelStorei(GL_PACK_SKIP_ROWS, 0);
  d->PixelStorei(GL_PACK_SKIP_IMAGES, 0);
  d->PixelStorei(GL_PACK_ALIGNMENT, fe_format_gl_align(format, uint64_t(out->rowbytes)));
  d->GetTexImage(gl_target, 0, fe_format_gl_format(format), fe_format_gl_type(format), out->data);
  fe_bitmap_mark_dirty(out);
  for (int i = 0; i < 8; i++) d->PixelStorei(kPackParams[i], saved[i]);
  return true;
}

namespace {

// The sampler bitmap of a unit: owned (read back or converted) or a view.
struct UnitBitmap {
  // The owned flag decides whether fe_gl_sw_quads frees the bitmap when it is done.
  fe_bitmap_struct bitmap{};
  bool owned = false;
};

// Makes a source bitmap usable as a sampler. FE_FORMAT_RGBA_H is converted into an owned
// FE_FORMAT_RGBA_F copy; other formats share the source's memory, which must then stay valid until
// the quads are drawn. If the source is null or has no data, out stays as it was.
void use_source(fe_bitmap_struct *source, UnitBitmap *out) {
  if (source == nullptr || !fe_bitmap_ensure_data(source)) return;
  if ((source->format & 63u) == FE_FORMAT_RGBA_H) {
    if (!fe_bitmap_init(&out->bitmap, source->width, source->height, source->depth, FE_FORMAT_RGBA_F) ||
        !fe_bitmap_ensure_data(&out->bitmap))
      return;
    fe_bitmap_copy(&out->bitmap, source, source->width, source->height, source->depth, false);
    out->owned = true;
    return;
  }
  out->bitmap = *source;
  out->bitmap.data_size = 0;  // a view: the source keeps its memory
}

fe_bitmap_struct *tiled_bitmap_of(fe_object_struct *object) {
  if (object == nullptr || !fe_is_a(object, fe_tiled_bitmap_type_id())) return nullptr;
  return static_cast<fe_tiled_bitmap_struct *>(object)->bitmap;
}

// Finds the pixels behind a bound texture, trying sources in order: the bitmap of the buffer the
// texture stands for, an accel buffer, a tiled bitmap, and last a read back from GL. The record
// keeps a pointer to the given bitmap, so both must outlive the drawing.
void fill_unit(fe_context_gl_struct *c, DXLContextObj gl_context, int unit, fe_fragment_texture_unit *record,
               UnitBitmap *bitmap) {
  fe_texture_object_struct *texture = c->units[unit];
  record->target = texture->target;
  record->wrap = texture->wrap;
  record->filter = texture->filter;
  const unsigned gl_target = fe_gl_target(texture->target);
  if (texture->wrap == FE_WRAP_BLACK) {
    // The border colour is read from the texture bound on the active unit, hence the switch.
    fe_gl_active_texture(c->current_state, gl_context, unit);
    DXLGetDispatch(gl_context)->GetTexParameterfv(gl_target, GL_TEXTURE_BORDER_COLOR, record->border);
  }
  if (fe_buffer_struct *buffer = fe_buffer_texture_inverse(texture)) {
    fe_bitmap_struct *b = buffer->bitmap != nullptr ? buffer->bitmap->bitmap : nullptr;
    if (b != nullptr) use_source(b, bitmap);
    fe_release(buffer);
    // A buffer without a bitmap doesn't settle the matter, and the search goes on with the
    // texture's source.
    if (b != nullptr) {
      record->bitmap = &bitmap->bitmap;
      return;
    }
  }
  if (texture->source != nullptr && fe_is_a(texture->source, fe_accel_buffer_type_id())) {
    const uint32_t format = texture->flags & FE_TEXTURE_OBJECT_FORMAT_MASK;
    if (fe_bitmap_init(&bitmap->bitmap, texture->width, texture->height, 1, format) &&
        fe_bitmap_ensure_data(&bitmap->bitmap)) {
      fe_accel_buffer_read_bitmap(static_cast<fe_accel_buffer_struct *>(texture->source), &bitmap->bitmap);
      bitmap->owned = true;
    }
  } else if (fe_bitmap_struct *b = tiled_bitmap_of(texture->source)) {
    use_source(b, bitmap);
  } else {
    bitmap->owned = fe_gl_sw_read_texture(c, gl_context, texture, unit, &bitmap->bitmap);
    // A failed read may have filled in part of the bitmap, so it is reset to an empty one.
    if (!bitmap->owned) bitmap->bitmap = fe_bitmap_struct{};
  }
  record->bitmap = &bitmap->bitmap;
}

// Draws the texture over the destination rectangle as one textured quad.
void composite(fe_context_gl_struct *c, fe_texture_object_struct *texture, const DXRect &rect, uint64_t w,
               uint64_t h) {
  // The update comes before the context is fetched, since it can change which context belongs to
  // the plane.
  fe_gl_buffer_update(c);
  auto *gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  if (gl_context == nullptr || c->current_state == nullptr) return;
  fe_gl_scoped_current current(gl_context);
  // A snapshot of the view, so that the restore at the end returns to the state just before this
  // quad, not to the client's. Values unread in the snapshot are skipped by that restore.
  fe_gl_state_view saved = *c->current_state;
  saved.saved = &saved;
  fe_gl_bind_texture_object(c, texture, 0);
  // The result is already shaded, so both program stages are turned off and the quad is drawn with
  // fixed-function texturing.
  fe_gl_disable_program(c->current_state, gl_context, 0);
  fe_gl_disable_program(c->current_state, gl_context, 1);
  fe_gl_active_texture(c->current_state, gl_context, 0);
  fe_gl_enable_texture_RECT(c->current_state, gl_context);
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  const float x = float(rect.origin.x), y = float(rect.origin.y), fw = float(w), fh = float(h);
  // Rectangle textures are addressed in texels, not from 0 to 1. For a 64 by 32 result at (10,
  // 20), texel corner (64, 32) goes to position (74, 52), one texel per unit.
  const float tex[4][4] = {{0, 0, 0, 1}, {fw, 0, 0, 1}, {fw, fh, 0, 1}, {0, fh, 0, 1}};
  const float pos[4][4] = {{x, y, 0, 1}, {x + fw, y, 0, 1}, {x + fw, y + fh, 0, 1}, {x, y + fh, 0, 1}};
  d->Begin(GL_QUADS);
  for (int v = 0; v < 4; v++) {
    d->MultiTexCoord4fv(GL_TEXTURE0, tex[v]);
    d->Vertex4fv(pos[v]);
  }
  d->End();
  fe_gl_mark(c, gl_context);
  fe_gl_unbind_texture_object(c, 0, 0);
  fe_gl_state_restore(&saved, c->current_state, gl_context);
}

}  // namespace

// Picks the format the CPU renders in. A split destination is handled as 8-bit halves, and
// FE_FORMAT_RGBA_H is widened to FE_FORMAT_RGBA_F, as use_source does for its sources.
uint32_t fe_gl_sw_working_format(const fe_context_gl_struct *c, bool split) {
  if (c->destination == nullptr || split) return FE_FORMAT_BGRA_8;
  return c->destination_format == FE_FORMAT_RGBA_H ? uint32_t(FE_FORMAT_RGBA_F) : uint32_t(c->destination_format);
}

// Expects the quads in drawing order and leaves freeing them to the caller. Without a program or a
// context, nothing is drawn.
void fe_gl_sw_quads(fe_context_gl_struct *c, x_list *quads) {
  fe_gl_program_entry *const entry = c->current_program;
  const uint32_t plane = c->output_plane;
  if (entry == nullptr) return;
  const bool split = (entry->target.result_flags & FE_KERNEL_RESULT_SPLIT) != 0;
  auto *gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  if (gl_context == nullptr) return;

  fe_fragment_state state{};
  const DXRect rect = c->destination_region;
  state.x = rect.origin.x;
  state.y = rect.origin.y;
  state.width = rect.size.width;
  state.height = rect.size.height;
  // Parameters past what the fragment state can take are left out of the count.
  state.param_count = c->n_locals < FE_FRAGMENT_PARAMETERS ? c->n_locals : FE_FRAGMENT_PARAMETERS;
  state.params = c->locals != nullptr ? &c->locals[0][0] : nullptr;
  state.mode = c->version;
  static const uint32_t never = 0;
  // With aborts suppressed, the renderer watches a constant zero instead of the abort flag and so
  // doesn't see a request to stop. The constant is static so that its address stays valid.
  state.cancel = c->abort_suppression != 0 ? &never : &c->abort_flag;
  const uint32_t format = fe_gl_sw_working_format(c, split);

  fe_fragment_texture_unit records[FE_FRAGMENT_TEXTURE_UNITS] = {};
  UnitBitmap bitmaps[FE_FRAGMENT_TEXTURE_UNITS];
  {
    fe_gl_scoped_current current(gl_context);
    for (int unit = 0; unit < FE_FRAGMENT_TEXTURE_UNITS; unit++) {
      if (c->units[unit] == nullptr) continue;
      // A unit is passed over when the one eight below it holds a split texture: unit 10 is
      // skipped if unit 2 is split. Its slot in state.units stays null.
      if (unit >= 8 && c->units[unit - 8] != nullptr &&
          (static_cast<fe_gl_texture_struct *>(c->units[unit - 8])->gl_flags & FE_GL_TEXTURE_SPLIT) != 0)
        continue;
      fill_unit(c, gl_context, unit, &records[unit], &bitmaps[unit]);
      state.units[unit] = &records[unit];
    }
  }

  fe_tiled_bitmap_struct *results[2] = {nullptr, nullptr};
  uint64_t w = 0, h = 0;
  // For an unusable size, both passes are skipped, but the cleanup below still runs.
  const bool sized = bitmap_size(rect.size.width, rect.size.height, &w, &h);
  for (int pass = 0; pass < 2 && sized; pass++) {
    // Entry 0 is the vertex program, entries 1 and 2 the fragment programs of the passes. A
    // missing fragment program just skips its pass.
    const void *program = entry->software[1 + pass];
    if (program == nullptr) continue;
    fe_bitmap_struct destination{};
    if (!fe_bitmap_init(&destination, w, h, 1, format) || !fe_bitmap_ensure_data(&destination)) continue;
    // Set before the buffer update, so that the contents read back below are those of this pass's
    // plane.
    c->output_plane = uint32_t(pass);
    fe_gl_buffer_update(c);
    gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
    if (gl_context != nullptr) {
      fe_gl_scoped_current current(gl_context);
      // The result later covers the whole region, so pixels that the quads don't touch must
      // already hold the destination's contents.
      fe_accel_read_bitmap(static_cast<fe_accel_struct *>(c->accelerator), gl_context, &destination);
    }
    state.destination = &destination;
    for (x_list *q = quads; q != nullptr; q = q->next) {
      // The vertex program works on the vertices in place. Each pass needs the recorded ones, so
      // it gets a fresh copy.
      fe_vertex copy[4];
      std::memcpy(copy, q->data, sizeof copy);
      if ((c->flags & FE_CONTEXT_CPU_VERTEX_PROGRAMS) == 0 && entry->software[0] != nullptr)
        fe_vertex_execute_program(static_cast<const sl_program_struct *>(entry->software[0]), 4, copy, c->n_locals,
                                  c->locals, state.primary, state.secondary);
      fe_fragment_render_quad(copy, program, &state, nullptr);
    }
    // On success the tiled bitmap takes over the memory and frees it through the callback; on
    // failure it is freed here.
    results[pass] = fe_tiled_bitmap_new_with_bitmap(&destination, fe_tiled_bitmap_free_bitmap, nullptr);
    if (results[pass] == nullptr) fe_bitmap_free(&destination);
  }

  for (int pass = 0; pass < 2; pass++) {
    if (results[pass] == nullptr) continue;
    fe_texture_object_struct *units[FE_GL_TEXTURE_UNITS];
    uint32_t targets[FE_GL_TEXTURE_UNITS];
    // Loading and drawing the result uses unit 0, so the kernel's bindings are set aside and the
    // table is cleared. They are copied back after each result, whether or not the texture loaded.
    std::memcpy(units, c->units, sizeof units);
    std::memcpy(targets, c->unit_targets, sizeof targets);
    std::memset(c->units, 0, sizeof c->units);
    std::memset(c->unit_targets, 0, sizeof c->unit_targets);
    DXRect whole = {{0, 0}, {double(w), double(h)}};
    fe_texture_object_struct *texture = fe_context_texture_load(c, results[pass], &whole, 1, 2, 2, nullptr);
    c->output_plane = uint32_t(pass);
    if (texture != nullptr) {
      composite(c, texture, rect, w, h);
      fe_release(texture);
    }
    fe_tiled_bitmap_destroy(results[pass]);
    fe_release(results[pass]);
    std::memcpy(c->units, units, sizeof units);
    std::memcpy(c->unit_targets, targets, sizeof targets);
  }

  // Sampler bitmaps are needed until the last pass has rendered. Views are left out because their
  // memory belongs to the source.
  for (UnitBitmap &b : bitmaps)
    if (b.owned) fe_bitmap_free(&b.bitmap);
  c->current_program = entry;
  // Both loops changed the plane, so the caller's value is put back.
  c->output_plane = plane;
  fe_gl_collect(c);
}

// Loading part of a tiled bitmap as a GL texture: a texture the bitmap's
// provider hands over, one of the bitmap's own tile textures when the
// request lies inside one, else a fresh engine buffer
// into which the tile textures are drawn, copied as they are or converted by
// the unpack programs from raw bytes.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "image/engine/bitmap.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/graph/tree.h"
#include "image/engine/kernel_target.h"
#include "image/gpu/gl/accel.h"
#include "image/gpu/gl/accel_buffer.h"
#include "image/gpu/gl/gl_context.h"
#include "image/gpu/gl/gl_texture_load.h"
#include "image/gpu/gl/gl_tiles.h"
#include "image/gpu/gl/gl_texture.h"
#include "platform/dizuzi/geometry.h"

namespace {

// program_index returns positions in this array, so the order of the entries matters. The tiles
// hold raw bytes seen as four-byte texels, and most of these programs pick a pixel's bytes out of
// two neighbouring texels. For whole 16-bit samples the high and low bytes arrive as fractions of
// 255, and 256 * high + low is scaled by 1/257: two bytes of 255 give 256 + 1 = 257, which becomes
// 1.0. The RGB programs also test the fraction of the first coordinate to learn where inside a
// texel the pixel starts, which ties them to the offsets in draw_tiles.
const char *const kUnpackPrograms[FE_GL_CONVERSION_PROGRAMS] = {
    // unpack_rgba16
    ("!!ARBfp1.0\n\nTEMP r0, r1, s0, s1;\n\nTEX s0, fragment.texcoord[0], texture[0], RECT;\nTEX s1, "
    "fragment.texcoord[1], texture[0], RECT;\n\nMOV r0.xy, s0.gabr;\nMOV r0.zw, s1.brga;\nMOV r1.xy, s0.brga;\nMOV "
    "r1.zw, s1.gabr;\n\nMAD r0, r0, 256.0, r1;\nMUL result.color, r0, 0.003891050583657588;\n\nEND\n"),
    // unpack_rgba16_hi
    ("!!ARBfp1.0\n\nTEMP r0, r1, s0, s1;\n\nTEX s0, fragment.texcoord[0], texture[0], RECT;\nTEX s1, "
    "fragment.texcoord[1], texture[0], RECT;\n\nMOV r0.xy, s0.gabr;\nMOV r0.zw, s1.brga;\n\nMOV result.color, "
    "r0;\n\nEND\n"),
    // unpack_rgba16_lo
    ("!!ARBfp1.0\n\nTEMP r0, r1, s0, s1;\n\nTEX s0, fragment.texcoord[0], texture[0], RECT;\nTEX s1, "
    "fragment.texcoord[1], texture[0], RECT;\n\nMOV r1.xy, s0.brga;\nMOV r1.zw, s1.gabr;\n\nMOV result.color, "
    "r1;\n\nEND\n"),
    // unpack_rgb8
    ("!!ARBfp1.0\n\nTEMP r0, r1, s0, s1, t;\n\nTEX s0, fragment.texcoord[0], texture[0], RECT;\nTEX s1, "
    "fragment.texcoord[1], texture[0], RECT;\n\nMOV s0, s0.yxwz;\nMOV s1, s1.yxwz;\n\nFRC r0, "
    "fragment.texcoord[0].x;\nSUB r0, r0, .5;\nMOV t.xy, s0.yzwx;\nMOV t.zw, s1.yzwx;\nCMP s0, r0, s0.wxyz, "
    "t;\nMUL r0, fragment.texcoord[0].x, 2.0;\nFRC r0, r0;\nSUB r0, r0, .5;\nCMP s0, r0, s0, s0.yzwx;\nMOV s0.w, "
    "1.0;\nMOV result.color, s0;\n\nEND\n"),
    // unpack_rgb16
    ("!!ARBfp1.0\n\nTEMP r0, s0, s1, p0, p1;\n\nTEX s0, fragment.texcoord[0], texture[0], RECT;\nTEX s1, "
    "fragment.texcoord[1], texture[0], RECT;\n\nMOV p0.xy, s0.gabr;\nMOV p0.zw, s1.brga;\nMOV p1.xy, s0.brga;\nMOV "
    "p1.zw, s1.gabr;\nFRC r0, fragment.texcoord[0].x;\nSUB r0, r0, .5;\nCMP p0, r0, p0, p0.yzwx;\nCMP p1, r0, p1, "
    "p1.yzwx;\nMAD r0.rgb, p0, 256.0, p1;\nMUL r0.rgb, r0, 0.003891050583657588;\nMOV r0.a, 1.0;\nMOV result.color, "
    "r0;\n\nEND\n"),
    // unpack_rgb16_hi
    ("!!ARBfp1.0\n\nTEMP r0, s0, s1, p0, p1;\n\nTEX s0, fragment.texcoord[0], texture[0], RECT;\nTEX s1, "
    "fragment.texcoord[1], texture[0], RECT;\n\nMOV p0.xy, s0.gabr;\nMOV p0.zw, s1.brga;\nFRC r0, "
    "fragment.texcoord[0].x;\nSUB r0, r0, .5;\nCMP p0, r0, p0, p0.yzwx;\nMOV r0.rgb, p0;\nMOV r0.a, 1.0;\nMOV "
    "result.color, r0;\n\nEND\n"),
    // unpack_rgb16_lo
    ("!!ARBfp1.0\n\nTEMP r0, s0, s1, p0, p1;\n\nTEX s0, fragment.texcoord[0], texture[0], RECT;\nTEX s1, "
    "fragment.texcoord[1], texture[0], RECT;\n\nMOV p1.xy, s0.brga;\nMOV p1.zw, s1.gabr;\nFRC r0, "
    "fragment.texcoord[0].x;\nSUB r0, r0, .5;\nCMP p1, r0, p1, p1.yzwx;\nMOV r0.rgb, p1;\nMOV r0.a, 1.0;\nMOV "
    "result.color, r0;\n\nEND\n"),
    // unpack_swap
    ("!!ARBfp1.0\n\nTEMP s0;\n\nTEX s0, fragment.texcoord[0], texture[0], RECT;\n\nMOV result.color, "
    "s0.yxwz;\n\nEND\n"),
};

DXLContextObj current(fe_context_gl_struct *c) { return static_cast<DXLContextObj>(fe_gl_current_context(c)); }

// Rectangle textures go through the current state when there is one, the same route by which
// binding_of reads them back.
void bind_on(fe_context_gl_struct *c, DXLContextObj gl_context, unsigned gl_target, uint32_t name) {
  if (gl_target == GL_TEXTURE_RECTANGLE_ARB && c->current_state != nullptr)
    fe_gl_bind_texture_RECT(c->current_state, gl_context, name);
  else
    DXLGetDispatch(gl_context)->BindTexture(gl_target, name);
}

uint32_t binding_of(fe_context_gl_struct *c, DXLContextObj gl_context, unsigned gl_target) {
  if (gl_target == GL_TEXTURE_RECTANGLE_ARB && c->current_state != nullptr)
    return fe_gl_texture_binding_RECT(c->current_state, gl_context);
  return _fe_gl_texture_binding(c->current_state, gl_context, gl_target);
}

// r − (r mod t) with a remainder of the sign of r.
int64_t round_down(int64_t r, int64_t t) { return r - r % t; }

// The conversion program of a converted record's bitmap format.
int program_index(uint32_t format, bool split, uint32_t plane, bool *more) {
  // Returns an index into kUnpackPrograms. With split, 16-bit samples need two passes: plane 0
  // picks the high-byte program and asks for more, plane 1 picks the low-byte one and ends it, so
  // RGB_16 runs entry 5 and then 6. Without split, more is left alone and keeps the false set at
  // the start of the pass.
  switch (format) {
    case FE_FORMAT_ARGB_8: return 7;
    case FE_FORMAT_RGB_8: return 3;
    case FE_FORMAT_RGB_16:
      if (!split) return 4;
      *more = plane == 0;
      return 5 + int(plane);
    case FE_FORMAT_RGBA_16:
      if (!split) return 0;
      *more = plane == 0;
      return 1 + int(plane);
    default: return 0;
  }
}

// Draws the texture tiles of one bitmap tile from the one holding (x, y).
void draw_tiles(fe_context_gl_struct *c, DXLContextObj gl_context, const fe_gl_tiles *t, uint64_t x, uint64_t y,
                uint64_t tx, uint64_t ty) {
  // The kernel or unpack program must already be loaded. Drawing runs from the tile holding (x, y)
  // to the last row and column of the bitmap tile, even where the request ends sooner.
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  const float tw = float(t->tile_width), th = float(t->tile_height);
  const float width = float(t->bitmap->width), height = float(t->bitmap->height);
  const bool rect_target = t->target == GL_TEXTURE_RECTANGLE_ARB;
  const bool converted = (t->flags & FE_GL_TILES_CONVERTED) != 0;
  float scale = 1, start = 0;
  // The low four bits of packing are texels per pixel before a right shift by the high bits. RGB_8
  // has k = 3 and s = 2, so scale is 0.75 and start is -0.25. Pixel centres 0.5, 1.5, 2.5 and 3.5
  // then land on 0.125, 0.875, 1.625 and 2.375: texels 0, 0, 1 and 2, where their bytes begin,
  // with four different fractions for the program to tell apart.
  const uint32_t k = t->packing & 15u, s = t->packing >> 4;
  if (k == 2) {
    scale = 2;
    start = -0.5f;
  } else if (k == 3) {
    scale = 3;
    start = -1;
  }
  // The shift halves or quarters the offset along with the scale, so a pixel centre still falls
  // inside the texel that holds its first byte.
  if (s == 1) {
    scale *= 0.5f;
    start *= 0.5f;
  } else if (s == 2) {
    scale *= 0.25f;
    start *= 0.25f;
  }
  const uint32_t r_end = uint32_t(std::ceil(height / th)), c_end = uint32_t(std::ceil(width / tw));
  for (uint32_t r = uint32_t(std::floor(float(y - ty) / th)); r < r_end; r++) {
    // Rectangle targets take texture coordinates in texels. With a height of 600 and 256-pixel
    // tiles, row 2 covers 512 to 600, so the quad is cut at 600 and T becomes 88.
    float top = float(r) * th, bottom = top + th, T = rect_target ? th : 1;
    if (bottom > height) {
      T = rect_target ? height - top : (height - top) / th;
      bottom = height;
    }
    for (uint32_t col = uint32_t(std::floor(float(x - tx) / tw)); col < c_end; col++) {
      float left = float(col) * tw, right = left + tw, S = rect_target ? tw : 1;
      if (right > width) {
        S = rect_target ? width - left : (width - left) / tw;
        right = width;
      }
      // Names are stored row by row, in the same order in which fe_gl_bitmap_tiles_load fills
      // them.
      bind_on(c, gl_context, t->target, t->names[r * t->columns + col]);
      const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
      const float ss[4] = {0, S, S, 0}, ts[4] = {0, 0, T, T};
      const float end = scale * S + start;
      d->Begin(GL_QUADS);
      for (int v = 0; v < 4; v++) {
        if (!converted) {
          const float tc[4] = {ss[v], ts[v], 0, 1};
          d->MultiTexCoord4fv(GL_TEXTURE0, tc);
        } else {
          // Left corners get start and right corners get end, and interpolation yields the packed
          // coordinate between them. Set 1 lies one texel after set 0, which gives the program the
          // following four bytes of the row.
          const float s0 = v == 0 || v == 3 ? start : end;
          for (int set = 0; set < 3; set++) {
            const float tc[4] = {s0 + float(set), ts[v], 0, 1};
            d->MultiTexCoord4fv(GL_TEXTURE0 + unsigned(set), tc);
          }
        }
        // Positions are in the coordinates of the whole tiled bitmap, the same ones in which the
        // buffer's rectangle is given.
        const float pos[4] = {float(tx) + xs[v], float(ty) + ys[v], 0, 1};
        d->Vertex4fv(pos);
      }
      d->End();
    }
  }
}

// The provider's own texture of the request, or null when the bitmap has no
// provider with a texture entry, the context no share context, or the
// provider gives no texture.
fe_texture_object_struct *provider_texture(fe_context_gl_struct *c, DXLContextObj gl_context,
                                           fe_tiled_bitmap_struct *tiled, const DXRect *rect, int target, int wrap,
                                           int filter, uint32_t saved_binding) {
  fe_bitmap_struct *bitmap = nullptr;
  fe_bitmap_provider_struct *provider = fe_tiled_bitmap_provider(tiled, &bitmap);
  // A null return sends the caller on to the tile path, with no GL state touched so far.
  if (provider == nullptr || provider->provide_texture == nullptr || c->share_context == nullptr) return nullptr;
  const unsigned gl_target = fe_gl_target(target);
  void *answer = provider->provide_texture(provider, bitmap, rect, static_cast<fe_context_struct *>(c),
                                           c->share_context, c->gl_pixel_format, gl_target);
  // The entry returns a pointer type, but its value is the GL texture name itself, with 0 for no
  // texture.
  const auto name = uint32_t(reinterpret_cast<uintptr_t>(answer));
  if (name == 0) return nullptr;
  fe_gl_texture_struct *texture = fe_gl_texture_new(c, name, fe_tiled_bitmap_format(tiled), target, wrap, filter,
                                                    rect->size.width, rect->size.height);
  if (texture == nullptr) return nullptr;
  // The texture keeps the tiled bitmap as its source, so it takes a reference of its own.
  fe_retain(tiled);
  texture->source = tiled;
  texture->gl_flags |= FE_GL_TEXTURE_PROVIDER;
  texture->provider = provider;
  texture->provider_bitmap = bitmap;
  // The modes belong to the bound texture, so the name is bound first. The earlier binding goes
  // back straight after, because the caller returns without any cleanup when this succeeds.
  bind_on(c, gl_context, gl_target, name);
  fe_gl_texture_set_modes(c, gl_context, gl_target, bitmap->format & 63u, wrap, filter, -1);
  bind_on(c, gl_context, gl_target, saved_binding);
  return texture;
}

// With may_move the loader may replace the rectangle by the bounds of a tile texture or widen it
// to whole tiles. Without it a finite rectangle keeps its place and size.
fe_texture_object_struct *texture_load(fe_context_struct *context, fe_tiled_bitmap_struct *tiled, DXRect *rect,
                                       int target, int wrap, int filter, fe_buffer_struct **buffer_out, bool may_move);

}  // namespace

fe_texture_object_struct *fe_gl_texture_load(fe_context_struct *context, fe_tiled_bitmap_struct *tiled,
                                             DXRect *rect, int target, int wrap, int filter,
                                             fe_buffer_struct **buffer_out) {
  return texture_load(context, tiled, rect, target, wrap, filter, buffer_out, true);
}

namespace {

fe_texture_object_struct *texture_load(fe_context_struct *context, fe_tiled_bitmap_struct *tiled, DXRect *rect,
                                       int target, int wrap, int filter, fe_buffer_struct **buffer_out,
                                       bool may_move) {
  // The first tile decides the route. If one unconverted tile texture covers the request, that
  // texture is returned; otherwise a buffer is made and this tile and the later ones are drawn
  // into it, in two passes when the output is split into planes. Once the state is saved, the ways
  // out go through finish.
  auto *c = static_cast<fe_context_gl_struct *>(context);
  if (buffer_out != nullptr) *buffer_out = nullptr;
  if (c == nullptr || tiled == nullptr || rect == nullptr) return nullptr;
  // Partly covered pixels count as whole: an x origin of 10.4 with width 5.2 gives the range 10 to
  // 16.
  const double fx0 = std::floor(rect->origin.x), fy0 = std::floor(rect->origin.y);
  const double fx1 = std::ceil(rect->origin.x + rect->size.width);
  const double fy1 = std::ceil(rect->origin.y + rect->size.height);
  // Empty, NaN or out-of-bitmap requests hold no pixels.
  const double bw = double(fe_tiled_bitmap_width(tiled)), bh = double(fe_tiled_bitmap_height(tiled));
  // The comparisons are written positively and then negated because a comparison with NaN is
  // false, so a NaN edge returns null here too.
  if (!(fx0 < fx1 && fy0 < fy1) || !(fx1 > 0 && fy1 > 0 && fx0 < bw && fy0 < bh)) return nullptr;
  // Clamping comes before the conversion, since turning a negative or infinite double into an
  // unsigned integer is undefined.
  const uint64_t x0 = uint64_t(std::max(fx0, 0.0)), y0 = uint64_t(std::max(fy0, 0.0));
  const uint64_t x1 = uint64_t(std::min(fx1, bw)), y1 = uint64_t(std::min(fy1, bh));
  // An unbounded request means the bitmap's part of it; a buffer can only
  // be made over finite bounds.
  if (!std::isfinite(rect->origin.x) || !std::isfinite(rect->origin.y) || !std::isfinite(rect->size.width) ||
      !std::isfinite(rect->size.height))
    *rect = DXRect{{double(x0), double(y0)}, {double(x1 - x0), double(y1 - y0)}};

  DXLContextObj gl_context = current(c);
  if (gl_context == nullptr) return nullptr;
  fe_gl_scoped_current scope(gl_context);
  const unsigned gl_target = fe_gl_target(target);
  // Unit 0 is made active before the binding is read, so the value saved is the one finish later
  // puts back on that unit.
  fe_gl_active_texture(c->current_state, gl_context, 0);
  const uint32_t saved_binding = binding_of(c, gl_context, gl_target);
  if (fe_texture_object_struct *own = provider_texture(c, gl_context, tiled, rect, target, wrap, filter, saved_binding))
    return own;
  const uint32_t saved_unit_target = c->unit_targets[0];
  const uint32_t saved_plane = c->output_plane;
  // The first pass draws plane 0; the caller's plane comes back in finish.
  c->output_plane = 0;
  fe_buffer_struct *buffer = nullptr;
  fe_texture_object_struct *result = nullptr;
  bool failed = false;

  // Common exit for success and failure. The order matters: the tile texture is unbound, the
  // buffer is ended, its texture is taken, and then the buffer is handed over or released. With no
  // buffer, as when a tile texture is returned, it just restores the saved state.
  auto finish = [&]() {
    if (buffer != nullptr) {
      DXLContextObj g = current(c);
      fe_gl_scoped_current unbinding(g);
      if (g != nullptr) {
        fe_gl_active_texture(c->current_state, g, 0);
        // The tiles were bound on the target noted in unit_targets, so that one is cleared before
        // the saved value overwrites it.
        bind_on(c, g, c->unit_targets[0] != 0 ? c->unit_targets[0] : gl_target, 0);
      }
      c->unit_targets[0] = saved_unit_target;
      fe_buffer_end(c, buffer);
      if (!failed) result = fe_buffer_texture(c, buffer, target, wrap, filter);
      // After a failure the buffer is released even if the caller asked for it, and buffer_out
      // keeps the null stored at the start.
      if (buffer_out != nullptr && !failed)
        *buffer_out = buffer;
      else
        fe_release(buffer);
    }
    c->unit_targets[0] = saved_unit_target;
    // Ending the buffer can change the current context, so it is looked up again before the
    // binding is restored.
    gl_context = current(c);
    c->output_plane = saved_plane;
    if (gl_context != nullptr) {
      fe_gl_active_texture(c->current_state, gl_context, 0);
      bind_on(c, gl_context, gl_target, saved_binding);
    }
  };

  bool more = true;
  bool split = false;
  // One turn is one pass over the requested tiles. A second follows when program_index asks for
  // the low bytes of a split output.
  while (more && !failed) {
    more = false;
    for (uint64_t y = y0; y < y1 && !failed;) {
      // Replaced below by the bottom of the bitmap tile just drawn, so the next row starts where
      // this one ends.
      uint64_t next_y = y1;
      for (uint64_t x = x0; x < x1;) {
        uint64_t tx = 0, ty = 0;
        fe_tile_handle handle{};
        fe_bitmap_struct *tile = fe_tiled_bitmap_ref(tiled, x, y, &tx, &ty, &handle);
        if (tile == nullptr) {
          failed = true;
          break;
        }
        fe_gl_tiles *t = fe_gl_bitmap_tiles(c, tile, gl_target, handle, true);
        if (t == nullptr) {
          // A null record has not taken the handle over, so it is released here; after success it
          // must not be.
          fe_tiled_bitmap_unref(handle);
          failed = true;
          break;
        }
        const uint64_t tw = t->tile_width, th = t->tile_height;
        if (buffer == nullptr) {
          // The indices find the texture tile holding the first pixel: with tx = 0, tw = 256 and x
          // = 600, ix is 2 and the bounds run from 512 to 768. The request must end inside both
          // this texture tile and the bitmap tile, because a last column can nominally reach past
          // the bitmap tile. Converted tiles are ruled out, since their texels are packed bytes
          // and not colours.
          const uint64_t ix = (x - tx) / tw, iy = (y - ty) / th;
          const DXRect texture_bounds{{double(tx + ix * tw), double(ty + iy * th)}, {double(tw), double(th)}};
          // A caller that keeps its rectangle places the texture there: a
          // tile texture serves it only when it covers exactly that.
          if ((t->flags & FE_GL_TILES_CONVERTED) == 0 && x1 <= tx + tile->width && y1 <= ty + tile->height &&
              x1 <= tx + (ix + 1) * tw && y1 <= ty + (iy + 1) * th &&
              (may_move || DXRectEqualToRect(*rect, texture_bounds))) {
            *rect = texture_bounds;
            const uint32_t i = uint32_t(iy) * t->columns + uint32_t(ix);
            if (t->textures[i] == nullptr) {
              // The inverted wrap and filter cannot match the requested ones, so the test below
              // sets the modes on first use.
              fe_gl_texture_struct *made = fe_gl_texture_new(c, t->names[i], tile->format & 63u, target,
                                                             uint8_t(~wrap), uint8_t(~filter), double(tw), double(th));
              // The GL name belongs to the tile record, which deletes it, so the texture object
              // must not.
              if (made != nullptr) made->gl_flags |= FE_GL_TEXTURE_NOT_OWNED;
              t->textures[i] = made;
            }
            fe_texture_object_struct *tex = t->textures[i];
            // Modes are state of the shared tile texture. The object remembers the last ones set,
            // and GL is touched only when the request differs.
            if (tex != nullptr && (tex->wrap != wrap || tex->filter != filter)) {
              bind_on(c, gl_context, gl_target, t->names[i]);
              fe_gl_texture_set_modes(c, gl_context, gl_target, tile->format & 63u, wrap, filter, -1);
              tex->wrap = uint8_t(wrap);
              tex->filter = uint8_t(filter);
            }
            // The record keeps its own reference, so the caller gets another.
            if (tex != nullptr) fe_retain(tex);
            result = tex;
            finish();
            return result;
          }
          if (wrap == 1 && may_move) {
            const int64_t itw = int64_t(tw), ith = int64_t(th);
            // Offsets are taken from the bitmap tile's corner and moved to tile edges. With the
            // corner at 0, 256-pixel tiles and a request from 10 to 300, xa is 0 and xe is 555
            // rounded to 512, or 400 if the bitmap is 400 wide.
            const int64_t xa = round_down(int64_t(std::trunc(rect->origin.x)) - int64_t(tx), itw);
            int64_t xe = round_down(int64_t(std::trunc(rect->origin.x + rect->size.width)) + itw - 1 - int64_t(tx), itw);
            const int64_t ya = round_down(int64_t(std::trunc(rect->origin.y)) - int64_t(ty), ith);
            int64_t ye = round_down(int64_t(std::trunc(rect->origin.y + rect->size.height)) + ith - 1 - int64_t(ty), ith);
            xe = std::min<int64_t>(xe, int64_t(bw));
            ye = std::min<int64_t>(ye, int64_t(bh));
            double max[2] = {0, 0};
            fe_gl_texture_max_size(c, max);
            const int64_t wa = xe - xa, ha = ye - ya;
            // A widened rectangle beyond the largest texture size is dropped and the request stays
            // as it was.
            if (double(wa) <= max[0] && double(ha) <= max[1])
              *rect = DXRect{{double(int64_t(tx) + xa), double(int64_t(ty) + ya)}, {double(wa), double(ha)}};
          }
          buffer = fe_buffer_new(fe_context_promote_format(c, tile->format & 63u), rect);
          if (buffer == nullptr || !fe_buffer_begin(c, buffer, target, wrap, false, 0)) {
            if (buffer != nullptr) fe_release(buffer);
            // A buffer that was never begun must not be ended, so it is cleared before finish sees
            // it.
            buffer = nullptr;
            failed = true;
            break;
          }
          // Beginning the buffer can switch the context, and drawing must use the one now current.
          gl_context = current(c);
          fe_kernel_request_entry sampler{uint8_t(t->bitmap->format & 63u), 6, {0, 0}};
          fe_kernel_request_entry output{fe_buffer_format(buffer), 0, {0, 0}};
          const fe_kernel_request request{1, 1, &sampler, &output};
          fe_kernel_target ktarget{};
          fe_context_kernel_target(c, &request, &ktarget);
          // Asked once, for the first tile; the answer holds for both passes.
          split = (ktarget.result_flags & FE_KERNEL_RESULT_SPLIT) != 0;
        }
        fe_gl_scoped_current drawing(gl_context);
        fe_gl_active_texture(c->current_state, gl_context, 0);
        c->unit_targets[0] = t->target;
        if ((t->flags & FE_GL_TILES_CONVERTED) == 0) {
          // The kernel is chosen for each unconverted tile, because the request depends on that
          // tile's bitmap format.
          fe_kernel_request_entry sampler{uint8_t(t->bitmap->format & 63u), 6, {0, 0}};
          fe_kernel_request_entry output{fe_buffer_format(buffer), 0, {0, 0}};
          const fe_kernel_request request{1, 1, &sampler, &output};
          fe_kernel_target ktarget{};
          fe_context_kernel_target(c, &request, &ktarget);
          fe_context_load_kernel(c, nullptr, &ktarget);
        } else {
          const int index = program_index(t->bitmap->format & 63u, split, c->output_plane, &more);
          fe_gl_bind_fragment_program(c, index, kUnpackPrograms[index]);
          fe_gl_enable_program(c->current_state, gl_context, 1);
          fe_gl_disable_program(c->current_state, gl_context, 0);
        }
        fe_gl_buffer_update(c);
        // The buffer update comes after the program is in place, and the context is read again
        // before drawing with it.
        gl_context = current(c);
        {
          fe_gl_scoped_current attached(gl_context);
          draw_tiles(c, gl_context, t, x, y, tx, ty);
        }
        next_y = ty + tile->height;
        const uint64_t next_x = tx + tile->width;
        // A tile that does not move x forward, such as one of zero width, would repeat forever.
        if (next_x <= x) break;
        x = next_x;
      }
      if (next_y <= y) break;
      y = next_y;
    }
    if (failed || buffer == nullptr) break;
    {
      fe_gl_scoped_current marking(gl_context);
      fe_gl_mark(c, gl_context);
    }
    // The plane moves on only after a whole pass, so the tiles of one pass write the same plane.
    if (more) c->output_plane++;
  }
  if (buffer == nullptr) failed = true;
  finish();
  return result;
}

}  // namespace

fe_texture_object_struct *fe_gl_load_texture(fe_context_struct *context, fe_tiled_bitmap_struct *tiled,
                                             const DXRect *rect, int target, int wrap, int filter) {
  if (rect == nullptr) return nullptr;
  // The loader writes to its rectangle even without may_move, as when an unbounded request is cut
  // to the bitmap, and the copy keeps that from the caller.
  DXRect copy = *rect;
  return texture_load(context, tiled, &copy, target, wrap, filter, nullptr, false);
}

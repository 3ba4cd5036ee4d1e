#include "compositor/software/scanline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "compositor/software/pixel_ops.h"
#include "compositor/software/row_copy.h"
#include "compositor/software/texel_formats.h"
#include "platform/dizuzi/blt_fill.h"

namespace LV::OGL {

namespace {

using namespace pixel;

constexpr unsigned kChunk = 256;
// Rows of a run whose texels are found on the stack before they are
// copied; longer runs find theirs on the heap.
constexpr int kRunRows = 2048;

inline bool per_vertex_color(unsigned mask) { return (mask & kPolyMaskColor) != 0; }

// The texture functions: result from the image samples and the colour.
void apply_function(SWScanInfo const &info, bool vertex_color, uint32_t const *c, uint32_t const *const t[3],
                    unsigned m, uint32_t *out) {
  uint32_t const flat = info.flat_color;
  bool const white = !vertex_color && flat == 0xFFFFFFFFu;
  // A colour source: one word for every pixel, or one per pixel.
  auto C = [&](unsigned i) { return vertex_color ? c[i] : flat; };
  switch (info.function) {
    case 1:
      std::memcpy(out, t[0], m * 4);
      break;
    case 2:
      if (!vertex_color && (flat & 0x00FFFFFFu) == 0x00FFFFFFu) {
        uint32_t const f = alpha(flat) + 1;
        for (unsigned i = 0; i < m; i++) out[i] = scale(t[0][i], f);
      } else {
        for (unsigned i = 0; i < m; i++) out[i] = modulate(t[0][i], C(i));
      }
      break;
    case 3:
      if (white)
        for (unsigned i = 0; i < m; i++) out[i] = scale(t[0][i], alpha(t[1][i]) + 1);
      else
        for (unsigned i = 0; i < m; i++) out[i] = scale(modulate(t[0][i], C(i)), alpha(t[1][i]) + 1);
      break;
    case 4:
      if (white)
        for (unsigned i = 0; i < m; i++) out[i] = scale(t[0][i], 256 - alpha(t[1][i]));
      else
        for (unsigned i = 0; i < m; i++) out[i] = scale(modulate(t[0][i], C(i)), 256 - alpha(t[1][i]));
      break;
    case 5:
      for (unsigned i = 0; i < m; i++) out[i] = mix(t[0][i], t[1][i], uint32_t(info.mix));
      break;
    case 6:
      for (unsigned i = 0; i < m; i++) out[i] = mix(t[0][i], t[1][i], alpha(t[2][i]) + 1);
      break;
    case 7:
      for (unsigned i = 0; i < m; i++) out[i] = scale(C(i), alpha(t[0][i]) + 1);
      break;
    default:  // 0 and 12: the colour
      for (unsigned i = 0; i < m; i++) out[i] = C(i);
      break;
  }
}

// Whether na words from a and nb words from b lie apart in memory.
inline bool apart(uint32_t const *a, uint32_t const *b, uintptr_t na, uintptr_t nb) {
  uintptr_t const x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x + na * 4 <= y || y + nb * 4 <= x;
}
inline bool apart(uint32_t const *a, uint32_t const *b, unsigned n) { return apart(a, b, n, n); }

// Loads m target pixels that cannot be addressed in place into buffer.
void load_target(SWTarget const &target, uint8_t const *color, uint8_t const *alpha_plane, unsigned m,
                 uint32_t *buffer) {
  if (target.bytes_per_pixel == 2 && color) {
    for (unsigned i = 0; i < m; i++) {
      uint32_t const w = uint32_t(color[2 * i]) | uint32_t(color[2 * i + 1]) << 8;
      uint32_t p = texel::from_rgb555(w) & 0x00FFFFFFu;
      p |= uint32_t(alpha_plane ? alpha_plane[i] : 255) << 24;
      buffer[i] = p;
    }
  } else if (target.bytes_per_pixel == 0 && alpha_plane) {
    for (unsigned i = 0; i < m; i++) buffer[i] = uint32_t(alpha_plane[i]) * 0x01010101u;
  }
}

void store_target(SWTarget const &target, uint8_t *color, uint8_t *alpha_plane, unsigned m, uint32_t const *buffer) {
  if (target.bytes_per_pixel == 2 && color) {
    for (unsigned i = 0; i < m; i++) {
      uint32_t const p = buffer[i];
      uint32_t const w = ((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31);
      color[2 * i] = uint8_t(w);
      color[2 * i + 1] = uint8_t(w >> 8);
      if (alpha_plane) alpha_plane[i] = uint8_t(p >> 24);
    }
  } else if (target.bytes_per_pixel == 0 && alpha_plane) {
    for (unsigned i = 0; i < m; i++) alpha_plane[i] = uint8_t(buffer[i] >> 24);
  }
}

// Whether the span is image 0 unblended, modulated by white, into a
// 32-bit target: its samples are its pixels.
inline bool copies_image(SWScanInfo const &info, unsigned mask, bool in_place) {
  return info.image_mask == 1 && !(info.blend & 0x10) && in_place && !per_vertex_color(mask) &&
         info.flat_color == 0xFFFFFFFFu;
}

// Texels taken whole are the pixels: row y is copied, from its end where
// the target's rows run down in memory and the texture's rows, as far as
// the last row copied tells, too.
inline void copy_texels(SWScanInfo const &info, uint8_t *color, int y, uint32_t const *texels, unsigned n) {
  bool descending = info.target->color_stride < 0;
  if (info.copied_texels && info.copied_y + 1 == y) descending = descending && texels < info.copied_texels;
  info.copied_texels = texels, info.copied_y = y;
  sw_copy_row(color, texels, size_t(n) * 4, descending);
}

// The samples of image 0 written as the n pixels at color of row y.
inline void copy_span(SWScanInfo const &info, SWTexture const *tx, SWSampler sampler, uint8_t *color, int y,
                      ogl_poly_vert *values, ogl_poly_vert *dx, ogl_poly_vert *dy, ogl_poly_vert *dxy, unsigned mask,
                      unsigned n) {
  if (uint32_t const *texels = sw_span_texels(tx, sampler, 0, mask, values, dx, info.lookup_mode[0], n))
    copy_texels(info, color, y, texels, n);
  else
    sampler(tx, 0, mask, values, dx, dy, dxy, info.lookup_mode[0], n, reinterpret_cast<uint32_t *>(color));
}

}  // namespace

void sw_scanline(int x, int y, int n, ogl_poly_vert *values, ogl_poly_vert *dx, ogl_poly_vert *dy,
                 ogl_poly_vert *dxy, unsigned mask, void *info_ptr) {
  SWScanInfo const &info = *static_cast<SWScanInfo const *>(info_ptr);
  SWTarget const &target = *info.target;
  if (n <= 0) return;
  uint8_t *color = target.color ? target.color + (int64_t(y) - target.y0) * target.color_stride +
                                      (int64_t(x) - target.x0) * target.bytes_per_pixel
                                : nullptr;
  uint8_t *alpha_plane =
      target.alpha ? target.alpha + (int64_t(y) - target.y0) * target.alpha_stride + (int64_t(x) - target.x0) : nullptr;
  bool const in_place = color && target.bytes_per_pixel == 4;
  // A target with no plane, or one of a depth the writer has no conversion
  // for, takes no pixels.
  if (!in_place && !(target.bytes_per_pixel == 2 && color) && !(target.bytes_per_pixel == 0 && alpha_plane)) return;
  bool const blending = (info.blend & 0x10) != 0;
  bool const vertex_color = per_vertex_color(mask);
  unsigned const images = info.image_mask;

  if (images == 0 && !blending && in_place) {
    if (!vertex_color)
      DXBlt_fillBytes(size_t(n) * 4, 1, info.flat_color, color, 0, 0);
    else
      sw_sample_color(mask, values, dx, unsigned(n), reinterpret_cast<uint32_t *>(color));
    return;
  }
  if (copies_image(info, mask, in_place)) {
    SWTexture const *const tx = &info.textures[0];
    copy_span(info, tx, sw_span_sampler(tx, 0, mask, values, dx, dy), color, y, values, dx, dy, dxy, mask, unsigned(n));
    return;
  }

  alignas(16) uint32_t staging[kChunk], colors[kChunk], result[kChunk], samples[3][kChunk];
  uint32_t const *const t[3] = {samples[0], samples[1], samples[2]};
  bool const texture_is_result =
      images == 1 && (info.function == 1 || (!vertex_color && info.flat_color == 0xFFFFFFFFu));
  for (unsigned remaining = unsigned(n);;) {
    unsigned const m = remaining < kChunk ? remaining : kChunk;
    uint32_t *output = in_place ? reinterpret_cast<uint32_t *>(color) : staging;
    uint32_t *res = blending ? result : output;
    uint32_t const *blended = res;
    if (images & 1) {
      if (texture_is_result) {
        SWTexture const *const tx = &info.textures[0];
        SWSampler const sampler = sw_span_sampler(tx, 0, mask, values, dx, dy);
        // Samples that are texels taken whole are blended straight from
        // the texture's row, in one pass, unless that row is the target's.
        uint32_t const *texels =
            blending ? sw_span_texels(tx, sampler, 0, mask, values, dx, info.lookup_mode[0], m) : nullptr;
        if (texels && !apart(texels, output, m)) texels = nullptr;
        if (texels)
          blended = texels;
        else
          sampler(tx, 0, mask, values, dx, dy, dxy, info.lookup_mode[0], m, res);
      } else {
        for (int i = 0; i < 3; i++)
          if (images & (1u << i))
            sw_sample_texture(&info.textures[i], i, mask, values, dx, dy, dxy, info.lookup_mode[i], m, samples[i]);
        if (vertex_color) sw_sample_color(mask, values, dx, m, colors);
        apply_function(info, vertex_color, colors, t, m, res);
      }
    } else if (vertex_color) {
      sw_sample_color(mask, values, dx, m, res);
    } else {
      for (unsigned i = 0; i < m; i++) res[i] = info.flat_color;
    }
    if (blending) {
      // The next row of a polygon mostly covers the same columns: its
      // target pixels are asked for while these blend, as the blend waits
      // on reading the target more than on anything else.
      if (in_place && y + 1 < target.y1)
        for (unsigned i = 0; i < m; i += 16) __builtin_prefetch(color + target.color_stride + i * 4, 1, 3);
      if (!in_place) load_target(target, color, alpha_plane, m, staging);
      sw_blend(info.blend & 0xF, blended, output, m);
    }
    if (!in_place) store_target(target, color, alpha_plane, m, staging);
    if (remaining <= kChunk) break;
    remaining -= kChunk;
    if (alpha_plane) alpha_plane += m;
    ogl_poly_scan_increment_n(values->f, dx->f, mask, int(m));
    if (dy && dxy) ogl_poly_scan_increment_n(dy->f, dxy->f, mask, int(m));
    if (color) color += int64_t(m) * target.bytes_per_pixel;
  }
}

void sw_scanline_rows(int x, int y, int n, int rows, ogl_poly_vert *values, ogl_poly_vert *dx,
                      ogl_poly_vert const *step, unsigned mask, void *info_ptr) {
  SWScanInfo const &info = *static_cast<SWScanInfo const *>(info_ptr);
  SWTarget const &target = *info.target;
  // Only the attributes that move from row to row are stepped.
  unsigned moving = 0;
  for (unsigned i = 0; i < kPolyAttributeCount; i++)
    if ((mask & (1u << i)) && step->f[i] != 0) moving |= 1u << i;
  SWTexture const *const tx = &info.textures[0];
  // With one sampler for both footprints the choice does not depend on the
  // row: the run's rows are copies with no per-row set-up but the texels'.
  if (n > 0 && copies_image(info, mask, target.color && target.bytes_per_pixel == 4) && tx->min == tx->mag) {
    SWSampler const sampler = sw_span_sampler(tx, 0, mask, values, dx, nullptr);
    // The texels of every row first, in the rows' order.
    uint32_t const *on_stack[kRunRows];
    std::vector<uint32_t const *> on_heap;
    uint32_t const **texels = on_stack;
    if (rows > kRunRows) on_heap.resize(size_t(rows)), texels = on_heap.data();
    ogl_poly_vert first = *values;
    sw_run_texels(tx, sampler, 0, mask, values, dx, step, moving, info.lookup_mode[0], unsigned(n), rows, texels);
    uint8_t *color = target.color + (int64_t(y) - target.y0) * target.color_stride + (int64_t(x) - target.x0) * 4;
    uint8_t *const last = color + int64_t(rows - 1) * target.color_stride;
    bool falling = target.color_stride < 0 && texels[0];
    for (int k = 1; k < rows && falling; k++) falling = texels[k] && texels[k] < texels[k - 1];
    // Where the target's rows and the texels' both run down in memory, the
    // run is copied from its last row to its first, each row from its
    // start: one rising stream of reads and one of writes, as a top-down
    // copy makes, which the processor fetches ahead best. The texels must
    // lie apart from the run's target rows, so that no row reads what
    // another writes.
    auto const *const low = reinterpret_cast<uint32_t const *>(last);
    if (falling && rows > 1 &&
        apart(texels[rows - 1], low, uintptr_t(texels[0] + n - texels[rows - 1]),
              uintptr_t(reinterpret_cast<uint32_t const *>(color) + n - low))) {
      uint8_t *row = last;
      for (int k = rows - 1; k >= 0; k--, row -= target.color_stride) sw_copy_row(row, texels[k], size_t(n) * 4, false);
      info.copied_texels = texels[rows - 1], info.copied_y = y + rows - 1;
      return;
    }
    // Otherwise row by row in order; rows without whole texels are sampled
    // from their values.
    for (int k = 0; k < rows; k++, color += target.color_stride) {
      if (k) ogl_poly_scan_increment_n(first.f, step->f, moving, 1);
      if (texels[k])
        copy_texels(info, color, y + k, texels[k], unsigned(n));
      else
        sampler(tx, 0, mask, &first, dx, nullptr, nullptr, info.lookup_mode[0], unsigned(n),
                reinterpret_cast<uint32_t *>(color));
    }
    return;
  }
  for (int k = 0; k < rows; k++) {
    if (k) ogl_poly_scan_increment_n(values->f, step->f, moving, 1);
    sw_scanline(x, y + k, n, values, dx, nullptr, nullptr, mask, info_ptr);
  }
}

}  // namespace LV::OGL

/*
 * Fetches texels for spans of pixels, either at coordinates given per pixel or along the straight
 * line a span takes through the texture. Per-pixel coordinates are turned into fixed point in
 * batches and handed to the sampler, with linear filtering lowered to nearest where that gives the
 * same texels. Span fetches get their start and step from one helper, which feeds both the vector
 * fetch and the test for reading bitmap memory directly. The sampling calls replace a missing unit
 * with a shared one-texel unit, while the direct test answers null for it.
 */
#include "image/cpu/texture_ref.h"

#include <algorithm>
#include <cmath>

#include "image/cpu/sampler/sampler_family.h"
#include "image/cpu/vector_ops.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

// Coordinates are converted in batches of this many.
constexpr uint32_t kBatch = 128;

// One pixel's coordinates. The batch is passed on as a flat int array from fixed[0].v, so the
// struct must stay four ints without padding.
struct alignas(16) Fixed {
  int32_t v[4];
};

uint8_t wrap_of(const fe_fragment_texture_unit *u) {
  return u->wrap == FE_WRAP_UNDEFINED ? static_cast<uint8_t>(FE_WRAP_BLACK) : u->wrap;
}

// Whether every coordinate of the axes the target reads lies in [0x7F00,
// 0x8000) in its fraction (less than 1/256 texel left of a texel centre).
bool all_near_centres(const int32_t *fixed, uint32_t count, uint8_t target) {
  const int axes = target == FE_TARGET_1D ? 1 : target == FE_TARGET_3D ? 3 : 2;
  // Only the fraction's high byte counts: 0x27F40 masks to 0x7F00 and passes, 0x28100 masks to
  // 0x8100 and fails.
  for (uint32_t i = 0; i < count; i++)
    for (int a = 0; a < axes; a++)
      if ((static_cast<uint32_t>(fixed[4 * i + a]) & 0xFF00u) != 0x7F00u) return false;
  return true;
}

}  // namespace

fe_fragment_texture_unit *fe_fragment_null_texture_unit() {
  static uint32_t texel = 0;
  static fe_bitmap_struct bitmap = [] {
    fe_bitmap_struct b{};
    b.format = FE_FORMAT_BGRA_8;
    b.width = b.height = b.depth = 1;
    b.rowbytes = b.imagebytes = 4;
    b.data = &texel;
    return b;
  }();
  static fe_fragment_texture_unit unit = [] {
    fe_fragment_texture_unit u{};
    u.bitmap = &bitmap;
    u.wrap = FE_WRAP_CLAMP;
    u.filter = FE_FILTER_NEAREST;
    // The rectangle target keeps coordinates unscaled, and clamping brings each of them to the
    // single texel.
    u.target = FE_TARGET_RECT;
    u.width = u.height = u.depth = 1;
    return u;
  }();
  return &unit;
}

const fe_fragment_texture_unit *fe_fragment_unit_or_null(const fe_fragment_texture_unit *unit) {
  return unit ? unit : fe_fragment_null_texture_unit();
}

void fe_fragment_dependent_texture_ref__sse(const fe_fragment_texture_unit *unit, uint32_t count,
                                            float *out, const float *coordinates) {
  unit = fe_fragment_unit_or_null(unit);
  const bool rect = unit->target == FE_TARGET_RECT;
  // Rectangle coordinates are already in texels; others are fractions of the size, so 0.5 on a
  // width of 256 becomes 128.
  const float scale[4] = {rect ? 1.0f : unit->width, rect ? 1.0f : unit->height,
                          rect ? 1.0f : unit->depth, 1.0f};
  // Adding 256 moves fractions 0x7F00 to 0x7FFF up to 0x8000 to 0x80FF, giving the 0x80 byte
  // tested below.
  const int32_t bias[3] = {256, 256, 256};
  Fixed fixed[kBatch];
  for (uint32_t done = 0; done < count;) {
    // A count of 300 runs as batches of 128, 128 and 44.
    uint32_t n = std::min(kBatch, count - done);
    int32_t summary[3];
    fe_fragment_convert_coordinates__sse(fixed[0].v, coordinates + 4 * done, scale, n, bias, summary);
    // Chosen anew for each batch, so one pixel away from a centre keeps only its own batch linear.
    uint32_t filter = unit->filter;
    if (filter == FE_FILTER_LINEAR) {
      uint32_t word;
      switch (unit->target) {
        case FE_TARGET_1D: word = static_cast<uint32_t>(summary[0]); break;
        case FE_TARGET_RECT:
        case FE_TARGET_2D: word = static_cast<uint32_t>(summary[0] | summary[1]); break;
        case FE_TARGET_3D: word = static_cast<uint32_t>(summary[0] | summary[1] | summary[2]); break;
        // Zero cannot pass the 0x80 test, so an unknown target stays linear.
        default: word = 0; break;
      }
      // The OR also passes when some fractions lie just below a texel's
      // edge ([0xFF00, 0x10000), between two texels, where bilinear blends
      // them half and half): then each coordinate is looked at.
      if (((word >> 8) & 0xFF) == 0x80 && all_near_centres(fixed[0].v, n, unit->target)) filter = FE_FILTER_NEAREST;
    }
    fe_fragment_texture_sample(unit->bitmap, filter, wrap_of(unit), fixed[0].v, coordinates + 4 * done,
                               out + 4 * done, static_cast<int32_t>(n), scale, unit->border,
                               unit->target == FE_TARGET_3D);
    done += n;
  }
}

namespace {

// The line of texel positions (s, t) + i (ds, dt) that the span's row reads
// at coordinate set `set` from pixel x on.
void span_line(const fe_fragment_texture_unit *unit, const fe_span *span, int32_t x, uint32_t set, double *line) {
  // A coordinate set the span does not carry reads as zero at both ends, with no step.
  double sl = 0, tl = 0, sr = 0, tr = 0;
  if (set < FE_VERTEX_ATTRIBUTES && static_cast<int32_t>(set) < span->count) {
    sl = span->left[set][0], tl = span->left[set][1];
    sr = span->right[set][0], tr = span->right[set][1];
  }
  double length = static_cast<double>(span->right_x) - span->left_x;
  // The half samples at the pixel's centre. With edges at 10 and 20 and s running from 0 to 10,
  // pixel 12 has offset 2.5, step 1 and s 2.5.
  double offset = static_cast<double>(static_cast<float>(x) - span->left_x) + 0.5;
  double ds = (sr - sl) / length, dt = (tr - tl) / length;
  double s = sl + offset * ds, t = tl + offset * dt;
  if (unit->target == FE_TARGET_2D) {
    s *= unit->width, ds *= unit->width;
    t *= unit->height, dt *= unit->height;
  } else if (unit->target == FE_TARGET_1D) {
    s *= unit->width, ds *= unit->width;
    // One-dimensional textures stay on the centre of their only row.
    t = 0.5, dt = 0;
  }
  line[0] = s, line[1] = t, line[2] = ds, line[3] = dt;
}

}  // namespace

void fe_fragment_uniform_texture_ref__sse(const fe_fragment_texture_unit *unit, uint32_t count,
                                          const fe_span *span, int32_t x, float *out,
                                          uint32_t set) {
  unit = fe_fragment_unit_or_null(unit);
  double line[4];
  span_line(unit, span, x, set, line);
  fe_fragment_vector_texture_ref__sse(unit, count, out, line[0], line[1], line[2], line[3]);
}

// Returns the address of the first of count adjacent 4-byte texels, or null when the caller has to
// sample. The bytes keep the bitmap's own channel order, which the caller must handle.
const uint8_t *fe_fragment_aligned_texels(const fe_fragment_texture_unit *unit, uint32_t count, const fe_span *span,
                                          int32_t x, uint32_t set) {
  if (unit == nullptr || unit->bitmap == nullptr || unit->bitmap->data == nullptr || count == 0) return nullptr;
  if (unit->target != FE_TARGET_RECT && unit->target != FE_TARGET_2D) return nullptr;
  if (unit->filter != FE_FILTER_NEAREST && unit->filter != FE_FILTER_LINEAR) return nullptr;
  const fe_bitmap_struct *b = unit->bitmap;
  const uint32_t format = b->format & 0x3F;
  if (format != FE_FORMAT_BGRA_8 && format != FE_FORMAT_RGBA_8 && format != FE_FORMAT_ARGB_8) return nullptr;
  double line[4];
  span_line(unit, span, x, set, line);
  // Unit steps along a row from a texel centre: every sample is its texel.
  if (line[2] != 1.0 || line[3] != 0.0) return nullptr;
  // Centres lie at halves: s 2.5 gives column 2, while s 3.0 gives 2.5 and is refused.
  const double i = line[0] - 0.5, j = line[1] - 0.5;
  // Written as a negated test so that NaN is refused too.
  if (!(i >= 0 && j >= 0) || i != std::floor(i) || j != std::floor(j)) return nullptr;
  // The whole run must lie inside the row, so wrapping never comes into play: at width 16 and
  // column 10, 6 texels pass and 7 do not.
  if (!(i + count <= static_cast<double>(b->width)) || !(j < static_cast<double>(b->height))) return nullptr;
  return static_cast<const uint8_t *>(b->data) + static_cast<int64_t>(j) * b->rowbytes + static_cast<int64_t>(i) * 4;
}

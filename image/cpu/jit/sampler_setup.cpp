// Filling the sampler state of a texture unit for generated four-pixel code.

#include "image/cpu/jit/sampler_setup.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "image/cpu/fragment_state.h"
#include "image/cpu/jit/sampler_family.h"
#include "image/cpu/jit/samplers.h"
#include "image/cpu/pixel_channels.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

// Prepares the state block a sampler routine reads. A routine is looked up by name from the unit's
// codes and kept when the bounds test accepts the texture; otherwise sample_any takes its place.
// Sizes, limits and constants are then repeated across four lanes so that the routines can load
// them as whole vectors.
void fill4(float *v, float value) {
  for (int i = 0; i < 4; i++) v[i] = value;
}

// Whether the specialised routines can read every texel they may address:
// sizes of at least one texel and no more than the bitmap has nor 2^24 (so
// that size - 1, the clamp limit, is a float), and every offset within a
// signed 32-bit value.
bool addressable(const fe_fragment_texture_unit *u, uint32_t bytes) {
  const fe_bitmap_struct *b = u->bitmap;
  if (!b || !b->data || bytes == 0) return false;
  const bool three_d = u->target == FE_TARGET_3D;
  const float sizes[3] = {u->width, u->height, three_d ? u->depth : 1.0f};
  const uint64_t limits[3] = {b->width, b->height, three_d ? b->depth : 1};
  // The range test is negated so that a NaN size fails too, and it runs before the sizes are cast
  // to integers below.
  for (int a = 0; a < 3; a++)
    if (!(sizes[a] >= 1.0f && sizes[a] <= 16777216.0f) || static_cast<double>(sizes[a]) > static_cast<double>(limits[a]))
      return false;
  const uint64_t row = static_cast<uint64_t>(std::llabs(b->rowbytes));
  const uint64_t image = static_cast<uint64_t>(std::llabs(b->imagebytes));
  if (row > 0x7FFFFFFFu || image > 0x7FFFFFFFu) return false;
  // End of the farthest texel: 640 × 480 at 4 bytes with rows of 2560 gives 2556 + 4 + 479 × 2560
  // = 1228800. A rectangle counts as depth 1, so its image term is zero.
  const uint64_t last = (static_cast<uint64_t>(sizes[0]) - 1) * bytes + bytes +
                        (static_cast<uint64_t>(sizes[1]) - 1) * row +
                        (static_cast<uint64_t>(sizes[2]) - 1) * image;
  return last <= 0x7FFFFFFFu;
}

}  // namespace

void fe_jit_fill_sampler_state(fe_jit_sampler_state *s, const fe_fragment_texture_unit *unit) {
  unit = fe_fragment_unit_or_null(unit);
  // This also sets the zero lanes, the lower clamp bound, which no later line fills.
  std::memset(static_cast<void *>(s), 0, sizeof *s);
  const fe_bitmap_struct *b = unit->bitmap;
  const uint32_t format = b ? b->format & 0x3F : 0;
  const uint32_t bytes = b ? fe_format_bits_per_pixel(format) / 8 : 0;
  s->routine = fe_jit_find_sampler(fe_jit_sampler_name(unit->wrap, unit->filter, format, unit->target));
  // The fallback precedes the routine8 lookup, so both forms belong to the routine finally chosen.
  if (!s->routine || !addressable(unit, bytes)) s->routine = sample_any;
  s->routine8 = fe_jit_eight_pixel_form(s->routine);
  s->texture = unit;
  s->data = b ? static_cast<const uint8_t *>(b->data) : nullptr;
  fill4(s->width, unit->width);
  fill4(s->height, unit->height);
  fill4(s->depth, unit->depth);
  fill4(s->width_limit, unit->width - 1.0f);
  fill4(s->height_limit, unit->height - 1.0f);
  fill4(s->depth_limit, unit->depth - 1.0f);
  std::memcpy(s->black, unit->border, sizeof s->black);
  // Strides keep their low 32 bits: -2560 becomes 4294964736, and the wrapped product, read back
  // as signed, is again a negative offset.
  const uint64_t row = b ? static_cast<uint32_t>(b->rowbytes) : 0;
  const uint64_t image = b ? static_cast<uint32_t>(b->imagebytes) : 0;
  s->rowbytes[0] = s->rowbytes[1] = row;
  s->imagebytes[0] = s->imagebytes[1] = image;
  for (uint32_t &v : s->bytes_per_texel) v = bytes;
  fill4(s->half, 0.5f);
  fill4(s->one, 1.0f);
  fill4(s->almost_one, std::bit_cast<float>(0x3F7FBE77u));
  fill4(s->epsilon, std::bit_cast<float>(0x3A83126Fu));
  fill4(s->inv_255, fe_pixel::kInv255);
  fill4(s->inv_65535, fe_pixel::kInv65535);
}

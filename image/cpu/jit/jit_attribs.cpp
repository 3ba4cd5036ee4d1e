// The attribute buffers of one chunk: interpolated values and texture
// references along the row, one buffer of four floats per pixel each.
// References of one rectangle texture share fetches (texref_lines.h).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/cpu/attrib.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/texref_lines.h"
#include "image/cpu/span_texture_avx2.h"
#include "image/cpu/texture_ref.h"

namespace {

void fetch_line(void *unit, uint32_t count, float *out, double s, double t, double ds, double dt) {
  fe_fragment_vector_texture_ref__sse(static_cast<const fe_fragment_texture_unit *>(unit), count, out, s, t, ds, dt);
}

}  // namespace

void fe_jit_compute_attribs(const fe_jit_program *program, const fe_fragment_state *state, const fe_span *span,
                            uint32_t count, int32_t x, uint8_t *scratch) {
  const uint32_t ppv = program->group_pixels;
  const uint32_t n = (count + ppv - 1) / ppv * ppv;
  const auto *descs = reinterpret_cast<const fe_jit_attrib_desc *>(
      program->constants + FE_JIT_CONST_OFFSET + 16 * size_t{program->const_count});
  auto **pointers = reinterpret_cast<float **>(scratch + program->params_offset);
  auto *buffer = reinterpret_cast<float *>(scratch + program->buffers_offset);
  {
    // Interpolated under the interpreter's control word for its attribute
    // reads, so that both step the values alike.
    fe_pixel::ScopedControl floor(fe_pixel::kControlFloor);
    for (uint32_t a = 0; a < program->attrib_count; a++) {
      if (descs[a].unit >= 0) continue;
      // Attributes the interpolation does not know read as zeros; it fills
      // every pixel of the others (colours and coordinate sets).
      const uint32_t number = descs[a].number;
      const bool filled = number == 17 || number == 18 || (number >= 21 && number <= 38);
      if (!filled) std::memset(buffer, 0, 16 * size_t{n});
      fe_fragment_attrib_n__sse(state, n, span, x, buffer, descs[a].number);
      pointers[a] = buffer;
      buffer += 4 * size_t{n};
    }
  }
  // Texture references, unit by unit, under the caller's control word as
  // the interpreter's texture reads run. No texture changes while a
  // chunk's references are fetched, so lines on the same rows share their
  // blended columns.
  fe_span_column_cache_scope columns;
  // The references' lines, grouped by unit in one pass over the attributes
  // (each unit's in attribute order): unit u's are lines[first[u]] up to
  // lines[first[u + 1]].
  uint32_t first[FE_FRAGMENT_TEXTURE_UNITS + 1] = {};
  const uint32_t attribs = std::min(program->attrib_count, FE_JIT_MAX_ATTRIBS);
  for (uint32_t a = 0; a < attribs; a++) {
    const int32_t unit = descs[a].unit;
    if (unit >= 0 && unit < FE_FRAGMENT_TEXTURE_UNITS) first[unit + 1]++;
  }
  for (int32_t unit = 0; unit < FE_FRAGMENT_TEXTURE_UNITS; unit++) first[unit + 1] += first[unit];
  fe_jit::TexLine all[FE_JIT_MAX_ATTRIBS];
  {
    uint32_t next[FE_FRAGMENT_TEXTURE_UNITS];
    std::memcpy(next, first, sizeof next);
    const double w = static_cast<double>(span->right_x) - span->left_x;
    const double o = x + 0.5 - span->left_x;
    for (uint32_t a = 0; a < attribs; a++) {
      const int32_t unit = descs[a].unit;
      if (unit >= 0 && unit < FE_FRAGMENT_TEXTURE_UNITS) fe_jit::set_line(&all[next[unit]++], a, descs[a].number, span, w, o);
    }
  }
  for (int32_t unit = 0; unit < FE_FRAGMENT_TEXTURE_UNITS; unit++) {
    const size_t refs = first[unit + 1] - first[unit];
    if (refs == 0) continue;
    fe_jit::TexLine *lines = all + first[unit];
    const fe_fragment_texture_unit *record = fe_fragment_unit_or_null(state->units[unit]);
    if (refs == 1 || record->target != FE_TARGET_RECT) {
      for (size_t r = 0; r < refs; r++) {
        uint32_t a = lines[r].attribute;
        fe_fragment_uniform_texture_ref__sse(record, n, span, x, buffer, descs[a].number);
        pointers[a] = buffer;
        buffer += 4 * size_t{n};
      }
      continue;
    }
    fe_jit::fetch_lines(lines, refs, pointers, buffer, n, fetch_line, const_cast<fe_fragment_texture_unit *>(record));
  }
}

// The attribute buffers of one chunk: interpolated values and texture
// references along the row, one buffer of four floats per pixel each.
#include <cstring>

#include "image/cpu/attrib.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/texture_ref.h"

void fe_jit_compute_attribs(const fe_jit_program *program, const fe_fragment_state *state, const fe_span *span,
                            uint32_t count, int32_t x, uint8_t *scratch) {
  const uint32_t ppv = program->pixels_per_vector;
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
    // Attributes the interpolation does not know read as zeros.
    std::memset(buffer, 0, 16 * size_t{n});
    fe_fragment_attrib_n__sse(state, n, span, x, buffer, descs[a].number);
    pointers[a] = buffer;
    buffer += 4 * size_t{n};
    }
  }
  // Texture references run under the caller's control word, as the
  // interpreter's texture reads do.
  for (uint32_t a = 0; a < program->attrib_count; a++) {
    int32_t unit = descs[a].unit;
    if (unit < 0) continue;
    const fe_fragment_texture_unit *record =
        fe_fragment_unit_or_null(unit < FE_FRAGMENT_TEXTURE_UNITS ? state->units[unit] : nullptr);
    fe_fragment_uniform_texture_ref__sse(record, n, span, x, buffer, descs[a].number);
    pointers[a] = buffer;
    buffer += 4 * size_t{n};
  }
}

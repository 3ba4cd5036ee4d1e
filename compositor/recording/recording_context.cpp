// The recording back end.

#include "compositor/recording/recording_context.h"

#include "compositor/primitives/blur.h"

namespace LV::OGL {

uint32_t RecordingContext::get(ContextProperty p) {
  if (p == kPropertyQuads) return quads_ ? 1 : 0;
  if (p == kPropertyHardwareScissor) return hardware_scissor ? 1 : 0;
  return Context::get(p);
}

void RecordingContext::draw_elements(PrimitiveMode mode, unsigned count, uint16_t const *indices,
                                     Vertex const *vertices, unsigned first, unsigned last) {
  // Modes past the triangle strip leave no entry in draws.
  if (mode > kPrimitiveTriangleStrip) return;
  // State and scissor are copied, but the transform is kept as a pointer, so its matrix must
  // outlive any reading of the record.
  Draw d{mode, {}, {}, count, first, last, pending_state(), pending_scissor_enabled_,
         pending_scissor_, vertex_transform_};
  if (indices) d.indices.assign(indices, indices + count);
  // The end is exclusive: first 4 and last 8 store vertices 4 to 7 at positions 0 to 3, while the
  // indices above are copied without rebasing.
  if (vertices && last > first) d.vertices.assign(vertices + first, vertices + last);
  draws.push_back(std::move(d));
}

void RecordingContext::draw_lines(unsigned first, unsigned count, LineVertex const *v) {
  if (v && count) lines.insert(lines.end(), v + first, v + first + count);
}

void RecordingContext::blur_surface(Surface *s, DXSize const *radius, DXSize const *offset) {
  blur_surface_cascade(*this, s, radius, offset);
}

}  // namespace LV::OGL

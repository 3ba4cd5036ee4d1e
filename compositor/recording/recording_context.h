#ifndef HELVIN_COMPOSITOR_RECORDING_RECORDING_CONTEXT_H
#define HELVIN_COMPOSITOR_RECORDING_RECORDING_CONTEXT_H

// A back end that draws nothing and records every draw with the state it
// was made under, so that tests can check what the compositor sends.

#include <vector>

#include "compositor/context/context.h"

namespace LV::OGL {

class RecordingContext : public Context {
 public:
  struct Draw {
    PrimitiveMode mode;
    std::vector<uint16_t> indices;   // empty for unindexed draws
    std::vector<Vertex> vertices;    // vertices first..last of the call
    unsigned count, first, last;
    ContextState state;              // the pending state at the draw
    bool scissor_enabled;
    LV::Bounds scissor;
    LVTransform3D const *vertex_transform = nullptr;  // the back end's, at the draw
  };

  // quads: whether the destination draws quads (property 4).
  explicit RecordingContext(bool quads = false) : quads_(quads) {}

  using Context::draw_elements;
  uint32_t get(ContextProperty p) override;
  void draw_elements(PrimitiveMode mode, unsigned count, uint16_t const *indices,
                     Vertex const *vertices, unsigned first, unsigned last) override;
  void draw_lines(unsigned first, unsigned count, LineVertex const *lines) override;
  void flush(bool) override { flushes++; }
  // The Gaussian cascade, each of its passes recorded as a draw.
  void blur_surface(Surface *s, DXSize const *radius, DXSize const *offset) override;

  std::vector<Draw> draws;
  // Line vertices of every draw_lines, in order.
  std::vector<LineVertex> lines;
  unsigned flushes = 0;
  // What property 5 (hardware scissor) answers.
  bool hardware_scissor = false;

 private:
  bool quads_;
};

}  // namespace LV::OGL

#endif

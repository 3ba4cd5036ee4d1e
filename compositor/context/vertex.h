#ifndef HELVIN_COMPOSITOR_CONTEXT_VERTEX_H
#define HELVIN_COMPOSITOR_CONTEXT_VERTEX_H

// The records every compositor primitive hands to a back end: the vertex
// format (also the GL vertex-attribute layout), line vertices, primitive
// modes, the drawing state record and clip planes.

#include <cstddef>
#include <cstdint>

namespace LV::OGL {

// 64 bytes. The last four bytes are free; the primitive clipper keeps a
// vertex's signed distance to the current plane there while it clips.
struct Vertex {
  double x, y, z, w;  // homogeneous position
  float s0, t0;       // texture coordinates of image slot 0
  float s1, t1;       // slot 1
  float s2, t2;       // slot 2
  uint32_t color;     // premultiplied bytes red, green, blue, alpha in memory order
  float spare;        // not read by back ends
};
static_assert(sizeof(Vertex) == 64);
static_assert(offsetof(Vertex, s0) == 32 && offsetof(Vertex, s1) == 40 &&
              offsetof(Vertex, s2) == 48 && offsetof(Vertex, color) == 56);

struct LineVertex {
  float x, y;
  uint32_t color;
};
static_assert(sizeof(LineVertex) == 12);

enum PrimitiveMode : uint8_t {
  kPrimitiveQuads = 0,
  kPrimitiveTriangles = 1,
  kPrimitiveTriangleStrip = 2,
};

// The pending or committed drawing state.
struct ContextState {
  ContextState *previous = nullptr;  // link of push_context_state
  uint32_t color = 0;                // premultiplied, red in the low byte
  // These eight bytes are saved and restored together by the mesh emitter.
  uint8_t function = 0;  // LV::OGL::Function
  uint8_t image_kind[3] = {0, 0, 0};
  uint8_t reserved = 0;
  uint8_t texcoord_mode[3] = {0, 0, 0};
  float function_arg = 0;
  void const *color_program[3] = {nullptr, nullptr, nullptr};
  float texcoord_scale[3][2] = {{1, 1}, {1, 1}, {1, 1}};
  uint16_t texture_target[6] = {0, 0, 0, 0, 0, 0};
  uint64_t texture_name[6] = {0, 0, 0, 0, 0, 0};
  uint8_t blend = 0;  // low 4 bits the blend function, 0x10 blending enabled

  static constexpr uint8_t kBlendEnabled = 0x10;
  unsigned blend_function() const { return blend & 0xf; }
  bool blending() const { return (blend & kBlendEnabled) != 0; }
};

// Image slot kinds.
enum ImageKind : uint8_t {
  kImagePlain = 0,
  kImageCoverageAlpha = 1,
  kImageOpaque = 2,
  kImageSquare = 3,
  kImageCircle = 4,
  kImageNull = 5,
};

// Blend functions named by the compositor's own tests.
enum BlendFunctionCode : uint8_t {
  kBlendClear = 0,
  kBlendCopy = 1,
  kBlendSourceOver = 2,
};

// A vertex is inside when a*x + b*y + c*z + d*w >= 0.
struct ClipPlane {
  ClipPlane const *next = nullptr;
  uint32_t count = 1;  // planes from this record to the end of the list
  float a = 0, b = 0, c = 0, d = 0;
};

}  // namespace LV::OGL

#endif

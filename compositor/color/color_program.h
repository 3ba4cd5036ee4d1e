#ifndef HELVIN_COMPOSITOR_COLOR_COLOR_PROGRAM_H
#define HELVIN_COMPOSITOR_COLOR_COLOR_PROGRAM_H

// Colour programs: a conversion from a source colour space into the
// renderer's output space, compact enough for the shader generator to
// inline. The code is a list of 4-bit opcodes read from the least
// significant end (0 ends it); bit 63 marks a colour-cube program and bit
// 62 an opaque source. Each opcode consumes parameter triples (red, green,
// blue) from `parameters`.

#include <cstdint>

namespace LV::Render {
class Image;
}
class DXColorSpace;

namespace LV::ColorProgram {

constexpr uint64_t kCodeCube = uint64_t(1) << 63;
constexpr uint64_t kCodeOpaque = uint64_t(1) << 62;

// Parameter triples each opcode consumes (sixteen entries, the rest 0).
constexpr uint32_t kOpcodeParamCount[16] = {0, 3, 4, 1, 3, 4, 5, 7, 3, 0, 0, 0, 0, 0, 0, 0};

struct LookupEntry;

struct Program {
  Program *next = nullptr;
  uint32_t sequence = 0;
  DXColorSpace *color_space = nullptr;  // retained
  uint32_t intent = 0;
  uint64_t code = 0;
  uint32_t parameter_count = 0;  // triples
  float *parameters = nullptr;
  uint32_t lookup_count = 0;
  LookupEntry *lookup_entries = nullptr;
  LV::Render::Image *cube = nullptr;  // counted
  bool opaque = false;
  bool cube_flag = false;

  bool is_cube() const { return (code & kCodeCube) != 0; }
  bool uses_lookup_table() const { return lookup_count != 0; }
};

}  // namespace LV::ColorProgram

#endif

#ifndef HELVIN_COMPOSITOR_COLOR_COLOR_PROGRAM_H
#define HELVIN_COMPOSITOR_COLOR_COLOR_PROGRAM_H

// Colour programs: a conversion from a source colour space into the
// renderer's output space, compact enough for the shader generator to
// inline. The code is a list of 4-bit opcodes read from the least
// significant end (0 ends it); bit 63 marks a colour-cube program and bit
// 62 an opaque source. Each opcode consumes parameter triples (red, green,
// blue) from `parameters`.
//
// Opcodes: 1 a 3 × 3 matrix (three triples, its columns); 2 the same with
// an offset (a fourth triple); 3 to 7 a tone curve per channel with 1, 3,
// 4, 5 or 7 parameters (g; g a b; g a b and the constant; g a b c d;
// g a b c d e f); 8 a tone curve read from the lookup table (scale, offset
// and row coordinate).

#include <cstdint>

namespace LV::Render {
class Image;
}
class DXColorSpace;
struct DXColorCodeFragment;

namespace LV::ColorProgram {

constexpr uint64_t kCodeCube = uint64_t(1) << 63;
constexpr uint64_t kCodeOpaque = uint64_t(1) << 62;

// Parameter triples each opcode consumes (sixteen entries, the rest 0).
constexpr uint32_t kOpcodeParamCount[16] = {0, 3, 4, 1, 3, 4, 5, 7, 3, 0, 0, 0, 0, 0, 0, 0};

enum : uint32_t {
  kOpcodeEnd = 0,
  kOpcodeMatrix = 1,
  kOpcodeMatrixOffset = 2,
  kOpcodeCurveFirst = 3,  // 3 to 7: curves of fragment kinds 0 to 4
  kOpcodeCurveLast = 7,
  kOpcodeLookupTable = 8,
};

// Opcodes a code can hold: the sixteenth nibble would overlap the cube and
// opaque bits.
constexpr uint32_t kMaxOpcodes = 15;

// A tone curve, also the key of a lookup-table row: at x >= 0 its value is
// (a·x + b)^g + e when x >= d, else c·x + f. `kind` is the curve's opcode
// (3 to 7). A negative base a·x + b counts as 0, so that no curve produces
// NaN for inputs between its break point and the zero of a·x + b.
struct Curve {
  uint32_t kind = 0;
  float g = 1, a = 1, b = 0, c = 0, d = 0, e = 0, f = 0;

  float value(float x) const;
  // The value at |x| made non-negative, with the sign of x: what a lookup
  // row stores.
  float signed_value(float x) const;
  // The curve's parameters as the shader reads them for its opcode (the
  // first kOpcodeParamCount[kind] of out are used).
  void shader_parameters(float out[7]) const;
  bool operator==(Curve const &) const = default;
};

// One channel's curve of a lookup-table opcode.
struct LookupEntry {
  Curve curve;
  uint32_t row = 0;
  uint32_t generation = 0;  // of the row when it was filled; 0 = not filled
  // The channel's scale parameter; its offset and row coordinate follow at
  // +3 and +6 floats.
  float *parameters = nullptr;
};
static_assert(sizeof(void *) != 8 || sizeof(LookupEntry) == 48);

// One block: the head, then the lookup entries, then the parameters.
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

  // A program of matrix and curve opcodes from a list of steps, with every
  // curve in the lookup table when use_luts is set; null when the steps
  // give no code, more than kMaxOpcodes opcodes or, with use_luts, more
  // distinct curves than the lookup table has rows. Consumes the fragment.
  static Program *parametric_program(DXColorCodeFragment *fragment, bool use_luts);
  // A cube program over the fragment's table (the image owns the
  // fragment); null when no image can be made. Consumes the fragment.
  static Program *cube_program(DXColorCodeFragment *fragment);
  // Code 0: a source that needs no conversion.
  static Program *null_program();
  // Releases the colour space and the cube, and frees the block.
  static void destroy(Program *program);
};

// The release function of a cube image: frees the fragment given as info.
void release_fragment(void *pixels, void *info);

}  // namespace LV::ColorProgram

#endif

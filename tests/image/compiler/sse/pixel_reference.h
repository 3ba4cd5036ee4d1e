// A per-pixel reference of the source programs that the four-pixel form is
// checked against: each pixel runs the kernel opcodes in single precision
// with the conventions of the CPU path (RSQ of the absolute value; POW is 0
// for a base not above 0 and 1 for the exponent 0; DST writes x = 1; XPD
// and SCS leave w, and z and w, alone; texels as the machine model makes
// them).
#pragma once

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "image/compiler/ir/program.h"
#include "tests/image/compiler/sse/four_pixel_machine.h"

// Interprets a source program for one pixel and leaves its outputs and kill state for comparison.
// The instruction list is walked in order: operands are fetched, the opcode is evaluated, and the
// result is stored under saturation and the write mask. Registers, outputs and the kill flag carry
// over between instructions and are not reset by a second run, so one object serves one program
// and one pixel. It holds a reference to the inputs, which must outlive it.
class pixel_reference {
 public:
  pixel_reference(const four_pixel_inputs &in, int pixel) : in_(in), pixel_(pixel) {}

  void run(const sl_program_struct *p) {
    for (x_list_struct *l = p->insns; l; l = l->next) step(static_cast<const sl_insn_struct *>(l->data));
  }

  // Keyed by output number. An output that no instruction writes has no entry, and components the
  // masks leave out stay 0.
  std::map<int32_t, float4> outputs;
  // Set by KIL and not cleared. Later instructions still run, so a killed pixel has outputs too.
  bool killed = false;

 private:
  float4 read(const sl_value_struct *v) {
    if (!v) return {};
    switch (sl_value_kind_of(v)) {
      case SL_VALUE_REG:
        return regs_[v->num];
      case SL_VALUE_ATTRIB: {
        auto it = in_.attribs.find(v->num);
        return it == in_.attribs.end() ? float4{} : it->second[pixel_];
      }
      case SL_VALUE_LOCAL: {
        auto it = in_.locals.find(v->num);
        return it == in_.locals.end() ? float4{} : it->second;
      }
      case SL_VALUE_FLOAT:
        return {v->f, v->f, v->f, v->f};
      case SL_VALUE_FLOAT4:
        return {v->f4[0], v->f4[1], v->f4[2], v->f4[3]};
      case SL_VALUE_SCALAR: {
        // The base may itself be wrapped, so the read recurses; the mask by 3 keeps the index
        // within four components.
        float4 b = read(v->wrap.base);
        float x = b[v->wrap.arg & 3u];
        return {x, x, x, x};
      }
      case SL_VALUE_SWIZZLE: {
        float4 b = read(v->swz.base);
        return {b[v->swz.sel[0] & 3u], b[v->swz.sel[1] & 3u], b[v->swz.sel[2] & 3u], b[v->swz.sel[3] & 3u]};
      }
      case SL_VALUE_NEGATE: {
        float4 b = read(v->wrap.base);
        return {-b[0], -b[1], -b[2], -b[3]};
      }
      // Texture and literal operands end here as zeros, which lets step read three operands before
      // it looks at the opcode.
      default:
        return {};
    }
  }

  void write(const sl_value_struct *d, float4 r, bool saturate, uint32_t written = 15) {
    if (!d) return;
    // 1.5 becomes 1 and -0.25 becomes 0, while a NaN passes both comparisons unchanged.
    if (saturate)
      for (float &x : r) x = std::max(std::min(x, 1.0f), 0.0f);
    // Bit k stands for component k and both masks must allow it: XPD (7) into a destination masked
    // to x and w (9) changes x only.
    uint32_t mask = written;
    if (sl_value_kind_of(d) == SL_VALUE_MASK) {
      mask &= d->wrap.arg;
      d = d->wrap.base;
    }
    float4 *target = nullptr;
    if (sl_value_kind_of(d) == SL_VALUE_REG) target = &regs_[d->num];
    if (sl_value_kind_of(d) == SL_VALUE_OUTPUT) target = &outputs[d->num];
    if (!target) return;
    for (int k = 0; k < 4; k++)
      if (mask >> k & 1u) (*target)[k] = r[k];
  }

  static float4 all(float x) { return {x, x, x, x}; }

  void step(const sl_insn_struct *i) {
    uint32_t op = sl_opcode_unsaturated(i->opcode);
    bool sat = sl_opcode_saturated_p(i->opcode);
    // Operands are copied out before the write, so a destination may also be a source.
    float4 a = read(i->src[0]), b = read(i->src[1]), c = read(i->src[2]), r{};
    auto each = [&](auto fn) {
      for (int k = 0; k < 4; k++) r[k] = fn(a[k], b[k], c[k]);
    };
    uint32_t written = 15;
    switch (op) {
      case SL_OP_ABS: each([](float x, float, float) { return std::fabs(x); }); break;
      case SL_OP_ADD: each([](float x, float y, float) { return x + y; }); break;
      case SL_OP_SUB: each([](float x, float y, float) { return x - y; }); break;
      case SL_OP_MUL: each([](float x, float y, float) { return x * y; }); break;
      case SL_OP_MAD: each([](float x, float y, float z) { return x * y + z; }); break;
      case SL_OP_LRP: each([](float x, float y, float z) { return (y - z) * x + z; }); break;
      // A NaN in either operand makes the comparison false and yields y, as the SSE minimum
      // instruction does.
      case SL_OP_MIN: each([](float x, float y, float) { return x < y ? x : y; }); break;
      case SL_OP_MAX: each([](float x, float y, float) { return x > y ? x : y; }); break;
      case SL_OP_MOV: r = a; break;
      case SL_OP_CMP: each([](float x, float y, float z) { return x < 0 ? y : z; }); break;
      case SL_OP_SGE: each([](float x, float y, float) { return x >= y ? 1.0f : 0.0f; }); break;
      case SL_OP_SLT: each([](float x, float y, float) { return x < y ? 1.0f : 0.0f; }); break;
      case SL_OP_FLR: each([](float x, float, float) { return std::floor(x); }); break;
      case SL_OP_FRC: each([](float x, float, float) { return x - std::floor(x); }); break;
      case SL_OP_DP2: r = all(a[0] * b[0] + a[1] * b[1]); break;
      // Single-precision sums depend on their order, so b[3] goes in after the first product, not
      // last.
      case SL_OP_DP2H: r = all(a[0] * b[0] + b[3] + a[1] * b[1]); break;
      case SL_OP_DP3: r = all(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]); break;
      case SL_OP_DP4: r = all(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]); break;
      case SL_OP_DPH: r = all(a[0] * b[0] + b[3] + a[1] * b[1] + a[2] * b[2]); break;
      case SL_OP_DST: r = {1.0f, a[1] * b[1], a[2], b[3]}; break;
      case SL_OP_XPD:
        r = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f};
        written = 7;
        break;
      case SL_OP_RCP: r = all(1.0f / a[0]); break;
      case SL_OP_RSQ: r = all(1.0f / std::sqrt(std::fabs(a[0]))); break;
      case SL_OP_EX2: r = all(std::exp2(a[0])); break;
      case SL_OP_LG2: r = all(std::log2(a[0])); break;
      case SL_OP_SIN: r = all(std::sin(a[0])); break;
      case SL_OP_COS: r = all(std::cos(a[0])); break;
      case SL_OP_SCS:
        r = {std::cos(a[0]), std::sin(a[0]), 0.0f, 0.0f};
        written = 3;
        break;
      case SL_OP_POW:
        // The exponent is tested first, so 0 to the power 0 gives 1. The power is formed in double
        // and rounded to single once.
        r = all(b[0] == 0.0f ? 1.0f : a[0] > 0.0f ? static_cast<float>(std::pow(double(a[0]), double(b[0]))) : 0.0f);
        break;
      case SL_OP_SWZ:
        for (int k = 0; k < 4; k++) {
          // Values 0 to 3 pick a component, 4 gives 0 and 5 gives 1; bit 8 negates, so 13 (5 plus
          // 8) gives -1.
          uint8_t s = i->imm[k] & 7u;
          r[k] = s == 4 ? 0.0f : s == 5 ? 1.0f : a[s & 3u];
          if (i->imm[k] & 8u) r[k] = -r[k];
        }
        break;
      case SL_OP_KIL:
        for (float x : a) killed = killed || x < 0.0f;
        return;
      case SL_OP_TEX: {
        uint32_t unit = i->src[1] && sl_value_kind_of(i->src[1]) == SL_VALUE_TEXTURE ? i->src[1]->tex.unit : 0;
        int dims = 2;
        if (i->src[2] && sl_value_kind_of(i->src[2]) == SL_VALUE_LITERAL) {
          if (strcasecmp(i->src[2]->text, "1D") == 0) dims = 1;
          if (strcasecmp(i->src[2]->text, "3D") == 0) dims = 3;
        }
        const sl_value_struct *coord = i->src[0];
        // A fetch straight at a texture coordinate counts as 2D whatever the literal says. A
        // swizzled coordinate is another value kind and keeps its dimensions.
        if (coord && sl_value_kind_of(coord) == SL_VALUE_ATTRIB && coord->num >= SL_ATTRIB_FRAGMENT_TEXCOORD0 &&
            coord->num < SL_ATTRIB_FRAGMENT_TEXCOORD0 + SL_TEXCOORD_SETS)
          dims = 2;
        r = test_texel(unit, dims, a.data());
        break;
      }
      // Other opcodes, NOP and TXP among them, leave their destination as it was.
      default:
        return;
    }
    write(i->dest, r, sat, written);
  }

  const four_pixel_inputs &in_;
  int pixel_;
  std::map<int32_t, float4> regs_;
};

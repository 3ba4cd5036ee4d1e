// A model of the vector machine that runs programs in the four-pixel form,
// for the tests: registers and memory slots of four 32-bit lanes and the
// operations with the meanings that the SSE code generator gives them
// (comparisons as cmpps predicates, float-to-integer as floor, the minimum
// and maximum of minps and maxps). It runs programs before register
// allocation (any register numbers) and after it (registers 0 to 15,
// spill slots, texture fetches through memory slots).
#pragma once

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "image/compiler/ir/program.h"
#include "image/compiler/ir/register_tables.h"
#include "toolkit/list.h"

using lanes4 = std::array<uint32_t, 4>;
using float4 = std::array<float, 4>;
using pixels4 = std::array<float4, 4>;  // four pixels of four channels

// A texel: a fixed function of the unit and the coordinate.
inline float4 test_texel(uint32_t unit, int dims, const float *coord) {
  // Coordinates beyond dims count as 0, and coord must hold at least dims values. The channels use
  // different formulas, so a mixed-up unit, axis or channel tends to show in the result. For unit
  // 1, two dimensions and the coordinate (2, 3) the texel is (2, 1, 1.75, -0.375).
  float x = coord[0], y = dims > 1 ? coord[1] : 0.0f, z = dims > 2 ? coord[2] : 0.0f;
  float u = static_cast<float>(unit);
  return {x * 0.5f + u, y - x, z + 0.25f * y + 1.0f, 0.125f * (x + y) - u};
}

struct four_pixel_inputs {
  std::map<int32_t, pixels4> attribs;  // attribute number -> pixel -> channels
  std::map<int32_t, float4> locals;    // kernel arguments
  const sl_program_values *bindings = nullptr;  // when the program is named
};

// A sound run leaves undefined_reads and unknown at 0; the machine counts such events and goes on
// instead of stopping. max_register stays -1 when no register is written, and memory slots do not
// count towards it.
struct four_pixel_run {
  std::map<int32_t, pixels4> outputs;  // output number -> pixel -> channels
  std::array<bool, 4> killed{};
  int undefined_reads = 0;  // registers or slots read before any write
  int unknown = 0;          // instructions the machine does not know
  int max_register = -1;    // highest register number written
};

// Values are kept as raw 32-bit lanes and viewed as floats only where an operation needs it, so
// masks and integers pass through registers unchanged. One object serves one run: registers, slots
// and counts are not reset.
class four_pixel_machine {
 public:
  explicit four_pixel_machine(const four_pixel_inputs &in) : in_(in) {}

  four_pixel_run run(const sl_program_struct *p) {
    for (x_list_struct *l = p->insns; l; l = l->next) {
      auto *i = static_cast<const sl_insn_struct *>(l->data);
      // Any opcode other than TEX_T ends the run of fetches, so the texels must land in their
      // registers before that instruction reads them.
      if (i->opcode != SL_OP_TEX_T) finish_fetches();
      step(i);
    }
    // A program may end in a fetch, with no later instruction to write the texels out.
    finish_fetches();
    return out_;
  }

 private:
  static float f(uint32_t u) { return std::bit_cast<float>(u); }
  static uint32_t u(float x) { return std::bit_cast<uint32_t>(x); }
  static lanes4 splat(uint32_t w) { return {w, w, w, w}; }
  static lanes4 from_floats(const float4 &v) { return {u(v[0]), u(v[1]), u(v[2]), u(v[3])}; }
  static float4 floats(const lanes4 &v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }

  const sl_value_struct *bound(const x_list_struct *list, int32_t n) {
    return static_cast<const sl_value_struct *>(x_list_nth(const_cast<x_list_struct *>(list), n));
  }

  // A run of TEX_T is one call of the sampler: every coordinate is read
  // before any texel is written.
  void finish_fetches() {
    // Texels are written in program order, so the later fetch wins if two share a destination.
    for (const auto &[dest, texel] : fetched_) write(dest, texel);
    fetched_.clear();
  }

  lanes4 undefined() {
    out_.undefined_reads++;
    // The pattern is a float NaN, so sums and products made from it are NaN as well, and the read
    // is counted even if its value is later dropped.
    return splat(0x7fc00001u);
  }

  lanes4 read(const sl_value_struct *v) {
    if (!v) return undefined();
    switch (sl_value_kind_of(v)) {
      case SL_VALUE_REG: {
        auto it = regs_.find(v->num);
        return it == regs_.end() ? undefined() : it->second;
      }
      // Virtual registers share slots_ with SPILL and UNSPILL, so a value spilled to slot n can
      // also be read as an operand with number n.
      case SL_VALUE_VIRTREG: {
        auto it = slots_.find(v->num);
        return it == slots_.end() ? undefined() : it->second;
      }
      case SL_VALUE_FLOAT:
        return splat(u(v->f));
      case SL_VALUE_FLOAT4:
        return from_floats({v->f4[0], v->f4[1], v->f4[2], v->f4[3]});
      case SL_VALUE_UINT4:
        return {v->u4[0], v->u4[1], v->u4[2], v->u4[3]};
      case SL_VALUE_PARAM_SLOT:
        // A slot number is a position in the bindings list. The value found there is read in turn,
        // and a missing one counts as an undefined read.
        if (in_.bindings) return read(bound(in_.bindings->params, v->num));
        return undefined();
      case SL_VALUE_SCALAR: {
        lanes4 b = read(v->wrap.base);
        // One lane of the base fills all four, with the lane number taken modulo 4.
        return splat(b[v->wrap.arg & 3u]);
      }
      default:
        out_.unknown++;
        return splat(0);
    }
  }

  void write(const sl_value_struct *d, const lanes4 &value) {
    if (!d) return;
    if (sl_value_kind_of(d) == SL_VALUE_REG) {
      regs_[d->num] = value;
      if (d->num > out_.max_register) out_.max_register = d->num;
    } else if (sl_value_kind_of(d) == SL_VALUE_VIRTREG) {
      slots_[d->num] = value;
    } else {
      out_.unknown++;
    }
  }

  // The attribute (or texture reference) an ATTR reads, for pixel k.
  float4 attribute(const sl_value_struct *v, int k) {
    if (sl_value_kind_of(v) == SL_VALUE_ATTRIB_SLOT && in_.bindings) v = bound(in_.bindings->attribs, v->num);
    if (!v) return {};
    if (sl_value_kind_of(v) == SL_VALUE_ATTRIB) {
      auto it = in_.attribs.find(v->num);
      if (it == in_.attribs.end()) return floats(undefined());
      return it->second[k];
    }
    if (sl_value_kind_of(v) == SL_VALUE_TEXREF) {
      // For a texture reference, tex.target is used as the number of the coordinate set: 1 reads
      // the attribute SL_ATTRIB_FRAGMENT_TEXCOORD0 + 1. Its first two channels for pixel k are the
      // coordinate.
      auto it = in_.attribs.find(SL_ATTRIB_FRAGMENT_TEXCOORD0 + static_cast<int32_t>(v->tex.target));
      if (it == in_.attribs.end()) return floats(undefined());
      return test_texel(v->tex.unit, 2, it->second[k].data());
    }
    out_.unknown++;
    return {};
  }

  int32_t output_number(const sl_value_struct *v) {
    if (sl_value_kind_of(v) == SL_VALUE_OUTPUT_SLOT && in_.bindings) v = bound(in_.bindings->outputs, v->num);
    // Returns -1 for anything that is not an output, which RESULT then counts as unknown.
    return v && sl_value_kind_of(v) == SL_VALUE_OUTPUT ? v->num : -1;
  }

  static uint32_t to_int(float x) {
    // cvtps2dq rounding toward minus infinity; out of range gives INT_MIN.
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(std::floor(x)));
  }

  void step(const sl_insn_struct *i) {
    // Both sources are read in full before the destination is written, so an instruction may
    // overwrite its own operand. A missing second source reads as zeros.
    auto lanewise = [&](auto fn) {
      lanes4 a = read(i->src[0]);
      lanes4 b = i->src[1] ? read(i->src[1]) : lanes4{};
      lanes4 r;
      for (int k = 0; k < 4; k++) r[k] = fn(a[k], b[k]);
      write(i->dest, r);
    };
    auto arith = [&](auto fn) { lanewise([&](uint32_t a, uint32_t b) { return u(fn(f(a), f(b))); }); };
    auto mask = [](bool c) { return c ? 0xffffffffu : 0u; };
    switch (i->opcode) {
      case SL_OP_NOP:
        break;
      case SL_OP_ADD: arith([](float a, float b) { return a + b; }); break;
      case SL_OP_SUB: arith([](float a, float b) { return a - b; }); break;
      case SL_OP_MUL: arith([](float a, float b) { return a * b; }); break;
      // The operand order matters: if either value is NaN, or both are equal, the second operand
      // is the result, as with minps. MAX follows the same rule.
      case SL_OP_MIN: arith([](float a, float b) { return a < b ? a : b; }); break;
      case SL_OP_MAX: arith([](float a, float b) { return a > b ? a : b; }); break;
      case SL_OP_MOV: lanewise([](uint32_t a, uint32_t) { return a; }); break;
      case SL_OP_RCP: arith([](float a, float) { return 1.0f / a; }); break;
      case SL_OP_RSQ: arith([](float a, float) { return 1.0f / std::sqrt(a); }); break;
      case SL_OP_AND: lanewise([](uint32_t a, uint32_t b) { return a & b; }); break;
      // The first operand is the one inverted, as in andnps, so swapping the sources changes the
      // result.
      case SL_OP_ANDC: lanewise([](uint32_t a, uint32_t b) { return ~a & b; }); break;
      case SL_OP_OR: lanewise([](uint32_t a, uint32_t b) { return a | b; }); break;
      case SL_OP_XOR: lanewise([](uint32_t a, uint32_t b) { return a ^ b; }); break;
      // Written as "not less or equal" so that a NaN operand gives true. CMPGE does likewise,
      // while CMPEQ gives false for NaN.
      case SL_OP_CMPGT: lanewise([&](uint32_t a, uint32_t b) { return mask(!(f(a) <= f(b))); }); break;
      case SL_OP_CMPGE: lanewise([&](uint32_t a, uint32_t b) { return mask(!(f(a) < f(b))); }); break;
      case SL_OP_CMPEQ: lanewise([&](uint32_t a, uint32_t b) { return mask(f(a) == f(b)); }); break;
      case SL_OP_CTS: lanewise([](uint32_t a, uint32_t) { return to_int(f(a)); }); break;
      case SL_OP_CTF:
        lanewise([](uint32_t a, uint32_t) { return u(static_cast<float>(static_cast<int32_t>(a))); });
        break;
      // Counts of 32 and more give 0, as the vector shifts do; the plain C++ shift would be
      // undefined there.
      case SL_OP_SLWI: lanewise([&](uint32_t a, uint32_t) { return i->imm[0] < 32 ? a << i->imm[0] : 0u; }); break;
      case SL_OP_SRWI: lanewise([&](uint32_t a, uint32_t) { return i->imm[0] < 32 ? a >> i->imm[0] : 0u; }); break;
      case SL_OP_SPLAT: {
        lanes4 a = read(i->src[0]);
        write(i->dest, splat(a[i->imm[0] & 3u]));
        break;
      }
      // Interleaves the upper halves: (0, 1, 2, 3) and (4, 5, 6, 7) give (2, 6, 3, 7). MRGL takes
      // the lower halves and gives (0, 4, 1, 5). Chained, the two turn four registers of one pixel
      // each into four of one channel each, and back.
      case SL_OP_MRGH: {
        lanes4 a = read(i->src[0]), b = read(i->src[1]);
        write(i->dest, {a[2], b[2], a[3], b[3]});
        break;
      }
      case SL_OP_MRGL: {
        lanes4 a = read(i->src[0]), b = read(i->src[1]);
        write(i->dest, {a[0], b[0], a[1], b[1]});
        break;
      }
      case SL_OP_ZERO: write(i->dest, splat(0)); break;
      case SL_OP_CONST: write(i->dest, read(i->src[0])); break;
      case SL_OP_LOCAL: {
        auto it = in_.locals.find(i->imm[0]);
        write(i->dest, it == in_.locals.end() ? undefined() : from_floats(it->second));
        break;
      }
      // The register receives the four channels of one pixel, chosen by imm[0], not one channel of
      // four pixels.
      case SL_OP_ATTR: write(i->dest, from_floats(attribute(i->src[0], i->imm[0] & 3))); break;
      case SL_OP_TEX_T: {
        float coord[3] = {0, 0, 0};
        // imm[0] is the pixel, imm[1] the number of coordinates and imm[2] the unit. Each source
        // holds one coordinate for all four pixels, so imm = (2, 2, 1) takes lane 2 of the first
        // two sources and samples unit 1.
        for (int j = 0; j < i->imm[1] && j < 3; j++) coord[j] = f(read(i->src[j])[i->imm[0] & 3u]);
        fetched_.emplace_back(i->dest, from_floats(test_texel(i->imm[2], i->imm[1], coord)));
        break;
      }
      case SL_OP_RESULT: {
        int32_t n = output_number(i->dest);
        if (n < 0) {
          out_.unknown++;
          break;
        }
        // The source holds all four channels of pixel imm[0], so the program must have turned its
        // results back to pixel order by now. Pixels it never stores stay 0.
        out_.outputs[n][i->imm[0] & 3u] = floats(read(i->src[0]));
        break;
      }
      case SL_OP_KIL: {
        lanes4 a = read(i->src[0]);
        for (int k = 0; k < 4; k++) {
          // Lanes must be full masks; any other bit pattern counts as unknown and kills nothing. A
          // killed pixel stays killed, and the instructions after it still run.
          if (a[k] != 0 && a[k] != 0xffffffffu) out_.unknown++;
          if (a[k] == 0xffffffffu) out_.killed[k] = true;
        }
        break;
      }
      case SL_OP_SPILL: slots_[i->imm[0]] = read(i->src[0]); break;
      case SL_OP_UNSPILL: {
        auto it = slots_.find(i->imm[0]);
        write(i->dest, it == slots_.end() ? undefined() : it->second);
        break;
      }
      default:
        out_.unknown++;
        break;
    }
  }

  // Only a reference is kept, so the inputs must outlive the machine.
  const four_pixel_inputs &in_;
  std::map<int32_t, lanes4> regs_;
  std::map<int32_t, lanes4> slots_;
  // The destinations are pointers into the program, not copies.
  std::vector<std::pair<const sl_value_struct *, lanes4>> fetched_;
  four_pixel_run out_;
};

inline four_pixel_run run_four_pixel(const sl_program_struct *p, const four_pixel_inputs &in) {
  return four_pixel_machine(in).run(p);
}

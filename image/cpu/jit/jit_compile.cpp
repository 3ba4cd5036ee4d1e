// Compiling a fragment program to SSE machine code: the four-pixel form,
// its names, optimisation and register allocation, the constant block, the
// code and its executable mapping.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "image/compiler/assembly/name_alloc.h"
#include "image/compiler/ir/opcode.h"
#include "image/compiler/ir/register_tables.h"
#include "image/compiler/optimize.h"
#include "image/compiler/sse/sse_reg_alloc.h"
#include "image/compiler/sse/transpose_program.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/row_form.h"
#include "image/cpu/jit/tap_fold.h"
#include "image/cpu/jit/tap_sum.h"
#include "image/cpu/jit/texel_mix.h"
#include "image/cpu/cpu_features.h"
#include "image/engine/system_queries.h"
#include "toolkit/list.h"

namespace {

uint32_t count(x_list *l) { return l ? static_cast<uint32_t>(x_list_length(l)) : 0; }

// The kernel arguments the four-pixel program reads: one more than the
// highest argument number of its LOCAL loads and its constant list.
uint32_t locals_read(const sl_program_struct *four, const sl_program_values &lists) {
  uint32_t n = 0;
  for (x_list *l = four->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    if (i->opcode == SL_OP_LOCAL && i->imm[0] + 1u > n) n = i->imm[0] + 1u;
  }
  for (x_list *l = lists.params; l; l = l->next) {
    auto *v = static_cast<const sl_value_struct *>(l->data);
    if (v && sl_value_kind_of(v) == SL_VALUE_LOCAL && v->num >= 0 && static_cast<uint32_t>(v->num) + 1 > n)
      n = static_cast<uint32_t>(v->num) + 1;
  }
  return n;
}

// The highest kernel argument number the source reads, or -1.
int32_t highest_local(const sl_program_struct *source) {
  int32_t high = -1;
  for (x_list *l = source->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    for (const sl_value_struct *v : i->src) {
      const sl_value_struct *b = v ? sl_value_base(v) : nullptr;
      if (b && sl_value_kind_of(b) == SL_VALUE_LOCAL && b->num > high) high = b->num;
    }
  }
  return high;
}

// The attribute slot that the four-pixel program copies unchanged into the
// colour output, or -1: the program is four ATTR of one attribute (pixels 0
// to 3) and four RESULT into the colour output, the only output, each of
// pixel k writing the register that holds pixel k's read.
int32_t copied_attribute(const sl_program_struct *four, const fe_jit_program *p) {
  if (p->colour_output != 0 || p->output_count != 1) return -1;
  int32_t attribute = -1;
  int holds[16];  // per register: the pixel whose read it holds, or -1
  for (int &h : holds) h = -1;
  bool read[4] = {}, written[4] = {};
  int count = 0;
  for (x_list *l = four->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    if (i->opcode == SL_OP_NOP) continue;
    if (++count > 8 || i->imm[0] > 3) return -1;
    const int k = i->imm[0];
    if (i->opcode == SL_OP_ATTR) {
      const sl_value_struct *from = i->src[0];
      if (read[k] || !from || sl_value_kind_of(from) != SL_VALUE_ATTRIB_SLOT || !i->dest ||
          sl_value_kind_of(i->dest) != SL_VALUE_REG || i->dest->num < 0 || i->dest->num > 15 ||
          (attribute >= 0 && from->num != attribute))
        return -1;
      attribute = from->num;
      read[k] = true;
      holds[i->dest->num] = k;
    } else if (i->opcode == SL_OP_RESULT) {
      const sl_value_struct *r = i->src[0];
      if (written[k] || !i->dest || sl_value_kind_of(i->dest) != SL_VALUE_OUTPUT_SLOT || i->dest->num != 0 || !r ||
          sl_value_kind_of(r) != SL_VALUE_REG || r->num < 0 || r->num > 15 || holds[r->num] != k)
        return -1;
      written[k] = true;
    } else {
      return -1;
    }
  }
  if (count != 8) return -1;
  return attribute >= 0 && static_cast<uint32_t>(attribute) < p->attrib_count ? attribute : -1;
}

}  // namespace

bool fe_jit_source_supported_p(const sl_program_struct *program) {
  if (!program) return false;
  uint32_t length = 0;
  for (x_list *l = program->insns; l; l = l->next) {
    if (++length > FE_JIT_MAX_SOURCE_INSNS) return false;
    switch (static_cast<const sl_insn_struct *>(l->data)->opcode) {
      case SL_OP_LIT: case SL_OP_LIT_SAT: case SL_OP_EXP: case SL_OP_EXP_SAT: case SL_OP_LOG:
      case SL_OP_LOG_SAT: case SL_OP_TXB: case SL_OP_TXB_SAT: case SL_OP_TXP: case SL_OP_TXP_SAT:
        return false;
      default:
        break;
    }
  }
  // An argument number beyond one byte cannot be named by a LOCAL load.
  return highest_local(program) < static_cast<int32_t>(FE_JIT_MAX_LOCALS);
}

sl_program_struct *fe_jit_convert_program(const sl_program_struct *program, sl_program_values *lists) {
  *lists = sl_program_values{};
  if (!fe_system_has_vector_insns() || !fe_jit_source_supported_p(program)) return nullptr;
  sl_program_struct *four = sl_sse_transpose_program(program);
  if (!four) return nullptr;
  fe_jit_cancel_transposes(four);
  sl_program_name_alloc(four, lists);
  sl_program_optimize(four);
  fe_jit_sink_attribute_reads(four);
  if (!sl_sse_reg_alloc(four, SL_SSE_REGISTER_COUNT) || four->count > FE_JIT_MAX_SPILL_SLOTS) {
    sl_program_free(four);
    sl_program_values_free(lists);
    return nullptr;
  }
  return four;
}

bool fe_jit_emit_data(fe_jit_program *p) {
  size_t attribs_at = FE_JIT_CONST_OFFSET + 16 * size_t{p->const_count};
  size_t size = (attribs_at + 8 * size_t{p->attrib_count} + 15) / 16 * 16;
  auto *block = static_cast<uint8_t *>(std::aligned_alloc(16, size));
  if (!block) return false;
  std::memset(block, 0, size);
  auto put4 = [&](size_t at, uint32_t w) {
    for (int k = 0; k < 4; k++) std::memcpy(block + at + 4 * k, &w, 4);
  };
  put4(0, 0x3C23D70A);
  put4(16, 0x80000000u);
  put4(32, 0x7FFFFFFFu);
  size_t at = FE_JIT_CONST_OFFSET;
  for (x_list *l = p->lists.params; l; l = l->next, at += 16) {
    auto *v = static_cast<const sl_value_struct *>(l->data);
    uint32_t kind = v ? sl_value_kind_of(v) : SL_VALUE_UNDEF;
    if (kind == SL_VALUE_FLOAT4) {
      std::memcpy(block + at, v->f4, 16);
    } else if (kind == SL_VALUE_UINT4) {
      std::memcpy(block + at, v->u4, 16);
    } else if (kind == SL_VALUE_FLOAT) {
      uint32_t w;
      std::memcpy(&w, &v->f, 4);
      put4(at, w);
    } else {
      if (kind != SL_VALUE_LOCAL) std::fprintf(stderr, "warning: can't handle sse constant of type `%s'\n", sl_value_type_name(kind));
      std::memset(block + at, 0xFE, 16);
    }
  }
  p->constants = block;
  for (x_list *l = p->lists.attribs; l; l = l->next, attribs_at += 8) {
    auto *v = static_cast<const sl_value_struct *>(l->data);
    fe_jit_attrib_desc d{0, -1};
    if (v && sl_value_kind_of(v) == SL_VALUE_TEXREF) {
      // A reference to a unit the renderers do not have would leave its
      // buffer pointer unset: such programs are refused.
      if (v->tex.unit >= FE_FRAGMENT_TEXTURE_UNITS) return false;
      d.number = v->tex.target;
      d.unit = static_cast<int32_t>(v->tex.unit);
    } else if (v) {
      d.number = static_cast<uint32_t>(v->num);
    }
    std::memcpy(block + attribs_at, &d, 8);
  }
  // Scratch layout: sampler states, arguments, argument splats, pointers,
  // buffers, outputs.
  size_t after_locals = FE_JIT_LOCALS_OFFSET + 16 * size_t{p->locals};
  p->params_offset = after_locals;
  p->splats_offset = 0;
  if (p->splat_block) {
    p->splats_offset = after_locals;
    p->params_offset = after_locals + 128 * size_t{p->locals};
  }
  p->buffers_offset = (p->params_offset + 8 * size_t{p->attrib_count} + 15) / 16 * 16;
  p->outputs_offset = p->buffers_offset + 16 * size_t{FE_JIT_CHUNK} * p->attrib_count;
  p->scratch_size = p->outputs_offset + 16 * size_t{FE_JIT_CHUNK} * p->output_count;
  return true;
}

fe_jit_program *fe_jit_compile_fragment_program(const sl_program_struct *program, const sl_kernel_struct *kernel,
                                                uint32_t locals) {
  return fe_jit_compile_fragment_program_as(program, kernel, locals, fe_cpu_has_avx2());
}

fe_jit_program *fe_jit_compile_fragment_program_as(const sl_program_struct *program, const sl_kernel_struct *,
                                                   uint32_t locals, bool wide) {
  sl_program_values lists;
  sl_program_struct *four = fe_jit_convert_program(program, &lists);
  if (!four) return nullptr;
  auto *p = new (std::nothrow) fe_jit_program{};
  if (!p) {
    sl_program_free(four);
    sl_program_values_free(&lists);
    return nullptr;
  }
  p->header.render = jit_program_renderer;
  p->header.free = jit_program_free;
  p->lists = lists;
  p->attrib_count = count(lists.attribs);
  p->const_count = count(lists.params);
  p->output_count = count(lists.outputs);
  p->pixels_per_vector = four->pixels_per_vector ? four->pixels_per_vector : 4;
  p->spill_slots = four->count;
  uint32_t read = locals_read(four, lists);
  p->locals = read > locals ? read : locals;
  p->colour_output = -1;
  // Code that splats a register may splat a kernel argument: the render
  // call then writes the arguments' splats (fe_jit_plan_body).
  for (x_list *l = four->insns; l && p->locals; l = l->next)
    if (static_cast<const sl_insn_struct *>(l->data)->opcode == SL_OP_SPLAT) p->splat_block = true;
  int32_t position = 0;
  for (x_list *l = lists.outputs; l; l = l->next, position++) {
    auto *v = static_cast<const sl_value_struct *>(l->data);
    if (v && sl_value_kind_of(v) == SL_VALUE_OUTPUT && v->num == SL_OUTPUT_COLOR && p->colour_output < 0)
      p->colour_output = position;
  }
  p->colour_attribute = copied_attribute(four, p);
  bool ok = p->locals <= FE_JIT_MAX_LOCALS && p->attrib_count <= FE_JIT_MAX_ATTRIBS && p->pixels_per_vector == 4 &&
            fe_jit_emit_data(p);
  fe_jit::CodeStream stream;
  // The wide form where the generator can write it, else the four-pixel
  // form.
  p->wide = wide;
  p->group_pixels = wide ? 8 : 4;
  bool emitted = ok && fe_jit_emit_code(p, four, stream);
  if (ok && !emitted && wide) {
    p->wide = false;
    p->group_pixels = 4;
    stream = fe_jit::CodeStream();
    emitted = fe_jit_emit_code(p, four, stream);
  }
  ok = ok && emitted;
  sl_program_free(four);
  if (ok) {
    p->code = fe_jit::exec_memory_make(stream.bytes().data(), stream.size());
    ok = p->code.start != nullptr;
  }
  if (!ok) {
    jit_program_free(p);
    return nullptr;
  }
  p->entry = reinterpret_cast<fe_jit_code_fn>(p->code.start);
  // A tap sum also keeps its taps and terms for the fused loop.
  fe_jit_tap_sum sum;
  if (fe_jit_match_tap_sum(program, &sum) && fe_jit_tap_sum_order(&sum, p)) p->tap_sum = new (std::nothrow) fe_jit_tap_sum(sum);
  // A tap fold keeps its taps for its fused loop.
  fe_jit_tap_fold fold;
  if (fe_jit_match_tap_fold(program, &fold) && fe_jit_tap_fold_attributes(&fold, p))
    p->tap_fold = new (std::nothrow) fe_jit_tap_fold(fold);
  // A texel mix keeps its taps and weights for its fused loop.
  fe_jit_texel_mix mix;
  if (fe_jit_match_texel_mix(program, &mix) && fe_jit_texel_mix_attributes(&mix, p))
    p->texel_mix = new (std::nothrow) fe_jit_texel_mix(mix);
  return p;
}

void jit_program_free(void *program) {
  auto *p = static_cast<fe_jit_program *>(program);
  if (!p) return;
  std::free(p->constants);
  delete p->tap_sum;
  delete p->tap_fold;
  delete p->texel_mix;
  fe_jit::exec_memory_free(p->code);
  sl_program_values_free(&p->lists);
  delete p;
}

// The machine code of a four-pixel program: the frame, the control word,
// the loops over the rows of a section, the chunks of a row and the groups
// of four pixels of a chunk, and the body.
#include <cstddef>
#include <utility>
#include <vector>

#include "image/compiler/ir/opcode.h"
#include "image/cpu/jit/body_plan.h"
#include "image/cpu/jit/jit_program.h"
#include "toolkit/list.h"

using namespace fe_jit;

namespace {

// Frame (rbp-based): saved rbx, the caller's and the code's control words,
// the span and runtime records, the fragment state, the current column,
// row and end row, the row's first and end column, the chunk's pixel count
// and 16 x that count; spill slot s below.
constexpr int32_t kSavedRbx = -0x50;
constexpr int32_t kCallerCsr = -0x48;
constexpr int32_t kCodeCsr = -0x44;
constexpr int32_t kSpan = -0x40;
constexpr int32_t kRuntime = -0x38;
constexpr int32_t kState = -0x30;
constexpr int32_t kX = -0x24;
constexpr int32_t kRow = -0x20;
constexpr int32_t kEndRow = -0x1C;
constexpr int32_t kFirstX = -0x18;
constexpr int32_t kEndX = -0x14;
constexpr int32_t kCount = -0x10;
constexpr int32_t kBytes = -0x0C;

constexpr int32_t field(size_t offset) { return static_cast<int32_t>(offset); }
constexpr int32_t kRtConstants = field(offsetof(fe_jit_runtime, constants));
constexpr int32_t kRtScratch = field(offsetof(fe_jit_runtime, scratch));
constexpr int32_t kRtAdvance = field(offsetof(fe_jit_runtime, advance));
constexpr int32_t kRtAttribs = field(offsetof(fe_jit_runtime, attribs));
constexpr int32_t kRtWriter = field(offsetof(fe_jit_runtime, writer));
constexpr int32_t kRtX0 = field(offsetof(fe_jit_runtime, x0));
constexpr int32_t kRtX1 = field(offsetof(fe_jit_runtime, x1));
constexpr int32_t kRtSampleChunk = field(offsetof(fe_jit_runtime, sample_chunk));
constexpr int32_t kSpanEndRow = field(offsetof(fe_span, end_row));
constexpr int32_t kSpanRow = field(offsetof(fe_span, row));
constexpr int32_t kSpanLeftX = field(offsetof(fe_span, left_x));
constexpr int32_t kSpanRightX = field(offsetof(fe_span, right_x));
constexpr int32_t kSpanLeftPixel = field(offsetof(fe_span, left_pixel));
constexpr int32_t kSpanRightPixel = field(offsetof(fe_span, right_pixel));
constexpr int32_t kStateCancel = field(offsetof(fe_fragment_state, cancel));

// rdi = scratch block, rsi = constant block, from the runtime record.
void load_blocks(CodeStream &s) {
  s.mov_load64(RSI, Mem{RBP, false, kRuntime});
  s.mov_load64(RDI, Mem{RSI, false, kRtScratch});
  s.mov_load64(RSI, Mem{RSI, false, kRtConstants});
}

// Spill slots hold one vector register: 16 bytes, or 32 in the wide form.
int32_t slot_bytes(const fe_jit_program *p) { return p->wide ? 32 : 16; }
int32_t spill_disp(const fe_jit_program *p, int32_t slot) { return -slot_bytes(p) * (slot + 1) - 80; }

class BodyEmitter {
 public:
  BodyEmitter(const fe_jit_program *p, CodeStream &s) : p_(p), s_(s), wide_(p->wide) {}

  // The instruction as its step of the plan has it.
  bool insn(const sl_insn_struct *i, const fe_jit_body_step &step, const sl_insn_struct *previous);
  bool texture(const sl_insn_struct *const group[4]);
  // The coordinates of a two-dimensional read stored into the output at
  // disp (x, then y), for the chunk sampler to read there.
  bool chunk_coordinates(const sl_insn_struct *const group[4], int32_t disp);

 private:
  bool reg_of(const sl_value_struct *v, uint8_t *r) {
    if (!v || sl_value_kind_of(v) != SL_VALUE_REG || v->num < 0 || v->num > 15) return false;
    *r = static_cast<uint8_t>(v->num);
    return true;
  }
  // A register, a kernel argument or a constant of the constant list.
  bool operand(const sl_value_struct *v, Operand *o) {
    if (!v) return false;
    uint8_t r;
    if (reg_of(v, &r)) {
      *o = xmm(r);
      return true;
    }
    return fe_jit_slot_operand(p_, v, o);
  }
  // Source k of the instruction: the planned memory when it was folded.
  bool source(const sl_insn_struct *i, int k, Operand *o) {
    if (step_->folded == k) {
      *o = step_->memory;
      return true;
    }
    return operand(i->src[k], o);
  }
  bool slot_of(const sl_value_struct *v, int32_t *slot) {
    if (!v || sl_value_kind_of(v) != SL_VALUE_VIRTREG || v->num < 0 ||
        static_cast<uint32_t>(v->num) >= p_->spill_slots)
      return false;
    *slot = v->num;
    return true;
  }
  // d = first operand (when it is not d already), then d op= second.
  bool binary(const sl_insn_struct *i, bool p66, uint8_t op, int imm = -1) {
    uint8_t d;
    Operand a, b;
    if (!reg_of(i->dest, &d) || !source(i, 0, &a) || !source(i, 1, &b)) return false;
    // A commutative operation whose first operand was folded: the memory
    // goes second (the plan folds the first only for those).
    if (step_->folded == 0) std::swap(a, b);
    if (wide_) {
      // Three operands; memory only as planned (32 bytes of splats), since
      // the constant block holds 16 bytes a constant.
      if (step_->first >= 0) a = xmm(static_cast<uint8_t>(step_->first));
      if (a.memory || (b.memory && step_->folded < 0)) return false;
      s_.vex(p66 ? 1 : 0, 1, true, op, d, a.reg, b, imm);
      return true;
    }
    if (a.memory || a.reg != d) {
      if (!b.memory && b.reg == d) return false;  // the move would overwrite the second operand
      s_.sse(false, 0x28, d, a);
    }
    s_.sse(p66, op, d, b, imm);
    return true;
  }
  bool unary(const sl_insn_struct *i, bool p66, uint8_t op, int imm = -1) {
    uint8_t d;
    Operand a;
    if (!reg_of(i->dest, &d) || !source(i, 0, &a)) return false;
    if (wide_) {
      if (a.memory && step_->folded < 0) return false;
      // A move from memory is the unaligned load.
      s_.vex(p66 ? 1 : 0, 1, true, op == 0x28 && a.memory ? 0x10 : op, d, 0, a, imm);
      return true;
    }
    s_.sse(p66, op, d, a, imm);
    return true;
  }
  bool shift(const sl_insn_struct *i, uint8_t ext) {
    uint8_t d;
    Operand a;
    if (!reg_of(i->dest, &d) || !source(i, 0, &a)) return false;
    if (wide_) {
      if (a.memory && step_->folded < 0) return false;
      s_.vex(1, 1, true, 0x72, ext, d, a, i->imm[0]);
      return true;
    }
    if (a.memory || a.reg != d) s_.sse(false, 0x28, d, a);
    s_.shift_imm(ext, d, i->imm[0]);
    return true;
  }

  const fe_jit_program *p_;
  CodeStream &s_;
  const fe_jit_body_step *step_ = nullptr;
  bool wide_;
  // Loads and stores of whole registers; the wide form's 16-byte sources
  // (constants, arguments) fill both halves.
  void load(uint8_t d, const Operand &m) {
    if (wide_)
      s_.vex(0, 1, true, 0x10, d, 0, m);
    else
      s_.sse(false, 0x28, d, m);
  }
  void load16(uint8_t d, const Operand &m) {
    if (wide_)
      s_.vex(1, 2, true, 0x1A, d, 0, m);  // vbroadcastf128
    else
      s_.sse(false, 0x28, d, m);
  }
  void store(uint8_t r, const Operand &m) {
    if (wide_)
      s_.vex(0, 1, true, 0x11, r, 0, m);
    else
      s_.sse(false, 0x29, r, m);
  }
};

bool BodyEmitter::insn(const sl_insn_struct *i, const fe_jit_body_step &step, const sl_insn_struct *previous) {
  uint8_t d;
  step_ = &step;
  if (step.skip) return true;
  if (step.from_memory) {
    // A load, or a SPLAT of an argument read from its splat.
    if (!reg_of(i->dest, &d)) return false;
    if (i->opcode == SL_OP_SPLAT)
      load(d, step.memory);
    else
      load16(d, step.memory);
    return true;
  }
  switch (i->opcode) {
    case SL_OP_NOP:
    case SL_OP_KIL:  // the interpreter discards no pixel either
      return true;
    case SL_OP_CONST: {
      Operand a;
      if (!reg_of(i->dest, &d) || !operand(i->src[0], &a)) return false;
      if (a.memory)
        load16(d, a);
      else
        return unary(i, false, 0x28);
      return true;
    }
    case SL_OP_LOCAL:
      if (!reg_of(i->dest, &d) || i->imm[0] >= p_->locals) return false;
      load16(d, mem(RDI, static_cast<int32_t>(FE_JIT_LOCALS_OFFSET) + 16 * i->imm[0]));
      return true;
    case SL_OP_ATTR: {
      const sl_value_struct *a = i->src[0];
      if (!reg_of(i->dest, &d) || !a || sl_value_kind_of(a) != SL_VALUE_ATTRIB_SLOT || a->num < 0 ||
          static_cast<uint32_t>(a->num) >= p_->attrib_count || i->imm[0] > 3)
        return false;
      bool same = previous && previous->opcode == SL_OP_ATTR && previous->src[0] &&
                  sl_value_kind_of(previous->src[0]) == SL_VALUE_ATTRIB_SLOT && previous->src[0]->num == a->num;
      if (!same) s_.mov_load64(RAX, Mem{RDI, false, static_cast<int32_t>(p_->params_offset) + 8 * a->num});
      // Register k holds pixel k of the group of four, or pixels 2k and
      // 2k + 1 (its two halves) of the group of eight.
      load(d, mem(RAX, slot_bytes(p_) * i->imm[0], true));
      return true;
    }
    case SL_OP_RESULT: {
      const sl_value_struct *o = i->dest;
      uint8_t r;
      if (!o || sl_value_kind_of(o) != SL_VALUE_OUTPUT_SLOT || o->num < 0 ||
          static_cast<uint32_t>(o->num) >= p_->output_count || i->imm[0] > 3 || !reg_of(i->src[0], &r))
        return false;
      int32_t disp = static_cast<int32_t>(p_->outputs_offset) + 16 * 512 * o->num + slot_bytes(p_) * i->imm[0];
      store(r, mem(RDI, disp, true));
      return true;
    }
    case SL_OP_SPILL: {
      uint8_t r;
      if (!reg_of(i->src[0], &r) || i->imm[0] >= p_->spill_slots) return false;
      store(r, mem(RBP, spill_disp(p_, i->imm[0])));
      return true;
    }
    case SL_OP_UNSPILL:
      if (!reg_of(i->dest, &d) || i->imm[0] >= p_->spill_slots) return false;
      load(d, mem(RBP, spill_disp(p_, i->imm[0])));
      return true;
    case SL_OP_ADD: return binary(i, false, 0x58);
    case SL_OP_SUB: return binary(i, false, 0x5C);
    case SL_OP_MUL: return binary(i, false, 0x59);
    case SL_OP_MIN: return binary(i, false, 0x5D);
    case SL_OP_MAX: return binary(i, false, 0x5F);
    case SL_OP_AND: return binary(i, false, 0x54);
    case SL_OP_ANDC: return binary(i, false, 0x55);
    case SL_OP_OR: return binary(i, false, 0x56);
    case SL_OP_XOR: return binary(i, true, 0xEF);
    case SL_OP_CMPGT: return binary(i, false, 0xC2, 6);
    case SL_OP_CMPGE: return binary(i, false, 0xC2, 5);
    case SL_OP_CMPEQ: return binary(i, false, 0xC2, 0);
    case SL_OP_MRGH: return binary(i, true, 0x6A);
    case SL_OP_MRGL: return binary(i, true, 0x62);
    case SL_OP_MOV: return unary(i, false, 0x28);
    case SL_OP_RCP: return unary(i, false, 0x53);
    case SL_OP_RSQ: return unary(i, false, 0x52);
    case SL_OP_CTS: return unary(i, true, 0x5B);
    case SL_OP_CTF: return unary(i, false, 0x5B);
    case SL_OP_SPLAT: return unary(i, true, 0x70, 0x55 * (i->imm[0] & 3));
    case SL_OP_ZERO:
      if (!reg_of(i->dest, &d)) return false;
      if (wide_)
        s_.vex(0, 1, true, 0x57, d, d, xmm(d));  // vxorps
      else
        s_.sse(true, 0xEF, d, xmm(d));
      return true;
    case SL_OP_SLWI: return shift(i, 6);
    case SL_OP_SRWI: return shift(i, 2);
    default:
      return false;
  }
}

// Four TEX_T of one unit and dimension count, pixels 0 to 3: the result
// slots' addresses in rsi, rdx, rcx, r8, the coordinates in xmm0 to xmm2,
// the unit's sampler state in rdi, and a call of its routine.
bool BodyEmitter::texture(const sl_insn_struct *const group[4]) {
  static const uint8_t result_regs[4] = {RSI, RDX, RCX, R8};
  int dims = group[0]->imm[1];
  int unit = group[0]->imm[2];
  if (dims < 1 || dims > 3 || unit >= FE_FRAGMENT_TEXTURE_UNITS) return false;
  int32_t slots[4], coords[3];
  for (int k = 0; k < 4; k++) {
    const sl_insn_struct *t = group[k];
    if (t->opcode != SL_OP_TEX_T || t->imm[0] != k || t->imm[1] != dims || t->imm[2] != unit) return false;
    if (!slot_of(t->dest, &slots[k])) return false;
    if (k < dims && !slot_of(t->src[k], &coords[k])) return false;
  }
  // The wide form of a two-dimensional read calls the unit's eight-pixel
  // routine where it has one: the coordinates go into the first two result
  // slots, which receive the texels with the others.
  Label four, done;
  if (wide_ && dims == 2) {
    s_.lea(RDI, Mem{RDI, false, static_cast<int32_t>(sizeof(fe_jit_sampler_state)) * unit});
    s_.mov_load64(RAX, Mem{RDI, false, static_cast<int32_t>(offsetof(fe_jit_sampler_state, routine8))});
    s_.test_r64(RAX);
    s_.jcc(CodeStream::Z, four);
    for (int k = 0; k < 2; k++) s_.vex(0, 1, true, 0x10, static_cast<uint8_t>(k), 0, mem(RBP, spill_disp(p_, coords[k])));
    for (int k = 0; k < 2; k++) s_.vex(0, 1, true, 0x11, static_cast<uint8_t>(k), 0, mem(RBP, spill_disp(p_, slots[k])));
    for (int k = 0; k < 4; k++) s_.lea(result_regs[k], Mem{RBP, false, spill_disp(p_, slots[k])});
    s_.call_rax();
    load_blocks(s_);
    s_.jmp(done);
    s_.set(four);
    load_blocks(s_);
  }
  // Else the wide form calls the routine once for each half: the
  // coordinates of pixels 0, 2, 4, 6 and then 1, 3, 5, 7, whose texels go
  // to the halves of the result slots.
  for (int half = 0; half < (wide_ ? 2 : 1); half++) {
    for (int k = 0; k < 4; k++) {
      s_.lea(result_regs[k], Mem{RBP, false, spill_disp(p_, slots[k]) + 16 * half});
      if (k >= dims) continue;
      const Operand from = mem(RBP, spill_disp(p_, coords[k]) + 16 * half);
      if (wide_)
        s_.vex(0, 1, false, 0x10, static_cast<uint8_t>(k), 0, from);
      else
        s_.sse(false, 0x28, static_cast<uint8_t>(k), from);
    }
    // The routines are compiled for the base instruction set.
    if (wide_) s_.vzeroupper();
    s_.lea(RDI, Mem{RDI, false, static_cast<int32_t>(sizeof(fe_jit_sampler_state)) * unit});
    s_.mov_load64(RAX, Mem{RDI, false, 0});
    s_.call_rax();
    load_blocks(s_);
  }
  if (wide_ && dims == 2) s_.set(done);
  return true;
}

bool BodyEmitter::chunk_coordinates(const sl_insn_struct *const group[4], int32_t disp) {
  for (int k = 0; k < 2; k++) {
    int32_t coord;
    if (!slot_of(group[k]->src[k], &coord)) return false;
    s_.vex(0, 1, true, 0x10, static_cast<uint8_t>(k), 0, mem(RBP, spill_disp(p_, coord)));
    store(static_cast<uint8_t>(k), mem(RDI, disp + 32 * k, true));
  }
  return true;
}

// The last read of a wide body that the chunk sampler can take: a
// two-dimensional read whose four colour lanes, and nothing else, follow
// it into the lanes of one output (unspilled and stored as they are).
struct ChunkRead {
  size_t at;         // the read's first instruction
  uint32_t unit;
  int32_t disp;      // the output's displacement in the scratch block
};

bool chunk_read(const fe_jit_program *p, const std::vector<const sl_insn_struct *> &insns, ChunkRead *out) {
  if (!p->wide) return false;
  size_t at = insns.size();
  for (size_t n = 0; n < insns.size(); n++)
    if (insns[n]->opcode == SL_OP_TEX_T) at = n;
  if (at == insns.size() || at < 3) return false;
  at -= 3;
  int32_t lane_slot[4];
  for (int k = 0; k < 4; k++) {
    const sl_insn_struct *t = insns[at + k];
    if (t->opcode != SL_OP_TEX_T || t->imm[0] != k || t->imm[1] != 2 || t->imm[2] != insns[at]->imm[2] || !t->dest ||
        sl_value_kind_of(t->dest) != SL_VALUE_VIRTREG)
      return false;
    lane_slot[k] = t->dest->num;
  }
  // Registers and the slot each holds; lanes stored and their output.
  int32_t held[16];
  for (int32_t &h : held) h = -1;
  bool stored[4] = {false, false, false, false};
  int32_t output = -1;
  for (size_t n = at + 4; n < insns.size(); n++) {
    const sl_insn_struct *i = insns[n];
    if (i->opcode == SL_OP_NOP) continue;
    const sl_value_struct *r = i->opcode == SL_OP_UNSPILL ? i->dest : i->src[0];
    if (!r || sl_value_kind_of(r) != SL_VALUE_REG || r->num < 0 || r->num > 15) return false;
    if (i->opcode == SL_OP_UNSPILL) {
      held[r->num] = i->imm[0];
      continue;
    }
    const sl_value_struct *o = i->dest;
    const int k = i->imm[0];
    if (i->opcode != SL_OP_RESULT || !o || sl_value_kind_of(o) != SL_VALUE_OUTPUT_SLOT || o->num < 0 ||
        static_cast<uint32_t>(o->num) >= p->output_count || k > 3 || stored[k] || held[r->num] != lane_slot[k] ||
        (output >= 0 && o->num != output))
      return false;
    stored[k] = true;
    output = o->num;
  }
  if (!stored[0] || !stored[1] || !stored[2] || !stored[3]) return false;
  out->at = at;
  out->unit = insns[at]->imm[2];
  out->disp = static_cast<int32_t>(p->outputs_offset) + 16 * static_cast<int32_t>(FE_JIT_CHUNK) * output;
  return out->unit < FE_FRAGMENT_TEXTURE_UNITS;
}

// The body's instructions from 0 to end, reads included.
bool emit_insns(BodyEmitter &body, const std::vector<fe_jit_body_step> &plan,
                const std::vector<const sl_insn_struct *> &insns, size_t end) {
  const sl_insn_struct *previous = nullptr;
  for (size_t n = 0; n < end; n++) {
    const sl_insn_struct *i = insns[n];
    if (i->opcode == SL_OP_TEX_T) {
      if (n + 4 > end || !body.texture(&insns[n])) return false;
      n += 3;
      previous = nullptr;
      continue;
    }
    if (i->opcode == SL_OP_NOP) continue;
    if (!body.insn(i, plan[n], previous)) return false;
    previous = i;
  }
  return true;
}

// The loop over the groups of four (or eight) pixels of a chunk, under the
// code's control word (the caller's comes back after it). A wide body that
// ends in a read the chunk sampler can take has a second loop, run when
// the runtime record holds the sampler: the body up to that read, which
// stores the read's coordinates into the output, and then one call of the
// sampler for the chunk.
bool emit_body(const fe_jit_program *p, const std::vector<const sl_insn_struct *> &insns, CodeStream &s) {
  load_blocks(s);
  s.ldmxcsr(Mem{RBP, false, kCodeCsr});
  BodyEmitter body(p, s);
  const std::vector<fe_jit_body_step> plan = fe_jit_plan_body(p, insns);
  const auto step = 16 * static_cast<int32_t>(p->group_pixels);

  ChunkRead read{};
  Label groups, finished;
  if (chunk_read(p, insns, &read)) {
    Label test, top;
    s.mov_load64(RAX, Mem{RBP, false, kRuntime});
    s.mov_load64(RAX, Mem{RAX, false, kRtSampleChunk});
    s.test_r64(RAX);
    s.jcc(CodeStream::Z, groups);
    s.xor_ebx_ebx();
    s.jmp(test);
    s.align16();
    s.set(top);
    if (!emit_insns(body, plan, insns, read.at) || !body.chunk_coordinates(&insns[read.at], read.disp)) return false;
    s.add_ebx_imm(step);
    s.set(test);
    s.cmp_ebx_mem(Mem{RBP, false, kBytes});
    s.jl(top);
    s.mov_load64(RSI, Mem{RBP, false, kRuntime});
    s.mov_load64(RAX, Mem{RSI, false, kRtSampleChunk});
    s.mov_load64(RDI, Mem{RSI, false, kRtScratch});
    s.lea(RSI, Mem{RDI, false, read.disp});
    s.lea(RDI, Mem{RDI, false, static_cast<int32_t>(sizeof(fe_jit_sampler_state) * read.unit)});
    s.op_r32_mem(0x8B, RDX, Mem{RBP, false, kBytes});
    s.call_rax();
    s.jmp(finished);
  }

  Label test, top;
  s.set(groups);
  s.xor_ebx_ebx();
  s.jmp(test);
  s.align16();
  s.set(top);
  if (!emit_insns(body, plan, insns, insns.size())) return false;
  s.add_ebx_imm(step);
  s.set(test);
  s.cmp_ebx_mem(Mem{RBP, false, kBytes});
  s.jl(top);
  s.set(finished);
  if (p->wide) s.vzeroupper();
  s.ldmxcsr(Mem{RBP, false, kCallerCsr});
  return true;
}

}  // namespace

bool fe_jit_emit_code(const fe_jit_program *p, const sl_program_struct *four, CodeStream &s) {
  std::vector<const sl_insn_struct *> insns;
  for (x_list *l = four->insns; l; l = l->next) insns.push_back(static_cast<const sl_insn_struct *>(l->data));

  // Prologue. Entry rsp is 8 below a multiple of 16; after the push and a
  // frame of a multiple of 16 bytes, calls from the code see it aligned.
  s.push(RBP);
  s.mov_rr64(RBP, RSP);
  s.sub_rsp(static_cast<uint32_t>(slot_bytes(p)) * p->spill_slots + 96);
  s.mov_store64(Mem{RBP, false, kSavedRbx}, RBX);
  s.stmxcsr(Mem{RBP, false, kCallerCsr});
  s.mov_load32(RAX, Mem{RBP, false, kCallerCsr});
  s.and_eax_imm(0xFFFF003F);
  s.or_eax_imm(0xBFC0);
  s.mov_store32(Mem{RBP, false, kCodeCsr}, RAX);
  s.mov_store64(Mem{RBP, false, kSpan}, RDI);
  s.mov_store64(Mem{RBP, false, kRuntime}, RSI);
  s.mov_load64(RAX, Mem{RSI, false, 0});
  s.mov_store64(Mem{RBP, false, kState}, RAX);
  // Rows from the span record's current row to its end row.
  Label row_head, chunk_head, next_row, exit;
  s.op_r32_mem(0x8B, RAX, Mem{RDI, false, kSpanRow});
  s.mov_store32(Mem{RBP, false, kRow}, RAX);
  s.op_r32_mem(0x8B, RCX, Mem{RDI, false, kSpanEndRow});
  s.mov_store32(Mem{RBP, false, kEndRow}, RCX);
  s.op_r32_mem(0x3B, RAX, Mem{RBP, false, kEndRow});
  s.jcc(CodeStream::GE, exit);

  s.align16();
  s.set(row_head);
  // Stop once the state's cancel flag is set.
  s.mov_load64(RAX, Mem{RBP, false, kState});
  s.mov_load64(RAX, Mem{RAX, false, kStateCancel});
  Label not_cancelled;
  s.test_r64(RAX);
  s.jcc(CodeStream::Z, not_cancelled);
  s.op_r32_mem(0x8B, RAX, Mem{RAX, false, 0});
  s.test_r32(RAX);
  s.jcc(CodeStream::NZ, exit);
  s.set(not_cancelled);
  // Rows whose edges are closer than 0.01 pixel (or not ordered) draw
  // nothing.
  s.mov_load64(RDI, Mem{RBP, false, kSpan});
  s.mov_load64(RSI, Mem{RBP, false, kRuntime});
  s.mov_load64(RAX, Mem{RSI, false, kRtConstants});
  s.sse_ss(0x10, 0, mem(RDI, kSpanRightX));
  s.sse_ss(0x5C, 0, mem(RDI, kSpanLeftX));
  s.sse(false, 0x54, 0, mem(RAX, 32));
  s.sse(false, 0x2F, 0, mem(RAX, 0));  // comiss
  s.jcc(CodeStream::B, next_row);
  // The row's pixels, each clamped into [x0, x1].
  for (auto [from, to] : {std::pair{kSpanLeftPixel, kFirstX}, std::pair{kSpanRightPixel, kEndX}}) {
    s.op_r32_mem(0x8B, RAX, Mem{RDI, false, from});
    s.op_r32_mem(0x3B, RAX, Mem{RSI, false, kRtX0});
    s.op_r32_mem(0x0F4C, RAX, Mem{RSI, false, kRtX0});
    s.op_r32_mem(0x3B, RAX, Mem{RSI, false, kRtX1});
    s.op_r32_mem(0x0F4F, RAX, Mem{RSI, false, kRtX1});
    s.mov_store32(Mem{RBP, false, to}, RAX);
  }
  s.op_r32_mem(0x3B, RAX, Mem{RBP, false, kFirstX});
  s.jcc(CodeStream::LE, next_row);
  s.op_r32_mem(0x8B, RAX, Mem{RBP, false, kFirstX});
  s.mov_store32(Mem{RBP, false, kX}, RAX);

  s.align16();
  s.set(chunk_head);
  // n = min(end x - current x, 512).
  s.op_r32_mem(0x8B, RAX, Mem{RBP, false, kEndX});
  s.op_r32_mem(0x2B, RAX, Mem{RBP, false, kX});
  s.mov_r32_imm(RCX, FE_JIT_CHUNK);
  s.cmp_r32_imm(RAX, FE_JIT_CHUNK);
  s.cmovg_r32(RAX, RCX);
  s.mov_store32(Mem{RBP, false, kCount}, RAX);
  s.shl_r32(RAX, 4);
  s.mov_store32(Mem{RBP, false, kBytes}, RAX);
  if (p->attrib_count) {
    s.mov_load64(RDI, Mem{RBP, false, kRuntime});
    s.mov_load64(RSI, Mem{RBP, false, kSpan});
    s.op_r32_mem(0x8B, RDX, Mem{RBP, false, kCount});
    s.op_r32_mem(0x8B, RCX, Mem{RBP, false, kX});
    s.mov_load64(RAX, Mem{RDI, false, kRtAttribs});
    s.call_rax();
  }
  // A program that only copies an attribute into the colour runs no body
  // (the writer reads the attribute's buffer).
  if (p->colour_attribute < 0 && !emit_body(p, insns, s)) return false;
  if (p->colour_output >= 0) {
    s.mov_load64(RDI, Mem{RBP, false, kRuntime});
    s.op_r32_mem(0x8B, RSI, Mem{RBP, false, kCount});
    s.op_r32_mem(0x8B, RDX, Mem{RBP, false, kX});
    s.op_r32_mem(0x8B, RCX, Mem{RBP, false, kRow});
    s.mov_load64(RAX, Mem{RDI, false, kRtWriter});
    s.call_rax();
  }
  // Next chunk while pixels remain: end x - current x > 512 (the bounds
  // are held so that neither the difference nor the step overflows).
  s.op_r32_mem(0x8B, RAX, Mem{RBP, false, kEndX});
  s.op_r32_mem(0x2B, RAX, Mem{RBP, false, kX});
  s.cmp_r32_imm(RAX, FE_JIT_CHUNK);
  Label row_done;
  s.jcc(CodeStream::LE, row_done);
  s.op_r32_mem(0x8B, RAX, Mem{RBP, false, kX});
  s.add_r32_imm(RAX, FE_JIT_CHUNK);
  s.mov_store32(Mem{RBP, false, kX}, RAX);
  s.jmp(chunk_head);
  s.set(row_done);

  s.set(next_row);
  s.op_r32_mem(0x8B, RSI, Mem{RBP, false, kRow});
  s.add_r32_imm(RSI, 1);
  s.mov_store32(Mem{RBP, false, kRow}, RSI);
  s.mov_load64(RDI, Mem{RBP, false, kSpan});
  s.mov_load64(RAX, Mem{RBP, false, kRuntime});
  s.mov_load64(RAX, Mem{RAX, false, kRtAdvance});
  s.call_rax();
  s.op_r32_mem(0x8B, RAX, Mem{RBP, false, kRow});
  s.op_r32_mem(0x3B, RAX, Mem{RBP, false, kEndRow});
  s.jl(row_head);

  s.set(exit);
  s.mov_load64(RBX, Mem{RBP, false, kSavedRbx});
  s.mov_rr64(RSP, RBP);
  s.pop(RBP);
  s.ret();
  return true;
}

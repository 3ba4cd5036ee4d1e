// The machine code of a four-pixel program: the frame, the control word,
// the loop over the groups of four pixels of a chunk and the body.
#include <vector>

#include "image/compiler/ir/opcode.h"
#include "image/cpu/jit/jit_program.h"
#include "toolkit/list.h"

using namespace fe_jit;

namespace {

// Frame (rbp-based): saved rbx, the caller's and the code's control words,
// the scratch and constant pointers, 16 x pixel count; spill slot s below.
constexpr int32_t kSavedRbx = -0x50;
constexpr int32_t kCallerCsr = -0x48;
constexpr int32_t kCodeCsr = -0x44;
constexpr int32_t kScratch = -0x40;
constexpr int32_t kConstants = -0x38;
constexpr int32_t kBytes = -0x0C;

int32_t spill_disp(int32_t slot) { return -16 * (slot + 1) - 80; }

class BodyEmitter {
 public:
  BodyEmitter(const fe_jit_program *p, CodeStream &s) : p_(p), s_(s) {}

  bool insn(const sl_insn_struct *i, const sl_insn_struct *previous);
  bool texture(const sl_insn_struct *const group[4]);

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
    if (sl_value_kind_of(v) == SL_VALUE_PARAM_SLOT) {
      if (v->num < 0 || static_cast<uint32_t>(v->num) >= p_->const_count) return false;
      auto *c = static_cast<const sl_value_struct *>(x_list_nth(p_->lists.params, v->num));
      if (c && sl_value_kind_of(c) == SL_VALUE_LOCAL) {
        if (c->num < 0 || static_cast<uint32_t>(c->num) >= p_->locals) return false;
        *o = mem(RDI, static_cast<int32_t>(FE_JIT_LOCALS_OFFSET) + 16 * c->num);
      } else {
        *o = mem(RSI, static_cast<int32_t>(FE_JIT_CONST_OFFSET) + 16 * v->num);
      }
      return true;
    }
    return false;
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
    if (!reg_of(i->dest, &d) || !operand(i->src[0], &a) || !operand(i->src[1], &b)) return false;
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
    if (!reg_of(i->dest, &d) || !operand(i->src[0], &a)) return false;
    s_.sse(p66, op, d, a, imm);
    return true;
  }
  bool shift(const sl_insn_struct *i, uint8_t ext) {
    uint8_t d;
    Operand a;
    if (!reg_of(i->dest, &d) || !operand(i->src[0], &a)) return false;
    if (a.memory || a.reg != d) s_.sse(false, 0x28, d, a);
    s_.shift_imm(ext, d, i->imm[0]);
    return true;
  }

  const fe_jit_program *p_;
  CodeStream &s_;
};

bool BodyEmitter::insn(const sl_insn_struct *i, const sl_insn_struct *previous) {
  uint8_t d;
  switch (i->opcode) {
    case SL_OP_NOP:
    case SL_OP_KIL:  // the interpreter discards no pixel either
      return true;
    case SL_OP_CONST:
      return unary(i, false, 0x28);
    case SL_OP_LOCAL:
      if (!reg_of(i->dest, &d) || i->imm[0] >= p_->locals) return false;
      s_.sse(false, 0x28, d, mem(RDI, static_cast<int32_t>(FE_JIT_LOCALS_OFFSET) + 16 * i->imm[0]));
      return true;
    case SL_OP_ATTR: {
      const sl_value_struct *a = i->src[0];
      if (!reg_of(i->dest, &d) || !a || sl_value_kind_of(a) != SL_VALUE_ATTRIB_SLOT || a->num < 0 ||
          static_cast<uint32_t>(a->num) >= p_->attrib_count || i->imm[0] > 3)
        return false;
      bool same = previous && previous->opcode == SL_OP_ATTR && previous->src[0] &&
                  sl_value_kind_of(previous->src[0]) == SL_VALUE_ATTRIB_SLOT && previous->src[0]->num == a->num;
      if (!same) s_.mov_load64(RAX, Mem{RDI, false, static_cast<int32_t>(p_->params_offset) + 8 * a->num});
      s_.sse(false, 0x28, d, mem(RAX, 16 * i->imm[0], true));
      return true;
    }
    case SL_OP_RESULT: {
      const sl_value_struct *o = i->dest;
      uint8_t r;
      if (!o || sl_value_kind_of(o) != SL_VALUE_OUTPUT_SLOT || o->num < 0 ||
          static_cast<uint32_t>(o->num) >= p_->output_count || i->imm[0] > 3 || !reg_of(i->src[0], &r))
        return false;
      int32_t disp = static_cast<int32_t>(p_->outputs_offset) + 16 * (512 * o->num + i->imm[0]);
      s_.sse(false, 0x29, r, mem(RDI, disp, true));
      return true;
    }
    case SL_OP_SPILL: {
      uint8_t r;
      if (!reg_of(i->src[0], &r) || i->imm[0] >= p_->spill_slots) return false;
      s_.sse(false, 0x29, r, mem(RBP, spill_disp(i->imm[0])));
      return true;
    }
    case SL_OP_UNSPILL:
      if (!reg_of(i->dest, &d) || i->imm[0] >= p_->spill_slots) return false;
      s_.sse(false, 0x28, d, mem(RBP, spill_disp(i->imm[0])));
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
  for (int k = 0; k < 4; k++) {
    const sl_insn_struct *t = group[k];
    int32_t slot;
    if (t->opcode != SL_OP_TEX_T || t->imm[0] != k || t->imm[1] != dims || t->imm[2] != unit) return false;
    if (!slot_of(t->dest, &slot)) return false;
    s_.lea(result_regs[k], Mem{RBP, false, spill_disp(slot)});
    if (k < dims) {
      int32_t c;
      if (!slot_of(t->src[k], &c)) return false;
      s_.sse(false, 0x28, static_cast<uint8_t>(k), mem(RBP, spill_disp(c)));
    }
  }
  s_.lea(RDI, Mem{RDI, false, static_cast<int32_t>(sizeof(fe_jit_sampler_state)) * unit});
  s_.mov_load64(RAX, Mem{RDI, false, 0});
  s_.call_rax();
  s_.mov_load64(RDI, Mem{RBP, false, kScratch});
  s_.mov_load64(RSI, Mem{RBP, false, kConstants});
  return true;
}

}  // namespace

bool fe_jit_emit_code(const fe_jit_program *p, const sl_program_struct *four, CodeStream &s) {
  // Prologue. Entry rsp is 8 below a multiple of 16; after the push and a
  // frame of a multiple of 16 bytes, calls from the body see it aligned.
  s.push(RBP);
  s.mov_rr64(RBP, RSP);
  s.sub_rsp(16 * p->spill_slots + 96);
  s.mov_store64(Mem{RBP, false, kSavedRbx}, RBX);
  s.stmxcsr(Mem{RBP, false, kCallerCsr});
  s.mov_load32(RAX, Mem{RBP, false, kCallerCsr});
  s.and_eax_imm(0xFFFF003F);
  s.or_eax_imm(0xBFC0);
  s.mov_store32(Mem{RBP, false, kCodeCsr}, RAX);
  s.mov_store64(Mem{RBP, false, kScratch}, RDI);
  s.mov_store64(Mem{RBP, false, kConstants}, RSI);
  s.mov_store32(Mem{RBP, false, kBytes}, RDX);
  s.ldmxcsr(Mem{RBP, false, kCodeCsr});
  s.xor_ebx_ebx();
  Label test, top;
  s.jmp(test);
  s.align16();
  s.set(top);

  std::vector<const sl_insn_struct *> insns;
  for (x_list *l = four->insns; l; l = l->next) insns.push_back(static_cast<const sl_insn_struct *>(l->data));
  BodyEmitter body(p, s);
  const sl_insn_struct *previous = nullptr;
  for (size_t n = 0; n < insns.size(); n++) {
    const sl_insn_struct *i = insns[n];
    if (i->opcode == SL_OP_TEX_T) {
      if (n + 4 > insns.size() || !body.texture(&insns[n])) return false;
      n += 3;
      previous = nullptr;
      continue;
    }
    if (i->opcode == SL_OP_NOP) continue;
    if (!body.insn(i, previous)) return false;
    previous = i;
  }

  s.add_ebx_imm(16 * static_cast<int32_t>(p->pixels_per_vector));
  s.set(test);
  s.cmp_ebx_mem(Mem{RBP, false, kBytes});
  s.jl(top);
  s.ldmxcsr(Mem{RBP, false, kCallerCsr});
  s.mov_load64(RBX, Mem{RBP, false, kSavedRbx});
  s.mov_rr64(RSP, RBP);
  s.pop(RBP);
  s.ret();
  return true;
}

#ifndef HELVIN_IMAGE_CPU_JIT_CODE_STREAM_H
#define HELVIN_IMAGE_CPU_JIT_CODE_STREAM_H

// A growing stream of x86-64 machine code with forward labels, and the
// encodings of the few instruction forms the four-pixel code generator
// writes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fe_jit {

// General registers by their encoding number.
enum Gpr : uint8_t { RAX = 0, RCX = 1, RDX = 2, RBX = 3, RSP = 4, RBP = 5, RSI = 6, RDI = 7, R8 = 8 };

// A memory operand [base + index + disp]; index is RBX or none.
struct Mem {
  uint8_t base;
  bool indexed;  // + rbx
  int32_t disp;
};

// A register or a memory operand of an SSE instruction.
struct Operand {
  bool memory;
  uint8_t reg;  // xmm register when not memory
  Mem mem;
};

inline Operand xmm(uint8_t r) { return Operand{false, r, {}}; }
inline Operand mem(uint8_t base, int32_t disp, bool indexed = false) { return Operand{true, 0, {base, indexed, disp}}; }

// A label: unset, or set at a stream position; references made before it
// is set are patched when it is.
struct Label {
  int64_t position = -1;
  std::vector<size_t> pending;
};

class CodeStream {
 public:
  const std::vector<uint8_t> &bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

  void byte(uint8_t b) { bytes_.push_back(b); }
  void u32(uint32_t v);

  // An SSE instruction: optional 0x66 prefix, 0x0F op, ModRM for reg and
  // rm, then an optional immediate byte.
  void sse(bool p66, uint8_t op, uint8_t reg, const Operand &rm, int imm = -1);
  // pslld / psrld xmm, imm (0x66 0x0F 0x72 /6 or /2).
  void shift_imm(uint8_t ext, uint8_t reg, uint8_t imm);
  // A VEX-encoded instruction (the three-byte prefix): pp selects the
  // implied prefix (0 none, 1 0x66, 2 0xF3, 3 0xF2), map the opcode map (1
  // 0x0F, 2 0x0F38), wide 256 bits; vvvv is the first source register (0
  // where the form has none), reg the ModRM reg field, then an optional
  // immediate byte.
  void vex(uint8_t pp, uint8_t map, bool wide, uint8_t op, uint8_t reg, uint8_t vvvv, const Operand &rm,
           int imm = -1);
  void vzeroupper();

  // Integer instructions of the frame and the loops.
  void push(uint8_t r);
  void pop(uint8_t r);
  void mov_rr64(uint8_t dst, uint8_t src);
  void mov_load64(uint8_t dst, const Mem &m);
  void mov_store64(const Mem &m, uint8_t src);
  void mov_load32(uint8_t dst, const Mem &m);
  void mov_store32(const Mem &m, uint8_t src);
  void lea(uint8_t dst, const Mem &m);
  void sub_rsp(uint32_t bytes);
  void and_eax_imm(uint32_t v);
  void or_eax_imm(uint32_t v);
  void stmxcsr(const Mem &m);
  void ldmxcsr(const Mem &m);
  void xor_ebx_ebx();
  void add_ebx_imm(int32_t v);
  void cmp_ebx_mem(const Mem &m);
  void call_rax();
  void ret();

  // r32 op= [mem] for a one- or two-byte opcode (0x8B mov, 0x2B sub, 0x3B
  // cmp, 0x03 add, 0x0F4C cmovl, 0x0F4F cmovg).
  void op_r32_mem(uint16_t opcode, uint8_t reg, const Mem &m);
  void mov_r32_imm(uint8_t reg, uint32_t v);
  void cmp_r32_imm(uint8_t reg, int32_t v);
  void add_r32_imm(uint8_t reg, int32_t v);
  void cmovg_r32(uint8_t dst, uint8_t src);
  void shl_r32(uint8_t reg, uint8_t n);
  void test_r64(uint8_t reg);
  void test_r32(uint8_t reg);
  // A scalar SSE instruction with the 0xF3 prefix (0x10 movss, 0x5C subss).
  void sse_ss(uint8_t op, uint8_t reg, const Operand &rm);

  // Condition codes of jcc.
  enum Cond : uint8_t { B = 2, Z = 4, NZ = 5, L = 0xC, GE = 0xD, LE = 0xE, G = 0xF };
  // Jumps to a label with a 32-bit displacement.
  void jmp(Label &l);
  void jl(Label &l);
  void jcc(Cond c, Label &l);
  void set(Label &l);
  // Pads with 0x90 to a multiple of 16.
  void align16();

 private:
  void rex(bool w, uint8_t reg, const Operand &rm);
  void modrm(uint8_t reg, const Operand &rm);
  void ref(Label &l);
  std::vector<uint8_t> bytes_;
};

}  // namespace fe_jit

#endif

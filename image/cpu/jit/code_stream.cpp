/*
 * Appends x86-64 instructions byte by byte to one growing buffer. Most forms go out as an optional
 * prefix, rex, the opcode and modrm, while vex carries the register high bits in its own prefix.
 * An immediate follows modrm, because the address bytes come before it. Jumps go through ref,
 * which writes the distance to a label already set and otherwise leaves four zero bytes for set to
 * fill, so a label that is jumped to must be set before the code runs.
 */
#include "image/cpu/jit/code_stream.h"

namespace fe_jit {

namespace {

bool fits8(int32_t v) { return v >= -128 && v <= 127; }

Operand gpr_rm(uint8_t r) { return Operand{false, r, {}}; }

}  // namespace

void CodeStream::u32(uint32_t v) {
  for (int i = 0; i < 4; i++) byte(static_cast<uint8_t>(v >> (8 * i)));
}

// Must come right before the opcode and after a 0x66 or 0xF3 prefix, or the processor ignores it.
// With no bit to carry it is left out. Moving rax to r8 in 64 bits gives 0x40 + 8 + 1 = 0x49.
void CodeStream::rex(bool w, uint8_t reg, const Operand &rm) {
  uint8_t b = rm.memory ? rm.mem.base : rm.reg;
  uint8_t r = 0x40 | (w ? 8 : 0) | ((reg & 8) ? 4 : 0) | ((b & 8) ? 1 : 0);
  if (r != 0x40) byte(r);
}

void CodeStream::modrm(uint8_t reg, const Operand &rm) {
  reg &= 7;
  if (!rm.memory) {
    byte(static_cast<uint8_t>(0xC0 | reg << 3 | (rm.reg & 7)));
    return;
  }
  // Always a displacement (mod 1 or 2), so that rbp as base never means
  // rip-relative; rbx is the only index and takes a SIB byte.
  const Mem &m = rm.mem;
  uint8_t mod = fits8(m.disp) ? 0x40 : 0x80;
  uint8_t base = m.base & 7;
  // A base field of 4 announces a SIB byte, so rsp needs one even without an index, and index 4
  // there means none: [rsp + 8] with reg 0 becomes 44 24 08.
  if (m.indexed || base == RSP) {
    byte(static_cast<uint8_t>(mod | reg << 3 | 4));
    byte(static_cast<uint8_t>((m.indexed ? RBX : 4) << 3 | base));
  } else {
    byte(static_cast<uint8_t>(mod | reg << 3 | base));
  }
  if (mod == 0x40)
    byte(static_cast<uint8_t>(static_cast<int8_t>(m.disp)));
  else
    u32(static_cast<uint32_t>(m.disp));
}

void CodeStream::sse(bool p66, uint8_t op, uint8_t reg, const Operand &rm, int imm) {
  if (p66) byte(0x66);
  rex(false, reg, rm);
  byte(0x0F);
  byte(op);
  modrm(reg, rm);
  // Zero is a real immediate (the equality compare uses it), so only a negative value means none.
  if (imm >= 0) byte(static_cast<uint8_t>(imm));
}

void CodeStream::vex(uint8_t pp, uint8_t map, bool wide, uint8_t op, uint8_t reg, uint8_t vvvv, const Operand &rm,
                     int imm) {
  // R, X and B are the inverted high bits of reg, the index (rbx or none:
  // always 0) and the base or rm register; vvvv is inverted too.
  uint8_t b = rm.memory ? rm.mem.base : rm.reg;
  byte(0xC4);
  byte(static_cast<uint8_t>(((reg & 8) ? 0 : 0x80) | 0x40 | ((b & 8) ? 0 : 0x20) | (map & 0x1F)));
  // An unused vvvv passed as 0 becomes 1111, as such forms require. With vvvv 1, wide and pp 0 the
  // byte is 0x70 + 4 = 0x74.
  byte(static_cast<uint8_t>((~vvvv & 15) << 3 | (wide ? 4 : 0) | (pp & 3)));
  byte(op);
  modrm(reg, rm);
  if (imm >= 0) byte(static_cast<uint8_t>(imm));
}

void CodeStream::vzeroupper() {
  byte(0xC5);
  byte(0xF8);
  byte(0x77);
}

void CodeStream::shift_imm(uint8_t ext, uint8_t reg, uint8_t imm) { sse(true, 0x72, ext, xmm(reg), imm); }

void CodeStream::push(uint8_t r) {
  if (r & 8) byte(0x41);
  byte(static_cast<uint8_t>(0x50 | (r & 7)));
}
void CodeStream::pop(uint8_t r) {
  if (r & 8) byte(0x41);
  byte(static_cast<uint8_t>(0x58 | (r & 7)));
}
void CodeStream::mov_rr64(uint8_t dst, uint8_t src) {
  // Opcode 0x89 writes from the reg field to rm, so src goes into reg; the loads with 0x8B run the
  // other way.
  rex(true, src, gpr_rm(dst));
  byte(0x89);
  modrm(src, gpr_rm(dst));
}
void CodeStream::mov_load64(uint8_t dst, const Mem &m) {
  Operand o{true, 0, m};
  rex(true, dst, o);
  byte(0x8B);
  modrm(dst, o);
}
void CodeStream::mov_store64(const Mem &m, uint8_t src) {
  Operand o{true, 0, m};
  rex(true, src, o);
  byte(0x89);
  modrm(src, o);
}
void CodeStream::mov_load32(uint8_t dst, const Mem &m) {
  Operand o{true, 0, m};
  rex(false, dst, o);
  byte(0x8B);
  modrm(dst, o);
}
void CodeStream::mov_store32(const Mem &m, uint8_t src) {
  Operand o{true, 0, m};
  rex(false, src, o);
  byte(0x89);
  modrm(src, o);
}
void CodeStream::lea(uint8_t dst, const Mem &m) {
  Operand o{true, 0, m};
  rex(true, dst, o);
  byte(0x8D);
  modrm(dst, o);
}
void CodeStream::sub_rsp(uint32_t bytes) {
  // 48 83 EC ib when the amount fits a signed byte, else 48 81 EC id.
  byte(0x48);
  // The short form sign-extends its byte, so 128 would act as -128 and raise rsp.
  if (bytes <= 127) {
    byte(0x83);
    byte(0xEC);
    byte(static_cast<uint8_t>(bytes));
  } else {
    byte(0x81);
    byte(0xEC);
    u32(bytes);
  }
}
void CodeStream::and_eax_imm(uint32_t v) {
  byte(0x25);
  u32(v);
}
void CodeStream::or_eax_imm(uint32_t v) {
  byte(0x0D);
  u32(v);
}
void CodeStream::stmxcsr(const Mem &m) { sse(false, 0xAE, 3, Operand{true, 0, m}); }
void CodeStream::ldmxcsr(const Mem &m) { sse(false, 0xAE, 2, Operand{true, 0, m}); }
void CodeStream::xor_ebx_ebx() {
  byte(0x31);
  byte(0xDB);
}
void CodeStream::add_ebx_imm(int32_t v) {
  if (fits8(v)) {
    byte(0x83);
    byte(0xC3);
    byte(static_cast<uint8_t>(static_cast<int8_t>(v)));
  } else {
    byte(0x81);
    byte(0xC3);
    u32(static_cast<uint32_t>(v));
  }
}
// Writes no rex, so the base must be one of registers 0 to 7.
void CodeStream::cmp_ebx_mem(const Mem &m) {
  Operand o{true, 0, m};
  byte(0x3B);
  modrm(RBX, o);
}
void CodeStream::call_rax() {
  byte(0xFF);
  byte(0xD0);
}
void CodeStream::ret() { byte(0xC3); }

void CodeStream::op_r32_mem(uint16_t opcode, uint8_t reg, const Mem &m) {
  Operand o{true, 0, m};
  rex(false, reg, o);
  // A two-byte opcode goes out high byte first, after rex: 0x0F4C becomes 0F 4C.
  if (opcode > 0xFF) byte(static_cast<uint8_t>(opcode >> 8));
  byte(static_cast<uint8_t>(opcode));
  modrm(reg, o);
}
void CodeStream::mov_r32_imm(uint8_t reg, uint32_t v) {
  if (reg & 8) byte(0x41);
  byte(static_cast<uint8_t>(0xB8 | (reg & 7)));
  u32(v);
}
void CodeStream::cmp_r32_imm(uint8_t reg, int32_t v) {
  rex(false, 0, gpr_rm(reg));
  byte(0x81);
  // Opcode 0x81 is shared: 7 in the reg field compares, 0 in add_r32_imm adds.
  modrm(7, gpr_rm(reg));
  u32(static_cast<uint32_t>(v));
}
void CodeStream::add_r32_imm(uint8_t reg, int32_t v) {
  rex(false, 0, gpr_rm(reg));
  byte(0x81);
  modrm(0, gpr_rm(reg));
  u32(static_cast<uint32_t>(v));
}
// Reads the flags of an earlier compare, so no instruction that changes them may come between.
void CodeStream::cmovg_r32(uint8_t dst, uint8_t src) {
  rex(false, dst, gpr_rm(src));
  byte(0x0F);
  byte(0x4F);
  modrm(dst, gpr_rm(src));
}
void CodeStream::shl_r32(uint8_t reg, uint8_t n) {
  rex(false, 0, gpr_rm(reg));
  byte(0xC1);
  modrm(4, gpr_rm(reg));
  byte(n);
}
void CodeStream::test_r64(uint8_t reg) {
  rex(true, reg, gpr_rm(reg));
  byte(0x85);
  modrm(reg, gpr_rm(reg));
}
void CodeStream::test_r32(uint8_t reg) {
  rex(false, reg, gpr_rm(reg));
  byte(0x85);
  modrm(reg, gpr_rm(reg));
}
void CodeStream::sse_ss(uint8_t op, uint8_t reg, const Operand &rm) {
  byte(0xF3);
  rex(false, reg, rm);
  byte(0x0F);
  byte(op);
  modrm(reg, rm);
}

// Distances count from the end of the four-byte field, which must therefore end the instruction. A
// label at 16 and a field at 41 give 16 - 41 - 4 = -29.
void CodeStream::ref(Label &l) {
  size_t at = bytes_.size();
  if (l.position >= 0) {
    u32(static_cast<uint32_t>(static_cast<int32_t>(l.position - static_cast<int64_t>(at) - 4)));
  } else {
    u32(0);
    l.pending.push_back(at);
  }
}
void CodeStream::jmp(Label &l) {
  byte(0xE9);
  ref(l);
}
void CodeStream::jl(Label &l) {
  byte(0x0F);
  byte(0x8C);
  ref(l);
}
void CodeStream::jcc(Cond c, Label &l) {
  byte(0x0F);
  byte(static_cast<uint8_t>(0x80 | c));
  ref(l);
}
void CodeStream::set(Label &l) {
  l.position = static_cast<int64_t>(bytes_.size());
  // Pending fields are kept as offsets, since the buffer may move as it grows.
  for (size_t at : l.pending) {
    auto d = static_cast<uint32_t>(static_cast<int32_t>(l.position - static_cast<int64_t>(at) - 4));
    for (int i = 0; i < 4; i++) bytes_[at + i] = static_cast<uint8_t>(d >> (8 * i));
  }
  l.pending.clear();
}
// Aligns the offset in the stream, so the address is aligned only if the code is placed at a
// multiple of 16. Control may fall through the padding, as 0x90 does nothing.
void CodeStream::align16() {
  while (bytes_.size() % 16 != 0) byte(0x90);
}

}  // namespace fe_jit

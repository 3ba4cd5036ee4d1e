// The machine-code stream: the encodings the generator depends on and its
// labels.
#include <gtest/gtest.h>

#include <vector>

#include "image/cpu/jit/code_stream.h"

using namespace fe_jit;

namespace {

std::vector<uint8_t> bytes(void (*emit)(CodeStream &)) {
  CodeStream s;
  emit(s);
  return s.bytes();
}

}  // namespace

TEST(JitCodeStream, Encodings) {
  // Frames that fit a signed byte take the short form; 144 bytes do not.
  EXPECT_EQ(bytes([](CodeStream &s) { s.sub_rsp(96); }), (std::vector<uint8_t>{0x48, 0x83, 0xEC, 0x60}));
  EXPECT_EQ(bytes([](CodeStream &s) { s.sub_rsp(144); }),
            (std::vector<uint8_t>{0x48, 0x81, 0xEC, 0x90, 0x00, 0x00, 0x00}));
  // movaps xmm9, [rbp - 0x60]: REX.R, 8-bit displacement.
  EXPECT_EQ(bytes([](CodeStream &s) { s.sse(false, 0x28, 9, mem(RBP, -0x60)); }),
            (std::vector<uint8_t>{0x44, 0x0F, 0x28, 0x4D, 0xA0}));
  // movaps [rdi + rbx + 0x2000], xmm2: SIB with rbx, 32-bit displacement.
  EXPECT_EQ(bytes([](CodeStream &s) { s.sse(false, 0x29, 2, mem(RDI, 0x2000, true)); }),
            (std::vector<uint8_t>{0x0F, 0x29, 0x94, 0x1F, 0x00, 0x20, 0x00, 0x00}));
  // pxor xmm12, xmm3: the REX byte follows the 0x66 prefix.
  EXPECT_EQ(bytes([](CodeStream &s) { s.sse(true, 0xEF, 12, xmm(3)); }),
            (std::vector<uint8_t>{0x66, 0x44, 0x0F, 0xEF, 0xE3}));
  // cmpps xmm1, xmm10, 5: REX.B and the predicate byte.
  EXPECT_EQ(bytes([](CodeStream &s) { s.sse(false, 0xC2, 1, xmm(10), 5); }),
            (std::vector<uint8_t>{0x41, 0x0F, 0xC2, 0xCA, 0x05}));
  // pslld xmm11, 23.
  EXPECT_EQ(bytes([](CodeStream &s) { s.shift_imm(6, 11, 23); }),
            (std::vector<uint8_t>{0x66, 0x41, 0x0F, 0x72, 0xF3, 0x17}));
  // lea r8, [rbp - 0x70].
  EXPECT_EQ(bytes([](CodeStream &s) { s.lea(R8, Mem{RBP, false, -0x70}); }),
            (std::vector<uint8_t>{0x4C, 0x8D, 0x45, 0x90}));
}

TEST(JitCodeStream, LabelsPatchEveryReferenceAndAlignLoopHeads) {
  CodeStream s;
  Label ahead, back;
  s.jmp(ahead);  // 5 bytes, patched later
  s.jl(ahead);   // 6 bytes
  s.align16();
  EXPECT_EQ(s.size(), 16u);
  s.set(back);
  s.ret();
  s.set(ahead);  // at 17
  s.jmp(back);   // from 22 back to 16
  const auto &b = s.bytes();
  auto disp = [&](size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
  };
  EXPECT_EQ(disp(1), 17 - 5);
  EXPECT_EQ(disp(7), 17 - 11);
  EXPECT_EQ(disp(18), 16 - 22);
  for (size_t i = 11; i < 16; i++) EXPECT_EQ(b[i], 0x90);
}

// Transcendental expansions carry their constants; compiled kernels load as
// ARB programs.
#include <gtest/gtest.h>

#include <cstring>

#include "image/compiler/assembly/arb_writer.h"
#include "image/compiler/optimize.h"
#include "image/compiler/ir/program_limits.h"
#include "tests/image/compiler/gl_context.h"
#include "tests/image/compiler/lowering/lowering_test_util.h"
#include "toolkit/list.h"

namespace {

// Compares the bit pattern and not the value, so a constant that is off by one in its last place
// doesn't match, and 0.0 differs from -0.0. Only sources that are single floats are looked at;
// empty source slots and other kinds of value are skipped.
bool has_constant(const sl_kernel_struct *k, uint32_t bits) {
  for (x_list_struct *l = k->program->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    for (const sl_value_struct *v : i->src) {
      if (!v || sl_value_kind_of(v) != SL_VALUE_FLOAT) continue;
      uint32_t b;
      memcpy(&b, &v->f, sizeof b);
      if (b == bits) return true;
    }
  }
  return false;
}

}  // namespace

// The argument is a parameter and can't be folded, so the full expansion of sin is emitted and its
// constants must show up as single float sources.
TEST(LoweringTranscendentals, RangeReductionConstants) {
  compiled_source s("kernel vec4 k(float x){ return vec4(sin(x)); }");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  EXPECT_TRUE(has_constant(s.kernel(), 0x3E22F983)) << s.lines();
  EXPECT_TRUE(has_constant(s.kernel(), 0x40C90FDB)) << s.lines();
  EXPECT_TRUE(has_constant(s.kernel(), 0xC0490FDB)) << s.lines();
  EXPECT_TRUE(has_constant(s.kernel(), 0x3F7C02BD)) << s.lines();
}

// One constant from each expansion is enough to tell that it was emitted with the expected bits,
// without fixing the order or number of its instructions.
TEST(LoweringTranscendentals, ExpansionConstants) {
  struct row {
    const char *call;
    uint32_t bits;
  } rows[] = {{"cos(x)", 0x3F7FA4B1}, {"asin(x)", 0x3F350481}, {"atan(x)", 0x3FD7E7DC},
              {"atan(x, x * 2.0)", 0xBFC90FDB}, {"sqrt(x)", 0x358637BD}};
  for (const row &r : rows) {
    compiled_source s(std::string("kernel vec4 k(float x){ return vec4(") + r.call + "); }");
    ASSERT_EQ(s.kernels.size(), 1u) << r.call << testing::PrintToString(s.parser.all());
    EXPECT_TRUE(has_constant(s.kernel(), r.bits)) << r.call << "\n" << s.lines();
  }
}

// With constant arguments no expansion is left: mix(1.0, 3.0, 0.5) is 1 + (3 - 1) * 0.5 = 2, and
// all four elements end up in one constant vector.
TEST(LoweringTranscendentals, ConstantArgumentsFold) {
  compiled_source s("kernel vec4 k(){ return vec4(sin(0.5), mix(1.0, 3.0, 0.5), 0.0, 1.0); }");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  EXPECT_EQ(s.lines(), "MOV result.color, {0.4794255, 2.0, 0.0, 1.0};\n");
}

TEST(LoweringGL, CompiledKernelsLoad) {
  gl_context &context = gl_context::get();
  // A machine without a usable OpenGL context skips the test instead of failing it.
  if (!context.ok()) GTEST_SKIP() << "OpenGL unavailable: " << context.problem();
  int32_t limits[SL_LIMIT_COUNT];
  driver_limits(context.gl(), limits);
  const char *sources[] = {
      "kernel vec4 k(sampler s){return sample(s, samplerCoord(s));}",
      "kernel vec4 k(sampler s, float a){ vec4 c = sample(s, samplerCoord(s)); return c * sin(a) + vec4(sqrt(a)); }",
      "kernel vec4 k(vec4 c, float t){ vec4 r = c; for (int i = 0; i < 8; i++) r = r * 0.5 + c * t; "
      "return r.x > 0.5 ? r : c; }",
  };
  for (const char *text : sources) {
    // The mask clears the bits of 0xF0000, so the kernel is compiled for 0x11.
    compiled_source s(text, 0x10011 & ~0xF0000u);  // the portable family only
    ASSERT_EQ(s.kernels.size(), 1u) << text << testing::PrintToString(s.parser.all());
    // Works on the record in place: the program assembled next is the optimized one.
    sl_kernel_optimize(s.kernel());
    heap_text arb(sl_program_assemble(s.kernel()->program, limits, nullptr));
    ASSERT_NE(arb.text, nullptr) << text;
    std::string message;
    // For ARB programs an error position of -1 means the text was accepted. The message and the
    // full program are printed otherwise.
    EXPECT_EQ(load(context.gl(), arb.str(), &message), -1) << message << "\n" << arb.str();
  }
}

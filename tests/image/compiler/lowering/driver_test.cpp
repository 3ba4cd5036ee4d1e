// The compilation driver: parameters, attributes, targets, texture units and
// the kernel record.
#include <gtest/gtest.h>

#include "image/compiler/kernel_param.h"
#include "tests/image/compiler/lowering/lowering_test_util.h"
#include "toolkit/list.h"

namespace {

// Walks the record's linked parameter list in order, so element i is the i-th entry as the driver
// stored it. Each node's data is taken to be a C string and is copied, so the result doesn't
// depend on the record staying alive. An empty list gives an empty vector.
std::vector<std::string> params(const sl_kernel_struct *k) {
  std::vector<std::string> out;
  for (x_list_struct *l = k->params; l; l = l->next) out.push_back(static_cast<const char *>(l->data));
  return out;
}

}  // namespace

// Checks one small kernel against everything the driver records about it. The coordinate of
// `samplerCoord(s)` goes through the sampler's transform, which is the AST reading locals 0 and 1;
// the TEX then reads with the transformed coordinate in r0.
TEST(LoweringDriver, SampleKernel) {
  compiled_source s("kernel vec4 k(sampler s){return sample(s, samplerCoord(s));}");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  sl_kernel_struct *k = s.kernel();
  EXPECT_EQ(s.lines(),
            "AST r0, fragment.texcoord[0], program.local[0], program.local[1];\n"
            "TEX r1, r0, texture[0], RECT;\n"
            "MOV result.color, r1;\n");
  // The same default target argument gives 0x10011 in the next test, whose kernel samples nothing.
  EXPECT_EQ(k->program->target, 0x10021u);
  EXPECT_EQ(k->program->reg_count, 2);
  EXPECT_EQ(k->direct_texunits, 1u);
  // The transform starts at local vector 0, matching program.local[0] in the AST above. The kernel
  // has no second sampler, so slot 1 holds the "no local" marker, not 0, which would be a valid
  // vector.
  EXPECT_EQ(k->sampler_matrix[0], 0);
  EXPECT_EQ(k->sampler_matrix[1], SL_KERNEL_NO_LOCAL);
  EXPECT_TRUE(k->attributes & SL_KERNEL_POSITION_INVARIANT);
  EXPECT_FALSE(k->attributes & SL_KERNEL_LINEAR);
  EXPECT_STREQ(k->name, "k");
}

// Indexes count single floats, not vectors. a takes 0, b takes 1 and 2, and c fits in the
// remaining 3, which fills the first vector. d needs a whole vector and starts at 4; e takes 8 to
// 10.
TEST(LoweringDriver, LocalParametersShareLocalsFirstFit) {
  compiled_source s("kernel vec4 k(float a, vec2 b, float c, vec4 d, vec3 e)"
                    "{return d + vec4(a, b, c) + vec4(e, 1.0);}");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  std::vector<int> indexes;
  for (const std::string &text : params(s.kernel())) {
    sl_kernel_param_struct r;
    sl_kernel_param_parse(text.c_str(), &r);
    EXPECT_EQ(r.kind, SL_PARAM_LOCAL) << text;
    indexes.push_back(r.index);
  }
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 3, 4, 8}));
  EXPECT_TRUE(s.kernel()->attributes & SL_KERNEL_LINEAR);
  EXPECT_EQ(s.kernel()->program->target, 0x10011u);
}

// Neither sampler is read in the body, yet both must be listed with their own unit numbers, since
// the parameter list follows the signature and not the use.
TEST(LoweringDriver, SamplerLettersAndUnits) {
  compiled_source s("kernel vec4 k(sampler2D a, sampler2DRectShadow b){return vec4(1.0);}");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  std::vector<std::string> p = params(s.kernel());
  // Must be an ASSERT: the lines below index p[0] and p[1].
  ASSERT_EQ(p.size(), 2u);
  sl_kernel_param_struct r;
  sl_kernel_param_parse(p[0].c_str(), &r);
  EXPECT_EQ(r.kind, SL_PARAM_SAMPLER);
  EXPECT_EQ(r.index, 0);
  EXPECT_EQ(r.type, '2');
  // The question mark of an unsupported sampler kind is written as a plain
  // sampler.
  EXPECT_EQ(p[1], "sampler#1:b");
}

// Each row must give no kernel and exactly one error, so a follow-up message caused by the first
// fails the test too. The last two rows parse, but name a function without a body; that is an
// error for the kernel itself and for a function it calls.
TEST(LoweringDriver, ErrorsStopTheKernel) {
  struct row {
    const char *source;
    const char *error;
  } rows[] = {
      {"kernel vec4 k(bool b){return vec4(1.0);}", "invalid type for kernel parameter: b"},
      {"kernel vec4 k(sampler s) __attribute__((linear, bogus)) {return vec4(1.0);}",
       "unknown kernel attribute: bogus"},
      {"kernel vec4 k(vec4 c);", "kernel function `k' is declared but never defined"},
      {"float f(float x); kernel vec4 k(vec4 c){return vec4(f(c.x));}", "function `f' is declared but never defined"},
  };
  for (const row &r : rows) {
    compiled_source s(r.source);
    EXPECT_EQ(s.kernels.size(), 0u) << r.source;
    EXPECT_EQ(s.errors(), std::vector<std::string>{r.error}) << r.source << testing::PrintToString(s.parser.all());
  }
}

// Calls are expanded in place, so a function that calls itself would expand for ever without a
// limit on nesting. Only the first error is compared, which leaves room for others while the
// nested calls unwind.
TEST(LoweringDriver, RecursionHitsTheDepthLimit) {
  compiled_source s("float f(float x); float f(float x){return f(x) + 1.0;}"
                    "kernel vec4 k(vec4 c){return vec4(f(c.x));}");
  EXPECT_EQ(s.kernels.size(), 0u);
  ASSERT_FALSE(s.errors().empty()) << testing::PrintToString(s.parser.all());
  EXPECT_EQ(s.errors()[0], "calls of `f' nest more than 64 deep");
}

// Each loop runs 200 times and so stays within the limit for a single loop, but together they ask
// for 200 * 200 * 200 = 8,000,000 passes. At one multiply a pass, the 65536 instructions are used
// up in the second pass of the outer loop at the latest, so only the budget for the whole kernel
// can stop this.
TEST(LoweringDriver, NestedLoopsHitTheBudget) {
  compiled_source s("kernel vec4 k(vec4 c){ vec4 r = c;"
                    "for (int i = 0; i < 200; i++) for (int j = 0; j < 200; j++) for (int l = 0; l < 200; l++)"
                    " r = r * c; return r;}");
  EXPECT_EQ(s.kernels.size(), 0u);
  ASSERT_EQ(s.errors().size(), 1u) << testing::PrintToString(s.parser.all());
  EXPECT_EQ(s.errors()[0], "kernel needs more than 65536 instructions");
}

// A missing return is only a warning: the kernel record must still be produced.
TEST(LoweringDriver, NoReturnWarns) {
  compiled_source s("kernel vec4 k(vec4 c){ c = c * 2.0; }");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  EXPECT_EQ(s.warnings(), std::vector<std::string>{"control reaches end of non-void function"});
}

TEST(LoweringDriver, MoreSamplersThanTextureUnitsStopTheKernel) {
  // Sampler n reads texture unit n: the unit past the last of the table
  // would reach a back end that indexes its units with it.
  auto source = [](int samplers) {
    std::string text = "kernel vec4 k(";
    for (int i = 0; i < samplers; i++) text += (i ? ", sampler s" : "sampler s") + std::to_string(i);
    // Only the last sampler is read, so the body uses the highest unit number: with n samplers
    // that is unit n - 1.
    std::string last = "s" + std::to_string(samplers - 1);
    return text + "){return sample(" + last + ", vec2(0.5));}";
  };
  // The pair pins the boundary from both sides: the full table compiles and one sampler more
  // doesn't.
  compiled_source fits(source(SL_KERNEL_MAX_SAMPLERS));
  EXPECT_EQ(fits.kernels.size(), 1u) << testing::PrintToString(fits.parser.all());
  compiled_source past(source(SL_KERNEL_MAX_SAMPLERS + 1));
  EXPECT_EQ(past.kernels.size(), 0u);
  ASSERT_EQ(past.errors().size(), 1u) << testing::PrintToString(past.parser.all());
  EXPECT_EQ(past.errors()[0], "kernel `k' needs a texture unit beyond the largest table");
}

TEST(LoweringDriver, MoreParameterVectorsThanTheTableStopTheKernel) {
  // count parameters of the type, all read; floats share vectors four to one.
  auto source = [](const char *type, int count, bool transformed_sampler) {
    // The body starts from a constant, so each parameter can be appended as one more `+ vec4(p)`
    // term, a form that accepts both float and vec4.
    std::string text = "kernel vec4 k(", body = "vec4(0.0)";
    if (transformed_sampler) {
      text += "sampler s, ";
      body = "sample(s, samplerCoord(s))";
    }
    for (int i = 0; i < count; i++) {
      // Parameter 0 gets no comma of its own, because the sampler text, when present, already ends
      // with one. The conversion to std::string makes the `+` signs join text instead of adding to
      // pointers.
      text += (i ? ", " : "") + std::string(type) + " p" + std::to_string(i);
      body += " + vec4(p" + std::to_string(i) + ")";
    }
    return text + "){return " + body + ";}";
  };
  // The cases sit on both sides of 64 vectors. 256 floats fill 256 / 4 = 64, and the 257th opens a
  // 65th. With the sampler's two vectors, 62 vec4 parameters make 64 and 63 make 65. The count of
  // 100 shows that the message gives the full need and not just the first vector over the limit.
  const struct {
    const char *type;
    int count;
    bool transformed_sampler;
    const char *error;  // null: compiles
  } cases[] = {
      {"vec4", 64, false, nullptr},
      {"vec4", 65, false, "kernel `k' needs 65 vectors of parameters, more than the 64 a kernel has"},
      {"vec4", 100, false, "kernel `k' needs 100 vectors of parameters, more than the 64 a kernel has"},
      {"float", 256, false, nullptr},
      {"float", 257, false, "kernel `k' needs 65 vectors of parameters, more than the 64 a kernel has"},
      // A sampler's transform takes two vectors of its own.
      {"vec4", 62, true, nullptr},
      {"vec4", 63, true, "kernel `k' needs 65 vectors of parameters, more than the 64 a kernel has"},
  };
  for (const auto &c : cases) {
    compiled_source s(source(c.type, c.count, c.transformed_sampler));
    if (c.error == nullptr) {
      EXPECT_EQ(s.kernels.size(), 1u) << c.type << " " << c.count << testing::PrintToString(s.parser.all());
      // A case that compiles has no error to compare, and its null pointer must not reach the
      // comparison below.
      continue;
    }
    EXPECT_EQ(s.kernels.size(), 0u) << c.type << " " << c.count;
    ASSERT_EQ(s.errors().size(), 1u) << testing::PrintToString(s.parser.all());
    EXPECT_EQ(s.errors()[0], c.error);
  }
}

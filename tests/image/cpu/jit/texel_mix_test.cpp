// Which fragment programs generated code draws as fused texel mixes (one
// read weighted, the other weighted and added, into the colour), and that
// the byte loops give, for every pair of bytes and the weights a mix is
// given, the bytes of the fetch, the code's products and sum and the
// writer.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/jit/texel_mix.h"
#include "image/cpu/jit/texel_mix_rows.h"
#include "image/cpu/pixel_io.h"
#include "tests/image/cpu/jit/jit_fixture.h"

namespace {

const char kHeader[] =
    "PARAM p0 = program.local[0];\n"
    "PARAM p1 = program.local[5];\n"
    "ATTRIB a0 = fragment.texcoord[1];\n"
    "ATTRIB a1 = fragment.texcoord[2];\n"
    "OUTPUT o0 = result.color;\n"
    "TEMP r0, r1, r2;\n";

// The dissolve's program as the kernel compiler writes it.
const char kDissolve[] =
    "TEX r0, a0, texture[0], RECT;\n"
    "MUL r1, r0, p0.x;\n"
    "TEX r0, a1, texture[1], RECT;\n"
    "MAD o0, r0, p1.x, r1;\n";

struct Case {
  const char *name;
  const char *body;
  bool matches;
};

TEST(TexelMixMatch, TellsMixesFromOtherPrograms) {
  const Case cases[] = {
      {"the dissolve", kDissolve, true},
      {"both reads first, weights before the reads, the second read weighted first",
       "TEX r0, a0, texture[0], RECT;\nTEX r2, a1, texture[1], RECT;\nMUL r1, p0.y, r2;\n"
       "MAD o0, p1.z, r0, r1;\n",
       true},
      {"one unit at two coordinate sets",
       "TEX r0, a0, texture[0], RECT;\nMUL r1, r0, p0.x;\nTEX r0, a1, texture[0], RECT;\nMAD o0, r0, p1.x, r1;\n",
       true},
      {"one coordinate set of one unit read twice",
       "TEX r0, a0, texture[0], RECT;\nMUL r1, r0, p0.x;\nTEX r0, a0, texture[0], RECT;\nMAD o0, r0, p1.x, r1;\n",
       false},
      {"a saturated sum",
       "TEX r0, a0, texture[0], RECT;\nMUL r1, r0, p0.x;\nTEX r0, a1, texture[1], RECT;\nMAD_SAT o0, r0, p1.x, r1;\n",
       false},
      {"a weight that is not an argument",
       "TEX r0, a0, texture[0], RECT;\nTEX r2, a1, texture[1], RECT;\nMUL r1, r0, r2.x;\nMAD o0, r2, p1.x, r1;\n",
       false},
      {"one read weighted twice",
       "TEX r0, a0, texture[0], RECT;\nMUL r1, r0, p0.x;\nTEX r2, a1, texture[1], RECT;\nMAD o0, r0, p1.x, r1;\n",
       false},
      {"a product overwritten by a read",
       "TEX r0, a0, texture[0], RECT;\nMUL r1, r0, p0.x;\nTEX r1, a1, texture[1], RECT;\nMAD o0, r1, p1.x, r1;\n",
       false},
      {"the products added",
       "TEX r0, a0, texture[0], RECT;\nMUL r1, r0, p0.x;\nTEX r0, a1, texture[1], RECT;\nMUL r2, r0, p1.x;\n"
       "ADD o0, r2, r1;\n",
       false},
      {"the mix into a register, then copied",
       "TEX r0, a0, texture[0], RECT;\nMUL r1, r0, p0.x;\nTEX r0, a1, texture[1], RECT;\nMAD r2, r0, p1.x, r1;\n"
       "MOV o0, r2;\n",
       false},
      {"something after the colour",
       "TEX r0, a0, texture[0], RECT;\nMUL r1, r0, p0.x;\nTEX r0, a1, texture[1], RECT;\nMAD o0, r0, p1.x, r1;\n"
       "MOV r2, r0;\n",
       false},
      {"one read", "TEX r0, a0, texture[0], RECT;\nMUL o0, r0, p0.x;\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fe_jit_test::SourcePtr source = fe_jit_test::parse(std::string(kHeader) + c.body);
    ASSERT_NE(source, nullptr);
    fe_jit_texel_mix mix{};
    EXPECT_EQ(fe_jit_match_texel_mix(source.get(), &mix), c.matches);
  }
}

TEST(TexelMixMatch, KeepsEachReadWithItsWeight) {
  // The read weighted first comes second in the program.
  fe_jit_test::SourcePtr source = fe_jit_test::parse(
      std::string(kHeader) +
      "TEX r0, a0, texture[3], RECT;\nTEX r2, a1, texture[1], RECT;\nMUL r1, p0.y, r2;\nMAD o0, p1.z, r0, r1;\n");
  ASSERT_NE(source, nullptr);
  fe_jit_texel_mix mix{};
  ASSERT_TRUE(fe_jit_match_texel_mix(source.get(), &mix));
  EXPECT_EQ(mix.tap[0].unit, 1u);
  EXPECT_EQ(mix.tap[0].coord, 2u);
  EXPECT_EQ(mix.tap[0].local, 0u);
  EXPECT_EQ(mix.tap[0].component, 1u);
  EXPECT_EQ(mix.tap[1].unit, 3u);
  EXPECT_EQ(mix.tap[1].coord, 1u);
  EXPECT_EQ(mix.tap[1].local, 5u);
  EXPECT_EQ(mix.tap[1].component, 2u);
}

// The code's products and their sum, under its control word.
__attribute__((noinline)) void code_sum(const float *a, const float *b, size_t floats, float w0, float w1,
                                        float *out) {
  for (size_t i = 0; i < floats; i += 4) {
    const __m128 p = _mm_mul_ps(_mm_loadu_ps(a + i), _mm_set1_ps(w0));
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(b + i), _mm_set1_ps(w1)), p));
  }
}

// The bytes the fetch, the code and the writer give.
std::vector<uint8_t> reference(const uint8_t *a, const uint8_t *b, uint32_t n, float w0, float w1) {
  std::vector<float> fa(4 * size_t{n}), fb(4 * size_t{n}), sum(4 * size_t{n});
  fe_fragment_read_pixels_RGBA_8__sse(0, fa.data(), a, n);
  fe_fragment_read_pixels_RGBA_8__sse(0, fb.data(), b, n);
  {
    fe_pixel::ScopedControl floor(fe_pixel::kControlFloor);
    code_sum(fa.data(), fb.data(), sum.size(), w0, w1, sum.data());
  }
  std::vector<uint8_t> out(4 * size_t{n});
  fe_fragment_write_pixels_RGBA_8__sse(0, out.data(), sum.data(), n);
  return out;
}

TEST(TexelMixRows, GiveTheBytesOfTheFetchTheCodeAndTheWriter) {
  // Every pair of bytes in every channel (channel c of pixel k mixes
  // k + 37 c with k / 256 + 11 c), one pixel in from an aligned start.
  constexpr uint32_t kPairs = 65536;
  std::vector<uint8_t> a(4 * (kPairs + 1)), b(4 * (kPairs + 1));
  for (uint32_t k = 0; k < kPairs; k++)
    for (uint32_t c = 0; c < 4; c++) {
      a[4 * (k + 1) + c] = static_cast<uint8_t>(k + 37 * c);
      b[4 * (k + 1) + c] = static_cast<uint8_t>(k / 256 + 11 * c);
    }
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Times t as the dissolve gives them, t and 1 - t, and weights that
  // leave [0, 1] or are not numbers.
  const float times[] = {0.5f, 0.3f, 0.77f, 0.25f, 0.02f, 0.005f, 0.999f, 1.0f, 0.0f, 1e-7f};
  std::vector<std::pair<float, float>> weights;
  for (float t : times) weights.push_back({t, 1.0f - t});
  for (auto w : {std::pair{1.5f, -0.5f}, {-0.25f, 1.25f}, {0.6f, 0.6f}, {1.0f, 1e-30f}, {nan, 0.5f}, {inf, 0.5f},
                 {0.5f, -inf}, {1e-40f, 1.0f}, {3.0f, 3.0f}})
    weights.push_back(w);
  struct Form {
    const char *name;
    void (*run)(const uint8_t *, const uint8_t *, uint32_t, const fe_jit::MixWeights &, uint8_t *);
  };
  std::vector<Form> forms = {{"generic", fe_jit::texel_mix_run}};
  if (fe_cpu_has_avx2()) forms.push_back({"avx2", fe_jit::texel_mix_run_avx2});
  for (const Form &form : forms)
    for (auto [w0, w1] : weights) {
      SCOPED_TRACE(testing::Message() << form.name << " weights " << w0 << ", " << w1);
      // Whole runs and runs that end between the loops' groups.
      for (uint32_t n : {kPairs, kPairs - 3}) {
        const std::vector<uint8_t> want = reference(a.data() + 4, b.data() + 4, n, w0, w1);
        std::vector<uint8_t> got(4 * size_t{n} + 4, 0xA5);
        form.run(a.data() + 4, b.data() + 4, n, fe_jit::mix_weights(w0, w1), got.data());
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), want.size())) << n << " pixels";
        EXPECT_EQ(got[4 * size_t{n}], 0xA5) << "written past the run";
      }
    }
}

TEST(TexelMixRows, TheClampIsLeftOutOnlyWhereTheSumStaysInside) {
  EXPECT_FALSE(fe_jit::mix_weights(0.5f, 0.5f).clamp);
  EXPECT_FALSE(fe_jit::mix_weights(0.3f, 1.0f - 0.3f).clamp);
  EXPECT_FALSE(fe_jit::mix_weights(-0.0f, 1.0f).clamp);
  EXPECT_TRUE(fe_jit::mix_weights(0.6f, 0.6f).clamp);
  EXPECT_TRUE(fe_jit::mix_weights(-0.1f, 1.0f).clamp);
  EXPECT_TRUE(fe_jit::mix_weights(std::nanf(""), 0.0f).clamp);
}

}  // namespace

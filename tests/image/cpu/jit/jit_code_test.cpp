// The generated function itself: its control word, its executable memory,
// the programs it refuses and the samplers its units are given.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "image/cpu/jit/sampler_family.h"
#include "image/cpu/jit/sampler_setup.h"
#include "tests/image/cpu/jit/jit_fixture.h"

using namespace fe_jit_test;

namespace {

uint32_t g_seen_csr = 0;
int g_calls = 0;

void recording_sampler(const fe_jit_sampler_state *, float *o0, float *o1, float *o2, float *o3, __m128 x, __m128,
                       __m128) {
  g_seen_csr = _mm_getcsr();
  g_calls++;
  float *out[4] = {o0, o1, o2, o3};
  alignas(16) float xs[4];
  _mm_store_ps(xs, x);
  for (int k = 0; k < 4; k++)
    for (int c = 0; c < 4; c++) out[k][c] = xs[k] + static_cast<float>(c);
}

struct FreeBlock {
  void operator()(uint8_t *p) const { std::free(p); }
};

}  // namespace

// The body runs under (caller & 0xFFFF003F) | 0xBFC0, the samplers it
// calls too, and the caller's word comes back unchanged; the attribute
// routine and the writer run under the caller's.
namespace {

uint32_t g_attribs_csr = 0, g_writer_csr = 0;
std::vector<float> g_written;

void test_attribs(const fe_jit_runtime *r, const fe_span *, uint32_t count, int32_t x) {
  g_attribs_csr = _mm_getcsr();
  const fe_jit_program *p = r->program;
  auto *attr = reinterpret_cast<float *>(r->scratch + p->buffers_offset);
  for (uint32_t i = 0; i < count; i++) attr[4 * i] = static_cast<float>(x + static_cast<int32_t>(i));
  *reinterpret_cast<float **>(r->scratch + p->params_offset) = attr;
}

void test_writer(const fe_jit_runtime *r, uint32_t count, int32_t, int32_t) {
  g_writer_csr = _mm_getcsr();
  const fe_jit_program *p = r->program;
  const auto *c = reinterpret_cast<const float *>(r->scratch + p->outputs_offset + 16 * 512 * p->colour_output);
  g_written.assign(c, c + 4 * count);
}

void no_advance(fe_span *span, int32_t row) { span->row = row; }

}  // namespace

TEST(JitCode, ControlWordOfTheBodyAndTheCallersRestored) {
  SourcePtr source = parse("TEMP r0; ADD r0, fragment.texcoord[0], 1; TEX result.color, r0, texture[2], RECT;");
  ASSERT_NE(source, nullptr);
  CpuPtr code = jit(source.get());
  ASSERT_NE(code, nullptr);
  auto *p = static_cast<fe_jit_program *>(code.get());
  Row row(8);
  std::unique_ptr<uint8_t, FreeBlock> scratch(static_cast<uint8_t *>(std::aligned_alloc(16, (p->scratch_size + 15) / 16 * 16)));
  std::memset(scratch.get(), 0, p->scratch_size);
  fe_jit_prepare_state(p, &row.state, scratch.get());
  // The four-pixel routine is the one watched: the wide form calls it when
  // the unit has no eight-pixel form.
  reinterpret_cast<fe_jit_sampler_state *>(scratch.get())[2].routine = recording_sampler;
  reinterpret_cast<fe_jit_sampler_state *>(scratch.get())[2].routine8 = nullptr;
  fe_jit_runtime r{&row.state, p->constants, scratch.get(), no_advance, test_attribs, test_writer, 0, 0, 8, 0, p, nullptr};
  const uint32_t saved = _mm_getcsr();
  for (uint32_t caller : {0x1F80u, 0x7F81u, 0x3FA0u}) {
    g_calls = 0;
    fe_span span{};
    span.end_row = 2, span.right_x = 8, span.right_pixel = 8;
    _mm_setcsr(caller);
    p->entry(&span, &r);
    uint32_t after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after, caller);
    EXPECT_EQ(g_seen_csr, (caller & 0xFFFF003Fu) | 0xBFC0u);
    EXPECT_EQ(g_attribs_csr, caller);
    EXPECT_EQ(g_writer_csr, caller);
    EXPECT_EQ(g_calls, 4);  // two rows of two groups of four pixels
    EXPECT_EQ(span.row, 2);
  }
  // Pixel 5's colour: its x + 1 in the red channel, +1 per channel.
  ASSERT_EQ(g_written.size(), 32u);
  for (int c = 0; c < 4; c++) EXPECT_EQ(g_written[4 * 5 + c], 6.0f + static_cast<float>(c));
}

TEST(JitCode, CodeIsReadAndExecuteOnlyAndFreedWithTheProgram) {
  SourcePtr source = parse("MOV result.color, fragment.texcoord[0];");
  ASSERT_NE(source, nullptr);
  CpuPtr code = jit(source.get());
  ASSERT_NE(code, nullptr);
  auto start = reinterpret_cast<uintptr_t>(static_cast<fe_jit_program *>(code.get())->code.start);
  auto perms = [start]() -> std::string {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      unsigned long lo, hi;
      char p[8] = {};
      if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, p) == 3 && start >= lo && start < hi) return p;
    }
    return "";
  };
  EXPECT_EQ(perms().substr(0, 3), "r-x");
  code.reset();
  EXPECT_EQ(perms(), "");
}

// Programs the four-pixel form cannot give the interpreter's results for
// are refused, and the CPU program made for them is the interpreter's,
// which draws them.
TEST(JitCode, RefusedProgramsRenderThroughTheInterpreter) {
  const char *bodies[] = {
      "LIT result.color, fragment.texcoord[0];",
      "EXP result.color, fragment.texcoord[0].x;",
      "LOG result.color, fragment.texcoord[0].x;",
      "TXP result.color, fragment.texcoord[0], texture[0], 2D;",
      "TXB result.color, fragment.texcoord[0], texture[0], 2D;",
  };
  for (const char *body : bodies) {
    SCOPED_TRACE(body);
    SourcePtr source = parse(body);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(jit(source.get()), nullptr);
    CpuPtr made(fe_fragment_program_compile(source.get(), nullptr, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<fe_cpu_program *>(made.get())->render, fe_fragment_vm_renderer());
    CpuPtr reference = interpreter(source.get());
    Row a(6), b(6);
    a.draw(made.get());
    b.draw(reference.get());
    EXPECT_EQ(a.pixels, b.pixels);
    // The interpreter writes nothing for EXP and LOG.
    if (std::strncmp(body, "EXP", 3) != 0 && std::strncmp(body, "LOG", 3) != 0) {
      EXPECT_NE(a.pixels[0], -7.0f);
    }
  }
  // An accepted program becomes generated code.
  SourcePtr plain = parse("MOV result.color, fragment.texcoord[0];");
  CpuPtr made(fe_fragment_program_compile(plain.get(), nullptr, 0));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<fe_cpu_program *>(made.get())->render, jit_program_renderer);
}

TEST(JitCode, SamplerNamesFollowTheUnitsRecord) {
  std::vector<uint8_t> texels(64 * 64 * 4);
  fe_bitmap_struct bitmap{};
  struct Case {
    uint32_t format;
    uint8_t target, filter, wrap;
    const char *name;
  };
  const Case cases[] = {
      {FE_FORMAT_XRGB_8, FE_TARGET_RECT, FE_FILTER_NEAREST, FE_WRAP_BLACK, "sample_rect_nearest_black_ARGB_8"},
      {FE_FORMAT_BGRX_8, FE_TARGET_RECT, FE_FILTER_LINEAR, FE_WRAP_CLAMP, "sample_rect_linear_clamp_BGRA_8"},
      {FE_FORMAT_RGBA_14, FE_TARGET_RECT, FE_FILTER_LINEAR, FE_WRAP_BLACK, "sample_rect_linear_black_RGBA_16"},
      {FE_FORMAT_INTEN_F, FE_TARGET_RECT, FE_FILTER_NEAREST, FE_WRAP_CLAMP, "sample_rect_nearest_clamp_INTENSITY_F"},
      {FE_FORMAT_RGBA_8, FE_TARGET_3D, FE_FILTER_LINEAR, FE_WRAP_CLAMP, "sample_3d_linear_clamp_RGBA_8"},
      {FE_FORMAT_RGB_8, FE_TARGET_3D, FE_FILTER_LINEAR, FE_WRAP_CLAMP, "sample_any"},
      {FE_FORMAT_RGBA_8, FE_TARGET_RECT, FE_FILTER_NEAREST, FE_WRAP_PERIODIC, "sample_any"},
      {FE_FORMAT_RGBA_8, FE_TARGET_2D, FE_FILTER_NEAREST, FE_WRAP_CLAMP, "sample_any"},
      {FE_FORMAT_LUM_8, FE_TARGET_RECT, FE_FILTER_NEAREST, FE_WRAP_CLAMP, "sample_any"},
  };
  for (const Case &c : cases) {
    fe_bitmap_init_with_data(&bitmap, texels.data(), 64 * 4, 64 * 64 * 4, 8, 8, 1, c.format);
    fe_fragment_texture_unit unit{};
    unit.bitmap = &bitmap;
    unit.width = 8, unit.height = 8, unit.depth = 1;
    unit.target = c.target, unit.filter = c.filter, unit.wrap = c.wrap;
    fe_jit_sampler_state state;
    fe_jit_fill_sampler_state(&state, &unit);
    EXPECT_EQ(state.routine, fe_jit_find_sampler(c.name)) << c.name;
  }
  // Rows far apart are addressed in 32 bits: the family's routine serves them.
  std::vector<uint8_t> wide(70000 * 2);
  fe_bitmap_init_with_data(&bitmap, wide.data(), 70000, 140000, 4, 2, 1, FE_FORMAT_RGBA_8);
  fe_fragment_texture_unit unit{};
  unit.bitmap = &bitmap;
  unit.width = 4, unit.height = 2, unit.depth = 1;
  unit.target = FE_TARGET_RECT, unit.filter = FE_FILTER_NEAREST, unit.wrap = FE_WRAP_CLAMP;
  fe_jit_sampler_state state;
  fe_jit_fill_sampler_state(&state, &unit);
  EXPECT_EQ(state.routine, fe_jit_find_sampler("sample_rect_nearest_clamp_RGBA_8"));
}

// Bounds and cancelling as in the interpreter: a row that starts left of
// the destination's first pixel starts there, and a cancelled call draws
// nothing.
TEST(JitCode, BoundsAndCancelling) {
  SourcePtr source = parse("MUL result.color, fragment.texcoord[0], program.local[1];");
  ASSERT_NE(source, nullptr);
  CpuPtr code = jit(source.get()), reference = interpreter(source.get());
  ASSERT_NE(code, nullptr);
  Row a(20), b(20);
  for (Row *r : {&a, &b}) r->state.x = 3.0, r->state.width = 14.0;
  a.draw(code.get());
  b.draw(reference.get());
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.at(19, 0), -7.0f);
  Row c(8);
  const uint32_t stop = 1;
  c.state.cancel = &stop;
  c.draw(code.get());
  for (float v : c.pixels) EXPECT_EQ(v, -7.0f);
}

// Long programs: a chain of 3,000 instructions is compiled, and its code
// draws what the interpreter draws (each subtraction from the register it
// writes makes the register allocation save a source); a program of the
// generator's cap is taken, one instruction more runs in the interpreter.
TEST(JitCode, ProgramsBeyondTheInstructionCapRunInTheInterpreter) {
  auto chain = [](uint32_t length) {
    std::string body = "TEMP r0, r1; MOV r0, fragment.texcoord[0]; MOV r1, program.local[0];";
    for (uint32_t i = 3; i < length; i++)
      body += i % 2 ? "SUB r0, r1, r0;" : "MAD r1, r0, program.local[1], r1;";
    return body + "MUL result.color, r0, r1;";
  };
  SourcePtr long_chain = parse(chain(3000));
  ASSERT_NE(long_chain, nullptr);
  CpuPtr code = jit(long_chain.get());
  ASSERT_NE(code, nullptr) << "the generator refused a program of 3,000 instructions";
  CpuPtr reference = interpreter(long_chain.get());
  Row a(9), b(9);
  a.draw(code.get(), 1);
  b.draw(reference.get(), 1);
  EXPECT_NE(a.at(0, 3), -7.0f) << "nothing was drawn";
  EXPECT_EQ(0, std::memcmp(a.pixels.data(), b.pixels.data(), 4 * a.pixels.size()));

  SourcePtr at_cap = parse(chain(FE_JIT_MAX_SOURCE_INSNS));
  ASSERT_NE(at_cap, nullptr);
  EXPECT_TRUE(fe_jit_source_supported_p(at_cap.get()));
  SourcePtr beyond = parse(chain(FE_JIT_MAX_SOURCE_INSNS + 1));
  ASSERT_NE(beyond, nullptr);
  EXPECT_FALSE(fe_jit_source_supported_p(beyond.get()));
  CpuPtr made(fe_fragment_program_compile(beyond.get(), nullptr, 0));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<fe_cpu_program *>(made.get())->render, fe_fragment_vm_renderer());
}

// An argument number that does not fit the one-byte field of its load is
// refused (the interpreter cannot address it either).
TEST(JitCode, ArgumentNumbersBeyondOneByteAreRefused) {
  SourcePtr source = parse("MOV result.color, program.local[300];");
  if (!source) GTEST_SKIP() << "the reader does not take that argument number";
  EXPECT_EQ(jit(source.get()), nullptr);
}

// A texture unit past the renderers' sixteen is refused rather than read
// through an unset buffer pointer; the interpreter reads it as unbound.
TEST(JitCode, UnitsPastTheSixteenthAreRefused) {
  for (const char *body : {"TEX result.color, fragment.texcoord[0], texture[20], RECT;",
                           "TEMP r0; ADD r0, fragment.texcoord[0], 1; TEX result.color, r0, texture[20], RECT;"}) {
    SCOPED_TRACE(body);
    std::string text = program_text(body);
    char *reason = nullptr;
    SourcePtr source(sl_aa_parse_program(text.c_str(), text.size(), &reason));
    std::free(reason);
    if (!source) continue;  // the reader refuses the unit itself
    CpuPtr code = jit(source.get());
    if (code) {
      Row a(8);
      a.draw(code.get());  // must not crash
    }
    EXPECT_EQ(code, nullptr);
  }
}

// Rows whose edges are closer than 0.01 pixel draw nothing, rows are
// clamped into the bounds, and a row of 1000 pixels runs two chunks, the
// second 512 pixels further.
TEST(JitCode, RowsAndChunksOfASection) {
  SourcePtr source = parse("MOV result.color, fragment.texcoord[0].x;");
  ASSERT_NE(source, nullptr);
  CpuPtr code = jit(source.get());
  ASSERT_NE(code, nullptr);
  auto *p = static_cast<fe_jit_program *>(code.get());
  Row row(8);
  std::unique_ptr<uint8_t, FreeBlock> scratch(static_cast<uint8_t *>(std::aligned_alloc(16, (p->scratch_size + 15) / 16 * 16)));
  std::memset(scratch.get(), 0, p->scratch_size);
  static std::vector<std::pair<uint32_t, int32_t>> writes;
  writes.clear();
  auto writer = [](const fe_jit_runtime *, uint32_t count, int32_t x, int32_t) { writes.emplace_back(count, x); };
  fe_jit_runtime r{&row.state, p->constants, scratch.get(), no_advance, test_attribs, writer, 3, 0, 1003, 0, p, nullptr};
  fe_span span{};
  span.end_row = 1, span.left_x = 5, span.right_x = 5.005f, span.left_pixel = 5, span.right_pixel = 9;
  p->entry(&span, &r);
  EXPECT_TRUE(writes.empty());
  span.row = 0, span.right_x = 2000, span.left_pixel = -4, span.right_pixel = 2000;
  p->entry(&span, &r);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], (std::pair<uint32_t, int32_t>{512, 3}));
  EXPECT_EQ(writes[1], (std::pair<uint32_t, int32_t>{488, 515}));
  // A row whose clamped range is empty draws nothing.
  writes.clear();
  span.row = 0, span.left_pixel = 1500, span.right_pixel = 2000;
  p->entry(&span, &r);
  EXPECT_TRUE(writes.empty());
}

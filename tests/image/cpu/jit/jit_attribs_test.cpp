// The attribute buffers of generated code: interpolated values, and
// texture references of one rectangle texture that share one fetch.
#include <cstring>

#include "tests/image/cpu/jit/jit_fixture.h"

using namespace fe_jit_test;

namespace {

struct FreeBlock {
  void operator()(uint8_t *p) const { std::free(p); }
};

struct RowTexture {
  std::vector<uint8_t> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  RowTexture(uint32_t w, uint32_t h, uint8_t target) : data(4 * w * h) {
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>((i * 53u + i / 5u) & 0xFF);
    fe_bitmap_init_with_data(&bitmap, data.data(), 4 * w, 4 * w * h, w, h, 1, FE_FORMAT_RGBA_8);
    unit.bitmap = &bitmap;
    unit.wrap = FE_WRAP_CLAMP, unit.filter = FE_FILTER_NEAREST, unit.target = target;
    unit.width = static_cast<float>(w), unit.height = static_cast<float>(h), unit.depth = 1;
  }
};

// A row of count pixels whose coordinate sets 1 to 3 are set 0 moved by
// (dx, dy) each.
void row_quad(fe_vertex quad[4], uint32_t count, const float moves[3][2]) {
  fe_fragment_row_quad(quad, 0, 0, count);
  for (int v = 0; v < 4; v++) {
    quad[v].count = 4;
    for (int s = 1; s < 4; s++) {
      quad[v].attr[s][0] = quad[v].attr[0][0] + moves[s - 1][0];
      quad[v].attr[s][1] = quad[v].attr[0][1] + moves[s - 1][1];
      quad[v].attr[s][2] = 0, quad[v].attr[s][3] = 1;
    }
  }
}

const char *const kThreeTaps =
    "TEMP a, b, c; TEX a, fragment.texcoord[1], texture[0], RECT; TEX b, fragment.texcoord[2], texture[0], RECT;"
    "TEX c, fragment.texcoord[3], texture[0], RECT; ADD a, a, b; ADD result.color, a, c;";

}  // namespace

// Three taps at x - 1, x and x + 1 read one fetch of n + 2 values; their
// pointers are 0, 16 and 32 bytes into it. Taps one row apart fetch
// alone, and a 2-D texture always takes the interpolated-coordinate fetch.
TEST(JitAttribs, TapsOfOneLineShareOneFetch) {
  SourcePtr source = parse(kThreeTaps);
  ASSERT_NE(source, nullptr);
  CpuPtr code = jit(source.get());
  ASSERT_NE(code, nullptr);
  auto *p = static_cast<fe_jit_program *>(code.get());
  ASSERT_EQ(p->attrib_count, 3u);
  RowTexture tex(64, 4, FE_TARGET_RECT);
  Row row(13);
  row.state.units[0] = &tex.unit;
  fe_span span{};
  span.count = 4;
  span.left_x = 0, span.right_x = 13;
  const float moves[3] = {0, -1, 1};  // sets 1, 2, 3
  for (int s = 1; s < 4; s++) {
    span.left[s][0] = moves[s - 1], span.left[s][1] = 1.5f;
    span.right[s][0] = 13 + moves[s - 1], span.right[s][1] = 1.5f;
  }
  std::unique_ptr<uint8_t, FreeBlock> scratch(static_cast<uint8_t *>(std::aligned_alloc(16, (p->scratch_size + 15) / 16 * 16)));
  std::memset(scratch.get(), 0, p->scratch_size);
  const auto *descs = reinterpret_cast<const fe_jit_attrib_desc *>(p->constants + FE_JIT_CONST_OFFSET + 16 * p->const_count);
  auto **pointers = reinterpret_cast<float **>(scratch.get() + p->params_offset);
  auto *buffers = reinterpret_cast<float *>(scratch.get() + p->buffers_offset);
  auto pointer_of = [&](uint32_t set) -> float * {
    for (uint32_t a = 0; a < p->attrib_count; a++)
      if (descs[a].number == set) return pointers[a];
    return nullptr;
  };
  // A chunk of 5 pixels fills 8 values per buffer: the shared one 10.
  fe_jit_compute_attribs(p, &row.state, &span, 5, 0, scratch.get());
  EXPECT_EQ(pointer_of(2), buffers);
  EXPECT_EQ(pointer_of(1), buffers + 4);
  EXPECT_EQ(pointer_of(3), buffers + 8);
  // Set 3 one row down: it no longer lies on the line of the others.
  span.left[3][1] = span.right[3][1] = 2.5f;
  fe_jit_compute_attribs(p, &row.state, &span, 5, 0, scratch.get());
  EXPECT_EQ(pointer_of(2), buffers);
  EXPECT_EQ(pointer_of(1), buffers + 4);
  EXPECT_EQ(pointer_of(3), buffers + 4 * 9);
  // A 2-D texture: every reference has a buffer of its own.
  RowTexture flat(16, 16, FE_TARGET_2D);
  row.state.units[0] = &flat.unit;
  fe_jit_compute_attribs(p, &row.state, &span, 5, 0, scratch.get());
  EXPECT_EQ(pointer_of(1), buffers);
  EXPECT_EQ(pointer_of(2), buffers + 4 * 8);
  EXPECT_EQ(pointer_of(3), buffers + 4 * 16);
}

// Whole rows drawn with the shared fetch give the interpreter's pixels.
TEST(JitAttribs, SharedFetchesDrawTheInterpretersPixels) {
  SourcePtr source = parse(kThreeTaps);
  ASSERT_NE(source, nullptr);
  CpuPtr code = jit(source.get()), reference = interpreter(source.get());
  ASSERT_NE(code, nullptr);
  const float taps[][3][2] = {
      {{0, 0}, {-1, 0}, {1, 0}},    // one line
      {{0, 0}, {0, 1}, {2, 0}},     // one tap a row below
      {{0, 0}, {-3, 0}, {40, 0}},   // too far apart to share
  };
  for (auto &moves : taps) {
    RowTexture tex(80, 4, FE_TARGET_RECT);
    Row a(600), b(600);
    fe_vertex quad[4];
    row_quad(quad, 600, moves);
    for (Row *r : {&a, &b}) r->state.units[0] = &tex.unit;
    fe_fragment_render_quad_on(quad, code.get(), &a.state, nullptr, 1);
    fe_fragment_render_quad_on(quad, reference.get(), &b.state, nullptr, 1);
    EXPECT_EQ(0, std::memcmp(a.pixels.data(), b.pixels.data(), 4 * a.pixels.size()));
  }
}

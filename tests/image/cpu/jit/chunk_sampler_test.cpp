// The chunk sampler (the wide form's last texture read sampled a chunk at
// a time) against the group loop's own calls: the same bytes, for reads at
// computed coordinates of the served formats and modes, over two whole
// chunks and a tail that ends inside a group; and the bodies it must not
// take keep their group loop.
#include <cstring>
#include <string>
#include <vector>

#include "image/cpu/jit/chunk_sampler.h"
#include "tests/image/cpu/jit/jit_fixture.h"

using namespace fe_jit_test;

namespace {

constexpr uint32_t kPixels = 2 * 512 + 77;

struct Texture {
  std::vector<uint8_t> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  Texture(uint32_t format, uint32_t w, uint32_t h, uint8_t filter, uint8_t wrap) : data(16 * w * h) {
    const uint32_t bpp = format == FE_FORMAT_RGBA_F ? 16 : 4;
    if (bpp == 16) {
      auto *f = reinterpret_cast<float *>(data.data());
      for (size_t i = 0; i < 4 * size_t{w} * h; i++) f[i] = static_cast<float>((i * 37u + i / 7u) & 0xFF) / 255.0f;
    } else {
      for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>((i * 37u + i / 7u) & 0xFF);
    }
    fe_bitmap_init_with_data(&bitmap, data.data(), bpp * w, bpp * w * h, w, h, 1, format);
    unit.bitmap = &bitmap;
    unit.wrap = wrap, unit.filter = filter, unit.target = FE_TARGET_RECT;
    unit.width = static_cast<float>(w), unit.height = static_cast<float>(h), unit.depth = 1;
    unit.border[0] = 0.25f, unit.border[3] = 1.0f;
  }
};

struct Switch {
  ~Switch() { fe_jit_set_chunk_sampling_enabled(true); }
};

// The row drawn by the wide form of the body, the chunk sampler on or off;
// how many groups it sampled.
std::vector<float> draw(const sl_program_struct *source, Texture &t, bool chunk, uint64_t *groups) {
  fe_jit_set_chunk_sampling_enabled(chunk);
  CpuPtr code = jit_as(source, true);
  EXPECT_NE(code, nullptr);
  if (!code) return {};
  Row row(kPixels);
  row.state.units[1] = &t.unit, row.state.units[2] = &t.unit;
  const uint64_t before = fe_jit_chunk_sampled_groups();
  row.draw(code.get(), 3);
  *groups = fe_jit_chunk_sampled_groups() - before;
  return row.pixels;
}

}  // namespace

TEST(JitChunkSampler, GivesTheGroupLoopsBytes) {
  if (!fe_cpu_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  Switch restore;
  const struct {
    const char *body;
    bool taken;  // whether the last read goes through the chunk sampler
  } kBodies[] = {
      // A turn and scale of the pixel centre, read straight into the colour.
      {"TEMP r0; MUL r0, fragment.texcoord[0].yxzw, {0.031, 0.43, 0, 0}; MAD r0, fragment.texcoord[0], {0.11, -0.02, 0, 0}, r0;"
       "ADD r0, r0, {-3.3, -1.7, 0, 0}; TEX result.color, r0, texture[1], RECT;",
       true},
      // Through a register and a move.
      {"TEMP r0, r1; MUL r0, fragment.texcoord[0], {0.05, 0.9, 0, 0}; TEX r1, r0, texture[1], RECT; MOV result.color, r1;",
       true},
      // Texel centres moved by whole texels: inside, across the edges and
      // far outside the texture.
      {"TEMP r0; MUL r0, fragment.texcoord[0], {1, -1, 0, 0}; ADD r0, r0, {-700, 21, 0, 0};"
       "TEX result.color, r0, texture[1], RECT;",
       true},
      // Coordinates of no texel: huge and infinite.
      {"TEMP r0; MUL r0, fragment.texcoord[0], {1e30, -1e37, 0, 0}; MUL r0, r0, {1, 1000, 0, 0};"
       "TEX result.color, r0, texture[1], RECT;",
       true},
      // A first read that moves the second, whose colour is written.
      {"TEMP r0, r1; MUL r0, fragment.texcoord[0], {0.07, 0.2, 0, 0}; TEX r1, r0, texture[2], RECT;"
       "MAD r1, r1, {9, -4, 0, 0}, r0; TEX result.color, r1, texture[1], RECT;",
       true},
      // Arithmetic after the read, or a colour taken apart: the group loop.
      {"TEMP r0, r1; MUL r0, fragment.texcoord[0], {0.05, 0.9, 0, 0}; TEX r1, r0, texture[1], RECT;"
       "MUL result.color, r1, {0.5, 1, 2, 1};",
       false},
      {"TEMP r0, r1; MUL r0, fragment.texcoord[0], {0.05, 0.9, 0, 0}; TEX r1, r0, texture[1], RECT;"
       "MOV result.color, r1.yxzw;",
       false},
  };
  struct Mode {
    uint32_t format;
    uint8_t filter, wrap;
  };
  const Mode kModes[] = {{FE_FORMAT_RGBA_8, FE_FILTER_LINEAR, FE_WRAP_BLACK},
                         {FE_FORMAT_RGBA_8, FE_FILTER_LINEAR, FE_WRAP_CLAMP},
                         {FE_FORMAT_BGRA_8, FE_FILTER_NEAREST, FE_WRAP_BLACK},
                         {FE_FORMAT_RGBA_8, FE_FILTER_LINEAR, FE_WRAP_PERIODIC},
                         {FE_FORMAT_RGBA_F, FE_FILTER_LINEAR, FE_WRAP_CLAMP}};
  for (const auto &b : kBodies)
    for (const Mode &m : kModes) {
      SCOPED_TRACE(std::string(b.body) + " format " + std::to_string(m.format) + " filter " +
                   std::to_string(m.filter) + " wrap " + std::to_string(m.wrap));
      SourcePtr source = parse(b.body);
      ASSERT_NE(source, nullptr);
      Texture t(m.format, 61, 37, m.filter, m.wrap);
      uint64_t off_groups = 0, on_groups = 0;
      const std::vector<float> off = draw(source.get(), t, false, &off_groups);
      const std::vector<float> on = draw(source.get(), t, true, &on_groups);
      ASSERT_EQ(off.size(), on.size());
      ASSERT_NE(off[4 * (kPixels - 1)], -7.0f) << "the tail was not drawn";
      EXPECT_EQ(off_groups, 0u);
      EXPECT_EQ(on_groups, b.taken ? (kPixels + 7) / 8 : 0u);
      for (size_t i = 0; i < on.size(); i++)
        ASSERT_EQ(0, std::memcmp(&on[i], &off[i], sizeof(float))) << "value " << i << " pixel " << i / 4;
    }
}

// Texture reads of generated code against the interpreter: texture
// references along the row and reads at computed coordinates, for
// rectangle and 2-D units and the wrap modes.
#include <cstring>
#include <string>
#include <vector>

#include "tests/image/cpu/jit/jit_fixture.h"

using namespace fe_jit_test;

namespace {

struct Texture {
  std::vector<uint8_t> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  Texture(uint32_t w, uint32_t h, uint8_t target, uint8_t filter, uint8_t wrap) : data(4 * w * h) {
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>((i * 37u + i / 7u) & 0xFF);
    fe_bitmap_init_with_data(&bitmap, data.data(), 4 * w, 4 * w * h, w, h, 1, FE_FORMAT_RGBA_8);
    unit.bitmap = &bitmap;
    unit.wrap = wrap, unit.filter = filter, unit.target = target;
    unit.width = static_cast<float>(w), unit.height = static_cast<float>(h), unit.depth = 1;
    unit.border[0] = 0.25f, unit.border[3] = 1.0f;
  }
};

}  // namespace

TEST(JitTexture, ReadsMatchTheInterpreter) {
  const char *bodies[] = {
      "TEX result.color, fragment.texcoord[0], texture[1], RECT;",
      "TEMP r0; MUL r0, fragment.texcoord[0], {0.7, 1, 0, 0}; ADD r0, r0, {-2, 3.25, 0, 0};"
      "TEX result.color, r0, texture[1], RECT;",
      "TEMP r0, r1; MUL r0, fragment.texcoord[0], {0.05, 0.3, 0, 0}; TEX r1, r0, texture[3], 2D;"
      "MAD result.color, r1, r0.x, fragment.color;",
      "TEMP r0, r1, r2; TEX r0, fragment.texcoord[0], texture[1], RECT; ADD r2, fragment.texcoord[0], {1, 0, 0, 0};"
      "TEX r1, r2, texture[1], RECT; ADD result.color, r0, r1;",
  };
  struct Mode {
    uint8_t filter, wrap;
  };
  for (Mode m : {Mode{FE_FILTER_NEAREST, FE_WRAP_CLAMP}, Mode{FE_FILTER_LINEAR, FE_WRAP_BLACK},
                 Mode{FE_FILTER_LINEAR, FE_WRAP_PERIODIC}}) {
    Texture rect(40, 6, FE_TARGET_RECT, m.filter, m.wrap), flat(16, 16, FE_TARGET_2D, m.filter, m.wrap);
    for (const char *body : bodies) {
      SCOPED_TRACE(body);
      SCOPED_TRACE("filter " + std::to_string(m.filter) + " wrap " + std::to_string(m.wrap));
      SourcePtr source = parse(body);
      ASSERT_NE(source, nullptr);
      CpuPtr reference = interpreter(source.get());
      Row expected(45);
      expected.state.units[1] = &rect.unit, expected.state.units[3] = &flat.unit;
      expected.draw(reference.get(), 2);
      ASSERT_NE(expected.at(0, 3), -7.0f) << "nothing was drawn";
      std::vector<float> four;
      for (bool wide : code_forms()) {
        SCOPED_TRACE(wide ? "wide form" : "four-pixel form");
        CpuPtr code = jit_as(source.get(), wide);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(static_cast<fe_jit_program *>(code.get())->wide, wide);
        Row a(45);
        a.state.units[1] = &rect.unit, a.state.units[3] = &flat.unit;
        a.draw(code.get(), 2);
        // The sampler routines round under the code's control word, the
        // interpreter's reads under the caller's: the last bits may differ.
        for (size_t i = 0; i < a.pixels.size(); i++)
          ASSERT_NEAR(a.pixels[i], expected.pixels[i], 1e-6) << "value " << i;
        // The wide form gives the four-pixel form's bits.
        if (!wide) four = a.pixels;
        else EXPECT_EQ(0, std::memcmp(a.pixels.data(), four.data(), 4 * four.size()));
      }
    }
  }
}

// A program that only copies a texture read into the colour (directly or
// through a register, whose transposes cancel) runs no body: the writer
// reads the fetched texels. Over two chunks and a short tail it draws what
// the interpreter draws, as does a program that keeps its body.
TEST(JitTexture, CopiedTextureReadsAreWrittenFromTheFetch) {
  for (uint8_t filter : {FE_FILTER_NEAREST, FE_FILTER_LINEAR}) {
    Texture rect(600, 6, FE_TARGET_RECT, filter, FE_WRAP_BLACK);
    for (bool wide : code_forms())
    for (const char *body : {"TEX result.color, fragment.texcoord[0], texture[1], RECT;",
                             "TEMP r0; TEX r0, fragment.texcoord[0], texture[1], RECT; MOV result.color, r0;",
                             "TEMP r0; TEX r0, fragment.texcoord[0], texture[1], RECT; MUL result.color, r0, 0.5;"}) {
      SCOPED_TRACE(body);
      SCOPED_TRACE(wide ? "wide form" : "four-pixel form");
      SourcePtr source = parse(body);
      ASSERT_NE(source, nullptr);
      CpuPtr code = jit_as(source.get(), wide), reference = interpreter(source.get());
      ASSERT_NE(code, nullptr);
      const bool copies = std::strstr(body, "MUL") == nullptr;
      EXPECT_EQ(static_cast<fe_jit_program *>(code.get())->colour_attribute >= 0, copies);
      Row a(1003), b(1003);
      for (Row *r : {&a, &b}) r->state.units[1] = &rect.unit;
      a.draw(code.get(), 3);
      b.draw(reference.get(), 3);
      EXPECT_EQ(0, std::memcmp(a.pixels.data(), b.pixels.data(), 4 * a.pixels.size()));
    }
  }
}

// Programs drawn by the interpreter: rows, runs, texture reads, bands and
// the one-time conversion.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "image/cpu/interpreter/vm_program.h"
#include "image/cpu/quad_render.h"
#include "image/cpu/texture_ref.h"
#include "row_fixture.h"

namespace {

using fe_test::Row;
using fe_test::Vec;

constexpr float k255 = 0.00392156886f;

// An RGBA_8 texture of one row whose texel i is (i, 2i, 3i, 255) in bytes.
struct RowTexture {
  std::vector<uint8_t> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  explicit RowTexture(uint32_t w, uint8_t filter = FE_FILTER_NEAREST) : data(4 * w) {
    for (uint32_t i = 0; i < w; i++) {
      data[4 * i] = static_cast<uint8_t>(i), data[4 * i + 1] = static_cast<uint8_t>(2 * i);
      data[4 * i + 2] = static_cast<uint8_t>(3 * i), data[4 * i + 3] = 255;
    }
    fe_bitmap_init_with_data(&bitmap, data.data(), 4 * w, 4 * w, w, 1, 1, FE_FORMAT_RGBA_8);
    unit.bitmap = &bitmap;
    unit.wrap = FE_WRAP_CLAMP;
    unit.filter = filter;
    unit.target = FE_TARGET_RECT;
    unit.width = static_cast<float>(w), unit.height = 1, unit.depth = 1;
  }
  Vec texel(uint32_t i) const {
    return {data[4 * i] * k255, data[4 * i + 1] * k255, data[4 * i + 2] * k255, 1.0f};
  }
};

TEST(InterpreterRender, InterpolatedCoordinatesAreWrittenUnchanged) {
  std::vector<float> pixels(5 * 4 * 4, -7.0f);
  fe_bitmap_struct b{};
  fe_bitmap_init_with_data(&b, pixels.data(), 5 * 16, 5 * 4 * 16, 5, 4, 1, FE_FORMAT_RGBA_F);
  fe_fragment_state state;
  fe_fragment_state_init(&state, &b);
  std::string error;
  fe_fragment_vm_program *p =
      fe_fragment_vm_program_from_text("!!ARBfp1.0\nMOV result.color, fragment.texcoord[0];\nEND\n", &error);
  ASSERT_NE(p, nullptr) << error;
  fe_fragment_render_row(p, &state, 0, 3, 5);
  for (int x = 0; x < 5; x++) {
    const float *px = &pixels[(3 * 5 + x) * 4];
    EXPECT_EQ((Vec{px[0], px[1], px[2], px[3]}), (Vec{x + 0.5f, 3.5f, 0, 1}));
  }
  EXPECT_EQ(pixels[0], -7.0f);  // other rows untouched
  fe_fragment_program_free(p);
}

// A row of 300 pixels runs as 128 + 128 + 44. The first instruction writes
// scratch block 1 before the second refills it with this run's coordinates,
// so each run shows the coordinates the previous run left behind.
TEST(InterpreterRender, RowsRunInRunsOf128) {
  Row row(300);
  ASSERT_TRUE(row.run(fe_test::program("TEMP t;\nMOV result.color, fragment.fogcoord;\n"
                                       "MOV t, fragment.texcoord[0];\n")));
  for (uint32_t x = 128; x < 300; x++) EXPECT_EQ(row.at(x)[0], static_cast<float>(x - 128) + 0.5f) << x;
}

TEST(InterpreterRender, WithoutAProgramUnitZeroIsCopied) {
  RowTexture tex(8);
  std::vector<uint8_t> out(32, 0xEE);
  fe_bitmap_struct b{};
  fe_bitmap_init_with_data(&b, out.data(), 32, 32, 8, 1, 1, FE_FORMAT_RGBA_8);
  fe_fragment_state state;
  fe_fragment_state_init(&state, &b);
  state.units[0] = &tex.unit;
  fe_fragment_render_row(nullptr, &state, 0, 0, 8);
  EXPECT_EQ(out, tex.data);
}

TEST(InterpreterRender, NothingIsDrawnOutsideTheBoundsOrOnceCancelled) {
  const std::string text = fe_test::program("MOV result.color, 1.0;\n");
  Row empty(4);
  empty.state.width = 0.5;  // no whole pixel
  ASSERT_TRUE(empty.run(text));
  EXPECT_EQ(empty.at(0)[0], -7.0f);
  Row narrow(4);
  narrow.state.x = 1.2, narrow.state.width = 2;  // pixels 2 only: ceil(1.2) to floor(3.2)
  ASSERT_TRUE(narrow.run(text));
  EXPECT_EQ(narrow.at(1)[0], -7.0f);
  EXPECT_EQ(narrow.at(2)[0], -7.0f);  // written at x - xmin = 2 - 2 = 0
  EXPECT_EQ(narrow.at(0)[0], 1.0f);
  Row cancelled(4);
  const uint32_t flag = 1;
  cancelled.state.cancel = &flag;
  ASSERT_TRUE(cancelled.run(text));
  EXPECT_EQ(cancelled.at(0)[0], -7.0f);
  // A row below the destination is not written anywhere.
  Row below(4);
  std::string error;
  fe_fragment_vm_program *p = fe_fragment_vm_program_from_text(text.c_str(), &error);
  fe_fragment_render_row(p, &below.state, 0, 5, 4);
  fe_fragment_program_free(p);
  EXPECT_EQ(below.at(0)[0], -7.0f);
}

// A cancel flag set while a band renders stops it before the next row: here
// the flag is the first word of the destination, which the first row sets.
TEST(InterpreterRender, CancellingStopsAtTheNextRow) {
  std::vector<float> pixels(4 * 4, -7.0f);
  pixels[0] = 0.0f;
  fe_bitmap_struct b{};
  fe_bitmap_init_with_data(&b, pixels.data(), 16, 64, 1, 4, 1, FE_FORMAT_RGBA_F);
  fe_fragment_state state;
  fe_fragment_state_init(&state, &b);
  state.cancel = reinterpret_cast<const uint32_t *>(pixels.data());
  std::string error;
  fe_fragment_vm_program *p = fe_fragment_vm_program_from_text(fe_test::program("MOV result.color, 1.0;\n").c_str(), &error);
  fe_vertex quad[4];
  fe_fragment_row_quad(quad, 0, 0, 1);
  quad[2].y = quad[3].y = 4;
  fe_fragment_vm_render__sse(p, &state, 4, quad);
  EXPECT_EQ(pixels[0], 1.0f);
  EXPECT_EQ(pixels[4], -7.0f);
  EXPECT_EQ(pixels[12], -7.0f);
  fe_fragment_program_free(p);
}

// Units the state does not have, or that lie past the sixteen, read
// transparent black (units past the largest table the program reader
// refuses already).
TEST(InterpreterRender, UnitsNotGivenReadBlack) {
  for (const char *unit : {"texture[3]", "texture[20]", "texture[31]"}) {
    Row row(3);
    ASSERT_TRUE(row.run(fe_test::program(std::string("TEX result.color, fragment.texcoord[0], ") + unit +
                                         ", RECT;\nTEX result.color, fragment.texcoord[0], " + unit + ", 3D;\n")));
    EXPECT_EQ(row.at(2), (Vec{0, 0, 0, 0})) << unit;
  }
}

TEST(InterpreterRender, TextureReadForms) {
  RowTexture tex(8);
  // Per-pixel coordinates, TXP with a fourth coordinate of 2 (read as TEX),
  // a uniform coordinate and the span form.
  const char *bodies[] = {
      "TEMP c;\nMOV c, fragment.texcoord[0];\nTEX result.color, c, texture[0], 3D;\n",
      "TEMP c;\nMOV c, fragment.texcoord[0];\nMOV c.w, 2.0;\nTXP result.color, c, texture[0], 3D;\n",
      "TXB result.color, fragment.texcoord[0], texture[0], RECT;\n",
  };
  for (const char *body : bodies) {
    Row row(8);
    row.state.units[0] = &tex.unit;
    ASSERT_TRUE(row.run(fe_test::program(body)));
    for (uint32_t x = 0; x < 8; x++) EXPECT_EQ(row.at(x), tex.texel(x)) << body << " pixel " << x;
  }
  Row row(4);
  row.state.units[0] = &tex.unit;
  ASSERT_TRUE(row.run(fe_test::program("TEX result.color, {5.5, 0.5, 0, 1}, texture[0], RECT;\n")));
  EXPECT_EQ(row.at(3), tex.texel(5));
}

// Linear reads whose coordinates all lie just below texel centres are read
// nearest; a coordinate just below a texel's edge (between two texels) keeps
// the batch linear, since there bilinear blends the two half and half.
TEST(InterpreterRender, LinearReadsJustBelowTexelCentresAreNearest) {
  RowTexture tex(4, FE_FILTER_LINEAR);
  tex.data[4] = 255;  // texel 1 red 255, its left neighbour 0
  alignas(16) float coords[8] = {1 + 0x7F80 / 65536.0f, 0x7F80 / 65536.0f, 0, 1,
                                 1 + 0x7FC0 / 65536.0f, 0x7FC0 / 65536.0f, 0, 1};
  alignas(16) float out[8];
  fe_fragment_dependent_texture_ref__sse(&tex.unit, 2, out, coords);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[4], 1.0f);
  // One coordinate a quarter texel off its centre: every read is linear.
  coords[0] = 1.25f;
  fe_fragment_dependent_texture_ref__sse(&tex.unit, 2, out, coords);
  EXPECT_NEAR(out[0], 0.75f, 1e-6);
  EXPECT_LT(out[4], 1.0f);

  // Two rows, red 0 above and 255 below: y just below the edge between
  // them blends the rows half and half, x just below a centre or not.
  uint8_t rows[2][16] = {};
  for (int i = 0; i < 4; i++) rows[1][4 * i] = 255, rows[0][4 * i + 3] = rows[1][4 * i + 3] = 255;
  fe_bitmap_struct bitmap{};
  fe_bitmap_init_with_data(&bitmap, rows, 16, 32, 4, 2, 1, FE_FORMAT_RGBA_8);
  fe_fragment_texture_unit unit = tex.unit;
  unit.bitmap = &bitmap;
  unit.height = 2;
  alignas(16) float edge[8] = {1 + 0x7F80 / 65536.0f, 0x7F80 / 65536.0f, 0, 1,
                               2 + 0x7F80 / 65536.0f, 1 - 0x80 / 65536.0f, 0, 1};
  fe_fragment_dependent_texture_ref__sse(&unit, 2, out, edge);
  EXPECT_NEAR(out[4], 0.5f, 0.01f);
  EXPECT_EQ(out[0], 0.0f);
}

TEST(InterpreterRender, TwoThreadsConvertAProgramOnce) {
  for (int round = 0; round < 20; round++) {
    std::string error;
    fe_fragment_vm_program *p = fe_fragment_vm_program_from_text(
        fe_test::program("TEMP t;\nADD t, fragment.texcoord[0], 1.0;\nMUL result.color, t, 2.0;\n").c_str(), &error);
    ASSERT_NE(p, nullptr) << error;
    EXPECT_FALSE(fe_fragment_vm_program_converted_p(p));
    std::vector<std::unique_ptr<Row>> rows;
    for (int i = 0; i < 4; i++) rows.push_back(std::make_unique<Row>(40));
    std::vector<std::thread> threads;
    for (auto &r : rows)
      threads.emplace_back([row = r.get(), p] { fe_fragment_render_row(p, &row->state, 0, 0, row->count); });
    for (std::thread &t : threads) t.join();
    EXPECT_TRUE(fe_fragment_vm_program_converted_p(p));
    for (auto &r : rows)
      for (uint32_t x = 0; x < 40; x++) ASSERT_EQ(r->at(x)[0], (x + 1.5f) * 2) << x;
    fe_fragment_program_free(p);
  }
}

// A quad from height 10.5 to 20.5 covers rows 11 to 20, each sampled at its
// centre.
TEST(InterpreterRender, RowsFollowTheRoundedEdges) {
  std::vector<float> pixels(30 * 4, -7.0f);
  fe_bitmap_struct b{};
  fe_bitmap_init_with_data(&b, pixels.data(), 16, 16 * 30, 1, 30, 1, FE_FORMAT_RGBA_F);
  fe_fragment_state state;
  fe_fragment_state_init(&state, &b);
  fe_vertex quad[4];
  fe_fragment_row_quad(quad, 0, 0, 1);
  quad[0].y = quad[1].y = quad[0].attr[0][1] = quad[1].attr[0][1] = 10.5f;
  quad[2].y = quad[3].y = quad[2].attr[0][1] = quad[3].attr[0][1] = 20.5f;
  std::string error;
  fe_fragment_vm_program *p =
      fe_fragment_vm_program_from_text("!!ARBfp1.0\nMOV result.color, fragment.texcoord[0];\nEND\n", &error);
  fe_fragment_vm_render__sse(p, &state, 4, quad);
  for (int y = 0; y < 30; y++) {
    if (y >= 11 && y <= 20)
      EXPECT_EQ(pixels[4 * y + 1], y + 0.5f) << y;
    else
      EXPECT_EQ(pixels[4 * y + 1], -7.0f) << y;
  }
  fe_fragment_program_free(p);
}

TEST(InterpreterRender, BandsFollowTheProcessorCount) {
  fe_fragment_bands a = fe_fragment_band_split(64, 7, 4);
  EXPECT_EQ(a.height, 16.0f);
  EXPECT_EQ(a.count, 4);
  fe_fragment_bands b = fe_fragment_band_split(100, 5, 1);
  EXPECT_EQ(b.height, 16.0f);
  EXPECT_EQ(b.count, 7);
}

// A quad drawn in bands on the work queue gives the pixels of the same quad
// drawn in one piece.
TEST(InterpreterRender, BandedQuadMatchesOnePiece) {
  const uint32_t w = 37, h = 301;
  std::vector<uint8_t> banded(w * h * 4, 0), whole(w * h * 4, 0);
  fe_bitmap_struct bb{}, bw{};
  fe_bitmap_init_with_data(&bb, banded.data(), w * 4, w * h * 4, w, h, 1, FE_FORMAT_RGBA_8);
  fe_bitmap_init_with_data(&bw, whole.data(), w * 4, w * h * 4, w, h, 1, FE_FORMAT_RGBA_8);
  std::string error;
  fe_fragment_vm_program *p = fe_fragment_vm_program_from_text(
      fe_test::program("TEMP t;\nMUL t, fragment.texcoord[0], {0.03, 0.004, 0, 0};\nSIN t.z, t.x;\n"
                       "MOV t.w, 1.0;\nMOV result.color, t;\n").c_str(), &error);
  ASSERT_NE(p, nullptr) << error;
  fe_vertex quad[4];
  fe_fragment_row_quad(quad, 0, 0, w);
  quad[2].y = quad[3].y = quad[2].attr[0][1] = quad[3].attr[0][1] = static_cast<float>(h);
  for (uint32_t mode : {5u, 7u}) {
    fe_fragment_state sb, sw;
    fe_fragment_state_init(&sb, &bb);
    fe_fragment_state_init(&sw, &bw);
    sb.mode = sw.mode = mode;
    double bounds[4];
    fe_fragment_render_quad(quad, p, &sb, bounds);
    fe_fragment_vm_render__sse(p, &sw, 4, quad);
    EXPECT_EQ(bounds[3], static_cast<double>(h));
    EXPECT_EQ(banded, whole) << "mode " << mode;
    EXPECT_NE(banded[(w * (h - 1) + 5) * 4], 0);
  }
  fe_fragment_program_free(p);
}

}  // namespace

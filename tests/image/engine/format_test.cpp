/*
 * Checks the pixel format lookups against literal values: how two formats merge, what undefined or
 * oversized codes answer, selected columns of the table, and how a format is raised step by step.
 * The tests share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include "image/engine/format.h"

namespace {

TEST(Format, MaxTable) {
  // The result need not be one of the inputs: 3 has no colour and 19 has no alpha, so together
  // they need 22, which holds both.
  struct Case {
    uint32_t a, b, expected;
  } cases[] = {
      {3, 19, 22},   // ALPHA_8 + RGB_8 -> BGRA_8
      {22, 27, 27},  // BGRA_8 + RGBA_16 -> RGBA_16
      {24, 9, 31},   // RGBA_8 + LUM_H -> RGBA_H
      {23, 0, 23},   // ARGB_8 + nothing
      {0, 23, 23},
      {0, 0, 0},
      {40, 50, 0},       // both undefined
      {64 + 22, 22, 22},  // codes are taken modulo 64
      {7, 8, 8},         // LUM_8 + LUM_16 -> LUM_16
      {6, 19, 34},       // ALPHA_F + RGB_8 -> RGBA_F
      {29, 29, 29},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fe_format_max(c.a, c.b), c.expected) << c.a << "," << c.b;
}

TEST(Format, UndefinedCodesReadTheNilRow) {
  EXPECT_EQ(fe_format_bits_per_pixel(40), 0);
  EXPECT_EQ(fe_format_raise(40), 0u);
  EXPECT_FALSE(fe_format_has_alpha_p(40));
  EXPECT_EQ(fe_format_name(40), nullptr);
  // Names do not wrap as the numeric columns do: code 86 has no name, yet its bits per pixel are
  // read from row 86 - 64 = 22.
  EXPECT_EQ(fe_format_name(64 + 22), nullptr);
  EXPECT_EQ(fe_format_bits_per_pixel(64 + 22), 32);
  EXPECT_STREQ(fe_format_name(0), "NIL");
  EXPECT_STREQ(fe_format_name(29), "RGBA_14");
}

TEST(Format, Columns) {
  EXPECT_EQ(fe_format_gl_internal_format(22), 0x8058u);
  EXPECT_EQ(fe_format_gl_format(22), 0x80E1u);
  EXPECT_EQ(fe_format_gl_type(22), 0x8367u);
  EXPECT_EQ(fe_format_gl_format(1), 0x85B9u);
  EXPECT_EQ(fe_format_gl_type(2), 0x85BBu);
  EXPECT_EQ(fe_format_gl_internal_format(13), 0x881Du);
  EXPECT_EQ(fe_format_tvg_format(23), 6u);
  EXPECT_EQ(fe_format_tvg_type(23), 18u);
  EXPECT_EQ(fe_format_DXBitmapInfo(34), 0x2101u);
  EXPECT_EQ(fe_format_DXBitmapInfo(29), 0u);
  EXPECT_EQ(fe_format_bits_per_component(31), 16);
  EXPECT_TRUE(fe_format_float_p(31));
  EXPECT_FALSE(fe_format_float_p(29));
  EXPECT_EQ(fe_format_ensure_alpha(19), 22u);
  EXPECT_EQ(fe_format_ensure_alpha(23), 23u);
}

TEST(Format, RaiseChainFromAlpha8) {
  std::vector<uint32_t> chain;
  // Only a 0 ends this loop, so a cycle in the raise table would hang the test rather than fail
  // it.
  for (uint32_t f = 3; f != 0; f = fe_format_raise(f)) chain.push_back(f);
  EXPECT_EQ(chain, (std::vector<uint32_t>{3, 22, 23, 27, 31, 34}));
  EXPECT_EQ(fe_format_raise(24), 22u);
}

}  // namespace

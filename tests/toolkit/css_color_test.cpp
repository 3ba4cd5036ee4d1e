/*
 * Checks the parser for CSS color texts, which writes three components, reports through an
 * optional pointer where it stopped, and returns false for what it does not accept.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "toolkit/css_color.h"

namespace {

// Values are not clamped: 510 gives 2 and -255 gives -1. Left out components give 1 in rgb(255)
// and rgb(), and the Z in #FfZ counts as 0.
TEST(CSSColor, Accepted) {
  struct Case {
    const char *text;
    double r, g, b;
    size_t end;
  } cases[] = {
      {"rgb(255, 0, 0)", 1, 0, 0, 14},
      {"rgb(50%, 100%, 0%)", 0.5, 1, 0, 18},
      {"rgb(255)", 1, 1, 1, 8},
      {"rgb(  51,0,   0)", 0.2, 0, 0, 16},
      {"rgb()", 1, 1, 1, 5},
      {"rgb(510, -255, 0) tail", 2, -1, 0, 17},
      {"#f00", 1, 0, 0, 4},
      {"#ff8000", 1, 128 / 255.0, 0, 7},
      {"#FfZ", 1, 1, 0, 4},
      {"red", 1, 0, 0, 3},
      {"silver", 0.75, 0.75, 0.75, 6},
      {"navy", 0, 0, 0.5, 4},
  };
  for (const Case &c : cases) {
    double rgb[3] = {-9, -9, -9};
    const char *end = nullptr;
    ASSERT_TRUE(LVParseCSSColorDescription(rgb, c.text, &end)) << c.text;
    EXPECT_DOUBLE_EQ(rgb[0], c.r) << c.text;
    EXPECT_DOUBLE_EQ(rgb[1], c.g) << c.text;
    EXPECT_DOUBLE_EQ(rgb[2], c.b) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.end) << c.text;
  }
  double rgb[3];
  EXPECT_TRUE(LVParseCSSColorDescription(rgb, "gray", nullptr));
  EXPECT_EQ(rgb[0], 0.5);
}

TEST(CSSColor, Rejected) {
  // Hex colors need three or six digits, and names must match in case and length. Text may follow
  // rgb(...), but not a name.
  const char *cases[] = {"rgb(1,2,3,4)", "#ff800", "Red", "rgb(", "rgb(1, 2", "", "rgba(1,2,3)",
                         "#f000", "red ", "hsl(0, 0, 0)", "rgb(1 2 3 4)"};
  for (const char *text : cases) {
    double rgb[3] = {5, 5, 5};
    EXPECT_FALSE(LVParseCSSColorDescription(rgb, text, nullptr)) << text;
  }
  double rgb[3];
  EXPECT_FALSE(LVParseCSSColorDescription(rgb, nullptr, nullptr));
}

}  // namespace

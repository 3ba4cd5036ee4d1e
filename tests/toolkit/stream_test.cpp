/*
 * Checks the text stream's own formatter, indentation and buffer handling. Text is gathered in a
 * growing buffer, and finishing hands that buffer to the caller and leaves the stream empty and
 * ready for reuse. The formatter is not printf: it has its own number forms and skips directives
 * it doesn't know without reading an argument.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "toolkit/stream.h"

#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-overflow"

namespace {

// The finished text belongs to the caller, so it is copied and then released with free.
template <typename... Args>
std::string printed(const char *format, Args... args) {
  x_stream s;
  x_stream_init(&s);
  x_stream_printf(&s, format, args...);
  char *text = x_stream_finish(&s);
  std::string out = text;
  free(text);
  return out;
}

}  // namespace

TEST(Stream, Directives) {
  EXPECT_EQ(printed("%d|%u|%x", -42, 42u, 255u), "-42|42|ff");
  EXPECT_EQ(printed("%ld|%lu|%lx", LONG_MIN, ULONG_MAX, 0xabcdef0123ul),
            "-9223372036854775808|18446744073709551615|abcdef0123");
  EXPECT_EQ(printed("%d", INT_MIN), "-2147483648");
  EXPECT_EQ(printed("%c%s%%", 'a', "bc"), "abc%");
  EXPECT_EQ(printed("%f %g", 2.0, 0.25), "2.0 0.25");
  // The capital forms turn values that aren't finite into 0.0, whereas %f writes Inf.
  EXPECT_EQ(printed("%F %G", INFINITY, NAN), "0.0 0.0");
  EXPECT_EQ(printed("%f", INFINITY), "Inf");
  EXPECT_EQ(printed("%f", -0.0), "0.0");
  EXPECT_EQ(printed("%a", 1.0), "0x1p+0");
  // The directive ends at u, so the d is plain text.
  EXPECT_EQ(printed("%ud", 7u), "7d");
  const char *no_text = nullptr;
  EXPECT_EQ(printed("%s", no_text), "(null)");
  int x;
  char expected[32];
  snprintf(expected, sizeof expected, "%p", static_cast<void *>(&x));
  EXPECT_EQ(printed("%p", static_cast<void *>(&x)), expected);
}

TEST(Stream, UnknownDirectivesTakeNoArgument) {
  // Were an argument read for %q, the 5 would be gone before %d.
  EXPECT_EQ(printed("a%qb%d", 5), "ab5");
  // After an l, only the % and l are dropped; the unknown letter stays as text. Widths aren't
  // supported either, so %5d leaves just the d.
  EXPECT_EQ(printed("%lq%d", 6), "q6");
  EXPECT_EQ(printed("%lf", 1.0), "f");
  EXPECT_EQ(printed("end%"), "end");
  EXPECT_EQ(printed("end%l"), "end");
  EXPECT_EQ(printed("%5d", 3), "d");
}

TEST(Stream, Indent) {
  x_stream s;
  x_stream_init(&s);
  // One level is two columns, with tabs for full eights: 5 gives 10 columns, a tab and two spaces;
  // 3 gives six spaces; 8 gives two tabs.
  x_stream_indent(&s, 5);
  x_stream_write(&s, "|", 1);
  x_stream_indent(&s, 3);
  x_stream_write(&s, "|", 1);
  x_stream_indent(&s, 8);
  char *text = x_stream_finish(&s);
  EXPECT_STREQ(text, "\t  |      |\t\t");
  free(text);
}

TEST(Stream, GrowthAndFinish) {
  x_stream s;
  x_stream_init(&s);
  EXPECT_EQ(s.start, nullptr);
  x_stream_write(&s, "x", 1);
  EXPECT_EQ(s.end - s.start, 1024);
  std::string big(3000, 'y');
  x_stream_write(&s, big.data(), big.size());
  // The 3001 bytes don't fit in 1024, and the capacity goes up in powers of two. Growing only
  // reserves room, so the finished text is unaffected.
  EXPECT_EQ(s.end - s.start, 4096);
  EXPECT_TRUE(x_stream_grow(&s, 5000));
  EXPECT_EQ(s.end - s.start, 8192);
  EXPECT_TRUE(x_stream_grow(&s, 10000));
  EXPECT_EQ(s.end - s.start, 16384);
  char *text = x_stream_finish(&s);
  EXPECT_EQ(std::string(text), "x" + big);
  free(text);
  EXPECT_EQ(s.start, nullptr);
  // A request this large is refused with false, and the stream can still be finished afterwards.
  EXPECT_FALSE(x_stream_grow(&s, SIZE_MAX / 2));
  // A stream that never received text finishes as an empty string.
  text = x_stream_finish(&s);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  free(text);
  x_stream_write(&s, "abc", 3);
  x_stream_free(&s);
  EXPECT_EQ(s.start, nullptr);
  EXPECT_EQ(s.position, nullptr);
}

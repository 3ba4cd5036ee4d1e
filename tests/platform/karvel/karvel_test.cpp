// Text layout: fonts by name through fontconfig, break suggestions, line
// measures, flush offsets, truncation and justification, and lines drawn
// against FreeType and cairo filling the same glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/karvel/karvel.h"
#include "tests/platform/karvel/glyph_reference.h"

namespace {

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

Ref<KRFont> dejavu(double size) { return KRFontCreateWithName(S("DejaVu Sans").get(), size); }

Ref<KRTypesetter> typesetter(const char *text, KRFont *font, MRObject *color = nullptr) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  if (font) d->setObject(font, S(kKRFontAttributeName).get());
  if (color) d->setObject(color, S(kKRForegroundColorAttributeName).get());
  Ref<KRAttributedString> s = KRAttributedString::create(S(text).get(), d.get());
  return KRTypesetterCreateWithAttributedString(s.get());
}

double width_of(const KRLine *line) { return KRLineGetTypographicBounds(line, nullptr, nullptr, nullptr); }

TEST(KRFont, NamesGoThroughFontconfig) {
  Ref<KRFont> f = dejavu(12);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size(), 12);
  EXPECT_STREQ(f->familyName()->UTF8String(), "DejaVu Sans");
  EXPECT_NE(f->graphicsFont()->path().find("DejaVuSans.ttf"), std::string::npos);
  // Metrics scale with the size.
  EXPECT_GT(f->ascent(), 0);
  EXPECT_GT(f->descent(), 0);
  Ref<KRFont> big = KRFontCreateCopyWithAttributes(f.get(), 24);
  ASSERT_TRUE(big);
  EXPECT_DOUBLE_EQ(big->ascent(), 2 * f->ascent());
  // A name fontconfig has no font of still gets its substitute.
  EXPECT_TRUE(KRFontCreateWithName(S("Helvetica").get(), 36));
  EXPECT_TRUE(KRFontCreateWithName(S("No Such Family 12345").get(), 10));
  Ref<KRFont> from_graphics = KRFontCreateWithGraphicsFont(DXFontCreateWithName(S("DejaVuSans").get()).get(), 9);
  ASSERT_TRUE(from_graphics);
  EXPECT_EQ(from_graphics->size(), 9);
}

TEST(KRFont, BadNamesAndSizesGiveNoFont) {
  const struct {
    const char *name;
    double size;
  } cases[] = {{"", 12}, {"DejaVu Sans", 0}, {"DejaVu Sans", -3}, {"DejaVu Sans", NAN}, {"DejaVu Sans", INFINITY}};
  for (const auto &c : cases) EXPECT_FALSE(KRFontCreateWithName(S(c.name).get(), c.size)) << c.name << " " << c.size;
  EXPECT_FALSE(KRFontCreateWithName(nullptr, 12));
  EXPECT_FALSE(KRFontCreateWithGraphicsFont(nullptr, 12));
  EXPECT_FALSE(KRFontCreateCopyWithAttributes(dejavu(12).get(), NAN));
}

TEST(KRTypesetter, BreakSuggestions) {
  Ref<KRFont> f = dejavu(10);
  Ref<KRTypesetter> t = typesetter("hello world again", f.get());
  ASSERT_TRUE(t);
  const double hello = width_of(KRTypesetterCreateLine(t.get(), 0, 5).get());
  const double hello_world = width_of(KRTypesetterCreateLine(t.get(), 0, 11).get());
  const struct {
    size_t start;
    double width;
    size_t expected;
  } cases[] = {
      {0, 1e10, 17},               // everything
      {0, NAN, 17},                // not a number: unlimited
      {0, hello + 0.01, 6},        // "hello " (the space hangs)
      {0, hello_world + 0.01, 12}, // "hello world "
      {0, hello - 1, 4},           // no word fits: the clusters that do
      {0, 0, 1},                   // nothing fits: one cluster
      {6, 1e10, 11},               // from the middle
      {17, 1e10, 0},               // at the end
      {99, 1e10, 0},               // past it
  };
  for (const auto &c : cases)
    EXPECT_EQ(KRTypesetterSuggestLineBreak(t.get(), c.start, c.width), c.expected) << c.start << " " << c.width;
}

TEST(KRTypesetter, MandatoryBreaksAndClusters) {
  Ref<KRFont> f = dejavu(10);
  // A newline ends its line (and belongs to it).
  Ref<KRTypesetter> t = typesetter("ab\ncd", f.get());
  EXPECT_EQ(KRTypesetterSuggestLineBreak(t.get(), 0, 1e10), 3u);
  Ref<KRLine> first = KRTypesetterCreateLine(t.get(), 0, 3);
  EXPECT_EQ(KRLineCopyPlacedGlyphs(first.get()).size(), 2u);  // the newline draws nothing
  // A base letter with a combining mark, and a character outside the
  // basic plane, are never split, whatever the width.
  Ref<KRTypesetter> marks = typesetter("e\xCC\x81" "e\xCC\x81", f.get());
  EXPECT_EQ(KRTypesetterSuggestLineBreak(marks.get(), 0, 0), 2u);
  Ref<KRTypesetter> astral = typesetter("\xF0\x9D\x90\x80\xF0\x9D\x90\x81", f.get());
  EXPECT_EQ(KRTypesetterSuggestLineBreak(astral.get(), 0, 0), 2u);
}

TEST(KRTypesetter, LayoutAlwaysAdvances) {
  // One very long word at a width of one point, and a long text: every
  // suggestion takes something and the lines cover the string.
  Ref<KRFont> f = dejavu(10);
  const struct {
    std::string text;
    double width;
  } cases[] = {{std::string(500, 'x'), 1}, {std::string(200000, 'a') + " b", 300}, {"  \n\n  ", 0}};
  for (const auto &c : cases) {
    Ref<KRTypesetter> t = typesetter(c.text.c_str(), f.get());
    const size_t length = KRTypesetterGetLength(t.get());
    size_t at = 0, lines = 0;
    while (at < length) {
      const size_t n = KRTypesetterSuggestLineBreak(t.get(), at, c.width);
      ASSERT_GT(n, 0u);
      at += n;
      ++lines;
    }
    EXPECT_EQ(at, length);
    EXPECT_GT(lines, 0u);
  }
  // A string without a font takes no room.
  Ref<KRTypesetter> bare = typesetter("abc", nullptr);
  EXPECT_EQ(width_of(KRTypesetterCreateLine(bare.get(), 0, 0).get()), 0);
  EXPECT_FALSE(KRTypesetterCreateWithAttributedString(nullptr));
}

TEST(KRLine, MeasuresAndFlush) {
  Ref<KRFont> f = dejavu(20);
  Ref<KRTypesetter> t = typesetter("ab  ", f.get());
  Ref<KRLine> line = KRTypesetterCreateLine(t.get(), 0, 0);
  double a = 0, d = 0, l = -1;
  const double w = KRLineGetTypographicBounds(line.get(), &a, &d, &l);
  EXPECT_DOUBLE_EQ(a, f->ascent());
  EXPECT_DOUBLE_EQ(d, f->descent());
  EXPECT_GE(l, 0);
  const double trailing = KRLineGetTrailingWhitespaceWidth(line.get());
  EXPECT_GT(trailing, 0);
  const double ink = w - trailing;
  EXPECT_DOUBLE_EQ(ink, width_of(KRTypesetterCreateLine(t.get(), 0, 2).get()));
  const struct {
    double flush, width, offset;
  } cases[] = {{0, 100, 0}, {1, 100, 100 - ink}, {0.5, 100, (100 - ink) / 2}, {1, ink / 2, 0}, {2, 100, 100 - ink}};
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(KRLineGetPenOffsetForFlush(line.get(), c.flush, c.width), c.offset) << c.flush << " " << c.width;
}

TEST(KRLine, TruncationKeepsWholeClustersAndTheToken) {
  Ref<KRFont> f = dejavu(12);
  Ref<KRTypesetter> t = typesetter("The quick brown fox jumps", f.get());
  Ref<KRLine> line = KRTypesetterCreateLine(t.get(), 0, 0);
  const char16_t ellipsis = 0x2026;
  Ref<KRTypesetter> tt = typesetter(MRString::stringWithCharacters(&ellipsis, 1)->UTF8String(), f.get());
  Ref<KRLine> token = KRTypesetterCreateLine(tt.get(), 0, 0);
  const uint32_t token_glyph = KRLineCopyPlacedGlyphs(token.get())[0].glyph;
  const double limit = width_of(line.get()) / 2;
  const struct {
    KRLineTruncationType type;
    size_t token_at;  // 0 first, 1 last, 2 inside
  } cases[] = {{kKRLineTruncationEnd, 1}, {kKRLineTruncationStart, 0}, {kKRLineTruncationMiddle, 2}};
  for (const auto &c : cases) {
    Ref<KRLine> cut = KRLineCreateTruncatedLine(line.get(), limit, c.type, token.get());
    ASSERT_TRUE(cut);
    EXPECT_LE(width_of(cut.get()), limit);
    EXPECT_GT(width_of(cut.get()), limit / 2);
    const auto glyphs = KRLineCopyPlacedGlyphs(cut.get());
    ASSERT_GT(glyphs.size(), 2u);
    if (c.token_at == 0) {
      EXPECT_EQ(glyphs.front().glyph, token_glyph);
    }
    if (c.token_at == 1) {
      EXPECT_EQ(glyphs.back().glyph, token_glyph);
    }
    if (c.token_at == 2) {
      EXPECT_NE(glyphs.front().glyph, token_glyph);
      EXPECT_NE(glyphs.back().glyph, token_glyph);
    }
  }
  // A line that fits is itself; a token wider than the width, or a width
  // that is no number, gives none.
  EXPECT_EQ(KRLineCreateTruncatedLine(line.get(), 1e10, kKRLineTruncationEnd, token.get()).get(), line.get());
  EXPECT_FALSE(KRLineCreateTruncatedLine(line.get(), 1, kKRLineTruncationEnd, token.get()));
  EXPECT_FALSE(KRLineCreateTruncatedLine(line.get(), NAN, kKRLineTruncationEnd, token.get()));
}

TEST(KRLine, JustificationStretchesToTheWidth) {
  Ref<KRFont> f = dejavu(12);
  const struct {
    const char *text;
  } cases[] = {{"one two three "}, {"unbroken"}};
  for (const auto &c : cases) {
    Ref<KRTypesetter> t = typesetter(c.text, f.get());
    Ref<KRLine> line = KRTypesetterCreateLine(t.get(), 0, 0);
    Ref<KRLine> wide = KRLineCreateJustifiedLine(line.get(), 1.0, 200);
    ASSERT_TRUE(wide);
    EXPECT_NEAR(width_of(wide.get()) - KRLineGetTrailingWhitespaceWidth(wide.get()), 200, 1e-9) << c.text;
    // A line wider than the width stays as it is.
    EXPECT_EQ(KRLineCreateJustifiedLine(line.get(), 1.0, 10).get(), line.get());
  }
  EXPECT_FALSE(KRLineCreateJustifiedLine(nullptr, 1.0, 100));
}

// Draws one line into a bitmap context through the context's text
// position, and the same glyphs by FreeType and cairo.
TEST(KRLine, DrawingMatchesFreeTypeAndCairo) {
  constexpr int kW = 160, kH = 40;
  Ref<KRFont> f = dejavu(17);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  const double rgba[4] = {0.2, 0.4, 0.9, 1};
  Ref<DXColor> colour = DXColorCreate(rgb.get(), rgba);
  Ref<KRTypesetter> t = typesetter("Wavy text, fj\xC3\xA9!", f.get(), colour.get());
  Ref<KRLine> line = KRTypesetterCreateLine(t.get(), 0, 0);
  glyph_reference::Picture drawn(size_t(kW * kH), 0);
  DXContextRef c = DXBitmapContextCreate(drawn.data(), kW, kH, 8, kW * 4, rgb.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  ASSERT_TRUE(c);
  DXContextSetShouldSmoothFonts(c, false);
  DXContextSetAllowsFontSubpixelQuantization(c, false);
  DXContextSetTextPosition(c, 5.25, 12);
  KRLineDraw(line.get(), c);
  // The text position moved past the line.
  EXPECT_DOUBLE_EQ(DXContextGetTextPosition(c).x, 5.25 + width_of(line.get()));
  DXContextFlush(c);
  DXContextRelease(c);
  std::vector<glyph_reference::Placed> placed;
  glyph_reference::add_line(&placed, line.get(), DXPoint{5.25, 12});
  const glyph_reference::Picture reference = glyph_reference::draw(placed, kW, kH, rgba);
  EXPECT_GT(glyph_reference::covered(reference), 200u);
  EXPECT_LE(glyph_reference::worst_difference(drawn, reference), 2);
}

TEST(DXContextText, SwitchesAreGraphicsStateAndThePositionIsNot) {
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  ASSERT_TRUE(c);
  EXPECT_TRUE(DXContextGetShouldSmoothFonts(c));
  EXPECT_TRUE(DXContextGetAllowsFontSubpixelQuantization(c));
  DXContextSaveGState(c);
  DXContextSetShouldSmoothFonts(c, false);
  DXContextSetAllowsFontSubpixelQuantization(c, false);
  DXContextSetTextPosition(c, 3, 4);
  DXContextRestoreGState(c);
  EXPECT_TRUE(DXContextGetShouldSmoothFonts(c));
  EXPECT_TRUE(DXContextGetAllowsFontSubpixelQuantization(c));
  EXPECT_EQ(DXContextGetTextPosition(c).x, 3);
  DXContextResetState(c);
  EXPECT_EQ(DXContextGetTextPosition(c).y, 0);
  // Glyphs of no font, or at a size that is no number, draw nothing.
  const uint32_t glyph = 36;
  const DXPoint at{0, 0};
  DXContextShowGlyphsAtPositions(c, nullptr, 12, &glyph, &at, 1);
  DXContextShowGlyphsAtPositions(c, dejavu(12)->graphicsFont(), NAN, &glyph, &at, 1);
  DXContextRelease(c);
}

}  // namespace

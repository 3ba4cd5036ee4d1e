// Text layers: their defaults, the preferred size, what a property change
// drops, line layout read back through the line function, and the text
// drawn by the layer, by both compositor back ends and by FreeType and
// cairo filling the same glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "layer/commit/context.h"
#include "layer/display/layer_display.h"
#include "layer/kinds/text_layer.h"
#include "layer/layout/packed_layout.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/razador/number.h"
#include "platform/runtime/message.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/kinds/layer_frames.h"
#include "tests/layer/layer_test_support.h"
#include "tests/platform/karvel/glyph_reference.h"

namespace {

// Exercises text layers from their class defaults to finished pixels. Most tests set up a layer,
// have it lay out its text and collect the lines through a callback, then compare origins, widths
// and string ranges with values worked out by hand. Others watch which changes drop the cached
// typesetter and the cached size. The drawing tests feed the same collected lines to a separate
// glyph filler and allow the layer's own pixels, or those of the two back ends, to differ from it
// only slightly.
class TextLayerTest : public LayerTest {};

// Long enough to break into more than two lines at the widths used below, which several tests
// assert before they compare lines.
constexpr const char *kParagraph =
    "Layers keep their text in lines that break between words and fill the width they are given, line by line.";

// A line as the layer handed it over. The Ref keeps the line alive after the callback returns,
// even if the layer drops its own lines or is itself released.
struct Laid {
  Ref<KRLine> line;
  DXPoint origin;
};

// The layer receives this function as a plain pointer, so the compiler cannot check the signature
// against the call. The parameters must stay in step with what the layer passes, and info must be
// the vector given by layOut.
void record(LVTextLayer *, void *info, KRLine *line, DXPoint origin) {
  static_cast<std::vector<Laid> *>(info)->push_back(Laid{Ref<KRLine>(line), origin});
}

// Collects the lines before it returns: the vector is a local passed by address, so the callback
// may run only during the message send.
std::vector<Laid> layOut(LVTextLayer *layer) {
  std::vector<Laid> lines;
  MRSend<void>(static_cast<MRObject *>(layer), MR_SELECTOR("_applyLinesToFunction:info:"),
               reinterpret_cast<void *>(&record), static_cast<void *>(&lines));
  return lines;
}

// A wrapped line can end in the space it was broken at. That space counts in the typographic width
// but shows no ink, so it is taken off before a line is compared with the room it has.
double inkWidth(const KRLine *line) {
  return KRLineGetTypographicBounds(line, nullptr, nullptr, nullptr) - KRLineGetTrailingWhitespaceWidth(line);
}

// The common starting point for the layout tests. The margin of 6 by 4 applies on each side, which
// leaves 220 - 12 = 208 points of width, a left edge at x = 6 and a top edge at y = 400 - 4 = 396.
// Tests that need other values set them afterwards.
Ref<LVTextLayer> paragraphLayer(const char *alignment) {
  Ref<LVTextLayer> t = LVTextLayer::layer();
  t->setBounds({{0, 0}, {220, 400}});
  LVLayerSetMargin(t.get(), {6, 4});
  t->setFont(Str("DejaVu Sans").get());
  t->setFontSize(14);
  t->setWrapped(true);
  t->setAlignmentMode(Str(alignment).get());
  t->setString(Str(kParagraph).get());
  return t;
}

MRObject *classDefault(const char *key) {
  return MRSend<MRObject *>(LVTextLayer::classRecord(), MR_SELECTOR("defaultValueForKey:"),
                            static_cast<MRObject *>(Str(key).get()));
}

TEST_F(TextLayerTest, Defaults) {
  // The dynamic cast gives null for an object of another type too, so the assertion checks
  // presence and type together.
  auto *size = dynamic_cast<MRNumber *>(classDefault("fontSize"));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->doubleValue(), 36);
  auto *font = dynamic_cast<KRFont *>(classDefault("font"));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->size(), 36);
  const struct {
    const char *key, *value;
  } strings[] = {{"alignmentMode", "natural"}, {"truncationMode", "none"}, {"contentsGravity", "topLeft"}};
  for (const auto &s : strings) {
    auto *v = dynamic_cast<MRString *>(classDefault(s.key));
    ASSERT_TRUE(v) << s.key;
    EXPECT_STREQ(v->UTF8String(), s.value) << s.key;
  }
  auto *ellipsis = dynamic_cast<MRString *>(classDefault("truncationString"));
  ASSERT_TRUE(ellipsis);
  // The token is the single ellipsis character, not three full stops.
  ASSERT_EQ(ellipsis->length(), 1u);
  EXPECT_EQ(ellipsis->characterAtIndex(0), u'\u2026');
  auto *white = dynamic_cast<DXColor *>(classDefault("foregroundColor"));
  ASSERT_TRUE(white);
  Ref<LVTextLayer> t = LVTextLayer::layer();
  EXPECT_EQ(t->fontSize(), 36);
  // Compares pointers: a new layer hands out the very font object that the class returns as its
  // default.
  EXPECT_EQ(t->font(), font);
  EXPECT_STREQ(t->contentsGravity()->UTF8String(), "topLeft");
  EXPECT_TRUE(t->needsDisplayOnBoundsChange());
  EXPECT_FALSE(t->isWrapped());
  EXPECT_FALSE(t->string());
  for (const char *key : {"alignmentMode", "font", "fontSize", "foregroundColor", "margin", "string", "style",
                          "truncationMode", "truncationString", "wrapped"})
    EXPECT_TRUE(MRSend<bool>(LVTextLayer::classRecord(), MR_SELECTOR("needsDisplayForKey:"),
                             static_cast<MRObject *>(Str(key).get())))
        << key;
}

TEST_F(TextLayerTest, WithoutAStringNothingIsDrawnAndTheSizeIsTheMargins) {
  Ref<LVTextLayer> t = LVTextLayer::layer();
  t->setBounds({{0, 0}, {40, 20}});
  LVLayerSetMargin(t.get(), {5, 3});
  // The preferred size includes the layer's transform. Margins alone take 2 * 5 by 2 * 3, or 10 by
  // 6, and the scale of 2 makes that the 20 by 12 expected below.
  t->setAffineTransform(DXAffineTransform{2, 0, 0, 2, 0, 0});
  EXPECT_TRUE(layOut(t.get()).empty());
  std::vector<uint32_t> pixels(40 * 20, 0);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  // A row is 40 pixels of 4 bytes, hence 160.
  DXContextRef c = DXBitmapContextCreate(pixels.data(), 40, 20, 8, 160, rgb.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  MRSend<void>(static_cast<MRObject *>(t.get()), MR_SELECTOR("drawInContext:"), c);
  // Flushed before the pixels are read, so that any drawing still pending would show up in them.
  DXContextFlush(c);
  DXContextRelease(c);
  EXPECT_EQ(glyph_reference::covered(pixels), 0u);
  DXSize s = MRSend<DXSize>(static_cast<MRObject *>(t.get()), MR_SELECTOR("preferredFrameSize"));
  EXPECT_EQ(s.width, 20);
  EXPECT_EQ(s.height, 12);
  // Asking for the preferred size also stores it as the requisition.
  EXPECT_EQ(t->sizeRequisition().width, 20);
  // A wrapped layer asks for one point by the font size, plus margins.
  Ref<LVTextLayer> w = LVTextLayer::layer();
  w->setWrapped(true);
  w->setFontSize(10);
  LVLayerSetMargin(w.get(), {2, 1});
  s = MRSend<DXSize>(static_cast<MRObject *>(w.get()), MR_SELECTOR("preferredFrameSize"));
  // 1 + 2 * 2 = 5 wide and 10 + 2 * 1 = 12 high.
  EXPECT_EQ(s.width, 5);
  EXPECT_EQ(s.height, 12);
}

TEST_F(TextLayerTest, ChangesDropTheTypesetterAndTheRequisition) {
  Ref<LVTextLayer> t = LVTextLayer::layer();
  t->setFont(Str("DejaVu Sans").get());
  t->setString(Str("measure me").get());
  // Measuring fills both caches, which gives the changes below something to drop.
  const DXSize first = MRSend<DXSize>(static_cast<MRObject *>(t.get()), MR_SELECTOR("preferredFrameSize"));
  EXPECT_GT(first.width, 1);
  EXPECT_TRUE(t->hasCachedTypesetter());
  // The colour: the typesetter goes, the requisition stays.
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 1);
  t->setForegroundColor(red.get());
  EXPECT_FALSE(t->hasCachedTypesetter());
  // A colour does not alter the measurements, so the stored size is still right.
  EXPECT_EQ(t->sizeRequisition().width, first.width);
  // The size: both go, unless the layer is wrapped.
  t->setFontSize(20);
  // A requisition of zero by zero stands for one that has been dropped.
  EXPECT_EQ(t->sizeRequisition().width, 0);
  EXPECT_EQ(t->sizeRequisition().height, 0);
  const DXSize second = MRSend<DXSize>(static_cast<MRObject *>(t.get()), MR_SELECTOR("preferredFrameSize"));
  // The first measurement used the default size of 36, so text at 20 must be narrower.
  EXPECT_LT(second.width, first.width);
  t->setWrapped(true);
  // Set by hand to a value that measuring would hardly give, so a kept requisition can be told
  // from a recomputed one.
  t->setSizeRequisition({33, 44});
  t->setFontSize(30);
  EXPECT_EQ(t->sizeRequisition().width, 33);
  // A copy of the layer shares the cached typesetter.
  (void)layOut(t.get());
  Ref<LVTextLayer> copy = LVTextLayer::layer();
  // The layout just above makes sure that the source has a typesetter to share.
  copy->initWithLayer(t.get());
  EXPECT_TRUE(copy->hasCachedTypesetter());
}

TEST_F(TextLayerTest, LinesFollowTheMetricsOfTheTypesetter) {
  Ref<LVTextLayer> t = paragraphLayer("natural");
  const std::vector<Laid> lines = layOut(t.get());
  ASSERT_GT(lines.size(), 2u);
  const double inner = 220 - 12;
  // The y axis points up, so lines are placed from the top edge downwards and y shrinks.
  double y = 400 - 4;
  size_t covered = 0;
  for (const Laid &l : lines) {
    double ascent = 0, descent = 0, leading = 0;
    KRLineGetTypographicBounds(l.line.get(), &ascent, &descent, &leading);
    EXPECT_EQ(l.origin.x, 6);
    // The baseline is rounded to a whole number, but y itself carries on unrounded, so rounding
    // errors do not add up over the lines. With an ascent of 13.3 the first baseline would be
    // floor(396 - 13.3 + 0.5) = 383.
    EXPECT_EQ(l.origin.y, std::floor(y - ascent + 0.5));
    EXPECT_LE(inkWidth(l.line.get()), inner);
    y = y - ascent - descent - leading;
    size_t start = 0, count = 0;
    KRLineGetStringRange(l.line.get(), &start, &count);
    // Each line begins where the one before it ended. With the total below, this shows that no
    // character is lost or repeated, including the spaces at the breaks.
    EXPECT_EQ(start, covered);
    covered += count;
  }
  EXPECT_EQ(covered, Str(kParagraph)->length());
}

// Redisplay reuses the lines it laid out; they follow the bounds (which
// keep the typesetter) and every change that drops the typesetter.
TEST_F(TextLayerTest, KeptLinesFollowTheBoundsAndTheText) {
  Ref<LVTextLayer> t = paragraphLayer("natural");
  auto starts = [](const std::vector<Laid> &lines) {
    std::vector<size_t> out;
    for (const Laid &l : lines) {
      size_t start = 0, count = 0;
      KRLineGetStringRange(l.line.get(), &start, &count);
      out.push_back(start);
    }
    return out;
  };
  const std::vector<Laid> first = layOut(t.get());
  const std::vector<Laid> again = layOut(t.get());
  // Fatal on a mismatch, since the loop indexes both vectors by the length of the first.
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i].origin.y, first[i].origin.y);
  // Narrower bounds break the text into more lines.
  t->setBounds({{0, 0}, {120, 400}});
  // The typesetter depends on the text and its attributes, not on the width, so only the choice of
  // line breaks has to be made again.
  EXPECT_TRUE(t->hasCachedTypesetter());
  const std::vector<Laid> narrow = layOut(t.get());
  EXPECT_GT(narrow.size(), first.size());
  for (const Laid &l : narrow) EXPECT_LE(inkWidth(l.line.get()), 120 - 12);
  // Moved bounds move the lines.
  t->setBounds({{0, 10}, {120, 400}});
  const std::vector<Laid> moved = layOut(t.get());
  ASSERT_EQ(moved.size(), narrow.size());
  // The shift is a whole number, so rounding the baseline cannot change the difference.
  EXPECT_EQ(moved[0].origin.y, narrow[0].origin.y + 10);
  // A new string is laid out anew.
  t->setString(Str("Two words").get());
  const std::vector<Laid> short_text = layOut(t.get());
  ASSERT_EQ(short_text.size(), 1u);
  EXPECT_EQ(starts(short_text), std::vector<size_t>{0});
  size_t start = 0, count = 0;
  KRLineGetStringRange(short_text[0].line.get(), &start, &count);
  // All nine characters of the string, including the space, are in the one line.
  EXPECT_EQ(count, 9u);
}

TEST_F(TextLayerTest, AlignmentModes) {
  const double inner = 220 - 12;
  const struct {
    const char *mode;
    // The share of the spare width that goes to the left of the line. For ink of 150 in a width of
    // 208, 58 is spare: left starts at 6, center at 6 + 29 = 35 and right at 6 + 58 = 64.
    double flush;  // -1: justified
  } cases[] = {{"left", 0}, {"right", 1}, {"center", 0.5}, {"justified", -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    // The temporary layer is gone after this statement; the lines stay valid through their own
    // references.
    const std::vector<Laid> lines = layOut(paragraphLayer(c.mode).get());
    ASSERT_GT(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i) {
      const double ink = inkWidth(lines[i].line.get());
      if (c.flush < 0) {
        // Every line but the last fills the width inside the margins.
        if (i + 1 < lines.size()) {
          EXPECT_NEAR(ink, inner, 1e-6) << i;
        } else {
          EXPECT_LT(ink, inner) << i;
        }
        EXPECT_EQ(lines[i].origin.x, 6);
      } else {
        EXPECT_NEAR(lines[i].origin.x, 6 + (inner - ink) * c.flush, 1e-9) << i;
      }
    }
  }
}

TEST_F(TextLayerTest, Truncation) {
  Ref<LVTextLayer> t = paragraphLayer("natural");
  // Without wrapping the whole paragraph is one line, far wider than the 120 - 12 = 108 points
  // available, so it has to be truncated to fit.
  t->setWrapped(false);
  t->setBounds({{0, 0}, {120, 40}});
  t->setTruncationMode(Str("end").get());
  std::vector<Laid> lines = layOut(t.get());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LE(inkWidth(lines[0].line.get()), 120 - 12);
  // Without a token nothing is truncated.
  t->setTruncationString(nullptr);
  lines = layOut(t.get());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GT(inkWidth(lines[0].line.get()), 120 - 12);
}

TEST_F(TextLayerTest, FontsOfTheStringAttributes) {
  Ref<LVTextLayer> t = LVTextLayer::layer();
  t->setFontSize(12);
  // A name makes a font of the size.
  t->setFont(Str("DejaVu Sans").get());
  // The dictionary carries the font that the typesetter will use, which makes the choice of font
  // visible without any drawing.
  Ref<MRDictionary> d = t->createStringDict();
  ASSERT_TRUE(d);
  auto *made = dynamic_cast<KRFont *>(d->objectForKey(Str(kKRFontAttributeName).get()));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->size(), 12);
  // A font of the size is used as it is; one of another size is copied.
  Ref<KRFont> twelve = KRFontCreateWithName(Str("DejaVu Sans").get(), 12);
  t->setFont(twelve.get());
  d = t->createStringDict();
  // Pointer equality shows that no copy was made while the sizes agree at 12.
  EXPECT_EQ(d->objectForKey(Str(kKRFontAttributeName).get()), twelve.get());
  t->setFontSize(13);
  d = t->createStringDict();
  auto *copied = dynamic_cast<KRFont *>(d->objectForKey(Str(kKRFontAttributeName).get()));
  ASSERT_TRUE(copied);
  // The caller's font keeps its size of 12; the layer works with a separate font of 13.
  EXPECT_NE(copied, twelve.get());
  EXPECT_EQ(copied->size(), 13);
  // A graphics font, and objects that are no font.
  t->setFont(DXFontCreateWithName(Str("DejaVuSans").get()).get());
  d = t->createStringDict();
  ASSERT_TRUE(d);
  t->setFont(MRNumber::numberWithInt(3).get());
  EXPECT_FALSE(t->createStringDict());
  t->setFont(nullptr);
  EXPECT_FALSE(t->createStringDict());
  // Without a font the string takes no room and draws nothing.
  t->setString(Str("no font").get());
  // Holds for no lines at all as well as for lines without glyphs.
  for (const Laid &l : layOut(t.get())) EXPECT_TRUE(KRLineCopyPlacedGlyphs(l.line.get()).empty());
  // A string that is neither a string nor an attributed string: no typesetter.
  t->setString(MRNumber::numberWithInt(1).get());
  EXPECT_FALSE(t->retainTypesetter());
}

TEST_F(TextLayerTest, NumbersThatAreNotFiniteDrawNothing) {
  // Each case spoils a single value and keeps the rest usable, so a failure points at the check
  // for that value.
  const struct {
    const char *what;
    DXRect bounds;
    DXSize margin;
    double font_size;
  } cases[] = {
      {"bounds", {{0, 0}, {NAN, 100}}, {0, 0}, 14},
      {"origin", {{INFINITY, 0}, {100, 100}}, {0, 0}, 14},
      {"margin", {{0, 0}, {100, 100}}, {NAN, 0}, 14},
      {"font size", {{0, 0}, {100, 100}}, {0, 0}, INFINITY},
  };
  for (const auto &c : cases) {
    Ref<LVTextLayer> t = paragraphLayer("natural");
    t->setBounds(c.bounds);
    LVLayerSetMargin(t.get(), c.margin);
    t->setFontSize(c.font_size);
    EXPECT_TRUE(layOut(t.get()).empty()) << c.what;
  }
}

// The layer's lines filled by FreeType and cairo, as placed by the layout.
glyph_reference::Picture reference(LVTextLayer *t, int w, int h, const double rgba[4]) {
  // The glyphs are placed by the layer's own layout, so a comparison with this picture judges how
  // they are filled, not where the lines fall.
  std::vector<glyph_reference::Placed> placed;
  for (const Laid &l : layOut(t)) glyph_reference::add_line(&placed, l.line.get(), l.origin);
  return glyph_reference::draw(placed, w, h, rgba);
}

Ref<LVTextLayer> colouredLayer(int w, int h) {
  Ref<LVTextLayer> t = paragraphLayer("center");
  // Replaces the taller bounds of the paragraph layer, so the layer has the size of the picture it
  // is compared in.
  t->setBounds({{0, 0}, {double(w), double(h)}});
  t->setPosition({w / 2.0, h / 2.0});
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  // The drawing tests repeat these four components for the reference picture; a change here has to
  // be made there too.
  const double rgba[4] = {0.1, 0.6, 0.3, 1};
  t->setForegroundColor(DXColorCreate(rgb.get(), rgba).get());
  return t;
}

TEST_F(TextLayerTest, DrawnTextMatchesFreeTypeAndCairo) {
  constexpr int kW = 220, kH = 120;
  Ref<LVTextLayer> t = colouredLayer(kW, kH);
  glyph_reference::Picture drawn(size_t(kW * kH), 0);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(drawn.data(), kW, kH, 8, kW * 4, rgb.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  // Must come before the drawing message, as it sets the context up for this layer.
  LVLayerPrepareContextForDrawing(t.get(), c, false);
  MRSend<void>(static_cast<MRObject *>(t.get()), MR_SELECTOR("drawInContext:"), c);
  DXContextFlush(c);
  DXContextRelease(c);
  const double rgba[4] = {0.1, 0.6, 0.3, 1};
  const glyph_reference::Picture expected = reference(t.get(), kW, kH, rgba);
  // Guards against two blank pictures, which would agree perfectly and prove nothing.
  EXPECT_GT(glyph_reference::covered(expected), 1000u);
  EXPECT_LE(glyph_reference::worst_difference(drawn, expected), 2);
}

// The layer displayed and committed into a local context, composited by
// the software rasteriser and the OpenGL back end.
TEST_F(TextLayerTest, BothBackEndsDrawTheTextAsTheReference) {
  constexpr int kW = 220, kH = 120;
  layer_frames::LocalTree tree(kW, kH);
  ASSERT_TRUE(tree.connected);
  Ref<LVTextLayer> t = colouredLayer(kW, kH);
  tree.root->addSublayer(t.get());
  // The back ends draw what has been committed, so the layer must be in the tree and committed
  // before the draw call.
  commit_test::commitAll();
  const double rgba[4] = {0.1, 0.6, 0.3, 1};
  const glyph_reference::Picture expected = reference(t.get(), kW, kH, rgba);
  const auto [sw, gl] = tree.draw();
  ASSERT_FALSE(sw.empty());
  // The software picture is fully checked before the test can be skipped, so a machine without
  // OpenGL still covers that back end.
  EXPECT_GT(glyph_reference::covered(sw), 1000u);
  EXPECT_LE(glyph_reference::worst_difference(sw, expected), 2);
  if (gl.empty()) GTEST_SKIP() << "no OpenGL";
  // Comparing the back ends directly as well is stricter: each could be within 2 of the reference
  // on opposite sides and so differ by 4.
  EXPECT_LE(glyph_reference::worst_difference(gl, sw), 2);
  EXPECT_LE(glyph_reference::worst_difference(gl, expected), 2);
}

}  // namespace

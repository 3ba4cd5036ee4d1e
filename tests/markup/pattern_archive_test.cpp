// Patterns and pattern colours in keyed archives: an image pattern comes
// back as an image pattern, a drawn pattern as a pattern that draws the
// same cell, and forged pattern archives give no colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "layer/tree/layer.h"
#include "markup/coding_proxies.h"
#include "markup/layer_tree_archive.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/pattern.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "tests/markup/object_test_support.h"
#include "toolkit/color.h"

namespace {

// The result is a temporary in most uses here: the pointer from .get() holds only until the end of
// the full expression, so it must not be stored.
Ref<MRString> s(const char* text) { return MRString::stringWithUTF8String(text); }

// The colour set as a layer's background, archived and read back.
MRObject* roundTripColor(DXColor* color, Ref<LVLayer>* keep) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setBackgroundColor(color);
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(
      MRDictionary::dictionaryWithPairs({{s("rootLayer").get(), static_cast<MRObject*>(layer.get())}}).get());
  *keep = data ? LVLayerTreeRootLayer(data.get()) : nullptr;
  // Null has two meanings: the archive failed (keep is null too), or the layer came back without a
  // background. Tests that expect null have to look at keep to tell them apart.
  return *keep ? (*keep)->backgroundColor() : nullptr;
}

// A 12 × 12 area filled with the colour.
std::vector<uint32_t> fill(DXColor* color) {
  // Starts as zeros, so places that a pattern leaves unpainted stay 0 and gaps between cells take
  // part in the comparison. The context draws straight into this memory, so the vector must not be
  // resized while the context lives.
  std::vector<uint32_t> words(12 * 12, 0);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  // A row is 12 pixels of 4 bytes, hence 48.
  DXContextRef c = DXBitmapContextCreate(words.data(), 12, 12, 8, 48, space.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  // An empty result marks a failed context; the test checks for it, since two failures would
  // otherwise compare as equal.
  if (!c) return {};
  DXContextSetFillColorWithColor(c, color);
  DXContextFillRect(c, DXRect{{0, 0}, {12, 12}});
  DXContextRelease(c);
  return words;
}

// A 2 × 2 image of red, green, blue and half-transparent grey.
Ref<DXImage> cellImage() {
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(nullptr, 2, 2, 8, 0, space.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (!c) return nullptr;
  const double colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.5, 0.5, 0.5, 0.5}};
  for (int i = 0; i < 4; ++i) {
    DXContextSetRGBFillColor(c, colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
    // The index gives column i % 2 and row i / 2, so i = 2, the blue one, fills the unit square at
    // (0, 1).
    DXContextFillRect(c, DXRect{{double(i % 2), double(i / 2)}, {1, 1}});
  }
  Ref<DXImage> image = DXBitmapContextCreateImage(c);
  DXContextRelease(c);
  return image;
}

// Draws a cell without using the info pointer, so the patterns below can pass null for it. It
// paints 2 by 3 units from the origin: only part of the 4 by 4 cell, but the whole of the 2 by 3
// cell that is declared opaque.
void drawCorner(void*, DXContext* c) {
  DXContextSetRGBFillColor(c, 0, 0.5, 1, 1);
  DXContextFillRect(c, DXRect{{0, 0}, {2, 3}});
}

TEST(PatternArchive, PatternColoursRoundTrip) {
  MRAutoreleasePool pool;
  Ref<DXImage> image = cellImage();
  ASSERT_NE(image, nullptr);
  const DXAffineTransform scale2{2, 0, 0, 2, 0, 0};
  const DXPatternCallbacks callbacks{0, &drawCorner, nullptr};
  // The cases differ in kind, matrix, step and tiling, so a field that is lost or replaced by a
  // default shows up. In the second, steps of 5 and 6 over a 4 by 4 cell leave gaps of 1 and 2,
  // and the bounds start at x = -1.
  struct Case {
    const char* what;
    Ref<DXPattern> pattern;
    bool imagePattern;
  } cases[] = {
      {"image", DXPatternCreateWithImage(image.get(), DXAffineTransform{1, 0, 0, 1, 3, 1}, kDXPatternTilingConstantSpacing),
       true},
      {"drawn", DXPatternCreate(nullptr, DXRect{{-1, 0}, {4, 4}}, DXAffineTransform{1, 0, 0, 1, 1, 0}, 5, 6,
                                kDXPatternTilingConstantSpacingMinimalDistortion, false, &callbacks),
       false},
      {"drawn, opaque", DXPatternCreate(nullptr, DXRect{{0, 0}, {2, 3}}, scale2, 0, 0, kDXPatternTilingNoDistortion,
                                        true, &callbacks),
       false},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.pattern, nullptr) << c.what;
    Ref<DXColor> color = LV_DXPatternColorCreate(c.pattern.get());
    // Declared inside the loop and before back, so the layer that owns the colour lives until the
    // end of the pass, including the second fill.
    Ref<LVLayer> keep;
    auto* back = dynamic_cast<DXColor*>(roundTripColor(color.get(), &keep));
    ASSERT_NE(back, nullptr) << c.what;
    DXPattern* p = DXColorGetPattern(back);
    ASSERT_NE(p, nullptr) << c.what;
    // Whether there is an image tells the two kinds apart: a drawn pattern must not come back as a
    // picture of its cell, nor an image pattern as a drawn one.
    EXPECT_EQ(p->image() != nullptr, c.imagePattern) << c.what;
    const DXAffineTransform m = p->matrix(), want = c.pattern->matrix();
    // Exact comparison is fine here, because the matrices hold small whole numbers.
    EXPECT_TRUE(m.a == want.a && m.b == want.b && m.c == want.c && m.d == want.d && m.tx == want.tx &&
                m.ty == want.ty)
        << c.what;
    // Only the size of the bounds is compared field by field. A moved origin has to show in the
    // pixels below.
    EXPECT_EQ(p->bounds().size.width, c.pattern->bounds().size.width) << c.what;
    EXPECT_EQ(p->bounds().size.height, c.pattern->bounds().size.height) << c.what;
    EXPECT_EQ(p->step().width, c.pattern->step().width) << c.what;
    EXPECT_EQ(p->step().height, c.pattern->step().height) << c.what;
    EXPECT_EQ(p->tiling(), c.pattern->tiling()) << c.what;
    EXPECT_EQ(p->isOpaque(), c.pattern->isOpaque()) << c.what;
    // Both colours fill equal areas with the same settings, so equal words mean the same drawing,
    // phase and gaps included.
    const std::vector<uint32_t> a = fill(color.get()), b = fill(back);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b) << c.what;
  }
}

}  // namespace

// A pattern as an archive from outside may hold it: the given keys, read
// by the pattern proxy.
class ForgedPattern : public MRObject {
  MR_DECLARE_CLASS(ForgedPattern, MRObject)

 public:
  // The keys are bare pointers, so they have to outlive the object; the test passes string
  // literals.
  std::vector<std::pair<const char*, Ref<MRObject>>> entries;
  int32_t tiling = 0;
  // What the pattern proxy made of the keys, or null when it refused them.
  Ref<MRObject> decoded;
};

MR_DEFINE_CLASS(ForgedPattern, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) {
    auto* a = static_cast<MRKeyedArchiver*>(coder);
    auto* f = static_cast<ForgedPattern*>(self);
    // Entries are written just as given, without checks, so an archive can hold values that a real
    // pattern would not have. A key that is not in the list is simply absent from the archive.
    for (const auto& [key, value] : f->entries) LVCoderEncodeObjectForKey(a, value.get(), s(key).get(), false);
    a->encodeInt_forKey(f->tiling, s("DXPatternTiling").get());
  });
  cls->addMethod(MR_SELECTOR("initWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) -> MRObject* {
    // A real pattern proxy is given this object's own coder, so it reads the forged keys as if
    // they were its own.
    Ref<LVDXPatternCodingProxy> proxy = MRMake<LVDXPatternCodingProxy>();
    MRObject* result = MRSend<MRObject*>(proxy.get(), MR_SELECTOR("initWithCoder:"), coder);
    auto* p = dynamic_cast<LVCodingProxy*>(result);
    // The decoded object is retained before the proxy goes away at the end of the function. A null
    // result from the proxy ends up as a null decoded as well.
    static_cast<ForgedPattern*>(self)->decoded = Ref<MRObject>(p ? p->decodedObject() : nullptr);
    // The object returns itself even when the proxy refuses, so a refusal shows in decoded and not
    // as a failed unarchiving.
    return self;
  });
})

namespace {

TEST(PatternArchive, ForgedPatternsMakeNothing) {
  MRAutoreleasePool pool;
  Ref<MRObject> image = object_test::smallImage();
  struct Case {
    const char* what;
    const char* type;
    const char* bounds;
    const char* step;
    const char* matrix;
    bool image;
    int32_t tiling;
    bool made;
  } cases[] = {
      {"whole", "tiling", "0 0 4 4", "5 5", "1 0 0 1 0 0", true, 0, true},
      {"the image's own cell", "tiling", "0 0 2 2", "2 2", "1 0 0 1 0 0", true, 1, true},
      {"not tiling", "shading", "0 0 4 4", "5 5", "1 0 0 1 0 0", true, 0, false},
      {"no image", "tiling", "0 0 4 4", "5 5", "1 0 0 1 0 0", false, 0, false},
      {"zero step", "tiling", "0 0 4 4", "0 5", "1 0 0 1 0 0", true, 0, false},
      {"negative step", "tiling", "0 0 4 4", "5 -1", "1 0 0 1 0 0", true, 0, false},
      {"step not finite", "tiling", "0 0 4 4", "inf 5", "1 0 0 1 0 0", true, 0, false},
      {"bounds not finite", "tiling", "0 nan 4 4", "5 5", "1 0 0 1 0 0", true, 0, false},
      {"empty bounds", "tiling", "0 0 0 4", "5 5", "1 0 0 1 0 0", true, 0, false},
      {"no bounds", "tiling", nullptr, "5 5", "1 0 0 1 0 0", true, 0, false},
      {"matrix not finite", "tiling", "0 0 4 4", "5 5", "1 0 0 1 inf 0", true, 0, false},
      {"unknown tiling", "tiling", "0 0 4 4", "5 5", "1 0 0 1 0 0", true, 7, false},
  };
  // The first row is a valid pattern, and each refused row changes one input of it, so a refusal
  // can be put down to that input. A step of "5 -1", for example, differs from "5 5" only in its
  // second number.
  for (const Case& c : cases) {
    Ref<ForgedPattern> forged = MRMake<ForgedPattern>();
    forged->entries.push_back({"DXPatternType", Ref<MRObject>(s(c.type).get())});
    // A null here leaves the key out altogether, which is not the same as writing an empty string.
    if (c.bounds) forged->entries.push_back({"DXPatternBounds", Ref<MRObject>(s(c.bounds).get())});
    forged->entries.push_back({"DXPatternStep", Ref<MRObject>(s(c.step).get())});
    forged->entries.push_back({"DXPatternMatrix", Ref<MRObject>(s(c.matrix).get())});
    if (c.image) forged->entries.push_back({"DXPatternImage", image});
    forged->tiling = c.tiling;
    Ref<MRObject> back = object_test::readForged(forged.get());
    auto* f = dynamic_cast<ForgedPattern*>(back.get());
    // The forged object has to come back even when its pattern is refused; otherwise a broken
    // archive would pass as a refusal.
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(dynamic_cast<DXPattern*>(f->decoded.get()) != nullptr, c.made) << c.what;
  }
}

// A pattern colour whose pattern does not archive (a shading pattern)
// gives no colour, not some other one.
TEST(PatternArchive, ColourOfAPatternThatDoesNotArchive) {
  MRAutoreleasePool pool;
  Ref<DXPattern> shading = DXPatternCreateShading(DXAffineTransform{1, 0, 0, 1, 0, 0});
  Ref<DXColor> color = LV_DXPatternColorCreate(shading.get());
  // The colour exists before archiving, so the null below comes from the round trip.
  ASSERT_NE(color, nullptr);
  Ref<LVLayer> keep;
  EXPECT_EQ(roundTripColor(color.get(), &keep), nullptr);
  // The layer itself did come back, which shows that only the colour was dropped and the archive
  // was not lost as a whole.
  ASSERT_NE(keep, nullptr);
}

}  // namespace

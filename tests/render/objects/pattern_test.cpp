// Render patterns of platform patterns: the cache, the cell image, pattern
// colours in colour conversion, and the wire record.
#include "render/objects/pattern.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/dizuzi/color.h"
#include "platform/dizuzi/context.h"
#include "render/images/image.h"
#include "render/objects/color_pack.h"
#include "tests/render/render_layer_support.h"
#include "toolkit/color.h"

namespace {

using namespace LV::Render;

// Paints only the unit square at the origin and ignores its info pointer, so Nested::draw below
// can call it directly with null.
void draw_red_unit(void*, DXContext* c) {
  DXContextSetRGBFillColor(c, 1, 0, 0, 1);
  DXContextFillRect(c, DXRect{{0, 0}, {1, 1}});
}

// The steps equal the cell's side, so neighbouring cells touch without a gap. With a side above 1
// the rest of the cell stays unpainted, which the pixel checks rely on.
Ref<DXPattern> red_unit_pattern(double side = 2, bool opaque = false) {
  static const DXPatternCallbacks callbacks{0, &draw_red_unit, nullptr};
  return DXPatternCreate(nullptr, DXRect{{0, 0}, {side, side}}, {1, 0, 0, 1, 0, 0}, side, side,
                         kDXPatternTilingNoDistortion, opaque, &callbacks);
}

DXColorSpace* generic_rgb() { return LVGetColorSpace(kLVColorSpaceGenericRGB); }

TEST(RenderPattern, OnePlatformPatternAndEqualSpacesGiveOnePattern) {
  Ref<DXPattern> dx = red_unit_pattern();
  Ref<Pattern> a = Pattern::new_pattern(dx.get(), generic_rgb());
  ASSERT_TRUE(a);
  // Counted after the first pattern is in the cache, so the later checks see only changes and
  // entries from elsewhere do not matter.
  const size_t entries = pattern_cache_count();
  Ref<Pattern> b = Pattern::new_pattern(dx.get(), generic_rgb());
  EXPECT_EQ(a.get(), b.get());
  // Another space replaces the entry.
  Ref<Pattern> c = Pattern::new_pattern(dx.get(), LVGetColorSpace(kLVColorSpaceGenericGray));
  // The first pattern is still held here, so its address cannot have been reused and different
  // pointers really mean different patterns.
  EXPECT_NE(c.get(), a.get());
  EXPECT_EQ(pattern_cache_count(), entries);
  EXPECT_EQ(Pattern::new_pattern(dx.get(), LVGetColorSpace(kLVColorSpaceGenericGray)).get(), c.get());
  // The entry goes with the platform pattern; held patterns stay.
  dx = nullptr;
  // The render patterns are still held, yet the entry goes: they do not keep the platform pattern
  // alive. The next check reads the bounds from the render pattern's own copy.
  EXPECT_EQ(pattern_cache_count(), entries - 1);
  EXPECT_EQ(c->cell_bounds().size.width, 2);
}

// The cell is drawn without the cache's lock: a cell that itself asks for
// a render pattern (drawing with another pattern colour through the layer
// side) does not wait on the lock it holds.
TEST(RenderPattern, ACellMayAskForAnotherPattern) {
  struct Nested {
    static void draw(void* info, DXContext* c) {
      Ref<Pattern> inner = Pattern::new_pattern(static_cast<DXPattern*>(info), nullptr);
      // Red is drawn only if the nested request gave a pattern, so the red pixel checked at the
      // end proves that the inner call returned and succeeded.
      if (inner) draw_red_unit(nullptr, c);
    }
  };
  Ref<DXPattern> inner = red_unit_pattern();
  static const DXPatternCallbacks callbacks{0, &Nested::draw, nullptr};
  // The inner pattern travels as a bare info pointer with no release callback. The local Ref keeps
  // it alive, and being declared first it is destroyed after the outer pattern.
  Ref<DXPattern> outer = DXPatternCreate(inner.get(), DXRect{{0, 0}, {2, 2}}, {1, 0, 0, 1, 0, 0}, 2, 2,
                                         kDXPatternTilingNoDistortion, false, &callbacks);
  Ref<Pattern> p = Pattern::new_pattern(outer.get(), nullptr);
  ASSERT_TRUE(p && p->image());
  // The cell is two rows high with the top row first, so one rowbytes step reaches the bottom row,
  // where the unit square lies.
  const auto* bottom = reinterpret_cast<const uint32_t*>(static_cast<Image*>(p->image())->data(0) +
                                                         static_cast<Image*>(p->image())->rowbytes(0));
  EXPECT_EQ(bottom[0], 0xFFFF0000u);
}

TEST(RenderPattern, UnsupportedPatternsGiveNone) {
  EXPECT_FALSE(Pattern::new_pattern(nullptr, generic_rgb()));
  Ref<DXPattern> shading = DXPatternCreateShading({1, 0, 0, 1, 0, 0});
  EXPECT_FALSE(Pattern::new_pattern(shading.get(), generic_rgb()));
  // This cell is 0 wide and 4 high and has no callbacks, so it has neither an area nor anything to
  // draw it.
  Ref<DXPattern> empty = DXPatternCreate(nullptr, DXRect{{0, 0}, {0, 4}}, {1, 0, 0, 1, 0, 0}, 1, 1,
                                         kDXPatternTilingNoDistortion, false, nullptr);
  EXPECT_FALSE(Pattern::new_pattern(empty.get(), generic_rgb()));
}

TEST(RenderPattern, TheCellIsRenderedOnce) {
  Ref<DXPattern> dx = red_unit_pattern(3, false);
  Ref<Pattern> p = Pattern::new_pattern(dx.get(), nullptr);
  ASSERT_TRUE(p && p->image());
  ASSERT_EQ(p->image()->type(), kTypeImage);
  auto* image = static_cast<Image*>(p->image());
  // A side of 3 gives 3 pixels, one for each unit of pattern space.
  EXPECT_EQ(image->width(), 3u);
  EXPECT_EQ(image->height(), 3u);
  // Rows from the top: the red unit lies at the bottom left.
  const auto* bottom = reinterpret_cast<const uint32_t*>(image->data(0) + 2 * image->rowbytes(0));
  const auto* top = reinterpret_cast<const uint32_t*>(image->data(0));
  // The offset of 2 * rowbytes is the last of three rows; rowbytes is used because a row may be
  // longer than its pixels. Opaque red reads 0xFFFF0000, and the unpainted pixels beside it and in
  // the top row stay 0, fully transparent.
  EXPECT_EQ(bottom[0], 0xFFFF0000u);
  EXPECT_EQ(bottom[1], 0u);
  EXPECT_EQ(top[0], 0u);
  // An opaque pattern renders without alpha.
  Ref<DXImage> opaque = create_pattern_image(red_unit_pattern(2, true).get(), nullptr, DXRect{{0, 0}, {2, 2}});
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->width(), 2u);
  // An infinite width has no pixel count, so the function must return null instead of an image.
  EXPECT_FALSE(create_pattern_image(dx.get(), nullptr, DXRect{{0, 0}, {INFINITY, 2}}));
}

TEST(RenderPattern, PatternColoursConvertToPatterns) {
  Ref<DXPattern> dx = red_unit_pattern();
  Ref<DXColor> color = DXColorCreateWithPattern(dx.get(), 1);
  // Starts at 7 so that the 0 expected afterwards can only come from the conversion writing it.
  uint32_t packed = 7;
  Ref<Object> pattern;
  convert_dxcolor(color.get(), generic_rgb(), &packed, &pattern);
  EXPECT_EQ(packed, 0u);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->type(), kTypePattern);
  // Conversion goes through the same cache: asking directly with the same platform pattern and
  // space gives the very object that the colour produced.
  EXPECT_EQ(pattern.get(), Pattern::new_pattern(dx.get(), generic_rgb()).get());
}

TEST(RenderPattern, TravelsWholeAndRefusesNonFiniteGeometry) {
  Ref<DXPattern> dx = red_unit_pattern();
  Ref<Pattern> p = Pattern::new_pattern(dx.get(), nullptr);
  Ref<Context> context = render_layer_test::make_context();
  // Starts true so that the check passes only if round_trip wrote its result.
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), p.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypePattern);
  auto* q = static_cast<Pattern*>(back.get());
  EXPECT_EQ(q->step_x(), 2);
  EXPECT_EQ(q->cell_bounds().size.height, 2);
  // A pattern made without a colour space must come back without one, not with a default filled
  // in.
  EXPECT_EQ(q->color_space(), nullptr);
  ASSERT_TRUE(q->image());
  EXPECT_EQ(q->image()->width(), 2u);

  for (double bad : {NAN, INFINITY}) {
    // This overload takes the geometry as given, so the bad width gets as far as the record and is
    // refused only on decoding.
    Ref<Pattern> odd = Pattern::new_pattern(DXAffineTransform{1, 0, 0, 1, 0, 0}, DXRect{{0, 0}, {bad, 1}}, 1, 1, 0,
                                            nullptr);
    Ref<Object> dropped = render_layer_test::round_trip(context.get(), odd.get(), &failed);
    EXPECT_FALSE(dropped);
    EXPECT_FALSE(failed);  // dropped, the stream goes on
  }
  // A cell of another type fails the stream.
  Encoder e(nullptr, 0, nullptr, context->id());
  // The record is written by hand in field order: type, transform, cell bounds, steps, a one-byte
  // value, then the cell object.
  e.encode_int8(kTypePattern);
  e.encode_affine_transform({1, 0, 0, 1, 0, 0});
  e.encode_rect({{0, 0}, {1, 1}});
  e.encode_dxsize({1, 1});
  e.encode_int8(0);
  // The vector is a well-formed object, so the failure comes from its type alone. Unlike bad
  // geometry, which drops just the pattern, this sets the decoder's error.
  e.encode_object(render_layer_test::vector_of({1}).get());
  Decoder d(nullptr, context->server_port(), e.bytes(), e.length(), nullptr, 0);
  EXPECT_FALSE(d.decode_object());
  EXPECT_TRUE(d.error());
}

}  // namespace

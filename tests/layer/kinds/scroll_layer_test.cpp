// Scroll layers: the modes and the least scroll that shows a rectangle.

#include <gtest/gtest.h>

#include "layer/kinds/scroll_layer.h"
#include "layer/kinds/tiled_layer.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "tests/layer/layer_test_support.h"

namespace {

// Checks scroll layers by moving them and reading back the origin of their bounds, which is where
// the scroll offset shows. The scroll mode decides which axes may move, for a rectangle as well as
// for a point. One test sends its request to a sublayer and expects the enclosing scroll layer to
// move instead. The last test reads the attribute tables that the scroll and tiled layer classes
// return, in which an entry is itself a dictionary.
class ScrollLayerTest : public LayerTest {};

TEST_F(ScrollLayerTest, Defaults) {
  Ref<LVScrollLayer> s = LVScrollLayer::layer();
  ASSERT_TRUE(s->scrollMode());
  EXPECT_STREQ(s->scrollMode()->UTF8String(), "both");
  EXPECT_TRUE(s->masksToBounds());
}

TEST_F(ScrollLayerTest, ScrollToRectByMode) {
  // An axis moves just far enough to show the rectangle. With bounds of 100, a far edge at 150 +
  // 20 = 170 needs an origin of 170 - 100 = 70. In the first "both" case the rectangle is 300 wide
  // and cannot fit, so its left edge decides and x becomes -50, while y spans 10 to 30, is already
  // visible and stays 0.
  struct Case {
    const char *mode;
    DXRect r;
    DXPoint origin;
  } const cases[] = {
      {"vertically", {{150, 150}, {20, 20}}, {0, 70}},
      {"horizontally", {{150, 150}, {20, 20}}, {70, 0}},
      {"both", {{-50, 10}, {300, 20}}, {-50, 0}},
      {"both", {{10, 10}, {20, 20}}, {0, 0}},  // already inside
      {"none", {{150, 150}, {20, 20}}, {0, 0}},
      {"sideways", {{150, 150}, {20, 20}}, {0, 0}},  // an unknown mode allows neither axis
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mode));
    // A fresh layer for each case keeps one case's offset out of the next.
    Ref<LVScrollLayer> s = LVScrollLayer::layer();
    s->setBounds({{0, 0}, {100, 100}});
    s->setScrollMode(MRString::stringWithUTF8String(c.mode).get());
    s->scrollToRect(c.r);
    EXPECT_EQ(s->bounds().origin.x, c.origin.x);
    EXPECT_EQ(s->bounds().origin.y, c.origin.y);
    // Scrolling moves the origin and must leave the size alone.
    EXPECT_EQ(s->bounds().size.width, 100);
  }
}

TEST_F(ScrollLayerTest, ScrollToPointAlongAllowedAxes) {
  Ref<LVScrollLayer> s = LVScrollLayer::layer();
  s->setBounds({{0, 0}, {100, 100}});
  s->setScrollMode(MRString::stringWithUTF8String("vertically").get());
  // The mode drops the x of 30 and keeps the y of 40.
  s->scrollToPoint({30, 40});
  EXPECT_EQ(s->bounds().origin.x, 0);
  EXPECT_EQ(s->bounds().origin.y, 40);
}

TEST_F(ScrollLayerTest, SublayersScrollTheirScrollLayer) {
  Ref<LVScrollLayer> s = LVScrollLayer::layer();
  s->setBounds({{0, 0}, {100, 100}});
  s->setPosition({50, 50});
  Ref<LVLayer> child = LVLayer::layer();
  // The child starts at the origin of the scroll layer's bounds, so a point has the same
  // coordinates in both. The conversion below confirms this before the expected offsets depend on
  // it.
  child->setFrame({{0, 0}, {400, 400}});
  s->addSublayer(child.get());
  ASSERT_EQ(s->convertRect_fromLayer({{300, 300}, {10, 10}}, child.get()).origin.x, 300);
  MRSend<void>(static_cast<MRObject *>(child.get()), MR_SELECTOR("scrollRectToVisible:"), DXRect{{300, 300}, {10, 10}});
  // 300 + 10 - 100 = 210 on both axes, as the default mode allows both.
  EXPECT_EQ(s->bounds().origin.x, 210);
  EXPECT_EQ(s->bounds().origin.y, 210);
  const DXRect visible = MRSend<DXRect>(static_cast<MRObject *>(child.get()), MR_SELECTOR("visibleRect"));
  EXPECT_EQ(visible.origin.x, 210);
  EXPECT_EQ(visible.size.width, 100);
}

// The attribute tables of the scroll and tiled layers hold the layer's
// entries and their own.
TEST_F(ScrollLayerTest, AttributeDescriptionsOfScrollAndTiledLayers) {
  static const MRSelector sel = MRSelectorRegisterName("LV_attributes");
  auto table = [&](const MRClass* cls) { return static_cast<MRDictionary*>(MRSend<MRObject*>(cls, sel)); };
  auto entry = [](MRDictionary* t, const char* key) {
    return t ? static_cast<MRDictionary*>(t->objectForKey(MRString::stringWithUTF8String(key).get())) : nullptr;
  };
  // text and number use the dictionary without a null test, so the entry has to be asserted first.
  // A missing key gives an empty string or -1, which matches none of the values expected below.
  auto text = [](MRDictionary* d, const char* key) {
    auto* v = static_cast<MRString*>(d->objectForKey(MRString::stringWithUTF8String(key).get()));
    return v ? std::string(v->UTF8String()) : std::string();
  };
  auto number = [](MRDictionary* d, const char* key) {
    auto* v = static_cast<MRNumber*>(d->objectForKey(MRString::stringWithUTF8String(key).get()));
    return v ? v->doubleValue() : -1;
  };
  MRDictionary* scroll = table(LVScrollLayer::classRecord());
  ASSERT_TRUE(scroll);
  EXPECT_TRUE(entry(scroll, "opacity"));  // the layer's own entries
  MRDictionary* mode = entry(scroll, "scrollMode");
  ASSERT_TRUE(mode);
  EXPECT_EQ(text(mode, "type"), "MRString");
  EXPECT_EQ(text(mode, "subtype"), "enum");
  auto* names = static_cast<MRArray*>(mode->objectForKey(MRString::stringWithUTF8String("enumNames").get()));
  ASSERT_TRUE(names);
  // Fatal on failure, because reading index 3 below needs four names.
  ASSERT_EQ(names->count(), 4u);
  EXPECT_STREQ(static_cast<MRString*>(names->objectAtIndex(0))->UTF8String(), "none");
  EXPECT_STREQ(static_cast<MRString*>(names->objectAtIndex(3))->UTF8String(), "both");

  MRDictionary* tiled = table(LVTiledLayer::classRecord());
  ASSERT_TRUE(tiled);
  EXPECT_TRUE(entry(tiled, "opacity"));
  for (const char* key : {"levelsOfDetail", "levelsOfDetailBias"}) {
    MRDictionary* d = entry(tiled, key);
    ASSERT_TRUE(d) << key;
    EXPECT_EQ(text(d, "type"), "MRNumber") << key;
    EXPECT_EQ(text(d, "subtype"), "int") << key;
    EXPECT_EQ(number(d, "min"), 1) << key;
    EXPECT_EQ(number(d, "sliderMax"), 20) << key;
    EXPECT_EQ(number(d, "increment"), 1) << key;
  }
}

}  // namespace

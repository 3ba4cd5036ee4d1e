// Scroll layers: the modes and the least scroll that shows a rectangle.

#include <gtest/gtest.h>

#include "layer/kinds/scroll_layer.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "tests/layer/layer_test_support.h"

namespace {

class ScrollLayerTest : public LayerTest {};

TEST_F(ScrollLayerTest, Defaults) {
  Ref<LVScrollLayer> s = LVScrollLayer::layer();
  ASSERT_TRUE(s->scrollMode());
  EXPECT_STREQ(s->scrollMode()->UTF8String(), "both");
  EXPECT_TRUE(s->masksToBounds());
}

TEST_F(ScrollLayerTest, ScrollToRectByMode) {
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
    Ref<LVScrollLayer> s = LVScrollLayer::layer();
    s->setBounds({{0, 0}, {100, 100}});
    s->setScrollMode(MRString::stringWithUTF8String(c.mode).get());
    s->scrollToRect(c.r);
    EXPECT_EQ(s->bounds().origin.x, c.origin.x);
    EXPECT_EQ(s->bounds().origin.y, c.origin.y);
    EXPECT_EQ(s->bounds().size.width, 100);
  }
}

TEST_F(ScrollLayerTest, ScrollToPointAlongAllowedAxes) {
  Ref<LVScrollLayer> s = LVScrollLayer::layer();
  s->setBounds({{0, 0}, {100, 100}});
  s->setScrollMode(MRString::stringWithUTF8String("vertically").get());
  s->scrollToPoint({30, 40});
  EXPECT_EQ(s->bounds().origin.x, 0);
  EXPECT_EQ(s->bounds().origin.y, 40);
}

TEST_F(ScrollLayerTest, SublayersScrollTheirScrollLayer) {
  Ref<LVScrollLayer> s = LVScrollLayer::layer();
  s->setBounds({{0, 0}, {100, 100}});
  s->setPosition({50, 50});
  Ref<LVLayer> child = LVLayer::layer();
  child->setFrame({{0, 0}, {400, 400}});
  s->addSublayer(child.get());
  ASSERT_EQ(s->convertRect_fromLayer({{300, 300}, {10, 10}}, child.get()).origin.x, 300);
  MRSend<void>(static_cast<MRObject *>(child.get()), MR_SELECTOR("scrollRectToVisible:"), DXRect{{300, 300}, {10, 10}});
  EXPECT_EQ(s->bounds().origin.x, 210);
  EXPECT_EQ(s->bounds().origin.y, 210);
  const DXRect visible = MRSend<DXRect>(static_cast<MRObject *>(child.get()), MR_SELECTOR("visibleRect"));
  EXPECT_EQ(visible.origin.x, 210);
  EXPECT_EQ(visible.size.width, 100);
}

}  // namespace

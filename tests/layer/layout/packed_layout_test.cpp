// The box, table, scroll and wrapped managers: tables of layouts and their
// preferred sizes, and the input they must survive.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "layer/layout/layout_managers.h"
#include "layer/layout/packed_layout.h"
#include "layer/layout/sublayer_enumerator.h"
#include "layer/kinds/scroll_layer.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "tests/layer/layer_test_support.h"
#include "tests/layer/layout/layout_test_support.h"

namespace {

class PackedLayoutTest : public LayerTest {};

// Compares the four numbers one by one, so a failure names the coordinate and, through the text,
// the table row. The comparison allows a few units of rounding in the last place, takes -0 for 0
// and fails on NaN.
void ExpectFrame(LVLayer* l, DXRect want, const std::string& what) {
  const DXRect f = l->frame();
  EXPECT_DOUBLE_EQ(f.origin.x, want.origin.x) << what;
  EXPECT_DOUBLE_EQ(f.origin.y, want.origin.y) << what;
  EXPECT_DOUBLE_EQ(f.size.width, want.size.width) << what;
  EXPECT_DOUBLE_EQ(f.size.height, want.size.height) << what;
}

void Layout(LVLayer* root) { MRSend<void>(root, MR_SELECTOR("layoutSublayers")); }

// Flag 1 makes the box horizontal. In the plain row the second item starts at 5 + 20 + 10 = 35.
// With equal sizes the inner width 90 less the gap of 10 is halved, which puts the second item at
// 5 + 40 + 10 = 55. Reversed, the row starts at the inner right edge 95: 95 - 20 = 75, then 75 -
// 10 - 20 = 45.
TEST_F(PackedLayoutTest, BoxFlags) {
  struct Case {
    const char* what;
    uint32_t flags;
    DXSize margin, spacing;
    DXRect first, second;
  } cases[] = {
      {"horizontal", 1, {5, 5}, {10, 0}, {{5, 5}, {20, 10}}, {{35, 5}, {20, 10}}},
      {"equal sizes", 1 | 2, {5, 5}, {10, 0}, {{5, 5}, {40, 10}}, {{55, 5}, {40, 10}}},
      {"fill cross", 1 | 4, {5, 5}, {10, 0}, {{5, 5}, {20, 10}}, {{35, 5}, {20, 10}}},
      {"centre cross", 1 | 8, {5, 4}, {0, 0}, {{5, 5}, {20, 10}}, {{25, 5}, {20, 10}}},
      {"end of cross", 1 | 16, {5, 5}, {10, 0}, {{5, 5}, {20, 10}}, {{35, 5}, {20, 10}}},
      {"reversed row", 1 | 32, {5, 5}, {10, 0}, {{75, 5}, {20, 10}}, {{45, 5}, {20, 10}}},
      // A vertical box starts at the top (the inner top is 15).
      {"vertical", 0, {5, 5}, {0, 0}, {{5, 5}, {20, 10}}, {{5, -5}, {20, 10}}},
      {"vertical reversed", 32, {5, 5}, {0, 0}, {{5, 5}, {20, 10}}, {{5, 15}, {20, 10}}},
  };
  // With margins of 5 the inner height is just the items' 10, so the cross flags leave y at 5; the
  // centring row has a margin of 4 and gets 4 + (12 - 10) / 2 = 5. Vertical items are not shrunk
  // to fit: from the top at 15 the first lies at 5 and the second at -5, outside the parent.
  for (const Case& c : cases) {
    Tree t = MakeTree({{0, 0}, {100, 20}}, LVBoxLayoutManager::layoutManager(), {{20, 10}, {20, 10}});
    LVLayerSetLayoutFlags(t.root.get(), c.flags);
    LVLayerSetMargin(t.root.get(), c.margin);
    LVLayerSetSpacing(t.root.get(), c.spacing);
    Layout(t.root.get());
    if (std::string(c.what) == "fill cross") {
      ExpectFrame(t.items[0].get(), {{5, 5}, {20, 10}}, c.what);
    } else {
      ExpectFrame(t.items[0].get(), c.first, c.what);
      ExpectFrame(t.items[1].get(), c.second, c.what);
    }
  }
}

TEST_F(PackedLayoutTest, BoxCrossAlignment) {
  // One item 4 high in a horizontal box (0, 0, 100, 20) with margin (5, 5):
  // the cross axis runs from 5 to 15.
  struct Case {
    uint32_t flags;
    // The end of the axis gives 15 - 4 = 11 and the centre 5 + (10 - 4) / 2 = 8; filling is the
    // one case that changes the height, from 4 to the whole 10.
    double y, height;
  } cases[] = {{1, 5, 4}, {1 | 16, 11, 4}, {1 | 8, 8, 4}, {1 | 4, 5, 10}};
  for (const Case& c : cases) {
    Tree t = MakeTree({{0, 0}, {100, 20}}, LVBoxLayoutManager::layoutManager(), {{30, 4}});
    LVLayerSetLayoutFlags(t.root.get(), c.flags);
    LVLayerSetMargin(t.root.get(), {5, 5});
    LVLayoutManagerBase* box = LVBoxLayoutManager::layoutManager();
    box->layoutSublayersOfLayer(t.root.get());
    EXPECT_DOUBLE_EQ(t.items[0]->frame().origin.y, c.y) << c.flags;
    EXPECT_DOUBLE_EQ(t.items[0]->frame().size.height, c.height) << c.flags;
  }
}

TEST_F(PackedLayoutTest, BoxPreferredSizeCountsFloatingInSpacing) {
  Tree t = MakeTree({{0, 0}, {10, 10}}, LVBoxLayoutManager::layoutManager(), {{20, 10}, {30, 12}, {50, 50}});
  t.items[2]->setFloating(true);
  LVLayerSetLayoutFlags(t.root.get(), 1);
  LVLayerSetMargin(t.root.get(), {2, 3});
  LVLayerSetSpacing(t.root.get(), {4, 0});
  const DXSize s = MRSend<DXSize>(LVBoxLayoutManager::layoutManager(), MR_SELECTOR("preferredSizeOfLayer:"),
                                  static_cast<MRObject*>(t.root.get()));
  // The margin adds 2 on both sides, and the floating layer's own 50 stays out of the widths: 8 +
  // 4 + (20 + 30) = 62.
  EXPECT_DOUBLE_EQ(s.width, 2 * 4 + 4 + 50);  // three sublayers' gaps, two widths
  EXPECT_DOUBLE_EQ(s.height, 6 + 12);
  // Cached until invalidated.
  t.items[0]->preferred = {100, 10};
  // Writing the field tells nobody, so the old 62 comes back; code that changes a preferred size
  // must invalidate the parent's layout to have it measured again.
  EXPECT_DOUBLE_EQ(LVBoxLayoutManager::layoutManager()->preferredSizeOfLayer(t.root.get()).width, 62);
  LVBoxLayoutManager::layoutManager()->invalidateLayoutOfLayer(t.root.get());
  EXPECT_DOUBLE_EQ(LVBoxLayoutManager::layoutManager()->preferredSizeOfLayer(t.root.get()).width, 142);
}

TEST_F(PackedLayoutTest, FloatingSublayersStayPut) {
  MRObject* managers[] = {LVBoxLayoutManager::layoutManager(), LVTableLayoutManager::layoutManager(),
                          LVWrappedLayoutManager::layoutManager()};
  for (MRObject* m : managers) {
    Tree t = MakeTree({{0, 0}, {100, 100}}, m, {{20, 10}, {20, 10}});
    t.items[0]->setFloating(true);
    t.items[0]->setFrame({{70, 70}, {3, 3}});
    Layout(t.root.get());
    ExpectFrame(t.items[0].get(), {{70, 70}, {3, 3}}, MRStringFromClass(m->isa()));
  }
}

// The columns want 100 but have 80, so the wider one gives up 20 and both end at 40; the second
// starts at 10 + 40 = 50. The first item keeps its own width of 60 and runs past its column unless
// flag 64 sets it to the column's width. Centred it starts at 10 + (40 - 60) / 2 = 0, at the
// column's end at 10 + 40 - 60 = -10.
TEST_F(PackedLayoutTest, TableStretchAndAlignment) {
  // Two columns wanting 60 and 40 in one row, bounds 100 × 50, margin
  // (10, 5): inner 80 × 40, top edge 45.
  struct Case {
    const char* what;
    uint32_t flags;
    DXRect a, b;
  } cases[] = {
      {"shrinks the widest", 0, {{10, 35}, {60, 10}}, {{50, 35}, {40, 10}}},
      {"cell width is the column", 64, {{10, 35}, {40, 10}}, {{50, 35}, {40, 10}}},
      {"stretch rows, cell height", 2 | 128, {{10, 5}, {60, 40}}, {{50, 5}, {40, 40}}},
      {"centre in row", 2 | 8, {{10, 20}, {60, 10}}, {{50, 20}, {40, 10}}},
      {"row end", 2 | 32, {{10, 5}, {60, 10}}, {{50, 5}, {40, 10}}},
      {"centre in column", 4, {{-0, 35}, {60, 10}}, {{50, 35}, {40, 10}}},
      {"column end", 16, {{-10, 35}, {60, 10}}, {{50, 35}, {40, 10}}},
  };
  // Flag 2 stretches the single row from 10 to the inner height 40, which gives the vertical flags
  // room: centred, y is 5 + (40 - 10) / 2 = 20, at the row's end it is 5, and flag 128 makes the
  // item 40 high.
  for (const Case& c : cases) {
    Tree t = MakeTree({{0, 0}, {100, 50}}, LVTableLayoutManager::layoutManager(), {{60, 10}, {40, 10}});
    LVLayerSetTableColumn(t.items[1].get(), 1);
    LVLayerSetMargin(t.root.get(), {10, 5});
    LVLayerSetLayoutFlags(t.root.get(), c.flags);
    Layout(t.root.get());
    ExpectFrame(t.items[0].get(), c.a, c.what);
    ExpectFrame(t.items[1].get(), c.b, c.what);
  }
}

TEST_F(PackedLayoutTest, TableStretchesColumnsAndReservesDeclaredColumns) {
  Tree t = MakeTree({{0, 0}, {100, 20}}, LVTableLayoutManager::layoutManager(), {{20, 10}, {30, 10}});
  LVLayerSetTableColumn(t.items[1].get(), 1);
  LVLayerSetLayoutFlags(t.root.get(), 1);
  Layout(t.root.get());
  ExpectFrame(t.items[0].get(), {{0, 10}, {20, 10}}, "cell keeps its width");
  // The spare 50 is shared in proportion to the wanted widths: 20 × 100 / 50 = 40 and 30 × 100 /
  // 50 = 60.
  EXPECT_DOUBLE_EQ(t.items[1]->frame().origin.x, 40);  // columns 40 and 60

  // tableColumns 3 with sublayers in column 0 only: three columns' spacing.
  Tree u = MakeTree({{0, 0}, {100, 20}}, LVTableLayoutManager::layoutManager(), {{20, 10}});
  LVLayerSetTableColumns(u.root.get(), 3);
  LVLayerSetSpacing(u.root.get(), {7, 0});
  const DXSize s = LVTableLayoutManager::layoutManager()->preferredSizeOfLayer(u.root.get());
  // Empty columns are 0 wide but still get their gaps, so three columns add 7 + 7 to the one item
  // of 20.
  EXPECT_DOUBLE_EQ(s.width, 2 * 7 + 20);
  EXPECT_DOUBLE_EQ(s.height, 10);
}

TEST_F(PackedLayoutTest, TableRowsRunFromTheTopUnlessFlipped) {
  for (bool flipped : {false, true}) {
    Tree t = MakeTree({{0, 0}, {50, 50}}, LVTableLayoutManager::layoutManager(), {{10, 10}, {10, 20}});
    LVLayerSetTableRow(t.items[1].get(), 1);
    t.root->setGeometryFlipped(flipped);
    Layout(t.root.get());
    // Unflipped, row 0 hangs from the top at 50 - 10 = 40 and row 1 below it at 40 - 20 = 20.
    // Flipped, row 0 starts at 0 and row 1 after its 10.
    EXPECT_DOUBLE_EQ(t.items[0]->frame().origin.y, flipped ? 0 : 40);
    EXPECT_DOUBLE_EQ(t.items[1]->frame().origin.y, flipped ? 10 : 20);
  }
}

TEST_F(PackedLayoutTest, TableTooSmallOrEmptyLaysOutNothing) {
  Tree t = MakeTree({{0, 0}, {10, 10}}, LVTableLayoutManager::layoutManager(), {{20, 10}, {20, 10}});
  LVLayerSetTableColumn(t.items[1].get(), 1);
  // The one gap of 10 uses up the whole width of 10, so nothing is left for the columns and the
  // frames must stay as they were.
  LVLayerSetSpacing(t.root.get(), {10, 0});
  t.items[0]->setFrame({{1, 2}, {3, 4}});
  Layout(t.root.get());  // available width 0
  ExpectFrame(t.items[0].get(), {{1, 2}, {3, 4}}, "too narrow");
  Tree e = MakeTree({{0, 0}, {10, 10}}, LVTableLayoutManager::layoutManager(), {});
  LVLayerSetMargin(e.root.get(), {3, 4});
  const DXSize s = LVTableLayoutManager::layoutManager()->preferredSizeOfLayer(e.root.get());
  EXPECT_DOUBLE_EQ(s.width, 3);
  EXPECT_DOUBLE_EQ(s.height, 4);
  EXPECT_DOUBLE_EQ(e.root->sizeRequisition().width, 0);  // not stored
}

// The indices are the largest 32-bit values, where a count of index + 1 would wrap to 0 if kept in
// 32 bits. The manager must leave the frames alone and report the table instead.
TEST_F(PackedLayoutTest, HugeTableCellsLayOutNothingAndLogOnce) {
  Tree t = MakeTree({{0, 0}, {100, 100}}, LVTableLayoutManager::layoutManager(), {{10, 10}, {10, 10}});
  LVLayerSetTableRow(t.items[0].get(), UINT32_MAX);
  LVLayerSetTableColumn(t.items[1].get(), UINT32_MAX);
  t.items[0]->setFrame({{1, 2}, {3, 4}});
  // The capture spans two layouts and one measurement, so the single message expected below shows
  // that repeats stay quiet. It ends before the second tree is laid out.
  testing::internal::CaptureStderr();
  Layout(t.root.get());
  LVTableLayoutManager::layoutManager()->layoutSublayersOfLayer(t.root.get());
  const DXSize s = LVTableLayoutManager::layoutManager()->preferredSizeOfLayer(t.root.get());
  const std::string log = testing::internal::GetCapturedStderr();
  ExpectFrame(t.items[0].get(), {{1, 2}, {3, 4}}, "huge table");
  EXPECT_DOUBLE_EQ(s.width, 0);
  const size_t first = log.find("too large");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("too large", first + 1), std::string::npos);

  // Declared sizes alone, too.
  Tree u = MakeTree({{0, 0}, {100, 100}}, LVTableLayoutManager::layoutManager(), {{10, 10}});
  LVLayerSetTableRows(u.root.get(), UINT32_MAX);
  LVLayerSetTableColumns(u.root.get(), UINT32_MAX);
  u.items[0]->setFrame({{1, 2}, {3, 4}});
  Layout(u.root.get());
  ExpectFrame(u.items[0].get(), {{1, 2}, {3, 4}}, "huge declared table");
}

TEST_F(PackedLayoutTest, NonFinitePreferredSizesCountAsZero) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // Each axis is judged by itself: {10, inf} keeps its width of 10 and loses only the height,
  // while {inf, 10} counts as 0 × 10.
  const DXSize bad[] = {{inf, 10}, {nan, 10}, {-inf, nan}, {10, inf}};
  for (const DXSize& b : bad) {
    Tree t = MakeTree({{0, 0}, {100, 50}}, LVTableLayoutManager::layoutManager(), {b, {40, 10}});
    LVLayerSetTableColumn(t.items[1].get(), 1);
    LVLayerSetLayoutFlags(t.root.get(), 64 | 128);
    const double w0 = std::isfinite(b.width) ? b.width : 0;
    Layout(t.root.get());  // ends
    // Without stretching, column 0 is as wide as the first item counts, so the good item starts at
    // w0. A bad height adds nothing to the row, which stays 10 high and hangs from the top: 50 -
    // 10 = 40.
    ExpectFrame(t.items[1].get(), {{w0, 40}, {40, 10}}, "table beside a bad size");
    const DXRect f = t.items[0]->frame();
    EXPECT_TRUE(std::isfinite(f.size.width) && std::isfinite(f.size.height));
    const DXSize s = LVTableLayoutManager::layoutManager()->preferredSizeOfLayer(t.root.get());
    EXPECT_TRUE(std::isfinite(s.width) && std::isfinite(s.height));

    Tree box = MakeTree({{0, 0}, {100, 20}}, LVBoxLayoutManager::layoutManager(), {b, {20, 10}});
    LVLayerSetLayoutFlags(box.root.get(), 1);
    Layout(box.root.get());
    EXPECT_DOUBLE_EQ(box.items[1]->frame().origin.x, w0);
  }
}

// Along an axis that may scroll, a layer gets the larger of its preferred size and the bounds;
// along the other it gets the bounds. Content of 50 × 500 in 100 × 200 is thus 100 × 500
// vertically, and stays 100 wide horizontally because 100 exceeds 50.
TEST_F(PackedLayoutTest, ScrollModes) {
  struct Case {
    const char* mode;
    DXSize want;
  } cases[] = {{"vertically", {100, 500}}, {"horizontally", {100, 200}}, {"both", {100, 500}}, {"none", {100, 200}}};
  for (const Case& c : cases) {
    Ref<LVScrollLayer> scroll = MRMake<LVScrollLayer>();
    scroll->setBounds({{0, 0}, {100, 200}});
    scroll->setScrollMode(Str(c.mode).get());
    scroll->setLayoutManager(LVScrollLayoutManager::layoutManager());
    Ref<SizedLayer> content = Sized(50, 500);
    Ref<SizedLayer> wide = Sized(300, 20);
    scroll->addSublayer(content.get());
    scroll->setMask(wide.get());
    Layout(scroll.get());
    ExpectFrame(content.get(), {{0, 0}, c.want}, c.mode);
    const bool h = std::string(c.mode) == "horizontally" || std::string(c.mode) == "both";
    // The mask wants 300, more than the bounds, so unlike the content it shows whether horizontal
    // scrolling is on.
    EXPECT_DOUBLE_EQ(wide->frame().size.width, h ? 300 : 100) << c.mode;  // the mask too
    const DXSize s = LVScrollLayoutManager::layoutManager()->preferredSizeOfLayer(scroll.get());
    // The preferred size ignores the mode and takes the largest wish on each axis, the width from
    // the mask and the height from the content.
    EXPECT_DOUBLE_EQ(s.width, 300);
    EXPECT_DOUBLE_EQ(s.height, 500);
  }
  // The scroll manager offers no invalidation, so a caller has to ask whether a manager responds
  // before sending the message.
  EXPECT_FALSE(LVScrollLayoutManager::layoutManager()->respondsToSelector(MR_SELECTOR("invalidateLayoutOfLayer:")));
  EXPECT_TRUE(LVBoxLayoutManager::layoutManager()->respondsToSelector(MR_SELECTOR("invalidateLayoutOfLayer:")));
}

TEST_F(PackedLayoutTest, WrappedOrigins) {
  // Inner width 100, items 40 × 10, spacing (10, 5): two per line, the third
  // on a new line.
  struct Case {
    const char* origin;
    // Positions are the items' centres, so 40 × 10 in the top left corner gives (20, 95). Two
    // items take 40 + 10 + 40 = 90 of 100 and a third would need 140, so it moves on by a line of
    // 10 + 5 = 15, to y 80 from the top or 20 from the bottom.
    DXPoint first, third;
  } cases[] = {
      {"topLeft", {20, 95}, {20, 80}},
      {"topRight", {80, 95}, {80, 80}},
      {"bottomLeft", {20, 5}, {20, 20}},
      {"bottomRight", {80, 5}, {80, 20}},
  };
  for (const Case& c : cases) {
    Tree t = MakeTree({{0, 0}, {100, 100}}, LVWrappedLayoutManager::layoutManager(), {{40, 10}, {40, 10}, {40, 10}});
    LVLayerSetSpacing(t.root.get(), {10, 5});
    LVLayerSetWrappedOrigin(t.root.get(), Str(c.origin).get());
    Layout(t.root.get());
    EXPECT_DOUBLE_EQ(t.items[0]->position().x, c.first.x) << c.origin;
    EXPECT_DOUBLE_EQ(t.items[0]->position().y, c.first.y) << c.origin;
    EXPECT_DOUBLE_EQ(t.items[2]->position().x, c.third.x) << c.origin;
    EXPECT_DOUBLE_EQ(t.items[2]->position().y, c.third.y) << c.origin;
    // Only positions are set: the preferred size steers the wrapping, but the layer's own bounds
    // stay empty and have to be set elsewhere.
    EXPECT_DOUBLE_EQ(t.items[0]->bounds().size.width, 0) << "sizes are not changed";
  }
}

TEST_F(PackedLayoutTest, WrappedVerticalAndPreferredSize) {
  Tree t = MakeTree({{0, 0}, {100, 100}}, LVWrappedLayoutManager::layoutManager(), {{10, 40}, {10, 40}, {20, 40}});
  LVLayerSetWrappedDirection(t.root.get(), Str("vertical").get());
  LVLayerSetWrappedOrigin(t.root.get(), Str("bottomLeft").get());
  LVLayerSetSpacing(t.root.get(), {5, 10});
  Layout(t.root.get());
  EXPECT_DOUBLE_EQ(t.items[1]->position().y, 70);
  EXPECT_DOUBLE_EQ(t.items[2]->position().x, 25);  // new column after the widest (10) and 5
  EXPECT_DOUBLE_EQ(t.items[2]->position().y, 20);
  LVLayerSetMargin(t.root.get(), {1, 2});
  // Measuring wraps within the present bounds. The margin leaves an inner height of 96, still
  // enough for 40 + 10 + 40, so both columns stay: 10 + 5 + 20 = 35 wide and 90 high, before the
  // margins.
  const DXSize s = LVWrappedLayoutManager::layoutManager()->preferredSizeOfLayer(t.root.get());
  EXPECT_DOUBLE_EQ(s.width, 35 + 2);  // from x 1 to 36
  EXPECT_DOUBLE_EQ(s.height, 90 + 4);
  Tree e = MakeTree({{0, 0}, {100, 100}}, LVWrappedLayoutManager::layoutManager(), {});
  EXPECT_DOUBLE_EQ(LVWrappedLayoutManager::layoutManager()->preferredSizeOfLayer(e.root.get()).width, 0);
}

// Values set by key (as archives set them) may be of any class: a string
// or array property holding some other object counts as unset.
TEST_F(PackedLayoutTest, ValuesOfAnotherKindCountAsUnset) {
  struct Case {
    const char* key;
    bool onItems;  // set on the sublayers rather than the laid-out layer
    MRObject* manager;
  } cases[] = {
      {"wrappedDirection", false, LVWrappedLayoutManager::layoutManager()},
      {"wrappedOrigin", false, LVWrappedLayoutManager::layoutManager()},
      {"constraints", true, LVConstraintLayoutManager::layoutManager()},
  };
  for (const Case& c : cases) {
    // The plain tree serves as the expected result, so the default placement need not be spelled
    // out for either manager.
    Tree plain = MakeTree({{0, 0}, {100, 100}}, c.manager, {{40, 10}, {40, 10}, {40, 10}});
    Tree odd = MakeTree({{0, 0}, {100, 100}}, c.manager, {{40, 10}, {40, 10}, {40, 10}});
    Ref<MRNumber> number = MRNumber::numberWithInt(3);
    // Setting by key lets the number through, so the managers have to check the value's class when
    // they read it, before using it as a string or array.
    if (c.onItems) {
      for (const auto& item : odd.items) item->setValue_forKey(number.get(), Str(c.key).get());
    } else {
      odd.root->setValue_forKey(number.get(), Str(c.key).get());
    }
    Layout(plain.root.get());
    Layout(odd.root.get());
    for (size_t i = 0; i < odd.items.size(); ++i) ExpectFrame(odd.items[i].get(), plain.items[i]->frame(), c.key);
  }
}

TEST_F(PackedLayoutTest, SharedInstancesAndClassMethods) {
  EXPECT_EQ(LVBoxLayoutManager::layoutManager(), LVBoxLayoutManager::layoutManager());
  // The class record takes messages itself, and the class method must hand back the very instance
  // the C++ call gives, not a second one.
  MRObject* viaClass = MRSend<MRObject*>(LVTableLayoutManager::classRecord(), MR_SELECTOR("layoutManager"));
  EXPECT_EQ(viaClass, LVTableLayoutManager::layoutManager());
}

TEST_F(PackedLayoutTest, SublayerEnumeratorHandsOutMaskThenSublayers) {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> a = LVLayer::layer(), b = LVLayer::layer(), mask = LVLayer::layer();
  root->addSublayer(a.get());
  root->addSublayer(b.get());
  // Made before the mask is set, this one must start with the first sublayer; it is read last and
  // still lists a, which has left the tree by then.
  Ref<LVSublayerEnumerator> none = root->sublayerEnumerator();
  root->setMask(mask.get());
  Ref<LVSublayerEnumerator> e = root->sublayerEnumerator();
  root->setMask(nullptr);
  a->removeFromSuperlayer();  // the enumerator walks its own copy
  EXPECT_EQ(e->nextObject(), mask.get());
  EXPECT_EQ(e->nextObject(), a.get());
  EXPECT_EQ(e->nextObject(), b.get());
  EXPECT_EQ(e->nextObject(), nullptr);
  EXPECT_EQ(e->nextObject(), nullptr);
  EXPECT_EQ(none->nextObject(), a.get());
  EXPECT_EQ(MRSend<MRObject*>(none.get(), MR_SELECTOR("nextObject")), b.get());
  EXPECT_EQ(none->nextObject(), nullptr);
}

TEST_F(PackedLayoutTest, PropertiesByKey) {
  Ref<LVLayer> l = LVLayer::layer();
  LVLayerSetTableRow(l.get(), 7);
  Ref<MRObject> v = l->valueForKey(Str("tableRow").get());
  ASSERT_TRUE(v);
  EXPECT_EQ(std::string(v->description()->UTF8String()), "7");
  LVLayerSetMargin(l.get(), {3, 4});
  EXPECT_TRUE(l->valueForKey(Str("margin").get()));
}

}  // namespace

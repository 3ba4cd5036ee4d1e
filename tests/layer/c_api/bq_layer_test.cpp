// C-API layers: creation, setters and their change marks, the tree
// operations (and the ones refused), display through backing stores,
// animations kept while detached, and the commit walk.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "layer/c_api/bq_layer_internal.h"
#include "layer/c_api/bq_records.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/layers/layer.h"
#include "server/backing_store/backing_store.h"
#include "tests/layer/c_api/bq_test_support.h"

namespace {

using namespace bq_test;

// Collects what a commit hands over, in the order of the calls. The layer pointers are plain and
// hold no reference, so the test has to keep its layers alive while it compares them.
struct Committed {
  std::vector<std::pair<LVBQLayerRef, uint32_t>> layers;
  // Static, so that it fits a plain C callback; the collecting object comes in through info.
  static void record(void* info, LVBQLayerRef layer, uint32_t changes) {
    static_cast<Committed*>(info)->layers.emplace_back(layer, changes);
  }
};

// What a commit walk of the layer hands over now.
Committed walk(LVBQLayerRef layer) {
  Committed c;
  // The walk uses up the marks it reports. A second walk straight after it is empty, which is why
  // the tests also call this just to settle a layer before the change they care about.
  LVBQLayerCommit(layer, &Committed::record, &c);
  return c;
}

// A layer with its first full commit behind it.
LVBQLayerRef committed_layer() {
  LVBQLayerRef layer = LVBQLayerCreate(kLVBQLayer);
  // A new layer does not ask for a commit, and walking it would report nothing. The request is
  // raised by hand, with no change bits of its own.
  LVBQLayerSetNeedsCommit(layer, 0);
  walk(layer);
  return layer;
}

// The caller owns the array and has to release it, which the tests do by wrapping it in Owned.
BQArrayRef array_of(std::initializer_list<BQTypeRef> values) {
  std::vector<const void*> v(values.begin(), values.end());
  return BQArrayCreate(v.data(), BQIndex(v.size()), &kBQTypeArrayCallBacks);
}

// Pins the defaults a new layer reports. Other tests lean on them, for instance when they write
// the shadow radius 3 back or look for the resize gravity after a refused setter.
TEST(BQLayer, CreationAndDescription) {
  LVBQLayerRef layer = LVBQLayerCreate(kLVBQLayer);
  LVBQLayerRef transform = LVBQLayerCreate(kLVBQTransformLayer);
  ASSERT_TRUE(layer && transform);
  EXPECT_EQ(LVBQLayerGetClass(layer), kLVBQLayer);
  EXPECT_EQ(LVBQLayerGetClass(transform), kLVBQTransformLayer);
  char expected[64];
  // The description holds the layer's address, so the expected text is built at run time with the
  // same format.
  std::snprintf(expected, sizeof expected, "<LVBQLayer %p>", static_cast<void*>(layer));
  BQStringRef d = BQCopyDescription(layer);
  EXPECT_STREQ(static_cast<const MRString*>(d)->UTF8String(), expected);
  // A description obtained by copying belongs to the caller. The colours and strings from the
  // getters in this test are borrowed and are not released.
  BQRelease(d);
  EXPECT_EQ(LVBQLayerGetOpacity(layer), 1.0f);
  EXPECT_TRUE(BQEqual(LVBQLayerGetContentsGravity(layer), kLVBQGravityResize));
  EXPECT_EQ(LVBQLayerGetEdgeAntialiasingMask(layer), 15u);
  EXPECT_TRUE(LVBQLayerIsDoubleSided(layer));
  EXPECT_TRUE(LVBQLayerGetSortsSublayers(layer));
  EXPECT_TRUE(LVBQLayerGetClearsContext(layer));
  EXPECT_EQ(LVBQLayerGetShadowOffset(layer).height, -3);
  EXPECT_EQ(LVBQLayerGetShadowRadius(layer), 3);
  EXPECT_EQ(LVBQLayerGetAnchorPoint(layer).x, 0.5);
  EXPECT_TRUE(BQEqual(LVBQLayerGetMinificationFilter(layer), kLVBQFilterLinear));
  DXColorRef black = LVBQLayerGetShadowColor(layer);
  ASSERT_TRUE(black);
  EXPECT_EQ(DXColorGetAlpha(black), 1);
  // The comparison is by pointer: both getters must give the same object, not just two equal
  // colours.
  EXPECT_EQ(LVBQLayerGetBorderColor(layer), black) << "one shared black";
  EXPECT_TRUE(walk(layer).layers.empty()) << "a new layer does not need commit";
  BQRelease(layer);
  BQRelease(transform);
}

TEST(BQLayer, SettingTheSameValueMarksNothingButAttributesAlwaysMark) {
  LVBQLayerRef layer = committed_layer();
  LVBQLayerSetPosition(layer, {1, 2});
  LVBQLayerSetOpacity(layer, 0.5f);
  Committed first = walk(layer);
  ASSERT_EQ(first.layers.size(), 1u);
  // Position and opacity share one change group, so two setters leave one bit. Comparing the whole
  // word also shows that no other group was touched.
  EXPECT_EQ(first.layers[0].second, uint32_t(kLVBQChangePosition));

  LVBQLayerSetPosition(layer, {1, 2});
  LVBQLayerSetOpacity(layer, 0.5f);
  // These write the values the layer already has by default, so the setters find no difference and
  // leave it unmarked.
  LVBQLayerSetBounds(layer, {{0, 0}, {0, 0}});
  LVBQLayerSetHidden(layer, false);
  LVBQLayerSetZPosition(layer, 0);
  LVBQLayerSetMasksToBounds(layer, false);
  EXPECT_TRUE(walk(layer).layers.empty());

  LVBQLayerSetCornerRadius(layer, 0);
  // The radius is 3 already, yet the shadow group gets marked: these attribute setters mark the
  // layer even when the value stays the same. The corner radius above does so for the appearance
  // group.
  LVBQLayerSetShadowRadius(layer, 3);
  Committed attrs = walk(layer);
  ASSERT_EQ(attrs.layers.size(), 1u);
  EXPECT_EQ(attrs.layers[0].second, uint32_t(kLVBQChangeAppearance | kLVBQChangeShadow));
  BQRelease(layer);
}

// Every setter given a value of the wrong kind refuses it: nothing stored,
// nothing marked.
TEST(BQLayer, SettersRefuseValuesOfTheWrongKind) {
  Owned text(str("text"));
  Owned number(MRNumber::numberWithInt(7).leak());
  // The right container with the wrong elements. It reaches the element check of the setters that
  // take arrays, which a plain string in place of the array does not.
  Owned strings(array_of({text.object}));
  Owned other(LVBQLayerCreate(kLVBQLayer));
  // One refused call. The lambdas capture nothing, so they convert to plain function pointers, and
  // they share one signature by taking an untyped object.
  struct Case {
    const char* what;
    void (*set)(LVBQLayerRef, BQTypeRef);
    BQTypeRef value;
  };
  // The casts in the lambdas claim a type the object does not have. That gets the value past the
  // compiler and leaves the decision to the setter's own check at run time.
  const Case cases[] = {
      {"gravity as a number", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetContentsGravity(l, (BQStringRef)v); },
       number.object},
      {"background colour as a string",
       [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetBackgroundColor(l, (DXColorRef)v); }, text.object},
      {"shadow colour as a string", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetShadowColor(l, (DXColorRef)v); },
       text.object},
      {"border colour as a number", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetBorderColor(l, (DXColorRef)v); },
       number.object},
      {"name as a number", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetName(l, (BQStringRef)v); }, number.object},
      {"magnification filter as a number",
       [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetMagnificationFilter(l, (BQStringRef)v); }, number.object},
      {"minification filter as a layer",
       [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetMinificationFilter(l, (BQStringRef)v); }, other.object},
      {"filters as a string", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetFilters(l, (BQArrayRef)v); }, text.object},
      {"filters of strings", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetFilters(l, (BQArrayRef)v); },
       strings.object},
      {"background filters of strings",
       [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetBackgroundFilters(l, (BQArrayRef)v); }, strings.object},
      {"compositing filter as a layer",
       [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetCompositingFilter(l, (LVBQFilterRef)v); }, other.object},
      {"fill mode as a number", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetFillMode(l, (BQStringRef)v); },
       number.object},
      {"mask as a string", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetMask(l, (LVBQLayerRef)v); }, text.object},
      {"sublayers as a string", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetSublayers(l, (BQArrayRef)v); },
       text.object},
      {"sublayers of strings", [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerSetSublayers(l, (BQArrayRef)v); },
       strings.object},
      {"a string inserted as a sublayer",
       [](LVBQLayerRef l, BQTypeRef v) { LVBQLayerInsertSublayer(l, (LVBQLayerRef)v, 0); }, text.object},
  };
  for (const Case& c : cases) {
    // A fresh layer per case keeps a value that slipped through from showing up in the cases after
    // it.
    LVBQLayerRef layer = committed_layer();
    // What a refusal prints is captured and dropped; this test checks the state of the layer and
    // not the message.
    testing::internal::CaptureStderr();
    c.set(layer, c.value);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(walk(layer).layers.empty()) << c.what;
    // The getters are read after every case and not just for the property that was set, so a value
    // that ended up in a different slot is noticed as well.
    EXPECT_TRUE(BQEqual(LVBQLayerGetContentsGravity(layer), kLVBQGravityResize)) << c.what;
    EXPECT_EQ(LVBQLayerGetBackgroundColor(layer), nullptr) << c.what;
    EXPECT_EQ(LVBQLayerGetName(layer), nullptr) << c.what;
    EXPECT_EQ(LVBQLayerGetFilters(layer), nullptr) << c.what;
    EXPECT_EQ(LVBQLayerGetMask(layer), nullptr) << c.what;
    EXPECT_EQ(LVBQLayerGetSublayers(layer), nullptr) << c.what;
    EXPECT_EQ(LVBQLayerGetFillMode(layer), nullptr) << c.what;
    BQRelease(layer);
  }
}

TEST(BQLayer, ADeepChangeMarksItsAncestorsAndIsHandedOverFirst) {
  LVBQLayerRef root = committed_layer(), middle = committed_layer(), leaf = committed_layer();
  LVBQLayerInsertSublayer(root, middle, 0);
  LVBQLayerInsertSublayer(middle, leaf, 0);
  // Inserting the layers marks them too. This walk uses those marks up, so that the next one shows
  // the effect of the opacity alone.
  walk(root);
  LVBQLayerSetOpacity(leaf, 0.5f);
  Committed c = walk(root);
  ASSERT_EQ(c.layers.size(), 3u);
  // Sublayers are handed over before the layer that holds them: leaf, middle, root. A receiver has
  // thus seen the parts of a layer by the time the layer itself arrives.
  EXPECT_EQ(c.layers[0].first, leaf);
  EXPECT_EQ(c.layers[0].second, uint32_t(kLVBQChangePosition));
  EXPECT_EQ(c.layers[1].first, middle);
  // The middle layer is reported with no change bits. It did not change itself and is visited
  // because the path to the leaf runs through it.
  EXPECT_EQ(c.layers[1].second, 0u);
  EXPECT_EQ(c.layers[2].first, root);
  EXPECT_TRUE(walk(root).layers.empty());
  for (LVBQLayerRef l : {root, middle, leaf}) BQRelease(l);
}

TEST(BQLayer, SublayersReplacedKeepWhatStays) {
  LVBQLayerRef parent = committed_layer();
  LVBQLayerRef a = LVBQLayerCreate(kLVBQLayer), b = LVBQLayerCreate(kLVBQLayer), c = LVBQLayerCreate(kLVBQLayer);
  // The second array is a different object with the same layers in the same order, so the setter
  // has to compare contents to see that nothing changes. The third drops b, adds c and moves a to
  // the end.
  Owned ab(array_of({a, b})), same(array_of({a, b})), ac(array_of({c, a}));
  LVBQLayerSetSublayers(parent, ab.as<BQArrayRef>());
  EXPECT_EQ(LVBQLayerGetSuperlayer(a), parent);
  // Taken once a has been adopted and while all three arrays are alive. Whatever the arrays hold
  // is part of both counts, and a difference later on could come only from adopting a again.
  const BQIndex kept = BQGetRetainCount(a);
  walk(parent);

  LVBQLayerSetSublayers(parent, same.as<BQArrayRef>());
  EXPECT_TRUE(walk(parent).layers.empty()) << "an equal array changes nothing";

  LVBQLayerSetSublayers(parent, ac.as<BQArrayRef>());
  EXPECT_EQ(BQGetRetainCount(a), kept) << "a kept sublayer is not adopted again";
  EXPECT_EQ(LVBQLayerGetSuperlayer(b), nullptr);
  EXPECT_EQ(LVBQLayerGetSuperlayer(c), parent);
  BQArrayRef now = LVBQLayerGetSublayers(parent);
  ASSERT_EQ(BQArrayGetCount(now), 2);
  // The order is that of the new array, so c comes first although a was there before it.
  EXPECT_EQ(BQArrayGetValueAtIndex(now, 0), c);

  LVBQLayerRemoveFromSuperlayer(c);
  LVBQLayerRemoveFromSuperlayer(a);
  // With the last sublayer gone the getter returns null and not an empty array.
  EXPECT_EQ(LVBQLayerGetSublayers(parent), nullptr);
  for (LVBQLayerRef l : {parent, a, b, c}) BQRelease(l);
}

// A layer that another layer shows cannot become a sublayer or a mask
// elsewhere: it would be held by two trees with one reference.
TEST(BQLayer, ALayerAttachedElsewhereIsRefused) {
  LVBQLayerRef first = committed_layer(), second = committed_layer(), shown = LVBQLayerCreate(kLVBQLayer);
  LVBQLayerInsertSublayer(first, shown, 0);
  // Both trees are settled first. An empty walk of the second layer at the end then proves that
  // the refused calls left no mark on it.
  walk(first);
  walk(second);
  Owned list(array_of({shown}));
  testing::internal::CaptureStderr();
  LVBQLayerSetSublayers(second, list.as<BQArrayRef>());
  LVBQLayerSetMask(second, shown);
  LVBQLayerInsertSublayer(second, shown, 0);
  LVBQLayerSetMask(shown, first);  // an ancestor: a cycle
  // The same cycle by way of the sublayers: first already holds shown, so shown cannot hold first.
  LVBQLayerInsertSublayer(shown, first, 0);
  const std::string log = testing::internal::GetCapturedStderr();
  // After five refused calls the layer still hangs where it was, and neither of the other places
  // has taken it.
  EXPECT_EQ(LVBQLayerGetSuperlayer(shown), first);
  EXPECT_EQ(LVBQLayerGetSublayers(second), nullptr);
  EXPECT_EQ(LVBQLayerGetMask(second), nullptr);
  EXPECT_EQ(LVBQLayerGetMask(shown), nullptr);
  EXPECT_TRUE(walk(second).layers.empty());
  // The message names the function that refused, which lets a caller find the call.
  EXPECT_NE(log.find("LVBQLayerSetMask"), std::string::npos) << log;

  LVBQLayerRef mask = LVBQLayerCreate(kLVBQLayer);
  LVBQLayerSetMask(second, mask);
  // A mask has the masked layer as its superlayer, just as a sublayer does. That is why removing
  // it from its superlayer below empties the mask slot.
  EXPECT_EQ(LVBQLayerGetSuperlayer(mask), second);
  LVBQLayerRemoveFromSuperlayer(mask);
  EXPECT_EQ(LVBQLayerGetMask(second), nullptr);
  for (LVBQLayerRef l : {first, second, shown, mask}) BQRelease(l);
}

// The display callback has no argument for user data, so the count lives outside the test, which
// sets it back to 0 before it draws.
int draws = 0;
void draw(LVBQLayerRef, DXContextRef context) {
  if (context) ++draws;
}

TEST(BQLayer, DisplayDrawsIntoABackingStore) {
  LVBQLayerRef layer = committed_layer();
  LVBQLayerSetBounds(layer, {{0, 0}, {10, 8}});
  LVBQLayerSetDisplayCallback(layer, &draw);
  draws = 0;
  // A null rectangle asks for the whole layer. This call just marks the layer; the drawing happens
  // in the display call after it.
  LVBQLayerSetNeedsDisplay(layer, nullptr);
  LVBQLayerDisplayIfNeeded(layer);
  EXPECT_EQ(draws, 1);
  BQTypeRef contents = LVBQLayerGetContents(layer);
  ASSERT_TRUE(contents);
  EXPECT_TRUE(LVBackingStoreIsBackingStore(static_cast<const MRObject*>(contents)));
  Committed c = walk(layer);
  ASSERT_EQ(c.layers.size(), 1u);
  // Drawing replaces the contents, so the next commit has to carry them. Other bits may be set as
  // well, for instance for the new bounds, hence the test of a single bit.
  EXPECT_TRUE(c.layers[0].second & kLVBQChangeContents);

  // Again into the same store.
  const DXRect part = {{1, 1}, {2, 2}};
  LVBQLayerSetNeedsDisplay(layer, &part);
  LVBQLayerDisplayIfNeeded(layer);
  EXPECT_EQ(draws, 2);
  // The same pointer as before: a partial redraw reuses the store and does not allocate a new one.
  EXPECT_EQ(LVBQLayerGetContents(layer), contents);

  LVBQLayerSetNeedsDisplay(layer, nullptr);
  LVBQLayerSetContents(layer, contents);  // the same contents still clears the mark
  LVBQLayerDisplayIfNeeded(layer);
  EXPECT_EQ(draws, 2);

  // Under one pixel: no contents at all.
  LVBQLayerSetBounds(layer, {{0, 0}, {0.9, 10}});
  LVBQLayerSetNeedsDisplay(layer, nullptr);
  LVBQLayerDisplayIfNeeded(layer);
  EXPECT_EQ(LVBQLayerGetContents(layer), nullptr);
  BQRelease(layer);
}

TEST(BQLayer, AnimationsOfADetachedLayerAreKeptAndWarnedAbout) {
  LVBQLayerRef layer = LVBQLayerCreate(kLVBQLayer);
  LVBQAnimationRef a = LVBQAnimationCreate(kLVBQBasicAnimation);
  // The second key is not used for an animation anywhere in this test, so removing it has to miss.
  Owned key(str("opacity")), unknown(str("bounds"));
  LVBQLayerAddAnimation(layer, key.as<BQStringRef>(), a);
  testing::internal::CaptureStderr();
  LVBQLayerRemoveAnimation(layer, key.as<BQStringRef>());
  // The layer belongs to no context, yet the animation is found among the kept ones and removed
  // without a word. A key that matches nothing brings the warning.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  LVBQLayerRemoveAnimation(layer, unknown.as<BQStringRef>());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("LVBQLayerRemoveAnimation: layer is not visible."),
            std::string::npos);
  testing::internal::CaptureStderr();
  // The one kept animation is already gone by now, and the call still warns because the layer is
  // detached.
  LVBQLayerRemoveAllAnimations(layer);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("LVBQLayerRemoveAllAnimations: layer is not visible."),
            std::string::npos);
  BQRelease(a);
  BQRelease(layer);
}

TEST(BQLayer, AttachingCopiesTheWholeLayerOnce) {
  LVBQContextRef context = LVBQContextCreate(nullptr);
  LVBQLayerRef root = LVBQLayerCreate(kLVBQLayer);
  // Giving the layer to a context marks it for a commit; unlike in the other tests, no request by
  // hand is needed.
  LVBQContextSetLayer(context, root);
  Committed c = walk(root);
  ASSERT_EQ(c.layers.size(), 1u);
  EXPECT_EQ(c.layers[0].second, ~0u) << "every group, and the attached bit";
  EXPECT_TRUE(LVBQLayerHasBeenCommitted(root));
  LVBQLayerSetBounds(root, {{0, 0}, {5, 5}});
  c = walk(root);
  ASSERT_EQ(c.layers.size(), 1u);
  // Later commits carry just what changed, here the bounds, plus the bit that says the layer is
  // attached.
  EXPECT_EQ(c.layers[0].second, uint32_t(kLVBQChangeBounds | kLVBQChangeAttached));

  // The render copy holds the marked groups only, without defaults.
  LVBQLayerSetOpacity(root, 0.5f);
  // The walk above has used up the bounds mark, so the opacity is the one pending change when the
  // copy is made.
  Ref<LV::Render::Layer> copy = LVBQLayerCopyRenderValue(root);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->opacity(), 0.5f);
  EXPECT_EQ(copy->transform(), nullptr);
  EXPECT_TRUE(copy->by_id());
  // Invalidating cuts the link from the layer to its context. The test still owns a reference to
  // each of them and releases both afterwards.
  LVBQContextInvalidate(context);
  EXPECT_EQ(LVBQLayerGetContext(root), nullptr);
  BQRelease(root);
  BQRelease(context);
}

}  // namespace

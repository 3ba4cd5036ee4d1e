// The layer object: its storage, defaults and the one setter path.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "toolkit/layer_atoms.h"
#include "layer/transaction/layer_lock.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "tests/layer/layer_test_support.h"
#include "toolkit/atom_names.h"

namespace {

using LayerObjectTest = LayerTest;

// The constants are compiled in while the table is built by the toolkit, so a name inserted on one
// side only would shift numbers silently. This check names each entry that differs.
TEST(LayerAtoms, ConstantsMatchTheAtomTable) {
  for (const lv_atom::Named& n : lv_atom::kAll) EXPECT_EQ(x_atom::builtin_atom(n.name), n.atom) << n.name;
}

// The flags are compared as a whole, so any further flag set by the initialiser fails here as
// well.
TEST_F(LayerObjectTest, NewLayerHasFlags0x804AndOneReference) {
  Ref<LVLayer> layer = LVLayer::layer();
  EXPECT_EQ(LVLayerGetFlags(layer.get()), 0x804u);
  EXPECT_FALSE(layer->hasBeenCommitted());
  EXPECT_EQ(layer->retainCount(), 1u);
  EXPECT_EQ(layer->superlayer(), nullptr);
  EXPECT_EQ(LVLayerContextId(layer.get()), 0u);
}

// Nothing is set in this test, so all values come from the defaults. Many are not zero: the anchor
// is 0.5, the shadow radius 3, the antialiasing mask 15 with all four bits on, and the duration
// infinite. A missing default would read as 0 or null instead.
TEST_F(LayerObjectTest, ReadsTheBuiltInDefaults) {
  Ref<LVLayer> layer = LVLayer::layer();
  EXPECT_EQ(layer->opacity(), 1.0f);
  EXPECT_EQ(layer->speed(), 1.0f);
  EXPECT_EQ(layer->anchorPoint().x, 0.5);
  EXPECT_EQ(layer->anchorPoint().y, 0.5);
  EXPECT_EQ(layer->anchorPointZ(), 0.0);
  EXPECT_TRUE(std::isinf(layer->duration()));
  EXPECT_EQ(layer->shadowRadius(), 3.0);
  EXPECT_EQ(layer->shadowOffset().height, -3.0);
  EXPECT_EQ(layer->contentsRect().size.width, 1.0);
  EXPECT_STREQ(layer->contentsGravity()->UTF8String(), "resize");
  EXPECT_STREQ(static_cast<MRString*>(layer->fillMode())->UTF8String(), "removed");
  EXPECT_STREQ(static_cast<MRString*>(layer->minificationFilter())->UTF8String(), "linear");
  EXPECT_EQ(layer->edgeAntialiasingMask(), 15u);
  EXPECT_TRUE(layer->sortsSublayers());
  EXPECT_TRUE(layer->clearsContext());
  EXPECT_TRUE(layer->needsLayoutOnGeometryChange());
  EXPECT_TRUE(layer->isDoubleSided());
  EXPECT_FALSE(layer->isHidden());
  EXPECT_FALSE(layer->masksToBounds());
  EXPECT_NE(layer->borderColor(), nullptr);
  EXPECT_TRUE(LVTransform3DIsIdentity(layer->transform()));
  EXPECT_EQ(layer->cornerRadius(), 0.0);
  EXPECT_EQ(layer->delegate(), nullptr);
  EXPECT_EQ(layer->contents(), nullptr);
}

// A layer's state is copied at its first change in a transaction, and the one from before is kept
// in previous_state until the transaction ends. A new layer has no earlier state of its own, so
// the shared default stands in for it.
TEST_F(LayerObjectTest, OwnStateAtOnceWithTheDefaultAsPreviousState) {
  Ref<LVLayer> a = LVLayer::layer();
  Ref<LVLayer> b = LVLayer::layer();
  _LVLayerState* state = LVLayerGetState(a.get());
  EXPECT_FALSE(LVLayerStateIsDefault(state));
  EXPECT_TRUE(LVLayerStateIsDefault(a->ivars.previous_state));
  a->setOpacity(0.5f);
  a->setPosition(DXPoint{3, 4});
  EXPECT_EQ(LVLayerGetState(a.get()), state);  // copied once in the transaction
  // The second layer still reads defaults, which shows that the changes went to a copy and not to
  // the shared default state.
  EXPECT_EQ(b->opacity(), 1.0f);
  EXPECT_EQ(b->position().x, 0.0);
  LVTransaction::commit();
  EXPECT_EQ(a->ivars.previous_state, nullptr);  // released at the end of the transaction
  a->setOpacity(0.25f);
  EXPECT_NE(LVLayerGetState(a.get()), state);  // a new transaction copies again
  EXPECT_EQ(a->ivars.previous_state, state);
  // After the new copy the layer is the sole owner of the old state, so it can go when this
  // transaction ends.
  EXPECT_EQ(a->ivars.previous_state->refcount.load(), 1u);
}

TEST_F(LayerObjectTest, InitWithLayerGivesDefaults) {
  Ref<LVLayer> a = LVLayer::layer();
  a->setOpacity(0.5f);
  // The cast selects the constructor that takes a layer. It does not carry values over: the
  // opacity is the default 1 and not the 0.5 of the source.
  Ref<LVLayer> b = MRMake<LVLayer>(static_cast<const LVLayer*>(a.get()));
  EXPECT_EQ(b->opacity(), 1.0f);
  Ref<LVLayer> c = MRMake<LVLayer>(DXRect{{1, 2}, {30, 40}});
  EXPECT_EQ(c->bounds().size.height, 40.0);
}

// Tries to retain itself while it is being destroyed and passes the result out through a pointer.
// The pointer has to be set before the last release, since the destructor writes through it
// unchecked.
class DyingLayer : public LVLayer {
  MR_DECLARE_CLASS(DyingLayer, LVLayer)

 public:
  DyingLayer() : LVLayer(DyingLayer::classRecord()) {}
  ~DyingLayer() override { *retained = LVLayerRetain(this); }
  LVLayer** retained = nullptr;
};
MR_DEFINE_CLASS(DyingLayer, LVLayer)

TEST_F(LayerObjectTest, RetainOfADyingLayerGivesNull) {
  // Starts as a pointer that is not null, so the null found at the end must have been written by
  // the destructor.
  LVLayer* result = reinterpret_cast<LVLayer*>(1);
  {
    Ref<DyingLayer> layer = MRMake<DyingLayer>();
    layer->retained = &result;
    // For a living layer the call returns the layer and adds a reference. The release after it
    // takes that one back, leaving the Ref's as the last when the block ends.
    EXPECT_EQ(LVLayerRetain(layer.get()), layer.get());
    LVLayerRelease(layer.get());
  }
  EXPECT_EQ(result, nullptr);
}

// Tells when it goes.
class Mortal : public MRObject {
  MR_DECLARE_CLASS(Mortal, MRObject)

 public:
  // Writes through the pointer unchecked, so gone must be set before the object can die.
  ~Mortal() override { *gone = true; }
  bool* gone = nullptr;
};
MR_DEFINE_CLASS(Mortal, MRObject)

// Values that a transaction replaces stay alive until it ends, kept by
// the record from before its first change, also for a layer never
// committed: contents and values of the attribute list alike.
TEST_F(LayerObjectTest, ReplacedObjectsLiveUntilTheTransactionEnds) {
  // One setter stores in a field of its own and the other in the attribute list, and both must
  // keep the old object alive for the same time.
  struct Case {
    const char* what;
    void (*set)(LVLayer*, MRObject*);
  } cases[] = {
      {"contents", [](LVLayer* l, MRObject* o) { l->setContents(o); }},
      {"background colour", [](LVLayer* l, MRObject* o) { l->setBackgroundColor(o); }},
  };
  for (const Case& c : cases) {
    // Declared before the layer, so it outlives the objects whose destructor writes to it.
    bool gone = false;
    Ref<LVLayer> layer = LVLayer::layer();
    {
      // The inner block ends the test's own reference, after which the object lives only through
      // the layer.
      Ref<Mortal> old = MRMake<Mortal>();
      old->gone = &gone;
      c.set(layer.get(), old.get());
    }
    // Ends the transaction in which the object was set, so that replacing it below happens in a
    // new one, with the object part of the state from before.
    LVTransaction::commit();
    c.set(layer.get(), nullptr);
    // The layer no longer shows the object, but the record from before the change still holds it.
    // Only the next commit lets it go.
    EXPECT_FALSE(gone) << c.what;
    LVTransaction::commit();
    EXPECT_TRUE(gone) << c.what;
  }
}

// A setter compares before it changes anything: an equal value reaches neither the observers nor
// the action lookup. The change to 0.5 at the end proves that both were connected all along.
TEST_F(LayerObjectTest, EqualValueChangesNothing) {
  Ref<ActionLayer> layer = MRMake<ActionLayer>();
  Ref<LayerObserver> observer = MRMake<LayerObserver>();
  layer->addObserver(observer.get(), Str("opacity").get(), 0, nullptr);
  layer->addObserver(observer.get(), Str("position").get(), 0, nullptr);
  layer->setOpacity(1.0f);
  layer->setPosition(DXPoint{NAN, 0});  // a NaN compares equal
  EXPECT_EQ(observer->keys.size(), 0u);
  EXPECT_EQ(layer->action->keys.size(), 0u);
  layer->setOpacity(0.5f);
  EXPECT_EQ(observer->count("opacity"), 1);
  ASSERT_EQ(layer->action->keys.size(), 1u);
  EXPECT_EQ(layer->action->keys[0], "opacity");
  layer->removeObserver(observer.get(), Str("opacity").get());
  layer->removeObserver(observer.get(), Str("position").get());
}

// Disabling actions stops the lookup of an action only; the change itself is still made and
// observers still hear of it.
TEST_F(LayerObjectTest, DisabledActionsStillNotifyObservers) {
  Ref<ActionLayer> layer = MRMake<ActionLayer>();
  Ref<LayerObserver> observer = MRMake<LayerObserver>();
  layer->addObserver(observer.get(), Str("zPosition").get(), 0, nullptr);
  LVTransaction::begin();
  LVTransaction::setDisableActions(true);
  layer->setZPosition(4);
  LVTransaction::commit();
  EXPECT_EQ(observer->count("zPosition"), 1);
  EXPECT_TRUE(layer->action->keys.empty());
  layer->removeObserver(observer.get(), Str("zPosition").get());
}

TEST_F(LayerObjectTest, ReadOnlyLayerRaisesAndGivesTheLockBack) {
  Ref<LVLayer> layer = LVLayer::layer();
  LVLayerSetFlags(layer.get(), kLVLayerFlagReadOnly);
  // Built up front, because the message contains the layer's description and is compared as a
  // whole.
  std::string expected = "attempting to modify read-only layer " + std::string(layer->description()->UTF8String());
  // Runs twice to cover two setters that store their values differently, opacity and hidden.
  for (int i = 0; i < 2; ++i) {
    try {
      if (i == 0) layer->setOpacity(0.3f);
      else layer->setHidden(true);
      FAIL() << "no exception";
    } catch (const MRException& e) {
      EXPECT_STREQ(e.name(), "LVLayerReadOnly");
      EXPECT_EQ(e.reason(), expected);
    }
    // The exception leaves the setter while the layer lock is involved. Both the thread's depth
    // and the global word must be back at 0, or the next thread to change a layer would wait for
    // ever.
    EXPECT_EQ(LV::Transaction::current_record()->lock_depth, 0u);
    EXPECT_EQ(LV::transaction_lock_word().load(), 0u);
  }
  // The check comes before the store, so neither value has changed.
  EXPECT_EQ(layer->opacity(), 1.0f);
  EXPECT_FALSE(layer->isHidden());
  LVLayerClearFlags(layer.get(), kLVLayerFlagReadOnly);
}

// A key without a declared property goes the same way as the built-in ones: it is stored,
// compared, observed and offered to the action lookup.
TEST_F(LayerObjectTest, AnyKeyCanBeStoredObservedAndAnimated) {
  Ref<ActionLayer> layer = MRMake<ActionLayer>();
  Ref<LayerObserver> observer = MRMake<LayerObserver>();
  Ref<MRString> key = Str("customThing");
  layer->addObserver(observer.get(), key.get(), 0, nullptr);
  Ref<MRNumber> value = MRNumber::numberWithInt(42);
  layer->setValue_forKey(value.get(), key.get());
  Ref<MRObject> read = layer->valueForKey(key.get());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isEqual(value.get()));
  layer->setValue_forKey(MRNumber::numberWithInt(42).get(), key.get());  // equal: nothing
  EXPECT_EQ(observer->count("customThing"), 1);
  EXPECT_EQ(layer->action->keys.size(), 1u);
  layer->removeObserver(observer.get(), key.get());
}

TEST_F(LayerObjectTest, KeyValueAccessReachesDeclaredProperties) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setValue_forKey(MRNumber::numberWithFloat(0.25f).get(), Str("opacity").get());
  EXPECT_EQ(layer->opacity(), 0.25f);
  // The path leads into a member of a struct value, so setting the width has to store a whole new
  // bounds rect.
  layer->setValue_forKeyPath(MRNumber::numberWithDouble(12).get(), Str("bounds.size.width").get());
  EXPECT_EQ(layer->bounds().size.width, 12.0);
  // A boolean property comes back boxed as a number, not as null, even when it is false.
  Ref<MRObject> hidden = layer->valueForKey(Str("hidden").get());
  ASSERT_TRUE(hidden);
  EXPECT_FALSE(static_cast<MRNumber*>(hidden.get())->boolValue());
}

// The warning does not stop the change: the value can be read back and its change group is marked
// as for any other layer.
TEST_F(LayerObjectTest, TransformOnlyLayerWarnsAndStillRecords) {
  Ref<LVLayer> layer = LVLayer::layer();
  LVLayerSetFlags(layer.get(), kLVLayerFlagTransformOnly);
  testing::internal::CaptureStderr();
  layer->setShadowOpacity(0.5f);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("changing property shadowOpacity in transform-only layer, will have no effect"),
            std::string::npos);
  EXPECT_EQ(layer->shadowOpacity(), 0.5f);
  EXPECT_TRUE(LVLayerGetState(layer.get())->change_mask & kLVChangeShadow);
}

// The setting is off at first, so the first change of bounds leaves the display bit clear. The
// second rect has to differ, width 10 to 20, because an equal one would change nothing and ask for
// nothing.
TEST_F(LayerObjectTest, BoundsChangeAsksForDisplayWhenTheLayerSaysSo) {
  Ref<LVLayer> layer = LVLayer::layer();
  LV::Transaction* t = LV::Transaction::ensure();
  layer->setBounds(DXRect{{0, 0}, {10, 10}});
  EXPECT_FALSE(*LVLayerTransactionFlagsLocation(layer.get(), t) & kLVWordDisplay);
  layer->setNeedsDisplayOnBoundsChange(true);
  layer->setBounds(DXRect{{0, 0}, {20, 10}});
  EXPECT_TRUE(*LVLayerTransactionFlagsLocation(layer.get(), t) & kLVWordDisplay);
}

TEST_F(LayerObjectTest, ChangesSetTheirGroupsAndNotDefaultBits) {
  Ref<LVLayer> layer = LVLayer::layer();
  // Closes the transaction opened by creating the layer, so the groups checked below belong to a
  // new one.
  LVTransaction::commit();
  layer->setOpacity(1.0f);  // equal: no bit
  EXPECT_FALSE(lv_state::get(LVLayerGetState(layer.get()), lv_state::kNotDefaultOpacity));
  layer->setTransform(LVTransform3DMakeScale(2, 2, 1));
  // The not-default bit says that a value was once changed, not that it differs now. Code that
  // sees it set still has to look at the value.
  layer->setTransform(LVTransform3DIdentity);  // back to identity, the bit stays
  layer->setContentsRect(DXRect{{0, 0}, {0.5, 0.5}});
  layer->setBeginTime(1);
  _LVLayerState* s = LVLayerGetState(layer.get());
  EXPECT_TRUE(lv_state::get(s, lv_state::kNotDefaultTransform));
  EXPECT_TRUE(lv_state::get(s, lv_state::kNotDefaultContentsRect));
  // Only the three groups of interest are compared; other groups may be set as well.
  EXPECT_EQ(s->change_mask & (kLVChangeTransform | kLVChangeContentsRect | kLVChangeTiming),
            uint32_t(kLVChangeTransform | kLVChangeContentsRect | kLVChangeTiming));
}

// For these properties the state also notes that the caller set them. Setting hidden to false, its
// default, changes no value but must still turn the bit on.
TEST_F(LayerObjectTest, FixedSettersMarkCallerSetEvenWhenEqual) {
  Ref<LVLayer> layer = LVLayer::layer();
  EXPECT_FALSE(lv_state::get(LVLayerGetState(layer.get()), lv_state::kSetHidden));
  layer->setHidden(false);
  EXPECT_TRUE(lv_state::get(LVLayerGetState(layer.get()), lv_state::kSetHidden));
  // 0x1F is 31; keeping the lower four bits leaves 15, the value the layer had already.
  layer->setEdgeAntialiasingMask(0x1F);  // beyond the four bits: a change, stored masked
  EXPECT_EQ(layer->edgeAntialiasingMask(), 15u);
  layer->setContentsGravity(Str("topLeft").get());
  EXPECT_STREQ(layer->contentsGravity()->UTF8String(), "topLeft");
  // An unknown gravity is neither kept nor refused: it reads back as center.
  layer->setContentsGravity(Str("nonsense").get());
  EXPECT_STREQ(layer->contentsGravity()->UTF8String(), "center");
}

// A value not set on the layer is looked up in its style, then in the dictionary under that one's
// own style key. cornerRadius is missing in the outer dictionary and found in the inner one as 7.
TEST_F(LayerObjectTest, StyleChainSuppliesDefaults) {
  Ref<LVLayer> layer = LVLayer::layer();
  Ref<MRMutableDictionary> inner = MRMutableDictionary::dictionary();
  inner->setObject(MRNumber::numberWithDouble(7).get(), Str("cornerRadius").get());
  // A dictionary cannot hold a null pointer, so MRNull stands for it; the getter must turn it back
  // into a null pointer.
  inner->setObject(MRNull::null(), Str("backgroundColor").get());
  Ref<MRMutableDictionary> outer = MRMutableDictionary::dictionary();
  outer->setObject(inner.get(), Str("style").get());
  outer->setObject(MRNumber::numberWithBool(true).get(), Str("hidden").get());
  layer->setStyle(outer.get());
  EXPECT_EQ(layer->cornerRadius(), 7.0);
  EXPECT_EQ(layer->backgroundColor(), nullptr);
  EXPECT_TRUE(layer->isHidden());  // a cached value refreshed from the style
}

class LayerTestDelegate : public MRObject {
  MR_DECLARE_CLASS(LayerTestDelegate, MRObject)
};
// Empty on purpose: the layer only asks whether the delegate has the method.
void delegateDisplay(MRObject*, MRSelector, MRObject*) {}
MR_DEFINE_CLASS(LayerTestDelegate, MRObject,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("displayLayer:"), &delegateDisplay); })

TEST_F(LayerObjectTest, DelegateMethodBits) {
  Ref<LVLayer> layer = LVLayer::layer();
  Ref<LayerTestDelegate> delegate = MRMake<LayerTestDelegate>();
  layer->setDelegate(delegate.get());
  EXPECT_EQ(layer->delegate(), delegate.get());
  EXPECT_EQ(delegate->retainCount(), 1u);  // not retained
  // The bits are worked out when the delegate is set, with 0x2 for displayLayer:, and removed with
  // it. A method added to the class afterwards would not be covered by what is checked here.
  EXPECT_EQ(lv_state::delegateMethods(LVLayerGetState(layer.get())), 0x2u);
  layer->setDelegate(nullptr);
  EXPECT_EQ(lv_state::delegateMethods(LVLayerGetState(layer.get())), 0u);
}

}  // namespace

namespace {

TEST_F(LayerObjectTest, ImageContentsAreMarkedForPreparation) {
  Ref<LVLayer> layer = LVLayer::layer();
  // Two rows of 8 bytes: two pixels a row at 32 bits each, matching the 2, 2, 8, 32, 8 passed to
  // the image below.
  const uint8_t pixels[16] = {};
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels, sizeof pixels);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  Ref<DXImage> image = DXImageCreate(2, 2, 8, 32, 8, space.get(), 0, provider.get(), nullptr, true,
                                     kDXRenderingIntentDefault);
  ASSERT_TRUE(image);
  layer->setContents(image.get());
  LV::Transaction* t = LV::Transaction::current_record();
  EXPECT_TRUE(*LVLayerTransactionFlagsLocation(layer.get(), t) & kLVWordPrepare);
  EXPECT_EQ(layer->contents(), image.get());
  EXPECT_TRUE(LVLayerGetState(layer.get())->change_mask & kLVChangeContents);
  layer->setNeedsDisplay();
  // The image is the one already set, so the cancelling must not depend on the value having
  // changed.
  layer->setContents(image.get());  // explicit contents cancel a pending display
  EXPECT_FALSE(*LVLayerTransactionFlagsLocation(layer.get(), t) & kLVWordDisplay);
}

}  // namespace

namespace {

// A layer class with two properties of its own, glow and shine, of which only glow asks for
// display when it changes.
class GlowLayer : public LVLayer {
  MR_DECLARE_CLASS(GlowLayer, LVLayer)

 public:
  GlowLayer() : LVLayer(GlowLayer::classRecord()) {}
};
bool glowNeedsDisplay(MRObject*, MRSelector, MRObject* key) {
  // Compared as a string, since two keys with the same text need not share an address.
  return std::string(static_cast<MRString*>(key)->UTF8String()) == "glow";
}
MR_DEFINE_CLASS(GlowLayer, LVLayer, [](MRClass* cls) {
  cls->addClassMethod(MR_SELECTOR("needsDisplayForKey:"), &glowNeedsDisplay);
  // The attribute string follows the Objective-C form: Td for a double and D for a dynamic
  // property. No accessors are written here; the messages sent in the test rely on the layer
  // supplying them.
  cls->addProperty("glow", "Td,D");
  cls->addProperty("shine", "Td,D");
})

TEST_F(LayerObjectTest, KeysThatNeedDisplayAskForIt) {
  Ref<GlowLayer> layer = MRMake<GlowLayer>();
  // The flag records that the class answers yes for some key. The plain layer at the end of the
  // test does not have it.
  EXPECT_TRUE(LVLayerGetFlags(layer.get()) & kLVLayerFlagNeedsDisplayKeys);
  // Creating the layer has already opened an implicit transaction, so there is a current record
  // whose word for this layer can be read.
  LV::Transaction* t = LV::Transaction::current_record();
  // shine goes first, while the display bit is still clear; after glow the bit is on and could no
  // longer show that shine leaves it alone.
  MRSend<void>(layer.get(), MR_SELECTOR("setShine:"), 2.0);
  EXPECT_FALSE(*LVLayerTransactionFlagsLocation(layer.get(), t) & kLVWordDisplay);
  EXPECT_EQ(MRSend<double>(layer.get(), MR_SELECTOR("shine")), 2.0);
  MRSend<void>(layer.get(), MR_SELECTOR("setGlow:"), 3.0);
  EXPECT_TRUE(*LVLayerTransactionFlagsLocation(layer.get(), t) & kLVWordDisplay);
  EXPECT_EQ(MRSend<double>(layer.get(), MR_SELECTOR("glow")), 3.0);
  EXPECT_EQ(LVLayerGetFlags(LVLayer::layer().get()) & kLVLayerFlagNeedsDisplayKeys, 0u);
}

}  // namespace

namespace {

// These selectors are further names for existing properties: flipped for geometryFlipped, and the
// getters of doubleSided and hidden without their prefix. Booleans travel as signed char, so the
// values are compared with 1 and 0.
TEST_F(LayerObjectTest, PrivateAliasesByName) {
  Ref<LVLayer> layer = LVLayer::layer();
  MRSend<void>(layer.get(), MR_SELECTOR("setFlipped:"), static_cast<signed char>(1));
  EXPECT_TRUE(layer->isGeometryFlipped());
  EXPECT_EQ(MRSend<signed char>(layer.get(), MR_SELECTOR("isFlipped")), 1);
  EXPECT_EQ(MRSend<signed char>(layer.get(), MR_SELECTOR("doubleSided")), 1);
  EXPECT_EQ(MRSend<signed char>(layer.get(), MR_SELECTOR("hidden")), 0);
}

}  // namespace

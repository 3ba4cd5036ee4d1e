// Emitter layers and cells on the client: defaults, the style chain, the
// cached render value of a cell, and the record an emitter layer's render
// copy carries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "helvin/LVLayerKinds.h"
#include "layer/commit/context.h"
#include "layer/kinds/emitter_cell.h"
#include "layer/kinds/emitter_layer.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/runtime/message.h"
#include "render/layers/emitter_layer.h"
#include "tests/layer/kinds/kind_layer_test_support.h"

namespace {

// Tests emitters from their default values up to the record on the render side. The cell tests
// need no commit: they set properties on a cell and read the value that copyRenderValue builds,
// which the cell keeps until a change made through it drops it. The last test sends whole layers
// through the fixture's local context and reads the records from their render copies.
class EmitterLayerTest : public KindLayerTest {
 protected:
  // The qualified name is needed: an unqualified call would find this function, which hides the
  // base template and is no template itself. The result is null when the layer has no render copy.
  LV::Render::EmitterLayer* commitAndRecord(LVLayer* layer) {
    return KindLayerTest::commitAndRecord<LV::Render::EmitterLayer>(layer, LV::Render::kTypeEmitter);
  }
};

// An empty list gives an empty array, not null; RenderCopyCarriesTheRecord uses that for an
// emitter whose cells are set but empty.
Ref<MRArray> arrayOf(std::initializer_list<MRObject*> objects) {
  Ref<MRMutableArray> a = MRMutableArray::array();
  for (MRObject* o : objects) a->addObject(o);
  return Ref<MRArray>(a.get());
}

Ref<MRString> str(const char* s) { return MRString::stringWithUTF8String(s); }

TEST_F(EmitterLayerTest, Defaults) {
  Ref<LVEmitterLayer> e = LVEmitterLayer::layer();
  EXPECT_STREQ(e->emitterShape()->UTF8String(), "point");
  EXPECT_STREQ(e->emitterMode()->UTF8String(), "volume");
  EXPECT_STREQ(e->renderMode()->UTF8String(), "unordered");
  for (float v : {e->birthRate(), e->lifetime(), e->velocity(), e->scale(), e->spin()}) EXPECT_EQ(v, 1);
  EXPECT_EQ(e->seed(), 0u);
  EXPECT_FALSE(e->preservesDepth());

  Ref<LVEmitterCell> c = LVEmitterCell::emitterCell();
  EXPECT_TRUE(c->isEnabled());
  EXPECT_EQ(c->get<kLVValueDouble>("scale"), 1);
  EXPECT_EQ(c->get<kLVValueDouble>("duration"), INFINITY);
  EXPECT_EQ(c->get<kLVValueFloat>("speed"), 1);
  // A cell's birth rate starts at 0, unlike the layer's 1 above.
  EXPECT_EQ(c->birthRate(), 0);
  const DXRect r = c->contentsRect();
  EXPECT_EQ(r.size.width, 1);
  EXPECT_EQ(r.size.height, 1);
  EXPECT_STREQ(static_cast<MRString*>(c->get<kLVValueCopiedPointer>("minificationFilter"))->UTF8String(), "trilinear");
  EXPECT_STREQ(static_cast<MRString*>(c->get<kLVValueCopiedPointer>("magnificationFilter"))->UTF8String(), "linear");
  Ref<LV::Render::EmitterCell> v = c->copyRenderValue();
  ASSERT_TRUE(v);
  // Counts on the four colour parameters having consecutive indices from kRed. All are 1 on a new
  // cell, against 0 for a cell whose colour is set to null.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v->parameter(LV::Render::EmitterCell::kRed + i), 1) << i;
  // With default timing no timing object is made, although the duration reads as infinity on the
  // client.
  EXPECT_EQ(v->timing(), nullptr);
  // The filter names travel as codes: "trilinear" above becomes 2 and "linear" becomes 1.
  EXPECT_EQ(v->minification_filter(), 2);
  EXPECT_EQ(v->magnification_filter(), 1);
}

TEST_F(EmitterLayerTest, AttributeDescriptions) {
  static const MRSelector sel = MRSelectorRegisterName("LV_attributes");
  // The message goes to the class itself, so no cell or layer has to exist. The cast is unchecked;
  // the asserts below stop on a null table before it is used.
  auto table = [&](const MRClass* cls) { return static_cast<MRDictionary*>(MRSend<MRObject*>(cls, sel)); };
  MRDictionary* cell = table(LVEmitterCell::classRecord());
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->objectForKey(str("spinRange").get()));
  EXPECT_TRUE(cell->objectForKey(str("duration").get()));  // media timing
  MRDictionary* layer = table(LVEmitterLayer::classRecord());
  ASSERT_TRUE(layer);
  EXPECT_TRUE(layer->objectForKey(str("renderMode").get()));
  EXPECT_TRUE(layer->objectForKey(str("emitterDepth").get()));
}

TEST_F(EmitterLayerTest, StyleAnswersUntilTheCellHoldsTheKey) {
  Ref<LVEmitterCell> c = LVEmitterCell::emitterCell();
  Ref<MRMutableDictionary> style = MRMutableDictionary::dictionary();
  // The style says 5 and the cell holds no birth rate of its own, so 5 is read. Once the setter
  // stores 2, the cell's value hides the style's, which stays 5.
  style->setObject(MRNumber::numberWithFloat(5).get(), str("birthRate").get());
  c->setStyle(style.get());
  EXPECT_EQ(c->birthRate(), 5);
  c->setBirthRate(2);
  EXPECT_EQ(c->birthRate(), 2);
}

TEST_F(EmitterLayerTest, KeyValueAccessOfPropertiesAndOtherKeys) {
  Ref<LVEmitterCell> c = LVEmitterCell::emitterCell();
  c->setValue_forKey(MRNumber::numberWithDouble(12).get(), str("velocity").get());
  EXPECT_EQ(c->velocity(), 12);
  Ref<MRObject> v = c->valueForKey(str("velocity").get());
  ASSERT_TRUE(v);
  EXPECT_EQ(static_cast<MRNumber*>(v.get())->doubleValue(), 12);
  Ref<MRString> note = str("hot");
  c->setValue_forKey(note.get(), str("userNote").get());
  // Pointer equality shows that the object itself is kept under a key that is no property, not a
  // copy of its text.
  EXPECT_EQ(c->valueForKey(str("userNote").get()).get(), note.get());
  // A key that is neither a property nor ever set answers null.
  EXPECT_EQ(c->valueForKey(str("otherNote").get()), nullptr);
  const std::string d = c->debugDescription()->UTF8String();
  // Searching backwards from position 0 can match just at the start, so a result of 0 means the
  // text is a prefix.
  EXPECT_EQ(d.rfind("<LVEmitterCell:", 0), 0u);
}

TEST_F(EmitterLayerTest, RenderValueOfNilColourAndUnitRect) {
  Ref<LVEmitterCell> c = LVEmitterCell::emitterCell();
  c->setColor(nullptr);
  Ref<LV::Render::EmitterCell> v = c->copyRenderValue();
  ASSERT_TRUE(v);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v->parameter(LV::Render::EmitterCell::kRed + i), 0);
  // The default unit rectangle is sent as null; a rectangle object is made when the contents are
  // cropped, as with the width of 0.5 below.
  EXPECT_EQ(v->contents_rect(), nullptr);
  c->setContentsRect({{0, 0}, {0.5, 1}});
  v = c->copyRenderValue();
  ASSERT_TRUE(v->contents_rect());
  EXPECT_EQ(v->contents_rect()->rect().size.width, 0.5);
}

TEST_F(EmitterLayerTest, CachedRenderValueIsDroppedBySettersOnly) {
  Ref<LVEmitterCell> c = LVEmitterCell::emitterCell();
  Ref<LV::Render::EmitterCell> first = c->copyRenderValue();
  EXPECT_TRUE(c->hasCachedRenderValue());
  // The first Ref is still held, so the same address means the same object and not a new one at a
  // reused address.
  EXPECT_EQ(c->copyRenderValue().get(), first.get());
  (void)c->velocity();
  EXPECT_TRUE(c->hasCachedRenderValue());
  c->setVelocity(3);
  EXPECT_FALSE(c->hasCachedRenderValue());
  EXPECT_EQ(c->copyRenderValue()->parameter(LV::Render::EmitterCell::kVelocity), 3);

  // A parent keeps its sub-cell values until a key path through
  // emitterCells changes it.
  Ref<LVEmitterCell> sub = LVEmitterCell::emitterCell();
  sub->setName("spark");
  Ref<MRArray> subs = arrayOf({sub.get()});
  c->setEmitterCells(subs.get());
  Ref<LV::Render::EmitterCell> parent = c->copyRenderValue();
  // The change is made on the sub-cell directly, and the parent is not told: its kept value still
  // carries the sub-cell's old birth rate.
  sub->setBirthRate(9);
  EXPECT_TRUE(c->hasCachedRenderValue());
  EXPECT_EQ(c->copyRenderValue().get(), parent.get());
  // The same property written by a key path that starts at the parent does drop the parent's
  // value.
  c->setValue_forKeyPath(MRNumber::numberWithFloat(4).get(), str("emitterCells.birthRate").get());
  EXPECT_FALSE(c->hasCachedRenderValue());
}

// Setters on other threads drop the cache while this one takes it.
TEST_F(EmitterLayerTest, CacheSurvivesSettersOnAnotherThread) {
  Ref<LVEmitterCell> c = LVEmitterCell::emitterCell();
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) c->setVelocity(i);
  });
  // How reads and writes interleave differs from run to run, so the velocity is not checked, just
  // that each call gives a value.
  for (int i = 0; i < 2000; ++i) {
    Ref<LV::Render::EmitterCell> v = c->copyRenderValue();
    ASSERT_TRUE(v);
  }
  writer.join();
}

// The cell met again inside its own tree, and cells below the deepest
// level the render side takes, are left out.
TEST_F(EmitterLayerTest, CellsThatContainThemselvesAreLeftOut) {
  Ref<LVEmitterCell> c = LVEmitterCell::emitterCell();
  Ref<MRArray> self = arrayOf({c.get()});
  c->setEmitterCells(self.get());
  Ref<LV::Render::EmitterCell> v = c->copyRenderValue();
  ASSERT_TRUE(v);
  // The cell's one sub-cell is itself, so nothing is left to send, and the list is null rather
  // than empty.
  EXPECT_EQ(v->sub_cells(), nullptr);
  c->setEmitterCells(nullptr);  // breaks the cycle
  Ref<LVEmitterCell> chain = LVEmitterCell::emitterCell();
  // Each turn wraps the chain in a new parent, so with the first cell the tree is one level deeper
  // than the limit. With a limit of 3, four cells are nested and the top reports depth 3: the
  // innermost is left out.
  for (int d = 0; d < LV::Render::kMaxEmitterCellDepth; ++d) {
    Ref<LVEmitterCell> parent = LVEmitterCell::emitterCell();
    Ref<MRArray> a = arrayOf({chain.get()});
    parent->setEmitterCells(a.get());
    chain = parent;
  }
  Ref<LV::Render::EmitterCell> top = chain->copyRenderValue();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->depth(), LV::Render::kMaxEmitterCellDepth);
  // A cell built short of its tree keeps no cached value: asked itself, it
  // builds its whole tree.
  auto* second = static_cast<LVEmitterCell*>(chain->emitterCells()->objectAtIndex(0));
  // While the top was built, this cell's value lacked the innermost level. Had it been cached, the
  // next line would get a tree one level short.
  EXPECT_FALSE(second->hasCachedRenderValue());
  EXPECT_EQ(second->copyRenderValue()->depth(), LV::Render::kMaxEmitterCellDepth);
}

TEST_F(EmitterLayerTest, RenderCopyCarriesTheRecord) {
  Ref<LVEmitterLayer> e = LVEmitterLayer::layer();
  Ref<LVEmitterCell> c = LVEmitterCell::emitterCell();
  c->setName("fire");
  c->setBirthRate(10);
  c->setLifetime(1);
  Ref<MRArray> cells = arrayOf({c.get()});
  e->setEmitterCells(cells.get());
  e->setEmitterPosition({5, 6});
  e->setEmitterSize({20, 10});
  e->setEmitterShape(kLVEmitterLayerCircle);
  e->setPreservesDepth(true);
  e->setSeed(7);
  LV::Render::EmitterLayer* r = commitAndRecord(e.get());
  ASSERT_TRUE(r);
  // The render side knows the layer by the address of the client object.
  EXPECT_EQ(r->layer_id(), uint64_t(reinterpret_cast<uintptr_t>(e.get())));
  EXPECT_EQ(r->seed(), 7u);
  EXPECT_TRUE(r->has_depth());
  // Interned atoms are equal when their strings are, so one comparison of atoms checks the name.
  EXPECT_EQ(r->shape(), LVInternAtomWithCString("circle", true));
  // The position (5, 6) and size 20 x 10 have unequal parts, so swapped coordinates would show.
  EXPECT_EQ(r->parameter(LV::Render::EmitterLayer::kPositionY), 6);
  EXPECT_EQ(r->parameter(LV::Render::EmitterLayer::kSizeWidth), 20);
  ASSERT_TRUE(r->cells());
  EXPECT_EQ(static_cast<LV::Render::EmitterCell*>(r->cells()->object_at(0))->name(),
            LVInternAtomWithCString("fire", true));
  ASSERT_TRUE(r->state());

  Ref<LVEmitterLayer> empty = LVEmitterLayer::layer();
  Ref<MRArray> none = arrayOf({});
  empty->setEmitterCells(none.get());
  LV::Render::EmitterLayer* er = commitAndRecord(empty.get());
  ASSERT_TRUE(er);
  // An empty array goes over as no list at all, so readers of the record have a single case to
  // test for.
  EXPECT_EQ(er->cells(), nullptr);
  EXPECT_EQ(er->seed(), 0u);
}

}  // namespace

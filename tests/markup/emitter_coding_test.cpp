// Emitter cells in keyed archives and in markup: only the values set on a
// cell are archived, and an emitter layer's cells and their sub-cells
// come back with them.
#include <gtest/gtest.h>

#include <string>

#include "layer/kinds/emitter_cell.h"
#include "layer/kinds/emitter_layer.h"
#include "layer/tree/layer.h"
#include "markup/layer_tree_archive.h"
#include "markup/lvml_parser.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "tests/markup/object_test_support.h"
#include "toolkit/color.h"

namespace {

// Builds an emitter layer with nested cells, sends it through a keyed archive and through markup,
// and checks the copy with one shared routine. emitterTree makes the source and expectEmitterTree
// repeats its numbers as literals, so the two have to be changed together. Whether a cell would
// archive a key is asked through archives, which sends it shouldArchiveValueForKey:. Each test
// opens an autorelease pool before it creates objects.
Ref<MRString> s(const char* text) { return MRString::stringWithUTF8String(text); }

bool archives(LVEmitterCell* cell, const char* key) {
  return MRSend<bool>(cell, MR_SELECTOR("shouldArchiveValueForKey:"), static_cast<MRObject*>(s(key).get()));
}

TEST(EmitterCoding, OnlyValuesSetOnTheCellAreArchived) {
  MRAutoreleasePool pool;
  Ref<LVEmitterCell> cell = LVEmitterCell::emitterCell();
  EXPECT_FALSE(archives(cell.get(), "birthRate"));
  EXPECT_FALSE(archives(cell.get(), "enabled"));
  // Stores the value the cell already has: what counts is that the setter ran, not that the value
  // differs from the default.
  cell->setBirthRate(cell->birthRate());
  EXPECT_TRUE(archives(cell.get(), "birthRate"));
  EXPECT_FALSE(archives(cell.get(), "noSuchKeyEver"));
}

// An emitter layer of a cell with a colour and a sub-cell.
Ref<LVEmitterLayer> emitterTree() {
  Ref<LVEmitterLayer> layer = MRMake<LVEmitterLayer>();
  layer->setEmitterShape("line");
  Ref<LVEmitterCell> spark = LVEmitterCell::emitterCell();
  spark->setName("spark");
  spark->setBirthRate(12);
  spark->setLifetime(2.5f);
  spark->setVelocity(40);
  spark->setColor(DXColorCreateGenericRGB(1, 0.5, 0, 1).get());
  Ref<LVEmitterCell> trail = LVEmitterCell::emitterCell();
  trail->setName("trail");
  trail->setBirthRate(3);
  trail->setEnabled(false);
  // Nests trail under spark, so a coder that handled just the layer's own cells would lose it.
  spark->setEmitterCells(MRArray::arrayWithObjects({static_cast<MRObject*>(trail.get())}).get());
  layer->setEmitterCells(MRArray::arrayWithObjects({static_cast<MRObject*>(spark.get())}).get());
  return layer;
}

// Returns void because ASSERT_* leaves the function by a plain return; that ends this check and
// not the calling test. A null object fails at the first assertion.
void expectEmitterTree(MRObject* object) {
  auto* layer = dynamic_cast<LVEmitterLayer*>(object);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->emitterShape()->utf8(), "line");
  ASSERT_NE(layer->emitterCells(), nullptr);
  ASSERT_EQ(layer->emitterCells()->count(), 1u);
  auto* spark = dynamic_cast<LVEmitterCell*>(layer->emitterCells()->objectAtIndex(0));
  ASSERT_NE(spark, nullptr);
  EXPECT_EQ(spark->name()->utf8(), "spark");
  EXPECT_EQ(spark->birthRate(), 12);
  EXPECT_EQ(spark->lifetime(), 2.5f);
  EXPECT_EQ(spark->velocity(), 40);
  auto* color = dynamic_cast<DXColor*>(spark->color());
  ASSERT_NE(color, nullptr);
  double rgba[4];
  LV_DXColorGetRGBComponents(color, LVGetColorSpace(5), rgba);
  // Green is 0.5, the one component that is neither 0 nor 1; the tolerance allows for conversion
  // between colour spaces.
  EXPECT_NEAR(rgba[1], 0.5, 1e-4);
  // Values never set stay unset in the copy.
  EXPECT_FALSE(archives(spark, "scale"));
  ASSERT_NE(spark->emitterCells(), nullptr);
  ASSERT_EQ(spark->emitterCells()->count(), 1u);
  auto* trail = dynamic_cast<LVEmitterCell*>(spark->emitterCells()->objectAtIndex(0));
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->name()->utf8(), "trail");
  EXPECT_EQ(trail->birthRate(), 3);
  EXPECT_FALSE(trail->isEnabled());
}

TEST(EmitterCoding, CellsRoundTripThroughTheArchive) {
  MRAutoreleasePool pool;
  Ref<LVEmitterLayer> layer = emitterTree();
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(
      MRDictionary::dictionaryWithPairs({{s("rootLayer").get(), static_cast<MRObject*>(layer.get())}}).get());
  ASSERT_NE(data, nullptr);
  // LVLayerTreeRootLayer takes the layer back out from under the `rootLayer` key, hence the
  // dictionary around it in the archive.
  Ref<LVLayer> back = LVLayerTreeRootLayer(data.get());
  expectEmitterTree(back.get());
}

TEST(EmitterCoding, CellsRoundTripThroughMarkup) {
  MRAutoreleasePool pool;
  Ref<LVEmitterLayer> layer = emitterTree();
  const std::string document = object_test::write(layer.get());
  // No cell in the tree sets scaleRange, so its name must not appear in the written text.
  EXPECT_EQ(document.find("scaleRange"), std::string::npos) << document;
  Ref<LVMLParser> parser = LVMLParser::parser();
  testing::internal::CaptureStderr();
  parser->parseString(s(document.c_str()).get());
  Ref<MRObject> back(parser->result());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.empty()) << log << document;
  expectEmitterTree(back.get());
}

// An archive may set a cell's name to any object: a name that is no
// string counts as none.
TEST(EmitterCoding, NameOfAnotherKindCountsAsNone) {
  MRAutoreleasePool pool;
  Ref<LVEmitterCell> cell = LVEmitterCell::emitterCell();
  // Key-value access accepts a number here, where setName takes text, so an object of the wrong
  // kind can land under `name`.
  cell->setValue_forKey(MRNumber::numberWithInt(3).get(), s("name").get());
  EXPECT_EQ(cell->name(), nullptr);
  // The render copy must still be made from a cell whose stored name is unusable.
  EXPECT_NE(cell->copyRenderValue(), nullptr);
}

}  // namespace

// The replicator, gradient, transform and shape layer kinds: defaults,
// the records their render copies carry, the preserves-depth flag,
// implicit actions and attribute descriptions.
#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVLayerKinds.h"
#include "helvin/LVTransform3DFunctions.h"
#include "layer/commit/context.h"
#include "layer/kinds/gradient_layer.h"
#include "layer/kinds/replicator_layer.h"
#include "layer/kinds/shape_layer.h"
#include "layer/kinds/transform_layer.h"
#include "layer/model/object_attributes.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "render/layers/gradient_layer.h"
#include "render/layers/replicator_layer.h"
#include "render/layers/shape_layer.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/kinds/kind_layer_test_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using commit_test::commitAll;
using commit_test::renderLayer;

// Tests how the replicator, gradient, transform and shape kinds turn client properties into render
// records. A typical test opens a transaction, sets values and calls the fixture's
// commitAndRecord, which puts the layer under the root if it has no parent, commits, and gives
// back the kind's record or null. Further tests ask the client alone, for flags, implicit actions
// and attribute descriptions. The free helpers below build the colours, numbers, arrays and paths
// that the tests share.
class LayerKindsTest : public KindLayerTest {};

// Takes Refs rather than plain pointers, so that the temporaries made by rgb and num live until
// the array is filled. An empty list gives an empty array, not null, which the empty dashes case
// needs.
Ref<MRArray> arrayOf(std::initializer_list<Ref<MRObject>> objects) {
  Ref<MRMutableArray> a = MRMutableArray::array();
  for (const auto& o : objects) a->addObject(o.get());
  return Ref<MRArray>(a.get());
}

// Returned as a plain object so that colours and numbers fit the same arrayOf list.
Ref<MRObject> rgb(double r, double g, double b, double a) { return Ref<MRObject>(DXColorCreateGenericRGB(r, g, b, a).get()); }
Ref<MRObject> num(double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v).get()); }

TEST_F(LayerKindsTest, ANewReplicatorSendsItsDefaults) {
  Ref<LVReplicatorLayer> r = LVReplicatorLayer::layer();
  EXPECT_EQ(r->instanceCount(), 1);
  EXPECT_FALSE(r->preservesDepth());
  EXPECT_FALSE(LVLayerGetFlags(r.get()) & kLVLayerFlagTransformOnly);
  // Joining a context's tree sends every group, the record among them.
  auto* rec = commitAndRecord<LV::Render::ReplicatorLayer>(r.get(), LV::Render::kTypeReplicator);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->instance_count(), 1);
  EXPECT_EQ(rec->instance_delay(), 0.0f);
  // The identity transform is sent as null, so readers of the record must take null to mean no
  // change between instances.
  EXPECT_EQ(rec->instance_transform(), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rec->instance_color()[i], 1.0f) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rec->color_offsets()[i], 0.0f) << i;
}

TEST_F(LayerKindsTest, ReplicatorValuesTravel) {
  Ref<LVReplicatorLayer> r = LVReplicatorLayer::layer();
  LVTransaction::begin();
  r->setInstanceCount(12);
  r->setInstanceDelay(0.25);
  // A translation's x lies at index 12 of the sixteen matrix values, which is where the 10 is
  // looked for below.
  r->setInstanceTransform(LVTransform3DMakeTranslation(10, 0, 0));
  r->setInstanceColor(rgb(1, 0, 0, 1).get());
  // Green alone is set, and it must arrive at index 1 of the four offsets.
  r->setInstanceGreenOffset(0.1f);
  auto* rec = commitAndRecord<LV::Render::ReplicatorLayer>(r.get(), LV::Render::kTypeReplicator);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->instance_count(), 12);
  EXPECT_EQ(rec->instance_delay(), 0.25f);
  ASSERT_TRUE(rec->instance_transform());
  EXPECT_EQ(rec->instance_transform()->values()[12], 10.0);
  // Colours are compared within 0.01, while plain numbers such as the delay of 0.25 must arrive
  // exactly.
  EXPECT_NEAR(rec->instance_color()[0], 1.0f, 0.01);
  EXPECT_NEAR(rec->instance_color()[1], 0.0f, 0.01);
  EXPECT_EQ(rec->color_offsets()[1], 0.1f);
  // Set back to the identity, no vector goes.
  LVTransaction::begin();
  // The layer already has a parent, so this second commit carries a change to an existing render
  // copy instead of a newly added layer.
  r->setInstanceTransform(LVTransform3DIdentity);
  rec = commitAndRecord<LV::Render::ReplicatorLayer>(r.get(), LV::Render::kTypeReplicator);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->instance_transform(), nullptr);
}

TEST_F(LayerKindsTest, PreservesDepthFollowsTheProperty) {
  Ref<LVTransformLayer> t = LVTransformLayer::layer();
  // A transform layer has this bit from the start, with no property set.
  EXPECT_EQ(LVLayerGetFlags(t.get()) & 0x2000u, 0x2000u);
  Ref<LVReplicatorLayer> r = LVReplicatorLayer::layer();
  // Going on, off and on again shows that the flag is cleared as well as set, and can be set a
  // second time.
  for (bool on : {true, false, true}) {
    LVTransaction::begin();
    r->setPreservesDepth(on);
    LVTransaction::commit();
    EXPECT_EQ((LVLayerGetFlags(r.get()) & kLVLayerFlagTransformOnly) != 0, on);
  }
  LVTransaction::begin();
  root_->addSublayer(t.get());
  commitAll();
  // The render copy itself is wanted here, not a kind's record, so the layer is added and
  // committed by hand instead of through commitAndRecord.
  LV::Render::Layer* copy = renderLayer(render_.get(), t.get());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->preserves_depth());
}

TEST_F(LayerKindsTest, GradientsOfTooFewColoursOrMismatchedLocationsSendNone) {
  struct Case {
    const char* name;
    Ref<MRArray> colors;
    Ref<MRArray> locations;
    bool record;
  };
  // A gradient needs at least two colours and, when locations are given, one for each colour. One
  // colour fails the first rule, three colours with two locations fail the second, and null
  // locations with two colours pass.
  const Case cases[] = {
      {"one colour", arrayOf({rgb(1, 0, 0, 1)}), nullptr, false},
      {"three colours, two locations", arrayOf({rgb(1, 0, 0, 1), rgb(0, 1, 0, 1), rgb(0, 0, 1, 1)}),
       arrayOf({num(0), num(1)}), false},
      {"two colours", arrayOf({rgb(1, 0, 0, 1), rgb(0, 0, 1, 1)}), nullptr, true},
  };
  for (const Case& c : cases) {
    Ref<LVGradientLayer> g = LVGradientLayer::layer();
    LVTransaction::begin();
    g->setColors(c.colors.get());
    g->setLocations(c.locations.get());
    // Null would also come back if the layer had no render copy; the last case, which does get a
    // record, shows that the route works.
    EXPECT_EQ(commitAndRecord<LV::Render::GradientLayer>(g.get(), LV::Render::kTypeGradient) != nullptr, c.record)
        << c.name;
  }
}

TEST_F(LayerKindsTest, GradientRecordsCarryTheirValues) {
  Ref<LVGradientLayer> g = LVGradientLayer::layer();
  EXPECT_EQ(g->startPoint().x, 0.5);
  EXPECT_EQ(g->startPoint().y, 0.0);
  EXPECT_EQ(g->endPoint().y, 1.0);
  ASSERT_TRUE(g->type());
  EXPECT_STREQ(g->type()->UTF8String(), kLVGradientLayerAxial);
  LVTransaction::begin();
  g->setColors(arrayOf({rgb(1, 0, 0, 1), rgb(0, 0, 1, 1)}).get());
  g->setLocations(arrayOf({num(0.25), num(0.75)}).get());
  auto* rec = commitAndRecord<LV::Render::GradientLayer>(g.get(), LV::Render::kTypeGradient);
  ASSERT_TRUE(rec);
  // Both colours have alpha 1. Further down, one colour with alpha 0.5 is enough to turn this off.
  EXPECT_TRUE(rec->opaque());
  ASSERT_TRUE(rec->locations());
  EXPECT_EQ(rec->locations()[1], 0.75f);
  EXPECT_EQ(rec->gradient_type(), LVInternAtomWithCString("axial", false));
  EXPECT_EQ(rec->start_point().x, 0.5);
  const auto* px = reinterpret_cast<const uint32_t*>(rec->image()->data(0));
  // The image starts with the first colour. Alpha is in the top byte and red in the next, so
  // opaque red reads as 0xFFFF0000.
  EXPECT_EQ(px[0], 0xFFFF0000u);
  LVTransaction::begin();
  // The two locations set earlier still hold, so the new list must also have two colours, or no
  // record would be sent.
  g->setColors(arrayOf({rgb(1, 0, 0, 1), rgb(0, 0, 1, 0.5)}).get());
  g->setType(MRSTR("conic").get());
  rec = commitAndRecord<LV::Render::GradientLayer>(g.get(), LV::Render::kTypeGradient);
  ASSERT_TRUE(rec);
  EXPECT_FALSE(rec->opaque());
  EXPECT_EQ(rec->gradient_type(), LVInternAtomWithCString("conic", false));
}

// Draws (0, 0), (10, 0), (10, 10) and closes. Closing adds no point, which is why the defaults
// test counts 3. The result is an immutable copy of the path being built.
Ref<DXPath> squarePath() {
  Ref<DXPath> p = DXPathCreateMutable();
  DXPathMoveToPoint(p.get(), nullptr, 0, 0);
  DXPathAddLineToPoint(p.get(), nullptr, 10, 0);
  DXPathAddLineToPoint(p.get(), nullptr, 10, 10);
  DXPathCloseSubpath(p.get());
  return DXPathCreateCopy(p.get());
}

TEST_F(LayerKindsTest, AShapeWithOnlyAPathSendsItsDefaults) {
  Ref<LVShapeLayer> s = LVShapeLayer::layer();
  LVTransaction::begin();
  s->setPath(squarePath().get());
  auto* rec = commitAndRecord<LV::Render::ShapeLayer>(s.get(), LV::Render::kTypeShape);
  ASSERT_TRUE(rec);
  ASSERT_TRUE(rec->path());
  EXPECT_EQ(rec->path()->point_count(), 3u);
  EXPECT_EQ(rec->fill_color(), 0x000000FFu);
  EXPECT_EQ(rec->fill_pattern(), nullptr);
  // A colour of 0 together with a null pattern stands for no stroke; the fill, by contrast, has a
  // colour by default.
  EXPECT_EQ(rec->stroke_color(), 0u);
  EXPECT_EQ(rec->stroke_pattern(), nullptr);
  EXPECT_EQ(rec->line_width(), 1.0);
  EXPECT_EQ(rec->miter_limit(), 10.0);
  EXPECT_EQ(rec->fill_rule(), 0);
  EXPECT_EQ(rec->line_join(), 0);
  EXPECT_EQ(rec->line_cap(), 0);
  EXPECT_EQ(rec->dash_pattern(), nullptr);
}

TEST_F(LayerKindsTest, ShapeNamesAndColoursMapToTheirCodes) {
  struct Case {
    const char* name;
    // Plain function pointers are enough because the lambdas capture nothing: each gets the layer
    // or record as its argument and calls helpers at namespace scope.
    void (*set)(LVShapeLayer*);
    void (*check)(LV::Render::ShapeLayer*);
  };
  // Each case changes a shape that is otherwise at its defaults. "Round" with a capital travels as
  // 0, the code that the default join has too.
  const Case cases[] = {
      {"join Round (letter case)", [](LVShapeLayer* s) { s->setLineJoin(MRSTR("Round").get()); },
       [](LV::Render::ShapeLayer* r) { EXPECT_EQ(r->line_join(), 0); }},
      {"join bevel, cap square", [](LVShapeLayer* s) {
         s->setLineJoin(MRSTR(kLVLineJoinBevel).get());
         s->setLineCap(MRSTR(kLVLineCapSquare).get());
       },
       [](LV::Render::ShapeLayer* r) {
         EXPECT_EQ(r->line_join(), 2);
         EXPECT_EQ(r->line_cap(), 2);
       }},
      {"even-odd", [](LVShapeLayer* s) { s->setFillRule(MRSTR(kLVFillRuleEvenOdd).get()); },
       [](LV::Render::ShapeLayer* r) { EXPECT_EQ(r->fill_rule(), 1); }},
      {"fill of alpha 0", [](LVShapeLayer* s) { s->setFillColor(rgb(1, 0, 0, 0).get()); },
       [](LV::Render::ShapeLayer* r) {
         // Fully transparent red ends up as 0, the same as a null fill, so the record does not
         // tell the two apart.
         EXPECT_EQ(r->fill_color(), 0u);
         EXPECT_EQ(r->fill_pattern(), nullptr);
       }},
      {"no fill", [](LVShapeLayer* s) { s->setFillColor(nullptr); },
       [](LV::Render::ShapeLayer* r) { EXPECT_EQ(r->fill_color(), 0u); }},
      {"stroke", [](LVShapeLayer* s) {
         s->setStrokeColor(rgb(1, 1, 1, 1).get());
         s->setLineWidth(3);
       },
       [](LV::Render::ShapeLayer* r) {
         EXPECT_EQ(r->stroke_color(), 0xFFFFFFFFu);
         EXPECT_EQ(r->line_width(), 3.0);
       }},
      {"dashes (5, 3)", [](LVShapeLayer* s) { s->setLineDashPattern(arrayOf({num(5), num(3)}).get()); },
       [](LV::Render::ShapeLayer* r) {
         // A failed assert leaves this lambda alone, which is enough to keep the lines below from
         // using a null pattern. An empty dash array, in the next case, is sent as null.
         ASSERT_TRUE(r->dash_pattern());
         EXPECT_EQ(r->dash_pattern()->count(), 2u);
         EXPECT_EQ(r->dash_pattern()->values()[1], 3.0);
       }},
      {"empty dashes", [](LVShapeLayer* s) { s->setLineDashPattern(arrayOf({}).get()); },
       [](LV::Render::ShapeLayer* r) { EXPECT_EQ(r->dash_pattern(), nullptr); }},
  };
  for (const Case& c : cases) {
    // The checks run inside lambdas shared by one loop, so a failure there would not say which
    // case it belongs to without this trace.
    SCOPED_TRACE(c.name);
    Ref<LVShapeLayer> s = LVShapeLayer::layer();
    LVTransaction::begin();
    s->setPath(squarePath().get());
    // Runs after the path is set and before the commit, so the path and the case's change travel
    // together.
    c.set(s.get());
    auto* rec = commitAndRecord<LV::Render::ShapeLayer>(s.get(), LV::Render::kTypeShape);
    ASSERT_TRUE(rec);
    c.check(rec);
  }
}

TEST_F(LayerKindsTest, PatternFillsTravelAsPatterns) {
  struct Cell {
    // A static member has the plain function type the callback table wants. The info argument is
    // unused; the pattern is created with null for it.
    static void draw(void*, DXContext* c) {
      DXContextSetRGBFillColor(c, 0, 1, 0, 1);
      DXContextFillRect(c, DXRect{{0, 0}, {1, 1}});
    }
  };
  // Static storage keeps the table valid for as long as the pattern may use it.
  static const DXPatternCallbacks callbacks{0, &Cell::draw, nullptr};
  // The tile is 2 x 2 and repeats every 2 units, while the callback fills just its 1 x 1 corner,
  // so a quarter of the area is green.
  Ref<DXPattern> p = DXPatternCreate(nullptr, DXRect{{0, 0}, {2, 2}}, {1, 0, 0, 1, 0, 0}, 2, 2,
                                     kDXPatternTilingNoDistortion, false, &callbacks);
  Ref<LVShapeLayer> s = LVShapeLayer::layer();
  LVTransaction::begin();
  s->setPath(squarePath().get());
  s->setFillColor(DXColorCreateWithPattern(p.get(), 1).get());
  auto* rec = commitAndRecord<LV::Render::ShapeLayer>(s.get(), LV::Render::kTypeShape);
  ASSERT_TRUE(rec);
  // The colour is 0 here although the shape is filled: a reader must look at the pattern too
  // before taking 0 for no fill.
  EXPECT_EQ(rec->fill_color(), 0u);
  ASSERT_TRUE(rec->fill_pattern());
  EXPECT_EQ(rec->fill_pattern()->type(), LV::Render::kTypePattern);
}

TEST_F(LayerKindsTest, ImplicitActionsOfTheKinds) {
  Ref<LVGradientLayer> g = LVGradientLayer::layer();
  Ref<LVShapeLayer> s = LVShapeLayer::layer();
  Ref<LVReplicatorLayer> r = LVReplicatorLayer::layer();
  LVTransaction::begin();
  g->setColors(arrayOf({rgb(1, 0, 0, 1), rgb(0, 0, 1, 1)}).get());
  root_->addSublayer(g.get());
  root_->addSublayer(s.get());
  root_->addSublayer(r.get());
  commitAll();
  struct Case {
    // A bare pointer is enough, since the three Refs above outlive the table.
    LVLayer* layer;
    const char* key;
    bool action;
  };
  // Key paths are asked as well as plain keys: one element of the colours and the rotation inside
  // the transform get an action, the alpha of the fill colour does not. Opacity shows that a kind
  // still answers for the keys of the base layer.
  const Case cases[] = {
      {g.get(), "colors", true},          {g.get(), "colors.@index(0)", true}, {g.get(), "startPoint", true},
      {g.get(), "type", false},           {s.get(), "path", false},            {s.get(), "lineWidth", true},
      {s.get(), "lineDashPattern", false}, {s.get(), "fillColor.alpha", false}, {r.get(), "instanceCount", true},
      {r.get(), "instanceTransform.rotation.z", true}, {r.get(), "preservesDepth", false},
      {r.get(), "opacity", true},  // the layer's own
  };
  for (const Case& c : cases) {
    LVTransaction::begin();
    EXPECT_EQ(c.layer->actionForKey(MRSTR(c.key).get()) != nullptr, c.action) << c.key;
    LVTransaction::commit();
  }
  EXPECT_TRUE(g->renderLayerDefinesProperty(LVInternAtomWithCString("locations", true)));
  EXPECT_FALSE(r->renderLayerDefinesProperty(LVInternAtomWithCString("preservesDepth", true)));
  EXPECT_TRUE(r->renderLayerDefinesProperty(LVInternAtomWithCString("instanceColor", true)));
  // Being defined on the render side is a separate question from having an action: the dash
  // pattern is defined here but has no implicit action in the table above.
  EXPECT_TRUE(s->renderLayerDefinesProperty(LVInternAtomWithCString("lineDashPattern", true)));
  EXPECT_TRUE(s->renderLayerDefinesProperty(LVInternAtomWithCString("opacity", true)));
}

TEST_F(LayerKindsTest, AttributeDescriptions) {
  // Turns any field into text so that one comparison serves strings, numbers and objects. The
  // return type is spelled out because the branches return both character pointers and strings.
  auto entry = [](const MRClass* cls, const char* key, const char* field) -> std::string {
    Ref<MRDictionary> d = LVObject_attributesForKey(cls, MRSTR(key).get());
    if (!d) return "<none>";
    MRObject* v = d->objectForKey(MRSTR(field).get());
    // A missing field is null, and a cast of null gives null, so it passes both tests and ends as
    // "<absent>" below.
    if (auto* s = dynamic_cast<MRString*>(v)) return s->UTF8String();
    if (auto* n = dynamic_cast<MRNumber*>(v)) return std::to_string(n->doubleValue());
    return v ? "<object>" : "<absent>";
  };
  EXPECT_EQ(entry(LVReplicatorLayer::classRecord(), "instanceCount", "subtype"), "int");
  // Numbers are printed by the same function on both sides, so 1 is compared as "1.000000".
  EXPECT_EQ(entry(LVReplicatorLayer::classRecord(), "instanceCount", "min"), std::to_string(1.0));
  EXPECT_EQ(entry(LVGradientLayer::classRecord(), "type", "subtype"), "enum");
  EXPECT_EQ(entry(LVGradientLayer::classRecord(), "locations", "max"), std::to_string(1.0));
  EXPECT_EQ(entry(LVShapeLayer::classRecord(), "lineJoin", "enumNames"), "<object>");
  EXPECT_EQ(entry(LVShapeLayer::classRecord(), "path", "type"), "DXPath");
  EXPECT_EQ(entry(LVShapeLayer::classRecord(), "lineWidth", "sliderMax"), std::to_string(100.0));
}

// Values written by key: a NaN width is not taken (the default stays), and
// shape strings of any text travel as their codes.
TEST_F(LayerKindsTest, KeyValueWrites) {
  Ref<LVShapeLayer> s = LVShapeLayer::layer();
  LVTransaction::begin();
  s->setPath(squarePath().get());
  // If the NaN were stored, the record would carry it; the width of 1.0 read below is the default.
  s->setValue_forKey(MRNumber::numberWithDouble(NAN).get(), MRSTR("lineWidth").get());
  s->setValue_forKey(MRSTR("whatever").get(), MRSTR("lineCap").get());
  auto* rec = commitAndRecord<LV::Render::ShapeLayer>(s.get(), LV::Render::kTypeShape);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->line_width(), 1.0);
  // An unknown cap name is no error: it travels as 0, as the default cap does.
  EXPECT_EQ(rec->line_cap(), 0);
  // No stroke colour was set, and the stroke bounds come over as the null rectangle, so code that
  // joins or tests bounds has to check for it.
  EXPECT_TRUE(DXRectIsNull(rec->stroke_bounds()));
}

}  // namespace

// Layout managers and constraints in keyed archives and in markup: a tree
// laid out by managers and constraints round-trips through both, the
// managers come back as their shared instances, and forged archives and
// documents give nil or an error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "layer/animation/animation_group.h"
#include "layer/kinds/shape_layer.h"
#include "layer/layout/constraint.h"
#include "layer/layout/layout_managers.h"
#include "layer/layout/packed_layout.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "markup/coding_proxies.h"
#include "markup/layer_tree_archive.h"
#include "markup/lvml_parser.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "tests/markup/object_test_support.h"

namespace {

// Callers pass .get() of the returned Ref straight into a call. The temporary Ref lives until the
// end of that full expression, so the pointer holds for the call but must not be stored beyond it.
Ref<MRString> s(const char* text) { return MRString::stringWithUTF8String(text); }

// Stands for attr = source.srcAttr * scale + offset. The defaults of 1 and 0 take the source value
// unchanged.
Ref<LVConstraint> constraint(int attr, const char* source, int srcAttr, double scale = 1, double offset = 0) {
  return LVConstraint::constraintWithAttribute(attr, s(source).get(), srcAttr, scale, offset);
}

// Gives null for a null layer, a missing sublayer array, an index past the end or an object that
// is not a layer. Calls can therefore be nested, as in sublayer(sublayer(tree, 1), 0), and a tree
// that came back short yields null instead of an access out of bounds.
LVLayer* sublayer(LVLayer* layer, size_t i) {
  return layer && layer->sublayers() && layer->sublayers()->count() > i
             ? dynamic_cast<LVLayer*>(layer->sublayers()->objectAtIndex(i))
             : nullptr;
}

// A box of two items, and a panel whose title and body are placed by
// constraints (one with a scale, one with an offset).
Ref<LVLayer> layoutTree() {
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds({{0, 0}, {300, 200}});
  Ref<LVLayer> bar = LVLayer::layer();
  bar->setBounds({{0, 0}, {200, 30}});
  bar->setLayoutManager(LVBoxLayoutManager::layoutManager());
  LVLayerSetLayoutFlags(bar.get(), kLVBoxHorizontal | kLVBoxCentreCross);
  LVLayerSetMargin(bar.get(), {4, 3});
  LVLayerSetSpacing(bar.get(), {5, 0});
  for (double w : {40.0, 60.0}) {
    Ref<LVLayer> item = LVLayer::layer();
    item->setBounds({{0, 0}, {w, 20}});
    bar->addSublayer(item.get());
  }
  // The order of adding matters: expectLayoutTree finds the box at index 0 and the constrained
  // panel at index 1.
  root->addSublayer(bar.get());

  Ref<LVLayer> panel = LVLayer::layer();
  panel->setBounds({{0, 0}, {200, 100}});
  panel->setLayoutManager(LVConstraintLayoutManager::layoutManager());
  Ref<LVLayer> title = LVLayer::layer();
  // The constraints of the body refer to this layer by the string "title", so the name and those
  // source names must stay the same. The body needs no name because no constraint refers to it.
  title->setName(s("title").get());
  title->setBounds({{0, 0}, {10, 20}});
  // Against the panel's 200 by 100 bounds these three give minX = 0 + 10 = 10, width = 200 * 0.5 =
  // 100 and maxY = 100 - 4 = 96, which expectLayoutTree checks.
  LVLayerAddConstraint(title.get(), constraint(kLVConstraintMinX, "superlayer", kLVConstraintMinX, 1, 10).get());
  LVLayerAddConstraint(title.get(), constraint(kLVConstraintWidth, "superlayer", kLVConstraintWidth, 0.5).get());
  LVLayerAddConstraint(title.get(), constraint(kLVConstraintMaxY, "superlayer", kLVConstraintMaxY, 1, -4).get());
  Ref<LVLayer> body = LVLayer::layer();
  body->setBounds({{0, 0}, {30, 10}});
  // The title spans x from 10 to 110, so this puts the left edge of the body at 110 + 5 = 115. It
  // depends on the title's own constraints being resolved first.
  LVLayerAddConstraint(body.get(), constraint(kLVConstraintMinX, "title", kLVConstraintMaxX, 1, 5).get());
  LVLayerAddConstraint(body.get(), constraint(kLVConstraintMaxY, "title", kLVConstraintMinY, 1, -4).get());
  panel->addSublayer(title.get());
  panel->addSublayer(body.get());
  root->addSublayer(panel.get());
  return root;
}

// Compares the lists index by index, so the order of the constraints has to survive as well as
// their values. A failing ASSERT leaves this helper alone; the caller goes on with its other
// checks.
void expectSameConstraints(LVLayer* a, LVLayer* b) {
  MRArray* ka = LVLayerGetConstraints(a);
  MRArray* kb = LVLayerGetConstraints(b);
  ASSERT_NE(ka, nullptr);
  ASSERT_NE(kb, nullptr);
  ASSERT_EQ(ka->count(), kb->count());
  for (size_t i = 0; i < ka->count(); ++i) {
    auto* x = dynamic_cast<LVConstraint*>(ka->objectAtIndex(i));
    auto* y = dynamic_cast<LVConstraint*>(kb->objectAtIndex(i));
    ASSERT_NE(y, nullptr) << i;
    EXPECT_EQ(y->attribute(), x->attribute()) << i;
    // The name is tested for null first, so a lost source name fails the expectation instead of
    // being dereferenced.
    EXPECT_TRUE(y->sourceName() && y->sourceName()->isEqualToString(x->sourceName())) << i;
    EXPECT_EQ(y->sourceAttribute(), x->sourceAttribute()) << i;
    // Exact comparison is sound here: the scales and offsets used, such as 0.5, 5 and -4, have
    // exact binary forms, so a correct round trip loses nothing.
    EXPECT_EQ(y->scale(), x->scale()) << i;
    EXPECT_EQ(y->offset(), x->offset()) << i;
  }
}

// The copy has the managers, the layout properties and the constraints,
// and lays out as the original does.
void expectLayoutTree(LVLayer* original, LVLayer* back) {
  // These ASSERTs return before the pointers are used. Both tests rely on that, since a failed
  // read or a result of the wrong class arrives here as null.
  ASSERT_NE(back, nullptr);
  LVLayer* bar = sublayer(back, 0);
  LVLayer* panel = sublayer(back, 1);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(panel, nullptr);
  // Compares pointers, not contents: a fresh manager of the right class would fail.
  EXPECT_EQ(bar->layoutManager(), LVBoxLayoutManager::layoutManager());
  EXPECT_EQ(panel->layoutManager(), LVConstraintLayoutManager::layoutManager());
  EXPECT_EQ(LVLayerGetLayoutFlags(bar), kLVBoxHorizontal | kLVBoxCentreCross);
  EXPECT_EQ(LVLayerGetMargin(bar).width, 4);
  EXPECT_EQ(LVLayerGetSpacing(bar).width, 5);
  for (size_t i = 0; i < 2; ++i) expectSameConstraints(sublayer(sublayer(original, 1), i), sublayer(panel, i));

  // Sends layoutSublayers straight to the box and the panel of both trees, so their managers run
  // now. Without this step the loops below would compare the frames as they were set up or
  // decoded, and would say nothing about the layout.
  for (LVLayer* tree : {original, back}) {
    for (size_t i = 0; i < 2; ++i) MRSend<void>(sublayer(tree, i), MR_SELECTOR("layoutSublayers"));
  }
  for (size_t i = 0; i < 2; ++i) {
    for (size_t j = 0; j < 2; ++j) {
      // Here i picks the box or the panel and j one of its two children. Both trees run the same
      // arithmetic on the same input, so the frames are expected to be equal to the last bit.
      const DXRect a = sublayer(sublayer(original, i), j)->frame(), b = sublayer(sublayer(back, i), j)->frame();
      EXPECT_EQ(a.origin.x, b.origin.x) << i << " " << j;
      EXPECT_EQ(a.origin.y, b.origin.y) << i << " " << j;
      EXPECT_EQ(a.size.width, b.size.width) << i << " " << j;
      EXPECT_EQ(a.size.height, b.size.height) << i << " " << j;
    }
  }
  // The title: x 10, half the panel's width, 4 below its top.
  const DXRect title = sublayer(panel, 0)->frame();
  EXPECT_EQ(title.origin.x, 10);
  // The title was made 10 wide; 100 shows that the width constraint replaced that value.
  EXPECT_EQ(title.size.width, 100);
  // The sum is the top edge, as y grows upwards here: the panel's 100 less 4.
  EXPECT_EQ(title.origin.y + title.size.height, 96);
}

// The layer goes in a dictionary under "rootLayer", and LVLayerTreeRootLayer reads it back from
// there. The cast gives the pair the plain object type that the dictionary takes.
Ref<MRData> archiveTree(LVLayer* root) {
  return MRKeyedArchiver::archivedDataWithRootObject(
      MRDictionary::dictionaryWithPairs({{s("rootLayer").get(), static_cast<MRObject*>(root)}}).get());
}

TEST(LayoutCoding, TreeRoundTripsThroughTheArchive) {
  // Declared first and so destroyed last: the Refs below let go of their objects before the pool
  // drains.
  MRAutoreleasePool pool;
  Ref<LVLayer> tree = layoutTree();
  Ref<MRData> data = archiveTree(tree.get());
  ASSERT_NE(data, nullptr);
  Ref<LVLayer> back = LVLayerTreeRootLayer(data.get());
  expectLayoutTree(tree.get(), back.get());
}

TEST(LayoutCoding, TreeRoundTripsThroughMarkup) {
  MRAutoreleasePool pool;
  Ref<LVLayer> tree = layoutTree();
  const std::string document = object_test::write(tree.get());
  // Pins the written form as well as the round trip. Attribute names come out in lower case, and a
  // scale of 1 is left out, since "+ 5" follows the source directly.
  EXPECT_NE(document.find("minx = title.maxx + 5"), std::string::npos) << document;
  EXPECT_NE(document.find("width = superlayer.width * 0.5"), std::string::npos) << document;
  Ref<LVMLParser> parser = LVMLParser::parser();
  parser->parseString(s(document.c_str()).get());
  Ref<MRObject> back(parser->result());
  EXPECT_EQ(parser->error(), nullptr) << document;
  // A result that is not a layer becomes null in the cast and fails the first ASSERT of
  // expectLayoutTree.
  expectLayoutTree(tree.get(), dynamic_cast<LVLayer*>(back.get()));
}

// Constraint elements read by the object reader: a whole constraint, and
// malformed text, which is a document error and gives no constraint.
TEST(LayoutCoding, ConstraintElements) {
  MRAutoreleasePool pool;
  // An empty error string means that none is expected, which the loop tests by its first
  // character. The second good row has no spaces, an empty source name and a division; "maxy =
  // title" fails because the source lacks an attribute.
  struct Case {
    const char* content;
    bool made;
    const char* error;  // part of the error's text, or ""
  } cases[] = {
      {"maxY = title.minY - 4", true, ""},
      {"width=.width/4", true, ""},
      {"maxy = title", false, "Invalid constraint syntax"},
      {"depth = title.miny", false, "Unknown constraint attribute: depth"},
      {"", false, "Unknown constraint attribute"},
  };
  for (const Case& c : cases) {
    const std::string document = std::string("<lvml xmlns=\"http://www.tessary.org/Lumavis/1.0\"><LVConstraint>") +
                                 c.content + "</LVConstraint></lvml>";
    Ref<LVMLParser> parser = LVMLParser::parser();
    // The capture has to start before the parse and be collected in the same pass of the loop, as
    // GoogleTest allows one capture of stderr at a time.
    testing::internal::CaptureStderr();
    parser->parseString(s(document.c_str()).get());
    // A borrowed pointer, good while the parser of this pass is alive.
    auto* k = dynamic_cast<LVConstraint*>(parser->result());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(k != nullptr, c.made) << c.content;
    EXPECT_EQ(parser->error() != nullptr, *c.error != 0) << c.content;
    if (*c.error) {
      EXPECT_NE(log.find(std::string("error:1: ") + c.error), std::string::npos) << c.content << log;
    }
  }
  // The loop above checks just whether a constraint was made; this parse looks at its fields. "-
  // 4" has to arrive as an offset of -4, with the scale left at 1.
  Ref<LVMLParser> parser = LVMLParser::parser();
  parser->parseString(
      s("<lvml xmlns=\"http://www.tessary.org/Lumavis/1.0\"><LVConstraint>maxY = title.minY - 4</LVConstraint></lvml>")
          .get());
  auto* k = dynamic_cast<LVConstraint*>(parser->result());
  ASSERT_NE(k, nullptr);
  // Written as numbers on purpose of the check: maxY is 6 and minY is 4, the same values that the
  // "whole" row of the forged archives stores.
  EXPECT_EQ(k->attribute(), 6);
  EXPECT_EQ(k->sourceName()->utf8(), "title");
  EXPECT_EQ(k->sourceAttribute(), 4);
  EXPECT_EQ(k->scale(), 1);
  EXPECT_EQ(k->offset(), -4);
}

}  // namespace

// A constraint as an archive from outside may hold it: the forger writes
// the given keys under the constraint's class, and reading runs the
// constraint's initWithCoder: over them.
class ForgedConstraint : public MRObject {
  MR_DECLARE_CLASS(ForgedConstraint, MRObject)

 public:
  // One key to write. The kind selects the field in use: number for kInt and kDouble, object for
  // kObject.
  struct Entry {
    const char* key;
    enum { kInt, kDouble, kObject } kind;
    double number;
    Ref<MRObject> object;
  };
  // Filled in on the writing side. The instance that comes back from the archive has this empty
  // and carries its outcome in the two fields below.
  std::vector<Entry> entries;
  Ref<MRObject> decoded;
  bool refused = false;
};

MR_DEFINE_CLASS(ForgedConstraint, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) {
    auto* a = static_cast<MRKeyedArchiver*>(coder);
    for (const ForgedConstraint::Entry& e : static_cast<ForgedConstraint*>(self)->entries) {
      Ref<MRString> key = MRString::stringWithUTF8String(e.key);
      // The cast keeps -1, 8 and 65536 as they are, so the values out of range do reach the
      // archive and it is left to the reader to refuse them.
      if (e.kind == ForgedConstraint::Entry::kInt) a->encodeInt_forKey(int32_t(e.number), key.get());
      if (e.kind == ForgedConstraint::Entry::kDouble) a->encodeDouble_forKey(e.number, key.get());
      if (e.kind == ForgedConstraint::Entry::kObject) a->encodeObject_forKey(e.object.get(), key.get());
    }
  });
  // Hands its own coder to a new LVConstraint, which then looks up its keys among those the forger
  // wrote.
  cls->addMethod(MR_SELECTOR("initWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) -> MRObject* {
    auto* f = static_cast<ForgedConstraint*>(self);
    Ref<LVConstraint> k = MRMake<LVConstraint>();
    MRObject* result = MRSend<MRObject*>(k.get(), MR_SELECTOR("initWithCoder:"), coder);
    f->refused = result == nullptr;
    // Takes its own reference, because k drops its hold when this method returns.
    f->decoded = Ref<MRObject>(result);
    // Returns itself even when the constraint was refused, so the test gets an object to ask
    // instead of a bare nil.
    return self;
  });
})

namespace {

TEST(LayoutCoding, ForgedConstraintArchives) {
  MRAutoreleasePool pool;
  using E = ForgedConstraint::Entry;
  const Ref<MRObject> title(s("title").get());
  const Ref<MRObject> number(MRNumber::numberWithInt(3).get());
  // Rows that must be refused hold unused zeros for scale and offset. Attribute 8 is just past the
  // range, and 65536 would turn into the valid 0 if it were cut to 16 bits before the check. With
  // their keys absent, scale must default to 1 and offset to 0.
  struct Case {
    const char* what;
    std::vector<E> entries;
    bool made;
    double scale, offset;
  } cases[] = {
      {"whole", {{"LVAttr", E::kInt, 6, {}}, {"LVSrcId", E::kObject, 0, title}, {"LVSrcAttr", E::kInt, 4, {}},
                 {"LVScale", E::kDouble, 0.25, {}}, {"LVOffset", E::kDouble, -4, {}}}, true, 0.25, -4},
      {"scale and offset absent", {{"LVAttr", E::kInt, 1, {}}, {"LVSrcId", E::kObject, 0, title}}, true, 1, 0},
      {"attribute out of range", {{"LVAttr", E::kInt, 8, {}}, {"LVSrcId", E::kObject, 0, title}}, false, 0, 0},
      {"negative source attribute", {{"LVSrcAttr", E::kInt, -1, {}}, {"LVSrcId", E::kObject, 0, title}}, false, 0, 0},
      {"attribute past 16 bits", {{"LVAttr", E::kInt, 65536, {}}, {"LVSrcId", E::kObject, 0, title}}, false, 0, 0},
      {"source not a string", {{"LVAttr", E::kInt, 0, {}}, {"LVSrcId", E::kObject, 0, number}}, false, 0, 0},
      {"no source", {{"LVAttr", E::kInt, 0, {}}}, false, 0, 0},
  };
  for (const Case& c : cases) {
    Ref<ForgedConstraint> forged = MRMake<ForgedConstraint>();
    forged->entries = c.entries;
    Ref<MRObject> back = object_test::readForged(forged.get());
    auto* f = dynamic_cast<ForgedConstraint*>(back.get());
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(!f->refused, c.made) << c.what;
    auto* k = dynamic_cast<LVConstraint*>(f->decoded.get());
    if (!c.made || !k) continue;
    EXPECT_EQ(k->sourceName()->utf8(), "title") << c.what;
    EXPECT_EQ(k->scale(), c.scale) << c.what;
    EXPECT_EQ(k->offset(), c.offset) << c.what;
  }
}

// A layout manager archives as nothing and comes back as its class's
// shared instance, also when archived alone.
TEST(LayoutCoding, ManagersUnarchiveAsTheSharedInstance) {
  MRAutoreleasePool pool;
  MRObject* managers[] = {LVBoxLayoutManager::layoutManager(), LVTableLayoutManager::layoutManager(),
                          LVScrollLayoutManager::layoutManager(), LVWrappedLayoutManager::layoutManager(),
                          LVConstraintLayoutManager::layoutManager()};
  // Here the manager itself is the root object, with no dictionary around it, hence
  // LVLayerTreeUnarchive and not LVLayerTreeRootLayer.
  for (MRObject* m : managers) {
    Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(m);
    ASSERT_NE(data, nullptr);
    Ref<MRObject> back = LVLayerTreeUnarchive(data.get());
    EXPECT_EQ(back.get(), m) << MRStringFromClass(m->isa());
  }
}

}  // namespace

namespace {

// A program that only reads archives has used none of the classes they
// name: the child process starts afresh and reads a tree of a shape layer
// with a constraint under a constraint-laid-out layer with a colour and a
// group animation.
bool readsStoredTree() {
  // Reports through a bool instead of expectations, since the parent process sees just the exit
  // code. A missing file gives a null root and so false.
  MRAutoreleasePool pool;
  Ref<MRData> data = MRData::dataWithContentsOfFile(HELVIN_TEST_DATA "/markup/layout-tree.archive");
  Ref<LVLayer> root = data ? LVLayerTreeRootLayer(data.get()) : nullptr;
  if (!root || !root->backgroundColor() || root->position().x != 3) return false;
  if (root->layoutManager() != LVConstraintLayoutManager::layoutManager()) return false;
  auto* shape = dynamic_cast<LVShapeLayer*>(sublayer(root.get(), 0));
  if (!shape || !shape->path() || !LVLayerGetConstraints(shape)) return false;
  return dynamic_cast<LVAnimationGroup*>(root->animationForKey(s("pulse").get()).get()) != nullptr;
}

TEST(LayoutCoding, StoredTreeReadsInAFreshProcess) {
  // The threadsafe style runs the test program again for the child, where the fast style would
  // merely fork and inherit the classes that earlier tests had already used.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(readsStoredTree() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace

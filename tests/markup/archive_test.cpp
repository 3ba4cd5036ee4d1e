// Keyed archives of layer trees: the coding proxies, the exactness of
// scalars, the allow-list, the layer's own coding and the tree file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/animation/property_animation.h"
#include "layer/filters/lv_filter.h"
#include "layer/kinds/tiled_layer.h"
#include "layer/model/class_description.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_coding.h"
#include "markup/coding_proxies.h"
#include "markup/layer_tree_archive.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "server/backing_store/backing_store.h"
#include "tests/markup/object_test_support.h"
#include "toolkit/color.h"

namespace {

// The Ref returned is a temporary that lives to the end of the full expression, so s("x").get()
// may be passed as an argument; a raw pointer kept past that statement needs another owner.
Ref<MRString> s(const char* text) { return MRString::stringWithUTF8String(text); }

// Archives the object as a layer-tree value ({"v": object} through the
// coder additions) and reads it back.
class ValueBox : public MRObject {
  MR_DECLARE_CLASS(ValueBox, MRObject)

 public:
  // The object under test. After decoding it holds whatever the coder handed back, and it stays
  // null when the coder gave nothing.
  Ref<MRObject> value;
};

// The value goes through the layer-tree coder function and not through the archiver's own
// encodeObject_forKey, so paths, colours and images get their proxies here. The cast holds because
// the method is registered on ValueBox alone.
void boxEncode(MRObject* self, MRSelector, MRObject* coder) {
  LVCoderEncodeObjectForKey(coder, static_cast<ValueBox*>(self)->value.get(), s("v").get(), false);
}
// Reads the key that boxEncode wrote; the two must stay the same. A null from the decoder is
// stored as it is, and roundTrip then returns null.
MRObject* boxInit(MRObject* self, MRSelector, MRObject* coder) {
  static_cast<ValueBox*>(self)->value = LVCoderDecodeObjectForKey(coder, s("v").get());
  return self;
}

}  // namespace

// The archiver reaches the box by these two selectors. The class name is also the text that
// roundTrip adds to the list of allowed classes, so a renamed class must be renamed there too.
MR_DEFINE_CLASS(ValueBox, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &boxEncode);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &boxInit);
})

namespace {

// A null result has three possible causes: no archive was made, the box itself was not decoded, or
// the value inside decoded as nothing. A test that expects null therefore needs a second sign,
// such as the log text, to know which one it met.
Ref<MRObject> roundTrip(MRObject* value) {
  Ref<ValueBox> box = MRMake<ValueBox>();
  box->value = Ref<MRObject>(value);
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(box.get());
  if (!data) return nullptr;
  // The box is not a class of layer trees, so its name is added to a copy of the list. The class
  // of the value inside gets no such help and must be covered by the list as it stands.
  std::vector<std::string> allowed = LVLayerTreeArchiveClassNames();
  allowed.push_back("ValueBox");
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses(allowed, data.get());
  auto* b = dynamic_cast<ValueBox*>(back.get());
  // The value is copied into the returned Ref before the box goes away with the locals, so the
  // result outlives the box.
  return b ? b->value : nullptr;
}

// Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal and a NaN as unequal to
// itself. With bits, a lost sign of zero fails and a kept NaN passes.
uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(LayerArchive, ScalarsRoundTripExactly) {
  MRAutoreleasePool pool;
  // The values are those that a detour through text or a narrower type would damage: signed zeros,
  // infinities, NaN, the smallest denormals, a fraction with no exact binary form, and 1e308,
  // which is far beyond the range of a 32-bit float.
  const double doubles[] = {0.0,
                            -0.0,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(),
                            0.1,
                            1e308};
  for (double d : doubles) {
    Ref<MRObject> back = roundTrip(MRNumber::numberWithDouble(d).get());
    auto* n = dynamic_cast<MRNumber*>(back.get());
    ASSERT_NE(n, nullptr) << d;
    EXPECT_EQ(bits(n->doubleValue()), bits(d)) << d;
  }
  // The extremes show that integers do not travel as doubles: the maximum, 9223372036854775807,
  // has no exact double and would come back rounded to 9223372036854775808.
  const int64_t integers[] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0, -1};
  for (int64_t i : integers) {
    Ref<MRObject> back = roundTrip(MRNumber::numberWithLongLong(i).get());
    auto* n = dynamic_cast<MRNumber*>(back.get());
    ASSERT_NE(n, nullptr) << i;
    EXPECT_EQ(n->longLongValue(), i);
  }
  // The length is given because a constructor taking only the pointer would stop at the NUL and
  // leave "a".
  const std::string withNul("a\0b", 3);
  Ref<MRObject> back = roundTrip(MRString::stringWithUTF8Bytes(withNul.data(), withNul.size()).get());
  auto* str = dynamic_cast<MRString*>(back.get());
  ASSERT_NE(str, nullptr);
  // The length is asserted before the characters are read, so that indexes 1 and 2 are known to be
  // in range.
  ASSERT_EQ(str->length(), 3u);
  EXPECT_EQ(str->characterAtIndex(1), u'\0');
  EXPECT_EQ(str->characterAtIndex(2), u'b');
}

TEST(LayerArchive, ProxiesStandForValues) {
  MRAutoreleasePool pool;
  // A number archives as itself.
  Ref<MRNumber> three = MRNumber::numberWithInt(3);
  EXPECT_EQ(LVCodingCreateProxy(three.get()), nullptr);
  Ref<MRObject> back = roundTrip(three.get());
  ASSERT_NE(dynamic_cast<MRNumber*>(back.get()), nullptr);
  EXPECT_EQ(static_cast<MRNumber*>(back.get())->intValue(), 3);

  // Geometry goes through 32-bit floats.
  back = roundTrip(MRValue::valueWithRect(DXRect{{0.1, 2}, {3, 4}}).get());
  auto* rect = dynamic_cast<MRValue*>(back.get());
  ASSERT_NE(rect, nullptr);
  // The exact comparison is intended: 0.1 comes back as the nearest float, about 0.1000000015, and
  // not as the double that went in. The other three numbers are small integers, which a float
  // holds exactly.
  EXPECT_EQ(rect->rectValue().origin.x, static_cast<double>(0.1f));
  EXPECT_EQ(rect->rectValue().size.height, 4);

  // The identity transform archives as its kind alone and reads back.
  back = roundTrip(MRValue::valueWithLVTransform3D(LVTransform3DIdentity).get());
  auto* identity = dynamic_cast<MRValue*>(back.get());
  ASSERT_NE(identity, nullptr);
  EXPECT_TRUE(LVTransform3DIsIdentity(identity->LVTransform3DValue()));

  // A value of no known layout logs and decodes as nothing.
  const int pair[2] = {1, 2};
  Ref<MRValue> odd = MRValue::valueWithBytes(pair, "[2i]");
  // The capture starts before the round trip, since the message is printed during it. The text
  // found in the log shows that the null checked below comes from the refused value and not from a
  // failed archive.
  testing::internal::CaptureStderr();
  back = roundTrip(odd.get());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Lumavis: unable to encode MRValue of type [2i]"), std::string::npos) << log;
  EXPECT_EQ(back, nullptr);

  // An array of a path, a colour and a string.
  Ref<DXPath> path = DXPathCreateMutable();
  // The path has a move, a curve and a close, so that points and operators are both carried. Its
  // coordinates are small integers, which come through unharmed even if stored as floats.
  DXPathMoveToPoint(path.get(), nullptr, 1, 2);
  DXPathAddCurveToPoint(path.get(), nullptr, 3, 4, 5, 6, 7, 8);
  DXPathCloseSubpath(path.get());
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 0.5);
  // The two proxied objects stand beside a string, which shows that elements of an array are
  // converted one by one and keep their order: indexes 0, 1 and 2 are read back below by type.
  Ref<MRArray> three_things = MRArray::arrayWithObjects({path.get(), red.get(), s("plain").get()});
  back = roundTrip(three_things.get());
  auto* array = dynamic_cast<MRArray*>(back.get());
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->count(), 3u);
  auto* p = dynamic_cast<DXPath*>(array->objectAtIndex(0));
  ASSERT_NE(p, nullptr);
  // The decoded path is a new object, so the two are compared by their written form and not by
  // address.
  EXPECT_EQ(object_test::write(p), object_test::write(path.get()));
  auto* c = dynamic_cast<DXColor*>(array->objectAtIndex(1));
  ASSERT_NE(c, nullptr);
  double rgba[4];
  // The components are read through a given colour space, so the check does not depend on the
  // space the decoded colour carries. The tolerance of 1e-6 leaves room for rounding on the way.
  LV_DXColorGetRGBComponents(c, LVGetColorSpace(5), rgba);
  EXPECT_NEAR(rgba[0], 1, 1e-6);
  EXPECT_NEAR(rgba[3], 0.5, 1e-6);
  auto* text = dynamic_cast<MRString*>(array->objectAtIndex(2));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->utf8(), "plain");

  // An image archives as its file and comes back with its pixels.
  for (const char* format : {"public.tiff", "public.png"}) {
    // The format is a global, so the old value is kept and put back for the tests that follow.
    const char* before = LVCodingImageFormat;
    LVCodingImageFormat = format;
    Ref<MRObject> image = object_test::smallImage();
    back = roundTrip(image.get());
    // The format is restored before the assertion below, because a failed ASSERT returns from the
    // test at once and would leave the changed format in force.
    LVCodingImageFormat = before;
    auto* decoded = dynamic_cast<DXImage*>(back.get());
    ASSERT_NE(decoded, nullptr) << format;
    EXPECT_EQ(decoded->width(), 2u);
    EXPECT_EQ(decoded->height(), 2u);
  }
}

TEST(LayerArchive, ClassOffTheAllowListIsRefused) {
  MRAutoreleasePool pool;
  Ref<ValueBox> box = MRMake<ValueBox>();
  box->value = Ref<MRObject>(MRNumber::numberWithInt(1).get());
  // Archiving succeeds although the class is not allowed: the list is applied when reading, which
  // is why the data is asserted to exist first.
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(
      MRDictionary::dictionaryWithPairs({{s("rootLayer").get(), box.get()}}).get());
  ASSERT_NE(data, nullptr);
  Ref<MRObject> root = LVLayerTreeUnarchive(data.get());
  auto* d = dynamic_cast<MRDictionary*>(root.get());
  // Either outcome counts as a refusal: the whole archive gives no dictionary, or the dictionary
  // comes back without the box under its key.
  EXPECT_TRUE(!d || !dynamic_cast<ValueBox*>(d->objectForKey(s("rootLayer").get())));
  // The accessor for the root must give null in both cases, since what stands under the key is not
  // a layer.
  EXPECT_EQ(LVLayerTreeRootLayer(data.get()), nullptr);
}

// Builds the tree that expectSampleTree checks; a value changed in one must be changed in the
// other. The numbers are chosen to survive storage, for instance an opacity of 0.5, which a float
// holds exactly.
Ref<LVLayer> sampleTree() {
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds(DXRect{{0, 0}, {200, 100}});
  root->setPosition(DXPoint{100, 50});
  root->setOpacity(0.5f);
  Ref<DXColor> blue = DXColorCreateGenericRGB(0, 0, 1, 1);
  root->setBackgroundColor(blue.get());
  // A quarter turn about z gives m12 = sin(90°) = 1, the entry that the check reads.
  root->setTransform(LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1));
  Ref<LVLayer> child = LVLayer::layer();
  child->setBounds(DXRect{{0, 0}, {20, 30}});
  child->setName(s("child").get());
  Ref<LVFilter> filter = LVFilter::filterWithType(s("multiplyBlendMode").get());
  // The filter may be null, in which case the child simply has none. The check does not look at
  // filters, so both forms of the tree pass.
  if (filter) child->setFilters(MRArray::arrayWithObjects({filter.get()}).get());
  root->addSublayer(child.get());
  Ref<LVBasicAnimation> kept = LVBasicAnimation::animationWithKeyPath("opacity");
  // This setting is what keeps the animation in the archive. The second one, for "position", stays
  // with the default and must be missing after the round trip.
  kept->setRemovedOnCompletion(false);
  kept->setDuration(2);
  kept->setFromValue(MRNumber::numberWithDouble(0).get());
  Ref<LVBasicAnimation> dropped = LVBasicAnimation::animationWithKeyPath("position");
  root->addAnimation_forKey(kept.get(), s("fade").get());
  root->addAnimation_forKey(dropped.get(), s("move").get());
  return root;
}

// A failed ASSERT in here ends this helper and not the test that called it, so the caller goes on
// with its next statement.
void expectSampleTree(LVLayer* back) {
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->bounds().size.width, 200);
  EXPECT_EQ(back->position().x, 100);
  EXPECT_FLOAT_EQ(back->opacity(), 0.5f);
  EXPECT_NEAR(back->transform().m12, 1, 1e-6);
  auto* color = dynamic_cast<DXColor*>(back->backgroundColor());
  ASSERT_NE(color, nullptr);
  double rgba[4];
  LV_DXColorGetRGBComponents(color, LVGetColorSpace(5), rgba);
  EXPECT_NEAR(rgba[2], 1, 1e-6);
  ASSERT_NE(back->sublayers(), nullptr);
  // At least one and not exactly one: the tree file test adds a second sublayer after the child
  // and uses this same check.
  ASSERT_GE(back->sublayers()->count(), 1u);
  auto* child = dynamic_cast<LVLayer*>(back->sublayers()->objectAtIndex(0));
  ASSERT_NE(child, nullptr);
  // The link to the parent is not merely a stored value: it must point at the newly decoded root.
  EXPECT_EQ(child->superlayer(), back);
  EXPECT_EQ(dynamic_cast<MRString*>(child->name())->utf8(), "child");
  EXPECT_EQ(child->bounds().size.height, 30);
  Ref<MRArray> keys = back->animationKeys();
  ASSERT_NE(keys, nullptr);
  // Two animations were added under "fade" and "move". A count of one, with the name checked next,
  // shows that the one with default settings was left out.
  ASSERT_EQ(keys->count(), 1u);
  EXPECT_EQ(static_cast<MRString*>(keys->objectAtIndex(0))->utf8(), "fade");
  Ref<LVAnimation> fade = back->animationForKey(s("fade").get());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration(), 2);
}

TEST(LayerArchive, TreeRoundTrips) {
  MRAutoreleasePool pool;
  Ref<LVLayer> tree = sampleTree();
  // The root is a dictionary with the layer under "rootLayer", the key by which
  // LVLayerTreeRootLayer finds it.
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(
      MRDictionary::dictionaryWithPairs({{s("rootLayer").get(), tree.get()}}).get());
  ASSERT_NE(data, nullptr);
  Ref<LVLayer> back = LVLayerTreeRootLayer(data.get());
  expectSampleTree(back.get());
}

TEST(LayerArchive, ArchivedValuesAreThoseSetOnTheLayer) {
  MRAutoreleasePool pool;
  Ref<LVLayer> layer = LVLayer::layer();
  EXPECT_FALSE(LVLayerShouldArchiveValueForKey(layer.get(), s("position").get()));
  // Setting the position to the value it already has is enough to make it archived. The test is
  // whether a value was set, not whether it differs from the default.
  layer->setPosition(layer->position());
  EXPECT_TRUE(LVLayerShouldArchiveValueForKey(layer.get(), s("position").get()));
  // This property stays out of the archive even after being set, unlike position and opacity.
  layer->setSizeRequisition(DXSize{1, 2});
  EXPECT_FALSE(LVLayerShouldArchiveValueForKey(layer.get(), s("sizeRequisition").get()));
  EXPECT_FALSE(LVLayerShouldArchiveValueForKey(layer.get(), s("opacity").get()));
  layer->setOpacity(0.25f);
  EXPECT_TRUE(LVLayerShouldArchiveValueForKey(layer.get(), s("opacity").get()));
}

// The walk asks a layer about all keys of its class at once; the answers
// are those of the key-by-key test, for layers in different states, for a
// list naming a key twice and for lists that take turns.
TEST(LayerArchive, SelectedKeysAreThoseTestedOneByOne) {
  MRAutoreleasePool pool;
  std::vector<LVAtom> keys;
  // Follows the class descriptions from LVLayer up through superDescription until it is null, so
  // inherited properties are gathered as well.
  for (const LVClassDescription* d = LVObject::classDescription(LVLayer::classRecord()); d; d = d->superDescription) {
    for (uint64_t i = 0; i < d->propertyCount; ++i) keys.push_back(d->properties[i].atom);
  }
  // Guards against an empty or nearly empty list, with which the loops below would pass without
  // testing much.
  ASSERT_GT(keys.size(), 4u);
  std::vector<LVAtom> twice = keys;
  twice.push_back(LVInternAtomWithCString("opacity", true));
  twice.push_back(LVInternAtomWithCString("position", true));
  // Same atoms and same length as the first list but in another order, so an answer remembered by
  // length or by position would be caught.
  std::vector<LVAtom> reversed(keys.rbegin(), keys.rend());

  const struct {
    const char* what;
    void (*change)(LVLayer*);
  } cases[] = {
      {"new", [](LVLayer*) {}},
      {"stored values", [](LVLayer* l) {
         l->setOpacity(0.5f);
         l->setCornerRadius(2);
         l->setName(MRSTR("n").get());
       }},
      {"setter keys", [](LVLayer* l) {
         l->setPosition(DXPoint{1, 2});
         l->setBounds(DXRect{{0, 0}, {3, 4}});
         l->setHidden(true);
       }},
      {"tree keys", [](LVLayer* l) {
         l->setMask(LVLayer::layer().get());
         l->addSublayer(LVLayer::layer().get());
         l->setContents(MRSTR("contents").get());
         l->setSizeRequisition(DXSize{1, 2});
       }},
  };
  for (const auto& c : cases) {
    // A new layer for each case keeps the values set by one case from showing up in the next.
    Ref<LVLayer> layer = LVLayer::layer();
    c.change(layer.get());
    // The first list comes round again at the end, after three others have been asked of the same
    // layer, to show that nothing from those lists lingers.
    for (const std::vector<LVAtom>* list : {&keys, &twice, &reversed, &keys}) {
      // The answers are filled with 2, which is neither yes nor no. An entry that the call fails
      // to write stays 2 and breaks the check below that no answer exceeds 1.
      std::vector<uint8_t> wanted(list->size(), 2);
      LVLayerSelectArchivedAtoms(layer.get(), list->data(), list->size(), wanted.data());
      for (size_t i = 0; i < list->size(); ++i) {
        EXPECT_EQ(wanted[i] != 0, LVLayerShouldArchiveAtom(layer.get(), (*list)[i]))
            << c.what << ": " << LVAtomGetCString((*list)[i]);
        EXPECT_LE(wanted[i], 1);
      }
    }
  }
}

// Archived layer fields as an archive from outside may hold them: the
// box writes them, and reading it back runs a layer's initWithCoder: over
// the same fields.
class ForgedLayer : public MRObject {
  MR_DECLARE_CLASS(ForgedLayer, MRObject)

 public:
  // The first three fields take the place of what a layer writes for itself; extra is the value of
  // a property that layers do not declare. They may be null, and the layer field is filled only by
  // decoding.
  Ref<MRObject> animations, keys, contents, extra;
  Ref<LVLayer> layer;
};

// Writes with the archiver's own method and the layer's key names, so none of the checks made
// while a layer archives itself apply. That is how contents can be forged which a real layer would
// not produce.
void forgedEncode(MRObject* self, MRSelector, MRObject* coder) {
  auto* f = static_cast<ForgedLayer*>(self);
  auto* a = static_cast<MRKeyedArchiver*>(coder);
  a->encodeObject_forKey(f->animations.get(), s("LVLayerAnimations").get());
  a->encodeObject_forKey(f->keys.get(), s("LVLayerAnimationKeys").get());
  a->encodeObject_forKey(f->contents.get(), s("__LVCodingContents").get());
  a->encodeObject_forKey(f->extra.get(), s("bogus").get());
}

MRObject* forgedInit(MRObject* self, MRSelector, MRObject* coder) {
  auto* f = static_cast<ForgedLayer*>(self);
  f->layer = LVLayer::layer();
  // The coder is still at the box's own fields, so the layer looks up its keys there and finds the
  // forged ones.
  MRSend<MRObject*>(f->layer.get(), MR_SELECTOR("initWithCoder:"), coder);
  return self;
}

}  // namespace

MR_DEFINE_CLASS(ForgedLayer, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &forgedEncode);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &forgedInit);
})

namespace {

// A null result means that the box was not decoded, which is different from a layer that came back
// without animations.
Ref<LVLayer> readForged(MRObject* animations, MRObject* keys, MRObject* contents = nullptr) {
  Ref<ForgedLayer> forged = MRMake<ForgedLayer>();
  forged->animations = Ref<MRObject>(animations);
  forged->keys = Ref<MRObject>(keys);
  forged->contents = Ref<MRObject>(contents);
  // The undeclared value is in each archive made here, but it matters only to a test that names
  // "bogus" in the contents list.
  forged->extra = Ref<MRObject>(s("set from the archive").get());
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(forged.get());
  if (!data) return nullptr;
  std::vector<std::string> allowed = LVLayerTreeArchiveClassNames();
  allowed.push_back("ForgedLayer");
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses(allowed, data.get());
  auto* f = dynamic_cast<ForgedLayer*>(back.get());
  return f ? f->layer : nullptr;
}

TEST(LayerArchive, AnimationsRestoreOnlyFromMatchingArrays) {
  MRAutoreleasePool pool;
  Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath("opacity");
  Ref<LVBasicAnimation> b = LVBasicAnimation::animationWithKeyPath("position");
  // One bad part spoils the whole set. With two animations and one key the result is 0, not the 1
  // that could be paired, and a string beside a good animation loses the good one too. The first
  // case shows that the forged fields are read at all; its animations have default settings, so
  // the dropping of such animations happens when a layer is written and not when it is read.
  struct Case {
    const char* what;
    Ref<MRArray> animations, keys;
    size_t restored;
  } cases[] = {
      {"matching", MRArray::arrayWithObjects({a.get(), b.get()}), MRArray::arrayWithObjects({s("a").get(), s("b").get()}),
       2},
      {"lengths differ", MRArray::arrayWithObjects({a.get(), b.get()}), MRArray::arrayWithObjects({s("a").get()}), 0},
      {"not an animation", MRArray::arrayWithObjects({a.get(), s("x").get()}),
       MRArray::arrayWithObjects({s("a").get(), s("b").get()}), 0},
      {"a key not a string", MRArray::arrayWithObjects({a.get()}),
       MRArray::arrayWithObjects({MRNumber::numberWithInt(1).get()}), 0},
  };
  for (const Case& c : cases) {
    Ref<LVLayer> layer = readForged(c.animations.get(), c.keys.get());
    ASSERT_NE(layer, nullptr) << c.what;
    Ref<MRArray> keys = layer->animationKeys();
    // The keys may come back null for a layer with no animations, which counts as zero.
    EXPECT_EQ(keys ? keys->count() : 0u, c.restored) << c.what;
  }
}

TEST(LayerArchive, DecodingSetsDeclaredPropertiesOnly) {
  MRAutoreleasePool pool;
  Ref<LVLayer> layer = readForged(nullptr, nullptr, MRArray::arrayWithObjects({s("bogus").get()}).get());
  ASSERT_NE(layer, nullptr);
  // The archive both names "bogus" and holds a value for it, so a null here shows that the name
  // was turned away and not that the value was missing.
  EXPECT_EQ(layer->valueForKey(s("bogus").get()), nullptr);
}

TEST(LayerArchive, TreeFileHoldsRootLayerAndBackingStoreImages) {
  MRAutoreleasePool pool;
  // mkdtemp writes the real name over the X characters, so this must be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/helvin-archive-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/tree.archive";
  Ref<LVLayer> tree = sampleTree();
  Ref<LVBackingStore> store = LVBackingStoreCreate();
  ASSERT_NE(store, nullptr);
  LVBackingStoreInvalidate(store.get(), nullptr);
  LVBackingStoreUpdate(
      store.get(), 4, 4, 0,
      [](DXContextRef c, void*) {
        DXContextSetRGBFillColor(c, 1, 0, 0, 1);
        DXContextFillRect(c, DXRect{{0, 0}, {4, 4}});
      },
      nullptr);
  Ref<LVLayer> holder = LVLayer::layer();
  holder->setContents(store.get());
  // Added after the child, so the holder is sublayer 1 and the shared check still finds the child
  // at 0.
  tree->addSublayer(holder.get());

  // Outside the call a backing store is a null in the archive.
  EXPECT_FALSE(LVLayerShouldArchiveValueForKey(holder.get(), s("contents").get()));
  EXPECT_EQ(LVCodingCreateProxy(store.get()).get(), static_cast<MRObject*>(MRNull::null()));

  // Inside this call the same store is encoded as an image; the contents read back below show it.
  LVEncodeLayerTreeToFile(tree.get(), path.c_str());
  Ref<MRData> data = MRData::dataWithContentsOfFile(path.c_str());
  ASSERT_NE(data, nullptr);
  Ref<LVLayer> back = LVLayerTreeRootLayer(data.get());
  expectSampleTree(back.get());
  ASSERT_EQ(back->sublayers()->count(), 2u);
  auto* restored = static_cast<LVLayer*>(back->sublayers()->objectAtIndex(1));
  ASSERT_NE(LVBackingStoreGetDXImage(store.get()), nullptr);
  auto* image = dynamic_cast<DXImage*>(restored->contents());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 4u);
  // The flag must be down again once the call has returned, or later archives on this thread would
  // take in backing stores as well.
  EXPECT_FALSE(LVEncodeBackingStores);

  // Writing where no file can be made logs and leaves nothing behind.
  testing::internal::CaptureStderr();
  LVEncodeLayerTreeToFile(tree.get(), (std::string(folder) + "/missing/tree.archive").c_str());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("LVEncodeLayerTreeToFile"), std::string::npos) << log;
  // The file goes first, because rmdir removes only an empty folder.
  unlink(path.c_str());
  rmdir(folder);
}

// The tree file has the mode a file written in place would have: a new
// file what the mask leaves of 0666, a replaced file its own mode.
TEST(LayerArchive, TreeFileKeepsTheUsualMode) {
  MRAutoreleasePool pool;
  char folder[] = "/tmp/helvin-archive-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/tree.archive";
  Ref<LVLayer> tree = LVLayer::layer();
  // The mask belongs to the whole process, so it is put back right after the write. With 022 in
  // force a new file gets 0666 & ~022 = 0644.
  const mode_t mask = umask(022);
  LVEncodeLayerTreeToFile(tree.get(), path.c_str());
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask 07777 strips the file type from st_mode and leaves the permission and special bits.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // 0640 differs from the 0644 of the first write, so the second write can be seen to keep the
  // mode it found.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  LVEncodeLayerTreeToFile(tree.get(), path.c_str());
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  unlink(path.c_str());
  rmdir(folder);
}

// A tiled layer archives what a layer does (the values set on it), its
// contents never: a new one writes no property and reads back.
TEST(LayerArchive, TiledLayerArchivesTheValuesSetOnIt) {
  MRAutoreleasePool pool;
  Ref<LVTiledLayer> tiled = MRMake<LVTiledLayer>();
  for (const char* key : {"sizeRequisition", "frame", "duration", "opacity", "contents"}) {
    // The question is sent as a message, so a tiled layer's own answer is used where it has one.
    EXPECT_FALSE(MRSend<bool>(tiled.get(), MR_SELECTOR("shouldArchiveValueForKey:"), static_cast<MRObject*>(s(key).get())))
        << key;
  }
  tiled->setOpacity(0.5f);
  EXPECT_TRUE(MRSend<bool>(tiled.get(), MR_SELECTOR("shouldArchiveValueForKey:"), static_cast<MRObject*>(s("opacity").get())));
  const std::string document = object_test::write(tiled.get());
  // The element closes itself and has one attribute, so the opacity set above is the only property
  // written.
  EXPECT_NE(document.find("<LVTiledLayer opacity=\"0.5\"/>"), std::string::npos) << document;
}

TEST(LayerArchive, BackingStoreFlagIsTheCallingThreads) {
  // Starts as true, so the check below passes only if the thread really stored false.
  bool other = true;
  {
    LVEncodeBackingStoresScope scope;
    EXPECT_TRUE(LVEncodingBackingStores());
    // The join comes before the scope closes, so the other thread asks while the flag is up on
    // this one. It also makes reading the variable afterwards free of a race.
    std::thread([&] { other = LVEncodingBackingStores(); }).join();
  }
  EXPECT_FALSE(other);
  EXPECT_FALSE(LVEncodingBackingStores());
}

}  // namespace

namespace {

TEST(LayerCoding, DebugDescriptionAndAttributes) {
  MRAutoreleasePool pool;
  Ref<LVLayer> layer = LVLayer::layer();
  auto* d = dynamic_cast<MRString*>(MRSend<MRObject*>(layer.get(), MR_SELECTOR("debugDescription")));
  ASSERT_NE(d, nullptr);
  const std::string text = d->utf8();
  EXPECT_NE(text.find("position = DXPoint (0 0); bounds = DXRect (0 0; 0 0); "), std::string::npos) << text;
  // The description of a new layer must show no boolean property at all, neither as YES nor as NO.
  EXPECT_EQ(text.find(" = YES"), std::string::npos) << text;
  EXPECT_EQ(text.find(" = NO"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '>');

  auto* table = dynamic_cast<MRDictionary*>(MRSend<MRObject*>(LVLayer::classRecord(), MR_SELECTOR("LV_attributes")));
  ASSERT_NE(table, nullptr);
  auto* mask = dynamic_cast<MRDictionary*>(table->objectForKey(s("autoresizingMask").get()));
  ASSERT_NE(mask, nullptr);
  // 63 is 1 + 2 + 4 + 8 + 16 + 32, the value with the six lowest bits set.
  EXPECT_EQ(static_cast<MRNumber*>(mask->objectForKey(s("max").get()))->intValue(), 63);
  EXPECT_NE(table->objectForKey(s("fillMode").get()), nullptr);  // the media-timing table
}

}  // namespace

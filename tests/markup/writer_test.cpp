// The markup writer: exact document bytes, the compact forms it rewrites
// element trees into, ids through its delegate and resource URLs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/animation/property_animation.h"
#include "layer/model/coding_hooks.h"
#include "layer/tree/layer.h"
#include "markup/lvml_parser.h"
#include "markup/writer.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "tests/markup/object_test_support.h"

namespace {

using object_test::write;

// Ends at the root start tag with no newline, because each expected body begins with its own "\n"
// and indentation.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<lvml xmlns=\"http://www.tessary.org/Lumavis/1.0\">";

// Builds the full expected document around a body. The body supplies its leading newline but no
// trailing one, since the closing tag brings it. The result ends in a newline, so two documents
// can be joined with + and still match bytes written one after the other.
std::string doc(const std::string& body) { return kHead + body + "\n</lvml>\n"; }

// The returned Ref lives until the end of the full expression, so s("x").get() can go straight
// into a call but must not be stored as a bare pointer.
Ref<MRString> s(const char* text) { return MRString::stringWithUTF8String(text); }

// Compares whole documents rather than fragments, so a change in spacing, attribute order or
// escaping fails here. Each case wraps its body with doc() and names itself in the failure output.
TEST(MarkupWriter, DocumentBytes) {
  // Declared first and therefore destroyed last, so whatever is autoreleased during the test stays
  // valid until the other locals are gone.
  MRAutoreleasePool pool;
  // M_PI / 2 is only the nearest double to a quarter turn and its cosine comes out near 6e-17, not
  // 0. The expected text is nevertheless a plain 90deg.
  LVTransform3D turn = LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1);
  // The pairs are given as b, then a, while the expected body has a before b. This shows that the
  // output follows key order, not the order of insertion.
  Ref<MRDictionary> ba = MRDictionary::dictionaryWithPairs(
      {{s("b").get(), MRNumber::numberWithInt(2).get()}, {s("a").get(), MRNumber::numberWithInt(1).get()}});
  struct Case {
    const char* what;
    Ref<MRObject> object;
    std::string body;
  } cases[] = {
      {"an integer", MRNumber::numberWithInt(3), "\n  <integer value=\"3\"/>"},
      {"a real", MRNumber::numberWithDouble(0.25), "\n  <real value=\"0.25\"/>"},
      {"escaped text", s("a<b&\"'>"), "\n  <string value=\"a&lt;b&amp;&quot;&apos;&gt;\"/>"},
      {"two lines stay text", s("one\ntwo"), "\n  <string>one\ntwo</string>"},
      {"a turn about z", MRValue::valueWithLVTransform3D(turn), "\n  <LVTransform3D value=\"rotate(90deg)\"/>"},
      {"the identity", MRValue::valueWithLVTransform3D(LVTransform3DIdentity), "\n  <LVTransform3D value=\"\"/>"},
      {"keys in order", ba,
       "\n  <MRDictionary>\n    <a type=\"integer\" value=\"1\"/>\n    <b type=\"integer\" value=\"2\"/>\n  </MRDictionary>"},
      {"a rectangle", MRValue::valueWithRect(DXRect{{1, 2}, {3.5, 4}}), "\n  <DXRect value=\"1 2 3.5 4\"/>"},
      {"an array", MRArray::arrayWithObjects({MRNumber::numberWithInt(1).get(), s("x").get()}),
       "\n  <MRArray>\n    <integer value=\"1\"/>\n    <string value=\"x\"/>\n  </MRArray>"},
      // Values under a key are written into the key's element: attributes
      // of their own before the value, two lines kept as text.
      {"values under keys",
       MRDictionary::dictionaryWithPairs({{s("c").get(), DXColorCreateGenericRGB(1, 0, 0, 0.5).get()},
                                          {s("t").get(), s("one\ntwo<").get()},
                                          {s("u").get(), s("a&b").get()}}),
       "\n  <MRDictionary>\n    <c type=\"DXColor\" opacity=\"0.5\" value=\"1 0 0\"/>\n"
       "    <t type=\"string\">one\ntwo&lt;</t>\n    <u type=\"string\" value=\"a&amp;b\"/>\n  </MRDictionary>"},
  };
  for (const Case& c : cases) EXPECT_EQ(write(c.object.get()), doc(c.body)) << c.what;
}

// Writes a one-entry dictionary for each key, with the same integer 1 as value, so only the form
// chosen for the key differs between cases.
TEST(MarkupWriter, PropertiesNotCollapsed) {
  MRAutoreleasePool pool;
  // Keys that cannot be attribute names, or that the readers take as
  // attributes of their own, stay property elements; keys that are no
  // names at all are written as `p` with the key as an attribute.
  struct Case {
    const char* key;
    std::string body;
  } cases[] = {
      {"type", "\n    <type type=\"integer\" value=\"1\"/>"},
      {"id", "\n    <id type=\"integer\" value=\"1\"/>"},
      {"value", "\n    <value type=\"integer\" value=\"1\"/>"},
      {"xmlns", "\n    <xmlns type=\"integer\" value=\"1\"/>"},
      {"a b", "\n    <p key=\"a b\" type=\"integer\" value=\"1\"/>"},
      {"ns:x", "\n    <p key=\"ns:x\" type=\"integer\" value=\"1\"/>"},
      {"1st", "\n    <p key=\"1st\" type=\"integer\" value=\"1\"/>"},
  };
  for (const Case& c : cases) {
    Ref<MRDictionary> d = MRDictionary::dictionaryWithPairs({{s(c.key).get(), MRNumber::numberWithInt(1).get()}});
    EXPECT_EQ(write(d.get()), doc("\n  <MRDictionary>" + c.body + "\n  </MRDictionary>")) << c.key;
  }
}

// The opacity appears as a bare attribute with no type beside it, unlike the dictionary entries
// above, which carry type="integer". The search text stops before the end of the tag, so other
// attributes may follow.
TEST(MarkupWriter, LayerPropertyDeclaredType) {
  MRAutoreleasePool pool;
  Ref<LVLayer> layer = LVLayer::layer();
  // 0.5 is exact in binary, so the float prints as 0.5 with no rounding digits.
  layer->setOpacity(0.5f);
  const std::string out = write(layer.get());
  EXPECT_NE(out.find("<LVLayer opacity=\"0.5\""), std::string::npos) << out;
}

// The writer prints elements as they end: an attribute that arrives after a
// child element was printed still goes into its element's start tag.
TEST(MarkupWriter, AttributesAfterPrintedChildrenJoinTheStartTag) {
  MRAutoreleasePool pool;
  Ref<LVLayer> layer = LVLayer::layer();
  // The image is set before zPosition, yet the expected start tag holds zPosition and the contents
  // element follows it. The inner layer repeats this one level down, inside the sublayers array.
  layer->setContents(object_test::smallImage().get());
  layer->setZPosition(2);
  Ref<LVLayer> inner = LVLayer::layer();
  inner->setContents(object_test::smallImage().get());
  inner->setZPosition(3);
  layer->addSublayer(inner.get());
  // The inner contents element sits at eight columns, which is why its indentation is one tab
  // while the lines around it use spaces.
  EXPECT_EQ(write(layer.get()), doc("\n  <LVLayer zPosition=\"2\">\n    <contents type=\"DXImage\"/>\n"
                                    "    <sublayers type=\"MRArray\">\n      <LVLayer zPosition=\"3\">\n"
                                    "\t<contents type=\"DXImage\"/>\n      </LVLayer>\n    </sublayers>\n  </LVLayer>"));
}

// A layer's numbers and geometry reach the writer unboxed; the document is
// the one the boxed values make, whatever the value.
TEST(MarkupWriter, UnboxedValuesWriteAsTheirBoxes) {
  MRAutoreleasePool pool;
  const double inf = std::numeric_limits<double>::infinity();
  LVTransform3D perspective = LVTransform3DIdentity;
  // One entry off the identity, -1/500 = -0.002, gives a matrix that is not a plain rotation, so
  // the general form of a transform is compared too.
  perspective.m34 = -1.0 / 500;
  // The values are picked where two number paths could drift apart: 0.1f, which is not 0.1 once
  // widened to double, a negative zero, infinities, NaN, a very large and a very small magnitude,
  // a bool and an integer mask.
  struct Case {
    const char* key;
    Ref<MRObject> value;
  } cases[] = {
      {"opacity", MRNumber::numberWithFloat(0.1f)},
      {"zPosition", MRNumber::numberWithDouble(-inf)},
      {"zPosition", MRNumber::numberWithDouble(std::nan(""))},
      {"cornerRadius", MRNumber::numberWithDouble(1e300)},
      {"borderWidth", MRNumber::numberWithDouble(-0.0)},
      {"hidden", MRNumber::numberWithBool(true)},
      {"edgeAntialiasingMask", MRNumber::numberWithInt(5)},
      {"anchorPoint", MRValue::valueWithPoint(DXPoint{0.25, 1e-7})},
      {"shadowOffset", MRValue::valueWithSize(DXSize{3, -3})},
      {"bounds", MRValue::valueWithRect(DXRect{{1, 2}, {inf, 4}})},
      {"transform", MRValue::valueWithLVTransform3D(LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1))},
      {"sublayerTransform", MRValue::valueWithLVTransform3D(perspective)},
  };
  for (const Case& c : cases) {
    Ref<LVLayer> layer = LVLayer::layer();
    // Setting through the key lets one loop cover numbers, points, sizes, rectangles and
    // transforms without naming each setter.
    layer->setValue_forKey(c.value.get(), MRString::stringWithUTF8String(c.key).get());
    const std::string unboxed = write(layer.get());
    // Without the writer's direct calls the walk sends selectors and boxes
    // every value.
    Ref<LVMLWriter> probe = LVMLWriter::writerWithData(MRMutableData::data().get());
    // The probe writer exists only to fetch the call table. It has to be fetched before the table
    // is uninstalled below, as this pointer is what puts it back.
    const LVMLWriterCalls* calls = LVMLWriterDirectCalls(probe.get());
    ASSERT_NE(calls, nullptr);
    // Takes effect beyond the probe: the writer used inside write() picks up the change although
    // nothing is passed to it.
    LVMLWriterInstallCalls(nullptr);
    const std::string boxed = write(layer.get());
    // Must run before the next case. Otherwise that case's first write would also go through
    // boxes, and the comparison would hold without testing anything.
    LVMLWriterInstallCalls(calls);
    EXPECT_EQ(unboxed, boxed) << c.key;
  }
}

// The number sits inside four arrays. The outermost is indented 2 columns and the innermost 8, so
// the number is at 10, written as one tab for the first eight columns and two spaces for the rest.
TEST(MarkupWriter, IndentationUsesTabsForEightColumns) {
  MRAutoreleasePool pool;
  Ref<MRObject> inner = MRNumber::numberWithInt(7);
  for (int i = 0; i < 4; ++i) inner = MRArray::arrayWithObjects({inner.get()});
  const std::string out = write(inner.get());
  EXPECT_NE(out.find("\n\t  <integer value=\"7\"/>"), std::string::npos) << out;
}

TEST(MarkupWriter, DelegateIdsMakeReferences) {
  MRAutoreleasePool pool;
  // The same object is put in the array twice. The first occurrence is written in full with its
  // id, the second only as a reference to that id.
  Ref<MRObject> shared = MRValue::valueWithPoint(DXPoint{1, 2});
  object_test::IdDelegate delegate(shared.get(), "L1");
  Ref<MRArray> twice = MRArray::arrayWithObjects({shared.get(), shared.get()});
  EXPECT_EQ(write(twice.get(), delegate.object()),
            doc("\n  <MRArray>\n    <DXPoint id=\"L1\" value=\"1 2\"/>\n    <DXPoint object=\"L1\"/>\n  </MRArray>"));
}

TEST(MarkupWriter, ResourceWithoutURLHasNoSrc) {
  MRAutoreleasePool pool;
  Ref<MRObject> image = object_test::smallImage();
  EXPECT_EQ(write(image.get()), doc("\n  <DXImage/>"));
}

// A second encodeObject on the same writer appends another complete document, with its own XML
// header and root element, after the first.
TEST(MarkupWriter, EachDocumentIsWholeAndWritersCanWriteSeveral) {
  MRAutoreleasePool pool;
  Ref<MRMutableData> data = MRMutableData::data();
  Ref<LVMLWriter> w = LVMLWriter::writerWithData(data.get());
  w->encodeObject(MRNumber::numberWithInt(1).get());
  w->encodeObject(MRNumber::numberWithInt(2).get());
  // Built from pointer and length, so the text does not depend on a terminating null after the
  // data.
  std::string text(static_cast<const char*>(data->bytes()), data->length());
  EXPECT_EQ(text, doc("\n  <integer value=\"1\"/>") + doc("\n  <integer value=\"2\"/>"));
  // Without data to write into there is no writer at all, so callers get null instead of an object
  // that fails later.
  EXPECT_EQ(LVMLWriter::writerWithData(nullptr), nullptr);
}

// Objects inside themselves and nestings deeper than the writer takes are
// left out (logged once) instead of running out of stack.
TEST(MarkupWriter, ObjectsInsideThemselvesAndDeepNestingsAreLeftOut) {
  MRAutoreleasePool pool;
  Ref<MRMutableArray> loop = MRMutableArray::array();
  loop->addObject(MRNumber::numberWithInt(1).get());
  // The array now holds a reference to itself, a cycle that only emptying it can break.
  loop->addObject(loop.get());
  Ref<MRMutableArray> deep = MRMutableArray::array();
  // Each round wraps the previous array in a new one, so the innermost array stays empty and every
  // other one holds exactly one array. The unwrapping loop at the end relies on this.
  for (int i = 0; i < 20000; ++i) {
    Ref<MRMutableArray> outer = MRMutableArray::array();
    outer->addObject(deep.get());
    deep = outer;
  }
  struct Case {
    const char* what;
    MRObject* object;
    const char* log;
  } cases[] = {
      {"array holding itself", loop.get(), "LVMLWriter: leaving out MRMutableArray inside itself"},
      {"arrays 20000 deep", deep.get(), "LVMLWriter: leaving out MRMutableArray nested too deeply"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const std::string document = write(c.object);
    const std::string log = testing::internal::GetCapturedStderr();
    // The closing root tag shows that the writer finished the document after leaving the object
    // out.
    EXPECT_NE(document.find("</lvml>"), std::string::npos) << c.what;
    // Exact equality, not a search: a second log line for the same document would fail.
    EXPECT_EQ(log, std::string(c.log) + "\n") << c.what;
  }
  // The same message is expected again here, so it is captured and dropped to keep it out of the
  // test output.
  testing::internal::CaptureStderr();
  // The inner occurrence leaves no trace, not even an empty element, and the integer before it is
  // kept.
  EXPECT_EQ(write(loop.get()), doc("\n  <MRArray>\n    <integer value=\"1\"/>\n  </MRArray>"));
  testing::internal::GetCapturedStderr();
  // Breaks the cycle, without which the array would never be freed.
  loop->removeAllObjects();
  // Released from the inside out: a chain this long would recurse in the
  // destructors.
  while (deep->count() > 0) {
    // Takes a reference to the inner array before the outer one lets go of it. The assignment
    // below then frees an outer array that is already empty, so each release goes one level deep.
    Ref<MRMutableArray> inner(static_cast<MRMutableArray*>(deep->objectAtIndex(0)));
    deep->removeAllObjects();
    deep = inner;
  }
}

// Infinities and NaN are written as "Inf", "-Inf" and "NaN" and read back
// as themselves (a forever-repeating animation keeps repeating).
TEST(MarkupWriter, NonFiniteNumbersReadBack) {
  MRAutoreleasePool pool;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* written;
  } cases[] = {{inf, "Inf"}, {-inf, "-Inf"}, {std::nan(""), "NaN"}};
  for (const Case& c : cases) {
    const std::string document = write(MRNumber::numberWithDouble(c.value).get());
    EXPECT_NE(document.find(std::string("value=\"") + c.written + "\""), std::string::npos) << document;
    Ref<LVMLParser> parser = LVMLParser::parser();
    // Parser complaints go to stderr, so capturing it around the parse lets the test insist that
    // these spellings are read without a message.
    testing::internal::CaptureStderr();
    parser->parseString(s(document.c_str()).get());
    auto* back = dynamic_cast<MRNumber*>(parser->result());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.empty()) << log;
    ASSERT_NE(back, nullptr) << document;
    // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(back->doubleValue())) << document;
    } else {
      EXPECT_EQ(back->doubleValue(), c.value) << document;
    }
  }
  Ref<LVBasicAnimation> forever = LVBasicAnimation::animationWithKeyPath("opacity");
  // HUGE_VALF is the float infinity, so this takes the same route through an animation's property
  // instead of a bare number.
  forever->setRepeatCount(HUGE_VALF);
  Ref<LVMLParser> parser = LVMLParser::parser();
  parser->parseString(s(write(forever.get()).c_str()).get());
  auto* back = dynamic_cast<LVBasicAnimation*>(parser->result());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(std::isinf(back->repeatCount()));
}

}  // namespace

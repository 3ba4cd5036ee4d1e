// The C-object reader through the LVBQLVMLParser functions: layers,
// animations and filters with their properties, ids, errors per chunk,
// strings and files as input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/boquel/bridge.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/string.h"
#include "tests/markup/markup_test_support.h"

namespace {

using namespace markup_test;

// A parser that has read a document; the result stays valid while it lives.
struct Parsed {
  // Created before the constructor body runs and released by the destructor.
  LVBQLVMLParserRef parser = LVBQLVMLParserCreate();
  std::string log;
  // Borrowed from the parser, not retained here, so it must not be used once this object is gone.
  BQTypeRef result = nullptr;
  // Reads the document in one chunk and keeps what was printed. Only one stderr capture can be
  // open at a time in gtest, so a Parsed must not be built while a test holds a capture of its
  // own.
  explicit Parsed(const std::string& document, BQURLRef base = nullptr) {
    if (base) LVBQLVMLParserSetBaseURL(parser, base);
    testing::internal::CaptureStderr();
    LVBQLVMLParserParseBytes(parser, reinterpret_cast<const uint8_t*>(document.data()), document.size());
    result = LVBQLVMLParserGetResult(parser);
    log = testing::internal::GetCapturedStderr();
  }
  // Releases the one reference the object owns. Two copies would release the same parser twice, so
  // pass a Parsed by reference.
  ~Parsed() { BQRelease(parser); }
  // Null when the root object is of another type, so an assertion on it also tests the kind of the
  // result.
  LVBQLayerRef layer() const {
    return BQGetTypeID(result) == LVBQLayerGetTypeID() ? static_cast<LVBQLayerRef>(const_cast<void*>(result))
                                                       : nullptr;
  }
};

// The key string is needed only for the lookup. The object returned is borrowed from the parser,
// like its result.
BQTypeRef object_named(LVBQLVMLParserRef parser, const char* id) {
  Owned s(str(id));
  return LVBQLVMLParserGetObject(parser, s.as<BQStringRef>());
}

TEST(MarkupCReader, LayerProperties) {
  Parsed p(
      "<lvml><LVLayer bounds=\"0 0 100 50\" opacity=\"50%\" hidden=\"1\" edgeAntialiasingMask=\"2.7\" "
      "position=\"10 20\" anchorPoint=\"0 1\" cornerRadius=\"4pt\" name=\"root\">"
      "<backgroundColor>red</backgroundColor><shadowOffset>3 -3</shadowOffset>"
      "<p key=\"zPosition\" type=\"integer\">5</p>"
      "<transform>translate(10, 20) rotate(90deg)</transform>"
      "</LVLayer></lvml>");
  LVBQLayerRef layer = p.layer();
  ASSERT_TRUE(layer) << p.log;
  // The whole log is compared, so any further message fails. This one comes from
  // edgeAntialiasingMask: an integer is read from "2.7", giving 2, and ".7" is left over.
  EXPECT_EQ(p.log, "LVML warning:1: Ignoring trailing characters: .7\n");
  const DXRect b = LVBQLayerGetBounds(layer);
  EXPECT_EQ(b.size.width, 100);
  EXPECT_EQ(b.size.height, 50);
  EXPECT_FLOAT_EQ(LVBQLayerGetOpacity(layer), 0.5f);
  EXPECT_TRUE(LVBQLayerIsHidden(layer));
  EXPECT_EQ(LVBQLayerGetEdgeAntialiasingMask(layer), 2u);
  EXPECT_EQ(LVBQLayerGetPosition(layer).y, 20);
  EXPECT_EQ(LVBQLayerGetAnchorPoint(layer).y, 1);
  EXPECT_EQ(LVBQLayerGetCornerRadius(layer), 4);
  EXPECT_EQ(LVBQLayerGetShadowOffset(layer).height, -3);
  EXPECT_EQ(LVBQLayerGetZPosition(layer), 5);
  EXPECT_EQ(describe(LVBQLayerGetName(layer)), "\"root\"");
  EXPECT_EQ(describe(LVBQLayerGetBackgroundColor(layer)), "color(1 0 0 1)");
  // «translate(10, 20) rotate(90deg)» maps (1, 0) to (10, 21).
  const LVTransform3D t = LVBQLayerGetTransform(layer);
  // Points are row vectors here: x' = x*m11 + y*m21 + m41. The function written last acts first,
  // so (1, 0) is turned to (0, 1) and then moved by (10, 20) to (10, 21). The other order would
  // give (-20, 11).
  EXPECT_NEAR(1 * t.m11 + 0 * t.m21 + t.m41, 10, 1e-12);
  EXPECT_NEAR(1 * t.m12 + 0 * t.m22 + t.m42, 21, 1e-12);
}

// Ten significant digits are enough to show a value that has passed through a float: 0.1 then
// prints as 0.1000000015.
std::string numbers(std::initializer_list<double> values) {
  std::string out;
  for (double v : values) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%.10g", out.empty() ? "" : " ", v);
    out += text;
  }
  return out;
}

std::string rect(DXRect r) { return numbers({r.origin.x, r.origin.y, r.size.width, r.size.height}); }

// Unlike Parsed::layer() this cast checks nothing; the case that uses it must name an element of
// the right kind.
LVBQLayerRef as_layer(BQTypeRef v) { return static_cast<LVBQLayerRef>(const_cast<void*>(v)); }
LVBQAnimationRef as_animation(BQTypeRef v) { return static_cast<LVBQAnimationRef>(const_cast<void*>(v)); }

// Numbers given as attributes are set straight from their text: the same
// values and messages as the same text in a property element.
TEST(MarkupCReader, NumberAttributesReadAsTheirElements) {
  struct Case {
    const char* type;
    const char* key;
    const char* text;
    // One getter serves both documents of a case, so any difference comes from the parsing and not
    // from how the value is read.
    std::string (*get)(BQTypeRef object);
    const char* value;
    const char* log;
  };
  // Some values are derived: "1in" is 72 units, "1:02:03" is 1*3600 + 2*60 + 3 = 3723, and "250ms"
  // is 0.25 seconds. A rectangle given three numbers gets a height of 0 without a message. 1e40 is
  // beyond the largest float, about 3.4e38, and so becomes infinite.
  const Case cases[] = {
      {"LVLayer", "bounds", "0 0 100 50", [](BQTypeRef o) { return rect(LVBQLayerGetBounds(as_layer(o))); },
       "0 0 100 50", ""},
      {"LVLayer", "bounds", "1 2 3", [](BQTypeRef o) { return rect(LVBQLayerGetBounds(as_layer(o))); }, "1 2 3 0", ""},
      {"LVLayer", "contentsRect", " 0 0 0.5 0.5 ",
       [](BQTypeRef o) { return rect(LVBQLayerGetContentsRect(as_layer(o))); }, "0 0 0.5 0.5", ""},
      {"LVLayer", "position", "1in 2",
       [](BQTypeRef o) { return numbers({LVBQLayerGetPosition(as_layer(o)).x, LVBQLayerGetPosition(as_layer(o)).y}); },
       "72 2", ""},
      {"LVLayer", "anchorPoint", "0.5 1 x",
       [](BQTypeRef o) {
         return numbers({LVBQLayerGetAnchorPoint(as_layer(o)).x, LVBQLayerGetAnchorPoint(as_layer(o)).y});
       },
       "0.5 1", "LVML warning:1: Ignoring trailing characters: x\n"},
      {"LVLayer", "shadowOffset", "3 -3",
       [](BQTypeRef o) {
         const DXSize s = LVBQLayerGetShadowOffset(as_layer(o));
         return numbers({s.width, s.height});
       },
       "3 -3", ""},
      {"LVLayer", "opacity", "50%", [](BQTypeRef o) { return numbers({LVBQLayerGetOpacity(as_layer(o))}); }, "0.5",
       ""},
      // Past the range of its float: infinite, as from a number object.
      {"LVLayer", "opacity", "1e40", [](BQTypeRef o) { return numbers({LVBQLayerGetOpacity(as_layer(o))}); }, "inf",
       ""},
      {"LVLayer", "cornerRadius", "5 px", [](BQTypeRef o) { return numbers({LVBQLayerGetCornerRadius(as_layer(o))}); },
       "5", "LVML warning:1: Ignoring trailing characters: px\n"},
      {"LVLayer", "zPosition", "1:02:03", [](BQTypeRef o) { return numbers({LVBQLayerGetZPosition(as_layer(o))}); },
       "3723", ""},
      {"LVBasicAnimation", "duration", "250ms",
       [](BQTypeRef o) { return numbers({LVBQAnimationGetDuration(as_animation(o))}); }, "0.25", ""},
      {"LVBasicAnimation", "frameInterval", "0.1",
       [](BQTypeRef o) { return numbers({LVBQAnimationGetFrameInterval(as_animation(o))}); }, "0.1000000015", ""},
      {"LVBasicAnimation", "speed", "-2", [](BQTypeRef o) { return numbers({LVBQAnimationGetSpeed(as_animation(o))}); },
       "-2", ""},
  };
  for (const Case& c : cases) {
    const std::string type = c.type, key = c.key, text = c.text;
    // The same text is read once as an attribute and once as a child element, by two separate
    // parsers.
    Parsed attribute("<lvml><" + type + " " + key + "=\"" + text + "\"/></lvml>");
    Parsed element("<lvml><" + type + "><" + key + ">" + text + "</" + key + "></" + type + "></lvml>");
    SCOPED_TRACE(key + "=\"" + text + "\"");
    ASSERT_TRUE(attribute.result && element.result);
    EXPECT_EQ(c.get(attribute.result), c.get(element.result));
    EXPECT_EQ(attribute.log, element.log);
    // The two forms were compared with each other above; the fixed value and log also catch the
    // case where both are wrong in the same way.
    EXPECT_EQ(c.get(attribute.result), c.value);
    EXPECT_EQ(attribute.log, c.log);
  }
}

// Names are interned once per parser: many distinct names, each seen
// again after the table of names has grown, keep their own keys.
TEST(MarkupCReader, ManyNamesKeepTheirKeys) {
  std::string document = "<lvml><MRArray>", expected = "[";
  for (int pass = 0; pass < 2; ++pass) {
    document += "<MRDictionary>";
    std::vector<std::string> entries;
    for (int i = 0; i < 300; ++i) {
      // The second pass uses the same 300 names with values raised by 1000, so key7 is 7 in the
      // first dictionary and 1007 in the second. A name mixed up with another would show as a
      // wrong pair.
      const std::string key = "key" + std::to_string(i), value = std::to_string(i + 1000 * pass);
      document += "<" + key + "><integer>" + value + "</integer></" + key + ">";
      entries.push_back(key + ": " + value);
    }
    document += "</MRDictionary>";
    // The entries are sorted as text, to match the order in the description compared below.
    // "key10: 10" comes before "key1: 1", because a digit sorts before the colon.
    std::sort(entries.begin(), entries.end());
    expected += pass ? "}, {" : "{";
    for (size_t i = 0; i < entries.size(); ++i) expected += (i ? ", " : "") + entries[i];
  }
  Parsed p(document + "</MRArray></lvml>");
  EXPECT_EQ(p.log, "");
  EXPECT_EQ(describe(p.result), expected + "}]");
}

TEST(MarkupCReader, ReferencesToEnclosingAndLaterObjects) {
  // The child refers to its enclosing layer, recorded when it started.
  Parsed p(
      "<lvml><LVLayer id=\"top\" bounds=\"0 0 100 50\"><extra><MRArray><o object=\"top\"/></MRArray></extra>"
      "<p key=\"mask\" object=\"later\"/><mask id=\"later\"/></LVLayer></lvml>");
  ASSERT_TRUE(p.layer());
  // The unknown property is logged by the number of its atom, so the expected text interns the
  // same name to obtain it.
  EXPECT_EQ(p.log, "LVML warning:1: Unknown layer property: " + std::to_string(LVInternAtomWithCString("extra", true)) +
                       "\nLVML error:1: Unknown object id: `later'\n");
  // The mask is the object from the later element: the failed reference neither set something else
  // nor blocked it.
  EXPECT_EQ(LVBQLayerGetMask(p.layer()), object_named(p.parser, "later"));
  // The enclosing layer found by its id is the very object that becomes the result.
  EXPECT_EQ(object_named(p.parser, "top"), p.result);
}

TEST(MarkupCReader, TypesOfProperties) {
  // An integer passes where a real is needed but a bool does not, and a subclass of the layer
  // passes as a mask but an animation does not. An element with no value draws a warning, not an
  // error.
  const struct {
    const char* document;
    const char* log;
  } cases[] = {
      {"<LVLayer><opacity type=\"integer\">1</opacity></LVLayer>", ""},
      {"<LVLayer><opacity type=\"bool\">1</opacity></LVLayer>", "LVML error:1: Invalid type `bool' (need `real')\n"},
      {"<LVLayer><bounds type=\"DXPoint\">1 2</bounds></LVLayer>", ""},
      {"<LVLayer><compositingFilter type=\"LVFilter\" filter=\"multiply\"/></LVLayer>", ""},
      {"<LVLayer><contents><string>x</string></contents></LVLayer>", ""},
      {"<LVLayer><mask type=\"LVTransformLayer\"/></LVLayer>", ""},
      {"<LVLayer><mask type=\"LVBasicAnimation\"/></LVLayer>",
       "LVML error:1: Invalid type `LVBasicAnimation' (need `LVLayer')\n"},
      {"<LVLayer><contents/></LVLayer>", "LVML warning:1: Undefined property value for key `contents'\n"},
  };
  for (const auto& c : cases) {
    Parsed p(std::string("<lvml>") + c.document + "</lvml>");
    // A property that is turned down costs only that property; the layer itself is still made.
    EXPECT_TRUE(p.layer()) << c.document;
    EXPECT_EQ(p.log, c.log) << c.document;
  }
  Parsed animation(
      "<lvml><LVLayer><animations><fade><LVBasicAnimation keyPath=\"opacity\" duration=\"250ms\">"
      "<fromValue><real>0</real></fromValue><toValue><real>1</real></toValue>"
      "<timingFunction>easeIn</timingFunction><path>0 0 m 10 0 l</path></LVBasicAnimation></fade>"
      "<other><real>1</real></other></animations></LVLayer></lvml>");
  ASSERT_TRUE(animation.layer());
  // The empty log covers the entry "other" too, which is a number among the animations and draws
  // no message.
  EXPECT_EQ(animation.log, "");
}

TEST(MarkupCReader, AnimationsAndFilters) {
  // The root is an array, so the two objects are given ids and fetched by them.
  Parsed p(
      "<lvml><MRArray>"
      "<LVKeyframeAnimation id=\"k\" keyPath=\"position\" duration=\"1:30\" repeatCount=\"2\" autoreverses=\"true\">"
      "<values><DXPoint>0 0</DXPoint><DXPoint>10 10</DXPoint></values>"
      "<timingFunction>0.25 0.1 0.25 1</timingFunction><valueFunction name=\"rotateZ\"/></LVKeyframeAnimation>"
      "<LVFilter id=\"f\" filter=\"gaussianBlur\" inputRadius=\"3\" inputColor=\"1 0 0\"/>"
      "</MRArray></lvml>");
  EXPECT_EQ(p.log, "");
  auto* animation = static_cast<LVBQAnimationRef>(const_cast<void*>(object_named(p.parser, "k")));
  ASSERT_EQ(BQGetTypeID(animation), LVBQAnimationGetTypeID());
  // "1:30" is read as minutes and seconds: 60 + 30 = 90.
  EXPECT_EQ(LVBQAnimationGetDuration(animation), 90);
  EXPECT_EQ(LVBQAnimationGetRepeatCount(animation), 2);
  EXPECT_TRUE(LVBQAnimationGetAutoreverses(animation));
  EXPECT_EQ(describe(LVBQAnimationGetValues(animation)), "[vector(0 0), vector(10 10)]");
  // The control points pass through floats: 0.25 and 1 are exact, while 0.1 shows as 0.1000000015.
  EXPECT_EQ(describe(LVBQAnimationGetTimingFunction(animation)), "timing(0.25 0.1000000015 0.25 1)");
  EXPECT_EQ(describe(LVBQAnimationGetValueFunction(animation)), "function(rotateZ)");
  // A name gives the shared function itself.
  Parsed shared("<lvml><LVMediaTimingFunction> easeIn </LVMediaTimingFunction></lvml>");
  // The comparison is by address, so an equal but separate function would fail. The blanks around
  // the name in the document do not matter.
  EXPECT_EQ(shared.result, LVBQTimingFunctionGetFunctionWithName(kLVBQTimingFunctionEaseIn));
  auto* filter = static_cast<LVBQFilterRef>(const_cast<void*>(object_named(p.parser, "f")));
  Owned radius(str("inputRadius")), color(str("inputColor"));
  EXPECT_EQ(describe(LVBQilterGetValue(filter, radius.as<BQStringRef>())), "3");
  EXPECT_EQ(describe(LVBQilterGetValue(filter, color.as<BQStringRef>())), "color(1 0 0 1)");
}

TEST(MarkupCReader, ErrorsAreKeptPerChunk) {
  // The parser is used directly because the test needs several parse calls on one parser, with the
  // error looked at between them.
  LVBQLVMLParserRef parser = LVBQLVMLParserCreate();
  testing::internal::CaptureStderr();
  const std::string first = "<foo/>";
  EXPECT_FALSE(LVBQLVMLParserParseBytes(parser, reinterpret_cast<const uint8_t*>(first.data()), first.size()));
  BQErrorRef error = LVBQLVMLParserGetError(parser);
  ASSERT_TRUE(error);
  EXPECT_EQ(describe(BQErrorGetDomain(error)), "\"LVML\"");
  EXPECT_EQ(BQErrorGetCode(error), 1);
  // The user info comes from a Copy function and must be released, which Owned does; the error
  // itself is borrowed from the parser.
  Owned info(BQErrorCopyUserInfo(error));
  Owned key(str("message"));
  EXPECT_EQ(describe(BQDictionaryGetValue(info.as<BQDictionaryRef>(), key.object)), "\"Root element must be `lvml'\"");
  EXPECT_EQ(LVBQLVMLParserGetResult(parser), nullptr);

  // An error only in the first of two chunks: false, then true.
  const std::string a = "<lvml><script/><real>", b = "5</real></lvml>";
  EXPECT_FALSE(LVBQLVMLParserParseBytes(parser, reinterpret_cast<const uint8_t*>(a.data()), a.size()));
  EXPECT_TRUE(LVBQLVMLParserParseBytes(parser, reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  // The error of the first chunk is gone after the second. A caller feeding chunks has to look at
  // each return value, as the last one does not speak for those before it.
  EXPECT_EQ(LVBQLVMLParserGetError(parser), nullptr);
  EXPECT_EQ(describe(LVBQLVMLParserGetResult(parser)), "5");
  // The text is not needed; the call ends the capture so that a later test can start one.
  testing::internal::GetCapturedStderr();
  BQRelease(parser);
}

TEST(MarkupCReader, StringsAndFiles) {
  LVBQLVMLParserRef parser = LVBQLVMLParserCreate();
  // A string held as UTF-16 goes to the parser in pieces.
  std::u16string units = u"<lvml><string>";
  // Each round adds one unit for the accented letter and a surrogate pair for the other character:
  // 3 units, 9000 in all. The mix of widths means that a piece may end in the middle of a pair.
  for (int i = 0; i < 3000; ++i) units += u"\u00e9\U0001F600";
  units += u"</string></lvml>";
  // The length is counted in 16-bit units, not in bytes or characters.
  Owned wide(BQStringCreateWithCharacters(reinterpret_cast<const uint16_t*>(units.data()), BQIndex(units.size())));
  EXPECT_TRUE(LVBQLVMLParserParseString(parser, wide.as<BQStringRef>()));
  auto* text = static_cast<BQStringRef>(LVBQLVMLParserGetResult(parser));
  ASSERT_EQ(BQGetTypeID(text), BQStringGetTypeID());
  EXPECT_EQ(BQStringGetLength(text), 9000);
  // The last unit is the low half of the final pair (U+1F600 is D83D DE00), so the end of the
  // string arrived whole.
  EXPECT_EQ(BQStringGetCharacterAtIndex(text, 8999), 0xDE00);

  char folder[] = "/tmp/markup-files-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string path = std::string(folder) + "/doc.lvml";
  // The stream is a temporary, destroyed at the end of the statement, so the file is written and
  // closed before the parser opens it.
  std::ofstream(path) << "<lvml><MRURL>sibling.txt</MRURL></lvml>";
  Owned p(str(path.c_str()));
  Owned url(BQURLCreateWithFileSystemPath(p.as<BQStringRef>(), false));
  EXPECT_TRUE(LVBQLVMLParserParseContentsOfURL(parser, url.as<BQURLRef>()));
  // The relative URL is resolved against the file being read: its last part, doc.lvml, gives way
  // to sibling.txt.
  EXPECT_EQ(describe(LVBQLVMLParserGetResult(parser)), "url(file://" + std::string(folder) + "/sibling.txt)");
  // The base used while reading the file must not remain set on the parser for later documents.
  EXPECT_EQ(LVBQLVMLParserGetBaseURL(parser), nullptr);
  std::remove(path.c_str());
  rmdir(folder);
  BQRelease(parser);
}

TEST(MarkupCReader, PathsAndTransforms) {
  Parsed triangle("<lvml><DXPath>0 0 m 10 0 l 10 10 l h</DXPath></lvml>");
  auto* path = bq::as<DXPath>(triangle.result);
  ASSERT_TRUE(path);
  Ref<DXPath> expected = DXPathCreateMutable();
  DXPathMoveToPoint(expected.get(), nullptr, 0, 0);
  DXPathAddLineToPoint(expected.get(), nullptr, 10, 0);
  DXPathAddLineToPoint(expected.get(), nullptr, 10, 10);
  DXPathCloseSubpath(expected.get());
  // The paths are compared element by element and not by address, as the parsed one is a separate
  // object.
  EXPECT_TRUE(DXPathEqualToPath(path, expected.get()));

  Parsed rect("<lvml><DXPath>0 0 10 10 re 20 20 m</DXPath></lvml>");
  Ref<DXPath> expected_rect = DXPathCreateMutable();
  DXPathAddRect(expected_rect.get(), nullptr, DXRect{{0, 0}, {10, 10}});
  DXPathMoveToPoint(expected_rect.get(), nullptr, 20, 20);
  EXPECT_TRUE(DXPathEqualToPath(bq::as<DXPath>(rect.result), expected_rect.get()));

  // In this notation operands come before their operator. Seven numbers in a row are too many at
  // once, "c" gets four of the six it needs, "r" is no operator, and "h" takes none. An "h" on an
  // empty path is accepted without a message.
  const struct {
    const char* text;
    const char* log;
  } failing[] = {
      {"1 2 3 4 5 6 7", "LVML error:1: Invalid number of numeric values in path: 1 2 3 4 5 6 7\n"},
      {"0 0 10 10 c", "LVML error:1: Invalid number of arguments to 'c' path operator: 0 0 10 10 c\n"},
      {"1 2 r", "LVML error:1: Invalid path operator: 1 2 r\n"},
      {"h", ""},
      {"1 h", "LVML error:1: Invalid number of arguments to 'h' path operator: 1 h\n"},
  };
  for (const auto& f : failing) {
    Parsed p(std::string("<lvml><DXPath>") + f.text + "</DXPath></lvml>");
    // An error in the text still leaves a path object as the result, so the failure is seen in the
    // log and not as a null.
    EXPECT_TRUE(bq::as<DXPath>(p.result)) << f.text;
    EXPECT_EQ(p.log, f.log) << f.text;
  }

  // Sixteen matrix values after a translation discard it.
  Parsed matrix("<lvml><LVTransform3D>translate(5) matrix(2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1)</LVTransform3D></lvml>");
  // The thirteenth value, where the 5 of the translation would stand, is 0.
  EXPECT_EQ(describe(matrix.result), "vector(2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1)");
  Parsed scale("<lvml><LVTransform3D>scale(2) skewX(0)</LVTransform3D></lvml>");
  // A single argument scales all three axes, as the third 2 on the diagonal shows; the skew by 0
  // changes nothing.
  EXPECT_EQ(describe(scale.result), "vector(2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1)");
  Parsed perspective("<lvml><LVTransform3D>perspective(500); shearXY(0.5)</LVTransform3D></lvml>");
  // The perspective gives -1/500 = -0.002 as the twelfth value and the shear gives 0.5 as the
  // fifth. The semicolon between the two functions is accepted.
  EXPECT_EQ(describe(perspective.result), "vector(1 0 0 0 0.5 1 0 0 0 0 1 -0.002 0 0 0 1)");
}

}  // namespace

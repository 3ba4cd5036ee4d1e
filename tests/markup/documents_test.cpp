// The table of documents: each read whole and in two chunks at several
// split points gives the same result and the same standard-error lines.
#include <gtest/gtest.h>

#include <string>

#include "tests/markup/markup_test_support.h"

namespace {

using namespace markup_test;

// Feeds small LVML documents to the test reader and compares the printed value and the logged
// messages with a table. One loop takes each row through read, first whole and then cut in two at
// four offsets, and holds all five readings to the same expected texts. A cut can fall inside a
// tag, an entity or a number, so parser state lost between chunks shows up as a changed result or
// log. A new row in the table needs no further code.
const std::string kNs = "xmlns=\"http://www.tessary.org/Lumavis/1.0\"";

struct Case {
  std::string document;
  // The value as text: `(none)` when the document gives no value, strings in quotes, and numbers
  // with up to ten significant digits, which is why a control point of 0.42, held as a float,
  // appears as 0.4199999869. A DXRect shows its corners and not its size: `1 2 3 4` becomes `1 2 4
  // 6`, from 1 + 3 and 2 + 4.
  std::string result;
  // The whole of the expected messages, in the order they are reported, each ending in a line
  // break; "" means silence. A message does not imply a missing value: `5 px` warns about `px` and
  // still gives 5, while a colour with two components reports an error and gives none.
  std::string log;
};

// Worked values: 1:02:03 is 3600 + 120 + 3 = 3723; 50% opacity on an alpha of 0.5 gives 0.25; of
// two values under the root the last is the result. References look backwards: `b` used before its
// element is unknown and leaves the array at [1], while `a` defined first gives [1, 1]. The array
// is built at start-up from kNs, so kNs must stay defined above it, since initialisation within a
// source file follows definition order.
const Case kCases[] = {
    // Numbers, units and clock values.
    {"<lvml><real>1:02:03</real></lvml>", "3723", ""},
    {"<lvml><real>1:30</real></lvml>", "90", ""},
    {"<lvml><real>250ms</real></lvml>", "0.25", ""},
    {"<lvml><real>2min</real></lvml>", "120", ""},
    {"<lvml><real>1h</real></lvml>", "3600", ""},
    {"<lvml><real>100grad</real></lvml>", "1.570796327", ""},
    {"<lvml><real>90deg</real></lvml>", "1.570796327", ""},
    {"<lvml><real>2in</real></lvml>", "144", ""},
    {"<lvml><real>1cm</real></lvml>", "28.346456", ""},
    {"<lvml><real>50%</real></lvml>", "0.5", ""},
    {"<lvml><real>5 px</real></lvml>", "5", "LVML warning:1: Ignoring trailing characters: px\n"},
    {"<lvml><integer>12abc</integer></lvml>", "12", "LVML warning:1: Ignoring trailing characters: abc\n"},
    {"<lvml><integer>0x10</integer></lvml>", "0", "LVML warning:1: Ignoring trailing characters: x10\n"},
    {"<lvml><bool>yes</bool></lvml>", "false", ""},
    {"<lvml><bool>2</bool></lvml>", "true", ""},
    {"<lvml><bool> false </bool></lvml>", "false", ""},
    {"<lvml><null/></lvml>", "null", ""},
    {"<lvml><string> a b </string></lvml>", "\" a b \"", ""},
    {"<lvml><MRString>x</MRString></lvml>", "\"x\"", ""},
    // The document's shape.
    {"<foo/>", "(none)", "LVML error:1: Root element must be `lvml'\n"},
    {"<lvml><real>1</real><real>2</real></lvml>", "2", ""},
    {"<lvml " + kNs + "><real>4</real></lvml>", "4", ""},
    {"<lvml><x:real xmlns:x=\"urn:other\">1</x:real><real>2</real></lvml>", "2",
     "LVML error:1: Unknown namespace URI: urn:other\n"},
    {"<lvml><foo/></lvml>", "(none)",
     "LVML error:1: No such class `foo'\nLVML error:1: Unknown value element `foo'\n"
     "LVML error:1: `o' element must have `type' attribute\n"},
    {"<lvml><o/></lvml>", "(none)", "LVML error:1: `o' element must have `type' attribute\n"},
    {"<lvml><o type=\"real\">7</o></lvml>", "7", ""},
    {"<lvml><script>run()</script><real>1</real></lvml>", "1", "LVML error:1: <script> element not supported\n"},
    {"<lvml><MRArray><real>1</real><real><b/>2</real></MRArray></lvml>", "[1, 2]", ""},
    {"<lvml><real value=\"2\">3</real></lvml>", "2", ""},
    {"<lvml>\n<real>1</real>\n<real>x<![CDATA[y]]></real>\n</lvml>", "0",
     "LVML warning:3: Ignoring trailing characters: xy\n"},
    // Ids and references.
    {"<lvml><MRArray><real id=\"a\">1</real><o object=\"a\"/></MRArray></lvml>", "[1, 1]", ""},
    {"<lvml><MRArray><o object=\"b\"/><real id=\"b\">1</real></MRArray></lvml>", "[1]",
     "LVML error:1: Unknown object id: `b'\n"},
    {"<lvml><MRDictionary><p key=\"k\" object=\"a\"/><a id=\"a\" type=\"real\">1</a></MRDictionary></lvml>",
     "{a: 1}", "LVML error:1: Unknown object id: `a'\n"},
    {"<lvml><MRArray><string id=\"s\">x</string><o object=\"s\"><real>1</real></o></MRArray></lvml>",
     "[\"x\", \"x\"]", "LVML error:1: Ignoring element `real'\n"},
    // Object elements and their properties.
    {"<lvml><MRDictionary><p key=\"a\"><real>1</real></p><b><string>t</string></b></MRDictionary></lvml>",
     "{a: 1, b: \"t\"}", ""},
    {"<lvml><MRDictionary><p type=\"real\">1</p></MRDictionary></lvml>", "{}",
     "LVML error:1: `p' element must have `key' attribute\n"},
    {"<lvml><MRDictionary><k value=\"1\"/></MRDictionary></lvml>", "{}",
     "LVML warning:1: Undefined property value for key `k'\n"},
    {"<lvml><MRDictionary><k type=\"real\" value=\"1\"/></MRDictionary></lvml>", "{k: 1}", ""},
    {"<lvml><MRDictionary k=\"1\"/></lvml>", "{}", "LVML warning:1: Ignoring untyped attribute `k'\n"},
    {"<lvml><LVLayer><opacity type=\"bool\">1</opacity></LVLayer></lvml>", "layer(0 0 0 0, 0 sublayers)",
     "LVML error:1: Invalid type `bool' (need `real')\n"},
    {"<lvml><LVLayer><opacity type=\"nothing\">1</opacity></LVLayer></lvml>", "layer(0 0 0 0, 0 sublayers)",
     "LVML error:1: No such class `nothing'\nLVML error:1: Unknown type `nothing'\n"},
    {"<lvml><LVLayer bounds=\"0 0 100 50\"/></lvml>", "layer(0 0 100 50, 0 sublayers)", ""},
    {"<lvml><LVLayer anchorPointZ=\"2\"/></lvml>", "layer(0 0 0 0, 0 sublayers)",
     "LVML warning:1: Unknown layer property: 11\n"},
    {"<lvml><LVLayer><sublayers><LVLayer/><LVLayer bounds=\"1 2 3 4\"/></sublayers></LVLayer></lvml>",
     "layer(0 0 0 0, 2 sublayers)", ""},
    // Leaf values of the C-object reader.
    {"<lvml><DXPoint>10 20</DXPoint></lvml>", "vector(10 20)", ""},
    {"<lvml><DXPoint>10, 20</DXPoint></lvml>", "vector(10 0)", "LVML warning:1: Ignoring trailing characters: , 20\n"},
    {"<lvml><DXSize>1in 2pt</DXSize></lvml>", "vector(72 2)", ""},
    {"<lvml><DXRect>1 2 3 4</DXRect></lvml>", "vector(1 2 4 6)", ""},
    {"<lvml><DXColor>red</DXColor></lvml>", "color(1 0 0 1)", ""},
    {"<lvml><DXColor>#f00</DXColor></lvml>", "color(1 0 0 1)", ""},
    {"<lvml><DXColor>#ff0000</DXColor></lvml>", "color(1 0 0 1)", ""},
    {"<lvml><DXColor opacity=\"50%\">red</DXColor></lvml>", "color(1 0 0 0.5)", ""},
    {"<lvml><DXColor>1 0 0</DXColor></lvml>", "color(1 0 0 1)", ""},
    {"<lvml><DXColor>1 0 0 0.5</DXColor></lvml>", "color(1 0 0 0.5)", ""},
    {"<lvml><DXColor opacity=\"50%\">1 0 0 0.5</DXColor></lvml>", "color(1 0 0 0.25)", ""},
    {"<lvml><DXColor colorspace=\"GenericGray\">0.5</DXColor></lvml>", "color(0.5 1)", ""},
    {"<lvml><DXColor>1 0</DXColor></lvml>", "(none)", "LVML error:1: Incorrect number of color components (need 3)\n"},
    {"<lvml><DXColor colorspace=\"Nope\">1 0 0</DXColor></lvml>", "(none)",
     "LVML error:1: Unable to create colorspace: Nope\nLVML warning:1: Ignoring trailing characters: 1 0 0\n"},
    {"<lvml><DXColor src=\"a.png\"/></lvml>", "(none)", "LVML error:1: Failed to open image\n"},
    {"<lvml><DXImage/></lvml>", "(none)", ""},
    {"<lvml><DXImage src=\"a.png\"/></lvml>", "(none)", "LVML error:1: Failed to load image\n"},
    {"<lvml><DXPDFDocument/></lvml>", "(none)", "LVML error:1: pdfDocument element must specify src attribute\n"},
    {"<lvml><DXPDFDocument src=\"a.pdf\"/></lvml>", "(none)", "LVML error:1: Unable to open pdf document\n"},
    {"<lvml><DXFont>No Such Font Anywhere</DXFont></lvml>", "(none)",
     "LVML warning:1: cannot create font from name: No Such Font Anywhere\n"},
    {"<lvml><MRURL>http://example.com/a</MRURL></lvml>", "url(http://example.com/a)", ""},
    {"<lvml><LVMediaTimingFunction>easeIn</LVMediaTimingFunction></lvml>", "timing(0.4199999869 0 1 1)", ""},
    {"<lvml><LVMediaTimingFunction>0.25 0.1 0.25 1</LVMediaTimingFunction></lvml>",
     "timing(0.25 0.1000000015 0.25 1)", ""},
    {"<lvml><LVMediaTimingFunction></LVMediaTimingFunction></lvml>", "timing(0 0 0 0)", ""},
    {"<lvml><LVMediaTimingFunction>bounce</LVMediaTimingFunction></lvml>", "(none)",
     "LVML error:1: Unknown timing function: bounce\n"},
    {"<lvml><LVValueFunction name=\"rotateZ\"/></lvml>", "function(rotateZ)", ""},
    {"<lvml><LVValueFunction name=\"spin\"/></lvml>", "(none)", "LVML error:1: Unknown value function: spin\n"},
    {"<lvml><LVFilter filter=\"blur\" inputRadius=\"3\"/></lvml>", "filter(blur)", ""},
    {"<lvml><LVTransform3D>translate(1, 2, 3)</LVTransform3D></lvml>",
     "vector(1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1)", ""},
    {"<lvml><LVTransform3D>rotate(1, 2, 3)</LVTransform3D></lvml>", "vector(1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)",
     "LVML error:1: Invalid transform: rotate(1, 2, 3) (position 15)\n"},
    // Entities.
    {"<!DOCTYPE lvml [<!ENTITY e \"hello\">]><lvml><string>&e; &amp; &lt;&gt;&quot;&apos;</string></lvml>",
     "\"hello & <>\"'\"", ""},
    {"<!DOCTYPE lvml [<!ENTITY e \"hello\">]><lvml><string value=\"&e;!&amp;\"/></lvml>", "\"hello!&\"", ""},
    {"<!DOCTYPE lvml [<!ENTITY e \"<real>6</real>\">]><lvml>&e;</lvml>", "6", ""},
};

TEST(MarkupDocuments, WholeAndInTwoChunks) {
  // The checks in the loop are EXPECT and not ASSERT, so one failing row does not hide the rows
  // after it.
  for (const Case& c : kCases) {
    const Reading whole = read(c.document);
    EXPECT_EQ(whole.result, c.result) << c.document;
    // Compared in full, so an extra, missing or reordered message fails the row even when the
    // value is right.
    EXPECT_EQ(whole.log, c.log) << c.document;
    // `<lvml><o/></lvml>` has 17 characters and is split at 1, 5, 8 and 16. size_t(1) keeps the
    // list to one type, which a braced range needs. Documents must not be empty, or size() - 1
    // would wrap round to a huge offset; the shortest here, `<foo/>`, gives 1, 2, 3 and 5.
    for (size_t split : {size_t(1), c.document.size() / 3, c.document.size() / 2, c.document.size() - 1}) {
      const Reading parts = read(c.document, split);
      // The split is printed because the same document is tried at several offsets.
      EXPECT_EQ(parts.result, c.result) << c.document << " split at " << split;
      EXPECT_EQ(parts.log, c.log) << c.document << " split at " << split;
    }
  }
}

}  // namespace

// The object reader: class hooks, declared types, scripts through the
// delegate, hostile documents, and trees written by the writer read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/animation/property_animation.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "markup/lvml_parser.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "tests/markup/object_test_support.h"
#include "toolkit/color.h"

// A class without any hook, one whose start hook raises, and one that
// takes properties by key-value coding.
class ReaderTestPlain : public MRObject {
  MR_DECLARE_CLASS(ReaderTestPlain, MRObject)
};
class ReaderTestRaising : public MRObject {
  MR_DECLARE_CLASS(ReaderTestRaising, MRObject)
};

// A delegate that records scripts and answers script values.
class ReaderTestDelegate : public MRObject {
  MR_DECLARE_CLASS(ReaderTestDelegate, MRObject)

 public:
  std::vector<std::string> scripts;
  std::vector<std::string> urls;
  std::vector<long> lines;
};

namespace {

// A null object, or one that is not a string, gives "<nil>", so a wrong value fails the comparison
// with readable text instead of dereferencing null.
std::string text(MRObject* o) {
  auto* s = dynamic_cast<MRString*>(o);
  return s ? s->utf8() : std::string("<nil>");
}

// Serves both delegate methods. It appends one entry to each of the three vectors, so the same
// index in scripts, urls and lines describes the same call. The cast relies on the methods being
// installed on ReaderTestDelegate alone.
void record(MRObject* self, MRObject* script, MRObject* url, long line) {
  auto* d = static_cast<ReaderTestDelegate*>(self);
  d->scripts.push_back(text(script));
  auto* u = dynamic_cast<MRURL*>(url);
  // A null URL still adds an entry, which keeps urls in step with the other two vectors.
  d->urls.push_back(u ? u->absoluteString()->utf8() : std::string("<nil>"));
  d->lines.push_back(line);
}

}  // namespace

MR_DEFINE_CLASS(ReaderTestPlain, MRObject)
MR_DEFINE_CLASS(ReaderTestRaising, MRObject, [](MRClass* cls) {
  // The hook goes on the metaclass because it is a class method: the receiver is the class itself,
  // not an instance. The unary plus turns the lambda into a plain function pointer, so it must not
  // capture anything.
  cls->metaclass()->addMethod(MR_SELECTOR("LVMLParserStartElement:"), +[](MRObject*, MRSelector, MRObject*) {
    MRException::raise("MRInvalidArgumentException", "refused by the hook");
  });
})
MR_DEFINE_CLASS(ReaderTestDelegate, MRObject, [](MRClass* cls) {
  // The form for a script that only runs. It returns nothing, so a <script> element adds no value
  // to the container around it.
  cls->addMethod(MR_SELECTOR("LVMLParser:evaluateScriptElement:sourceURL:lineNumber:"),
                 +[](MRObject* self, MRSelector, MRObject*, MRObject* script, MRObject* url, long line) {
                   record(self, script, url, line);
                 });
  // The form for a script that stands for a value. Unlike the method above it returns an object,
  // which the reader puts where the element stood.
  cls->addMethod(MR_SELECTOR("LVMLParser:evaluateScriptValue:sourceURL:lineNumber:"),
                 +[](MRObject* self, MRSelector, MRObject*, MRObject* script, MRObject* url, long line) -> MRObject* {
                   record(self, script, url, line);
                   // The answer is 2 whatever the script says; nothing is evaluated. leak() gives
                   // up the Ref's ownership and autorelease() hands it to the pool, so the number
                   // outlives this call but needs a pool in the calling test.
                   return MRNumber::numberWithInt(2).leak()->autorelease();
                 });
})

namespace {

const std::string kNs = "xmlns=\"http://www.tessary.org/Lumavis/1.0\"";

// The value is held by a Ref because the parser that made it is local to read() and is gone when
// the test looks at the result.
struct Read {
  Ref<MRObject> value;
  std::string log;
  bool ok;
};

// Each call makes its own parser, so no state passes from one document to the next. Standard error
// is captured only around the parse, and the capture is ended in the return statement; code added
// between the two must not return early, or the capture stays open.
Read read(const std::string& document, MRObject* delegate = nullptr) {
  Ref<LVMLParser> parser = LVMLParser::parser();
  parser->setDelegate(delegate);
  testing::internal::CaptureStderr();
  const bool ok = parser->parseString(MRString::stringWithUTF8String(document.c_str()).get());
  Ref<MRObject> value(parser->result());
  return {value, testing::internal::GetCapturedStderr(), ok};
}

TEST(ObjectReader, Messages) {
  MRAutoreleasePool pool;
  // The documents below name these two classes only as text, so their records are asked for before
  // the first document is read.
  ReaderTestPlain::classRecord();
  ReaderTestRaising::classRecord();
  struct Case {
    const char* what;
    std::string document;
    std::string log;
  } cases[] = {
      {"a class without hooks gives no value", "<lvml><LVLayer><p key=\"name\"><ReaderTestPlain/></p></LVLayer></lvml>",
       "LVML warning:1: Undefined property value for key `name'\n"},
      {"no such class", "<lvml><NoSuchClassAnywhere/></lvml>",
       "LVML error:1: No such class `NoSuchClassAnywhere'\n"
       "LVML error:1: Unknown value element `NoSuchClassAnywhere'\n"
       "LVML error:1: `o' element must have `type' attribute\n"},
      {"a raising hook is a document error", "<lvml><ReaderTestRaising/></lvml>",
       "LVML error:1: MRInvalidArgumentException: refused by the hook\n"},
      {"an empty script", "<lvml><script/></lvml>", "LVML error:1: Null <script> contents\n"},
      {"a script without a delegate", "<lvml><script>go()</script></lvml>",
       "LVML error:1: Delegate does not support <script>.\n"},
      {"a script value without a delegate", "<lvml><script>1+1</script></lvml>",
       "LVML error:1: Delegate does not support <script>.\n"},
      {"filters only by registry name", "<lvml><JXFilter filter=\"JXFilter\"/></lvml>",
       "LVML error:1: Unable to create filter: JXFilter\n"},
      {"a layer filter needs its type", "<lvml><LVFilter/></lvml>",
       "LVML error:1: LVFilter requires `filter' attribute\n"},
  };
  for (const Case& c : cases) {
    Read r = read(c.document);
    EXPECT_EQ(r.log, c.log) << c.what;
  }
}

TEST(ObjectReader, LayerElementsAndDeclaredTypes) {
  MRAutoreleasePool pool;
  // One layer takes its properties in several ways: as attributes, as child elements with a
  // declared type, and as a child with a value but no type (transform). Arrays and animations hold
  // nested elements.
  Read r = read("<lvml " + kNs +
                "><LVLayer opacity=\"0.5\" bounds=\"0 0 10 20\" hidden=\"1\">"
                "<position type=\"DXPoint\" value=\"3 4\"/>"
                "<zPosition type=\"integer\" value=\"7\"/>"
                "<transform value=\"rotate(90deg)\"/>"
                "<sublayers type=\"MRArray\"><LVLayer/><LVLayer><name type=\"string\">b</name></LVLayer></sublayers>"
                "<animations><fade><LVBasicAnimation keyPath=\"opacity\" duration=\"2\"/></fade></animations>"
                "</LVLayer></lvml>");
  // Checked before the values, so a conversion that only warns is caught here even if the property
  // ends up right.
  EXPECT_EQ(r.log, "");
  auto* layer = dynamic_cast<LVLayer*>(r.value.get());
  ASSERT_NE(layer, nullptr);
  EXPECT_FLOAT_EQ(layer->opacity(), 0.5f);
  // The four numbers of bounds are x, y, width and height, so "0 0 10 20" gives height 20.
  EXPECT_EQ(layer->bounds().size.height, 20);
  EXPECT_TRUE(layer->isHidden());
  EXPECT_EQ(layer->position().y, 4);
  EXPECT_EQ(layer->zPosition(), 7);
  // A rotation by 90 degrees about z puts sin 90° = 1 into m12. The tolerance allows for the
  // angle's rounding in radians. It also shows that the untyped transform element was read as a
  // transform, not kept as a string.
  EXPECT_NEAR(layer->transform().m12, 1, 1e-9);
  ASSERT_NE(layer->sublayers(), nullptr);
  ASSERT_EQ(layer->sublayers()->count(), 2u);
  EXPECT_EQ(text(static_cast<LVLayer*>(layer->sublayers()->objectAtIndex(1))->name()), "b");
  // The element name inside animations is the key, so <fade> is found under "fade".
  Ref<LVAnimation> fade = layer->animationForKey(MRSTR("fade").get());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration(), 2);
}

TEST(ObjectReader, ScriptsGoToTheDelegate) {
  MRAutoreleasePool pool;
  Ref<ReaderTestDelegate> delegate = MRMake<ReaderTestDelegate>();
  Read r = read("<lvml><MRArray>\n<o type=\"script\">1+1</o>\n<script>setUp()</script></MRArray></lvml>", delegate.get());
  EXPECT_EQ(r.log, "");
  ASSERT_EQ(delegate->scripts.size(), 2u);
  EXPECT_EQ(delegate->scripts[0], "1+1");
  EXPECT_EQ(delegate->lines[0], 2);
  auto* array = dynamic_cast<MRArray*>(r.value.get());
  ASSERT_NE(array, nullptr);
  // Two scripts reached the delegate but the array has one item, since only the value form
  // contributes. That item is the delegate's fixed 2.
  ASSERT_EQ(array->count(), 1u);
  EXPECT_EQ(static_cast<MRNumber*>(array->objectAtIndex(0))->intValue(), 2);
  EXPECT_EQ(delegate->scripts[1], "setUp()");
}

TEST(ObjectReader, ParseContentsOfURL) {
  MRAutoreleasePool pool;
  // mkstemp overwrites the X characters in place, so the name must be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/helvin-reader-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // A good value comes before the faulty element, so the null result below shows that a document
  // with an error gives nothing, not what was read up to the error.
  const std::string faulty = "<lvml><integer>1</integer><NoSuchClassAnywhere/></lvml>";
  ASSERT_EQ(write(fd, faulty.data(), faulty.size()), static_cast<ssize_t>(faulty.size()));
  close(fd);
  Ref<MRURL> url = MRURL::fileURLWithPath(path);
  testing::internal::CaptureStderr();
  Ref<MRObject> value = LVMLParser::parseContentsOfURL(url.get());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(value, nullptr);
  size_t first = log.find("Error while parsing Lumavis XML document");
  // Must stop the test on failure: with npos, first + 1 would wrap to 0 and the next search would
  // cover the whole log.
  ASSERT_NE(first, std::string::npos) << log;
  // A second search from just after the first match finds nothing, so the summary is printed once
  // per document.
  EXPECT_EQ(log.find("Error while parsing Lumavis XML document", first + 1), std::string::npos);
  unlink(path);

  Ref<LVMLParser> parser = LVMLParser::parser();
  // A file that cannot be opened gives false, yet error() stays null. A caller has to test the
  // return value; a null error alone does not mean that the document was read.
  EXPECT_FALSE(parser->parseURL(MRURL::fileURLWithPath("/nonexistent/helvin/doc.lvml").get()));
  EXPECT_EQ(parser->error(), nullptr);
  EXPECT_EQ(parser->elementValue(), nullptr);
}

// Builds a tree by hand, writes it and reads the text back with a fresh parser, so the writer and
// the reader are checked against each other. The document is added to several messages to show
// which side went wrong.
TEST(ObjectReader, WrittenTreesReadBack) {
  MRAutoreleasePool pool;
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds(DXRect{{0, 0}, {200, 100}});
  root->setOpacity(0.25f);
  root->setTransform(LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1));
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 0.5);
  root->setBackgroundColor(red.get());
  root->setName(MRSTR("two\nlines").get());
  Ref<LVLayer> child = LVLayer::layer();
  child->setPosition(DXPoint{5, 6});
  root->addSublayer(child.get());
  Ref<LVBasicAnimation> kept = LVBasicAnimation::animationWithKeyPath("opacity");
  kept->setRemovedOnCompletion(false);
  kept->setDuration(3);
  root->addAnimation_forKey(kept.get(), MRSTR("fade").get());
  Ref<MRMutableDictionary> style = MRMutableDictionary::dictionary();
  // A space cannot stand in an XML name and a colon separates a namespace prefix, so neither key
  // can be written as a plain element name.
  style->setObject(MRNumber::numberWithInt(1).get(), MRSTR("a b").get());
  style->setObject(MRNumber::numberWithInt(2).get(), MRSTR("x:y").get());
  root->setStyle(style.get());

  const std::string document = object_test::write(root.get());
  Read r = read(document);
  EXPECT_EQ(r.log, "") << document;
  auto* back = dynamic_cast<LVLayer*>(r.value.get());
  ASSERT_NE(back, nullptr) << document;
  EXPECT_EQ(back->bounds().size.width, 200);
  EXPECT_FLOAT_EQ(back->opacity(), 0.25f);
  // The matrix has gone through text, so it is compared with a tolerance; m12 is sin 90° = 1, as
  // set above.
  EXPECT_NEAR(back->transform().m12, 1, 1e-6);
  EXPECT_EQ(text(back->name()), "two\nlines");
  auto* color = dynamic_cast<DXColor*>(back->backgroundColor());
  ASSERT_NE(color, nullptr);
  double rgba[4];
  // The components are asked for in a given colour space, not taken as stored, hence the tolerance
  // of 1e-3. Index 3 is alpha, 0.5 in the colour set above.
  LV_DXColorGetRGBComponents(color, LVGetColorSpace(6), rgba);
  EXPECT_NEAR(rgba[0], 1, 1e-3);
  EXPECT_NEAR(rgba[3], 0.5, 1e-3);
  ASSERT_NE(back->sublayers(), nullptr);
  EXPECT_EQ(static_cast<LVLayer*>(back->sublayers()->objectAtIndex(0))->position().x, 5);
  Ref<LVAnimation> fade = back->animationForKey(MRSTR("fade").get());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration(), 3);
  // Keys that are no names survive as `p` elements.
  auto* s = dynamic_cast<MRDictionary*>(back->style());
  ASSERT_NE(s, nullptr) << document;
  EXPECT_NE(s->objectForKey(MRSTR("a b").get()), nullptr);
  EXPECT_NE(s->objectForKey(MRSTR("x:y").get()), nullptr);
}

TEST(ObjectReader, ReadersOnSeveralThreadsShareTheNameTable) {
  std::vector<std::thread> threads;
  std::vector<int> layers(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. layers is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([t, &layers] {
      // Each thread has a pool of its own, and each pass a parser of its own, so the threads share
      // only what the reader itself keeps for the process.
      MRAutoreleasePool pool;
      for (int i = 0; i < 50; ++i) {
        Ref<LVMLParser> parser = LVMLParser::parser();
        parser->parseString(MRSTR("<lvml><LVLayer><sublayers type=\"MRArray\"><LVLayer/></sublayers></LVLayer></lvml>").get());
        // Each thread writes only its own element of layers, so the counters need no lock. The
        // result is tested while the parser is still held.
        if (dynamic_cast<LVLayer*>(parser->result())) ++layers[t];
      }
    });
  }
  // The counts may be read only after the joins. The expectations also run here on the main
  // thread, not in the workers.
  for (auto& th : threads) th.join();
  for (int n : layers) EXPECT_EQ(n, 50);
}

}  // namespace

// The markup and archiving calls that other code makes by selector: the
// coders' float-array additions, the parser's and the writer's methods.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "markup/coding_proxies.h"
#include "markup/lvml_parser.h"
#include "markup/writer.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/data.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/number.h"
#include "platform/razador/url.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "tests/markup/object_test_support.h"

// Writes and reads float arrays through the coders' selectors.
class FloatArrayBox : public MRObject {
  MR_DECLARE_CLASS(FloatArrayBox, MRObject)

 public:
  double values[3] = {0, 0, 0};
  // Starts at -1, so the 0 expected in the last place must have been written by the decoder.
  double read[4] = {-1, -1, -1, -1};
  // Both flags start at the values the test rejects, so an initWithCoder: that does not run cannot
  // pass.
  bool found = false, missing = true;
};

MR_DEFINE_CLASS(FloatArrayBox, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) {
    auto* box = static_cast<FloatArrayBox*>(self);
    // The pointer, count and key are spelled out in exact types, since a call by selector names no
    // method declaration that would convert them.
    MRSend<void>(coder, MR_SELECTOR("LV_encodeDXFloatArray:count:forKey:"), static_cast<const double*>(box->values),
                 size_t(3), static_cast<MRObject*>(MRString::stringWithUTF8String("v").get()));
  });
  cls->addMethod(MR_SELECTOR("initWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) -> MRObject* {
    auto* box = static_cast<FloatArrayBox*>(self);
    // One more number asked for than written: it reads as 0.
    box->found = MRSend<bool>(coder, MR_SELECTOR("LV_decodeDXFloatArray:count:forKey:"), box->read, size_t(4),
                              static_cast<MRObject*>(MRString::stringWithUTF8String("v").get()));
    // A marker value, to see whether a failed decode touches the caller's buffer.
    double untouched[1] = {7};
    // Nothing was archived under "w", so this has to report false.
    box->missing = MRSend<bool>(coder, MR_SELECTOR("LV_decodeDXFloatArray:count:forKey:"), untouched, size_t(1),
                                static_cast<MRObject*>(MRString::stringWithUTF8String("w").get()));
    // Folds the second condition into the same flag: a decode that returns false but has
    // overwritten the buffer counts as a failure too.
    if (untouched[0] != 7) box->missing = true;
    return self;
  });
})

namespace {

Ref<MRString> s(const char* text) { return MRString::stringWithUTF8String(text); }

TEST(SelectorForms, FloatArraysThroughTheCoders) {
  MRAutoreleasePool pool;
  // Comes before archiving, because the box's encodeWithCoder: and initWithCoder: send the
  // float-array selectors to the coders.
  LVInstallCoderAdditions();
  Ref<FloatArrayBox> box = MRMake<FloatArrayBox>();
  // These numbers are exact in binary, even in single precision, so the values read back can be
  // compared with EXPECT_EQ.
  box->values[0] = 0.5;
  box->values[1] = -3;
  box->values[2] = 2.25;
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(box.get());
  ASSERT_NE(data, nullptr);
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses({"FloatArrayBox", "MRString"}, data.get());
  auto* b = dynamic_cast<FloatArrayBox*>(back.get());
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->found);
  EXPECT_FALSE(b->missing);
  EXPECT_EQ(b->read[0], 0.5);
  EXPECT_EQ(b->read[1], -3);
  EXPECT_EQ(b->read[2], 2.25);
  EXPECT_EQ(b->read[3], 0);
}

TEST(SelectorForms, ParserAndWriterBySelector) {
  MRAutoreleasePool pool;
  MRObject* parser = MRSend<MRObject*>(LVMLParser::classRecord(), MR_SELECTOR("parser"));
  ASSERT_NE(dynamic_cast<LVMLParser*>(parser), nullptr);
  const char* document = "<lvml xmlns=\"http://www.tessary.org/Lumavis/1.0\"><integer value=\"4\"/></lvml>";
  // The string is a temporary that lives until the end of this statement, long enough for the
  // parse.
  EXPECT_TRUE(MRSend<bool>(parser, MR_SELECTOR("parseString:"), static_cast<MRObject*>(s(document).get())));
  auto* four = dynamic_cast<MRNumber*>(MRSend<MRObject*>(parser, MR_SELECTOR("result")));
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->intValue(), 4);
  EXPECT_EQ(MRSend<MRObject*>(parser, MR_SELECTOR("error")), nullptr);

  // A resource stored for a URL is what the look-up finds for it.
  Ref<MRURL> url = MRURL::fileURLWithPath("/nowhere/picture.png");
  Ref<MRObject> image = object_test::smallImage();
  // Asked before anything is stored, so the answer after the store can only come from the store.
  // The path names no real file to load instead.
  EXPECT_EQ(MRSend<MRObject*>(parser, MR_SELECTOR("willLoadResourceFromURL:"), static_cast<MRObject*>(url.get())),
            nullptr);
  MRSend<void>(parser, MR_SELECTOR("didLoadResource:fromURL:"), image.get(), static_cast<MRObject*>(url.get()));
  EXPECT_EQ(MRSend<MRObject*>(parser, MR_SELECTOR("willLoadResourceFromURL:"), static_cast<MRObject*>(url.get())),
            image.get());

  // A document that cannot be read: the class method gives nil.
  Ref<MRURL> missing = MRURL::fileURLWithPath("/nowhere/document.lvml");
  // The same selector exists on the class and on its instances with different results: the class
  // method returns the object or null, the instance method below a bool. The type given to MRSend
  // has to match the receiver.
  EXPECT_EQ(MRSend<MRObject*>(LVMLParser::classRecord(), MR_SELECTOR("parseContentsOfURL:"),
                              static_cast<MRObject*>(missing.get())),
            nullptr);
  EXPECT_FALSE(MRSend<bool>(parser, MR_SELECTOR("parseContentsOfURL:"), static_cast<MRObject*>(missing.get())));

  Ref<MRMutableData> data = MRMutableData::data();
  MRObject* writer = MRSend<MRObject*>(LVMLWriter::classRecord(), MR_SELECTOR("writerWithData:"),
                                       static_cast<MRObject*>(data.get()));
  ASSERT_NE(dynamic_cast<LVMLWriter*>(writer), nullptr);
  // The text is read from data right after this call; no closing call on the writer is needed
  // first.
  MRSend<void>(writer, MR_SELECTOR("encodeObject:"), static_cast<MRObject*>(MRNumber::numberWithInt(3).get()));
  // Built with an explicit length, because the buffer is bytes and not a terminated string.
  const std::string text(static_cast<const char*>(data->bytes()), data->length());
  // Looks for the element only, so changes to the text around it do not break the test.
  EXPECT_NE(text.find("<integer value=\"3\"/>"), std::string::npos) << text;
  // Without a data object to write to there is no writer, so a caller has to check the result.
  EXPECT_EQ(MRSend<MRObject*>(LVMLWriter::classRecord(), MR_SELECTOR("writerWithData:"), static_cast<MRObject*>(nullptr)),
            nullptr);
}

}  // namespace

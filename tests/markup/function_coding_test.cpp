// Timing and value functions in keyed archives and in markup: built-in
// curves and named functions come back as their shared instances, other
// curves with their values; forged archives and faulty elements give nil
// or a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer/animation/property_animation.h"
#include "layer/animation/timing_function.h"
#include "layer/animation/value_function.h"
#include "layer/tree/layer.h"
#include "markup/layer_tree_archive.h"
#include "markup/lvml_parser.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "tests/markup/object_test_support.h"

namespace {

// Sends timing and value functions through keyed archives and through markup and checks what comes
// back. Shared functions are compared by address, custom curves by their control points, which the
// points helper copies out. Archives with chosen content are made with ForgedFunction: it stores a
// class name beside the given keys, and on decoding creates that class and passes it the same
// coder. Its decoded field then carries the answer to the test, a null included. Markup tests
// capture standard error around each parse, as messages are part of the expected outcome.
Ref<MRString> s(const char* text) { return MRString::stringWithUTF8String(text); }

// Gives null when archiving yields no data; otherwise the object decoded from that data.
Ref<MRObject> archiveRoundTrip(MRObject* object) {
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(object);
  return data ? LVLayerTreeUnarchive(data.get()) : nullptr;
}

void points(MRObject* f, float out[4]) {
  auto* t = dynamic_cast<LVMediaTimingFunction*>(f);
  ASSERT_NE(t, nullptr);
  // Points 1 and 2 fill out[0..1] and out[2..3], so the curve 0.1 0.2 0.3 0.4 comes out in that
  // order.
  for (int i = 0; i < 2; ++i) t->getControlPointAtIndex(size_t(i + 1), out + 2 * i);
}

TEST(FunctionCoding, ArchivesGiveSharedFunctionsBack) {
  MRAutoreleasePool pool;
  for (const char* name : {"default", "linear", "easeIn", "easeOut", "easeInEaseOut"}) {
    Ref<LVMediaTimingFunction> f = LVMediaTimingFunction::functionWithName(name);
    // Same address, not just equal values: decoding must end at the shared instance.
    EXPECT_EQ(archiveRoundTrip(f.get()).get(), f.get()) << name;
  }
  Ref<LVMediaTimingFunction> custom = LVMediaTimingFunction::functionWithControlPoints(0.1f, 0.2f, 0.3f, 0.4f);
  Ref<MRObject> back = archiveRoundTrip(custom.get());
  float p[4];
  points(back.get(), p);
  EXPECT_EQ(p[0], 0.1f);
  EXPECT_EQ(p[1], 0.2f);
  EXPECT_EQ(p[2], 0.3f);
  EXPECT_EQ(p[3], 0.4f);
  EXPECT_EQ(dynamic_cast<LVMediaTimingFunctionBuiltin*>(back.get()), nullptr);
  for (const char* name : {"rotateZ", "scale", "translateX"}) {
    LVValueFunction* f = LVValueFunction::functionWithName(name);
    EXPECT_EQ(archiveRoundTrip(f).get(), f) << name;
  }
}

}  // namespace

// Archives as they may come from outside: the given keys under the class
// name of the object the forger stands for.
class ForgedFunction : public MRObject {
  MR_DECLARE_CLASS(ForgedFunction, MRObject)

 public:
  // Class whose decoder is under test. It must be set before archiving, since encoding writes its
  // name.
  const MRClass* target = nullptr;
  // Keys and values to plant in the archive. The key texts are not copied, so they must outlive
  // the object; the tests pass literals.
  std::vector<std::pair<const char*, Ref<MRObject>>> entries;
  // What the target's decoder returned: null if it refused, possibly an object other than the one
  // created for it.
  Ref<MRObject> decoded;
};

MR_DEFINE_CLASS(ForgedFunction, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) {
    auto* a = static_cast<MRKeyedArchiver*>(coder);
    auto* f = static_cast<ForgedFunction*>(self);
    // The class travels as a string under `target`, so that key is taken and must not be used
    // among the entries.
    a->encodeObject_forKey(s(MRStringFromClass(f->target)).get(), s("target").get());
    for (const auto& [key, value] : f->entries) {
      // Numbers are written as plain ints, so an `index` of 2 is stored through encodeInt_forKey;
      // other values go in as objects.
      if (auto* n = dynamic_cast<MRNumber*>(value.get()))
        a->encodeInt_forKey(n->intValue(), s(key).get());
      else
        a->encodeObject_forKey(value.get(), s(key).get());
    }
  });
  cls->addMethod(MR_SELECTOR("initWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) -> MRObject* {
    auto* u = static_cast<MRKeyedUnarchiver*>(coder);
    Ref<MRObject> target = u->decodeObjectForKey(s("target").get());
    MRClass* cls = MRClassFromString(static_cast<MRString*>(target.get())->UTF8String());
    Ref<MRObject> instance = cls->createInstance();
    // The same coder is passed on, so the new instance finds the planted keys as if they were its
    // own. A shared function may come back in place of `instance`, so the returned pointer is what
    // gets kept.
    static_cast<ForgedFunction*>(self)->decoded =
        Ref<MRObject>(MRSend<MRObject*>(instance.get(), MR_SELECTOR("initWithCoder:"), coder));
    // The wrapper itself decodes even when the target refuses, which lets the test tell a refusal
    // from an archive that could not be read.
    return self;
  });
})

namespace {

TEST(FunctionCoding, ForgedArchives) {
  MRAutoreleasePool pool;
  struct Case {
    const char* what;
    const MRClass* target;
    std::vector<std::pair<const char*, Ref<MRObject>>> entries;
    // Address of the shared function to expect, or null for a refusal. Indices 9 and -1 try both
    // sides of the valid range.
    MRObject* expected;
  } cases[] = {
      {"built-in by index", LVMediaTimingFunctionBuiltin::classRecord(),
       {{"index", MRNumber::numberWithInt(2)}}, LVMediaTimingFunctionBuiltin::builtin(2)},
      {"built-in index out of range", LVMediaTimingFunctionBuiltin::classRecord(),
       {{"index", MRNumber::numberWithInt(9)}}, nullptr},
      {"negative built-in index", LVMediaTimingFunctionBuiltin::classRecord(),
       {{"index", MRNumber::numberWithInt(-1)}}, nullptr},
      // Values of no built-in curve under the built-in class (all zero).
      {"built-in with other values", LVMediaTimingFunctionBuiltin::classRecord(), {}, nullptr},
      {"value function by name", LVValueFunction::classRecord(), {{"LVValueFunctionName", s("rotateX")}},
       LVValueFunction::functionWithName("rotateX")},
      {"unknown value function", LVValueFunction::classRecord(), {{"LVValueFunctionName", s("rotate")}}, nullptr},
      {"value function name not a string", LVValueFunction::classRecord(),
       {{"LVValueFunctionName", MRNumber::numberWithInt(1)}}, nullptr},
      {"no value function name", LVValueFunction::classRecord(), {}, nullptr},
  };
  for (const Case& c : cases) {
    Ref<ForgedFunction> forged = MRMake<ForgedFunction>();
    forged->target = c.target;
    forged->entries = c.entries;
    Ref<MRObject> back = object_test::readForged(forged.get());
    auto* f = dynamic_cast<ForgedFunction*>(back.get());
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(f->decoded.get(), c.expected) << c.what;
  }
}

// An animation's timing and value functions written as markup and read
// back.
TEST(FunctionCoding, MarkupRoundTrip) {
  MRAutoreleasePool pool;
  struct Case {
    Ref<LVMediaTimingFunction> timing;
    // Form expected in the text: the name for a built-in curve, the four numbers for a custom one.
    const char* written;
  } cases[] = {
      {LVMediaTimingFunction::functionWithName("easeIn"), "timingFunction=\"easeIn\""},
      {LVMediaTimingFunction::functionWithControlPoints(0.1f, 0.2f, 0.3f, 0.4f), "timingFunction=\"0.1 0.2 0.3 0.4\""},
  };
  for (const Case& c : cases) {
    Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath("transform");
    a->setTimingFunction(c.timing.get());
    a->setValueFunction(LVValueFunction::functionWithName("rotateZ"));
    const std::string document = object_test::write(a.get());
    EXPECT_NE(document.find(c.written), std::string::npos) << document;
    EXPECT_NE(document.find("name=\"rotateZ\""), std::string::npos) << document;
    Ref<LVMLParser> parser = LVMLParser::parser();
    testing::internal::CaptureStderr();
    parser->parseString(s(document.c_str()).get());
    auto* back = dynamic_cast<LVBasicAnimation*>(parser->result());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.empty()) << log;
    ASSERT_NE(back, nullptr) << document;
    EXPECT_EQ(back->valueFunction(), LVValueFunction::functionWithName("rotateZ"));
    float want[4], got[4];
    points(c.timing.get(), want);
    points(back->timingFunction(), got);
    // Floats match exactly even after decimal text: `0.1` reads back as the float nearest to 0.1,
    // which is 0.1f.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], want[i]) << document;
  }
}

// Timing and value function elements with faulty content.
TEST(FunctionCoding, FaultyElements) {
  MRAutoreleasePool pool;
  struct Case {
    const char* element;
    // A message does not decide this: five numbers warn about the `5` and still make a curve,
    // while a value function with no name gives nothing and stays silent.
    bool made;
    const char* message;  // part of the log, or "" for none
  } cases[] = {
      {"<LVMediaTimingFunction>  linear </LVMediaTimingFunction>", true, ""},
      {"<LVMediaTimingFunction> </LVMediaTimingFunction>", false, "error:1: No timing function data"},
      {"<LVMediaTimingFunction>bogus</LVMediaTimingFunction>", false, "error:1: Unknown timing function: bogus"},
      {"<LVMediaTimingFunction>.1 .2 .3 .4 5</LVMediaTimingFunction>", true,
       "warning:1: Ignoring trailing characters: 5"},
      {"<LVMediaTimingFunction>0.5</LVMediaTimingFunction>", true, ""},
      {"<LVValueFunction name=\"scaleY\"/>", true, ""},
      {"<LVValueFunction name=\"rotate\"/>", false, "error:1: Unknown function: rotate"},
      {"<LVValueFunction/>", false, ""},
  };
  for (const Case& c : cases) {
    const std::string document =
        std::string("<lvml xmlns=\"http://www.tessary.org/Lumavis/1.0\">") + c.element + "</lvml>";
    Ref<LVMLParser> parser = LVMLParser::parser();
    testing::internal::CaptureStderr();
    parser->parseString(s(document.c_str()).get());
    MRObject* value = parser->result();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(value != nullptr, c.made) << c.element;
    // An empty message demands an empty log; otherwise a substring is enough, so the prefix before
    // `error:1:` is left open.
    if (*c.message) {
      EXPECT_NE(log.find(c.message), std::string::npos) << c.element << ": " << log;
    } else {
      EXPECT_TRUE(log.empty()) << c.element << ": " << log;
    }
  }
}

}  // namespace

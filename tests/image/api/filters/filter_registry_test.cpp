/*
 * Exercises filter lookup by name, category queries, display texts, registration with its
 * notification, and the default compatibility version, all through JXFilter's static calls. Two
 * small filter classes and a recording constructor are defined in the runtime first, so a test can
 * tell whether a class or a constructor answered a lookup. What a test registers stays for later
 * tests in the same process, as no test here takes a name back. So the tests that expect
 * JXZoomBlur's built-in category and texts must run ahead of the one that replaces its entry.
 */
#include "image/api/filters/filter_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/filters/jx_filter.h"
#include "platform/boquel/runloop.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/notification.h"
#include "platform/razador/notification_center.h"
#include "platform/razador/number.h"
#include "platform/razador/url.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;

// A filter class under a name of the built-in list (a private one that no
// built-in class takes), standing in for a built-in filter.
class TestListedBlur : public JXFilter {
  MR_DECLARE_CLASS(TestListedBlur, JXFilter)

 public:
  TestListedBlur() = default;
  // Keeps the version as given, so that a test can read back which one the lookup passed: -1 by
  // default here, 0 when asked for.
  bool initWithCompatibilityVersion(int32_t version) override {
    version_ = version;
    return true;
  }
  int32_t compatibilityVersion() const override { return version_; }
  Ref<MRNumber> inputRadius;

 private:
  int32_t version_ = 0;
};

// The runtime knows the class by the built-in name and not by the C++ one, so lookups and
// isa()->name() use that string. The ivar entry ties the key inputRadius to the field, so a value
// set by key lands where a test reads it directly.
MR_DEFINE_CLASS_NAMED(TestListedBlur, "JXBayerReconstructionV0", JXFilter, [](MRClass* cls) {
  MRAddIvar<&TestListedBlur::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
})

// A filter class that no list names.
class TestHidden : public JXFilter {
  MR_DECLARE_CLASS(TestHidden, JXFilter)

 public:
  TestHidden() = default;
};

MR_DEFINE_CLASS(TestHidden, JXFilter)

// A constructor: makes box blurs under any name, recording what it was asked.
class TestConstructor : public MRObject {
  MR_DECLARE_CLASS(TestConstructor, MRObject)

 public:
  TestConstructor() = default;
  std::vector<std::string> asked;
  // Starts at a value that no test passes, so reading 0 later shows that the constructor was
  // called, and with which version.
  int32_t lastVersion = 99;
};

namespace {

// The name is recorded before the refusal is decided, so a refused name still shows in asked.
// leak() gives up the Ref's hold and autorelease() hands it to the current pool, so the caller
// needs a pool in place, which the fixture provides.
MRObject* construct(MRObject* self, MRSelector, MRObject* name, int32_t version) {
  auto* c = static_cast<TestConstructor*>(self);
  c->asked.push_back(static_cast<MRString*>(name)->UTF8String());
  c->lastVersion = version;
  if (c->asked.back() == "TestRefuses") return nullptr;
  if (c->asked.back() == "TestReentrant") {
    // A constructor may use the registry itself: it runs without its lock.
    JXFilter::registerFilterName_constructor_classAttributes(S("TestFromConstructor").get(), nullptr, nullptr);
    // TestHidden is a class, and classes win over constructors, so this nested lookup does not
    // come back here even though that name has also been registered with this constructor.
    return JXFilter::filterWithName(S("TestHidden").get()).leak()->autorelease();
  }
  Ref<MRObject> made = TestListedBlur::classRecord()->createInstance();
  return made.leak()->autorelease();
}

}  // namespace

MR_DEFINE_CLASS(TestConstructor, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("filterWithName:compatibilityVersion:"), &construct);
})

namespace {

// Null and an empty array both come out as an empty vector, so a test that must tell them apart
// looks at the array itself. The elements must be MRStrings, as the cast is not checked.
std::vector<std::string> strings(const MRArray* array) {
  std::vector<std::string> out;
  if (array != nullptr)
    for (MRObject* o : *array) out.push_back(static_cast<MRString*>(o)->UTF8String());
  return out;
}

// dynamic_cast of a null pointer gives null, so a nil result and an object that is not a string
// both give the same placeholder text.
std::string text(const Ref<MRObject>& o) {
  auto* s = dynamic_cast<MRString*>(o.get());
  return s ? s->UTF8String() : "<none>";
}

class RegistryTest : public ::testing::Test {
 protected:
  // The tests reach these classes mostly by string, so their records are asked for before the
  // first lookup.
  void SetUp() override {
    TestListedBlur::classRecord();
    TestHidden::classRecord();
  }
  MRAutoreleasePool pool;
};

TEST_F(RegistryTest, BuiltInListHas205NamesIn26Groups) {
  size_t count = 0;
  const JXFilterBuiltInGroup* groups = JXFilterBuiltInGroups(&count);
  ASSERT_EQ(count, 26u);
  std::set<std::string> names;
  size_t total = 0, publicNames = 0;
  for (size_t g = 0; g < count; ++g) {
    bool isPrivate = false;
    // The category and name lists end with a null pointer. A group is private if the private
    // category stands anywhere in its list, hence the |= over the whole of it. By the index test
    // below, the first 16 groups are public and groups 17 to 26 private.
    for (const char* const* c = groups[g].categories; *c; ++c) isPrivate |= std::string(*c) == kJXCategoryDuzidePrivate;
    EXPECT_EQ(isPrivate, g >= 16) << "group " << g + 1;
    for (const char* const* n = groups[g].names; *n; ++n) {
      names.insert(*n);
      ++total;
      if (!isPrivate) ++publicNames;
    }
  }
  EXPECT_EQ(total, 205u);
  EXPECT_EQ(names.size(), 205u);  // no name twice
  // The other 79 names are in the ten private groups.
  EXPECT_EQ(publicNames, 126u);
}

TEST_F(RegistryTest, CategoryQueries) {
  // A query that does not name the private category leaves private filters out, so this gives only
  // the seven public blurs.
  EXPECT_EQ(strings(JXFilter::filterNamesInCategory(S(kJXCategoryBlur).get()).get()),
            (std::vector<std::string>{"JXBoxBlur", "JXDiscBlur", "JXGaussianBlur", "JXMedianFilter", "JXMotionBlur",
                                      "JXNoiseReduction", "JXZoomBlur"}));
  // A name must be in both categories to be returned. Adding the private one therefore does not
  // widen the answer but changes it: 20 private blurs, and no public ones such as JXBoxBlur.
  Ref<MRArray> privateBlur = JXFilter::filterNamesInCategories(
      MRArray::arrayWithObjects({S(kJXCategoryBlur).get(), S(kJXCategoryDuzidePrivate).get()}).get());
  std::vector<std::string> got = strings(privateBlur.get());
  EXPECT_EQ(got.size(), 20u);
  EXPECT_EQ(got.front(), "JXAxialBlur");  // sorted without regard to case
  for (const std::string& n : got) EXPECT_NE(n, "JXBoxBlur");
  // Case-insensitive order: "JXCMYKHalftone" sorts between "JXCircularScreen" and "JXDotScreen".
  EXPECT_EQ(strings(JXFilter::filterNamesInCategory(S(kJXCategoryHalftoneEffect).get()).get()),
            (std::vector<std::string>{"JXCircularScreen", "JXCMYKHalftone", "JXDotScreen", "JXHatchedScreen",
                                      "JXLineScreen"}));
  // An unknown category gives an empty array, not nil, so the count can be taken straight from the
  // result.
  EXPECT_TRUE(JXFilter::filterNamesInCategory(S("NoSuchCategory").get())->count() == 0);

  // Everything public: the 126 built-in names plus registered names that
  // are not private (one with categories, one without any).
  JXFilter::registerFilterName_constructor_classAttributes(S("TestOpen").get(), nullptr, nullptr);
  JXFilter::registerFilterName_constructor_classAttributes(
      S("TestSecret").get(), nullptr,
      MRDictionary::dictionaryWithPairs({{S(kJXAttributeFilterCategories).get(),
                                          MRArray::arrayWithObjects({S(kJXCategoryDuzidePrivate).get()}).get()}})
          .get());
  // An empty list of categories sets no condition, except that private names stay out. A null list
  // means the same, which is compared further down, order included.
  std::vector<std::string> all = strings(JXFilter::filterNamesInCategories(MRArray::array().get()).get());
  std::set<std::string> set(all.begin(), all.end());
  EXPECT_TRUE(set.count("TestOpen"));
  EXPECT_FALSE(set.count("TestSecret"));
  EXPECT_FALSE(set.count("JXCheapBlur"));
  // Names that tests have registered are told from built-in ones by the missing JX prefix and
  // taken off: with TestOpen as the only one, 127 names less 1 leave 126. This keeps the check
  // independent of what else was registered before.
  size_t registeredOpen = 0;
  for (const std::string& n : all)
    if (n.rfind("JX", 0) != 0) ++registeredOpen;
  EXPECT_EQ(all.size() - registeredOpen, 126u);
  EXPECT_EQ(strings(JXFilter::filterNamesInCategories(nullptr).get()), all);

  std::vector<std::string> categories = strings(JXFilter::allCategories(true).get());
  ASSERT_EQ(categories.size(), 16u);
  EXPECT_EQ(categories.front(), "JXCategoryAll");
  EXPECT_EQ(categories[3], kJXCategoryBlur);
  EXPECT_EQ(categories.back(), kJXCategoryDuzidePrivate);
  EXPECT_EQ(JXFilter::allCategories(false)->count(), 15u);
  // A known category gives its display text and an unknown one gives its own name back, unlike an
  // unknown filter name, for which the result is nil.
  EXPECT_EQ(JXFilter::localizedNameForCategory(S(kJXCategoryBlur).get())->utf8(), "Blur");
  EXPECT_EQ(JXFilter::localizedNameForCategory(S("Unknown").get())->utf8(), "Unknown");
}

TEST_F(RegistryTest, NamesResolveToClassesFirstThenConstructors) {
  Ref<JXFilter> box = JXFilter::filterWithName(S("JXBayerReconstructionV0").get());
  ASSERT_TRUE(box);
  EXPECT_STREQ(box->isa()->name(), "JXBayerReconstructionV0");
  EXPECT_EQ(box->name(), nullptr);  // the name is not set
  EXPECT_EQ(box->compatibilityVersion(), JXFilterDefaultCompatibilityVersion());
  // An explicit version reaches the new filter unchanged; the default applies only when the
  // argument is left out.
  EXPECT_EQ(JXFilter::filterWithName(S("JXBayerReconstructionV0").get(), 0)->compatibilityVersion(), 0);

  Ref<JXFilter> base = JXFilter::filterWithName(S("JXFilter").get());
  ASSERT_TRUE(base);
  EXPECT_STREQ(base->isa()->name(), "JXFilter");
  EXPECT_TRUE(JXFilter::filterWithName(S("TestHidden").get()));  // not listed, still a class
  EXPECT_FALSE(JXFilter::filterWithName(S("JXDeBayer").get()));   // listed, no class
  EXPECT_FALSE(JXFilter::filterWithName(S("JXGaussianPyramid").get()));
  EXPECT_FALSE(JXFilter::filterWithName(S("MRString").get()));  // a class, not a filter class
  EXPECT_FALSE(JXFilter::filterWithName(S("NoSuchName").get()));
  EXPECT_FALSE(JXFilter::filterWithName(nullptr));

  Ref<TestConstructor> constructor = MRMake<TestConstructor>();
  JXFilter::registerFilterName_constructor_classAttributes(S("TestMade").get(), constructor.get(), nullptr);
  JXFilter::registerFilterName_constructor_classAttributes(S("TestRefuses").get(), constructor.get(), nullptr);
  Ref<JXFilter> made = JXFilter::filterWithName(S("TestMade").get(), 0);
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->isa()->name(), "JXBayerReconstructionV0");
  EXPECT_EQ(constructor->lastVersion, 0);
  EXPECT_FALSE(JXFilter::filterWithName(S("TestRefuses").get()));
  // A class of the name wins over a registered constructor.
  JXFilter::registerFilterName_constructor_classAttributes(S("TestHidden").get(), constructor.get(), nullptr);
  Ref<JXFilter> hidden = JXFilter::filterWithName(S("TestHidden").get());
  EXPECT_STREQ(hidden->isa()->name(), "TestHidden");
  // TestHidden is missing from this list although it is registered with the same constructor by
  // now: its class answered, and the constructor was not asked.
  EXPECT_EQ(constructor->asked, (std::vector<std::string>{"TestMade", "TestRefuses"}));
  JXFilter::registerFilterName_constructor_classAttributes(S("TestReentrant").get(), constructor.get(), nullptr);
  // The constructor registers TestFromConstructor and looks up TestHidden in the middle of this
  // lookup. The next check shows that the nested registration took effect.
  EXPECT_TRUE(JXFilter::filterWithName(S("TestReentrant").get()));
  EXPECT_TRUE(JXFilterRegistryHasName(S("TestFromConstructor").get()));

  Ref<JXFilter> set = JXFilter::filterWithName_keysAndValues(
      S("JXBayerReconstructionV0").get(), {S("inputRadius").get(), MRNumber::numberWithDouble(4).get(), nullptr});
  EXPECT_EQ(static_cast<TestListedBlur*>(set.get())->inputRadius->doubleValue(), 4);
  // The key has no value before the list ends. Nil is expected here because nothing answers to the
  // filter name.
  EXPECT_FALSE(JXFilter::filterWithName_keysAndValues(S("JXDeBayer").get(), {S("inputRadius").get(), nullptr}));
}

TEST_F(RegistryTest, LocalisedTextsAndDocumentationURL) {
  EXPECT_EQ(text(JXFilter::localizedNameForFilterName(S("JXCheapBlur").get())), "JXCheapBlur");
  EXPECT_FALSE(JXFilter::localizedDescriptionForFilterName(S("JXCheapBlur").get()));
  EXPECT_FALSE(JXFilter::localizedReferenceDocumentationForFilterName(S("JXCheapBlur").get()));
  EXPECT_EQ(text(JXFilter::localizedNameForFilterName(S("JXZoomBlur").get())), "JXZoomBlur");
  EXPECT_EQ(text(JXFilter::localizedDescriptionForFilterName(S("JXZoomBlur").get())), "JXZoomBlur");
  Ref<MRObject> doc = JXFilter::localizedReferenceDocumentationForFilterName(S("JXZoomBlur").get());
  auto* url = dynamic_cast<MRURL*>(doc.get());
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->scheme()->utf8(), "http");
  EXPECT_EQ(url->path()->utf8(), "/cgi-bin/duzide_ref.cgi");
  const std::string whole = url->absoluteString()->utf8();
  const std::string tail = "/cgi-bin/duzide_ref.cgi?duzide_ref=//duzide_ref/doc/filter/jx/JXZoomBlur";
  // The substr below starts at the difference of the two sizes, which is unsigned and would wrap
  // for a shorter string, so the length is required first.
  ASSERT_GE(whole.size(), tail.size());
  EXPECT_EQ(whole.substr(whole.size() - tail.size()), tail);
  EXPECT_EQ(whole, std::string("http://") + kJXFilterDocumentationHost + tail);
  EXPECT_FALSE(JXFilter::localizedNameForFilterName(S("NoSuchName").get()));

  // A filter's attributes carry its registry texts and categories (a
  // private entry has no documentation link).
  Ref<JXFilter> box = JXFilter::filterWithName(S("JXBayerReconstructionV0").get());
  // TestListedBlur declares no attributes of its own, so the display name and categories found
  // here come from the registry entry for the name it runs under.
  MRDictionary* a = box->attributes();
  EXPECT_EQ(static_cast<MRString*>(a->objectForKey(S(kJXAttributeFilterDisplayName).get()))->utf8(), "JXBayerReconstructionV0");
  EXPECT_FALSE(a->objectForKey(S(kJXAttributeReferenceDocumentation).get()));
  auto* categories = dynamic_cast<MRArray*>(a->objectForKey(S(kJXAttributeFilterCategories).get()));
  ASSERT_NE(categories, nullptr);
  EXPECT_EQ(strings(categories).front(), kJXCategoryStylize);
}

TEST_F(RegistryTest, RegistrationReplacesEntriesAndNotifiesOncePerPass) {
  BQRunLoop* loop = BQRunLoop::current();
  // The timer lies 1e6 seconds ahead, more than eleven days, so it does not fire during the test.
  // It is there to give the mode something to wait on when the loop is run.
  Ref<BQRunLoopTimer> keepalive =
      Ref<BQRunLoopTimer>::adopt(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent() + 1e6, 0, 0, nullptr));
  loop->addTimer(keepalive.get(), kBQRunLoopDefaultMode);
  loop->runInMode(kBQRunLoopDefaultMode, 0, false);  // posts what earlier tests queued

  std::vector<std::string> posted;
  int token = 0;
  // The address of token identifies the observer for its removal. The handler holds posted by
  // reference, so it has to be removed before the test returns.
  MRNotificationCenter::defaultCenter()->addObserver(&token, S(kJXFilterAddedNotification).get(), nullptr,
                                                     [&](MRNotification* n) {
                                                       posted.push_back(static_cast<MRString*>(n->object())->utf8());
                                                     });
  JXFilter::registerFilterName_constructor_classAttributes(
      S("JXZoomBlur").get(), nullptr,
      MRDictionary::dictionaryWithPairs({{S(kJXAttributeFilterDisplayName).get(), S("Zoom").get()}}).get());
  JXFilter::registerFilterName_constructor_classAttributes(S("TestSecond").get(), nullptr, nullptr);
  EXPECT_TRUE(posted.empty());  // queued until the run loop's pass ends
  loop->runInMode(kBQRunLoopDefaultMode, 0, false);
  // Two registrations in one pass give one notification, and it carries the first name. TestSecond
  // is registered without a notification of its own.
  EXPECT_EQ(posted, (std::vector<std::string>{"JXZoomBlur"}));
  MRNotificationCenter::defaultCenter()->removeObserver(&token);
  keepalive->invalidate();

  EXPECT_EQ(text(JXFilter::localizedNameForFilterName(S("JXZoomBlur").get())), "Zoom");
  // Its built-in categories went with the old entry.
  std::vector<std::string> blur = strings(JXFilter::filterNamesInCategory(S(kJXCategoryBlur).get()).get());
  EXPECT_EQ(std::count(blur.begin(), blur.end(), "JXZoomBlur"), 0);
}

TEST_F(RegistryTest, ThreadsRegisterQueryAndMakeTogether) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      // Autorelease pools belong to a thread, so the fixture's pool does not serve the objects
      // released here.
      MRAutoreleasePool pool;
      for (int i = 0; i < 50; ++i) {
        Ref<MRString> name = MRString::stringWithFormat("TestThread%d_%d", t, i);
        JXFilter::registerFilterName_constructor_classAttributes(name.get(), nullptr, nullptr);
        EXPECT_EQ(JXFilter::filterNamesInCategory(S(kJXCategoryBlur).get())->count() > 0, true);
        EXPECT_TRUE(JXFilter::filterWithName(S("TestHidden").get()));
        // The result is not looked at: the call is there to read the registry while other threads
        // write to it.
        JXFilter::localizedNameForFilterName(S("JXBoxBlur").get());
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_TRUE(JXFilterRegistryHasName(S("TestThread3_49").get()));
}

TEST_F(RegistryTest, CompatibilityVersionFollowsTheLinkedVersion) {
  // Versions are packed as major, minor and patch. 0x104FF is 1.4.255, the highest number below
  // 1.5.0, so these checks put the switch exactly at 0x10500.
  EXPECT_FALSE(JXLinkedVersionIsVersioned(0x10400));  // 1.4.0
  EXPECT_FALSE(JXLinkedVersionIsVersioned(0x104FF));
  EXPECT_TRUE(JXLinkedVersionIsVersioned(0x10500));   // 1.5.0
  EXPECT_TRUE(JXLinkedVersionIsVersioned(-1));        // not linked directly
  // No link-time version is recorded here: the newest behaviour.
  EXPECT_EQ(JXFilterDefaultCompatibilityVersion(), -1);
  EXPECT_EQ(JXFilter::filter(TestListedBlur::classRecord())->compatibilityVersion(), -1);
}

}  // namespace

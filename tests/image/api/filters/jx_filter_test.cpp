/*
 * Checks how JXFilter derives its keys and attributes from a class, how it fills, copies, archives
 * and observes its inputs, and how it applies kernels. Small filter subclasses declare their
 * fields and methods to the runtime, and the tests reach them both directly and through string
 * keys. The fixture registers one subclass by name before each test, which the lookups through
 * filterWithName and the archive reading rely on. The lookup helpers turn a missing entry into a
 * sentinel, so a failed lookup shows up as a failed comparison. The last tests build a kernel from
 * source text and inspect the recorder and the engine node behind the resulting image.
 */
#include "image/api/filters/jx_filter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/jx_filter_class_description.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_vector.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/kernel_object.h"
#include "platform/razador/value.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "tests/image/api/api_test_support.h"
#include "tests/image/api/filters/filter_test_coder.h"

using namespace api_test;

// A filter with an image, a number, a scalar field, a centre and an angle.
class TestSoften : public JXFilter {
  MR_DECLARE_CLASS(TestSoften, JXFilter)

 public:
  TestSoften() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;
  // A plain int instead of an object: it is still listed among the input keys, but the class
  // description gives it no attribute dictionary.
  int inputSamples = 0;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputAngle;
  int input = 0;  // neither an input nor an output

  // The output is a method with no field behind it, so it becomes a key only through the addMethod
  // call in the class definition. It hands back the input image unchanged, null included.
  MRObject* outputImage() { return inputImage.get(); }
  // Supplies one layer of the merged attributes. The entries for the two inputs are nested
  // dictionaries, while the filter's display name sits at the top level beside them.
  Ref<MRDictionary> customAttributes() const override {
    Ref<MRDictionary> radius = MRDictionary::dictionaryWithPairs({
        {S(kJXAttributeDefault).get(), MRNumber::numberWithDouble(10).get()},
        {S(kJXAttributeIdentity).get(), MRNumber::numberWithDouble(0).get()},
        {S(kJXAttributeDisplayName).get(), S("Softness").get()},
    });
    // Only a maximum is given here, so the merge test can tell whether the class's own angle
    // entries survive next to a custom one.
    Ref<MRDictionary> angle =
        MRDictionary::dictionaryWithPairs({{S(kJXAttributeMax).get(), MRNumber::numberWithDouble(2).get()}});
    return MRDictionary::dictionaryWithPairs({{S("inputRadius").get(), radius.get()},
                                              {S("inputAngle").get(), angle.get()},
                                              {S(kJXAttributeFilterDisplayName).get(), S("Soften").get()}});
  }
};

// The input fields are added in the order in which the tests expect inputKeys() to list them;
// reordering these calls or the fields puts that expectation at risk. The class name quoted in an
// encoding is the one the tests expect under kJXAttributeClass.
MR_DEFINE_CLASS(TestSoften, JXFilter, [](MRClass* cls) {
  MRAddIvar<&TestSoften::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&TestSoften::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&TestSoften::inputSamples>(cls, "inputSamples");
  MRAddIvar<&TestSoften::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&TestSoften::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  // Declared to the runtime like the others, so its absence from the expected key lists shows that
  // the bare prefix does not make a key.
  MRAddIvar<&TestSoften::input>(cls, "input");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&TestSoften::outputImage>());
})

// A sub-subclass: one more input and its own entry for the radius.
class TestSoftenMore : public TestSoften {
  MR_DECLARE_CLASS(TestSoftenMore, TestSoften)

 public:
  TestSoftenMore() = default;
  Ref<MRNumber> inputIntensity;
  // An output held in a field, unlike the inherited outputImage method; the expected output keys
  // contain both kinds, the parent's first.
  Ref<JXImage> outputMask;
};

// Adds just this class's own two fields. The inherited ones are declared by TestSoften and must
// not be repeated here.
MR_DEFINE_CLASS(TestSoftenMore, TestSoften, [](MRClass* cls) {
  MRAddIvar<&TestSoftenMore::inputIntensity>(cls, "inputIntensity", "@\"MRNumber\"");
  MRAddIvar<&TestSoftenMore::outputMask>(cls, "outputMask", "@\"JXImage\"");
})

// Never registered: archives may not name it.
class TestUnlisted : public JXFilter {
  MR_DECLARE_CLASS(TestUnlisted, JXFilter)

 public:
  TestUnlisted() = default;
  Ref<MRNumber> inputAmount;
};

MR_DEFINE_CLASS(TestUnlisted, JXFilter,
                [](MRClass* cls) { MRAddIvar<&TestUnlisted::inputAmount>(cls, "inputAmount", "@\"MRNumber\""); })

namespace {

// Copies the array into a vector that gtest can compare and print. A null array gives an empty
// vector; the elements are cast unchecked, so pass only arrays of strings.
std::vector<std::string> strings(const MRArray* array) {
  std::vector<std::string> out;
  if (array != nullptr)
    for (MRObject* o : *array) out.push_back(static_cast<MRString*>(o)->UTF8String());
  return out;
}

// Returns null both when the key is missing and when its value is not a dictionary. The attributes
// argument itself must not be null.
MRDictionary* key_attributes(MRDictionary* attributes, const char* key) {
  return dynamic_cast<MRDictionary*>(attributes->objectForKey(S(key).get()));
}

// Gives -1000 for a null dictionary, a missing key or a value that is not a number. That keeps an
// absent entry apart from a genuine 0, which several tests expect.
double number_entry(MRDictionary* d, const char* key) {
  auto* n = d ? dynamic_cast<MRNumber*>(d->objectForKey(S(key).get())) : nullptr;
  return n ? n->doubleValue() : -1000;
}

std::string text_entry(MRDictionary* d, const char* key) {
  auto* s = d ? dynamic_cast<MRString*>(d->objectForKey(S(key).get())) : nullptr;
  return s ? s->UTF8String() : "<none>";
}

class FilterTest : public ::testing::Test {
 protected:
  // Runs before every test, so the same filter name is registered again each time within one
  // process. TestUnlisted gets its class record here but no registry entry, which is the state the
  // refusal test needs.
  void SetUp() override {
    TestSoften::classRecord();
    TestSoftenMore::classRecord();
    TestUnlisted::classRecord();
    // Archives may name the test filter: it is registered under its name.
    JXFilter::registerFilterName_constructor_classAttributes(
        S("TestSoften").get(), nullptr,
        MRDictionary::dictionaryWithPairs(
            {{S(kJXAttributeFilterCategories).get(), MRArray::arrayWithObjects({S(kJXCategoryBlur).get()}).get()},
             {S(kJXAttributeDescription).get(), S("Softens").get()}})
            .get());
  }
  // A member, so it is in place before SetUp and lasts until the fixture is destroyed.
  // Autoreleased objects that a test holds only by raw pointer thus stay usable through the whole
  // body.
  MRAutoreleasePool pool;
};

TEST_F(FilterTest, ClassDescriptionListsDeclaredKeysInOrder) {
  JXFilterClassDescription* d = JXFilterClassDescription::classDescriptionForClass(TestSoften::classRecord());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(strings(d->inputKeys()),
            (std::vector<std::string>{"inputImage", "inputRadius", "inputSamples", "inputCenter", "inputAngle"}));
  EXPECT_EQ(strings(d->outputKeys()), (std::vector<std::string>{"outputImage"}));
  MRDictionary* a = d->attributes();
  EXPECT_EQ(key_attributes(a, "inputSamples"), nullptr);  // a scalar field gets no dictionary
  EXPECT_EQ(text_entry(key_attributes(a, "inputImage"), kJXAttributeClass), "JXImage");
  EXPECT_EQ(text_entry(key_attributes(a, "inputImage"), kJXUIParameterSet), kJXUISetBasic);
  MRDictionary* angle = key_attributes(a, "inputAngle");
  // inputAngle and inputIntensity are both declared as MRNumber, yet one is typed as an angle and
  // the other as a scalar, so the key itself decides the type.
  EXPECT_EQ(text_entry(angle, kJXAttributeType), kJXAttributeTypeAngle);
  EXPECT_DOUBLE_EQ(number_entry(angle, kJXAttributeSliderMin), -3.141592653589793);
  EXPECT_DOUBLE_EQ(number_entry(angle, kJXAttributeSliderMax), 3.141592653589793);
  EXPECT_EQ(number_entry(angle, kJXAttributeDefault), 0);
  EXPECT_EQ(text_entry(key_attributes(a, "inputCenter"), kJXAttributeType), kJXAttributeTypePosition);
  EXPECT_EQ(text_entry(key_attributes(a, "outputImage"), kJXAttributeClass), "JXImage");
  EXPECT_EQ(text_entry(a, kJXAttributeFilterName), "TestSoften");
  // The plain base class: no keys at all.
  JXFilterClassDescription* base = JXFilterClassDescription::classDescriptionForClass(JXFilter::classRecord());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->inputKeys()->count(), 0u);
  // JXImage is not a filter class, so the answer is null, whereas the filter base class above gets
  // a description with an empty key list.
  EXPECT_EQ(JXFilterClassDescription::classDescriptionForClass(JXImage::classRecord()), nullptr);
}

TEST_F(FilterTest, SubSubclassListsParentKeysFirstAndOverridesEntries) {
  JXFilterClassDescription* d = JXFilterClassDescription::classDescriptionForClass(TestSoftenMore::classRecord());
  EXPECT_EQ(strings(d->inputKeys()), (std::vector<std::string>{"inputImage", "inputRadius", "inputSamples",
                                                               "inputCenter", "inputAngle", "inputIntensity"}));
  EXPECT_EQ(strings(d->outputKeys()), (std::vector<std::string>{"outputImage", "outputMask"}));
  MRDictionary* a = d->attributes();
  EXPECT_EQ(text_entry(key_attributes(a, "inputRadius"), kJXAttributeClass), "MRNumber");
  EXPECT_EQ(text_entry(key_attributes(a, "inputIntensity"), kJXAttributeType), kJXAttributeTypeScalar);
  EXPECT_EQ(text_entry(a, kJXAttributeFilterName), "TestSoftenMore");
}

TEST_F(FilterTest, AttributesMergeClassCustomAndRegistryEntries) {
  Ref<JXFilter> f = JXFilter::filterWithName(S("TestSoften").get());
  ASSERT_TRUE(f);
  MRDictionary* a = f->attributes();
  // Compares pointers, not contents: a second call must return the very same dictionary.
  EXPECT_EQ(a, f->attributes());  // kept
  MRDictionary* radius = key_attributes(a, "inputRadius");
  EXPECT_EQ(text_entry(radius, kJXAttributeClass), "MRNumber");          // class
  EXPECT_EQ(number_entry(radius, kJXAttributeDefault), 10);              // custom
  EXPECT_EQ(text_entry(radius, kJXAttributeDisplayName), "Softness");    // custom beats the fallback
  MRDictionary* angle = key_attributes(a, "inputAngle");
  EXPECT_EQ(number_entry(angle, kJXAttributeMax), 2);                    // custom added over the class's
  EXPECT_EQ(text_entry(angle, kJXAttributeType), kJXAttributeTypeAngle);
  // No custom name is given for this input, so the fallback applies: "inputCenter" without its
  // prefix becomes "Center".
  EXPECT_EQ(text_entry(key_attributes(a, "inputCenter"), kJXAttributeDisplayName), "Center");
  EXPECT_EQ(text_entry(a, kJXAttributeFilterDisplayName), "Soften");
  EXPECT_EQ(text_entry(a, kJXAttributeDescription), "Softens");          // registry
  EXPECT_EQ(strings(dynamic_cast<MRArray*>(a->objectForKey(S(kJXAttributeFilterCategories).get()))),
            (std::vector<std::string>{kJXCategoryBlur}));
  // The constructor is handed over at registration along with the class attributes, but it must
  // not show up among the public ones.
  EXPECT_EQ(text_entry(a, "JXConstructorKey"), "<none>");
  auto* shown = dynamic_cast<MRString*>(f->localizedNameForKey(S("inputRadius").get()));
  ASSERT_NE(shown, nullptr);
  EXPECT_STREQ(shown->UTF8String(), "Softness");
  EXPECT_EQ(strings(f->exposedBindings().get()).back(), "outputImage");
}

TEST_F(FilterTest, DefaultsIdentityAndStringConversion) {
  Ref<JXFilter> f = JXFilter::filterWithName(S("TestSoften").get());
  auto* soft = static_cast<TestSoften*>(f.get());
  // Starts from 1 so that the 0 expected after setDefaults() proves a write and not merely an
  // untouched input.
  soft->inputAngle = MRNumber::numberWithDouble(1);
  f->setDefaults();
  EXPECT_EQ(soft->inputRadius->doubleValue(), 10);
  ASSERT_TRUE(soft->inputCenter);
  EXPECT_EQ(soft->inputCenter->X(), 150);
  EXPECT_EQ(soft->inputAngle->doubleValue(), 0);
  f->setIdentity();
  EXPECT_EQ(soft->inputRadius->doubleValue(), 0);  // identity preferred
  // 5 is neither the default 10 nor the identity 0, so the next check can pass only if the value
  // is really replaced.
  soft->inputRadius = MRNumber::numberWithDouble(5);
  soft->inputCenter = nullptr;
  f->setOnlyCustomAttributesDefaults();
  EXPECT_EQ(soft->inputRadius->doubleValue(), 10);
  EXPECT_FALSE(soft->inputCenter);  // its default is not a custom one

  // The text is converted to a vector on its way in: "[3 4]" gives X 3 and Y 4. Assigning the
  // field directly, as above, skips this conversion.
  f->setValue_forKey(S("[3 4]").get(), S("inputCenter").get());
  ASSERT_TRUE(soft->inputCenter);
  EXPECT_EQ(soft->inputCenter->Y(), 4);
  // Name and enabled are keys of every filter.
  f->setValue_forKey(S("mine").get(), S("name").get());
  f->setValue_forKey(MRNumber::numberWithBool(false).get(), S("enabled").get());
  EXPECT_STREQ(f->name()->UTF8String(), "mine");
  EXPECT_FALSE(f->isEnabled());
  auto enabled = f->valueForKey(S("enabled").get());
  EXPECT_FALSE(static_cast<MRNumber*>(enabled.get())->boolValue());
  // An unknown key raises an exception; it is not silently ignored.
  EXPECT_THROW(f->setValue_forKey(S("x").get(), S("noSuchKey").get()), MRException);
}

TEST_F(FilterTest, CopyKeepsInputsNameAndEnabledButNotUserInfoOrOptions) {
  Ref<JXFilter> f = JXFilter::filterWithName(S("TestSoften").get());
  Ref<MRNumber> radius = MRNumber::numberWithDouble(7);
  f->setValue_forKey(radius.get(), S("inputRadius").get());
  f->setName(S("n").get());
  f->setEnabled(false);
  f->setUserInfo(S("info").get());
  f->setOption_forKey(S("v").get(), S("k").get());
  // Fetched before the copy is made, so that the kept dictionary already exists and the copy can
  // be checked for sharing that same object.
  MRDictionary* attributes = f->attributes();
  Ref<MRObject> copied = f->copy();
  auto* c = dynamic_cast<TestSoften*>(copied.get());
  ASSERT_NE(c, nullptr);
  // Pointer equality: the copy refers to the same number object, not to a duplicate of it.
  EXPECT_EQ(c->inputRadius.get(), radius.get());
  EXPECT_STREQ(c->name()->UTF8String(), "n");
  EXPECT_FALSE(c->isEnabled());
  EXPECT_EQ(c->userInfo(), nullptr);
  EXPECT_EQ(c->options(), nullptr);
  EXPECT_EQ(c->attributes(), attributes);
}

TEST_F(FilterTest, ArchiveRoundTripKeepsInputsNameAndEnabled) {
  Ref<JXFilter> f = JXFilter::filterWithName(S("TestSoften").get());
  f->setValue_forKey(MRNumber::numberWithDouble(3).get(), S("inputRadius").get());
  f->setName(S("named").get());
  f->setEnabled(false);
  // Mixes a string and a number, so reading it back exercises elements of two classes inside a
  // container.
  f->setUserInfo(MRArray::arrayWithObjects({S("a").get(), MRNumber::numberWithInt(1).get()}).get());
  Ref<TestObjectCoder> archive = MRMake<TestObjectCoder>();
  f->encodeWithCoder(archive.get());
  // Inputs are archived under their key with a "JX_" prefix; other tests that alter an archive
  // entry must use the prefixed name.
  EXPECT_EQ(archive->objects.count("JX_inputRadius"), 1u);
  EXPECT_EQ(archive->objects.count("JX_inputCenter"), 0u);  // nil inputs are not written

  // Reading takes two steps: an empty instance is made from the class name, then initWithCoder
  // fills it and reports success.
  Ref<MRObject> read = MRClassFromString("TestSoften")->createInstance();
  auto* back = static_cast<TestSoften*>(read.get());
  ASSERT_TRUE(back->initWithCoder(archive.get()));
  EXPECT_EQ(back->inputRadius->doubleValue(), 3);
  EXPECT_STREQ(back->name()->UTF8String(), "named");
  EXPECT_FALSE(back->isEnabled());
  EXPECT_EQ(static_cast<MRArray*>(back->userInfo())->count(), 2u);
  EXPECT_TRUE(archive->refused.empty());

  Ref<TestObjectCoder> plain = MRMake<TestObjectCoder>();
  // Without keyed access the two directions fail differently: encoding throws, while decoding
  // returns false. FAIL() leaves the test at once, so the checks after the try block run only if
  // the exception was caught.
  plain->keyed = false;
  try {
    f->encodeWithCoder(plain.get());
    FAIL() << "a coder that is not keyed was accepted";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "JXRequiresKeyedArchiver");
  }
  EXPECT_FALSE(back->initWithCoder(plain.get()));
}

TEST_F(FilterTest, DecodingRefusesClassesOffTheAllowList) {
  // A filter whose class the registry does not list.
  Ref<MRObject> unlisted = MRClassFromString("TestUnlisted")->createInstance();
  Ref<TestObjectCoder> archive = MRMake<TestObjectCoder>();
  // Encoding an unlisted class goes through; the refusal comes only when the archive is read.
  static_cast<JXFilter*>(unlisted.get())->encodeWithCoder(archive.get());
  EXPECT_FALSE(static_cast<JXFilter*>(unlisted.get())->initWithCoder(archive.get()));

  // A value whose archive names a class off the list (here the coder class
  // itself) is not made, and the input stays unset.
  Ref<JXFilter> f = JXFilter::filterWithName(S("TestSoften").get());
  f->setValue_forKey(MRNumber::numberWithDouble(3).get(), S("inputRadius").get());
  Ref<TestObjectCoder> forged = MRMake<TestObjectCoder>();
  f->encodeWithCoder(forged.get());
  forged->renameClass("JX_inputRadius", "TestObjectCoder");
  Ref<MRObject> read = MRClassFromString("TestSoften")->createInstance();
  // One refused value does not fail the whole decode: the filter is still created, and only that
  // input stays null.
  ASSERT_TRUE(static_cast<JXFilter*>(read.get())->initWithCoder(forged.get()));
  EXPECT_FALSE(static_cast<TestSoften*>(read.get())->inputRadius);
  EXPECT_EQ(forged->refused, (std::vector<std::string>{"TestObjectCoder"}));
}

// Counts the changes reported for the exact path "outputImage" and ignores every other path.
class OutputWatcher : public MRObject {
 public:
  int heard = 0;
  void observeValueForKeyPath(const MRString* keyPath, MRObject*, const MRDictionary*, void*) override {
    if (std::strcmp(keyPath->UTF8String(), "outputImage") == 0) ++heard;
  }
};

TEST_F(FilterTest, ObserversOfTheOutputHearOfEveryInputChange) {
  Ref<JXFilter> f = JXFilter::filterWithName(S("TestSoften").get());
  Ref<OutputWatcher> watcher = MRMake<OutputWatcher>();
  f->addObserver(watcher.get(), S("outputImage").get(), 0, nullptr);
  f->setValue_forKey(MRNumber::numberWithDouble(1).get(), S("inputRadius").get());
  // The string is converted to a vector first, yet this counts as a single change, which brings
  // the total to 2.
  f->setValue_forKey(S("[1 2]").get(), S("inputCenter").get());
  EXPECT_EQ(watcher->heard, 2);
  f->setName(S("not an input").get());
  EXPECT_EQ(watcher->heard, 2);
  // The watcher is declared after the filter and so is released before it; the registration is
  // taken off while both are still alive.
  f->removeObserver(watcher.get(), S("outputImage").get());
}

// --- Kernel applications.

const char* const kTint = "kernel vec4 tint(sampler src, vec4 amount) { return sample(src, samplerCoord(src)) * amount; }";

// Takes the first kernel from the compiled source, so the text must yield at least one. The
// returned Ref keeps the kernel alive after the array is gone.
Ref<JXKernel> tint_kernel() {
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(S(kTint).get());
  return Ref<JXKernel>(static_cast<JXKernel*>(kernels->objectAtIndex(0)));
}

TEST_F(FilterTest, ApplyRecordsEachApplicationAndOrdersOptions) {
  Ref<JXKernel> k = tint_kernel();
  ASSERT_TRUE(k);
  Ref<JXFilter> f = JXFilter::filterWithName(S("TestSoften").get());
  Ref<JXImage> source = image(4, 4);
  Ref<JXVector> amount = JXVector::vectorWithX(1, 1, 1, 1);
  // Two different values for the same option, so that each application shows which side won: 34 is
  // set on the filter, 22 is passed with the call.
  Ref<MRNumber> mine = MRNumber::numberWithInt(34), theirs = MRNumber::numberWithInt(22);
  f->setOption_forKey(mine.get(), S(kJXApplyOptionFormat).get());

  // Must exist before the first apply call, since the test expects it to hold both applications
  // made below.
  JXFilterApplyRecorder recorder;
  // The kernel's two parameters come first, then option keys each followed by its value, and a
  // null ends the list. The recorder should therefore hold two arguments here, with the remaining
  // pairs moved into the options.
  Ref<JXImage> out = f->apply(k.get(), {source.get(), amount.get(), S(kJXApplyOptionFormat).get(), theirs.get(),
                                        S("user_info").get(), S("u").get(), nullptr});
  ASSERT_TRUE(out);
  Ref<MRDictionary> args = MRDictionary::dictionaryWithPairs({{S(kJXApplyOptionFormat).get(), theirs.get()}});
  out = f->apply_arguments_options(k.get(), MRArray::arrayWithObjects({source.get(), amount.get()}).get(), args.get(),
                                   MR_SELECTOR("regionOf:destRect:userInfo:"));
  ASSERT_TRUE(out);
  // A null kernel yields a null image and leaves no record, which is why two applications are
  // expected below and not three.
  EXPECT_FALSE(f->apply(nullptr, {source.get(), nullptr}));

  ASSERT_EQ(recorder.applications().size(), 2u);
  const JXFilterApplication& first = recorder.applications()[0];
  EXPECT_EQ(first.kernelName, "tint");
  EXPECT_EQ(first.filter, f.get());
  ASSERT_EQ(first.arguments.size(), 2u);
  EXPECT_EQ(first.arguments[0].get(), source.get());
  EXPECT_EQ(first.options->objectForKey(S(kJXApplyOptionFormat).get()), mine.get());  // the filter's table wins
  EXPECT_EQ(text_entry(first.options.get(), "user_info"), "u");
  EXPECT_FALSE(first.regionSelector);
  const JXFilterApplication& second = recorder.applications()[1];
  EXPECT_EQ(second.options->objectForKey(S(kJXApplyOptionFormat).get()), theirs.get());  // the call wins
  EXPECT_STREQ(MRSelectorGetName(second.regionSelector), "regionOf:destRect:userInfo:");
  // The engine node got the same choice.
  EXPECT_EQ(fe_image_get_format(out->_feImage()) & 0xff, 22u);
}

// A filter that answers a region selector of its own.
class TestRegions : public JXFilter {
  MR_DECLARE_CLASS(TestRegions, JXFilter)

 public:
  TestRegions() = default;
  // Grows the rectangle by one unit to the left and one to the right, leaving the vertical extent
  // alone. A result that differs from its input shows that this method was really called.
  DXRect wide(int32_t, DXRect r, MRObject*) { return DXRect{r.origin.x - 1, r.origin.y, r.size.width + 2, r.size.height}; }
};

// The selector text must match the one passed to apply() in the test below, as the method is found
// by that name.
MR_DEFINE_CLASS(TestRegions, JXFilter, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("wideRegionOf:destRect:userInfo:"), MRImplementation<&TestRegions::wide>());
})

TEST_F(FilterTest, RegionSelectorTravelsWithTheApplicationNotTheKernel) {
  Ref<JXKernel> k = tint_kernel();
  // Made directly and never registered by name: applying a kernel needs only the filter object.
  Ref<TestRegions> f = MRMake<TestRegions>();
  Ref<JXImage> source = image(4, 4);
  // The amount vector is a temporary that lasts until this statement ends, so its raw pointer may
  // be used inside the call but not kept afterwards.
  Ref<JXImage> out = f->apply(k.get(), {source.get(), JXVector::vectorWithX(1, 1, 1, 1).get(), nullptr},
                              MR_SELECTOR("wideRegionOf:destRect:userInfo:"));
  ASSERT_TRUE(out);
  // The kernel's shared selector is left as it was.
  EXPECT_STREQ(MRSelectorGetName(k->roiSelector()), "regionOf:destRect:userInfo:");
  // An unchecked cast that relies on apply() having produced a promise node; any other kind of
  // node would be misread here.
  auto* promise = static_cast<fe_promise_struct*>(out->_feImage());
  ASSERT_NE(promise->roi_callback, nullptr);
  auto* value = dynamic_cast<MRValue*>(promise->roi_callback);
  ASSERT_NE(value, nullptr);
  // The callback is stored as an untyped pointer inside an MRValue, so this signature has to agree
  // exactly with the real function; the compiler cannot check it. The result comes back through
  // the first parameter.
  auto roi = reinterpret_cast<void (*)(DXRect*, MRObject*, void*, uint32_t, const void*, const DXRect*)>(
      const_cast<void*>(value->pointerValue()));
  DXRect rect{{10, 10}, {4, 4}}, result{};
  // Calls the callback by hand with the node's own delegate, for sampler 0 and without user info.
  // Passing through wide(), x goes from 10 to 9 and the width from 4 to 6.
  roi(&result, promise->delegate, fe_kernel_callback(k->_feKernel(), 0), 0, nullptr, &rect);
  EXPECT_EQ(result.origin.x, 9);
  EXPECT_EQ(result.size.width, 6);
}

}  // namespace

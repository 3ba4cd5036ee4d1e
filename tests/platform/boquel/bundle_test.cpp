/*
 * Builds small plugin bundles in temporary folders and checks what the bundle classes and their C
 * functions report about them. A SampleBundle writes the folder tree and its property lists in its
 * constructor, open() gives a bundle over that tree, and the destructor deletes it. Tests that
 * damage a file do so before open(), so that the bundle is created over the altered tree. Where
 * loadable code is involved the order of the checks matters, because loading makes a class
 * findable by name that was not there before.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/boquel/bundle_api.h"
#include "platform/razador/bundle.h"
#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/property_list.h"
#include "platform/razador/string.h"

namespace {

namespace fs = std::filesystem;

// ASSERT_TRUE leaves just this helper when serialising fails: the caller runs on without the file,
// with the test marked as failed. The folder must exist beforehand, since ofstream does not create
// folders.
void writePlist(const fs::path &file, const MRObject *plist) {
  Ref<BQError> error;
  Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(plist, MRPropertyListXMLFormat, &error);
  ASSERT_TRUE(data);
  std::ofstream(file, std::ios::binary).write(static_cast<const char *>(data->bytes()), std::streamsize(data->length()));
}

// Pairs are written key first, while setObject takes the object first, hence the swapped
// arguments. {{"Filters", "none"}} gives one entry, Filters = none.
Ref<MRDictionary> dict(std::initializer_list<std::pair<const char *, const char *>> pairs) {
  auto d = MRMutableDictionary::dictionary();
  for (auto &[k, v] : pairs) d->setObject(MRSTR(v).get(), MRSTR(k).get());
  return d;
}

struct SampleBundle {
  fs::path base, root;
  explicit SampleBundle(bool withCode = false) {
    // mkdtemp replaces the X characters in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/helvin-bundle-XXXXXX";
    base = mkdtemp(name);
    root = base / "Sample.plugin";
    // create_directories makes missing parents too, so root and Contents come into being here.
    fs::create_directories(root / "Contents/Resources/en.lproj");
    fs::create_directories(root / "Contents/Code");
    auto info = MRMutableDictionary::dictionary();
    info->setObject(MRSTR("org.helvin.sample").get(), MRSTR(kBQBundleIdentifierKey).get());
    info->setObject(MRSTR("1.2").get(), MRSTR(kBQBundleVersionKey).get());
    // Without these two keys the bundle has no code to name, which is the state in which load()
    // succeeds and isLoaded() stays false.
    if (withCode) {
      info->setObject(MRSTR("sample.so").get(), MRSTR(kBQBundleExecutableKey).get());
      info->setObject(MRSTR("SampleBundlePrincipal").get(), MRSTR(kMRPrincipalClassKey).get());
      // A copy, so that a test can overwrite sample.so without touching the built library.
      fs::copy_file(HELVIN_TEST_BUNDLE_CODE, root / "Contents/Code/sample.so");
    }
    writePlist(root / "Contents/Info.plist", info.get());
    writePlist(root / "Contents/Resources/Description.plist", dict({{"Filters", "none"}}).get());
    // Two files of one type, written in reverse alphabetical order, so that a sorted listing
    // differs from the order of creation.
    std::ofstream(root / "Contents/Resources/twirl.jxkernel") << "kernel";
    std::ofstream(root / "Contents/Resources/swirl.jxkernel") << "kernel";
    writePlist(root / "Contents/Resources/en.lproj/Description.strings",
               dict({{"My Filter", "My Lovely Filter"}, {"inputRadius", "Radius"}}).get());
  }
  ~SampleBundle() {
    // With an error_code remove_all reports failure instead of throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  Ref<MRBundle> open() const { return MRBundle::bundleWithPath(root.c_str()); }
};

TEST(Bundle, InformationAndResources) {
  SampleBundle sample;
  Ref<MRBundle> bundle = sample.open();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->bundlePath()->utf8(), sample.root.string());
  EXPECT_EQ(bundle->bundleIdentifier()->utf8(), "org.helvin.sample");
  // The lookup returns a general object. The unchecked cast holds because the fixture stored a
  // string under this key.
  EXPECT_EQ(static_cast<MRString *>(bundle->objectForInfoDictionaryKey(kBQBundleVersionKey))->utf8(), "1.2");
  EXPECT_EQ(bundle->resourcePath()->utf8(), (sample.root / "Contents/Resources").string());

  Ref<MRString> description = bundle->pathForResource(MRSTR("Description").get(), MRSTR("plist").get());
  ASSERT_TRUE(description);
  EXPECT_EQ(description->utf8(), (sample.root / "Contents/Resources/Description.plist").string());
  Ref<MRURL> url = bundle->URLForResource(MRSTR("twirl").get(), MRSTR("jxkernel").get());
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path()->utf8(), (sample.root / "Contents/Resources/twirl.jxkernel").string());
  EXPECT_FALSE(bundle->pathForResource(MRSTR("missing").get(), MRSTR("plist").get()));
  // Contents/Info.plist does exist one level above Resources. These two lookups must fail because
  // the name, or here below the subdirectory, leads out of the resource folder.
  EXPECT_FALSE(bundle->pathForResource(MRSTR("../Info").get(), MRSTR("plist").get()));
  EXPECT_FALSE(bundle->pathForResource(MRSTR("Info").get(), MRSTR("plist").get(), MRSTR("..").get()));

  Ref<MRArray> kernels = bundle->pathsForResourcesOfType(MRSTR("jxkernel").get());
  ASSERT_EQ(kernels->count(), 2u);
  // swirl comes before twirl although it was written second.
  EXPECT_EQ(static_cast<MRString *>(kernels->objectAtIndex(0))->utf8(),
            (sample.root / "Contents/Resources/swirl.jxkernel").string());

  // Without code the bundle passes the preflight and "loads" nothing.
  EXPECT_TRUE(bundle->preflight(nullptr));
  EXPECT_TRUE(bundle->load());
  // A true result from load() means that nothing went wrong, not that code is present; isLoaded()
  // tells the two apart.
  EXPECT_FALSE(bundle->isLoaded());
  EXPECT_EQ(bundle->principalClass(), nullptr);

  EXPECT_FALSE(MRBundle::bundleWithPath((sample.root / "Contents/Info.plist").c_str()));  // not a folder
  EXPECT_FALSE(MRBundle::bundleWithPath("/nonexistent/bundle"));
}

TEST(Bundle, StringTables) {
  SampleBundle sample;
  Ref<MRBundle> bundle = sample.open();
  // The table is found in en.lproj/Description.strings. Description.plist has the same base name
  // but holds other keys.
  auto table = MRSTR("Description");
  EXPECT_EQ(bundle->localizedStringForKey(MRSTR("My Filter").get(), nullptr, table.get())->utf8(), "My Lovely Filter");
  EXPECT_EQ(bundle->localizedStringForKey(MRSTR("inputRadius").get(), nullptr, table.get())->utf8(), "Radius");
  // Missing entries fall back to the value, else the key.
  EXPECT_EQ(bundle->localizedStringForKey(MRSTR("Other").get(), MRSTR("Fallback").get(), table.get())->utf8(),
            "Fallback");
  EXPECT_EQ(bundle->localizedStringForKey(MRSTR("Other").get(), MRSTR("").get(), table.get())->utf8(), "Other");
  // Missing tables, and table names that try to leave the bundle.
  EXPECT_EQ(bundle->localizedStringForKey(MRSTR("My Filter").get(), nullptr, nullptr)->utf8(), "My Filter");
  EXPECT_EQ(bundle->localizedStringForKey(MRSTR("k").get(), nullptr, MRSTR("../../Info").get())->utf8(), "k");
}

TEST(Bundle, DamagedInfoPlistGivesAnEmptyDictionary) {
  SampleBundle sample;
  // Replaces the well-formed list from the constructor with text that breaks off inside a key. The
  // bundle still opens, its dictionary is empty rather than null, and the identifier is null.
  std::ofstream(sample.root / "Contents/Info.plist", std::ios::trunc) << "<plist><dict><key>";
  Ref<MRBundle> bundle = sample.open();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->infoDictionary()->count(), 0u);
  EXPECT_EQ(bundle->bundleIdentifier(), nullptr);
}

TEST(Bundle, CodeIsLoadedOnlyWhenAskedAndGivesThePrincipalClass) {
  SampleBundle sample(true);
  Ref<MRBundle> bundle = sample.open();
  ASSERT_TRUE(bundle);
  Ref<BQError> error;
  EXPECT_TRUE(bundle->preflight(&error));
  EXPECT_FALSE(bundle->isLoaded());
  // Holds just as long as nothing in this process has loaded the sample library before; the other
  // tests here do not get as far as loading it.
  EXPECT_EQ(MRClassFromString("SampleBundlePrincipal"), nullptr);

  // No load() call comes first: asking for the principal class loads the code, and isLoaded()
  // turns from false to true across this line.
  MRClass *principal = bundle->principalClass();
  ASSERT_NE(principal, nullptr);
  EXPECT_TRUE(bundle->isLoaded());
  EXPECT_STREQ(principal->name(), "SampleBundlePrincipal");
  EXPECT_EQ(MRClassFromString("SampleBundlePrincipal"), principal);
  // The class is registered by now, so the null comes from the path piece in the name.
  EXPECT_EQ(bundle->classNamed("../SampleBundlePrincipal"), nullptr);
  EXPECT_EQ(bundle->classNamed("NoSuchClass"), nullptr);
}

TEST(Bundle, PreflightRefusesCodeThatCannotLoad) {
  SampleBundle sample(true);
  // The executable key still names sample.so, so the bundle claims to have code, but the file is
  // plain text.
  std::ofstream(sample.root / "Contents/Code/sample.so", std::ios::trunc) << "not a library";
  Ref<MRBundle> bundle = sample.open();
  Ref<BQError> error;
  EXPECT_FALSE(bundle->preflight(&error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(bundle->load());
  EXPECT_FALSE(bundle->isLoaded());
  EXPECT_EQ(bundle->principalClass(), nullptr);

  // Second case: the key names a file that is gone. The null argument shows that a caller may
  // decline the error.
  fs::remove(sample.root / "Contents/Code/sample.so");
  Ref<MRBundle> missing = sample.open();
  EXPECT_FALSE(missing->preflight(nullptr));
}

TEST(Bundle, BaseLibraryFunctions) {
  SampleBundle sample;
  // Results of the Create and Copy functions carry a reference that is released below; the
  // identifier from the Get function is not released.
  BQBundleRef bundle = BQBundleCreate(MRURL::fileURLWithPath(sample.root.c_str(), true).get());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(BQBundleGetIdentifier(bundle)->utf8(), "org.helvin.sample");
  BQURLRef url = BQBundleCopyResourceURL(bundle, MRSTR("Description").get(), MRSTR("plist").get(), nullptr);
  ASSERT_TRUE(url);
  BQRelease(url);
  BQArrayRef kernels = BQBundleCopyResourceURLsOfType(bundle, MRSTR("jxkernel").get(), nullptr);
  EXPECT_EQ(kernels->count(), 2u);
  BQRelease(kernels);
  BQStringRef text = BQBundleCopyLocalizedString(bundle, MRSTR("My Filter").get(), nullptr, MRSTR("Description").get());
  EXPECT_EQ(text->utf8(), "My Lovely Filter");
  BQRelease(text);
  // Starts as null so that the check after the call shows that success leaves no error behind.
  BQErrorRef error = nullptr;
  EXPECT_TRUE(BQBundlePreflightExecutable(bundle, &error));
  EXPECT_EQ(error, nullptr);
  EXPECT_FALSE(BQBundleIsExecutableLoaded(bundle));
  BQRelease(bundle);
  EXPECT_NE(BQBundleGetMainBundle(), nullptr);
  EXPECT_EQ(BQBundleCreate(nullptr), nullptr);
}

}  // namespace

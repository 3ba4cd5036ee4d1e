/*
 * Runs the plug-in loader on a scratch folder tree and checks which filters it registers, when it
 * loads a bundle's code and how a watched kernel is read again. SetUp copies the sample plug-ins
 * into the user folder and points the loader there; TearDown resets the loader and the debug
 * preference, which are shared by the whole process, before it deletes the tree. Tests add bundles
 * with codeBundle, start a scan or add one bundle directly, and find the resulting object with
 * plugInAt. Failures are read from the log captured on stderr, so a capture has to begin just
 * before the call it is meant for.
 */
#include "image/api/filters/jx_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "filters/builtin_filters.h"
#include "helvin/JXPlugInKeys.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/filters/jx_filter_generator_filter.h"
#include "image/api/filters/jx_plugin_standard_filter.h"
#include "image/api/filters/plugin_safety.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/boquel/preferences.h"
#include "platform/libsystem/work_queue.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "platform/razador/url.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;
namespace fs = std::filesystem;

namespace {

// The ASSERT macros return from this function only, which is why it is void; after a failure the
// caller goes on with its next line.
void writePlist(const fs::path& path, const MRObject* plist) {
  fs::create_directories(path.parent_path());
  Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(plist, MRPropertyListXMLFormat, nullptr);
  ASSERT_TRUE(data);
  ASSERT_TRUE(data->writeToFile(path.c_str(), false));
}

// Folders 0755 and files 0644 (a checkout may leave them group-writable).
void makePrivate(const fs::path& root) {
  // The iterator visits what lies below root but not root itself, so root is set on its own.
  chmod(root.c_str(), 0755);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
}

class PlugInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JXBuiltinFiltersDefine();
    // The process id keeps test processes that run side by side apart, and the removal clears what
    // an earlier run with the same id left behind.
    base_ = fs::temp_directory_path() / ("helvin-plugins-" + std::to_string(getpid()));
    fs::remove_all(base_);
    user_ = base_ / "home/Library/Graphics/Gravlets";
    machine_ = base_ / "machine/Library/Graphics/Gravlets";
    fs::create_directories(user_);
    fs::create_directories(machine_);
    fs::copy(fs::path(HELVIN_TEST_DATA) / "plugins", user_, fs::copy_options::recursive);
    // Must follow the copy, which brings the modes of the checkout along; code below a folder that
    // others can write to is refused.
    makePrivate(base_);
    JXPlugIn::setLibraryPathsForTesting(user_.c_str(), machine_.c_str());
    JXPlugIn::resetForTesting();
  }
  void TearDown() override {
    JXPlugIn::resetForTesting();
    JXPlugIn::setLibraryPathsForTesting(nullptr, nullptr);
    // Removes the preference that the watching tests set; otherwise later tests would watch
    // folders too.
    BQPreferencesSetAppValue(S("debugGravlets").get(), nullptr, S("org.tessary.Rizod").get());
    // Reloads still waiting in the queue run while the folders exist, and not in the middle of a
    // later test.
    sys::main_queue_drain();
    fs::remove_all(base_);
  }

  // A bundle with code in the folder: its principal class and the filter
  // class it lists (nothing when null).
  fs::path codeBundle(const fs::path& folder, const char* name, const char* principal, const char* filterClass) {
    const fs::path root = folder / name;
    fs::create_directories(root / "Contents/Code");
    // The executable is given by its file name alone; the file itself goes into Contents/Code
    // below.
    Ref<MRDictionary> info = MRDictionary::dictionaryWithPairs(
        {{S("BQBundleExecutable").get(), S("code.so").get()}, {S("MRPrincipalClass").get(), S(principal).get()}});
    writePlist(root / "Contents/Info.plist", info.get());
    fs::copy_file(HELVIN_TEST_PLUGIN_CODE, root / "Contents/Code/code.so");
    Ref<MRMutableDictionary> list = MRMutableDictionary::dictionary();
    // With a null filterClass the description is still written, with an empty list, so the bundle
    // stays well formed and offers no filter.
    if (filterClass != nullptr)
      list->setObject(MRDictionary::dictionaryWithPairs({{S(kJXFilterClass).get(), S(filterClass).get()}}).get(),
                      S(filterClass).get());
    writePlist(root / "Contents/Resources/Description.plist",
               MRDictionary::dictionaryWithPairs({{S(kJXPlugInFilterList).get(), list.get()}}).get());
    // Comes last so that it covers every file made above. A test that wants looser modes has to
    // change them after this function returns.
    makePrivate(root);
    return root;
  }

  // Looks through the loader's current list by exact path, skips entries that have no path and
  // answers null when none fits. The cast is unchecked, so it counts on each entry being a
  // JXFilterPlugIn.
  static JXFilterPlugIn* plugInAt(const fs::path& path) {
    for (MRObject* p : *JXPlugIn::_plugIns()) {
      auto* plugIn = static_cast<JXFilterPlugIn*>(p);
      if (plugIn->_plugInPath() && fs::path(plugIn->_plugInPath()->UTF8String()) == path) return plugIn;
    }
    return nullptr;
  }

  fs::path base_, user_, machine_;
  // Ends with the fixture, which is after TearDown has removed the folders. Tests whose filters
  // watch a folder therefore open a shorter pool of their own.
  MRAutoreleasePool pool_;
};

TEST_F(PlugInTest, ScansRegisterGeneratorFilesAndBundlesOnce) {
  JXPlugIn::loadAllPlugIns();
  Ref<JXFilter> sepia = JXFilter::filterWithName(S("Sepia").get());
  ASSERT_TRUE(sepia);
  // A generator file gives a filter of this class, while a bundle's kernel files give a
  // JXPlugInStandardFilter, as the watching test shows.
  EXPECT_NE(dynamic_cast<JXFilterGeneratorJXFilter*>(sepia.get()), nullptr);
  EXPECT_TRUE(JXFilter::filterWithName(S("TestTint").get()));
  const size_t count = JXPlugIn::_plugIns()->count();
  // Only Tint.plugin counts: Sepia comes from a generator file, which registers its filter without
  // adding a plug-in object.
  EXPECT_EQ(count, 1u);
  JXFilterPlugIn* tint = plugInAt(user_ / "Tint.plugin");
  ASSERT_NE(tint, nullptr);
  JXPlugIn::loadAllPlugIns();
  EXPECT_EQ(JXPlugIn::_plugIns()->count(), count);
  EXPECT_EQ(plugInAt(user_ / "Tint.plugin"), tint);  // the same object: not reopened
}

TEST_F(PlugInTest, NonExecutableScansRegisterOnlyKernelFileFiltersAndLoadNoCode) {
  // Its principal class would accept, so the scan mode alone decides that the code stays out.
  codeBundle(user_, "Coded.plugin", "TestPlugInYes", "TestCodeFilter");
  JXPlugIn::loadNonExecutablePlugIns();
  EXPECT_TRUE(JXFilter::filterWithName(S("TestTint").get()));
  JXFilterPlugIn* coded = plugInAt(user_ / "Coded.plugin");
  ASSERT_NE(coded, nullptr);
  EXPECT_FALSE(coded->filterWithName(S("TestCodeFilter").get(), -1));
  // The 1 answered here goes with code that was not loaded. It is not the scale of loadState,
  // where 1 follows a successful load.
  EXPECT_EQ(coded->loadPlugIn(), 1);
  EXPECT_FALSE(coded->bundle()->isLoaded());
}

TEST_F(PlugInTest, KernelFileFiltersApplyTheirInputsInDescriptionOrder) {
  JXPlugIn::loadAllPlugIns();
  Ref<JXFilter> f = JXFilter::filterWithName(S("TestTint").get());
  ASSERT_TRUE(f);
  // The image and the amount; the kernel receives them in this same order further down.
  ASSERT_EQ(f->inputKeys()->count(), 2u);
  EXPECT_EQ(text(dynamic_cast<MRString*>(f->attributes()->objectForKey(S("JXAttributeFilterDisplayName").get()))),
            "Gentle Tint");
  Ref<JXImage> picture = image(4, 4);
  f->setValue_forKey(picture.get(), S("inputImage").get());
  f->setValue_forKey(nullptr, S("inputAmount").get());  // nil leaves the value
  // Has to exist before outputImage is read, since reading it is what applies the kernel.
  JXFilterApplyRecorder recorder;
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  EXPECT_NE(dynamic_cast<JXImage*>(out.get()), nullptr);
  ASSERT_EQ(recorder.applications().size(), 1u);
  const JXFilterApplication& a = recorder.applications()[0];
  EXPECT_EQ(a.kernelName, "tint");
  ASSERT_EQ(a.arguments.size(), 2u);
  // The image reaches the kernel as a sampler and not as the JXImage that was set.
  EXPECT_NE(dynamic_cast<JXSampler*>(a.arguments[0].get()), nullptr);
  auto* amount = dynamic_cast<MRNumber*>(a.arguments[1].get());
  ASSERT_NE(amount, nullptr);
  // Still the value from before the null was set above. 0.5 has an exact binary form, so no
  // rounding comes into it.
  EXPECT_DOUBLE_EQ(amount->doubleValue(), 0.5);

  Ref<JXFilter> vector = JXFilter::filterWithName(S("TestVectorInput").get());
  ASSERT_TRUE(vector);
  auto* empty = dynamic_cast<JXVector*>(vector->valueForKey(S("inputOffset").get()).get());
  ASSERT_NE(empty, nullptr);
  // The input answers a vector with no elements rather than null, so a reader must be ready for a
  // count of 0.
  EXPECT_EQ(empty->count(), 0u);
  Ref<JXFilter> copy(static_cast<JXFilter*>(f->copy().get()));
  EXPECT_EQ(copy->valueForKey(S("inputImage").get()).get(), picture.get());
}

TEST_F(PlugInTest, DefectiveDescriptionsLogAndMakeNoFilter) {
  // The scan takes in the defective filters as well; what is wrong with them shows when one is
  // asked for by name.
  JXPlugIn::loadAllPlugIns();
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"TestBroken", "Kernel file missing could not be found. The Gravlet seems to be defect."},
      {"TestOddInput", "The filter tried to create an input with an invalid type MRObject"},
  };
  for (const Case& c : cases) {
    // Begins after the scan, so a message found here was logged while making this one filter.
    testing::internal::CaptureStderr();
    Ref<JXFilter> f = JXFilter::filterWithName(S(c.name).get());
    // Taken before the checks, which ends the capture and lets their own failure messages reach
    // the real stderr.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(f) << c.name;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
  // A default image outside the bundle is not read: the input is left out.
  testing::internal::CaptureStderr();
  Ref<JXFilter> stray = JXFilter::filterWithName(S("TestStrayImage").get());
  // The text is thrown away; the call is needed to end the capture.
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stray);
  // The filter is made all the same; it just lacks the input whose default image could not be
  // taken.
  EXPECT_EQ(stray->inputKeys()->count(), 0u);
}

TEST_F(PlugInTest, CodeLoadsOnlyWhenThePrincipalAccepts) {
  // The two bundles differ in the principal class they name, which is what decides whether the
  // code may stay.
  codeBundle(user_, "Coded.plugin", "TestPlugInYes", "TestCodeFilter");
  codeBundle(user_, "Refusing.plugin", "TestPlugInNo", "TestRefusedFilter");
  JXPlugIn::loadAllPlugIns();
  JXFilterPlugIn* coded = plugInAt(user_ / "Coded.plugin");
  ASSERT_NE(coded, nullptr);
  EXPECT_EQ(coded->loadState(), 0);  // nothing loads before a filter is asked for
  // Asked of the plug-in itself: once loaded, the class is found by name
  // without it.
  Ref<JXFilter> f = coded->filterWithName(S("TestCodeFilter").get(), -1);
  ASSERT_TRUE(f);
  EXPECT_STREQ(f->isa()->name(), "TestCodeFilter");
  // The state went from 0 to 1 through the request for a filter, not through the scan.
  EXPECT_EQ(coded->loadState(), 1);
  EXPECT_TRUE(JXFilter::filterWithName(S("TestCodeFilter").get()));
  EXPECT_FALSE(JXFilter::filterWithName(S("TestRefusedFilter").get()));
  // State 2 marks a plug-in whose principal refused. It stays in the list, so plugInAt still finds
  // it, but its filter is not offered.
  EXPECT_EQ(plugInAt(user_ / "Refusing.plugin")->loadState(), 2);
}

// Bundles whose code someone else could have put there are opened (their
// kernel-file filters work) but their code is never loaded.
TEST_F(PlugInTest, UnsafeBundlesLoadNoCode) {
  // Lies beside the user and machine folders and inside neither, so a bundle here has proper modes
  // and only its place is wrong.
  const fs::path elsewhere = base_ / "elsewhere";
  fs::create_directories(elsewhere);
  // Each make function builds a sound bundle and then spoils one thing, so the logged reason can
  // be tied to that one change.
  struct Case {
    const char* name;
    std::function<fs::path()> make;
    const char* reason;
  } cases[] = {
      {"group-writable bundle",
       [&] {
         fs::path p = codeBundle(user_, "A.plugin", "TestPlugInYes", nullptr);
         // Adds write permission for the group to the 0755 that codeBundle has just set.
         chmod(p.c_str(), 0775);
         return p;
       },
       "is writable by others"},
      {"code folder writable by others",
       [&] {
         fs::path p = codeBundle(user_, "B.plugin", "TestPlugInYes", nullptr);
         // Here the bundle folder itself keeps 0755 and only the folder below it is open to all
         // users, so the check has to look deeper than the top.
         chmod((p / "Contents/Code").c_str(), 0757);
         return p;
       },
       "is writable by others"},
      {"library linked from outside",
       [&] {
         fs::path p = codeBundle(user_, "C.plugin", "TestPlugInYes", nullptr);
         // The link keeps the library reachable under its usual name, so what counts is where the
         // link leads.
         fs::rename(p / "Contents/Code/code.so", elsewhere / "code.so");
         fs::create_symlink(elsewhere / "code.so", p / "Contents/Code/code.so");
         return p;
       },
       "outside the bundle"},
      {"bundle outside the plug-in folders",
       [&] { return codeBundle(elsewhere, "D.plugin", "TestPlugInYes", nullptr); }, "is not in a plug-in folder"},
  };
  for (const Case& c : cases) {
    const fs::path p = c.make();
    // Added directly and not by a scan, because a scan would not look into the elsewhere folder.
    Ref<JXPlugIn> plugIn = JXPlugIn::_addPlugIn(MRURL::fileURLWithPath(p.c_str()).get(), false);
    ASSERT_TRUE(plugIn) << c.name;
    testing::internal::CaptureStderr();
    // The object exists and answers 1, yet the next check finds no code loaded; the log holds the
    // reason.
    EXPECT_EQ(plugIn->loadPlugIn(), 1) << c.name;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(plugIn->bundle()->isLoaded()) << c.name;
    EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << ": " << log;
  }
  // A library that is no shared object fails the preflight: not opened.
  fs::path fake = codeBundle(user_, "E.plugin", "TestPlugInYes", nullptr);
  // Replaces the contents and leaves the name and mode as they were. Unlike the cases above, this
  // bundle gets no plug-in object at all.
  std::ofstream(fake / "Contents/Code/code.so", std::ios::trunc) << "#!/bin/sh\n";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(JXPlugIn::_addPlugIn(MRURL::fileURLWithPath(fake.c_str()).get(), false));
  testing::internal::GetCapturedStderr();
  // Entries of other kinds are ignored.
  EXPECT_FALSE(JXPlugIn::_addPlugIn(MRURL::fileURLWithPath((user_ / "Sepia.jxfilter").c_str()).get(), false));
  // Ends in .plugin like a real bundle, but the URL names no local file.
  EXPECT_FALSE(JXPlugIn::_addPlugIn(MRURL::URLWithUTF8String("http://127.0.0.1/x.plugin").get(), false));
}

TEST_F(PlugInTest, BrokenGeneratorFilesAreLoggedAndTheScanGoesOn) {
  // Well-formed XML whose only entry is a version, so the file can be parsed and is turned down
  // for its version of 2.
  std::ofstream(user_ / "Bad.jxfilter")
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>archive_version</key><integer>2</integer>"
         "</dict></plist>";
  testing::internal::CaptureStderr();
  JXPlugIn::loadAllPlugIns();
  const std::string log = testing::internal::GetCapturedStderr();
  // The first message names the place and the second the cause; both are wanted, since one folder
  // can hold many files.
  EXPECT_NE(log.find("An invalid plugin or filter generator has been detected at"), std::string::npos) << log;
  EXPECT_NE(log.find("Invalid version of the filter generator archive"), std::string::npos) << log;
  EXPECT_TRUE(JXFilter::filterWithName(S("TestTint").get()));  // a later entry
}

// With debugGravlets a change of the kernel's folder reloads the kernel on
// the main queue; the queued reload keeps its filter alive.
TEST_F(PlugInTest, WatchedKernelsReloadOnTheMainQueue) {
  // Set before the scan and before the filter is made; the checks on debugFlag and isWatching
  // confirm that it took effect.
  BQPreferencesSetAppValue(S("debugGravlets").get(), MRNumber::numberWithBool(true).get(), S("org.tessary.Rizod").get());
  JXPlugIn::loadNonExecutablePlugIns();
  ASSERT_TRUE(JXPlugIn::debugFlag());
  MRAutoreleasePool pool;  // the filter ends within the test
  Ref<JXFilter> made = JXFilter::filterWithName(S("TestTint").get());
  auto* f = dynamic_cast<JXPlugInStandardFilter*>(made.get());
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->isWatching());
  EXPECT_EQ(f->_getKernelFolderCPath(), (user_ / "Tint.plugin/Contents/Resources").string());
  const fs::path kernel = user_ / "Tint.plugin/Contents/Resources/tint.jxkernel";
  // Waits up to 1000 times 10 ms, about ten seconds, for a job to be queued. It runs nothing
  // itself, so the kernel stays unchanged until the queue is drained.
  auto waitForJob = [] {
    for (int i = 0; i < 1000 && !sys::main_queue_has_jobs(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return sys::main_queue_has_jobs();
  };
  // The new kernel has another name, tinted in place of tint, so that the reload can be seen from
  // outside.
  std::ofstream(kernel, std::ios::trunc)
      << "kernel vec4 tinted(sampler src, float amount) { return sample(src, samplerCoord(src)); }\n";
  ASSERT_TRUE(waitForJob());
  // Emptying the file and writing it may be noticed separately. The pause lets a later reload join
  // the queue, as one that ran too early could have read an unfinished file.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sys::main_queue_drain();
  ASSERT_TRUE(f->kernel());
  EXPECT_EQ(text(f->kernel()->name().get()), "tinted");

  // The filter goes before its queued reload runs.
  std::ofstream(kernel, std::ios::app) << "\n";
  ASSERT_TRUE(waitForJob());
  made = Ref<JXFilter>();
  // Together with the line above this gives up the test's hold on the filter, so f must not be
  // used from here on.
  pool.drain();
  // Every queued reload runs and lets go of the filter.
  for (int i = 0; i < 20; ++i) {
    sys::main_queue_drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The kernel's folder is kept whole, however long its path.
TEST_F(PlugInTest, LongKernelFoldersAreWatchedWhole) {
  // The loop below adds folders until the path has at least 1100 characters, which puts the
  // kernel's folder beyond the 1024 checked further down.
  fs::path deep = base_ / "deep";
  while (deep.string().size() < 1100) deep /= "a-rather-long-folder-name-of-fifty-characters-xxxxx";
  fs::create_directories(deep);
  fs::copy(user_ / "Tint.plugin", deep / "Tint.plugin", fs::copy_options::recursive);
  makePrivate(deep);
  BQPreferencesSetAppValue(S("debugGravlets").get(), MRNumber::numberWithBool(true).get(), S("org.tessary.Rizod").get());
  // Replaces the folders from SetUp, so TestTint can only come from the deep copy; a null machine
  // folder is accepted.
  JXPlugIn::setLibraryPathsForTesting(deep.c_str(), nullptr);
  JXPlugIn::loadNonExecutablePlugIns();
  {
    // The filter (and its watch) ends before the folders go.
    MRAutoreleasePool pool;
    Ref<JXFilter> made = JXFilter::filterWithName(S("TestTint").get());
    auto* f = dynamic_cast<JXPlugInStandardFilter*>(made.get());
    ASSERT_NE(f, nullptr);
    EXPECT_GT(f->_getKernelFolderCPath().size(), 1024u);
    // Comparing the whole string would show a path cut off at the end, which the length check
    // alone might miss.
    EXPECT_EQ(f->_getKernelFolderCPath(), (deep / "Tint.plugin/Contents/Resources").string());
    EXPECT_TRUE(f->isWatching());
  }
  sys::main_queue_drain();
}

}  // namespace

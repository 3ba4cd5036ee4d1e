/*
 * Builds filter generators from small graphs of built-in filters, then checks the filters they
 * make, their files, their archives and their registration. A graph is made by connecting objects
 * and exporting keys. Making a filter or a copy sorts the connections and copies the objects, so
 * changes to the result do not reach the generator. Files go to a temporary folder that the
 * fixture makes before a test and removes after it. Failures are seen through reasonOf, which
 * gives the raised reason as text, or through what is logged to stderr.
 */
#include "image/api/filters/jx_filter_generator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "filters/builtin_filters.h"
#include "helvin/JXPlugInKeys.h"
#include "image/api/filters/filter_registry.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/filters/jx_filter_generator_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "platform/razador/url.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/image/api/api_test_support.h"
#include "tests/image/api/filters/raised_reason.h"

using namespace api_test;

namespace {

class FilterGeneratorTest : public ::testing::Test {
 protected:
  // The built-in filters have to be defined before a test looks one up by name. The process number
  // in the folder name keeps test processes that run side by side from removing each other's
  // files.
  void SetUp() override {
    JXBuiltinFiltersDefine();
    folder_ = std::filesystem::temp_directory_path() / ("helvin-generator-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  Ref<MRURL> url(const char* name) { return MRURL::fileURLWithPath((folder_ / name).c_str()); }

  // A file of the given XML text.
  Ref<MRURL> file(const char* name, const std::string& body) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the URL is handed out for reading. The body goes inside the plist element and stands for its
    // one value.
    std::ofstream((folder_ / name)) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" << body
                                    << "</plist>\n";
    return url(name);
  }

  // One sepia filter whose image and intensity are exported, with its
  // output exported as "outputImage".
  static Ref<JXFilterGenerator> sepiaGenerator(Ref<JXFilter>* sepiaOut = nullptr) {
    Ref<JXFilterGenerator> g = JXFilterGenerator::filterGenerator();
    Ref<JXFilter> sepia = JXFilter::filterWithName(S("JXSepiaTone").get());
    sepia->setValue_forKey(MRNumber::numberWithDouble(0.5).get(), S("inputIntensity").get());
    // A null name exports the key under its own name. The intensity is set to 0.5 beforehand
    // because the file test expects that value to be written and to come back in the filter made
    // from the file.
    g->exportKey(S("inputImage").get(), sepia.get(), nullptr);
    g->exportKey(S("inputIntensity").get(), sepia.get(), nullptr);
    g->exportKey(S("outputImage").get(), sepia.get(), nullptr);
    if (sepiaOut) *sepiaOut = sepia;
    return g;
  }

  std::filesystem::path folder_;
  MRAutoreleasePool pool_;
};


TEST_F(FilterGeneratorTest, SepiaGeneratorFilterHasExportedKeysAndTheSepiaOutput) {
  Ref<JXFilterGenerator> g = sepiaGenerator();
  Ref<JXFilter> f = g->filter();
  ASSERT_TRUE(f);
  // The three exported keys are split into two inputs and one output, and the inputs are listed in
  // the order of their export.
  ASSERT_EQ(f->inputKeys()->count(), 2u);
  EXPECT_EQ(text(static_cast<MRString*>(f->inputKeys()->objectAtIndex(0))), "inputImage");
  EXPECT_EQ(text(static_cast<MRString*>(f->inputKeys()->objectAtIndex(1))), "inputIntensity");
  ASSERT_EQ(f->outputKeys()->count(), 1u);
  EXPECT_EQ(text(static_cast<MRString*>(f->outputKeys()->objectAtIndex(0))), "outputImage");

  Ref<JXImage> picture = image(4, 4);
  f->setValue_forKey(picture.get(), S("inputImage").get());
  f->setValue_forKey(MRNumber::numberWithDouble(0.75).get(), S("inputIntensity").get());
  // Asking for the output makes the filter pass its inputs into the graph. The result must be an
  // image, but not the very one put in, which would mean that the sepia step was left out.
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  EXPECT_NE(dynamic_cast<JXImage*>(out.get()), nullptr);
  EXPECT_NE(out.get(), picture.get());
  auto* intensity = dynamic_cast<MRNumber*>(f->valueForKey(S("inputIntensity").get()).get());
  ASSERT_NE(intensity, nullptr);
  EXPECT_DOUBLE_EQ(intensity->doubleValue(), 0.75);
  // The generator's own filter is not the filter's: later changes stay out.
  EXPECT_EQ(g->exports().front().targets.front().object->valueForKey(S("inputImage").get()).get(), nullptr);
}

TEST_F(FilterGeneratorTest, WritesTheFileFormAndReadsItBack) {
  Ref<JXFilterGenerator> g = sepiaGenerator();
  ASSERT_TRUE(g->writeToURL(url("Sepia.jxfilter").get(), true));
  Ref<MRData> data = MRData::dataWithContentsOfURL(url("Sepia.jxfilter").get());
  Ref<MRObject> plist = MRPropertyListSerialization::propertyListWithData(data.get(), 0, nullptr, nullptr);
  auto* root = dynamic_cast<MRDictionary*>(plist.get());
  ASSERT_NE(root, nullptr);
  auto* objects = dynamic_cast<MRDictionary*>(root->objectForKey(S("objects").get()));
  ASSERT_NE(objects, nullptr);
  // Objects are stored under their index written as text, so the single filter is found under 0.
  ASSERT_EQ(objects->count(), 1u);
  auto* sepia = dynamic_cast<MRDictionary*>(objects->objectForKey(S("0").get()));
  ASSERT_NE(sepia, nullptr);
  EXPECT_EQ(text(dynamic_cast<MRString*>(sepia->objectForKey(S("objectClass").get()))), "JXFilter");
  EXPECT_EQ(text(dynamic_cast<MRString*>(sepia->objectForKey(S("filterName").get()))), "JXSepiaTone");
  auto* values = dynamic_cast<MRDictionary*>(sepia->objectForKey(S("filterKeyDefinitions").get()));
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->count(), 1u);  // the image input is not written
  EXPECT_DOUBLE_EQ(static_cast<MRNumber*>(values->objectForKey(S("inputIntensity").get()))->doubleValue(), 0.5);
  // The generator was given no class attributes, and the key is then left out rather than written
  // with an empty value.
  EXPECT_EQ(root->objectForKey(S("classAttributes").get()), nullptr);

  Ref<JXFilterGenerator> back = JXFilterGenerator::filterGeneratorWithContentsOfURL(url("Sepia.jxfilter").get());
  Ref<JXFilter> f = back->filter();
  EXPECT_EQ(f->inputKeys()->count(), 2u);
  // The intensity is not set on this filter. The 0.5 went from the sepia filter into the file, and
  // came back out through the exported key.
  auto* intensity = dynamic_cast<MRNumber*>(f->valueForKey(S("inputIntensity").get()).get());
  ASSERT_NE(intensity, nullptr);
  EXPECT_DOUBLE_EQ(intensity->doubleValue(), 0.5);
}

TEST_F(FilterGeneratorTest, TransformInputsAreWrittenAsSixSinglePrecisionNumbers) {
  Ref<JXFilterGenerator> g = JXFilterGenerator::filterGenerator();
  Ref<JXFilter> tile = JXFilter::filterWithName(S("JXAffineTile").get());
  ASSERT_TRUE(tile);
  // 0.1 and 5.3 have no exact binary form, so passing through a float changes them, while 2, 3, 4
  // and 6 survive it. That lets the exact comparisons below tell single from double precision.
  const MRAffineTransformStruct m{0.1, 2, 3, 4, 5.3, 6};
  tile->setValue_forKey(MRAffineTransform::transformWithStruct(m).get(), S("inputTransform").get());
  // Only the output is exported. The transform is written all the same, since a filter's values
  // are stored whether or not their keys are exported.
  g->exportKey(S("outputImage").get(), tile.get(), nullptr);
  Ref<MRDictionary> root = g->_dictionaryForArchiving();
  auto* entry = static_cast<MRDictionary*>(
      static_cast<MRDictionary*>(root->objectForKey(S("objects").get()))->objectForKey(S("0").get()));
  auto* six = dynamic_cast<MRDictionary*>(
      static_cast<MRDictionary*>(entry->objectForKey(S("filterKeyDefinitions").get()))->objectForKey(S("inputTransform").get()));
  ASSERT_NE(six, nullptr);
  const char* names[] = {"inputTransform_m11", "inputTransform_m12", "inputTransform_m21",
                         "inputTransform_m22", "inputTransform_tX",  "inputTransform_tY"};
  for (const char* name : names) ASSERT_NE(six->objectForKey(S(name).get()), nullptr) << name;
  // 0.1f widened to double is about 0.1000000015, which is not the double 0.1, so this exact
  // comparison would fail if the full double had been stored.
  EXPECT_EQ(static_cast<MRNumber*>(six->objectForKey(S("inputTransform_m11").get()))->doubleValue(),
            static_cast<double>(0.1f));

  ASSERT_TRUE(g->writeToURL(url("tile.jxfilter").get(), false));
  Ref<JXFilterGenerator> back = JXFilterGenerator::filterGeneratorWithContentsOfURL(url("tile.jxfilter").get());
  ASSERT_EQ(back->exports().size(), 1u);
  Ref<MRObject> read = back->exports().front().targets.front().object->valueForKey(S("inputTransform").get());
  auto* t = dynamic_cast<MRAffineTransform*>(read.get());
  ASSERT_NE(t, nullptr);
  // Reading does not bring back the lost digits: m11 and tX equal the float values from the file,
  // not the doubles set above.
  EXPECT_EQ(t->transformStruct().m11, static_cast<double>(0.1f));
  EXPECT_EQ(t->transformStruct().tX, static_cast<double>(5.3f));
  EXPECT_EQ(t->transformStruct().m22, 4.0);
}

// Files that cannot be read give their reason; nothing crashes.
TEST_F(FilterGeneratorTest, BadFilesRaiseWithTheirReason) {
  const std::string sepia =
      "<key>0</key><dict><key>objectClass</key><string>JXFilter</string><key>filterName</key>"
      "<string>JXSepiaTone</string></dict>";
  // The cases go wrong in turn by an archive version of 2, no version at all (same reason), a
  // filter name that nothing defines, a connection from object 7 where there are no objects,
  // objects given as an array instead of a dictionary, and a numbering that starts at 1, so that
  // object 0 is missing.
  struct Case {
    std::string body;
    const char* reason;
  } cases[] = {
      {"<dict><key>archive_version</key><integer>2</integer></dict>",
       "JXFilterGenerator: Invalid version of the filter generator archive"},
      {"<dict><key>objects</key><dict/></dict>", "JXFilterGenerator: Invalid version of the filter generator archive"},
      {"<dict><key>archive_version</key><integer>1</integer><key>objects</key><dict><key>0</key><dict>"
       "<key>objectClass</key><string>JXFilter</string><key>filterName</key><string>NoSuchFilter</string>"
       "</dict></dict></dict>",
       "JXFilterGenerator: Unknown filer in filter generator archive"},
      {"<dict><key>archive_version</key><integer>1</integer><key>objects</key><dict>" + std::string() + "</dict>"
       "<key>connections</key><array><dict><key>sourceObject</key><integer>7</integer><key>targetKey</key>"
       "<string>inputImage</string></dict></array></dict>",
       "JXFilterGenerator: Object index outside the filter generator archive"},
      {"<dict><key>archive_version</key><integer>1</integer><key>objects</key><array/></dict>",
       "JXFilterGenerator: Wrong kind of objects in filter generator archive"},
      {"<dict><key>archive_version</key><integer>1</integer><key>objects</key><dict><key>1</key><dict/></dict></dict>",
       "JXFilterGenerator: Missing object in filter generator archive"},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string name = "bad" + std::to_string(i++) + ".jxfilter";
    Ref<MRURL> u = file(name.c_str(), c.body);
    EXPECT_EQ(reasonOf([&] { JXFilterGenerator::filterGeneratorWithContentsOfURL(u.get()); }), c.reason) << c.body;
  }
  // A number where a vector's text belongs decodes as nil, which the
  // filter takes; a value for a key the filter lacks fails the reading.
  Ref<MRURL> wrongType = file("wrongtype.jxfilter",
                              "<dict><key>archive_version</key><integer>1</integer><key>objects</key><dict>"
                              "<key>0</key><dict><key>objectClass</key><string>JXFilter</string><key>filterName</key>"
                              "<string>JXSepiaTone</string><key>filterKeyDefinitions</key><dict><key>inputIntensity"
                              "</key><string>lots</string></dict></dict></dict></dict>");
  // The text lots stands where a number belongs. reasonOf gives this string when nothing was
  // raised, so the file is expected to be read.
  EXPECT_EQ(reasonOf([&] { JXFilterGenerator::filterGeneratorWithContentsOfURL(wrongType.get()); }), "no exception");
  // The last seven characters of sepia are its closing dict tag. Cutting them off leaves the
  // filter's dictionary open, so the definitions land inside it. The three closing tags at the end
  // then close the filter, the objects and the root, in that order.
  Ref<MRURL> noKey = file("nokey.jxfilter",
                          "<dict><key>archive_version</key><integer>1</integer><key>objects</key><dict>" + sepia.substr(0, sepia.size() - 7) +
                              "<key>filterKeyDefinitions</key><dict><key>inputNothing</key><real>1</real></dict>"
                              "</dict></dict></dict>");
  // rfind with position 0 can match only at the very start, so this checks how the reason begins
  // and leaves the rest of it open.
  EXPECT_EQ(reasonOf([&] { JXFilterGenerator::filterGeneratorWithContentsOfURL(noKey.get()); }).rfind("MRUndefinedKeyException", 0), 0u);
  // No file, or no dictionary in it: an empty generator.
  EXPECT_TRUE(JXFilterGenerator::filterGeneratorWithContentsOfURL(url("missing.jxfilter").get())->connectionList().empty());
  std::ofstream(folder_ / "junk.jxfilter") << "not a list";
  EXPECT_TRUE(JXFilterGenerator::filterGeneratorWithContentsOfURL(url("junk.jxfilter").get())->exports().empty());
}

TEST_F(FilterGeneratorTest, RemovingConnectionsUnexportsObjectsLeftAlone) {
  Ref<JXFilterGenerator> g = JXFilterGenerator::filterGenerator();
  Ref<JXFilter> blur = JXFilter::filterWithName(S("JXGaussianBlur").get());
  Ref<JXFilter> sepia = JXFilter::filterWithName(S("JXSepiaTone").get());
  // The pointer returned here is the handle by which this one connection is removed below.
  JXFilterGeneratorConnection* c =
      g->connectObject(blur.get(), S("outputImage").get(), sepia.get(), S("inputImage").get());
  g->exportKey(S("inputImage").get(), blur.get(), nullptr);
  // The last argument gives the exported key another name, so this entry is listed as radius.
  g->exportKey(S("inputRadius").get(), blur.get(), S("radius").get());
  g->exportKey(S("outputImage").get(), sepia.get(), nullptr);
  // This is the only connection of both filters, so removing it leaves each of them alone. Both
  // are then taken out of the targets of the exports, the two of blur and the one of sepia.
  g->removeConnection(c);
  EXPECT_TRUE(g->connectionList().empty());
  for (const auto& e : g->exports()) {
    if (text(e.name.get()) == "outputImage") {
      EXPECT_TRUE(e.targets.empty());  // the sepia filter has no connection left either
    } else {
      EXPECT_TRUE(e.targets.empty()) << text(e.name.get());
    }
  }
  EXPECT_EQ(g->exports().size(), 3u);  // emptied lists stay

  // A pair connected twice loses both connections.
  g->connectObject(blur.get(), S("outputImage").get(), sepia.get(), S("inputImage").get());
  g->connectObject(blur.get(), S("outputImage").get(), sepia.get(), S("inputImage").get());
  g->connectObject(sepia.get(), S("outputImage").get(), blur.get(), S("inputImage").get());
  // Disconnecting by objects and keys takes out all that match, here two of the three connections.
  // The one that stays runs the other way, from sepia to blur.
  g->disconnectObject(blur.get(), S("outputImage").get(), sepia.get(), S("inputImage").get());
  ASSERT_EQ(g->connectionList().size(), 1u);
  EXPECT_EQ(g->connectionList().front()->sourceObject(), sepia.get());
  // Without a source object no connection is made, and the call answers with null.
  EXPECT_EQ(g->connectObject(nullptr, nullptr, nullptr, S("inputImage").get()), nullptr);
}

// In a diamond the connections into the shared source are reached along
// two paths; a copy lists each connection once, after those feeding its
// source, and leaves out what does not feed the output.
TEST_F(FilterGeneratorTest, CopiesSortConnectionsOnceAndDropThoseNotFeedingTheOutput) {
  Ref<JXFilterGenerator> g = JXFilterGenerator::filterGenerator();
  Ref<JXFilter> a = JXFilter::filterWithName(S("JXSepiaTone").get());
  Ref<JXFilter> b = JXFilter::filterWithName(S("JXSepiaTone").get());
  Ref<JXFilter> c = JXFilter::filterWithName(S("JXSepiaTone").get());
  Ref<JXFilter> d = JXFilter::filterWithName(S("JXSourceOverCompositing").get());
  Ref<JXFilter> stray = JXFilter::filterWithName(S("JXSepiaTone").get());
  ASSERT_TRUE(d);
  // The graph is a feeding b and c, which both feed d. With the constant into a and the link from
  // a to stray that makes six connections. Only the one to stray does not lead to d, so the copy
  // must hold five.
  g->connectObject(b.get(), S("outputImage").get(), d.get(), S("inputImage").get());
  g->connectObject(c.get(), S("outputImage").get(), d.get(), S("inputBackgroundImage").get());
  g->connectObject(a.get(), S("outputImage").get(), b.get(), S("inputImage").get());
  g->connectObject(a.get(), S("outputImage").get(), c.get(), S("inputImage").get());
  // With a null source key the object itself is the value passed on, here the number 0.25.
  g->connectObject(MRNumber::numberWithDouble(0.25).get(), nullptr, a.get(), S("inputIntensity").get());
  g->connectObject(a.get(), S("outputImage").get(), stray.get(), S("inputImage").get());
  g->exportKey(S("inputImage").get(), a.get(), nullptr);
  g->exportKey(S("outputImage").get(), d.get(), nullptr);
  Ref<JXFilterGenerator> copy = g->immutableCopy();
  const auto& sorted = copy->connectionList();
  ASSERT_EQ(sorted.size(), 5u);
  // The constant into a comes first; every connection after those feeding
  // its source.
  EXPECT_EQ(dynamic_cast<MRNumber*>(sorted[0]->sourceObject())->doubleValue(), 0.25);
  // In each pair, the later connection must not feed the source of the earlier one. If the link
  // from a to b stood ahead of the constant into a, b would be fed before a had its intensity, and
  // that pair would fail here.
  for (size_t i = 0; i < sorted.size(); ++i)
    for (size_t j = i + 1; j < sorted.size(); ++j)
      EXPECT_NE(sorted[j]->targetObject(), sorted[i]->sourceObject()) << i << " " << j;
  // The copy holds copies of the objects.
  EXPECT_NE(copy->exports().back().targets.front().object.get(), d.get());
}

TEST_F(FilterGeneratorTest, CyclesRaiseInsteadOfRecursing) {
  Ref<JXFilterGenerator> g = JXFilterGenerator::filterGenerator();
  Ref<JXFilter> a = JXFilter::filterWithName(S("JXSepiaTone").get());
  Ref<JXFilter> b = JXFilter::filterWithName(S("JXSepiaTone").get());
  g->connectObject(a.get(), S("outputImage").get(), b.get(), S("inputImage").get());
  g->connectObject(b.get(), S("outputImage").get(), a.get(), S("inputImage").get());
  // A copy keeps only what feeds the exported output, so b's output has to be exported for the
  // ring of a and b to be part of the graph.
  g->exportKey(S("outputImage").get(), b.get(), nullptr);
  EXPECT_EQ(reasonOf([&] { g->filter(); }),
            "JXFilterGenerator: The connections of the filter generator form a cycle");
  // A file of the same cycle reads, and raises when it is made a filter.
  ASSERT_TRUE(g->writeToURL(url("cycle.jxfilter").get(), false));
  Ref<JXFilterGenerator> back = JXFilterGenerator::filterGeneratorWithContentsOfURL(url("cycle.jxfilter").get());
  // Copying sorts the connections as making a filter does, so it raises too. Only the start of the
  // reason is compared.
  EXPECT_EQ(reasonOf([&] { back->copy(); }).rfind("JXFilterGenerator", 0), 0u);
  // A long chain sorts without recursion.
  Ref<JXFilterGenerator> chain = JXFilterGenerator::filterGenerator();
  Ref<JXFilter> previous = JXFilter::filterWithName(S("JXSepiaTone").get());
  chain->exportKey(S("inputImage").get(), previous.get(), nullptr);
  // Each filter feeds the next, so all 20,000 connections lead to the exported output and the copy
  // has to keep them all. A sort that called itself once per link would need as many stack frames.
  for (int i = 0; i < 20000; ++i) {
    Ref<JXFilter> next = JXFilter::filterWithName(S("JXSepiaTone").get());
    chain->connectObject(previous.get(), S("outputImage").get(), next.get(), S("inputImage").get());
    previous = next;
  }
  chain->exportKey(S("outputImage").get(), previous.get(), nullptr);
  EXPECT_EQ(chain->immutableCopy()->connectionList().size(), 20000u);
}

// A constant naming an image file feeds the image; a URL of another scheme
// is not fetched.
TEST_F(FilterGeneratorTest, PropagationReadsOnlyLocalImageFiles) {
  const std::string png = std::string(HELVIN_TEST_DATA) + "/ogl_frame.png";
  Ref<JXFilterGenerator> g = JXFilterGenerator::filterGenerator();
  Ref<JXFilter> sepia = JXFilter::filterWithName(S("JXSepiaTone").get());
  // The path text itself is the constant, as the source key is null. The target takes an image, so
  // the file has to be loaded on the way from the one to the other.
  g->connectObject(S(png.c_str()).get(), nullptr, sepia.get(), S("inputImage").get());
  g->exportKey(S("inputImage").get(), sepia.get(), nullptr);
  g->exportKey(S("outputImage").get(), sepia.get(), nullptr);
  Ref<JXFilter> f = g->filter();
  // The value is not used. Asking for the output is what carries the constant into the graph, so
  // it has to come before the input is read below.
  f->valueForKey(S("outputImage").get());
  EXPECT_NE(dynamic_cast<JXImage*>(f->valueForKey(S("inputImage").get()).get()), nullptr);

  // A path that names no regular file (a pipe nobody writes) is not read,
  // which would wait for ever.
  const std::string fifo = (folder_ / "pipe.png").string();
  // Opening a named pipe for reading normally blocks until something opens it for writing, so the
  // kind of file has to be known before it is opened. This part of the test passes by returning at
  // all.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Ref<JXFilterGenerator> piped = JXFilterGenerator::filterGenerator();
  Ref<JXFilter> reader = JXFilter::filterWithName(S("JXSepiaTone").get());
  piped->connectObject(S(fifo.c_str()).get(), nullptr, reader.get(), S("inputImage").get());
  piped->exportKey(S("outputImage").get(), reader.get(), nullptr);
  // What is logged during this evaluation is not checked, so it is captured and dropped to keep it
  // out of the test's output.
  testing::internal::CaptureStderr();
  piped->filter()->valueForKey(S("outputImage").get());
  testing::internal::GetCapturedStderr();

  Ref<JXFilterGenerator> remote = JXFilterGenerator::filterGenerator();
  Ref<JXFilter> other = JXFilter::filterWithName(S("JXSepiaTone").get());
  remote->connectObject(MRURL::URLWithUTF8String("http://127.0.0.1:9/picture.png").get(), nullptr, other.get(),
                        S("inputImage").get());
  remote->exportKey(S("inputImage").get(), other.get(), nullptr);
  remote->exportKey(S("outputImage").get(), other.get(), nullptr);
  Ref<JXFilter> rf = remote->filter();
  // The URL leaves the sepia filter without an image. That shows in two ways: the evaluation logs
  // that the graph is not conclusive, and the exported input still reads as nil afterwards.
  testing::internal::CaptureStderr();
  rf->valueForKey(S("outputImage").get());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("The filter graph is not conclusive."), std::string::npos) << log;
  EXPECT_EQ(rf->valueForKey(S("inputImage").get()).get(), nullptr);
}

TEST_F(FilterGeneratorTest, RegisteredGeneratorsMakeFiltersAndArchivesRoundTrip) {
  Ref<JXFilterGenerator> g = sepiaGenerator();
  // The attributes hold an empty list of categories and no display name, so the display name found
  // in the entry below was filled in at registration from the registered name.
  g->setClassAttributes(MRDictionary::dictionaryWithPairs({{S("JXAttributeFilterCategories").get(), MRArray::array().get()}}).get());
  g->registerFilterName(S("TestGeneratedSepia").get());
  // The name was given to the registry by the generator, so the lookup ends at the generator and
  // its filter. The type checked next shows that this way was taken.
  Ref<JXFilter> made = JXFilter::filterWithName(S("TestGeneratedSepia").get());
  ASSERT_TRUE(made);
  EXPECT_NE(dynamic_cast<JXFilterGeneratorJXFilter*>(made.get()), nullptr);
  Ref<MRDictionary> entry = JXFilterRegistryEntry(S("TestGeneratedSepia").get());
  ASSERT_TRUE(entry);
  EXPECT_EQ(text(dynamic_cast<MRString*>(entry->objectForKey(S("JXAttributeFilterDisplayName").get()))),
            "TestGeneratedSepia");

  Ref<MRData> archive = MRKeyedArchiver::archivedDataWithRootObject(g.get());
  ASSERT_TRUE(archive);
  // Only classes on this list may come out of the archive, so it names the generator itself as
  // well as the containers, strings and numbers it is stored with.
  const std::vector<std::string> allowed = {"JXFilterGenerator", "MRDictionary", "MRArray", "MRString", "MRNumber"};
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses(allowed, archive.get());
  auto* generator = dynamic_cast<JXFilterGenerator*>(back.get());
  ASSERT_NE(generator, nullptr);
  // Two input keys show that the exports came through the archive, and that the graph read back
  // can still be made into a filter.
  EXPECT_EQ(generator->filter()->inputKeys()->count(), 2u);
  // Not allowed, or not an archive: nil.
  EXPECT_FALSE(MRKeyedUnarchiver::unarchivedObjectOfClasses({"JXGraph"}, archive.get()));
  // The same list is allowed as in the reading that worked, so the nil here is due to the two
  // bytes alone.
  EXPECT_FALSE(MRKeyedUnarchiver::unarchivedObjectOfClasses(allowed, MRData::dataWithBytes("xx", 2).get()));
}

}  // namespace

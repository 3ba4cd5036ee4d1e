// The RAW filter object over DNG files the test writer makes: creation,
// options, caches, white balance, the chain, attributes and the neutral
// picker.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "filters/processing/raw/jx_raw_filter.h"
#include "filters/processing/raw/raw_color_math.h"
#include "helvin/JXContextOptions.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/key_value_observing.h"
#include "tests/filters/processing/filter_test_support.h"
#include "tests/filters/processing/raw/raw_fixtures.h"

using api_test::S;

namespace {

// The camera's response to the as-shot white, with green as 1. GreyCardDevelopsGrey multiplies it
// to paint a card that should come out grey.
const float kNeutral[3] = {0.5f, 1.0f, 0.7f};

// A flat picture in decoded colour rgb.
dng_writer::Picture flat(uint32_t w, uint32_t h, double r, double g, double b, const float* neutral = kNeutral) {
  dng_writer::Picture p = raw_fixtures::picture(w, h, neutral);
  raw_fixtures::paintDecoded(&p, [&](uint32_t, uint32_t, double* rgb) {
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  });
  return p;
}

Ref<MRObject> get(JXFilter* f, const char* key) { return f->valueForKey(S(key).get()); }
void set(JXFilter* f, const char* key, MRObject* value) { f->setValue_forKey(value, S(key).get()); }
// A missing value or one of another class gives NaN, which equals nothing, so a comparison fails
// instead of taking it for 0.
double number(const Ref<MRObject>& v) {
  auto* n = dynamic_cast<MRNumber*>(v.get());
  return n ? n->doubleValue() : std::numeric_limits<double>::quiet_NaN();
}
Ref<MRNumber> D(double v) { return MRNumber::numberWithDouble(v); }
Ref<MRNumber> B(bool v) { return MRNumber::numberWithBool(v); }

// The elements are cast without a check, so the array must hold strings alone. The order is kept,
// and the callers compare it.
std::vector<std::string> stringsOf(const MRArray* a) {
  std::vector<std::string> out;
  for (MRObject* o : *a) out.push_back(static_cast<MRString*>(o)->UTF8String());
  return out;
}

// A null dictionary gives null, so lookups can be nested without a test at each level. The pointer
// returned is not a new reference; the dictionary has to stay alive while it is used.
MRObject* entry(const MRDictionary* d, const char* key) { return d ? d->objectForKey(S(key).get()) : nullptr; }

TEST(JXRAWFilter, CreationRefusesWhatIsNoRawPhoto) {
  MRAutoreleasePool pool;
  JXRAWFilterImpl::classRecord();
  // Even after its class record was requested the filter is not to be had by name; it needs an
  // image source.
  EXPECT_FALSE(JXFilter::filterWithName(S("JXRAWFilterImpl").get()));
  Ref<JXRAWFilterImpl> bare = MRMake<JXRAWFilterImpl>();
  EXPECT_FALSE(bare->initWithCompatibilityVersion(0));
  EXPECT_FALSE(bare->initWithImageSource(nullptr, nullptr));
  const char text[] = "no picture here";
  EXPECT_FALSE(JXRAWFilterImpl::filterWithImageData(MRData::dataWithBytes(text, sizeof text).get(), nullptr));
  EXPECT_FALSE(JXRAWFilterImpl::filterWithImageData(nullptr, nullptr));
  EXPECT_FALSE(JXRAWFilterImpl::filterWithImageURL(MRURL::URLWithUTF8String("http://localhost/a.dng").get(), nullptr));
  // The counterpart to the refusals: a written DNG is accepted, so the factory does not simply
  // refuse.
  EXPECT_TRUE(raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2)));
}

TEST(JXRAWFilter, FileURLsWithAndWithoutAKnownExtension) {
  MRAutoreleasePool pool;
  std::vector<unsigned char> bytes = dng_writer::write(flat(32, 24, 0.2, 0.2, 0.2));
  for (const char* name : {"helvin_raw_filter.dng", "helvin_raw_filter.unknown"}) {
    std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Ref<JXRAWFilterImpl> filter = JXRAWFilterImpl::filterWithImageURL(MRURL::fileURLWithPath(path.c_str()).get(), nullptr);
    ASSERT_TRUE(filter) << name;
    EXPECT_TRUE(filter->hasRawImageSource());
    Ref<MRDictionary> options = filter->rawOptions();
    // The known extension leads to a type hint in the source options. The unknown one leaves the
    // hint out, and the filter is still made, so the content was enough to recognise the file.
    auto* hint = dynamic_cast<MRString*>(entry(options.get(), kDXImageSourceTypeIdentifierHint));
    if (std::strstr(name, ".dng"))
      EXPECT_STREQ(hint ? hint->UTF8String() : "", "helvin.raw-image");
    else
      EXPECT_EQ(hint, nullptr);
    std::remove(path.c_str());
  }
}

TEST(JXRAWFilter, SubsamplingLevelOfScaleAndDraftMode) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  // The level is the largest one, up to 3, whose size 1 / 2^level is not below the scale. For 0.3
  // a half is enough and a quarter is not: level 1, factor 2. For 0.1 an eighth, 0.125, is still
  // enough: level 3. A scale of 0 stops at 3. Outside draft mode the level is 0.
  const struct {
    bool draft;
    double scale;
    int level, factor;
  } kCases[] = {{true, 0.3, 1, 2}, {true, 0.1, 3, 8}, {true, 0.5, 1, 2}, {true, 0.6, 0, 1},
                {true, 0.25, 2, 4}, {true, 0.0, 3, 8}, {false, 0.1, 0, 1}, {false, 1.0, 0, 1}};
  for (const auto& c : kCases) {
    set(f.get(), "inputDraftMode", B(c.draft).get());
    set(f.get(), "inputScaleFactor", D(c.scale).get());
    EXPECT_EQ(f->subsampling(), c.level) << c.draft << " " << c.scale;
    Ref<MRDictionary> o = f->rawOptions();
    EXPECT_EQ(number(Ref<MRObject>(entry(o.get(), kDXImageSourceSubsampleFactor))), c.factor) << c.scale;
    // Asked without subsampling, the options carry factor 1 even while the draft settings are in
    // force.
    Ref<MRDictionary> full = f->rawOptionsWithSubsampling(false);
    EXPECT_EQ(number(Ref<MRObject>(entry(full.get(), kDXImageSourceSubsampleFactor))), 1);
  }
}

TEST(JXRAWFilter, ScaleFactorIsStoredWithinZeroAndOne) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  // Numbers outside 0 to 1 are brought to the nearer end. NaN has no nearer end and is stored as
  // 1.
  const struct {
    double in, stored;
  } kCases[] = {{2, 1}, {-1, 0}, {0.4, 0.4}, {std::numeric_limits<double>::quiet_NaN(), 1},
                {std::numeric_limits<double>::infinity(), 1}};
  for (const auto& c : kCases) {
    set(f.get(), "inputScaleFactor", D(c.in).get());
    EXPECT_EQ(number(get(f.get(), "inputScaleFactor")), c.stored) << c.in;
  }
  set(f.get(), "inputScaleFactor", nullptr);
  // Null clears the value and does not bring the default of 1 back.
  EXPECT_FALSE(get(f.get(), "inputScaleFactor"));
}

TEST(JXRAWFilter, CreationOptionsAreSetInKeyOrder) {
  MRAutoreleasePool pool;
  dng_writer::Picture p = flat(32, 24, 0.2, 0.2, 0.2);
  // The file says 3 and the options say 6, so the value read below tells which of the two won.
  p.orientation = 3;
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S("inputIgnoreOrientation").get(), B(true).get()}, {S("inputImageOrientation").get(), MRNumber::numberWithInt(6).get()},
       {S("inputEV").get(), D(2).get()}});
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(p, options.get());
  ASSERT_TRUE(f);
  // The ignore flag does not alter the stored orientation; it just keeps it from being applied, as
  // OrientationTable shows.
  EXPECT_EQ(number(get(f.get(), "inputImageOrientation")), 6);
  // inputEV is no option key: it keeps its default.
  EXPECT_EQ(number(get(f.get(), "inputEV")), 0);
  // Without options the file's orientation is the default.
  Ref<JXRAWFilterImpl> plain = raw_fixtures::filter(p);
  EXPECT_EQ(number(get(plain.get(), "inputImageOrientation")), 3);
  // The order is part of the check, since the options are set in this order. The ignore flag, for
  // one, comes before the orientation.
  EXPECT_EQ(stringsOf(JXRAWFilterImpl::optionKeys().get()),
            (std::vector<std::string>{"inputNeutralChromaticityX", "inputNeutralChromaticityY",
                                      "inputNeutralTemperature", "inputNeutralTint", "inputNeutralLocation",
                                      "inputBoost", "inputDraftMode", "inputScaleFactor", "inputIgnoreOrientation",
                                      "inputImageOrientation", "inputDecoderVersion", "inputEnableNoiseTracking",
                                      "inputEnableSharpening"}));
}

// Which caches a setting keeps, seen through the decode counter of the
// source and the identity of the cached objects.
TEST(JXRAWFilter, SettersDropOnlyTheCachesTheyChange) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  // Ordered from the end of the pipeline to its start: dropping one stage also drops those made
  // from it. The checks below depend on this order, as they compare with <.
  enum Drops { None, Chain, Oriented, Decoded };
  // The first six rows set the value that is already there, which must keep the caches. The later
  // rows change it. The filter is the same throughout, so a row's effect depends on the rows
  // before: orientation 6 is a change because it was 1.
  const struct {
    const char* key;
    Ref<MRObject> value;
    Drops drops;
  } kCases[] = {
      {"inputEV", D(0), None},
      {"inputEnableSharpening", B(true), None},
      {"inputEnableNoiseTracking", B(true), None},
      {"inputImageOrientation", MRNumber::numberWithInt(1), None},
      {"inputDecoderVersion", S("2"), None},
      {"inputBias", D(0), None},
      {"inputEV", D(1), Chain},
      {"inputBoost", D(0.5), Chain},
      {"inputNeutralTemperature", D(6000), Chain},
      {"inputImageOrientation", MRNumber::numberWithInt(6), Oriented},
      {"inputEnableSharpening", B(false), Decoded},
      {"inputNoiseReductionAmount", D(0.3), Decoded},
      {"inputDecoderVersion", S("1"), Decoded},
  };
  for (const auto& c : kCases) {
    // Reading the output fills the caches first; a cache that was empty could not show that it was
    // kept.
    f->valueForKey(S("outputImage").get());
    DXImage* decoded = f->dxImage();
    JXImage* oriented = f->transformedImage();
    MRArray* chain = f->filters();
    size_t decodes = f->imageSource()->rawDecodeCount();
    set(f.get(), c.key, c.value.get());
    // The getters build what is missing, so a dropped cache shows as a new object. The counter is
    // read last, after dxImage has had its chance to decode again.
    EXPECT_EQ(f->filters() == chain, c.drops == None) << c.key;
    EXPECT_EQ(f->transformedImage() == oriented, c.drops < Oriented) << c.key;
    EXPECT_EQ(f->dxImage() == decoded, c.drops < Decoded) << c.key;
    EXPECT_EQ(f->imageSource()->rawDecodeCount(), decodes + (c.drops == Decoded ? 1 : 0)) << c.key;
  }
}

TEST(JXRAWFilter, DraftModeKeepsTheFinerDecode) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(64, 48, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  f->dxImage();
  set(f.get(), "inputDraftMode", B(true).get());  // the full decode is kept
  set(f.get(), "inputScaleFactor", D(0.2).get());  // lowering keeps it too
  EXPECT_EQ(f->imageSource()->rawDecodeCount(), 1u);
  EXPECT_EQ(f->dxImage()->width(), 64u);
  set(f.get(), "inputDraftMode", B(false).get());
  set(f.get(), "inputDraftMode", B(true).get());
  // Leaving draft mode dropped the full decode without making a new one, so this is the second
  // decode. Level 2 comes from the scale of 0.2 and gives 64 / 4 = 16 columns.
  f->dxImage();  // now at level 2
  EXPECT_EQ(f->dxImage()->width(), 16u);
  set(f.get(), "inputScaleFactor", D(0.3).get());  // level 1: finer, decoded again
  // A coarser decode cannot serve a finer level, so this is the third; 64 / 2 = 32.
  EXPECT_EQ(f->dxImage()->width(), 32u);
  set(f.get(), "inputDraftMode", B(false).get());  // leaving a subsampled draft
  EXPECT_EQ(f->dxImage()->width(), 64u);
  EXPECT_EQ(f->imageSource()->rawDecodeCount(), 4u);
}

TEST(JXRAWFilter, ImageSourceOptionsCarryTheDecodingInputs) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  set(f.get(), "inputNoiseReductionAmount", D(0.25).get());
  set(f.get(), "inputDecoderVersion", S("1").get());
  // The source is told not to keep its decode; the filter holds its own in dxImage.
  Ref<MRDictionary> o = f->rawOptions();
  EXPECT_EQ(number(Ref<MRObject>(entry(o.get(), kDXImageSourceShouldCache))), 0);
  EXPECT_EQ(number(Ref<MRObject>(entry(o.get(), kDXImageSourceRawReconstructionDefaults))), 1);
  auto* version = dynamic_cast<MRString*>(entry(o.get(), kDXImageSourceShouldUseMethodVersion));
  EXPECT_STREQ(version ? version->UTF8String() : "", "1");
  auto* rec = dynamic_cast<MRDictionary*>(entry(o.get(), kDXImageSourceRawReconstructionOptions));
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(number(Ref<MRObject>(entry(rec, kDXImageSourceSharpenEnabled))), 1);
  EXPECT_EQ(number(Ref<MRObject>(entry(rec, kDXImageSourceNoiseTransitionEnabled))), 1);
  EXPECT_EQ(number(Ref<MRObject>(entry(rec, kDXImageSourceNoiseReductionAmount))), 0.25);
  EXPECT_EQ(entry(rec, kDXImageSourceNeutral), nullptr);
  // The decode sees the same options.
  f->dxImage();
  // The record of the last options is filled by a decode, so dxImage has to come first.
  Ref<MRDictionary> seen = f->imageSource()->lastRawOptions();
  EXPECT_TRUE(seen && seen->isEqual(f->rawOptions().get()));
}

TEST(JXRAWFilter, FallbackChainAndOutputKeys) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  set(f.get(), "inputEV", D(0.5).get());
  MRArray* chain = f->filters();
  // The exposure comes first and the matrix second, so the light is scaled before the colours are
  // mixed. The value set on the outer filter has to reach the inner one.
  ASSERT_EQ(chain->count(), 2u);
  EXPECT_STREQ(MRStringFromClass(chain->objectAtIndex(0)->isa()), "JXExposureAdjust");
  EXPECT_STREQ(MRStringFromClass(chain->objectAtIndex(1)->isa()), "JXColorMatrix");
  EXPECT_EQ(number(static_cast<JXFilter*>(chain->objectAtIndex(0))->valueForKey(S("inputEV").get())), 0.5);
  EXPECT_EQ(stringsOf(f->outputKeys()),
            (std::vector<std::string>{"outputImage", "outputImageProperties", "outputNativeSize"}));
  EXPECT_FALSE(get(f.get(), "outputImageProperties"));
  auto* size = dynamic_cast<JXVector*>(get(f.get(), "outputNativeSize").get());
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->X(), 32);
  EXPECT_EQ(size->Y(), 24);
}

TEST(JXRAWFilter, ActiveKeysByDecoderVersion) {
  MRAutoreleasePool pool;
  const std::vector<std::string> seven = {"inputEV", "inputEnableSharpening", "inputNeutralChromaticityX",
                                          "inputNeutralChromaticityY", "inputNeutralTemperature", "inputNeutralTint",
                                          "inputNeutralLocation"};
  for (const char* version : {"1", "2"}) {
    Ref<MRDictionary> o = MRDictionary::dictionaryWithPairs({{S("inputDecoderVersion").get(), S(version).get()}});
    Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2), o.get());
    ASSERT_TRUE(f);
    Ref<MRMutableSet> keys = f->activeKeys();
    std::vector<std::string> expected = seven;
    if (std::strcmp(version, "2") == 0) expected.push_back("inputEnableNoiseTracking");
    // Equal counts and the presence of each expected key together show that there is no further
    // key.
    EXPECT_EQ(keys->count(), expected.size()) << version;
    for (const std::string& k : expected) EXPECT_TRUE(keys->containsObject(S(k.c_str()).get())) << k;
  }
}

TEST(JXRAWFilter, AttributeTable) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  Ref<MRDictionary> a = f->customAttributes();
  auto* version = dynamic_cast<MRDictionary*>(entry(a.get(), "inputDecoderVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(static_cast<MRString*>(entry(version, "JXAttributeDefault"))->UTF8String(), "2");
  EXPECT_EQ(stringsOf(static_cast<MRArray*>(entry(version, kDXImageSourceRawReconstructionMethodVersions))),
            (std::vector<std::string>{"1", "2"}));
  // No default for the noise reduction, and none for the boost of the
  // shadows when the decoder names none: both stay unset.
  EXPECT_FALSE(get(f.get(), "inputNoiseReductionAmount"));
  EXPECT_FALSE(get(f.get(), "inputBoostShadowAmount"));
  EXPECT_EQ(number(get(f.get(), "inputBoost")), 1);
  EXPECT_EQ(number(get(f.get(), "inputScaleFactor")), 1);
  // The setters of the neutral inputs send their own notifications, in the order
  // NeutralSettersNotifyInOrder checks; automatic ones would come on top of them.
  EXPECT_FALSE(JXRAWFilterImpl::automaticallyNotifiesForKey(S("inputNeutralTint").get()));
  EXPECT_TRUE(JXRAWFilterImpl::automaticallyNotifiesForKey(S("inputEV").get()));
  // An input added to the dependencies of outputImage changes this count.
  EXPECT_EQ(JXRAWFilterImpl::keyPathsForValuesAffectingValueForKey(S("outputImage").get())->count(), 15u);
  EXPECT_TRUE(JXRAWFilterImpl::keyPathsForValuesAffectingValueForKey(S("outputNativeSize").get())
                  ->containsObject(S("inputDecoderVersion").get()));
}

TEST(JXRAWFilter, DefaultsWithoutAnAsShotWhite) {
  MRAutoreleasePool pool;
  dng_writer::Picture p = flat(32, 24, 0.2, 0.2, 0.2);
  // Without the as-shot neutral the raw dictionary has no white, and the filter falls back on 5000
  // K and a tint of 0. The x and y below are that white, close to D50.
  p.hasAsShotNeutral = false;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(p);
  ASSERT_TRUE(f);
  EXPECT_FALSE(entry(f->rawDictionary(), "wx"));
  EXPECT_EQ(number(Ref<MRObject>(f->defaultNeutralTemperature().get())), 5000);
  EXPECT_EQ(number(Ref<MRObject>(f->defaultNeutralTint().get())), 0);
  EXPECT_NEAR(number(Ref<MRObject>(f->defaultNeutralChromaticityX().get())), 0.345659, 1e-5);
  EXPECT_NEAR(number(Ref<MRObject>(f->defaultNeutralChromaticityY().get())), 0.358501, 1e-5);
}

TEST(JXRAWFilter, WhitePointVectorsNeedEveryArgument) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  Ref<JXVector> r, g, b;
  try {
    // One missing target out of three is enough for the exception, whose text is compared word for
    // word.
    f->getWhitePointVectors(&r, nullptr, &b);
    FAIL() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.reason(),
                 "Invalid parameter not satisfying: (rVector != nil) && (gVector != nil) && (bVector != nil)");
  }
  f->getWhitePointVectors(&r, &g, &b);
  EXPECT_TRUE(r && g && b);
}

// Records the keys of the notifications it receives, in order.
class KeyRecorder : public MRObject {
 public:
  std::vector<std::string> keys;
  void observeValueForKeyPath(const MRString* keyPath, MRObject*, const MRDictionary* change, void*) override {
    // With the prior option an observer is called twice for a change, before and after it. The
    // prior key in the change dictionary marks the first call.
    bool prior = change && change->objectForKey(S(MRKeyValueChangeNotificationIsPriorKey).get());
    keys.push_back(std::string(prior ? "will " : "did ") + keyPath->UTF8String());
  }
};

TEST(JXRAWFilter, NeutralSettersNotifyInOrder) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  Ref<KeyRecorder> recorder = MRMake<KeyRecorder>();
  const char* keys[] = {"inputNeutralChromaticityX", "inputNeutralChromaticityY", "inputNeutralTemperature",
                        "inputNeutralTint"};
  for (const char* k : keys) f->addObserver(recorder.get(), S(k).get(), MRKeyValueObservingOptionPrior, nullptr);
  set(f.get(), "inputNeutralTemperature", D(6500).get());
  // Setting the temperature replaces the stored chromaticity, so those two keys change as well.
  // The notices nest like brackets: the last key announced is the first one completed, and the key
  // that was set encloses the others.
  EXPECT_EQ(recorder->keys, (std::vector<std::string>{"will inputNeutralTemperature", "will inputNeutralChromaticityX",
                                                      "will inputNeutralChromaticityY", "did inputNeutralChromaticityY",
                                                      "did inputNeutralChromaticityX", "did inputNeutralTemperature"}));
  recorder->keys.clear();
  set(f.get(), "inputNeutralTemperature", D(6500).get());  // equal: nothing
  EXPECT_TRUE(recorder->keys.empty());
  // The y that goes with the new x is derived from the stored temperature
  // and tint before they are cleared.
  double x = 0, y = 0;
  // Worked out before the setter on the next line runs, as that clears the stored tint. Just y is
  // used; the x from here is replaced by 0.31.
  raw_color_math::tempTint_to_xy(&x, &y, 6500, number(Ref<MRObject>(f->inputNeutralTint_.get())));
  set(f.get(), "inputNeutralChromaticityX", D(0.31).get());
  // Now the temperature and tint are the values that give way, nested in the same manner.
  EXPECT_EQ(recorder->keys, (std::vector<std::string>{"will inputNeutralChromaticityX", "will inputNeutralTint",
                                                      "will inputNeutralTemperature", "did inputNeutralTemperature",
                                                      "did inputNeutralTint", "did inputNeutralChromaticityX"}));
  for (const char* k : keys) f->removeObserver(recorder.get(), S(k).get());
  EXPECT_EQ(number(get(f.get(), "inputNeutralChromaticityX")), 0.31);
  EXPECT_NEAR(number(get(f.get(), "inputNeutralChromaticityY")), y, 1e-12);
}

// The marked top-left corner of the stored picture lands where each
// orientation code puts it.
TEST(JXRAWFilter, OrientationTable) {
  MRAutoreleasePool pool;
  dng_writer::Picture p = raw_fixtures::picture(48, 32, kNeutral);
  raw_fixtures::paintDecoded(&p, [](uint32_t x, uint32_t y, double* rgb) {
    // The marked corner is 2 by 2 stored pixels, so it becomes one pixel in the half-size draft.
    double v = x < 2 && y < 2 ? 0.9 : 0.05;
    rgb[0] = rgb[1] = rgb[2] = v;
  });
  enum Corner { TL, TR, BR, BL };
  const Corner kCorner[9] = {TL, TL, TR, BR, BL, TL, TR, BR, BL};
  // 0 and 9 lie outside the codes 1 to 8 and have to act like 1, the picture as stored.
  for (int o = 0; o <= 9; ++o) {
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
        {{S("inputDraftMode").get(), B(true).get()}, {S("inputScaleFactor").get(), D(0.5).get()},
         {S("inputImageOrientation").get(), MRNumber::numberWithInt(o).get()}});
    Ref<JXRAWFilterImpl> f = raw_fixtures::filter(p, options.get());
    ASSERT_TRUE(f);
    JXImage* image = f->transformedImage();
    DXRect e = image->extent();
    // Codes 5 to 8 swap the sides. The draft halves 48 by 32 to 24 by 16, and the turned picture
    // is 16 by 24.
    bool turned = o >= 5 && o <= 8;
    // A rotation or mirroring about the origin moves the picture off it, so the transform has to
    // bring it back.
    EXPECT_EQ(e.origin.x, 0) << o;
    EXPECT_EQ(e.origin.y, 0) << o;
    EXPECT_EQ(e.size.width, turned ? 16 : 24) << o;
    EXPECT_EQ(e.size.height, turned ? 24 : 16) << o;
    int w = static_cast<int>(e.size.width), h = static_cast<int>(e.size.height);
    std::vector<float> px = filter_test::renderFloat(image, w, h);
    // The brightest red value marks the corner; of equal values the first wins. For code 6 it is
    // index 15 in a picture 16 wide, which gives column 15 and row 0, the top right.
    int best = 0;
    for (int i = 1; i < w * h; ++i)
      if (px[i * 4] > px[best * 4]) best = i;
    int bx = best % w, by = best / w;  // memory rows: top first
    Corner c = kCorner[o >= 1 && o <= 8 ? o : 1];
    EXPECT_EQ(bx, c == TL || c == BL ? 0 : w - 1) << o;
    EXPECT_EQ(by, c == TL || c == TR ? 0 : h - 1) << o;
  }
  // The ignore flag gives the picture as stored.
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S("inputIgnoreOrientation").get(), B(true).get()}, {S("inputImageOrientation").get(), MRNumber::numberWithInt(6).get()}});
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(p, options.get());
  // Draft mode is not set here, so the width is the full 48, and code 6 has not swapped it with
  // the height.
  EXPECT_EQ(f->transformedImage()->extent().size.width, 48);
}

// Under the as-shot light a grey card develops grey, at full size and in
// a draft a quarter of the size.
TEST(JXRAWFilter, GreyCardDevelopsGrey) {
  MRAutoreleasePool pool;
  dng_writer::Picture p = raw_fixtures::picture(64, 48, kNeutral);
  dng_writer::paint(&p, [](uint32_t, uint32_t, double* camera) {
    // A grey card reflects the light evenly, so the camera sees 0.4 of its neutral: 0.2, 0.4 and
    // 0.28.
    for (int c = 0; c < 3; ++c) camera[c] = 0.4 * kNeutral[c];
  });
  for (double scale : {1.0, 0.25}) {
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
        {{S("inputDraftMode").get(), B(scale < 1).get()}, {S("inputScaleFactor").get(), D(scale).get()}});
    Ref<JXRAWFilterImpl> f = raw_fixtures::filter(p, options.get());
    ASSERT_TRUE(f);
    auto* out = dynamic_cast<JXImage*>(get(f.get(), "outputImage").get());
    ASSERT_NE(out, nullptr);
    DXRect e = out->extent();
    EXPECT_NEAR(e.size.width, 64 * scale, 1e-9);
    EXPECT_NEAR(e.size.height, 48 * scale, 1e-9);
    int w = static_cast<int>(e.size.width), h = static_cast<int>(e.size.height);
    std::vector<float> px = filter_test::renderFloat(out, w, h);
    // There are four floats to a pixel. At 16 by 12 the middle is row 6, column 8: (6 * 16 + 8) *
    // 4 = 416.
    size_t mid = (static_cast<size_t>(h / 2) * w + w / 2) * 4;
    float r = px[mid], g = px[mid + 1], b = px[mid + 2];
    EXPECT_GT(g, 0.05f) << scale;
    EXPECT_NEAR(r / g, 1.0, 0.01) << scale;
    EXPECT_NEAR(b / g, 1.0, 0.01) << scale;
  }
}

// A copy builds its own chain: the original's chain holds the original's
// exposure, and both objects re-feed their chain's images on each output.
TEST(JXRAWFilter, CopyBuildsItsOwnChain) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0.2, 0.2, 0.2));
  ASSERT_TRUE(f);
  set(f.get(), "inputEV", D(1).get());
  MRArray* chain = f->filters();
  DXImage* decoded = f->dxImage();
  Ref<MRObject> made = f->copy();
  auto* copy = dynamic_cast<JXRAWFilterImpl*>(made.get());
  ASSERT_NE(copy, nullptr);
  // The copy starts from the default exposure, not from the 1 set on the original.
  EXPECT_EQ(number(get(copy, "inputEV")), 0);
  EXPECT_EQ(copy->dxImage(), decoded);  // the decode is shared
  MRArray* own = copy->filters();
  EXPECT_NE(own, chain);
  EXPECT_NE(own->objectAtIndex(0), chain->objectAtIndex(0));
  EXPECT_EQ(number(static_cast<JXFilter*>(own->objectAtIndex(0))->valueForKey(S("inputEV").get())), 0);
  // Building the copy's chain must not reset the original's exposure.
  EXPECT_EQ(number(static_cast<JXFilter*>(chain->objectAtIndex(0))->valueForKey(S("inputEV").get())), 1);
  // The copy was served from the decode of the original, so no second one took place.
  EXPECT_EQ(f->imageSource()->rawDecodeCount(), 1u);
}

// A file whose header reads but whose pixels do not: the empty image all
// the way, and no scale (the factors would divide by an empty extent).
TEST(JXRAWFilter, UndecodablePixelsGiveTheEmptyImage) {
  MRAutoreleasePool pool;
  dng_writer::Picture p = flat(64, 48, 0.2, 0.2, 0.2);
  std::vector<unsigned char> bytes = dng_writer::write(p);
  // The strip follows the header: cut most of it.
  bytes.resize(bytes.size() - 64 * 48);
  Ref<JXRAWFilterImpl> f = JXRAWFilterImpl::filterWithImageData(MRData::dataWithBytes(bytes.data(), bytes.size()).get(), nullptr);
  if (!f) GTEST_SKIP() << "the cut file is refused at creation";
  DXAffineTransform s = f->scaleTransform();
  // A division by a zero width or height would make these entries infinite or NaN.
  EXPECT_TRUE(std::isfinite(s.a) && std::isfinite(s.d));
  auto* out = dynamic_cast<JXImage*>(get(f.get(), "outputImage").get());
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(DXRectIsEmpty(out->extent()) || out->extent().size.width == 0);
}

// The mean of the 9 x 9 patch the picker reads, rendered as it renders.
void patchMean(JXRAWFilterImpl* f, int px, int py, float* mean) {
  // The scale is applied after the orientation, so px and py count in displayed pixels.
  Ref<JXImage> image = f->transformedImage()->imageByApplyingTransform(f->scaleTransform());
  std::vector<float> memory(81 * 4, 0.0f);
  // Null in place of both colour spaces keeps colour conversion out, so the sums are of the values
  // as painted.
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S(kJXContextOutputColorSpace).get(), MRNull::null()}, {S(kJXContextWorkingColorSpace).get(), MRNull::null()}});
  // A row is 9 pixels of four 4-byte floats, 9 * 16 = 144 bytes.
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(memory.data(), 144, DXRectMake(0, 0, 9, 9), kJXFormatRGBAf, options.get());
  // Moves the patch to the context's origin. For px = 20 the shift is -16, so columns 16 to 24
  // land on 0 to 8 with the picked pixel in the middle, at 4.
  Ref<JXImage> patch = image->imageByApplyingTransform(DXAffineTransform{1, 0, 0, 1, -(px - 4.0), -(py - 4.0)});
  context->render(patch.get());
  for (int c = 0; c < 3; ++c) {
    float s = 0;
    for (int i = 0; i < 81; ++i) s += memory[i * 4 + c];
    mean[c] = s / 81.0f;
  }
}

// A 32 x 24 displayed picture (a half-size draft: one pixel per 2 x 2
// block) whose columns 0 to 4 are red and the rest grey.
Ref<JXRAWFilterImpl> pickerFilter(const char* version, double r = 0.3, double g = 0.3, double b = 0.3) {
  dng_writer::Picture p = raw_fixtures::picture(64, 48, kNeutral);
  raw_fixtures::paintDecoded(&p, [=](uint32_t x, uint32_t, double* rgb) {
    // Integer division pairs the stored columns: 0 to 9 give 0 to 4 and are red, 10 gives 5 and is
    // grey.
    bool red = x / 2 <= 4;
    rgb[0] = red ? 0.8 : r;
    rgb[1] = red ? 0.05 : g;
    rgb[2] = red ? 0.05 : b;
  });
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S("inputDraftMode").get(), B(true).get()}, {S("inputScaleFactor").get(), D(0.5).get()},
       {S("inputDecoderVersion").get(), S(version).get()}});
  return raw_fixtures::filter(p, options.get());
}

TEST(JXRAWFilter, PickerReadsThePatchInsideTheEdges) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = pickerFilter("1");
  ASSERT_TRUE(f);
  ASSERT_EQ(f->transformedImage()->extent().size.width, 32);
  Ref<MRObject> x0 = get(f.get(), "inputNeutralChromaticityX");
  // Rounded to 8 (and the far edges 32 - 8, 24 - 8): no effect.
  for (DXPoint p : {DXPoint{8.4, 12}, DXPoint{12, 8.4}, DXPoint{23.6, 12}, DXPoint{12, 15.6}}) {
    // The centres that take effect run from 9 to 23 across and from 9 to 15 down; 23.6 rounds to
    // 24 and 15.6 to 16, both out.
    f->setTempTintAtPoint(p);
    EXPECT_EQ(number(get(f.get(), "inputNeutralChromaticityX")), number(x0)) << p.x << " " << p.y;
  }
  // Rounded to 9: columns 5 to 13, all grey.
  f->setTempTintAtPoint(DXPoint{8.5, 12});
  // Equal components give 0.3 / 0.9 = 1 / 3. A patch one column further left would take in red
  // column 4 and move x away from it.
  EXPECT_NEAR(number(get(f.get(), "inputNeutralChromaticityX")), 1.0 / 3, 1e-3);
  EXPECT_NEAR(number(get(f.get(), "inputNeutralChromaticityY")), 1.0 / 3, 1e-3);
  // The pick leaves an empty location vector. A missing one gives 99 here and fails, so null and
  // empty are told apart.
  EXPECT_EQ(get(f.get(), "inputNeutralLocation").get() ? static_cast<JXVector*>(get(f.get(), "inputNeutralLocation").get())->count() : 99, 0u);
}

TEST(JXRAWFilter, PickerOfVersion2HandsTheNeutralToOneCall) {
  MRAutoreleasePool pool;
  Ref<JXRAWFilterImpl> f = pickerFilter("2", 0.2, 0.4, 0.1);
  ASSERT_TRUE(f);
  float mean[3];
  patchMean(f.get(), 20, 12, mean);
  EXPECT_NEAR(mean[0], 0.2, 1e-4);
  EXPECT_NEAR(mean[1], 0.4, 1e-4);
  EXPECT_NEAR(mean[2], 0.1, 1e-4);
  Ref<MRObject> xBefore = get(f.get(), "inputNeutralChromaticityX");
  size_t decodes = f->imageSource()->rawDecodeCount();
  f->setTempTintAtPoint(DXPoint{20, 12});
  // The fields are read directly, because the getter would answer with a value derived from the
  // defaults.
  EXPECT_EQ(f->inputNeutralChromaticityX_, nullptr);
  EXPECT_EQ(f->inputNeutralTemperature_, nullptr);
  f->dxImage();
  EXPECT_EQ(f->imageSource()->rawDecodeCount(), decodes + 1);
  // The neutral is looked for in what the source last received; the next options no longer hold
  // it.
  Ref<MRDictionary> seen = f->imageSource()->lastRawOptions();
  auto* rec = dynamic_cast<MRDictionary*>(entry(seen.get(), kDXImageSourceRawReconstructionOptions));
  auto* neutral = dynamic_cast<MRArray*>(entry(rec, kDXImageSourceNeutral));
  ASSERT_NE(neutral, nullptr);
  ASSERT_EQ(neutral->count(), 3u);
  // The mean is divided by its green: 0.2 / 0.4 = 0.5, 0.4 / 0.4 = 1 and 0.1 / 0.4 = 0.25.
  EXPECT_NEAR(static_cast<MRNumber*>(neutral->objectAtIndex(0))->floatValue(), 0.5, 1e-3);
  EXPECT_FLOAT_EQ(static_cast<MRNumber*>(neutral->objectAtIndex(1))->floatValue(), 1.0f);
  EXPECT_NEAR(static_cast<MRNumber*>(neutral->objectAtIndex(2))->floatValue(), 0.25, 1e-3);
  // The neutral serves one decode. If it stayed in the options, later decodes would go on using
  // it.
  Ref<MRDictionary> next = f->rawOptions();
  EXPECT_EQ(entry(dynamic_cast<MRDictionary*>(entry(next.get(), kDXImageSourceRawReconstructionOptions)),
                  kDXImageSourceNeutral),
            nullptr);
  // Read first after the pick, the chromaticity comes from the defaults,
  // not from a cleared temperature read as 0.
  EXPECT_NEAR(number(get(f.get(), "inputNeutralChromaticityX")), number(Ref<MRObject>(f->defaultNeutralChromaticityX().get())), 1e-9);
  EXPECT_NEAR(number(get(f.get(), "inputNeutralChromaticityX")), number(xBefore), 1e-6);
}

// A black patch names no colour: nothing changes, whatever the version.
TEST(JXRAWFilter, PickerIgnoresABlackPatch) {
  MRAutoreleasePool pool;
  for (const char* version : {"1", "2"}) {
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S("inputDecoderVersion").get(), S(version).get()}});
    // With a mean of 0 in the three colours a division by green would be 0 / 0, so the pick has to
    // stop before it.
    Ref<JXRAWFilterImpl> f = raw_fixtures::filter(flat(32, 24, 0, 0, 0), options.get());
    ASSERT_TRUE(f);
    Ref<MRObject> x = get(f.get(), "inputNeutralChromaticityX");
    f->dxImage();
    // Counted after the first decode, so that a decode caused by the pick would stand out.
    size_t decodes = f->imageSource()->rawDecodeCount();
    f->setTempTintAtPoint(DXPoint{12, 12});
    EXPECT_EQ(number(get(f.get(), "inputNeutralChromaticityX")), number(x)) << version;
    f->rawOptions();
    EXPECT_EQ(f->imageSource()->rawDecodeCount(), decodes) << version;
    EXPECT_EQ(entry(dynamic_cast<MRDictionary*>(entry(f->imageSource()->lastRawOptions().get(),
                                                      kDXImageSourceRawReconstructionOptions)),
                    kDXImageSourceNeutral),
              nullptr);
  }
}

}  // namespace

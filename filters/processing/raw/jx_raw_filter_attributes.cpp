// JXRAWFilterImpl's attribute table, its effective inputs for the file at
// hand and its key-value observing answers.

#include <cstring>

#include "filters/filter_support.h"
#include "filters/processing/raw/jx_raw_filter.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"

using filter_support::S;

namespace {

// The pair owns neither pointer. Values such as D(2000).get() come from temporaries, which live
// until the end of the full expression, so an entry list may only be used inside the call it is
// written in; stored in a variable, it would dangle.
struct Entry {
  const char* key;
  MRObject* value;
};

// A null value leaves its key out, so a default that cannot be found for a file shows up as a
// missing attribute and not as a null one. Callers get an immutable copy, not the dictionary being
// filled.
Ref<MRDictionary> attributeDictionary(std::initializer_list<Entry> entries) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  for (const Entry& e : entries)
    if (e.value) d->setObject(e.value, S(e.key).get());
  return Ref<MRDictionary>(static_cast<MRDictionary*>(d->copy().get()));
}

Ref<MRNumber> D(double v) { return MRNumber::numberWithDouble(v); }
Ref<MRNumber> I(long v) { return MRNumber::numberWithLong(v); }
Ref<MRNumber> B(bool v) { return MRNumber::numberWithBool(v); }

// These five go in together wherever a filter takes a white point. The location belongs here
// although it has no default in the table and, unlike the other four, keeps automatic change
// notices.
const char* const kNeutralKeys[] = {kJXInputNeutralChromaticityXKey, kJXInputNeutralChromaticityYKey,
                                    kJXInputNeutralTemperatureKey, kJXInputNeutralTintKey, kJXInputNeutralLocationKey};

// Compares the exact class name, so a subclass of a named filter does not match. A null object, or
// one with no name, gives false.
bool isClass(const MRObject* object, const char* name) {
  const char* n = object ? MRStringFromClass(object->isa()) : nullptr;
  return n != nullptr && std::strcmp(n, name) == 0;
}

}  // namespace

// Built on the first call and then kept, because the defaults depend on the file: white balance,
// decoder version, orientation and shadow boost come from the source and not from constants. The
// limits are only published here; nothing in this method clamps an input to them.
Ref<MRDictionary> JXRAWFilterImpl::customAttributes() const {
  if (customAttributes_) return customAttributes_;
  // The getters for the defaults are not const, so the cast is needed to call them from this const
  // override.
  auto* self = const_cast<JXRAWFilterImpl*>(this);
  Ref<MRString> scalar = S(kJXAttributeTypeScalar), number = S("MRNumber");
  Ref<MRNumber> x = self->defaultNeutralChromaticityX(), y = self->defaultNeutralChromaticityY();
  Ref<MRNumber> T = self->defaultNeutralTemperature(), t = self->defaultNeutralTint();
  // Holds its own reference to the list while the rest of the table is put together.
  Ref<MRArray> versions(self->supportedDecoderVersions());
  Ref<MRMutableDictionary> a = MRMutableDictionary::dictionary();
  auto put = [&](const char* key, Ref<MRDictionary> d) { a->setObject(d.get(), S(key).get()); };
  put(kJXInputNeutralChromaticityXKey, attributeDictionary({{kJXAttributeType, scalar.get()},
                                                   {kJXAttributeClass, number.get()},
                                                   {kJXAttributeDefault, x.get()}}));
  put(kJXInputNeutralChromaticityYKey, attributeDictionary({{kJXAttributeType, scalar.get()},
                                                   {kJXAttributeClass, number.get()},
                                                   {kJXAttributeDefault, y.get()}}));
  put(kJXInputNeutralTemperatureKey,
      attributeDictionary({{kJXAttributeType, scalar.get()}, {kJXAttributeClass, number.get()}, {kJXAttributeDefault, T.get()},
                  {kJXAttributeMin, D(2000).get()}, {kJXAttributeMax, D(20000).get()}}));
  put(kJXInputNeutralTintKey,
      attributeDictionary({{kJXAttributeType, scalar.get()}, {kJXAttributeClass, number.get()}, {kJXAttributeDefault, t.get()},
                  {kJXAttributeMin, D(-150).get()}, {kJXAttributeMax, D(150).get()}}));
  put(kJXInputNeutralLocationKey,
      attributeDictionary({{kJXAttributeType, S(kJXAttributeTypePosition).get()}, {kJXAttributeClass, S("JXVector").get()}}));
  put(kJXInputBiasKey, attributeDictionary({{kJXAttributeType, scalar.get()}, {kJXAttributeClass, number.get()},
                                   {kJXAttributeDefault, D(0).get()}, {kJXAttributeIdentity, D(0).get()},
                                   {kJXAttributeMin, D(-1).get()}, {kJXAttributeMax, D(1).get()}}));
  // Only slider limits are given, no hard minimum or maximum, so -3 to 3 is the range for a
  // control, while bias above has true limits of -1 and 1.
  put(kJXInputEVKey, attributeDictionary({{kJXAttributeType, scalar.get()}, {kJXAttributeClass, number.get()},
                                 {kJXAttributeDefault, D(0).get()}, {kJXAttributeIdentity, D(0).get()},
                                 {kJXAttributeSliderMin, D(-3).get()}, {kJXAttributeSliderMax, D(3).get()}}));
  // Besides the default, the entry carries the list of decoder versions supported for this file
  // under the image source's own key, so a client can offer the choice without asking the source.
  put(kJXInputDecoderVersionKey, attributeDictionary({{kJXAttributeClass, S("MRString").get()},
                                             {kJXAttributeDefault, self->defaultDecoderVersion()},
                                             {kDXImageSourceRawReconstructionMethodVersions, versions.get()}}));
  // The limits match the eight cases of imageTransform(), which treats a value outside 1 to 8 as
  // 1, the identity given here.
  put(kJXInputImageOrientationKey,
      attributeDictionary({{kJXAttributeType, S(kJXAttributeTypeInteger).get()}, {kJXAttributeClass, number.get()},
                  {kJXAttributeDefault, self->defaultImageOrientation()}, {kJXAttributeIdentity, I(1).get()},
                  {kJXAttributeMin, I(1).get()}, {kJXAttributeMax, I(8).get()}}));
  put(kJXInputBoostShadowAmountKey,
      attributeDictionary({{kJXAttributeType, scalar.get()}, {kJXAttributeClass, number.get()},
                  {kJXAttributeDefault, self->defaultBoostShadowAmount()}, {kJXAttributeMin, D(0).get()},
                  {kJXAttributeMax, D(2).get()}}));
  // Default and identity differ on purpose of the table: an untouched filter applies the full
  // boost of 1, and 0 is the value that leaves the image alone.
  put(kJXInputBoostKey, attributeDictionary({{kJXAttributeType, scalar.get()}, {kJXAttributeClass, number.get()},
                                    {kJXAttributeDefault, D(1).get()}, {kJXAttributeIdentity, D(0).get()},
                                    {kJXAttributeMin, D(0).get()}, {kJXAttributeMax, D(1).get()}}));
  put(kJXInputScaleFactorKey, attributeDictionary({{kJXAttributeType, scalar.get()}, {kJXAttributeClass, number.get()},
                                          {kJXAttributeDefault, D(1).get()}, {kJXAttributeIdentity, D(1).get()},
                                          {kJXAttributeMin, D(0).get()}, {kJXAttributeMax, D(1).get()}}));
  Ref<MRString> boolean = S(kJXAttributeTypeBoolean);
  put(kJXInputAllowDraftModeKey, attributeDictionary({{kJXAttributeType, boolean.get()}, {kJXAttributeClass, number.get()},
                                             {kJXAttributeDefault, B(false).get()}}));
  put(kJXInputEnableSharpeningKey, attributeDictionary({{kJXAttributeType, boolean.get()}, {kJXAttributeClass, number.get()},
                                               {kJXAttributeDefault, B(true).get()}}));
  // No default is listed, so code that resets inputs from this table finds no value for this key.
  put(kJXInputNoiseReductionAmountKey, attributeDictionary({{kJXAttributeType, scalar.get()}, {kJXAttributeClass, number.get()},
                                                   {kJXAttributeMin, D(0).get()}, {kJXAttributeMax, D(1).get()}}));
  put(kJXInputEnableChromaticNoiseTrackingKey,
      attributeDictionary({{kJXAttributeType, boolean.get()}, {kJXAttributeClass, number.get()},
                  {kJXAttributeDefault, B(true).get()}}));
  put(kJXInputIgnoreImageOrientationKey,
      attributeDictionary({{kJXAttributeType, boolean.get()}, {kJXAttributeClass, number.get()},
                  {kJXAttributeDefault, B(false).get()}}));
  customAttributes_ = Ref<MRDictionary>(static_cast<MRDictionary*>(a->copy().get()));
  return customAttributes_;
}

// Names the inputs that matter for this file, judged by the class names in the decoder's filter
// list. The tests mirror those in filters(), so a filter class added there needs its keys added
// here too. Being a set, it absorbs the repeated adds.
Ref<MRMutableSet> JXRAWFilterImpl::activeKeys() {
  Ref<MRMutableSet> set = MRMutableSet::set();
  auto add = [&](const char* key) { set->addObject(S(key).get()); };
  auto addNeutrals = [&] {
    for (const char* k : kNeutralKeys) add(k);
  };
  Ref<MRArray> list = sourceFilters();
  for (MRObject* f : *list) {
    if (isClass(f, "RAWConvert") || isClass(f, "RAWAdjustTempTint")) {
      addNeutrals();
    } else if (isClass(f, "RAWAdjustExposureAndBias")) {
      add(kJXInputBiasKey);
      add(kJXInputEVKey);
    } else if (isClass(f, "RAWAdjustColorTRC")) {
      add(kJXInputBoostKey);
      add(kJXInputBoostShadowAmountKey);
    } else if (isClass(f, "RAWAdjustColors")) {
      add(kJXInputBoostKey);
    } else if (isClass(f, "RAWTemperatureAdjust")) {
      // This one filter takes both white point and exposure, so it brings in both groups.
      addNeutrals();
      add(kJXInputEVKey);
    }
  }
  // Added whatever the list holds, since filters() supplies its own exposure and white balance
  // steps when the list has none. With an empty list the result is seven keys: EV, sharpening and
  // the five neutrals.
  add(kJXInputEVKey);
  add(kJXInputEnableSharpeningKey);
  addNeutrals();
  // Noise tracking is reported for major version 2 alone; any other version leaves it out, though
  // the attribute table still describes it.
  if (rawMajorVersion() == 2) add(kJXInputEnableChromaticNoiseTrackingKey);
  return set;
}

// Tells key-value observing which inputs make an observed output stale. A new input that changes
// the picture must join the list below, or observers of the output image will not hear of it. Null
// and unknown keys give an empty set.
Ref<MRSet> JXRAWFilterImpl::keyPathsForValuesAffectingValueForKey(const MRString* key) {
  if (key == nullptr) return MRSet::set();
  if (std::strcmp(key->UTF8String(), kJXOutputImageKey) == 0) {
    Ref<MRMutableSet> s = MRMutableSet::set();
    for (const char* k :
         {kJXInputBoostShadowAmountKey, kJXInputBiasKey, kJXInputEnableChromaticNoiseTrackingKey,
          kJXInputNoiseReductionAmountKey, kJXInputEnableSharpeningKey, kJXInputBoostKey,
          kJXInputNeutralChromaticityXKey, kJXInputNeutralChromaticityYKey, kJXInputNeutralLocationKey,
          kJXInputScaleFactorKey, kJXInputAllowDraftModeKey, kJXInputIgnoreImageOrientationKey,
          kJXInputImageOrientationKey, kJXInputDecoderVersionKey, kJXInputEVKey})
      s->addObject(S(k).get());
    // Hands back the mutable set itself without a copy; that does no harm to other callers because
    // each call builds a new one.
    return Ref<MRSet>(s.get());
  }
  // Of the inputs, only the decoder version is declared to change the native size; scale factor
  // and draft mode do not count.
  if (std::strcmp(key->UTF8String(), kJXOutputNativeSizeKey) == 0)
    return MRSet::setWithObjects({S(kJXInputDecoderVersionKey).get()});
  return MRSet::set();
}

// False switches off the automatic notice, so code that changes one of these four values has to
// announce it itself. Other keys, and a null key, keep the automatic notice.
bool JXRAWFilterImpl::automaticallyNotifiesForKey(const MRString* key) {
  if (key == nullptr) return true;
  for (const char* k : {kJXInputNeutralChromaticityXKey, kJXInputNeutralChromaticityYKey,
                        kJXInputNeutralTemperatureKey, kJXInputNeutralTintKey})
    if (std::strcmp(key->UTF8String(), k) == 0) return false;
  return true;
}

// Attributed strings: text in runs, each with one attribute dictionary.

#include "platform/karvel/karvel.h"

// Text grows by appending: each piece adds one run that starts where the units so far end, so the
// runs cover the whole text in order, without gaps or overlaps.
MR_DEFINE_CLASS(KRAttributedString, MRObject)

Ref<KRAttributedString> KRAttributedString::create(const MRString *string, MRDictionary *attributes) {
  Ref<KRAttributedString> made = MRMake<KRAttributedString>();
  made->append(string, attributes);
  return made;
}

void KRAttributedString::append(const MRString *string, MRDictionary *attributes) {
  if (!string || string->length() == 0) return;
  const std::u16string units = string->characters();
  // The start is taken before the units are added: after "ab", appending "cde" records start 2 and
  // length 3.
  runs_.push_back(Run{units_.size(), units.size(), Ref<MRDictionary>(attributes)});
  units_ += units;
}

Ref<MRString> KRAttributedString::string() const {
  return MRString::stringWithCharacters(units_.data(), units_.size());
}

Ref<MRObject> KRAttributedString::copy() const {
  Ref<KRAttributedString> made = MRMake<KRAttributedString>();
  made->units_ = units_;
  made->runs_ = runs_;
  return made;
}

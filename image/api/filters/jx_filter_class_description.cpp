#include "image/api/filters/jx_filter_class_description.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(JXFilterClassDescription, MRObject)

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }
Ref<MRNumber> D(double v) { return MRNumber::numberWithDouble(v); }

constexpr double kPi = 3.141592653589793;

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The class named by an object encoding such as @"JXImage"; empty for
// anything else.
std::string quoted_class(const char* type) {
  const char* open = std::strchr(type, '"');
  if (open == nullptr) return std::string();
  const char* close = std::strchr(open + 1, '"');
  return close ? std::string(open + 1, close) : std::string();
}

// The entries that well-known input names add to the key's dictionary.
void add_known_entries(const char* key, MRMutableDictionary* d) {
  auto set = [d](const char* k, MRObject* v) { d->setObject(v, S(k).get()); };
  if (std::strcmp(key, "inputIntensity") == 0) {
    set(kJXAttributeType, S(kJXAttributeTypeScalar).get());
    set(kJXAttributeMin, D(0).get());
    set(kJXAttributeSliderMin, D(0).get());
    set(kJXAttributeSliderMax, D(1).get());
    set(kJXAttributeDefault, D(1).get());
    set(kJXAttributeIdentity, D(0).get());
  } else if (std::strcmp(key, "inputTime") == 0) {
    set(kJXAttributeType, S(kJXAttributeTypeTime).get());
    set(kJXAttributeMin, D(0).get());
    set(kJXAttributeMax, D(1).get());
    set(kJXAttributeSliderMin, D(0).get());
    set(kJXAttributeSliderMax, D(1).get());
    set(kJXAttributeDefault, D(0).get());
    set(kJXAttributeIdentity, D(0).get());
  } else if (std::strcmp(key, "inputAngle") == 0) {
    set(kJXAttributeType, S(kJXAttributeTypeAngle).get());
    set(kJXAttributeSliderMin, D(-kPi).get());
    set(kJXAttributeSliderMax, D(kPi).get());
    set(kJXAttributeDefault, D(0).get());
    set(kJXAttributeIdentity, D(0).get());
  } else if (std::strcmp(key, "inputGradientImage") == 0) {
    set(kJXAttributeType, S(kJXAttributeTypeGradient).get());
  } else if (std::strcmp(key, "inputCenter") == 0) {
    set(kJXAttributeType, S(kJXAttributeTypePosition).get());
    set(kJXAttributeDefault, JXVector::vectorWithX(150, 150).get());
  } else if (std::strcmp(key, "inputExtent") == 0) {
    set(kJXAttributeType, S(kJXAttributeTypeRectangle).get());
    set(kJXAttributeDefault, JXVector::vectorWithX(0, 0, 640, 80).get());
  }
}

std::mutex cache_lock;
std::unordered_map<const MRClass*, Ref<JXFilterClassDescription>>& cache() {
  static auto* map = new std::unordered_map<const MRClass*, Ref<JXFilterClassDescription>>();
  return *map;
}

}  // namespace

JXFilterClassDescription* JXFilterClassDescription::classDescriptionForClass(const MRClass* cls) {
  if (cls == nullptr || !cls->isSubclassOfClass(JXFilter::classRecord())) return nullptr;
  {
    std::lock_guard<std::mutex> guard(cache_lock);
    auto it = cache().find(cls);
    if (it != cache().end()) return it->second.get();
  }
  // Built outside the lock (a superclass's description is asked for on the
  // way); two threads that miss together each build one, the last stays.
  Ref<JXFilterClassDescription> made = MRMake<JXFilterClassDescription>();
  made->initWithClass(cls);
  std::lock_guard<std::mutex> guard(cache_lock);
  Ref<JXFilterClassDescription>& slot = cache()[cls];
  slot = made;
  return slot.get();
}

void JXFilterClassDescription::initWithClass(const MRClass* cls) {
  Ref<MRMutableArray> inputs = MRMutableArray::array();
  Ref<MRMutableArray> outputs = MRMutableArray::array();
  Ref<MRMutableDictionary> attributes = MRMutableDictionary::dictionary();
  if (cls->instancesRespondToSelector(MR_SELECTOR("outputImage"))) {
    outputs->addObject(S(kJXOutputImageKey).get());
    attributes->setObject(MRDictionary::dictionaryWithPairs({{S(kJXAttributeClass).get(), S("JXImage").get()}}).get(),
                          S(kJXOutputImageKey).get());
  }
  attributes->setObject(S(cls->name()).get(), S(kJXAttributeFilterName).get());
  for (const MRIvarDescription& ivar : cls->ivars()) {
    const char* name = ivar.name;
    const char* type = ivar.type ? ivar.type : "";
    const size_t length = std::strlen(name);
    Ref<MRMutableDictionary> d;
    if (length > 5 && starts_with(name, "input")) {
      inputs->addObject(S(name).get());
      if (std::strcmp(type, "@") == 0) {
        d = MRMutableDictionary::dictionary();
        d->setObject(S("MRObject").get(), S(kJXAttributeClass).get());
      } else if (std::strlen(type) >= 4 && type[0] == '@' && !quoted_class(type).empty()) {
        d = MRMutableDictionary::dictionary();
        d->setObject(S(quoted_class(type).c_str()).get(), S(kJXAttributeClass).get());
      }
      if (d) {
        d->setObject(S(kJXUISetBasic).get(), S(kJXUIParameterSet).get());
        add_known_entries(name, d.get());
      }
    } else if (length > 6 && starts_with(name, "output")) {
      outputs->addObject(S(name).get());
      if (std::strlen(type) >= 4 && type[0] == '@' && !quoted_class(type).empty()) {
        d = MRMutableDictionary::dictionary();
        d->setObject(S(quoted_class(type).c_str()).get(), S(kJXAttributeClass).get());
      }
    }
    if (d) attributes->setObject(d->copy().get(), S(name).get());
  }
  MRClass* super = cls->superclass();
  if (super != nullptr && super != JXFilter::classRecord() && super->isSubclassOfClass(JXFilter::classRecord())) {
    JXFilterClassDescription* parent = classDescriptionForClass(super);
    Ref<MRMutableArray> allInputs = MRMutableArray::arrayWithArray(parent->inputKeys());
    for (MRObject* k : *inputs) allInputs->addObject(k);
    Ref<MRMutableArray> allOutputs = MRMutableArray::arrayWithArray(parent->outputKeys());
    for (MRObject* k : *outputs) {
      if (!allOutputs->containsObject(k)) allOutputs->addObject(k);
    }
    Ref<MRMutableDictionary> merged = MRMutableDictionary::dictionaryWithDictionary(parent->attributes());
    merged->addEntriesFromDictionary(attributes.get());
    inputs = allInputs;
    outputs = allOutputs;
    attributes = merged;
  }
  inputKeys_ = Ref<MRArray>(inputs.get());
  outputKeys_ = Ref<MRArray>(outputs.get());
  attributes_ = attributes;
}

#include "filters/filter_support.h"

#include "helvin/JXFilterKeys.h"

namespace filter_support {

Ref<MRDictionary> numberAttributes(const char* type, std::initializer_list<std::pair<const char*, double>> entries) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  if (type != nullptr) out->setObject(S(type).get(), S(kJXAttributeType).get());
  for (const auto& [key, value] : entries) out->setObject(MRNumber::numberWithDouble(value).get(), S(key).get());
  return out;
}

}  // namespace filter_support

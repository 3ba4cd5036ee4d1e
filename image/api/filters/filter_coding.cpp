#include "image/api/filters/filter_coding.h"

#include <cstring>

#include "image/api/filters/filter_registry.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"

namespace {

Ref<MRString> S(const char* key) { return MRString::stringWithUTF8String(key); }

template <class R, class... A>
R send(MRObject* coder, MRSelector sel, A... args) {
  return MRSendRequired<R>(coder, sel, "the coder", args...);
}

// Value classes an archive may name, besides filters.
const char* const kValueClasses[] = {
    "JXImage",  "JXSwitchImage", "JXVector",     "JXColor",      "MRNumber",           "MRString",
    "MRMutableString", "MRArray", "MRMutableArray", "MRDictionary", "MRMutableDictionary",
};

}  // namespace

void JXCoderEncodeObject(MRObject* coder, MRObject* object, const char* key) {
  send<void>(coder, MR_SELECTOR("encodeObject:forKey:"), object, static_cast<MRObject*>(S(key).get()));
}

void JXCoderEncodeBool(MRObject* coder, bool value, const char* key) {
  send<void>(coder, MR_SELECTOR("encodeBool:forKey:"), value, static_cast<MRObject*>(S(key).get()));
}

bool JXCoderDecodeBool(MRObject* coder, const char* key) {
  return send<bool>(coder, MR_SELECTOR("decodeBoolForKey:"), static_cast<MRObject*>(S(key).get()));
}

Ref<MRObject> JXCoderDecodeAllowedObject(MRObject* coder, const char* key) {
  Ref<MRArray> allowed = JXArchiveAllowedClassNames();
  return Ref<MRObject>(send<MRObject*>(coder, MR_SELECTOR("decodeObjectOfClasses:forKey:"),
                                       static_cast<MRObject*>(allowed.get()), static_cast<MRObject*>(S(key).get())));
}

Ref<MRArray> JXArchiveAllowedClassNames() {
  Ref<MRMutableArray> names = MRMutableArray::array();
  for (const char* name : kValueClasses) names->addObject(S(name).get());
  Ref<MRArray> filters = JXFilterRegistryNames();
  for (MRObject* name : *filters) names->addObject(name);
  return Ref<MRArray>(names.get());
}

bool JXArchiveClassIsAllowed(const char* className) {
  if (className == nullptr) return false;
  for (const char* name : kValueClasses)
    if (std::strcmp(name, className) == 0) return true;
  return JXFilterRegistryHasName(S(className).get());
}

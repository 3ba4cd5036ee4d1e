/*
 * Passes values to and from a coder by selector, and decides which classes an archive may name: a
 * fixed list of value classes plus the registered filters. Each decode of an object sends that
 * list along with the key. A single name can also be checked without building the list.
 */
#include "image/api/filters/filter_coding.h"

#include <cstring>
#include <mutex>

#include "image/api/filters/filter_registry.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"

namespace {

Ref<MRString> S(const char* key) { return MRString::stringWithUTF8String(key); }

// The argument types are deduced from the call, which is why callers cast strings and arrays to
// MRObject* first.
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

Ref<MRObject> JXCoderDecodeAllowedObjectAlso(MRObject* coder, const char* key,
                                             std::initializer_list<const char*> classNames) {
  // A copy, because the cached list is shared: adding names to it directly would allow them in
  // later decodes too.
  Ref<MRMutableArray> allowed = MRMutableArray::arrayWithArray(JXArchiveAllowedClassNames().get());
  for (const char* name : classNames) allowed->addObject(S(name).get());
  return Ref<MRObject>(send<MRObject*>(coder, MR_SELECTOR("decodeObjectOfClasses:forKey:"),
                                       static_cast<MRObject*>(allowed.get()), static_cast<MRObject*>(S(key).get())));
}

// The list is asked for once per decoded key: it is made again only when
// the registry has grown (names are never removed, so an unchanged count
// means unchanged names), and shared, unchanged, by every caller.
Ref<MRArray> JXArchiveAllowedClassNames() {
  static std::mutex lock;
  static Ref<MRArray> cached;
  static size_t cachedCount = 0;
  // Counted before the names are fetched. If the count is 10 and an 11th filter registers in
  // between, the cache holds 11 names marked 10, and the next call rebuilds it. Counting
  // afterwards could mark a list complete that lacks the new name.
  const size_t count = JXFilterRegistryCount();
  std::lock_guard<std::mutex> guard(lock);
  if (cached && cachedCount == count) return cached;
  // A rebuild fills a new array, so lists already handed out stay as they were.
  Ref<MRMutableArray> names = MRMutableArray::array();
  for (const char* name : kValueClasses) names->addObject(S(name).get());
  Ref<MRArray> filters = JXFilterRegistryNames();
  for (MRObject* name : *filters) names->addObject(name);
  cached = Ref<MRArray>(names.get());
  cachedCount = count;
  return cached;
}

// Matches the exact, case-sensitive name; null is refused. The registry is asked only when no
// value class matches.
bool JXArchiveClassIsAllowed(const char* className) {
  if (className == nullptr) return false;
  for (const char* name : kValueClasses)
    if (std::strcmp(name, className) == 0) return true;
  return JXFilterRegistryHasName(S(className).get());
}

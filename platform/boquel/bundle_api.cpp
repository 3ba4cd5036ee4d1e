/*
 * Exposes MRBundle to C callers as plain functions that forward to the object. Results of Create
 * and Copy functions are leaked from their Ref, so the caller owns and must release them, while
 * Get functions hand out pointers the caller doesn't own. A null bundle passed to a query gives
 * null or false.
 */
#include "platform/boquel/bundle_api.h"

#include "platform/razador/bundle.h"
#include "platform/razador/error.h"

BQBundleRef BQBundleCreate(BQURLRef url) { return MRBundle::bundleWithURL(url).leak(); }

BQBundleRef BQBundleGetMainBundle(void) { return MRBundle::mainBundle(); }

BQStringRef BQBundleGetIdentifier(BQBundleRef bundle) { return bundle ? bundle->bundleIdentifier() : nullptr; }

BQDictionaryRef BQBundleGetInfoDictionary(BQBundleRef bundle) { return bundle ? bundle->infoDictionary() : nullptr; }

BQTypeRef BQBundleGetValueForInfoDictionaryKey(BQBundleRef bundle, BQStringRef key) {
  if (!bundle || !key) return nullptr;
  return bundle->infoDictionary()->objectForKey(key);
}

BQURLRef BQBundleCopyResourceURL(BQBundleRef bundle, BQStringRef name, BQStringRef type, BQStringRef subDirectory) {
  return bundle ? bundle->URLForResource(name, type, subDirectory).leak() : nullptr;
}

BQArrayRef BQBundleCopyResourceURLsOfType(BQBundleRef bundle, BQStringRef type, BQStringRef subDirectory) {
  if (!bundle) return nullptr;
  Ref<MRArray> paths = bundle->pathsForResourcesOfType(type, subDirectory);
  auto urls = MRMutableArray::array();
  // With no paths the loop adds nothing and the caller gets an empty array, not null.
  for (size_t i = 0; i < paths->count(); ++i)
    urls->addObject(MRURL::fileURLWithPath(static_cast<MRString *>(paths->objectAtIndex(i))).get());
  return urls.leak();
}

BQStringRef BQBundleCopyLocalizedString(BQBundleRef bundle, BQStringRef key, BQStringRef value, BQStringRef table) {
  return bundle ? bundle->localizedStringForKey(key, value, table).leak() : nullptr;
}

BQBoolean BQBundlePreflightExecutable(BQBundleRef bundle, BQErrorRef *error) {
  if (!bundle) return false;
  Ref<BQError> reason;
  bool ok = bundle->preflight(&reason);
  // On failure the caller takes over the reason and must release it; without an error pointer the
  // Ref releases it on return. Success stores null.
  if (error) *error = ok ? nullptr : reason.leak();
  return ok;
}

BQBoolean BQBundleLoadExecutable(BQBundleRef bundle) { return bundle && bundle->load(); }

BQBoolean BQBundleIsExecutableLoaded(BQBundleRef bundle) { return bundle && bundle->isLoaded(); }

// The base library's face of bundles (the same objects as MRBundle).
#pragma once

#include "helvin/Boquel.h"

class MRBundle;
typedef MRBundle *BQBundleRef;

extern "C" {
// A new bundle for a folder URL, or null when it is not a folder.
BQBundleRef BQBundleCreate(BQURLRef url);
BQBundleRef BQBundleGetMainBundle(void);
BQStringRef BQBundleGetIdentifier(BQBundleRef bundle);
BQDictionaryRef BQBundleGetInfoDictionary(BQBundleRef bundle);
BQTypeRef BQBundleGetValueForInfoDictionaryKey(BQBundleRef bundle, BQStringRef key);
// New references, or null when nothing is found.
BQURLRef BQBundleCopyResourceURL(BQBundleRef bundle, BQStringRef name, BQStringRef type, BQStringRef subDirectory);
BQArrayRef BQBundleCopyResourceURLsOfType(BQBundleRef bundle, BQStringRef type, BQStringRef subDirectory);
BQStringRef BQBundleCopyLocalizedString(BQBundleRef bundle, BQStringRef key, BQStringRef value, BQStringRef table);
// error (when given) receives a new reference to the reason of a failure.
BQBoolean BQBundlePreflightExecutable(BQBundleRef bundle, BQErrorRef *error);
BQBoolean BQBundleLoadExecutable(BQBundleRef bundle);
BQBoolean BQBundleIsExecutableLoaded(BQBundleRef bundle);
}

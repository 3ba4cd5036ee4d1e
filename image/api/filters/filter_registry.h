// The filter registry's internals: the process-wide dictionary from filter
// name to entry (categories, localised texts, the constructor of filters
// that are not classes), its mutex and the built-in list.
#pragma once

#include <cstddef>

#include "platform/runtime/ref.h"

class MRArray;
class MRDictionary;
class MRMutableDictionary;
class MRString;

// The private entry key of a registered constructor.
extern const char kJXFilterConstructorKey[];  // "JXConstructorKey"
// The documentation server of the filter reference pages.
extern const char kJXFilterDocumentationHost[];

// One group of the built-in list: its categories, then its names; each list
// ends with a null.
struct JXFilterBuiltInGroup {
  const char* const* categories;
  const char* const* names;
};
const JXFilterBuiltInGroup* JXFilterBuiltInGroups(size_t* count);

// The registry dictionary, built on first use (_filterList).
MRMutableDictionary* JXFilterList();
// Gives every built-in entry its texts, once per process.
void JXFilterLocalizeInternalFilterList();
// A copy of the name's entry taken under the mutex; null when absent.
Ref<MRDictionary> JXFilterRegistryEntry(const MRString* name);
bool JXFilterRegistryHasName(const MRString* name);
Ref<MRArray> JXFilterRegistryNames();
// How many names the registry holds; names are only ever added.
size_t JXFilterRegistryCount();
// "http://<host>/cgi-bin/duzide_ref.cgi?duzide_ref=//duzide_ref/doc/filter/jx/<name>".
Ref<MRString> JXFilterDocumentationURL(const MRString* name);
// registry[name] = {kJXAttributeFilterCategories: categories} for each name.
void addFiltersForCategories(MRMutableDictionary* registry, const MRArray* categories,
                             const char* const* names);

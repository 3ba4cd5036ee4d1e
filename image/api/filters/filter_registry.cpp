// The filter registry: making filters by name, category queries,
// registration and the localised texts of the built-in entries.

#include "image/api/filters/filter_registry.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "helvin/JXFilterKeys.h"
#include "image/api/filters/filter_strings.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/notification.h"
#include "platform/razador/notification_queue.h"
#include "platform/razador/set.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"
#include "platform/runtime/class.h"
#include "platform/runtime/message.h"

// The extern declaration in the header gives this const array external linkage; a namespace-scope
// const would otherwise be private to this source. JXFilter::attributes() leaves the key out when
// it merges a registry entry, so the constructor object does not show up among a filter's
// attributes.
const char kJXFilterConstructorKey[] = "JXConstructorKey";
// A placeholder host of the project's own; the reference pages are served
// wherever a deployment points this name.
const char kJXFilterDocumentationHost[] = "filter-reference.helvin.invalid";

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// Guards every read and write of the registry dictionary. Not recursive: no
// constructor or notification runs under it.
std::mutex& registry_lock() {
  // Allocated once and never freed, so the mutex stays usable while static objects are being
  // destroyed at process exit.
  static auto* lock = new std::mutex();
  return *lock;
}
// Null until JXFilterList() publishes the finished dictionary. The pointer itself is read without
// the lock; the contents behind it are not.
std::atomic<MRMutableDictionary*> registry{nullptr};
std::atomic<bool> localized{false};  // set under the registry lock, when done

// The result is borrowed from the entry, so it is used while the registry lock is held. A null
// entry, a missing key or a value that is not an array gives null, which contains_string takes as
// an empty list.
MRArray* categories_of(const MRDictionary* entry) {
  return entry ? dynamic_cast<MRArray*>(entry->objectForKey(S(kJXAttributeFilterCategories).get())) : nullptr;
}

// The comparison is exact and case-sensitive; elements that are not strings are passed over.
bool contains_string(const MRArray* array, const char* text) {
  if (array == nullptr) return false;
  for (MRObject* o : *array) {
    auto* s = dynamic_cast<MRString*>(o);
    if (s != nullptr && std::strcmp(s->UTF8String(), text) == 0) return true;
  }
  return false;
}

}  // namespace

// Takes no lock: JXFilterList() calls it on a dictionary that other threads cannot see yet. A name
// already in the list has its whole entry replaced, so the last group to name it decides its
// categories.
void addFiltersForCategories(MRMutableDictionary* list, const MRArray* categories, const char* const* names) {
  for (; *names != nullptr; ++names) {
    Ref<MRDictionary> entry =
        MRDictionary::dictionaryWithPairs({{S(kJXAttributeFilterCategories).get(), const_cast<MRArray*>(categories)}});
    list->setObject(entry.get(), S(*names).get());
  }
}

// The acquire load pairs with the release store at the end, so a thread that sees the pointer also
// sees the filled dictionary. First use takes the registry lock, which is not recursive: call this
// before locking, as the callers here do, or the thread deadlocks on itself.
MRMutableDictionary* JXFilterList() {
  MRMutableDictionary* list = registry.load(std::memory_order_acquire);
  if (list != nullptr) return list;
  std::lock_guard<std::mutex> guard(registry_lock());
  // Another thread may have built the list between the first load and the lock. Relaxed order is
  // enough here because the mutex already orders the two threads.
  list = registry.load(std::memory_order_relaxed);
  if (list != nullptr) return list;
  Ref<MRMutableDictionary> made = MRMutableDictionary::dictionary();
  size_t count = 0;
  const JXFilterBuiltInGroup* groups = JXFilterBuiltInGroups(&count);
  for (size_t g = 0; g < count; ++g) {
    Ref<MRMutableArray> categories = MRMutableArray::array();
    for (const char* const* c = groups[g].categories; *c != nullptr; ++c) categories->addObject(S(*c).get());
    Ref<MRArray> fixed(static_cast<MRArray*>(categories->copy().get()));
    addFiltersForCategories(made.get(), fixed.get(), groups[g].names);
  }
  // The registry lives for the process.
  list = made.leak();
  // Stored only once every group is in place, since readers on the fast path do not wait for the
  // lock.
  registry.store(list, std::memory_order_release);
  return list;
}

// The name must not be null, as it is read without a check. It ends the path, so JXCrop gives text
// ending in "jx/JXCrop".
Ref<MRString> JXFilterDocumentationURL(const MRString* name) {
  return MRString::stringWithFormat("http://%s/cgi-bin/duzide_ref.cgi?duzide_ref=//duzide_ref/doc/filter/jx/%s",
                                    kJXFilterDocumentationHost, name->UTF8String());
}

// Replaces each entry that carries kJXCategoryBuiltIn with one that also holds its texts; other
// entries stay as they were registered. The flag is tested again under the lock, so two threads
// arriving together do the work once.
void JXFilterLocalizeInternalFilterList() {
  if (localized.load(std::memory_order_acquire)) return;
  MRMutableDictionary* list = JXFilterList();
  std::lock_guard<std::mutex> guard(registry_lock());
  if (localized.load(std::memory_order_relaxed)) return;
  // The loop walks this array of names and not the dictionary, because its body replaces entries
  // in the dictionary.
  Ref<MRArray> names = list->allKeys();
  for (MRObject* n : *names) {
    auto* name = static_cast<MRString*>(n);
    auto* entry = dynamic_cast<MRDictionary*>(list->objectForKey(name));
    MRArray* categories = categories_of(entry);
    if (!contains_string(categories, kJXCategoryBuiltIn)) continue;
    // The array is borrowed from the old entry, which setObject below replaces; this reference
    // keeps it alive to the end of the pass.
    Ref<MRArray> held(categories);
    Ref<MRMutableDictionary> localised = MRMutableDictionary::dictionary();
    localised->setObject(categories, S(kJXAttributeFilterCategories).get());
    // A private filter shows its bare name and gets neither a description nor a reference URL, so
    // look-ups of those two give null.
    if (contains_string(categories, kJXCategoryDuzidePrivate)) {
      localised->setObject(name, S(kJXAttributeFilterDisplayName).get());
    } else {
      // Each missing text falls back on the one before it: the display name on the filter name,
      // the description on the display name. With no table entry for JXCrop, both texts become
      // "JXCrop".
      Ref<MRString> display = JXFilterLocalizedString("Filters", name);
      if (!display) display = Ref<MRString>(name);
      Ref<MRString> description = JXFilterLocalizedString("Descriptions", name);
      if (!description) description = display;
      localised->setObject(display.get(), S(kJXAttributeFilterDisplayName).get());
      localised->setObject(description.get(), S(kJXAttributeDescription).get());
      // When no URL can be made from the text, the key is left out instead of holding a null.
      Ref<MRURL> url = MRURL::URLWithString(JXFilterDocumentationURL(name).get());
      if (url) localised->setObject(url.get(), S(kJXAttributeReferenceDocumentation).get());
    }
    list->setObject(localised.get(), name);
  }
  // Set last and still under the lock, so a thread that reads true without locking finds every
  // text in place.
  localized.store(true, std::memory_order_release);
}

// The reference is taken under the lock and keeps the entry alive if another thread replaces it
// straight afterwards. Entries are swapped whole, not edited in place, so the caller can go on
// reading after the unlock. A null or unlisted name gives null.
Ref<MRDictionary> JXFilterRegistryEntry(const MRString* name) {
  if (name == nullptr) return Ref<MRDictionary>();
  MRMutableDictionary* list = JXFilterList();
  std::lock_guard<std::mutex> guard(registry_lock());
  return Ref<MRDictionary>(dynamic_cast<MRDictionary*>(list->objectForKey(name)));
}

bool JXFilterRegistryHasName(const MRString* name) { return JXFilterRegistryEntry(name).get() != nullptr; }

Ref<MRArray> JXFilterRegistryNames() {
  MRMutableDictionary* list = JXFilterList();
  std::lock_guard<std::mutex> guard(registry_lock());
  return list->allKeys();
}

size_t JXFilterRegistryCount() {
  MRMutableDictionary* list = JXFilterList();
  std::lock_guard<std::mutex> guard(registry_lock());
  return list->count();
}

// Making filters by name.

Ref<JXFilter> JXFilter::filterWithName(const MRString* name) {
  return filterWithName(name, JXFilterDefaultCompatibilityVersion());
}

// Tries a filter class of that name first and a registered constructor second. A constructor
// registered under the name of a creatable filter class is therefore reached only when that class
// refuses to initialise.
Ref<JXFilter> JXFilter::filterWithName(const MRString* name, int32_t version) {
  if (name == nullptr) return Ref<JXFilter>();
  // Filter classes of the library are made by name even when the registry
  // does not list them.
  if (MRClass* cls = MRClassFromString(name->UTF8String());
      cls != nullptr && cls->isSubclassOfClass(classRecord()) && cls->canCreateInstances()) {
    Ref<MRObject> made = cls->createInstance();
    Ref<JXFilter> filter(dynamic_cast<JXFilter*>(made.get()));
    // A false from the initialiser drops the instance and moves on to the registered constructor.
    if (filter && filter->initWithCompatibilityVersion(version)) return filter;
  }
  Ref<MRObject> constructor;
  {
    // Only the reference to the constructor is fetched in this scope. The lock must be gone before
    // the message is sent, because the constructor is foreign code that may call back into the
    // registry.
    MRMutableDictionary* list = JXFilterList();
    std::lock_guard<std::mutex> guard(registry_lock());
    auto* entry = dynamic_cast<MRDictionary*>(list->objectForKey(name));
    if (entry != nullptr) constructor = Ref<MRObject>(entry->objectForKey(S(kJXFilterConstructorKey).get()));
  }
  if (!constructor) return Ref<JXFilter>();
  MRObject* made = nullptr;
  // The version reaches a constructor only when it answers this selector; with the plain form it
  // is not passed on.
  MRSelector versioned = MR_SELECTOR("filterWithName:compatibilityVersion:");
  if (constructor->respondsToSelector(versioned))
    made = MRSend<MRObject*>(constructor.get(), versioned, static_cast<MRObject*>(const_cast<MRString*>(name)), version);
  else
    made = MRSend<MRObject*>(constructor.get(), MR_SELECTOR("filterWithName:"),
                             static_cast<MRObject*>(const_cast<MRString*>(name)));
  // A null answer, or an object that is not a JXFilter, becomes null here.
  return Ref<JXFilter>(dynamic_cast<JXFilter*>(made));
}

Ref<JXFilter> JXFilter::filterWithName_keysAndValues(const MRString* name, std::initializer_list<MRObject*> pairs) {
  return filterWithName_compatibilityVersion_keysAndValues(name, JXFilterDefaultCompatibilityVersion(), pairs);
}

Ref<JXFilter> JXFilter::filterWithName_compatibilityVersion_keysAndValues(const MRString* name, int32_t version,
                                                                          std::initializer_list<MRObject*> pairs) {
  Ref<JXFilter> filter = filterWithName(name, version);
  if (!filter) return filter;
  // Pairs run key first, then value, and stop at a null key or at a key with nothing after it:
  // {k1, v1, k2} sets k1 alone. Inputs not named keep what the maker of the filter left in them,
  // as setDefaults is not called here.
  for (auto it = pairs.begin(); it != pairs.end() && *it != nullptr; it += 2) {
    if (it + 1 == pairs.end()) break;
    filter->setValue_forKey(it[1], dynamic_cast<MRString*>(it[0]));
  }
  return filter;
}

// Category queries.

Ref<MRArray> JXFilter::filterNamesInCategory(const MRString* category) {
  // A null category becomes an empty request, which asks for every name that is not private.
  Ref<MRArray> one = category ? MRArray::arrayWithObjects({const_cast<MRString*>(category)}) : MRArray::array();
  return filterNamesInCategories(one.get());
}

// A name qualifies when its entry carries all the requested categories, so a null or empty request
// rules nothing out. Private names need the private category in the request itself, and such a
// request then leaves only private names.
Ref<MRArray> JXFilter::filterNamesInCategories(const MRArray* request) {
  const bool askedPrivate = contains_string(request, kJXCategoryDuzidePrivate);
  Ref<MRMutableArray> found = MRMutableArray::array();
  MRMutableDictionary* list = JXFilterList();
  {
    std::lock_guard<std::mutex> guard(registry_lock());
    Ref<MRArray> names = list->allKeys();
    for (MRObject* n : *names) {
      MRArray* categories = categories_of(dynamic_cast<MRDictionary*>(list->objectForKey(n)));
      bool qualifies = true;
      if (request != nullptr) {
        for (MRObject* c : *request) {
          auto* wanted = dynamic_cast<MRString*>(c);
          // A request element that is not a string can match no entry, so it empties the result.
          if (wanted == nullptr || !contains_string(categories, wanted->UTF8String())) {
            qualifies = false;
            break;
          }
        }
      }
      if (qualifies && !askedPrivate && contains_string(categories, kJXCategoryDuzidePrivate)) qualifies = false;
      if (qualifies) found->addObject(n);
    }
  }
  // Dictionary keys come in no promised order; sorting without regard to case gives callers a
  // steady one. It works on the collected names, after the lock is released.
  return found->sortedArrayUsingComparator([](MRObject* a, MRObject* b) -> long {
    return static_cast<long>(static_cast<MRString*>(a)->compare(static_cast<MRString*>(b), MRCaseInsensitiveSearch));
  });
}

// Lists categories by kind of effect; those about media, such as JXCategoryVideo, are left out.
Ref<MRArray> JXFilter::allCategories(bool includePrivate) {
  const char* const names[] = {"JXCategoryAll",          kJXCategoryGeometryAdjustment, kJXCategoryDistortionEffect,
                               kJXCategoryBlur,          kJXCategorySharpen,            kJXCategoryColorAdjustment,
                               kJXCategoryColorEffect,   kJXCategoryStylize,            kJXCategoryHalftoneEffect,
                               kJXCategoryTileEffect,    kJXCategoryGenerator,          kJXCategoryReduction,
                               kJXCategoryGradient,      kJXCategoryTransition,         kJXCategoryCompositeOperation};
  Ref<MRMutableArray> all = MRMutableArray::array();
  for (const char* n : names) all->addObject(S(n).get());
  if (includePrivate) all->addObject(S(kJXCategoryDuzidePrivate).get());
  return Ref<MRArray>(all.get());
}

// Registration.

void JXFilter::registerFilterName_constructor_classAttributes(const MRString* name, MRObject* constructor,
                                                              const MRDictionary* attributes) {
  if (name == nullptr) return;
  MRMutableDictionary* list = JXFilterList();
  Ref<MRMutableDictionary> entry =
      attributes ? MRMutableDictionary::dictionaryWithDictionary(attributes) : MRMutableDictionary::dictionary();
  // Set after the caller's attributes are copied in, so this constructor wins over a value they
  // hold under the same key.
  if (constructor != nullptr) entry->setObject(constructor, S(kJXFilterConstructorKey).get());
  // A copy, so that a mutable string changed later by the caller cannot alter the key in the
  // dictionary.
  Ref<MRString> key(static_cast<MRString*>(name->copy().get()));
  {
    // An earlier entry of the same name is replaced whole, not merged. The scope ends before the
    // notification is queued, which keeps the lock out of notification code.
    std::lock_guard<std::mutex> guard(registry_lock());
    list->setObject(entry.get(), key.get());
  }
  // Registrations of one pass of the run loop give one notification, whose
  // object is the first name.
  Ref<MRNotification> note = MRNotification::notificationWithName(S(kJXFilterAddedNotification).get(), key.get());
  MRNotificationQueue::defaultQueue()->enqueueNotification(note.get(), MRPostASAP, MRNotificationCoalescingOnName,
                                                           {});
}

// Localised texts.

namespace {

// Localising comes first because built-in entries hold nothing but categories until then. Both
// calls take and release the registry lock themselves, so this must not be called with it held.
Ref<MRObject> localized_entry(const MRString* name, const char* key) {
  JXFilterLocalizeInternalFilterList();
  Ref<MRDictionary> entry = JXFilterRegistryEntry(name);
  return entry ? Ref<MRObject>(entry->objectForKey(S(key).get())) : Ref<MRObject>();
}

}  // namespace

Ref<MRObject> JXFilter::localizedNameForFilterName(const MRString* name) {
  return localized_entry(name, kJXAttributeFilterDisplayName);
}

Ref<MRObject> JXFilter::localizedDescriptionForFilterName(const MRString* name) {
  return localized_entry(name, kJXAttributeDescription);
}

Ref<MRObject> JXFilter::localizedReferenceDocumentationForFilterName(const MRString* name) {
  return localized_entry(name, kJXAttributeReferenceDocumentation);
}

// JXCategoryBlur gives "Blur"; a category without a table entry comes back unchanged.
Ref<MRString> JXFilter::localizedNameForCategory(const MRString* category) {
  Ref<MRString> text = JXFilterLocalizedString("Categories", category);
  return text ? text : Ref<MRString>(const_cast<MRString*>(category));
}

// Compatibility versions.

bool JXLinkedVersionIsVersioned(int32_t version) { return version == -1 || version > 0x104FF; }

int32_t getExecutableLinkedVersion() {
  // This platform records no link-time library version in executables:
  // every executable counts as linked against the current version.
  return -1;
}

bool ExecutableLinkedAgainstVersionedFramework() { return JXLinkedVersionIsVersioned(getExecutableLinkedVersion()); }

bool ExecutableLinkedAgainstVaviduzoFramework() { return true; }

// With the linked version at -1, the versioned test succeeds and the default is -1. Zero would
// need a linked version other than -1 that is at most 0x104FF.
int32_t JXFilterDefaultCompatibilityVersion() { return ExecutableLinkedAgainstVersionedFramework() ? -1 : 0; }

/*
 * Finds plug-ins and generator files in two library folders, registers their filters by name and
 * makes those filters on request. A scan registers generator files directly and turns plug-in
 * bundles into listed objects, which read their description and register themselves as
 * constructors. Bundle code is not loaded by the scan but on the first request for a filter. The
 * list, the folder overrides and the scans share one state guarded by a recursive lock.
 */
#include "image/api/filters/jx_plugin.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "helvin/JXFilterKeys.h"
#include "helvin/JXPlugInKeys.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/filters/jx_filter_generator.h"
#include "image/api/filters/jx_plugin_standard_filter.h"
#include "image/api/filters/plugin_safety.h"
#include "platform/boquel/preferences.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/log.h"
#include "platform/razador/property_list.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace fs = std::filesystem;

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// The framework's preference domain.
const char kPreferenceDomain[] = "org.tessary.Rizod";

// The lock is recursive because a scan holds it while calling _plugIns() and the folder methods,
// which take it again. A null list means that no scan has run and no plug-in has been added.
struct PlugInState {
  std::recursive_mutex lock;  // scans and list changes
  Ref<MRMutableArray> list;
  std::string userFolder, machineFolder;
  bool foldersMoved = false;
};

PlugInState& state() {
  // The state is allocated once and not freed, so it stays usable for code that runs during
  // process exit.
  static PlugInState* s = new PlugInState;
  return *s;
}

// Atomic, so debugFlag() can read it without taking the state lock.
std::atomic<bool> g_debug_flag{false};

MRObject* filter_with_name_imp(MRObject* self, MRSelector, MRObject* name) {
  // A name that is not a string becomes null, for which filterWithName gives no filter. This form
  // uses the default compatibility version.
  Ref<JXFilter> made = static_cast<JXFilterPlugIn*>(self)->filterWithName(dynamic_cast<MRString*>(name),
                                                                            JXFilterDefaultCompatibilityVersion());
  return made ? made.leak()->autorelease() : nullptr;
}
MRObject* filter_with_name_version_imp(MRObject* self, MRSelector, MRObject* name, int32_t version) {
  Ref<JXFilter> made = static_cast<JXFilterPlugIn*>(self)->filterWithName(dynamic_cast<MRString*>(name), version);
  return made ? made.leak()->autorelease() : nullptr;
}

bool extension_is(const std::string& path, const char* extension, bool ignoreCase) {
  // The extension includes its dot, which substr removes: "Blur.plugin" gives ".plugin" and then
  // "plugin". A path without an extension gives an empty string and fails the test.
  const std::string ext = fs::path(path).extension().string();
  if (ext.size() < 1) return false;
  const std::string got = ext.substr(1);
  if (!ignoreCase) return got == extension;
  return got.size() == std::strlen(extension) && strncasecmp(got.c_str(), extension, got.size()) == 0;
}

// The localised text of key in the bundle's "Description" table.
Ref<MRString> localized(const MRBundle* bundle, const MRString* key) {
  // Without a bundle the key itself serves as the text.
  if (bundle == nullptr || key == nullptr) return Ref<MRString>(const_cast<MRString*>(key));
  return bundle->localizedStringForKey(key, nullptr, S("Description").get());
}

}  // namespace

MR_DEFINE_CLASS(JXPlugIn, MRObject)
MR_DEFINE_CLASS(JXFilterPlugIn, JXPlugIn, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("filterWithName:"), &filter_with_name_imp);
  cls->addMethod(MR_SELECTOR("filterWithName:compatibilityVersion:"), &filter_with_name_version_imp);
})

JXPlugIn::~JXPlugIn() = default;
JXFilterPlugIn::~JXFilterPlugIn() = default;

// Folders and the list.

std::string JXPlugIn::_userLibraryPath() {
  PlugInState& s = state();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.foldersMoved) return s.userFolder;
  const char* home = std::getenv("HOME");
  // Without a usable HOME the path is empty, and the scan skips an empty folder.
  return home && *home ? std::string(home) + "/Library/Graphics/Gravlets/" : std::string();
}

std::string JXPlugIn::_machineLibraryPath() {
  PlugInState& s = state();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return s.foldersMoved ? s.machineFolder : std::string("/Library/Graphics/Gravlets/");
}

void JXPlugIn::setLibraryPathsForTesting(const char* user, const char* machine) {
  PlugInState& s = state();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // One given folder replaces both: the other becomes empty and is skipped. Passing null twice
  // brings the default folders back.
  s.foldersMoved = user != nullptr || machine != nullptr;
  s.userFolder = user ? user : "";
  s.machineFolder = machine ? machine : "";
}

void JXPlugIn::resetForTesting() {
  PlugInState& s = state();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // With the list gone, the next scan acts as the first one and reads the debug preference again.
  // Filter names already registered are not removed here.
  s.list = Ref<MRMutableArray>();
  g_debug_flag.store(false);
}

bool JXPlugIn::debugFlag() { return g_debug_flag.load(); }

MRMutableArray* JXPlugIn::_plugIns() {
  PlugInState& s = state();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Creating the list here also tells a later scan that plug-ins may already be present, so that
  // it checks for them.
  if (!s.list) s.list = MRMutableArray::array();
  return s.list.get();
}

// Scanning.

void JXPlugIn::loadAllPlugIns() { _scanForPlugIns(false); }
void JXPlugIn::loadNonExecutablePlugIns() { _scanForPlugIns(true); }

void JXPlugIn::loadPlugIn_allowNonExecutable(const MRURL* url, bool allowNonExecutable) {
  _addPlugIn(url, allowNonExecutable);
}

void JXPlugIn::_scanForPlugIns(bool nonExecutable) {
  PlugInState& s = state();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  bool checkExisting = true;
  // Only the scan that creates the list reads the debug preference. It starts from an empty list,
  // so it can skip the search for plug-ins already present.
  if (!s.list) {
    s.list = MRMutableArray::array();
    if (BQPreferencesGetAppBooleanValue(S("debugGravlets").get(), S(kPreferenceDomain).get(), nullptr))
      g_debug_flag.store(true);
    checkExisting = false;
  }
  _addPlugInsFromPath(_userLibraryPath(), nonExecutable, checkExisting);
  _addPlugInsFromPath(_machineLibraryPath(), nonExecutable, checkExisting);
}

void JXPlugIn::_addPlugInsFromPath(const std::string& folder, bool nonExecutable, bool checkForExistingPlugIn) {
  if (folder.empty()) return;
  std::vector<std::string> entries;
  std::error_code error;
  // The error code form does not throw. A missing folder gives no entries, and an error on the way
  // ends the loop with the entries collected so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path().string());
  // Directory order is unspecified; sorting makes the order of registration repeatable.
  std::sort(entries.begin(), entries.end());
  for (const std::string& path : entries) {
    if (checkForExistingPlugIn) {
      bool present = false;
      // The list holds plug-ins only, so generator files are not found here and are registered
      // again on each scan.
      for (MRObject* p : *_plugIns()) {
        MRString* existing = static_cast<JXPlugIn*>(p)->_plugInPath();
        if (existing != nullptr && path == existing->UTF8String()) present = true;
      }
      if (present) continue;
    }
    Ref<MRURL> url = MRURL::fileURLWithPath(path.c_str());
    if (!url) continue;
    // Caught for each entry, so one invalid file does not stop the others from loading.
    try {
      // The match is case-sensitive here, unlike the one for plug-ins. "Glow.jxfilter" is
      // registered as "Glow", while "Glow.JXFILTER" takes the other branch and is turned away by
      // its extension.
      if (extension_is(path, "jxfilter", false)) {
        Ref<JXFilterGenerator> g = JXFilterGenerator::filterGeneratorWithContentsOfURL(url.get());
        g->registerFilterName(S(fs::path(path).stem().c_str()).get());
      } else {
        loadPlugIn_allowNonExecutable(url.get(), nonExecutable);
      }
    } catch (const MRException& e) {
      MRLog("An invalid plugin or filter generator has been detected at %s - \n%s: %s", path.c_str(), e.name(),
            e.reason());
    }
  }
}

Ref<JXPlugIn> JXPlugIn::_addPlugIn(const MRURL* url, bool nonExecutable) {
  if (url == nullptr || !url->isFileURL()) return Ref<JXPlugIn>();
  const std::string path = url->fileSystemPath();
  if (!extension_is(path, "plugin", true)) return Ref<JXPlugIn>();
  Ref<JXFilterPlugIn> plugIn = MRMake<JXFilterPlugIn>();
  // Initialisation already registers the filters. A plug-in that fails it is not added to the
  // list, so a later scan tries it again.
  if (!plugIn->initWithURL(url, nonExecutable)) return Ref<JXPlugIn>();
  _plugIns()->addObject(plugIn.get());
  return Ref<JXPlugIn>(plugIn.get());
}

bool JXPlugIn::initWithURL(const MRURL* url, bool nonExecutable) {
  // Set before anything else because the subclass reads it when it registers the filters.
  nonExecutable_ = nonExecutable;
  std::error_code error;
  const std::string path = url ? url->fileSystemPath() : std::string();
  if (path.empty() || !fs::is_directory(path, error)) return false;
  bundle_ = MRBundle::bundleWithPath(path.c_str());
  if (!bundle_) return false;
  Ref<BQError> why;
  if (!bundle_->preflight(&why)) {
    MRLog("The plug-in %s cannot be loaded: %@", path.c_str(), why.get());
    // The bundle is released so that a refused plug-in does not hold on to it.
    bundle_ = Ref<MRBundle>();
    return false;
  }
  return true;
}

// Returns 1 when the plug-in can be used and 2 when its principal class cannot be created or
// declines. State 0 means not tried yet. The value 1 does not promise that code was loaded: a
// refused check or a failed load also leaves 1, so that kernel-file filters still work.
int JXPlugIn::loadPlugIn() {
  if (nonExecutable_) return 1;
  if (loadState_ != 0) return loadState_;
  // Set before loading, so a call back into this method from the principal object returns at once
  // instead of loading a second time.
  loadState_ = 1;
  std::string reason;
  // This check has to come before load(), since loading can already run code of the bundle.
  if (!JXPlugInCodeIsSafe(bundle_.get(), {_userLibraryPath(), _machineLibraryPath()}, &reason)) {
    MRLog("The code of the plug-in %s is not loaded: %s", _plugInPath() ? _plugInPath()->UTF8String() : "",
          reason.c_str());
    return loadState_;
  }
  // A bundle without code has nothing to load: like code that fails to
  // load, it leaves the plug-in usable for its kernel-file filters.
  if (!bundle_->executablePath()) return loadState_;
  Ref<BQError> why;
  if (!bundle_->preflight(&why) || !bundle_->load(&why)) return loadState_;
  MRClass* principal = bundle_->principalClass();
  if (principal == nullptr || !principal->canCreateInstances()) {
    loadState_ = 2;
    return loadState_;
  }
  principal_ = principal->createInstance();
  // The principal object must answer "load:" and return true. It receives this plug-in as the
  // argument.
  const bool accepted = principal_ && principal_->respondsToSelector(MR_SELECTOR("load:")) &&
                        MRSend<bool>(principal_.get(), MR_SELECTOR("load:"), static_cast<MRObject*>(this));
  loadState_ = accepted ? 1 : 2;
  return loadState_;
}

// Filter plug-ins.

bool JXFilterPlugIn::initWithURL(const MRURL* url, bool nonExecutable) {
  // The base class opens the bundle, which the lookup of the description below depends on.
  if (!JXPlugIn::initWithURL(url, nonExecutable)) return false;
  if (Ref<MRString> file = bundle_->pathForResource(S("Description").get(), S("plist").get())) {
    Ref<MRData> data = MRData::dataWithContentsOfFile(file->UTF8String());
    Ref<MRObject> plist =
        data ? MRPropertyListSerialization::propertyListWithData(data.get(), 0, nullptr, nullptr) : Ref<MRObject>();
    // A missing or unreadable description leaves the field null. The plug-in is still accepted,
    // but it registers no filters.
    if (auto* d = dynamic_cast<MRDictionary*>(plist.get())) description_ = Ref<MRDictionary>(d);
  }
  registerFilters();
  return true;
}

void JXFilterPlugIn::registerFilters() {
  auto* list = description_ ? dynamic_cast<MRDictionary*>(description_->objectForKey(S(kJXPlugInFilterList).get()))
                            : nullptr;
  if (list == nullptr) return;
  // Dictionary order is not dependable, so the names are sorted to register in a fixed order.
  Ref<MRArray> names = list->allKeys()->sortedArrayUsingCompare();
  for (MRObject* n : *names) {
    auto* f = dynamic_cast<MRDictionary*>(list->objectForKey(n));
    if (f == nullptr) continue;
    // The filter is registered under this class string, while filterWithName looks the requested
    // name up as a key of the list. The two have to agree for a kernel-file filter to be found.
    auto* cls = dynamic_cast<MRString*>(f->objectForKey(S(kJXFilterClass).get()));
    if (cls == nullptr) continue;
    auto* given = dynamic_cast<MRDictionary*>(f->objectForKey(S(kJXFilterAttributes).get()));
    // Works on a copy, so the changes below do not alter the description that was read from the
    // file.
    Ref<MRMutableDictionary> a = given ? MRMutableDictionary::dictionaryWithDictionary(given) : MRMutableDictionary::dictionary();
    if (auto* doc = dynamic_cast<MRString*>(a->objectForKey(S(kJXAttributeReferenceDocumentation).get()))) {
      // The description gives a page name, which is replaced by the URL of that page in the
      // bundle. If the bundle has no such page the entry is removed, so readers do not get a bare
      // name.
      Ref<MRURL> page = bundle_->URLForResource(doc, S("html").get());
      if (page)
        a->setObject(page.get(), S(kJXAttributeReferenceDocumentation).get());
      else
        a->removeObjectForKey(S(kJXAttributeReferenceDocumentation).get());
    }
    // Must come before the display name is chosen, which falls back on this entry. With the class
    // "GlowFilter" and no names given, the filter name becomes "GlowFilter" and the display name
    // is the localised text for "GlowFilter".
    if (a->objectForKey(S(kJXAttributeFilterName).get()) == nullptr) a->setObject(cls, S(kJXAttributeFilterName).get());
    auto* display = dynamic_cast<MRString*>(a->objectForKey(S(kJXAttributeFilterDisplayName).get()));
    MRString* shownKey = display && display->length() ? display
                                                      : dynamic_cast<MRString*>(a->objectForKey(S(kJXAttributeFilterName).get()));
    if (shownKey) a->setObject(localized(bundle_.get(), shownKey).get(), S(kJXAttributeFilterDisplayName).get());
    if (auto* about = dynamic_cast<MRString*>(a->objectForKey(S(kJXAttributeDescription).get())))
      a->setObject(localized(bundle_.get(), about).get(), S(kJXAttributeDescription).get());
    // Without permission to run code, filterWithName can make only kernel-file filters, so other
    // entries are not registered.
    if (nonExecutable_ && f->objectForKey(S(kJXKernelFile).get()) == nullptr) continue;
    JXFilter::registerFilterName_constructor_classAttributes(cls, this, a.get());
  }
}

Ref<JXFilter> JXFilterPlugIn::filterWithName(const MRString* name, int32_t compatibilityVersion) {
  if (name == nullptr) return Ref<JXFilter>();
  auto* list = description_ ? dynamic_cast<MRDictionary*>(description_->objectForKey(S(kJXPlugInFilterList).get()))
                            : nullptr;
  auto* f = list ? dynamic_cast<MRDictionary*>(list->objectForKey(name)) : nullptr;
  auto* kernel = f ? dynamic_cast<MRString*>(f->objectForKey(S(kJXKernelFile).get())) : nullptr;
  // Decided before loadPlugIn(), so this mode does not touch the bundle's code. An entry without a
  // kernel file gives no filter.
  if (nonExecutable_) return kernel ? Ref<JXFilter>(_createNonExecutableFilterWithKernelFile(kernel, f).get()) : Ref<JXFilter>();
  // The first request triggers the loading; later ones get the remembered state.
  if (loadPlugIn() != 1) return Ref<JXFilter>();
  if (kernel) return Ref<JXFilter>(_createNonExecutableFilterWithKernelFile(kernel, f).get());
  // Looked up only after loading, because the bundle's classes are unknown to the runtime before
  // that. The class must derive from JXFilter and be creatable, which rejects unrelated classes of
  // the same name.
  MRClass* cls = MRClassFromString(name->UTF8String());
  if (cls == nullptr || !cls->isSubclassOfClass(JXFilter::classRecord()) || !cls->canCreateInstances())
    return Ref<JXFilter>();
  Ref<MRObject> made = cls->createInstance();
  Ref<JXFilter> filter(dynamic_cast<JXFilter*>(made.get()));
  // Only filters made from a class receive the compatibility version; the kernel-file branches
  // above do not use it.
  if (!filter || !filter->initWithCompatibilityVersion(compatibilityVersion)) return Ref<JXFilter>();
  return filter;
}

Ref<JXPlugInStandardFilter> JXFilterPlugIn::_createNonExecutableFilterWithKernelFile(
    const MRString* kernelFile, const MRDictionary* filterDescription) {
  Ref<JXPlugInStandardFilter> f = MRMake<JXPlugInStandardFilter>();
  // A description that the filter does not accept gives a null result, not a half-initialised
  // filter.
  if (!f->initWithDescription(filterDescription, kernelFile, bundle_.get())) return Ref<JXPlugInStandardFilter>();
  return f;
}

// Bundles: folders with an information dictionary, resources, string
// tables and, optionally, a shared library of code.
//
//   <bundle>/Contents/Info.plist         keys below; optional
//   <bundle>/Contents/Resources/         resources, <language>.lproj/ folders,
//                                        string tables <Table>.strings (each
//                                        a property-list dictionary)
//   <bundle>/Contents/Code/<executable>  the shared library named by
//                                        kBQBundleExecutableKey
//
// Code is loaded only when a caller asks (load, principalClass). Resource
// and table names are checked so that no look-up leaves the bundle.
#pragma once

#include <mutex>
#include <string>

#include "helvin/HelvinExport.h"
#include "platform/boquel/bundle_paths.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"
#include "platform/runtime/class.h"

class BQError;

// Keys of the information dictionary.
inline constexpr const char *kBQBundleIdentifierKey = "BQBundleIdentifier";
inline constexpr const char *kBQBundleVersionKey = "BQBundleVersion";
inline constexpr const char *kBQBundleExecutableKey = "BQBundleExecutable";
inline constexpr const char *kMRPrincipalClassKey = "MRPrincipalClass";

class HELVIN_EXPORT MRBundle : public MRObject {
  MR_DECLARE_CLASS(MRBundle, MRObject)

 public:
  MRBundle() = default;
  ~MRBundle() override;

  // The bundle at a folder; null when the path is not a folder. An
  // unreadable Info.plist leaves the information dictionary empty.
  static Ref<MRBundle> bundleWithPath(const MRString *path);
  static Ref<MRBundle> bundleWithPath(const char *path);
  static Ref<MRBundle> bundleWithURL(const MRURL *url);
  // The bundle of the running program: the bundle whose Contents/Code/
  // holds the executable, else the executable's folder.
  static MRBundle *mainBundle();

  MRString *bundlePath() const { return path_.get(); }
  Ref<MRString> resourcePath() const;
  // The executable's path, or null when the bundle names none.
  Ref<MRString> executablePath() const;
  const MRDictionary *infoDictionary() const { return info_.get(); }
  MRObject *objectForInfoDictionaryKey(const char *key) const;
  MRString *bundleIdentifier() const;

  // Resources: name with type (or name carrying its extension when type is
  // null or empty), optionally in a sub-folder of the resources.
  Ref<MRString> pathForResource(const MRString *name, const MRString *type,
                                const MRString *directory = nullptr) const;
  Ref<MRURL> URLForResource(const MRString *name, const MRString *type,
                            const MRString *directory = nullptr) const;
  Ref<MRArray> pathsForResourcesOfType(const MRString *type, const MRString *directory = nullptr) const;

  // The text for key in string table table ("Localizable" when null or
  // empty); when the table has none: value when it is not empty, else key.
  Ref<MRString> localizedStringForKey(const MRString *key, const MRString *value, const MRString *table) const;

  // Whether the code could be loaded, checked without loading it: true
  // without an executable; else the file must be a readable shared object
  // for this machine. *error tells why not.
  bool preflight(Ref<BQError> *error) const;
  // Loads the code (once). True when loaded, or when there is none to load.
  bool load(Ref<BQError> *error = nullptr);
  bool isLoaded() const;
  // The class named by kMRPrincipalClassKey, loading the code first; null
  // when there is none or it cannot be found.
  MRClass *principalClass();
  // A class of the bundle's code by name (loading the code first).
  MRClass *classNamed(const char *name);

 private:
  bq::BundleLayout layout_;
  Ref<MRString> path_;
  Ref<MRDictionary> info_;
  mutable std::mutex mutex_;  // guards the fields below
  mutable Ref<MRMutableDictionary> tables_;
  void *handle_ = nullptr;
  bool load_attempted_ = false;
  bool load_ok_ = false;
};

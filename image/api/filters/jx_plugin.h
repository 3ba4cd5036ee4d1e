// Image plug-ins: filter-generator files ("jxfilter") and plug-in bundles
// ("plugin") in the user's and the machine's plug-in folders
// (~/Library/Graphics/Gravlets/ and /Library/Graphics/Gravlets/). Nothing
// scans by itself: an application asks with loadAllPlugIns (bundle code
// allowed), loadNonExecutablePlugIns (only filters run from kernel files)
// or loadPlugIn_allowNonExecutable (one bundle).
//
// A bundle's "Description" property list names its filters
// (kJXPlugInFilterList); a filter is a class of the bundle's code or a
// kernel file of its resources (JXPlugInStandardFilter, no code loaded).
// Code is loaded only when a filter of the bundle is first made, and only
// when the checks of plugin_safety.h and the bundle's preflight pass.
#pragma once

#include <string>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/razador/bundle.h"
#include "platform/razador/dictionary.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class JXFilter;
class JXPlugInStandardFilter;
class MRURL;

class HELVIN_EXPORT JXPlugIn : public MRObject {
  MR_DECLARE_CLASS(JXPlugIn, MRObject)

 public:
  JXPlugIn() = default;
  ~JXPlugIn() override;

  static void loadAllPlugIns();
  static void loadNonExecutablePlugIns();
  static void loadPlugIn_allowNonExecutable(const MRURL* url, bool allowNonExecutable);
  static void _scanForPlugIns(bool nonExecutable);
  static void _addPlugInsFromPath(const std::string& folder, bool nonExecutable, bool checkForExistingPlugIn);
  // Opens a "plugin" bundle and appends it to the list; null for other
  // entries and bundles that fail the preflight.
  static Ref<JXPlugIn> _addPlugIn(const MRURL* url, bool nonExecutable);
  // The process-wide list (made empty on first use).
  static MRMutableArray* _plugIns();
  static std::string _userLibraryPath();
  static std::string _machineLibraryPath();

  // Test seams: other plug-in folders (null: the usual ones), and a fresh
  // list with the debug flag cleared (bundles stay loaded).
  static void setLibraryPathsForTesting(const char* user, const char* machine);
  static void resetForTesting();
  // Whether kernel-file filters watch their kernel files (the preference
  // debugGravlets, read when a scan creates the list).
  static bool debugFlag();

  virtual bool initWithURL(const MRURL* url, bool nonExecutable);
  // 1: loaded (or its code failed to load), 2: refused by its principal
  // object; a non-executable plug-in answers 1 and loads nothing.
  int loadPlugIn();
  int loadState() const { return loadState_; }
  MRString* _plugInPath() const { return bundle_ ? bundle_->bundlePath() : nullptr; }
  MRBundle* bundle() const { return bundle_.get(); }
  bool isNonExecutable() const { return nonExecutable_; }

 protected:
  Ref<MRBundle> bundle_;
  int loadState_ = 0;
  Ref<MRDictionary> description_;
  bool nonExecutable_ = false;
  Ref<MRObject> principal_;
};

class HELVIN_EXPORT JXFilterPlugIn : public JXPlugIn {
  MR_DECLARE_CLASS(JXFilterPlugIn, JXPlugIn)

 public:
  JXFilterPlugIn() = default;
  ~JXFilterPlugIn() override;

  // Reads the description and registers the filters.
  bool initWithURL(const MRURL* url, bool nonExecutable) override;
  void registerFilters();
  MRDictionary* filterDescriptions() const { return description_.get(); }
  // The registry constructor (also in the method table).
  Ref<JXFilter> filterWithName(const MRString* name, int32_t compatibilityVersion);
  Ref<JXPlugInStandardFilter> _createNonExecutableFilterWithKernelFile(const MRString* kernelFile,
                                                                       const MRDictionary* filterDescription);
};

// JXFilter: the base class of every image filter. A filter is a bag of
// named inputs (keys that begin with "input"), outputs read the same way
// (normally "outputImage", a lazy JXImage) and an attribute dictionary that
// describes the filter and each input. A subclass declares its inputs and
// outputs as runtime fields in its class builder, in order, with the class
// of each value (docs/filters.md has a worked example):
//
//   MR_DEFINE_CLASS(Darken, JXFilter, [](MRClass* cls) {
//     MRAddIvar<&Darken::inputImage>(cls, "inputImage", "@\"JXImage\"");
//     MRAddIvar<&Darken::inputAmount>(cls, "inputAmount", "@\"MRNumber\"");
//     cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&Darken::outputImage>());
//   })
//
// The registry of filter names (filterWithName and its kin, categories,
// localised texts) is declared here too; it lives in filter_registry*.cpp.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "helvin/HelvinExport.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "platform/runtime/selector.h"

class JXFilterClassDescription;
class JXImage;
class JXKernel;
class MRArray;

class HELVIN_EXPORT JXFilter : public MRObject {
  MR_DECLARE_CLASS(JXFilter, MRObject)

 public:
  JXFilter() = default;
  // Each input field is a Ref or plain pointer member, released by C++.
  ~JXFilter() override;

  // A new filter of the class (JXFilter or a subclass) made with the default
  // compatibility version; null for a class that is not a filter class.
  static Ref<JXFilter> filter(const MRClass* cls);

  // The base class ignores the version; versioned subclasses override both.
  // False leaves the filter unusable (the initialiser's nil).
  virtual bool initWithCompatibilityVersion(int32_t version);
  virtual int32_t compatibilityVersion() const { return 0; }

  JXFilterClassDescription* filterClassDescription() const;
  // The class description's keys; filters whose keys are data (generator,
  // graph and plug-in filters) answer their own.
  virtual MRArray* inputKeys() const;
  virtual MRArray* outputKeys() const;
  // Key to attribute dictionary (and filter-level entries); null here.
  virtual Ref<MRDictionary> customAttributes() const;
  // The class's, the custom and the registry's entries merged, with display
  // names and descriptions filled in; built on the first call and kept.
  virtual MRDictionary* attributes();
  // The input keys followed by the output keys.
  Ref<MRArray> exposedBindings() const;
  // The key's kJXAttributeDisplayName from attributes(), or null.
  MRObject* localizedNameForKey(const MRString* key);

  // Strings given for keys whose class is "JXVector" or "JXColor" are
  // converted first; setting an input key tells observers of "outputImage".
  void setValue_forKey(MRObject* value, const MRString* key) override;
  // "name" and "enabled" are keys of every filter.
  Ref<MRObject> valueForUndefinedKey(const MRString* key) override;
  void setValue_forUndefinedKey(MRObject* value, const MRString* key) override;

  void setDefaults();
  void setOnlyCustomAttributesDefaults();
  void setIdentity();

  MRString* name() const { return name_.get(); }
  void setName(const MRString* name);
  bool isEnabled() const;
  bool enabled() const { return isEnabled(); }
  void setEnabled(bool enabled);
  MRObject* userInfo() const { return userInfo_.get(); }
  void setUserInfo(MRObject* info) { userInfo_ = info; }
  // A null value removes the key. The table is handed to every kernel
  // application.
  void setOption_forKey(MRObject* value, const MRString* key);
  const MRDictionary* options() const;

  // The kernel's arguments, one per parameter, then key and value pairs
  // until a null key; the filter's option table overrides the pairs. A null
  // kernel logs "<class>: applying nil kernel" and gives null. The region
  // selector, when given, is the one the engine asks this filter for a
  // sampler's region of interest in this application; without one the
  // kernel's own selector counts.
  Ref<JXImage> apply(JXKernel* kernel, std::initializer_list<MRObject*> argumentsAndPairs,
                     MRSelector regionSelector = MRSelector());
  // The call's options override the filter's option table.
  Ref<JXImage> apply_arguments_options(JXKernel* kernel, const MRArray* arguments, const MRDictionary* options,
                                       MRSelector regionSelector = MRSelector());

  // A new filter of the same class with the same input objects, name,
  // enabled flag and attributes; user info and options are not copied.
  Ref<MRObject> copy() const override;
  Ref<MRObject> mutableCopy() const override { return copy(); }
  // A new, empty filter that copy() fills; the base class makes one of the
  // receiver's class.
  virtual Ref<JXFilter> _provideFilterCopyWithZone() const;
  void _copyAttributesTo(JXFilter* other) const;

  // Keyed archiving: raises "JXRequiresKeyedArchiver" for a coder that is
  // not keyed.
  void encodeWithCoder(MRObject* coder) const;
  // False for a coder that is not keyed or a class that archives may not
  // name; values are decoded through the coder's allow-list form only.
  bool initWithCoder(MRObject* coder);

  // "{Class {inputs}}".
  Ref<MRString> description() const override;

  // The registry: a filter class of the name first, then a registered
  // constructor. Null when neither gives a filter.
  static Ref<JXFilter> filterWithName(const MRString* name);
  static Ref<JXFilter> filterWithName(const MRString* name, int32_t compatibilityVersion);
  // Key and value pairs set in order with setValue_forKey; a null key ends
  // them.
  static Ref<JXFilter> filterWithName_keysAndValues(const MRString* name, std::initializer_list<MRObject*> pairs);
  static Ref<JXFilter> filterWithName_compatibilityVersion_keysAndValues(const MRString* name, int32_t version,
                                                                        std::initializer_list<MRObject*> pairs);
  static Ref<MRArray> filterNamesInCategory(const MRString* category);
  static Ref<MRArray> filterNamesInCategories(const MRArray* categories);
  static Ref<MRArray> allCategories(bool includePrivate);
  static void registerFilterName_constructor_classAttributes(const MRString* name, MRObject* constructor,
                                                             const MRDictionary* attributes);
  static Ref<MRObject> localizedNameForFilterName(const MRString* name);
  static Ref<MRObject> localizedDescriptionForFilterName(const MRString* name);
  static Ref<MRObject> localizedReferenceDocumentationForFilterName(const MRString* name);
  static Ref<MRString> localizedNameForCategory(const MRString* category);

 private:
  void setDefaultsFrom(const MRDictionary* attributes, bool identityFirst);

  Ref<MRDictionary> attributes_;         // the assembled attributes
  Ref<MRMutableDictionary> options_;     // made on first use
  Ref<MRObject> userInfo_;
  Ref<MRString> name_;
  Ref<MRObject> enabled_;                // the boolean object true or false; true when null
};

// The version filters are made with by default: -1 (newest behaviour) for
// an executable linked against 1.5.0 or later, or not linked directly; 0
// otherwise.
HELVIN_EXPORT int32_t JXFilterDefaultCompatibilityVersion();
// The library version the executable was linked against (major in the
// upper 16 bits, minor and patch one byte each); -1 when unknown.
HELVIN_EXPORT int32_t getExecutableLinkedVersion();
HELVIN_EXPORT bool ExecutableLinkedAgainstVersionedFramework();
HELVIN_EXPORT bool ExecutableLinkedAgainstVaviduzoFramework();
// Whether a linked version counts as versioned (greater than 0x104FF, or -1).
bool JXLinkedVersionIsVersioned(int32_t version);

// JXFilterGenerator: a composite filter described as data. Objects (filters
// and constant values) are joined by connections that carry a value from a
// key of one object to a key of another; exported keys give the whole its
// own input and output names. A generator is read from and written to
// filter-generator files (XML property lists, extension "jxfilter"),
// archived, registered in the filter registry under a name (it answers
// filterWithName:), and made into a filter (JXFilterGeneratorJXFilter)
// that works on a private copy of it.
//
// Connections upstream of the exported output must not form a cycle:
// copying (and so making a filter of) a cyclic generator raises
// "JXFilterGenerator".
#pragma once

#include <mutex>
#include <vector>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter_generator_connection.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class JXFilter;
class MRURL;

class HELVIN_EXPORT JXFilterGenerator : public MRObject {
  MR_DECLARE_CLASS(JXFilterGenerator, MRObject)

 public:
  JXFilterGenerator();
  ~JXFilterGenerator() override;

  static Ref<JXFilterGenerator> filterGenerator();
  // A generator read from the file; an empty one when the URL gives no
  // readable dictionary. Raises "JXFilterGenerator" for a file of another
  // archive version, a filter name nothing can make, indexes outside the
  // object list and entries of the wrong kind.
  static Ref<JXFilterGenerator> filterGeneratorWithContentsOfURL(const MRURL* url);
  // YES once the dictionary serialised; the write itself is not reported.
  bool writeToURL(const MRURL* url, bool atomically);

  // Null when both objects are null.
  JXFilterGeneratorConnection* connectObject(MRObject* source, const MRString* sourceKey, MRObject* target,
                                             const MRString* targetKey, const MRDictionary* userInfo = nullptr);
  // Removes every connection between these very objects with equal keys.
  void disconnectObject(MRObject* source, const MRString* sourceKey, MRObject* target, const MRString* targetKey);
  // Takes the connection out; an object left without connections loses
  // its exported entries (emptied lists stay).
  void removeConnection(JXFilterGeneratorConnection* connection);
  // Null when the object has none.
  Ref<MRArray> connectionsForObject(const MRObject* object) const;

  // Appends (object, key) to the targets of the name (the key when null).
  void exportKey(const MRString* key, MRObject* object, const MRString* name);
  void removeExportedKey(const MRString* name);
  void setAttributes_forExportedKey(const MRDictionary* attributes, const MRString* name);
  void copyCustomAttributes(const MRDictionary* attributes);

  Ref<MRArray> connections() const;
  // Name to an array of {kJXFilterGeneratorExportedKeyTargetObject: object,
  // kJXFilterGeneratorExportedKey: key}.
  Ref<MRDictionary> exportedKeys() const;
  // The names in the order they were first exported.
  Ref<MRArray> exportedKeyNames() const;
  MRDictionary* customAttributes() const { return customAttributes_.get(); }
  MRDictionary* classAttributes() const { return classAttributes_.get(); }
  void setClassAttributes(const MRDictionary* attributes);
  MRObject* userInfo() const { return userInfo_.get(); }
  void setUserInfo(MRObject* info) { userInfo_ = Ref<MRObject>(info); }

  // Registers the name with this generator as constructor.
  void registerFilterName(const MRString* name);
  // A new generator filter over a private copy (raises for a cycle).
  Ref<JXFilter> filter();

  // A new generator with copies of the objects, the connections that feed
  // the exported output in dependency order, the exports, a deep copy of
  // the custom attributes and the same class attributes.
  Ref<MRObject> copy() const override;
  Ref<JXFilterGenerator> immutableCopy() const;

  // Keyed archiving of the file's root dictionary under
  // "JXFilterGeneratorArchive"; raises "JXRequiresKeyedArchiver" for a coder
  // that is not keyed.
  void encodeWithCoder(MRObject* coder) const;
  // False for a coder that is not keyed or without the dictionary; raises
  // as reading a file does.
  bool initWithCoder(MRObject* coder);

  // "{JXFilterGenerator (connections)}".
  Ref<MRString> description() const override;

  // The file's root dictionary, and reading one into an empty generator.
  Ref<MRDictionary> _dictionaryForArchiving() const;
  void _initializeWithContentsOfDictionary(const MRDictionary* dictionary);
  // The value of a filter input in file form (numbers, text forms of
  // vectors and colours, six numbers of a transform); nothing for others.
  static void encodeValue_forKey_intoDictionary(MRObject* value, const MRString* key, MRMutableDictionary* into);
  // The value decoded for an input of the class name; null for the rest.
  static Ref<MRObject> decodedValueForKey_ofClass_fromDictionary(const MRString* key, const MRString* className,
                                                                 const MRDictionary* from);
  // Keeps only the connections that feed the first exported
  // "outputImage" of a filter, each after those feeding its source.
  void sortConnections();

  struct Target {
    Ref<MRObject> object;
    Ref<MRString> key;
  };
  struct Export {
    Ref<MRString> name;
    std::vector<Target> targets;
  };
  const std::vector<Export>& exports() const { return exports_; }
  const std::vector<Ref<JXFilterGeneratorConnection>>& connectionList() const { return connections_; }

 private:
  Export* exportNamed(const MRString* name);

  std::vector<Ref<JXFilterGeneratorConnection>> connections_;
  std::vector<Export> exports_;
  Ref<MRMutableDictionary> customAttributes_;
  Ref<MRDictionary> classAttributes_;
  Ref<MRObject> userInfo_;
  mutable std::recursive_mutex lock_;  // held while copying
};

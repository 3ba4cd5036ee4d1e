// JXFilterGeneratorConnection: one edge of a filter generator, carrying the
// value of a key of a source object (or the source object itself, without
// a source key) to a key of a target object.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class MRDictionary;

class HELVIN_EXPORT JXFilterGeneratorConnection : public MRObject {
  MR_DECLARE_CLASS(JXFilterGeneratorConnection, MRObject)

 public:
  JXFilterGeneratorConnection() = default;

  static Ref<JXFilterGeneratorConnection> connectionWithSourceObject(MRObject* source, const MRString* sourceKey,
                                                                     MRObject* target, const MRString* targetKey,
                                                                     const MRDictionary* userInfo);

  MRObject* sourceObject() const { return source_.get(); }
  MRString* sourceKey() const { return sourceKey_.get(); }
  MRObject* targetObject() const { return target_.get(); }
  MRString* targetKey() const { return targetKey_.get(); }
  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }
  MRDictionary* userInfo() const { return userInfo_.get(); }
  void setUserInfo(const MRDictionary* info);

  // "{JXFilterGeneratorConnection (source,key) to (target,key) withUserInfo info}".
  Ref<MRString> description() const override;

 private:
  Ref<MRObject> source_;
  Ref<MRString> sourceKey_;
  Ref<MRObject> target_;
  Ref<MRString> targetKey_;
  int32_t type_ = 0;
  Ref<MRDictionary> userInfo_;
};

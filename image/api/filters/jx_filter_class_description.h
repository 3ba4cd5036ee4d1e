// JXFilterClassDescription: what every instance of one filter class shares:
// its input and output keys in order (the superclasses' first) and the
// class-level attributes that the field declarations give. One description
// per class, made on first request and kept for the process.
#pragma once

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class MRArray;
class MRMutableDictionary;

class JXFilterClassDescription : public MRObject {
  MR_DECLARE_CLASS(JXFilterClassDescription, MRObject)

 public:
  JXFilterClassDescription() = default;

  // Null for a class that is not JXFilter or a subclass.
  static JXFilterClassDescription* classDescriptionForClass(const MRClass* cls);

  MRArray* inputKeys() const { return inputKeys_.get(); }
  MRArray* outputKeys() const { return outputKeys_.get(); }
  MRMutableDictionary* attributes() const { return attributes_.get(); }

 private:
  void initWithClass(const MRClass* cls);

  Ref<MRArray> inputKeys_;
  Ref<MRArray> outputKeys_;
  Ref<MRMutableDictionary> attributes_;
};

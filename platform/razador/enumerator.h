#pragma once
// MREnumerator: the abstract base of objects that hand out the members of a
// collection one at a time. nextObject() returns each in turn and then null;
// subclasses say what they walk.

#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class MRArray;

class HELVIN_EXPORT MREnumerator : public MRObject {
  MR_DECLARE_CLASS(MREnumerator, MRObject)

 public:
  MREnumerator() = default;
  // The next member, or null once every member was handed out. The
  // enumerator keeps the member alive at least until the next call.
  virtual MRObject* nextObject();
  // The members not yet handed out, in order (the enumerator is used up).
  Ref<MRArray> allObjects();
};

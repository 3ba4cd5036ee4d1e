// JXDXSFilter: a JXFilter placed in the window server, which applies it to
// windows. The filter travels as a keyed archive; the object holds the
// connection id and the window server's filter id, released with it.
#pragma once

#include <cstdint>

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class JXFilter;
class MRDictionary;
class MRString;

class JXDXSFilter : public MRObject {
  MR_DECLARE_CLASS(JXDXSFilter, MRObject)

 public:
  JXDXSFilter() = default;
  ~JXDXSFilter() override;

  // Null for a null filter, a connection id of 0 or a window-server error.
  static Ref<JXDXSFilter> filterWithFilter(JXFilter* filter, uint32_t connectionID);

  // Sends the values (archived) to the window server; its answer is dropped.
  void setValuesForKeysWithDictionary(const MRDictionary* values);
  void setValue_forKey(MRObject* value, const MRString* key) override;
  int32_t addToWindow(uint32_t windowID, uint32_t flags);
  int32_t removeFromWindow(uint32_t windowID);
  // "{JXDXSFilter cid %p; id 0x%lx}"
  Ref<MRString> description() const override;

  uint32_t connectionID() const { return cid_; }
  uint32_t filterID() const { return filter_id_; }

 private:
  uint32_t cid_ = 0;
  uint32_t filter_id_ = 0;  // 0: none
};

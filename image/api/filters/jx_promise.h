// JXPromise: an image that a filter computes only when a render reaches it,
// with the render's transform and context at hand. At each render the
// filter (a copy of the one that made the promise) is sent its selector,
// forcePromise: unless setSelector changed it, with a JXPromiseInvocation;
// the image it answers is rendered under the invocation's transform.
// Promises cannot be archived.
#pragma once

#include <initializer_list>
#include <mutex>
#include <utility>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/api/jx_image.h"
#include "platform/runtime/class.h"
#include "platform/runtime/ref.h"
#include "platform/runtime/selector.h"

class JXFilter;
class MRString;

// The record a promise's node and its live invocations share.
struct JXPromisePrivate {
  int32_t count = 1;  // the engine node, plus one per live invocation
  std::mutex mutex;   // guards count
  Ref<JXFilter> filter;
  MRSelector selector;
};
// Drops one reference; the last frees the record and releases the filter.
void JXPromiseRecordRelease(JXPromisePrivate* record);

class HELVIN_EXPORT JXPromise : public JXImage {
  MR_DECLARE_CLASS(JXPromise, JXImage)

 public:
  JXPromise() = default;
  ~JXPromise() override;

  // The options "extent", "definition", "opaque_shape" and "format"; a null
  // key ends the pairs. Null for a null filter.
  static Ref<JXPromise> promise_keysAndValues(const JXFilter* filter,
                                              std::initializer_list<std::pair<MRObject*, MRObject*>> pairs);
  bool initWithFilter_options(const JXFilter* filter, std::initializer_list<std::pair<MRObject*, MRObject*>> pairs);
  void setSelector(MRSelector selector);

  // Raises "JXCoding".
  void encodeWithCoder(MRObject* coder) const;

 private:
  JXPromisePrivate* record() const { return static_cast<JXPromisePrivate*>(_priv()); }
};

// What the filter receives when a promise is forced.
class HELVIN_EXPORT JXPromiseInvocation : public MRObject {
  MR_DECLARE_CLASS(JXPromiseInvocation, MRObject)

 public:
  JXPromiseInvocation() = default;
  ~JXPromiseInvocation() override;

  // Adds one count to the record.
  bool initWith(JXPromisePrivate* record, MRObject* contextImpl, DXAffineTransform matrix);

  // The context being rendered with (the implementation's owner), or null.
  MRObject* context() const;
  MRObject* contextImpl() const { return contextImpl_.get(); }
  Ref<MRObject> contextObjectForKey(const MRString* key) const;
  DXAffineTransform affineTransform() const { return matrix_; }
  void setAffineTransform(DXAffineTransform transform) { matrix_ = transform; }

 private:
  JXPromisePrivate* priv_ = nullptr;
  Ref<MRObject> contextImpl_;
  DXAffineTransform matrix_{1, 0, 0, 1, 0, 0};
};

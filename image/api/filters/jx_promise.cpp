/*
 * Defers a filter's work until the engine needs the image. A promise wraps an engine closure node
 * whose record holds a copy of the filter and the selector to send. When the engine calls
 * promise_callback, that selector is sent with a new invocation, and the returned image and
 * transform go back to the engine. The record is counted, so node and invocations can let go of it
 * in either order.
 */
#include "image/api/filters/jx_promise.h"

#include "image/api/filters/jx_filter.h"
#include "image/engine/context.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/object.h"
#include "image/engine/params.h"
#include "platform/razador/string.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

void encode_imp(MRObject* self, MRSelector, MRObject* coder) { static_cast<JXPromise*>(self)->encodeWithCoder(coder); }

// The context implementation that renders with an engine context: the
// object it handed the engine as "user_info".
MRObject* context_impl_of(fe_context_struct* context) { return context ? context->user_info : nullptr; }

// Sets the implementation's current transform for the time of a promise
// callback and puts the caller's back afterwards, also when the filter
// raises.
class ScopedCTM {
 public:
  // Both selectors are required, since a transform that can be set but not read could not be put
  // back. Otherwise impl_ stays null and the destructor does nothing.
  ScopedCTM(MRObject* impl, DXAffineTransform ctm) {
    if (impl == nullptr || !impl->respondsToSelector(MR_SELECTOR("setCTM:")) ||
        !impl->respondsToSelector(MR_SELECTOR("CTM")))
      return;
    impl_ = impl;
    saved_ = MRSend<DXAffineTransform>(impl, MR_SELECTOR("CTM"));
    MRSend<void>(impl, MR_SELECTOR("setCTM:"), ctm);
  }
  ~ScopedCTM() {
    if (impl_ != nullptr) MRSend<void>(impl_, MR_SELECTOR("setCTM:"), saved_);
  }
  // A copy would put the saved transform back a second time.
  ScopedCTM(const ScopedCTM&) = delete;
  ScopedCTM& operator=(const ScopedCTM&) = delete;

 private:
  MRObject* impl_ = nullptr;
  DXAffineTransform saved_{1, 0, 0, 1, 0, 0};
};

// The transform goes both ways: it arrives as the one to render with and is overwritten by the
// invocation's only on success. On each failure the answer is null and the transform stays as it
// came.
fe_image_struct* promise_callback(fe_closure_struct*, fe_context_struct* context, DXAffineTransform* transform,
                                  void* info) {
  auto* record = static_cast<JXPromisePrivate*>(info);
  MRObject* impl = context_impl_of(context);
  ScopedCTM ctm(impl, *transform);
  Ref<JXPromiseInvocation> invocation = MRMake<JXPromiseInvocation>();
  if (!invocation->initWith(record, impl, *transform)) return nullptr;
  MRObject* result = nullptr;
  try {
    result = MRSend<MRObject*>(record->filter.get(), record->selector, static_cast<MRObject*>(invocation.get()));
  } catch (const MRException&) {
    return nullptr;
  }
  auto* image = dynamic_cast<JXImage*>(result);
  if (image == nullptr || image->_feImage() == nullptr) return nullptr;
  *transform = invocation->affineTransform();
  // The result is not owned here, so the engine is given a reference of its own.
  return fe_retain(image->_feImage());
}

void release_record(void* info) { JXPromiseRecordRelease(static_cast<JXPromisePrivate*>(info)); }

}  // namespace

void JXPromiseRecordRelease(JXPromisePrivate* record) {
  if (record == nullptr) return;
  bool last;
  {
    std::lock_guard<std::mutex> guard(record->mutex);
    last = --record->count == 0;
  }
  // Deleted only after the guard's block has closed, because the mutex is a member of the record.
  if (last) delete record;
}

MR_DEFINE_CLASS(JXPromise, JXImage, [](MRClass* cls) { cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode_imp); })

// The record goes with the node's release callback and the last invocation.
JXPromise::~JXPromise() = default;

Ref<JXPromise> JXPromise::promise_keysAndValues(const JXFilter* filter,
                                                std::initializer_list<std::pair<MRObject*, MRObject*>> pairs) {
  Ref<JXPromise> promise = MRMake<JXPromise>();
  return promise->initWithFilter_options(filter, pairs) ? promise : Ref<JXPromise>();
}

// Works once per promise: a second call finds a record and is refused.
bool JXPromise::initWithFilter_options(const JXFilter* filter,
                                       std::initializer_list<std::pair<MRObject*, MRObject*>> pairs) {
  if (filter == nullptr || record() != nullptr) return false;
  fe_params_struct list;
  fe_params_init(&list);
  for (const auto& [key, value] : pairs) {
    // A null key ends the list, so with the keys a, null, b only a is added. A key that is not a
    // string is just skipped.
    if (key == nullptr) break;
    if (auto* k = dynamic_cast<MRString*>(key)) fe_params_add(&list, k, value);
  }
  auto* made = new JXPromisePrivate();
  made->selector = MR_SELECTOR("forcePromise:");
  fe_image_struct* node = fe_closure_new(&promise_callback, &release_record, made, &list);
  fe_params_free(&list);
  // Without a node nothing else will free the record, so it is deleted by hand.
  if (node == nullptr) {
    delete made;
    return false;
  }
  if (!_initWithfeImage(node)) {
    // Here the node has the record, and releasing it runs release_record; deleting the record as
    // well would free it twice.
    fe_release(node);
    return false;
  }
  // The promise keeps a copy, so inputs changed later on the caller's filter do not alter an image
  // already promised.
  Ref<MRObject> copied = filter->copy();
  made->filter = Ref<JXFilter>(dynamic_cast<JXFilter*>(copied.get()));
  _setPriv(made);
  return true;
}

// Replaces the default forcePromise: message. A null selector, or a promise without a record,
// leaves things as they are.
void JXPromise::setSelector(MRSelector selector) {
  if (record() != nullptr && selector) record()->selector = selector;
}

void JXPromise::encodeWithCoder(MRObject*) const {
  MRException::raise("JXCoding", "Rizod doesn't support archiving virtual images");
}

MR_DEFINE_CLASS(JXPromiseInvocation, MRObject)

JXPromiseInvocation::~JXPromiseInvocation() { JXPromiseRecordRelease(priv_); }

// Takes a count on the record, which the destructor gives back, so an invocation kept beyond the
// callback still has its record. A second call is refused, as it would lose the first count; after
// a failed first call priv_ is null and the destructor releases nothing.
bool JXPromiseInvocation::initWith(JXPromisePrivate* record, MRObject* contextImpl, DXAffineTransform matrix) {
  if (record == nullptr || priv_ != nullptr) return false;
  {
    std::lock_guard<std::mutex> guard(record->mutex);
    record->count++;
  }
  priv_ = record;
  contextImpl_ = contextImpl;
  matrix_ = matrix;
  return true;
}

// Asks the context implementation for its owner, and answers null if there is none or it does not
// know the message.
MRObject* JXPromiseInvocation::context() const {
  MRObject* impl = contextImpl_.get();
  if (impl == nullptr || !impl->respondsToSelector(MR_SELECTOR("owner"))) return nullptr;
  return MRSend<MRObject*>(impl, MR_SELECTOR("owner"));
}

// Passes the lookup to the context implementation under the same conditions as context(), with an
// empty Ref for no answer.
Ref<MRObject> JXPromiseInvocation::contextObjectForKey(const MRString* key) const {
  MRObject* impl = contextImpl_.get();
  if (impl == nullptr || !impl->respondsToSelector(MR_SELECTOR("objectForKey:"))) return Ref<MRObject>();
  return Ref<MRObject>(MRSend<MRObject*>(impl, MR_SELECTOR("objectForKey:"),
                                         static_cast<MRObject*>(const_cast<MRString*>(key))));
}

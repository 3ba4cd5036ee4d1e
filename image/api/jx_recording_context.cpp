/*
 * Ties an image context to the engine's null context, so that drawing runs through the ordinary
 * image render call. The facade makes the implementation, which builds its engine context from the
 * options; render then passes on the image's node with the current bounds and transform. Clearing
 * the owner drops the engine context, and later renders do nothing.
 */
#include "image/api/jx_recording_context.h"

#include "image/api/jx_image.h"
#include "image/engine/context_null.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/object.h"
#include "image/engine/params.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(JXRecordingContextImpl, JXContextImpl)
MR_DEFINE_CLASS(JXRecordingContext, JXContext)

JXRecordingContextImpl::~JXRecordingContextImpl() { fe_release(feContext_); }

bool JXRecordingContextImpl::initWithOptions(const MRDictionary* options) {
  if (!JXContextImpl::initWithOptions(options)) return false;
  fe_params_struct list;
  fe_params_init(&list);
  fe_params_add_dict(&list, options);
  Ref<MRString> key = MRString::stringWithUTF8String("user_info");
  fe_params_add(&list, key.get(), this);
  feContext_ = fe_context_null_new(&list);
  fe_params_free(&list);
  return feContext_ != nullptr;
}

void JXRecordingContextImpl::setOwner(JXContext* owner) {
  if (owner == nullptr) {
    // The engine context holds this object as its user information: letting
    // go of it here ends that cycle, and the facade forwards nothing more.
    fe_context_struct* context = feContext_;
    // The field is cleared before the release, so anything that runs during the release finds no
    // context rather than a dying one.
    feContext_ = nullptr;
    fe_release(context);
  }
  JXContextImpl::setOwner(owner);
}

void JXRecordingContextImpl::render(JXImage* image) {
  fe_image_struct* node = image != nullptr ? image->_feImage() : nullptr;
  // A null image, an image without a node and a context already let go are all skipped silently.
  if (node == nullptr || feContext_ == nullptr) return;
  fe_context_update(feContext_);
  const DXRect area = bounds();
  const DXAffineTransform ctm = CTM();
  fe_image_render(feContext_, node, FE_FORMAT_RGBA_F, nullptr, &area, &ctm);
}

Ref<JXRecordingContext> JXRecordingContext::contextWithOptions(const MRDictionary* options) {
  Ref<JXRecordingContext> context = MRMake<JXRecordingContext>();
  if (!context->initWithOptions(options)) return Ref<JXRecordingContext>();
  return context;
}

bool JXRecordingContext::initWithOptions(const MRDictionary* options) {
  Ref<JXRecordingContextImpl> impl = MRMake<JXRecordingContextImpl>();
  if (!impl->initWithOptions(options)) {
    impl->setOwner(nullptr);
    return false;
  }
  if (_initWithImpl(impl)) return true;
  // The engine context exists by now and holds the implementation, so dropping the local reference
  // alone would leak both.
  impl->setOwner(nullptr);
  return false;
}

/*
 * Keeps two parallel collections for a switch image: the list of child images and the engine node
 * that picks between their graphs. init makes both, addInputImage_withFlag feeds both, and
 * definition and archiving read the list alone. Decoding builds a new node by adding the children
 * again in their archived order, which the engine's choice depends on.
 */
#include "image/api/filters/jx_switch_image.h"

#include "image/api/filters/filter_coding.h"
#include "image/api/jx_coder.h"
#include "image/api/jx_filter_shape.h"
#include "image/engine/nodes/switch_image.h"
#include "image/engine/object.h"
#include "platform/razador/array.h"
#include "platform/runtime/message.h"

namespace {

JXSwitchImage* self_of(MRObject* self) { return static_cast<JXSwitchImage*>(self); }
void encode_imp(MRObject* self, MRSelector, MRObject* coder) { self_of(self)->encodeWithCoder(coder); }
// Answers null when decoding fails, so the caller must go on with the returned object and not with
// the one it sent the message to.
MRObject* init_coder_imp(MRObject* self, MRSelector, MRObject* coder) {
  return self_of(self)->initWithCoder(coder) ? self : nullptr;
}

}  // namespace

MR_DEFINE_CLASS(JXSwitchImage, JXImage, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode_imp);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &init_coder_imp);
})

JXSwitchImage::~JXSwitchImage() = default;

Ref<JXSwitchImage> JXSwitchImage::switchImage() {
  Ref<JXSwitchImage> image = MRMake<JXSwitchImage>();
  return image->init() ? image : Ref<JXSwitchImage>();
}

bool JXSwitchImage::init() {
  // A second init is refused because it would replace the list and node that children were already
  // added to.
  if (jximages_) return false;
  jximages_ = MRMutableArray::array();
  return _initWithfeImage(fe_switch_new());
}

void JXSwitchImage::addInputImage_withFlag(JXImage* image, uint32_t flags) {
  if (image == nullptr || !jximages_) return;
  // The list grows before the node's limit is tested: after 130 additions images() holds 130
  // children and the node 127.
  jximages_->addObject(image);
  auto* node = static_cast<fe_switch_struct*>(_feImage());
  if (fe_switch_get_count(node) < 127) fe_switch_add_image(node, image->_feImage(), flags);
}

MRArray* JXSwitchImage::images() const { return jximages_.get(); }

Ref<JXFilterShape> JXSwitchImage::definition() const {
  Ref<JXFilterShape> shape;
  if (!jximages_) return shape;
  for (MRObject* child : *jximages_) {
    Ref<JXFilterShape> d = static_cast<JXImage*>(child)->definition();
    // The first child's definition is taken as it is, since there is no shape yet to unite with.
    shape = shape ? shape->unionWith(d.get()) : d;
  }
  return shape;
}

void JXSwitchImage::encodeWithCoder(MRObject* coder) const {
  JXCoderEncodeObject(coder, jximages_.get(), "imageArray");
}

bool JXSwitchImage::initWithCoder(MRObject* coder) {
  if (!JXCoderAllowsKeyedCoding(coder) || !JXCoderContainsValue(coder, "imageArray")) return false;
  Ref<MRObject> decoded = JXCoderDecodeAllowedObject(coder, "imageArray");
  auto* children = dynamic_cast<MRArray*>(decoded.get());
  // init runs only after the archive has proved to hold an array, so a bad archive leaves the
  // object without list or node.
  if (children == nullptr || !init()) return false;
  for (MRObject* child : *children) {
    // Elements that are not images are skipped; the others come back with flags 0, usable on every
    // context.
    if (auto* image = dynamic_cast<JXImage*>(child)) addInputImage(image);
  }
  return true;
}

// The object reader's class hooks of the animation classes: an animation
// element makes a new animation of its class, whose properties are set by
// key-value coding.
#include "layer/animation/animation.h"
#include "markup/object_reader.h"
#include "platform/runtime/category.h"
#include "platform/runtime/message.h"

namespace {

void startElement(MRObject* self, MRSelector, MRObject* parser) {
  Ref<MRObject> animation = static_cast<MRClass*>(self)->createInstance();
  if (animation) MRSend<void>(parser, MR_SELECTOR("setElementValue:"), animation.get());
}

void setValue(MRObject* self, MRSelector, MRObject*, MRObject* value, MRObject* key) {
  self->setValue_forKey(value, dynamic_cast<MRString*>(key));
}

}  // namespace

MR_DEFINE_CATEGORY(LVAnimation, LVAnimationPrivate, [](MRCategoryBuilder& c) {
  c.addClassMethod(MR_SELECTOR("LVMLParserStartElement:"), &startElement);
  c.addMethod(MR_SELECTOR("LVMLParser:setValue:forKey:"), &setValue);
})

namespace LVML {

void install_animation_hooks() { MR_INSTALL_CATEGORY(LVAnimation, LVAnimationPrivate); }

}  // namespace LVML

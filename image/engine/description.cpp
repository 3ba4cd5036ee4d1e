#include "image/engine/description.h"

#include "image/engine/pretty_print.h"
#include "platform/razador/string.h"

namespace {

// Descriptions of images nest the descriptions of their inputs; below this
// many levels an object is named by its class and address alone, so that a
// chain of any length is described without a recursion as deep as the chain
// (and in text that grows with the depth shown, not the chain).
constexpr int kDeepestDescription = 64;
thread_local int t_description_depth;

}  // namespace

Ref<MRString> fe_object_copy_description(fe_object_struct *object) {
  if (t_description_depth < kDeepestDescription) {
    t_description_depth++;
    for (fe_type_struct *type = object->type; type != nullptr; type = type->parent) {
      if (type->klass->copy_description == nullptr) continue;
      if (MRString *text = type->klass->copy_description(object)) {
        t_description_depth--;
        return Ref<MRString>::adopt(text);
      }
    }
    t_description_depth--;
  }
  return MRString::stringWithFormat("{%s:%p}", object->type->klass->name, static_cast<void *>(object));
}

Ref<MRString> fe_pretty_print_description(const MRString *text, int width) {
  if (text == nullptr) return Ref<MRString>();
  return MRString::stringWithUTF8String(fe_pretty_print_text(text->UTF8String(), width).c_str());
}

Ref<MRString> fe_object_copy_pretty_description(fe_object_struct *object) {
  if (object == nullptr) return Ref<MRString>();
  Ref<MRString> description = fe_object_copy_description(object);
  return fe_pretty_print_description(description.get(), 0);
}

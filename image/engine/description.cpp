#include "image/engine/description.h"

#include "image/engine/pretty_print.h"
#include "platform/razador/string.h"

Ref<MRString> fe_object_copy_description(fe_object_struct *object) {
  for (fe_type_struct *type = object->type; type != nullptr; type = type->parent) {
    if (type->klass->copy_description == nullptr) continue;
    if (MRString *text = type->klass->copy_description(object)) return Ref<MRString>::adopt(text);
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

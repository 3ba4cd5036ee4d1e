#include "layer/layout/constraint.h"

#include <string>

#include "platform/runtime/message.h"
#include "toolkit/value_string.h"

namespace {

const char* const kMarkupNames[8] = {"minx", "midx", "maxx", "width", "miny", "midy", "maxy", "height"};
const char* const kDescriptionNames[8] = {"MinX", "MidX", "MaxX", "Width", "MinY", "MidY", "MaxY", "Height"};

int32_t attributeImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->attribute(); }
int32_t sourceAttributeImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->sourceAttribute(); }
MRObject* sourceNameImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->sourceName(); }
double scaleImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->scale(); }
double offsetImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->offset(); }

}  // namespace

MR_DEFINE_CLASS(LVConstraint, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("attribute"), &attributeImp);
  cls->addMethod(MR_SELECTOR("sourceAttribute"), &sourceAttributeImp);
  cls->addMethod(MR_SELECTOR("sourceName"), &sourceNameImp);
  cls->addMethod(MR_SELECTOR("scale"), &scaleImp);
  cls->addMethod(MR_SELECTOR("offset"), &offsetImp);
  cls->addProperty("attribute", "Ti,R");
  cls->addProperty("sourceAttribute", "Ti,R");
  cls->addProperty("sourceName", "T@\"MRString\",R,C");
  cls->addProperty("scale", "Td,R");
  cls->addProperty("offset", "Td,R");
})

LVConstraint::LVConstraint(int32_t attribute, const MRString* sourceName, int32_t sourceAttribute, double scale,
                           double offset)
    : srcAttr_(int16_t(sourceAttribute)), attr_(int16_t(attribute)), scale_(scale), offset_(offset) {
  if (sourceName) srcId_ = static_cast<MRString*>(sourceName->copy().leak());
}

LVConstraint::~LVConstraint() {
  if (srcId_) srcId_->release();
}

Ref<LVConstraint> LVConstraint::constraintWithAttribute(int32_t attribute, const MRString* sourceName,
                                                        int32_t sourceAttribute, double scale, double offset) {
  return MRMake<LVConstraint>(attribute, sourceName, sourceAttribute, scale, offset);
}

const char* LVConstraintMarkupName(int32_t attribute) {
  return attribute >= 0 && attribute < 8 ? kMarkupNames[attribute] : "?";
}
const char* LVConstraintDescriptionName(int32_t attribute) {
  return attribute >= 0 && attribute < 8 ? kDescriptionNames[attribute] : "?";
}

Ref<MRString> LVConstraint::description() const {
  const char* a = LVConstraintDescriptionName(attr_);
  const char* s = LVConstraintDescriptionName(srcAttr_);
  if (scale_ == 1 && offset_ == 0) return MRString::stringWithFormat("[%s = %@.%s]", a, srcId_, s);
  if (scale_ == 1) return MRString::stringWithFormat("[%s = %@.%s + %g]", a, srcId_, s, offset_);
  if (offset_ == 0) return MRString::stringWithFormat("[%s = %@.%s * %g]", a, srcId_, s, scale_);
  return MRString::stringWithFormat("[%s = %@.%s * %g + %g]", a, srcId_, s, scale_, offset_);
}

Ref<MRString> LVConstraint::markupText() const {
  Ref<MRString> head =
      MRString::stringWithFormat("%s = %@.%s", LVConstraintMarkupName(attr_), srcId_, LVConstraintMarkupName(srcAttr_));
  std::string text = head->UTF8String();
  if (scale_ != 1) {
    if (Ref<MRString> n = LVCreateStringWithDoubleArray(&scale_, 1, 0.0001)) text += std::string(" * ") + n->UTF8String();
  }
  if (offset_ != 0) {
    if (Ref<MRString> n = LVCreateStringWithDoubleArray(&offset_, 1, 0.0001)) text += std::string(" + ") + n->UTF8String();
  }
  return MRString::stringWithUTF8String(text.c_str());
}

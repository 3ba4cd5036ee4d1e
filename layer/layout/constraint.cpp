/*
 * Implements one constraint as a value object with three outward forms: runtime methods and
 * properties, a keyed archive, and text for logs or markup. Its fields are filled by the
 * constructor or by initWithCoder, and the accessors, both text builders and the encoder read them
 * from there. The free functions near the top only forward runtime messages to the C++ methods. A
 * scale of 1 and an offset of 0 are left out of text and archive alike, and decoding puts them
 * back.
 */
#include "layer/layout/constraint.h"

#include <cstdint>
#include <string>

#include "layer/model/coding_hooks.h"
#include "platform/runtime/message.h"
#include "toolkit/value_string.h"

namespace {

// Both tables are indexed by attribute code, so their order must follow LVConstraintAttribute.
const char* const kMarkupNames[8] = {"minx", "midx", "maxx", "width", "miny", "midy", "maxy", "height"};
const char* const kDescriptionNames[8] = {"MinX", "MidX", "MaxX", "Width", "MinY", "MidY", "MaxY", "Height"};

int32_t attributeImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->attribute(); }
int32_t sourceAttributeImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->sourceAttribute(); }
MRObject* sourceNameImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->sourceName(); }
double scaleImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->scale(); }
double offsetImp(MRObject* self, MRSelector) { return static_cast<LVConstraint*>(self)->offset(); }

void encodeImp(MRObject* self, MRSelector, MRObject* coder) { static_cast<LVConstraint*>(self)->encodeWithCoder(coder); }
// A failed decode reaches the sender as null instead of the object.
MRObject* initWithCoderImp(MRObject* self, MRSelector, MRObject* coder) {
  return static_cast<LVConstraint*>(self)->initWithCoder(coder) ? self : nullptr;
}
// The temporary markup string lives until the writer call returns.
void encodeMarkupImp(MRObject* self, MRSelector, MRObject* writer) {
  LVMLWriterSetElementContent(writer, static_cast<LVConstraint*>(self)->markupText().get());
}

// Encoding and decoding share these keys; changing one makes existing archives unreadable or
// silently drops their scale or offset.
const char kAttrKey[] = "LVAttr";
const char kSrcIdKey[] = "LVSrcId";
const char kSrcAttrKey[] = "LVSrcAttr";
const char kScaleKey[] = "LVScale";
const char kOffsetKey[] = "LVOffset";

// Relies on the codes being contiguous from kLVConstraintMinX to kLVConstraintHeight.
bool isAttribute(int32_t code) { return code >= kLVConstraintMinX && code <= kLVConstraintHeight; }

// The 16-bit code kept for an attribute: a code beyond 16 bits stays no
// attribute (-1) rather than keeping its low bits, which may name one.
int16_t storedCode(int32_t code) { return code >= INT16_MIN && code <= INT16_MAX ? int16_t(code) : int16_t(-1); }

}  // namespace

MR_DEFINE_CLASS(LVConstraint, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("attribute"), &attributeImp);
  cls->addMethod(MR_SELECTOR("sourceAttribute"), &sourceAttributeImp);
  cls->addMethod(MR_SELECTOR("sourceName"), &sourceNameImp);
  cls->addMethod(MR_SELECTOR("scale"), &scaleImp);
  cls->addMethod(MR_SELECTOR("offset"), &offsetImp);
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encodeImp);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &initWithCoderImp);
  cls->addMethod(MR_SELECTOR("encodeWithLVMLWriter:"), &encodeMarkupImp);
  // The type strings must match the getters above: i for int32_t, d for double. All are read-only,
  // as the object has no setters.
  cls->addProperty("attribute", "Ti,R");
  cls->addProperty("sourceAttribute", "Ti,R");
  cls->addProperty("sourceName", "T@\"MRString\",R,C");
  cls->addProperty("scale", "Td,R");
  cls->addProperty("offset", "Td,R");
})

LVConstraint::LVConstraint(int32_t attribute, const MRString* sourceName, int32_t sourceAttribute, double scale,
                           double offset)
    : srcAttr_(storedCode(sourceAttribute)), attr_(storedCode(attribute)), scale_(scale), offset_(offset) {
  // The leaked copy becomes the reference that srcId_ owns until the destructor releases it. A
  // null name leaves srcId_ null.
  if (sourceName) srcId_ = static_cast<MRString*>(sourceName->copy().leak());
}

LVConstraint::~LVConstraint() {
  if (srcId_) srcId_->release();
}

Ref<LVConstraint> LVConstraint::constraintWithAttribute(int32_t attribute, const MRString* sourceName,
                                                        int32_t sourceAttribute, double scale, double offset) {
  return MRMake<LVConstraint>(attribute, sourceName, sourceAttribute, scale, offset);
}

// The range test matters because the constructor accepts codes outside 0 to 7, and stores -1 for
// those beyond 16 bits.
const char* LVConstraintMarkupName(int32_t attribute) {
  return attribute >= 0 && attribute < 8 ? kMarkupNames[attribute] : "?";
}
const char* LVConstraintDescriptionName(int32_t attribute) {
  return attribute >= 0 && attribute < 8 ? kDescriptionNames[attribute] : "?";
}

// The sign of the offset stays with the number: width at half the superlayer's less 10 reads
// "[Width = superlayer.Width * 0.5 + -10]".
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
  // If no number string can be made, the whole term is dropped, operator included.
  if (scale_ != 1) {
    if (Ref<MRString> n = LVCreateStringWithDoubleArray(&scale_, 1, 0.0001)) text += std::string(" * ") + n->UTF8String();
  }
  if (offset_ != 0) {
    if (Ref<MRString> n = LVCreateStringWithDoubleArray(&offset_, 1, 0.0001)) text += std::string(" + ") + n->UTF8String();
  }
  return MRString::stringWithUTF8String(text.c_str());
}

void LVConstraint::encodeWithCoder(MRObject* coder) const {
  LVCoderEncodeInt(coder, attr_, MRSTR(kAttrKey).get());
  LVCoderEncodeObject(coder, srcId_, MRSTR(kSrcIdKey).get());
  LVCoderEncodeInt(coder, srcAttr_, MRSTR(kSrcAttrKey).get());
  // Omitting a default is only sound while initWithCoder reads a missing key as the same value.
  if (scale_ != 1) LVCoderEncodeDouble(coder, scale_, MRSTR(kScaleKey).get());
  if (offset_ != 0) LVCoderEncodeDouble(coder, offset_, MRSTR(kOffsetKey).get());
}

bool LVConstraint::initWithCoder(MRObject* coder) {
  // Everything that can fail is decoded into locals and checked first, so a false result leaves
  // the object as it was.
  const int32_t attr = LVCoderDecodeInt(coder, MRSTR(kAttrKey).get());
  const int32_t srcAttr = LVCoderDecodeInt(coder, MRSTR(kSrcAttrKey).get());
  Ref<MRObject> source = LVCoderDecodeObject(coder, MRSTR(kSrcIdKey).get());
  // Null both for a missing source and for one of another class. The name is borrowed from source,
  // which keeps it alive until it is copied.
  auto* name = dynamic_cast<MRString*>(source.get());
  // The archive is outside input: a constraint that names no attribute or
  // no source is no constraint.
  if (!isAttribute(attr) || !isAttribute(srcAttr) || !name) return false;
  // The narrowing loses nothing, since the full 32-bit code was checked: 65536 would otherwise
  // turn into 0, which is MinX.
  attr_ = int16_t(attr);
  srcAttr_ = int16_t(srcAttr);
  MRString* copied = static_cast<MRString*>(name->copy().leak());
  // Decoding may run on an object that already has a name, whose reference must be given up here.
  if (srcId_) srcId_->release();
  srcId_ = copied;
  const Ref<MRString> scaleKey = MRSTR(kScaleKey), offsetKey = MRSTR(kOffsetKey);
  // Presence is tested first so that a missing scale becomes 1, while an archived 0 stays 0.
  scale_ = LVCoderContainsValue(coder, scaleKey.get()) ? LVCoderDecodeDouble(coder, scaleKey.get()) : 1;
  offset_ = LVCoderContainsValue(coder, offsetKey.get()) ? LVCoderDecodeDouble(coder, offsetKey.get()) : 0;
  return true;
}

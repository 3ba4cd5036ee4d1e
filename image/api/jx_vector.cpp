/*
 * Builds, reads, compares and archives vectors of doubles. The factories all end in
 * initWithValues, directly or through initWithString, and so does decoding; that method alone
 * fills the storage. The count decides whether the inline slots or the heap pointer of the union
 * is in use, so storage and count must change together. The class record binds selectors to thin
 * functions that forward to the C++ methods, so both routes behave alike.
 */
#include "image/api/jx_vector.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/api/jx_color.h"
#include "image/api/jx_coder.h"
#include "image/api/number_text.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "toolkit/allocator.h"

namespace {

JXVector* self_of(MRObject* self) { return static_cast<JXVector*>(self); }

// The methods that callers outside the image side (the layer side's
// animation of image values, archiving) reach by selector.
size_t count_imp(MRObject* self, MRSelector) { return self_of(self)->count(); }
double value_imp(MRObject* self, MRSelector, size_t index) { return self_of(self)->valueAtIndex(index); }
double x_imp(MRObject* self, MRSelector) { return self_of(self)->X(); }
double y_imp(MRObject* self, MRSelector) { return self_of(self)->Y(); }
double z_imp(MRObject* self, MRSelector) { return self_of(self)->Z(); }
double w_imp(MRObject* self, MRSelector) { return self_of(self)->W(); }
DXRect rect_imp(MRObject* self, MRSelector) { return self_of(self)->JX_rect(); }
DXAffineTransform transform_imp(MRObject* self, MRSelector) { return self_of(self)->JX_affineTransform(); }
void encode_imp(MRObject* self, MRSelector, MRObject* coder) { self_of(self)->encodeWithCoder(coder); }
MRObject* init_coder_imp(MRObject* self, MRSelector, MRObject* coder) {
  return self_of(self)->initWithCoder(coder) ? self : nullptr;
}

MRObject* with_values_imp(MRObject*, MRSelector, const double* values, size_t count) {
  Ref<JXVector> v = JXVector::vectorWithValues(values, count);
  return v ? v.leak()->autorelease() : nullptr;
}
// An object that is not a string casts to null, which vectorWithString turns into an empty vector,
// not into null.
MRObject* with_string_imp(MRObject*, MRSelector, MRObject* string) {
  Ref<JXVector> v = JXVector::vectorWithString(dynamic_cast<MRString*>(string));
  return v ? v.leak()->autorelease() : nullptr;
}

}  // namespace

MR_DEFINE_CLASS(JXVector, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("count"), &count_imp);
  cls->addMethod(MR_SELECTOR("valueAtIndex:"), &value_imp);
  cls->addMethod(MR_SELECTOR("X"), &x_imp);
  cls->addMethod(MR_SELECTOR("Y"), &y_imp);
  cls->addMethod(MR_SELECTOR("Z"), &z_imp);
  cls->addMethod(MR_SELECTOR("W"), &w_imp);
  cls->addMethod(MR_SELECTOR("JX_rect"), &rect_imp);
  cls->addMethod(MR_SELECTOR("JX_affineTransform"), &transform_imp);
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode_imp);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &init_coder_imp);
  cls->addClassMethod(MR_SELECTOR("vectorWithValues:count:"), &with_values_imp);
  cls->addClassMethod(MR_SELECTOR("vectorWithString:"), &with_string_imp);
})

JXVector::~JXVector() {
  if (count_ > 4) x_free(u_.ptr);
}

// Refuses a receiver that already holds values, since overwriting a heap pointer would lose its
// block. An empty vector passes the test and may still be filled. The pointer may be null when
// count is 0, because nothing is read from it then.
bool JXVector::initWithValues(const double* values, size_t count) {
  if (count_ != 0) return false;
  if (count <= 4) {
    for (size_t i = 0; i < 4; ++i) u_.vec[i] = i < count ? values[i] : 0.0;
  } else {
    if (count > SIZE_MAX / sizeof(double)) return false;
    auto* heap = static_cast<double*>(x_malloc(count * sizeof(double)));
    if (heap == nullptr) return false;
    std::memcpy(heap, values, count * sizeof(double));
    u_.ptr = heap;
  }
  // Set last: after a failed allocation the count is still 0, so the destructor does not take the
  // inline slots for a heap pointer.
  count_ = count;
  return true;
}

namespace {

Ref<JXVector> made(const double* values, size_t count) {
  Ref<JXVector> v = MRMake<JXVector>();
  return v->initWithValues(values, count) ? v : Ref<JXVector>();
}

}  // namespace

Ref<JXVector> JXVector::vectorWithValues(const double* values, size_t count) { return made(values, count); }
Ref<JXVector> JXVector::vectorWithX(double x) { return made(&x, 1); }
Ref<JXVector> JXVector::vectorWithX(double x, double y) {
  const double v[] = {x, y};
  return made(v, 2);
}
Ref<JXVector> JXVector::vectorWithX(double x, double y, double z) {
  const double v[] = {x, y, z};
  return made(v, 3);
}
Ref<JXVector> JXVector::vectorWithX(double x, double y, double z, double w) {
  const double v[] = {x, y, z, w};
  return made(v, 4);
}
Ref<JXVector> JXVector::vectorWithPoint(DXPoint p) { return vectorWithX(p.x, p.y); }
Ref<JXVector> JXVector::vectorWithSize(DXSize s) { return vectorWithX(s.width, s.height); }
Ref<JXVector> JXVector::vectorWithRect(DXRect r) {
  return vectorWithX(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

Ref<JXVector> JXVector::vectorWithString(const MRString* string) {
  Ref<JXVector> v = MRMake<JXVector>();
  return v->initWithString(string) ? v : Ref<JXVector>();
}

// A null string counts as empty text and succeeds with no values. The closing bracket needs no
// handling, as strtod stops there: "[1 2 3]" gives 1, 2 and 3.
bool JXVector::initWithString(const MRString* string) {
  const char* text = string ? string->UTF8String() : nullptr;
  if (text == nullptr) return initWithValues(nullptr, 0);
  if (*text == '[') ++text;
  std::vector<double> values = JXReadNumbers(text, SIZE_MAX);
  return initWithValues(values.data(), values.size());
}

// Reading past the end gives 0, which lets the views work on a vector of any length: for (5, 6),
// rectValue has its origin at (5, 6) and a size of 0 by 0.
double JXVector::valueAtIndex(size_t index) const { return index < count_ ? values()[index] : 0.0; }

// Missing entries are 0, not those of the identity: (2, 0, 0, 2) gives a scale by 2 without
// translation, and an empty vector gives the all-zero matrix.
DXAffineTransform JXVector::JX_affineTransform() const {
  return DXAffineTransform{valueAtIndex(0), valueAtIndex(1), valueAtIndex(2),
                           valueAtIndex(3), valueAtIndex(4), valueAtIndex(5)};
}

// Divides the premultiplied components by alpha: (0.25, 0.5, 0, 0.5) becomes red 0.5, green 1 and
// blue 0 with alpha 0.5.
Ref<DXColor> JXVector::dxColor() const {
  const double w = W();
  Ref<JXColor> color = JXColor::colorWithRed(X() / w, Y() / w, Z() / w, w);
  return color ? Ref<DXColor>(color->dxColor()) : Ref<DXColor>();
}

Ref<MRString> JXVector::description() const {
  std::string text = "[";
  for (size_t i = 0; i < count_; ++i) {
    if (i > 0) text += ' ';
    text += JXFormatNumber(values()[i]);
  }
  text += ']';
  return MRString::stringWithUTF8String(text.c_str());
}

// Compares bytes, not numbers: 0.0 and -0.0 differ, while NaNs of one bit pattern are equal.
// Vectors that are equal here therefore have equal hashes.
bool JXVector::isEqual(const MRObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->isa() != isa()) return false;
  const auto* v = static_cast<const JXVector*>(other);
  return v->count_ == count_ && (count_ == 0 || std::memcmp(v->values(), values(), count_ * sizeof(double)) == 0);
}

// Rounds each value down to a step of 1/1024, so close values may share a hash. For (1, 2) it
// starts with the count 2, then 2 * 33 + 1024 = 1090, then 1090 * 33 + 2048 = 38018. The unsigned
// arithmetic wraps on overflow.
uintptr_t JXVector::hash() const {
  uint32_t h = static_cast<uint32_t>(count_);
  for (size_t i = 0; i < count_; ++i) h = h * 33u + static_cast<uint32_t>(JXHashComponent(std::floor(1024.0 * values()[i])));
  return h;
}

Ref<MRObject> JXVector::copy() const {
  Ref<JXVector> v = made(values(), count_);
  return Ref<MRObject>(v.get());
}

void JXVector::encodeWithCoder(MRObject* coder) const {
  JXCoderEncodeInt(coder, static_cast<int32_t>(count_), "JXCount");
  // Up to four values go out as one rectangle with 0 in the spare places, and "JXCount" tells the
  // decoder how many are real. Longer vectors are narrowed to float, so a round trip can lose
  // digits.
  if (count_ <= 4) {
    JXCoderEncodeRect(coder, rectValue(), "JXVector");
    return;
  }
  char key[32];
  for (size_t i = 0; i < count_; ++i) {
    std::snprintf(key, sizeof key, "JX_%zu", i);
    JXCoderEncodeFloat(coder, static_cast<float>(values()[i]), key);
  }
}

bool JXVector::initWithCoder(MRObject* coder) {
  if (!JXCoderAllowsKeyedCoding(coder)) return false;
  int64_t count = JXCoderContainsValue(coder, "JXCount") ? JXCoderDecodeInt(coder, "JXCount") : 4;
  if (count < 0) return false;
  if (JXCoderContainsValue(coder, "JXVector")) {
    // The rectangle form holds four values; a larger count (which the
    // encoder never writes) keeps only those four.
    DXRect r = JXCoderDecodeRect(coder, "JXVector");
    const double four[] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
    return initWithValues(four, count < 4 ? static_cast<size_t>(count) : 4);
  }
  // An archive that claims more values than it holds is malformed: check
  // the last key before making room for them all.
  char key[32];
  // For six values the last key is "JX_5". A count of 0 has no last key and yields an empty
  // vector.
  if (count > 0) {
    std::snprintf(key, sizeof key, "JX_%lld", static_cast<long long>(count - 1));
    if (!JXCoderContainsValue(coder, key)) return false;
  }
  double inline_values[64];
  double* values = inline_values;
  if (count > 64) {
    values = static_cast<double*>(x_malloc(static_cast<size_t>(count) * sizeof(double)));
    if (values == nullptr) return false;
  }
  for (int64_t i = 0; i < count; ++i) {
    std::snprintf(key, sizeof key, "JX_%lld", static_cast<long long>(i));
    values[i] = JXCoderDecodeFloat(coder, key);
  }
  // initWithValues copies the values, so the temporary block is freed whether it succeeds or not.
  bool ok = initWithValues(values, static_cast<size_t>(count));
  if (values != inline_values) x_free(values);
  return ok;
}

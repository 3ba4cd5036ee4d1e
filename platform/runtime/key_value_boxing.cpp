/*
 * Converts between plain C++ values and runtime objects: scalars travel in an MRNumber, structs in
 * an MRValue. A scalar is read with the getter for the destination type, so it need not match the
 * type that was boxed, while a struct must match by type encoding. Unboxing a null or unsuitable
 * object returns false and leaves the output untouched. boxBytes and unboxBytes serve types known
 * only by their encoding at run time.
 */
#include "platform/runtime/key_value_boxing.h"

#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/type_encoding.h"

namespace mr_kvc {

// One overload per arithmetic type keeps each call an exact match: long and long long are distinct
// types even where their sizes agree, and dropping one would make its calls ambiguous.
Ref<MRObject> box(signed char v) { return MRNumber::numberWithChar(v); }
Ref<MRObject> box(unsigned char v) { return MRNumber::numberWithUnsignedChar(v); }
Ref<MRObject> box(short v) { return MRNumber::numberWithShort(v); }
Ref<MRObject> box(unsigned short v) { return MRNumber::numberWithUnsignedShort(v); }
Ref<MRObject> box(int v) { return MRNumber::numberWithInt(v); }
Ref<MRObject> box(unsigned int v) { return MRNumber::numberWithUnsignedInt(v); }
Ref<MRObject> box(long v) { return MRNumber::numberWithLong(v); }
Ref<MRObject> box(unsigned long v) { return MRNumber::numberWithUnsignedLong(v); }
Ref<MRObject> box(long long v) { return MRNumber::numberWithLongLong(v); }
Ref<MRObject> box(unsigned long long v) { return MRNumber::numberWithUnsignedLongLong(v); }
Ref<MRObject> box(float v) { return MRNumber::numberWithFloat(v); }
Ref<MRObject> box(double v) { return MRNumber::numberWithDouble(v); }
Ref<MRObject> box(bool v) { return MRNumber::numberWithBool(v); }
// Objects pass through unwrapped, and null gives an empty Ref. A pointer to a derived class picks
// this overload over bool, because C++ ranks pointer-to-bool conversions lower.
Ref<MRObject> box(MRObject* v) { return v; }
Ref<MRObject> box(DXPoint v) { return MRValue::valueWithPoint(v); }
Ref<MRObject> box(DXSize v) { return MRValue::valueWithSize(v); }
Ref<MRObject> box(DXRect v) { return MRValue::valueWithRect(v); }
Ref<MRObject> box(DXAffineTransform v) { return MRValue::valueWithDXAffineTransform(v); }
Ref<MRObject> box(const LVTransform3D& v) { return MRValue::valueWithLVTransform3D(v); }

namespace {

// The class check has to precede the static_cast, which verifies nothing itself.
const MRNumber* asNumber(const MRObject* value) {
  return value && value->isKindOfClass(MRNumber::classRecord()) ? static_cast<const MRNumber*>(value) : nullptr;
}

// The getter passed in does any conversion: box(2.5) read into an int goes through intValue and
// returns true.
template <class T, class Get>
bool unboxNumber(const MRObject* value, T* out, Get get) {
  const MRNumber* n = asNumber(value);
  if (!n) return false;
  *out = (n->*get)();
  return true;
}

// A value whose encoding makes calls the same way as the type (so field
// names and qualifiers do not matter).
bool sameValueType(const MRValue* value, const char* type) {
  const char* a = MRMethodCallSignature(value->objCType());
  // The comparison is by pointer, so it relies on equal signatures sharing one address. A null
  // signature matches nothing, not even another null.
  return a && a == MRMethodCallSignature(type);
}

const MRValue* asValue(const MRObject* value, const char* type) {
  if (!value || !value->isKindOfClass(MRValue::classRecord())) return nullptr;
  const MRValue* v = static_cast<const MRValue*>(value);
  return sameValueType(v, type) ? v : nullptr;
}

template <class T>
bool unboxStruct(const MRObject* value, T* out) {
  const MRValue* v = asValue(value, MRTypeEncoding<T>::value);
  if (!v) return false;
  // getValue is given no size, so the encoding check in asValue is what ties the bytes written to
  // the size of T.
  v->getValue(out);
  return true;
}

}  // namespace

bool unbox(const MRObject* v, signed char* out) { return unboxNumber(v, out, &MRNumber::charValue); }
bool unbox(const MRObject* v, unsigned char* out) { return unboxNumber(v, out, &MRNumber::unsignedCharValue); }
bool unbox(const MRObject* v, short* out) { return unboxNumber(v, out, &MRNumber::shortValue); }
bool unbox(const MRObject* v, unsigned short* out) { return unboxNumber(v, out, &MRNumber::unsignedShortValue); }
bool unbox(const MRObject* v, int* out) { return unboxNumber(v, out, &MRNumber::intValue); }
bool unbox(const MRObject* v, unsigned int* out) { return unboxNumber(v, out, &MRNumber::unsignedIntValue); }
bool unbox(const MRObject* v, long* out) { return unboxNumber(v, out, &MRNumber::longValue); }
bool unbox(const MRObject* v, unsigned long* out) { return unboxNumber(v, out, &MRNumber::unsignedLongValue); }
bool unbox(const MRObject* v, long long* out) { return unboxNumber(v, out, &MRNumber::longLongValue); }
bool unbox(const MRObject* v, unsigned long long* out) {
  return unboxNumber(v, out, &MRNumber::unsignedLongLongValue);
}
bool unbox(const MRObject* v, float* out) { return unboxNumber(v, out, &MRNumber::floatValue); }
bool unbox(const MRObject* v, double* out) { return unboxNumber(v, out, &MRNumber::doubleValue); }
bool unbox(const MRObject* v, bool* out) { return unboxNumber(v, out, &MRNumber::boolValue); }
bool unbox(const MRObject* v, DXPoint* out) { return unboxStruct(v, out); }
bool unbox(const MRObject* v, DXSize* out) { return unboxStruct(v, out); }
bool unbox(const MRObject* v, DXRect* out) { return unboxStruct(v, out); }
bool unbox(const MRObject* v, DXAffineTransform* out) { return unboxStruct(v, out); }
bool unbox(const MRObject* v, LVTransform3D* out) { return unboxStruct(v, out); }

Ref<MRObject> boxBytes(const void* bytes, const char* type) { return MRValue::valueWithBytes(bytes, type); }

// The caller must provide room at out for a value of the given type.
bool unboxBytes(const MRObject* value, const char* type, void* out) {
  const MRValue* v = asValue(value, type);
  if (!v) return false;
  v->getValue(out);
  return true;
}

}  // namespace mr_kvc

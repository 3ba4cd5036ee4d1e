#ifndef HELVIN_PLATFORM_RUNTIME_KEY_VALUE_BOXING_H
#define HELVIN_PLATFORM_RUNTIME_KEY_VALUE_BOXING_H

// Boxing of scalars and structs for key-value coding (internal): numbers
// in MRNumber, points, sizes, rects and transforms in MRValue, by type
// encoding.

#include <type_traits>

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

namespace mr_kvc {

template <class T>
struct TypeTag {
  using type = T;
};

// Calls fn(TypeTag<T>{}) for the C++ type of a call-signature type ("d",
// "@", "{DXRect={DXPoint=dd}{DXSize=dd}}", ...) of length n; false when the
// type is none of the boxed ones.
template <class Fn>
bool visitType(const char* type, size_t n, Fn&& fn) {
  if (n == 1) {
    switch (type[0]) {
      case 'c': fn(TypeTag<signed char>{}); return true;
      case 'C': fn(TypeTag<unsigned char>{}); return true;
      case 's': fn(TypeTag<short>{}); return true;
      case 'S': fn(TypeTag<unsigned short>{}); return true;
      case 'i': fn(TypeTag<int>{}); return true;
      case 'I': fn(TypeTag<unsigned int>{}); return true;
      case 'l': fn(TypeTag<long>{}); return true;
      case 'L': fn(TypeTag<unsigned long>{}); return true;
      case 'q': fn(TypeTag<long long>{}); return true;
      case 'Q': fn(TypeTag<unsigned long long>{}); return true;
      case 'f': fn(TypeTag<float>{}); return true;
      case 'd': fn(TypeTag<double>{}); return true;
      case 'B': fn(TypeTag<bool>{}); return true;
      case '@': fn(TypeTag<MRObject*>{}); return true;
      default: return false;
    }
  }
  std::string_view t(type, n);
  if (t == "{DXPoint=dd}") return fn(TypeTag<DXPoint>{}), true;
  if (t == "{DXSize=dd}") return fn(TypeTag<DXSize>{}), true;
  if (t == "{DXRect={DXPoint=dd}{DXSize=dd}}") return fn(TypeTag<DXRect>{}), true;
  if (t == "{DXAffineTransform=dddddd}") return fn(TypeTag<DXAffineTransform>{}), true;
  if (t == "{LVTransform3D=dddddddddddddddd}") return fn(TypeTag<LVTransform3D>{}), true;
  return false;
}

Ref<MRObject> box(signed char v);
Ref<MRObject> box(unsigned char v);
Ref<MRObject> box(short v);
Ref<MRObject> box(unsigned short v);
Ref<MRObject> box(int v);
Ref<MRObject> box(unsigned int v);
Ref<MRObject> box(long v);
Ref<MRObject> box(unsigned long v);
Ref<MRObject> box(long long v);
Ref<MRObject> box(unsigned long long v);
Ref<MRObject> box(float v);
Ref<MRObject> box(double v);
Ref<MRObject> box(bool v);
Ref<MRObject> box(MRObject* v);
Ref<MRObject> box(DXPoint v);
Ref<MRObject> box(DXSize v);
Ref<MRObject> box(DXRect v);
Ref<MRObject> box(DXAffineTransform v);
Ref<MRObject> box(const LVTransform3D& v);

// Unboxes a non-null value into *out; false when the value is not a
// number (for scalars) or not a value of exactly that struct type.
bool unbox(const MRObject* value, signed char* out);
bool unbox(const MRObject* value, unsigned char* out);
bool unbox(const MRObject* value, short* out);
bool unbox(const MRObject* value, unsigned short* out);
bool unbox(const MRObject* value, int* out);
bool unbox(const MRObject* value, unsigned int* out);
bool unbox(const MRObject* value, long* out);
bool unbox(const MRObject* value, unsigned long* out);
bool unbox(const MRObject* value, long long* out);
bool unbox(const MRObject* value, unsigned long long* out);
bool unbox(const MRObject* value, float* out);
bool unbox(const MRObject* value, double* out);
bool unbox(const MRObject* value, bool* out);
bool unbox(const MRObject* value, DXPoint* out);
bool unbox(const MRObject* value, DXSize* out);
bool unbox(const MRObject* value, DXRect* out);
bool unbox(const MRObject* value, DXAffineTransform* out);
bool unbox(const MRObject* value, LVTransform3D* out);

// A struct or array field of any other encoding: boxed as an MRValue of
// its bytes; unboxed from an MRValue of the same encoding.
Ref<MRObject> boxBytes(const void* bytes, const char* type);
bool unboxBytes(const MRObject* value, const char* type, void* out);

}  // namespace mr_kvc

#endif

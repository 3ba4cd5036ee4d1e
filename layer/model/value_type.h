// Value types of the layer model: the C++ type that holds a value of each
// code, how a property's type encoding maps to a code, the method encodings
// of generated accessors, and how values are unboxed from objects, boxed,
// copied and compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "helvin/LVValueType.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "platform/runtime/type_encoding.h"

inline constexpr int kLVValueTypeCount = 23;  // codes 0 to 22

// A block value. Blocks are immutable objects, so copying one is retaining
// it; the wrapper exists to give block accessors their own encoding ("@?").
struct LVBlockValue {
  MRObject* block = nullptr;
};
MR_TYPE_ENCODING(LVBlockValue, "@?");

// The C++ type of a value of each code: LVValueCType<kLVValueDouble> is
// double.
template <int Code>
struct LVValueTraits;
#define LV_VALUE_TRAITS(Code, Type) \
  template <>                       \
  struct LVValueTraits<Code> {      \
    using type = Type;              \
  }
LV_VALUE_TRAITS(kLVValueAssignedPointer, void*);
LV_VALUE_TRAITS(kLVValueRetainedPointer, MRObject*);
LV_VALUE_TRAITS(kLVValueCopiedPointer, MRObject*);
LV_VALUE_TRAITS(kLVValueBlock, LVBlockValue);
LV_VALUE_TRAITS(kLVValueBool, bool);
LV_VALUE_TRAITS(kLVValueChar, signed char);
LV_VALUE_TRAITS(kLVValueUnsignedChar, unsigned char);
LV_VALUE_TRAITS(kLVValueShort, short);
LV_VALUE_TRAITS(kLVValueUnsignedShort, unsigned short);
LV_VALUE_TRAITS(kLVValueInt, int);
LV_VALUE_TRAITS(kLVValueUnsignedInt, unsigned int);
LV_VALUE_TRAITS(kLVValueLong, long);
LV_VALUE_TRAITS(kLVValueUnsignedLong, unsigned long);
LV_VALUE_TRAITS(kLVValueLongLong, long long);
LV_VALUE_TRAITS(kLVValueUnsignedLongLong, unsigned long long);
LV_VALUE_TRAITS(kLVValueFloat, float);
LV_VALUE_TRAITS(kLVValueDouble, double);
LV_VALUE_TRAITS(kLVValuePoint, DXPoint);
LV_VALUE_TRAITS(kLVValueSize, DXSize);
LV_VALUE_TRAITS(kLVValueRect, DXRect);
LV_VALUE_TRAITS(kLVValueTransform, LVTransform3D);
LV_VALUE_TRAITS(kLVValueAffineTransform, DXAffineTransform);
#undef LV_VALUE_TRAITS

template <int Code>
using LVValueCType = typename LVValueTraits<Code>::type;

// Kinds of codes.
inline constexpr bool LVValueTypeIsKnown(int code) { return code >= kLVValueAssignedPointer && code <= kLVValueAffineTransform; }
// Pointers, objects and blocks (1 to 4).
inline constexpr bool LVValueTypeIsPointer(int code) { return code >= kLVValueAssignedPointer && code <= kLVValueBlock; }
// The numbers (5 to 17).
inline constexpr bool LVValueTypeIsScalar(int code) { return code >= kLVValueBool && code <= kLVValueDouble; }
// Points, sizes, rects and transforms (18 to 22).
inline constexpr bool LVValueTypeIsStruct(int code) { return code >= kLVValuePoint && code <= kLVValueAffineTransform; }

// Storage for one value of any code, suitably aligned.
union LVValueStorage {
  LVTransform3D transform;
  DXRect rect;
  uint64_t word;
  void* pointer;
  LVValueStorage() : transform{} {}
};

// Calls fn(std::integral_constant<int, Code>{}) for a code of 1 to 22;
// false (fn not called) for any other code.
template <class Fn>
bool LVVisitValueType(int code, Fn&& fn);

// The size in bytes of a value of the code (0 for codes outside 1 to 22).
size_t LVValueTypeSize(int code);

// The code of a property's type encoding (0 for null or an unsupported
// encoding). Leading qualifiers are skipped. For "@\"Class\"" the class
// name and for "^{Struct=...}" the struct name are written to *extraName
// as an interned C string (cleared first; left null for other types).
_LVValueType LVValueTypeFromRunoType(const char* encoding, const char** extraName);

// True when the encoding is exactly the point, size, rect or 3D-transform
// encoding and the code is that type's; false for every other code.
bool LVCompareTypeEncoding(const char* encoding, int code);

// The interned method encodings of the generated setter ("v@:d") and
// getter ("d@:") of a code; null for codes outside 1 to 22.
const char* LVValueSetterEncoding(int code);
const char* LVValueGetterEncoding(int code);

// Writes the zero of the code: null for pointers and blocks, 0, false, the
// point and size (0, 0), DXRectNull for a rect (not the zero rect), the
// identity for both transforms. Nothing for codes outside 1 to 22.
void LVValueWriteZero(int code, void* out);

// Whether two values of the code are equal: identity or base-library
// equality for objects, exact bits for 64-bit integers and blocks, ordered
// comparison for floats (a NaN equals every value), the geometry equality
// functions for structs. Codes outside 1 to 22 are never equal.
bool LVValueEqual(int code, const void* a, const void* b);

// Unboxes an object into storage of the code's C++ type: pointers and
// blocks pass the object itself; numbers convert by the code's number
// message; points, sizes, rects and 3D transforms come from MRValue objects,
// affine transforms from MRAffineTransform objects. A null object gives
// the type's zero. An object that has no such value raises
// "MRInvalidArgumentException", as sending it the message would. False
// only for codes outside 1 to 22 (storage untouched).
bool LVValueRunoUnbox(const MRObject* object, int code, void* out);

// A new box for the value: numbers through the code's number maker, structs
// in MRValue objects, affine transforms in a new MRAffineTransform;
// pointers and blocks are the object itself. Null for codes outside 1 to 22.
Ref<MRObject> LVValueBox(int code, const void* value);

// The object for a copied-pointer slot: a copy when the object can copy
// itself, else the object retained (null for null).
Ref<MRObject> LVValueRunoCopyPointer(MRObject* object);
inline Ref<MRObject> LVValueCopyPointer(MRObject* object) { return LVValueRunoCopyPointer(object); }

// The object's copy (or mutable copy), or null when the object cannot make
// one (its class has no copying of its own).
Ref<MRObject> LVTryCopy(const MRObject* object, bool mutableCopy);

// Reference counting is the only memory model: there is no collector to
// keep an object from, so this returns the object unchanged.
MRObject* LVMRMakeUncollectable(MRObject* object);

// ---------------------------------------------------------------------------

template <class Fn>
bool LVVisitValueType(int code, Fn&& fn) {
  switch (code) {
#define LV_VISIT(Code) \
  case Code: fn(std::integral_constant<int, Code>{}); return true;
    LV_VISIT(1) LV_VISIT(2) LV_VISIT(3) LV_VISIT(4) LV_VISIT(5) LV_VISIT(6) LV_VISIT(7) LV_VISIT(8)
    LV_VISIT(9) LV_VISIT(10) LV_VISIT(11) LV_VISIT(12) LV_VISIT(13) LV_VISIT(14) LV_VISIT(15)
    LV_VISIT(16) LV_VISIT(17) LV_VISIT(18) LV_VISIT(19) LV_VISIT(20) LV_VISIT(21) LV_VISIT(22)
#undef LV_VISIT
    default: return false;
  }
}

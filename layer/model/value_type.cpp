/*
 * Maps type encodings to value codes and moves values between raw C storage and boxed objects.
 * Most functions take a code and an untyped pointer; LVVisitValueType turns the run-time code into
 * a compile-time constant, so that if constexpr can pick the right C type and conversion. The
 * pointer must therefore address storage of the type that belongs to the code. LVValueRunoUnbox
 * and LVValueBox are counterparts, while the copy functions at the end serve pointer values. The
 * only state kept is a table of accessor encodings, built on first use.
 */
#include "layer/model/value_type.h"

#include <cstring>
#include <string>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "platform/runtime/selector.h"

namespace {

// The test for 0 matters: strchr also finds the terminator, so without it the skipping loop would
// run past the end of the string.
bool isQualifier(char c) { return c != 0 && std::strchr("rnNoORV", c) != nullptr; }

// Registering the text as a selector gives a lasting, shared copy of the name, so the caller has
// nothing to free. An empty name gives null.
const char* internName(const char* start, size_t length) {
  if (length == 0) return nullptr;
  return MRSelectorGetName(MRSelectorRegisterName(std::string(start, length).c_str()));
}

// "@\"Name\"": Name. "^{Name=...}": Name (up to "=" or "}").
const char* extraNameOf(const char* p) {
  // A bare "@" or a block's "@?" has no quoted part and falls through to null. A missing closing
  // quote gives null as well.
  if (p[0] == '@' && p[1] == '"') {
    const char* start = p + 2;
    const char* end = std::strchr(start, '"');
    return end ? internName(start, static_cast<size_t>(end - start)) : nullptr;
  }
  if (p[0] == '^' && p[1] == '{') {
    const char* start = p + 2;
    // The scan also stops at "}", which covers a struct named without its fields: "^{Name}" and
    // "^{Name=dd}" both give Name. Reaching the end of the string first means the encoding is cut
    // off.
    const char* end = start;
    while (*end && *end != '=' && *end != '}') ++end;
    return *end ? internName(start, static_cast<size_t>(end - start)) : nullptr;
  }
  return nullptr;
}

// Compares an encoding with a struct encoding character by character,
// skipping quoted field names on the side of the given encoding.
bool sameStructEncoding(const char* given, const char* expected) {
  for (;;) {
    // With field names, {DXPoint="x"d"y"d} matches {DXPoint=dd}: each quoted part is stepped over
    // while the expected side stays where it is.
    if (*given == '"') {
      const char* close = std::strchr(given + 1, '"');
      if (!close) return false;
      given = close + 1;
      continue;
    }
    if (*given != *expected) return false;
    // Both strings end together here, as the characters were just found equal; a mere prefix does
    // not match.
    if (*given == 0) return true;
    ++given;
    ++expected;
  }
}

// Pairs a struct's encoding without field names with its code. Two rows may share a code, as the
// named and the unnamed form of the affine transform do.
struct StructEncoding {
  const char* encoding;
  _LVValueType code;
};

// In the order they are tried.
constexpr StructEncoding kStructEncodings[] = {
    {"{DXPoint=dd}", kLVValuePoint},
    {"{DXSize=dd}", kLVValueSize},
    {"{DXRect={DXPoint=dd}{DXSize=dd}}", kLVValueRect},
    {"{DXAffineTransform=dddddd}", kLVValueAffineTransform},
    {"{?=dddddd}", kLVValueAffineTransform},
    {"{LVTransform3D=dddddddddddddddd}", kLVValueTransform},
};

// Equal means that neither is less than the other, so 0.0 and -0.0 are equal and a NaN compares
// equal to anything, itself included.
bool sameFloat(double a, double b) { return !(a < b) && !(a > b); }

// The number message of a code, for the exception raised when an object
// that is not a number is unboxed as one.
const char* numberMessage(int code) {
  // Indexed by the value code, so the order must follow the enum: five empty slots for none, the
  // pointers and the block, then boolValue at 5. A new code needs its name at the same position.
  static const char* const names[] = {
      nullptr, nullptr, nullptr, nullptr, nullptr, "boolValue", "charValue", "unsignedCharValue", "shortValue",
      "unsignedShortValue", "intValue", "unsignedIntValue", "longValue", "unsignedLongValue", "longLongValue",
      "unsignedLongLongValue", "floatValue", "doubleValue", "pointValue", "sizeValue", "rectValue",
      "LVTransform3DValue", "transformStruct"};
  return code > 0 && code < kLVValueTypeCount ? names[code] : nullptr;
}

// Reports the failure as if the object had been sent the getter it lacks. Pointer and block codes
// have no name in the table, but LVValueRunoUnbox stores those without a class check and does not
// come here for them.
[[noreturn]] void raiseNoValue(const MRObject* object, int code) {
  MRRaiseUnrecognizedSelector(object, MRSelectorRegisterName(numberMessage(code)));
}

// Picks the getter by the exact C type, so long and long long keep separate getters even where
// they have the same size. Any type not listed falls to doubleValue.
template <class T>
T numberAs(const MRNumber* n) {
  if constexpr (std::is_same_v<T, bool>) return n->boolValue();
  else if constexpr (std::is_same_v<T, signed char>) return n->charValue();
  else if constexpr (std::is_same_v<T, unsigned char>) return n->unsignedCharValue();
  else if constexpr (std::is_same_v<T, short>) return n->shortValue();
  else if constexpr (std::is_same_v<T, unsigned short>) return n->unsignedShortValue();
  else if constexpr (std::is_same_v<T, int>) return n->intValue();
  else if constexpr (std::is_same_v<T, unsigned int>) return n->unsignedIntValue();
  else if constexpr (std::is_same_v<T, long>) return n->longValue();
  else if constexpr (std::is_same_v<T, unsigned long>) return n->unsignedLongValue();
  else if constexpr (std::is_same_v<T, long long>) return n->longLongValue();
  else if constexpr (std::is_same_v<T, unsigned long long>) return n->unsignedLongLongValue();
  else if constexpr (std::is_same_v<T, float>) return n->floatValue();
  else return n->doubleValue();
}

}  // namespace

size_t LVValueTypeSize(int code) {
  // Stays 0 when the visitor does not call back for the code.
  size_t size = 0;
  LVVisitValueType(code, [&](auto c) { size = sizeof(LVValueCType<decltype(c)::value>); });
  return size;
}

// Skips qualifiers, then decides by the first character and compares whole strings only for
// structs. For example "r^{DXImage=}" starts at "^" and gives a retained pointer with the extra
// name DXImage.
_LVValueType LVValueTypeFromRunoType(const char* encoding, const char** extraName) {
  // Cleared before any return, so that the caller never reads an old name after a scalar or a
  // failure.
  if (extraName) *extraName = nullptr;
  if (!encoding) return kLVValueNone;
  const char* p = encoding;
  while (isQualifier(*p)) ++p;
  switch (*p) {
    case ':': return kLVValueAssignedPointer;
    case '@':
    case '^':
      if (extraName) *extraName = extraNameOf(p);
      return kLVValueRetainedPointer;
    case 'B': return kLVValueBool;
    case 'C': return kLVValueUnsignedChar;
    case 'I': return kLVValueUnsignedInt;
    // "L" and "Q" share a code, as "l" and "q" do below, so the long long codes are not results of
    // this function.
    case 'L':
    case 'Q': return kLVValueUnsignedLong;
    case 'S': return kLVValueUnsignedShort;
    case 'c': return kLVValueChar;
    case 'd': return kLVValueDouble;
    case 'f': return kLVValueFloat;
    case 'i': return kLVValueInt;
    case 'l':
    case 'q': return kLVValueLong;
    case 's': return kLVValueShort;
    default: break;
  }
  // Reached by "{" and by any character without a case; the latter match no entry and end as
  // kLVValueNone.
  for (const StructEncoding& s : kStructEncodings) {
    if (sameStructEncoding(p, s.encoding)) return s.code;
  }
  return kLVValueNone;
}

// An exact comparison: quoted field names are not skipped, unlike in sameStructEncoding. Only the
// four listed codes can match, so an affine transform gives false.
bool LVCompareTypeEncoding(const char* encoding, int code) {
  if (!encoding) return false;
  switch (code) {
    case kLVValuePoint: return std::strcmp(encoding, kMREncodingPoint) == 0;
    case kLVValueSize: return std::strcmp(encoding, kMREncodingSize) == 0;
    case kLVValueRect: return std::strcmp(encoding, kMREncodingRect) == 0;
    case kLVValueTransform: return std::strcmp(encoding, kMREncodingLVTransform3D) == 0;
    default: return false;
  }
}

namespace {

// Accessor encodings by code: the setter's for a method taking one value and returning nothing,
// the getter's for one returning the value. Slot 0, and any code the visitor does not handle,
// stays null.
struct MethodEncodings {
  const char* setter[kLVValueTypeCount] = {};
  const char* getter[kLVValueTypeCount] = {};
  MethodEncodings() {
    for (int code = 1; code < kLVValueTypeCount; ++code) {
      LVVisitValueType(code, [&](auto c) {
        using T = LVValueCType<decltype(c)::value>;
        setter[code] = MRMethodEncoding<void, T>();
        getter[code] = MRMethodEncoding<T>();
      });
    }
  }
};

const MethodEncodings& methodEncodings() {
  // Built on the first request, once even with several threads.
  static const MethodEncodings encodings;
  return encodings;
}

}  // namespace

// The range check guards the array index, so kLVValueNone, negative and too large codes all give
// null.
const char* LVValueSetterEncoding(int code) {
  return code > 0 && code < kLVValueTypeCount ? methodEncodings().setter[code] : nullptr;
}

const char* LVValueGetterEncoding(int code) {
  return code > 0 && code < kLVValueTypeCount ? methodEncodings().getter[code] : nullptr;
}

// Writes the neutral value of a kind, which is not always zero bytes: a rectangle becomes the null
// rectangle and both transforms become the identity. An all-zero matrix would collapse whatever it
// is applied to.
void LVValueWriteZero(int code, void* out) {
  if (!out) return;
  LVVisitValueType(code, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    using T = LVValueCType<kCode>;
    T* slot = static_cast<T*>(out);
    if constexpr (kCode == kLVValueRect) *slot = DXRectNull;
    else if constexpr (kCode == kLVValueTransform) *slot = LVTransform3DIdentity;
    else if constexpr (kCode == kLVValueAffineTransform) *slot = DXAffineTransformIdentity;
    else *slot = T{};
  });
}

// Both pointers must address values of the code's type; they are not checked for null. A code
// without a case gives false, even when a and b are the same address.
bool LVValueEqual(int code, const void* a, const void* b) {
  switch (code) {
    case kLVValueAssignedPointer:
    case kLVValueBlock:
    case kLVValueLong:
    case kLVValueUnsignedLong:
    case kLVValueLongLong:
    case kLVValueUnsignedLongLong: {
      uint64_t x, y;
      // Kinds of 8 bytes are compared as raw bits, so assigned pointers and blocks are equal only
      // by identity. memcpy reads them without treating the storage as another type.
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      return x == y;
    }
    case kLVValueRetainedPointer:
    case kLVValueCopiedPointer: {
      const MRObject* x = *static_cast<MRObject* const*>(a);
      const MRObject* y = *static_cast<MRObject* const*>(b);
      // Identity comes first, which also covers two nulls; after it, a single null means
      // different, and isEqual is sent only when both objects exist.
      if (x == y) return true;
      return x && y && x->isEqual(y);
    }
    // Signed and unsigned kinds of one width can share a case, since equality depends on the bits
    // alone. For booleans this relies on true having one stored form.
    case kLVValueBool:
    case kLVValueChar:
    case kLVValueUnsignedChar: return *static_cast<const uint8_t*>(a) == *static_cast<const uint8_t*>(b);
    case kLVValueShort:
    case kLVValueUnsignedShort: return *static_cast<const uint16_t*>(a) == *static_cast<const uint16_t*>(b);
    case kLVValueInt:
    case kLVValueUnsignedInt: return *static_cast<const uint32_t*>(a) == *static_cast<const uint32_t*>(b);
    case kLVValueFloat: return sameFloat(*static_cast<const float*>(a), *static_cast<const float*>(b));
    case kLVValueDouble: return sameFloat(*static_cast<const double*>(a), *static_cast<const double*>(b));
    case kLVValuePoint: {
      auto x = static_cast<const DXPoint*>(a), y = static_cast<const DXPoint*>(b);
      return sameFloat(x->x, y->x) && sameFloat(x->y, y->y);
    }
    case kLVValueSize: {
      auto x = static_cast<const DXSize*>(a), y = static_cast<const DXSize*>(b);
      return sameFloat(x->width, y->width) && sameFloat(x->height, y->height);
    }
    case kLVValueRect: return DXRectEqualToRect(*static_cast<const DXRect*>(a), *static_cast<const DXRect*>(b));
    case kLVValueTransform:
      return LVTransform3DEqualToTransform_(static_cast<const LVTransform3D*>(a), static_cast<const LVTransform3D*>(b));
    case kLVValueAffineTransform:
      return DXAffineTransformEqualToTransform(*static_cast<const DXAffineTransform*>(a),
                                               *static_cast<const DXAffineTransform*>(b));
    default: return false;
  }
}

// Writes the C value of an object into out; false means that the code is unknown. Pointer kinds
// take the object as it is, null included. For the others a null object gives zeros, so a
// rectangle or transform differs here from what LVValueWriteZero stores, and an object of the
// wrong class raises.
bool LVValueRunoUnbox(const MRObject* object, int code, void* out) {
  return LVVisitValueType(code, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    using T = LVValueCType<kCode>;
    T* slot = static_cast<T*>(out);
    MRObject* obj = const_cast<MRObject*>(object);
    if constexpr (kCode == kLVValueAssignedPointer) {
      *slot = obj;
    } else if constexpr (kCode == kLVValueRetainedPointer || kCode == kLVValueCopiedPointer) {
      *slot = obj;
    } else if constexpr (kCode == kLVValueBlock) {
      *slot = LVBlockValue{obj};
    } else if (!obj) {
      // A message to nil gives zero.
      *slot = T{};
    } else if constexpr (kCode == kLVValueAffineTransform) {
      // The class is checked before the cast, as the static_cast itself would accept any object.
      if (!obj->isKindOfClass(MRAffineTransform::classRecord())) raiseNoValue(obj, kCode);
      MRAffineTransformStruct m = static_cast<MRAffineTransform*>(obj)->transformStruct();
      *slot = DXAffineTransform{m.m11, m.m12, m.m21, m.m22, m.tX, m.tY};
    } else if constexpr (kCode >= kLVValuePoint) {
      // Relies on the geometry codes standing after all number codes in the enum. The affine
      // transform was taken out by the branch above, since it is boxed in a class of its own.
      if (!obj->isKindOfClass(MRValue::classRecord())) raiseNoValue(obj, kCode);
      auto value = static_cast<const MRValue*>(obj);
      if constexpr (kCode == kLVValuePoint) *slot = value->pointValue();
      else if constexpr (kCode == kLVValueSize) *slot = value->sizeValue();
      else if constexpr (kCode == kLVValueRect) *slot = value->rectValue();
      else *slot = value->LVTransform3DValue();
    } else {
      if (!obj->isKindOfClass(MRNumber::classRecord())) raiseNoValue(obj, kCode);
      T v = numberAs<T>(static_cast<const MRNumber*>(obj));
      // Any non-zero value is stored as 1, so that LVValueEqual can compare booleans by their
      // byte.
      if constexpr (kCode == kLVValueBool) v = v ? 1 : 0;
      *slot = v;
    }
  });
}

// Makes an object of a C value. Numbers and geometry get a new box; pointers and blocks are
// returned themselves with a reference added, so a null pointer gives null. An unknown code also
// gives null, and value is read only for known ones.
Ref<MRObject> LVValueBox(int code, const void* value) {
  Ref<MRObject> result;
  LVVisitValueType(code, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    using T = LVValueCType<kCode>;
    const T& v = *static_cast<const T*>(value);
    if constexpr (kCode == kLVValueAssignedPointer) result = static_cast<MRObject*>(v);
    else if constexpr (kCode == kLVValueRetainedPointer || kCode == kLVValueCopiedPointer) result = v;
    else if constexpr (kCode == kLVValueBlock) result = v.block;
    else if constexpr (kCode == kLVValueBool) result = MRNumber::numberWithBool(v);
    else if constexpr (kCode == kLVValueChar) result = MRNumber::numberWithChar(v);
    else if constexpr (kCode == kLVValueUnsignedChar) result = MRNumber::numberWithUnsignedChar(v);
    else if constexpr (kCode == kLVValueShort) result = MRNumber::numberWithShort(v);
    else if constexpr (kCode == kLVValueUnsignedShort) result = MRNumber::numberWithUnsignedShort(v);
    else if constexpr (kCode == kLVValueInt) result = MRNumber::numberWithInt(v);
    else if constexpr (kCode == kLVValueUnsignedInt) result = MRNumber::numberWithUnsignedInt(v);
    else if constexpr (kCode == kLVValueLong) result = MRNumber::numberWithLong(v);
    else if constexpr (kCode == kLVValueUnsignedLong) result = MRNumber::numberWithUnsignedLong(v);
    else if constexpr (kCode == kLVValueLongLong) result = MRNumber::numberWithLongLong(v);
    else if constexpr (kCode == kLVValueUnsignedLongLong) result = MRNumber::numberWithUnsignedLongLong(v);
    else if constexpr (kCode == kLVValueFloat) result = MRNumber::numberWithFloat(v);
    else if constexpr (kCode == kLVValueDouble) result = MRNumber::numberWithDouble(v);
    else if constexpr (kCode == kLVValuePoint) result = MRValue::valueWithPoint(v);
    else if constexpr (kCode == kLVValueSize) result = MRValue::valueWithSize(v);
    else if constexpr (kCode == kLVValueRect) result = MRValue::valueWithRect(v);
    else if constexpr (kCode == kLVValueTransform) result = MRValue::valueWithLVTransform3D(v);
    else {
      // Field for field the reverse of LVValueRunoUnbox: a, b, c, d, tx, ty go to m11, m12, m21,
      // m22, tX, tY.
      Ref<MRAffineTransform> t = MRAffineTransform::transform();
      t->setTransformStruct(MRAffineTransformStruct{v.a, v.b, v.c, v.d, v.tx, v.ty});
      result = t;
    }
  });
  return result;
}

// Gives a new copy, or null when the object is null or has no copy method of the asked kind.
Ref<MRObject> LVTryCopy(const MRObject* object, bool mutableCopy) {
  if (!object) return nullptr;
  // The runtime offers no question "can this object copy itself": the root
  // class's copy methods raise, and only that answer means "it cannot".
  const char* message = mutableCopy ? "mutableCopyWithZone:]" : " copyWithZone:]";
  try {
    return mutableCopy ? object->mutableCopy() : object->copy();
  } catch (const MRException& e) {
    // Both the name and the reason must match. Any other exception goes on to the caller
    // unchanged, so a copy method that fails for its own reasons is not mistaken for a missing
    // one.
    if (std::strcmp(e.name(), MRInvalidArgumentException) != 0 || !std::strstr(e.reason(), message)) throw;
    return nullptr;
  }
}

Ref<MRObject> LVValueRunoCopyPointer(MRObject* object) {
  if (!object) return nullptr;
  Ref<MRObject> copy = LVTryCopy(object, false);
  // An object that cannot be copied is shared instead, with a new reference. The caller owns the
  // result in either case, but for such an object later changes to the original show through.
  if (!copy) return Ref<MRObject>(object);
  LVMRMakeUncollectable(copy.get());
  return copy;
}

// Hands the object straight back and leaves its reference count alone, so callers may ignore the
// result.
MRObject* LVMRMakeUncollectable(MRObject* object) { return object; }

#ifndef HELVIN_PLATFORM_RUNTIME_TYPE_ENCODING_H
#define HELVIN_PLATFORM_RUNTIME_TYPE_ENCODING_H

// Type encodings of C++ types, as the method tables and property attribute
// strings write them: "d" for double, "@" for objects, ":" for selectors,
// "{DXRect={DXPoint=dd}{DXSize=dd}}" for structs. A method's encoding is its
// return type, then "@:" for the receiver and selector, then the arguments:
// "v@:d" takes a double and returns nothing.
//
// MRTypeEncoding<T>::value is the encoding of T. Other value types add theirs
// with MR_TYPE_ENCODING(Type, "encoding") at namespace scope.

#include <cstddef>
#include <string>
#include <type_traits>

#include "helvin/HelvinExport.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "platform/runtime/selector.h"

class MRObject;
class MRClass;

template <class T, class Enable = void>
struct MRTypeEncoding;

#define MR_TYPE_ENCODING(Type, Encoding)              \
  template <>                                         \
  struct MRTypeEncoding<Type> {                       \
    static constexpr const char* value = Encoding;    \
  }

MR_TYPE_ENCODING(void, "v");
MR_TYPE_ENCODING(bool, "B");
MR_TYPE_ENCODING(char, "c");
MR_TYPE_ENCODING(signed char, "c");
MR_TYPE_ENCODING(unsigned char, "C");
MR_TYPE_ENCODING(short, "s");
MR_TYPE_ENCODING(unsigned short, "S");
MR_TYPE_ENCODING(int, "i");
MR_TYPE_ENCODING(unsigned int, "I");
MR_TYPE_ENCODING(long, "l");
MR_TYPE_ENCODING(unsigned long, "L");
MR_TYPE_ENCODING(long long, "q");
MR_TYPE_ENCODING(unsigned long long, "Q");
MR_TYPE_ENCODING(float, "f");
MR_TYPE_ENCODING(double, "d");
MR_TYPE_ENCODING(long double, "D");
MR_TYPE_ENCODING(MRSelector, ":");
MR_TYPE_ENCODING(std::nullptr_t, "@");
MR_TYPE_ENCODING(char*, "*");
MR_TYPE_ENCODING(const char*, "r*");
MR_TYPE_ENCODING(void*, "^v");
MR_TYPE_ENCODING(const void*, "r^v");
MR_TYPE_ENCODING(MRClass*, "#");
MR_TYPE_ENCODING(const MRClass*, "#");
MR_TYPE_ENCODING(DXPoint, "{DXPoint=dd}");
MR_TYPE_ENCODING(DXSize, "{DXSize=dd}");
MR_TYPE_ENCODING(DXRect, "{DXRect={DXPoint=dd}{DXSize=dd}}");
MR_TYPE_ENCODING(DXAffineTransform, "{DXAffineTransform=dddddd}");
MR_TYPE_ENCODING(LVTransform3D, "{LVTransform3D=dddddddddddddddd}");

// Enumerations encode as their underlying integer type.
template <class T>
struct MRTypeEncoding<T, std::enable_if_t<std::is_enum_v<T>>> : MRTypeEncoding<std::underlying_type_t<T>> {};

// Pointers to runtime objects encode as "@"; other pointers as "^" and the
// pointee's encoding where it has one, else "^v".
template <class T>
struct MRTypeEncoding<T*, std::enable_if_t<std::is_convertible_v<T*, const MRObject*> &&
                                           !std::is_convertible_v<T*, const MRClass*>>> {
  static constexpr const char* value = "@";
};

namespace mr_detail {
template <class T, class = void>
struct HasEncoding : std::false_type {};
template <class T>
struct HasEncoding<T, std::void_t<decltype(MRTypeEncoding<T>::value)>> : std::true_type {};
}  // namespace mr_detail

// The encoding of T as a std::string (pointers of every depth included).
template <class T>
std::string MRTypeEncodingString() {
  if constexpr (mr_detail::HasEncoding<T>::value) {
    return MRTypeEncoding<T>::value;
  } else if constexpr (std::is_pointer_v<T>) {
    using Pointee = std::remove_pointer_t<T>;
    if constexpr (std::is_const_v<Pointee>) {
      return "r" + MRTypeEncodingString<std::remove_const_t<Pointee>*>();
    } else if constexpr (mr_detail::HasEncoding<Pointee>::value || std::is_pointer_v<Pointee>) {
      return "^" + MRTypeEncodingString<Pointee>();
    } else {
      return "^v";
    }
  } else {
    static_assert(mr_detail::HasEncoding<T>::value, "no type encoding for this type; add one with MR_TYPE_ENCODING");
    return "";
  }
}

// The interned method encoding of R imp(MRObject*, MRSelector, A...).
HELVIN_EXPORT const char* MRInternMethodEncoding(const std::string& encoding);
template <class R, class... A>
const char* MRMethodEncoding() {
  static const char* const encoding = MRInternMethodEncoding(MRTypeEncodingString<R>() + "@:" + (std::string() + ... + MRTypeEncodingString<A>()));
  return encoding;
}

// The call signature of a method encoding: the encoding with what does not
// change how a call is made removed (qualifiers, frame offsets, quoted class
// and field names, pointer targets; "#" becomes "@"), interned, so two
// encodings are call-compatible exactly when their signatures are the same
// pointer. Null for null or for an encoding that does not parse.
HELVIN_EXPORT const char* MRMethodCallSignature(const char* types);

// The length of the first complete type of an encoding (qualifiers
// included), or 0 when it does not parse.
size_t MRTypeEncodingLength(const char* type);

#endif

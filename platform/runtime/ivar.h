#ifndef HELVIN_PLATFORM_RUNTIME_IVAR_H
#define HELVIN_PLATFORM_RUNTIME_IVAR_H

// Declaring C++ data members as runtime fields, so that key-value access and
// class descriptions find them by name with their type encodings:
//
//   MR_DEFINE_CLASS(Blur, JXFilter, [](MRClass* cls) {
//     MRAddIvar<&Blur::inputImage>(cls, "inputImage", "@\"JXImage\"");
//     MRAddIvar<&Blur::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
//     MRAddIvar<&Blur::samples>(cls, "samples");  // an int: "i"
//   })
//
// Object members are Ref<T> (retained) or T* (assigned, not retained); a
// value set by key must be a kind of T. Other members are reached by
// address; their encoding comes from the C++ type unless one is given.

#include <string>
#include <type_traits>

#include "platform/runtime/class.h"
#include "platform/runtime/ref.h"
#include "platform/runtime/type_encoding.h"

namespace mr_detail {

template <class M>
struct MemberPointerTraits;
template <class C, class T>
struct MemberPointerTraits<T C::*> {
  using Class = C;
  using Type = T;
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

// The object class a Ref<T> or T* field holds.
template <class F>
struct FieldPointee {
  using Type = std::remove_pointer_t<F>;
};
template <class T>
struct FieldPointee<Ref<T>> {
  using Type = T;
};

template <auto Member>
struct IvarAccess {
  using Class = typename MemberPointerTraits<decltype(Member)>::Class;
  using Field = typename MemberPointerTraits<decltype(Member)>::Type;

  static void* address(MRObject* self) { return &(static_cast<Class*>(self)->*Member); }

  static MRObject* getObject(MRObject* self) {
    if constexpr (IsRef<Field>::value) {
      return (static_cast<Class*>(self)->*Member).get();
    } else {
      return static_cast<Class*>(self)->*Member;
    }
  }

  static bool setObject(MRObject* self, MRObject* value) {
    using Pointee = typename FieldPointee<Field>::Type;
    Pointee* typed = nullptr;
    if (value) {
      typed = dynamic_cast<Pointee*>(value);
      if (!typed) return false;
    }
    static_cast<Class*>(self)->*Member = typed;
    return true;
  }
};

template <class F>
constexpr bool IsObjectField() {
  if constexpr (IsRef<F>::value) {
    return true;
  } else if constexpr (std::is_pointer_v<F>) {
    return std::is_convertible_v<F, const MRObject*>;
  } else {
    return false;
  }
}

}  // namespace mr_detail

template <auto Member>
bool MRAddIvar(MRClass* cls, const char* name, const char* type = nullptr) {
  using Access = mr_detail::IvarAccess<Member>;
  using Field = typename Access::Field;
  MRIvarDescription ivar;
  ivar.name = name;
  std::string encoding;
  if constexpr (mr_detail::IsObjectField<Field>()) {
    encoding = "@";
    ivar.getObject = &Access::getObject;
    ivar.setObject = &Access::setObject;
  } else {
    encoding = MRTypeEncodingString<Field>();
    ivar.address = &Access::address;
  }
  ivar.type = type ? type : encoding.c_str();
  return cls->addIvar(ivar);
}

#endif

#ifndef HELVIN_PLATFORM_RUNTIME_MESSAGE_H
#define HELVIN_PLATFORM_RUNTIME_MESSAGE_H

// Calls by selector. MRSend<R>(receiver, sel, args...) finds the method the
// receiver's class runs for the selector (class methods when the receiver
// is a class record), checks that the stored type encoding takes exactly
// these argument types and returns R, and calls it:
//
//   double r = MRSend<double>(circle, MR_SELECTOR("radius"));
//   MRSend<void>(circle, MR_SELECTOR("setRadius:"), 2.0);
//
// A null receiver runs nothing and gives R's zero (null, 0, a zeroed struct).
// A selector without a method raises "MRInvalidArgumentException"
// ("unrecognized selector"), and so does a call whose types do not match the
// method's encoding (an int where the method takes a double, say): the
// arguments are never passed through the wrong signature.

#include <type_traits>

#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/type_encoding.h"

[[noreturn]] HELVIN_EXPORT void MRRaiseUnrecognizedSelector(const MRObject* receiver, MRSelector sel);
[[noreturn]] HELVIN_EXPORT void MRRaiseSignatureMismatch(const MRObject* receiver, MRSelector sel, const char* methodTypes,
                                           const char* callTypes);

// The call signature of calls of R(A...), interned once per instantiation.
template <class R, class... A>
const char* MRCallSignature() {
  static const char* const signature = MRMethodCallSignature(MRMethodEncoding<R, A...>());
  return signature;
}

// The implementation to call for R(A...) on the receiver, found from the
// given class up; raises when there is none or its encoding differs. The
// receiver is not null.
template <class R, class... A>
auto MRLookupTyped(const MRObject* receiver, const MRClass* startClass, MRSelector sel) {
  const MRMethodDescription* method = startClass->lookupMethod(sel);
  if (!method) MRRaiseUnrecognizedSelector(receiver, sel);
  if (method->signature != MRCallSignature<R, A...>())
    MRRaiseSignatureMismatch(receiver, sel, method->types, MRMethodEncoding<R, A...>());
  return reinterpret_cast<R (*)(MRObject*, MRSelector, A...)>(method->imp);
}

template <class R>
R MRZeroResult() {
  if constexpr (!std::is_void_v<R>) return R{};
}

template <class R, class... A>
R MRSend(const MRObject* receiver, MRSelector sel, A... args) {
  if (!receiver) return MRZeroResult<R>();
  auto imp = MRLookupTyped<R, A...>(receiver, receiver->isa(), sel);
  return imp(const_cast<MRObject*>(receiver), sel, args...);
}

// As MRSend, starting the search at the given class (a superclass of the
// receiver's class), the way an override calls the method it overrides.
template <class R, class... A>
R MRSendSuper(const MRObject* receiver, const MRClass* startClass, MRSelector sel, A... args) {
  if (!receiver || !startClass) return MRZeroResult<R>();
  auto imp = MRLookupTyped<R, A...>(receiver, startClass, sel);
  return imp(const_cast<MRObject*>(receiver), sel, args...);
}

// As MRSend, for a receiver that must implement the method (the objects of
// other subsystems reached by selector, such as coders and writers): a
// receiver without it raises "MRInternalInconsistencyException" naming its
// role ("the coder"), its class and the selector, so that nothing is
// silently skipped. A null receiver runs nothing.
[[noreturn]] void MRRaiseMissingMethod(const MRObject* receiver, MRSelector sel, const char* role);
template <class R, class... A>
R MRSendRequired(const MRObject* receiver, MRSelector sel, const char* role, A... args) {
  if (receiver && !receiver->respondsToSelector(sel)) MRRaiseMissingMethod(receiver, sel, role);
  return MRSend<R>(receiver, sel, args...);
}

// A method-table implementation that calls a C++ member function, so that
// ordinary methods can be registered for calls by selector:
//
//   cls->addMethod(MR_SELECTOR("radius"), MRImplementation<&Circle::radius>());
namespace mr_detail {
// An object pointer comes back from the thunk as MRObject*, the type
// callers use to call by selector (an upcast, always sound). Arguments keep
// the member's types: a caller may hand a setter an object of another
// class, which the member checks itself, and a cast here would claim it is
// of the member's class.
template <class T>
struct ThunkType {
  using type = T;
};
template <class T>
  requires std::is_base_of_v<MRObject, T>
struct ThunkType<T*> {
  using type = MRObject*;
};
template <class T>
using thunk_t = typename ThunkType<T>::type;

template <auto Member, class F>
struct MemberThunk;
template <auto Member, class C, class R, class... A>
struct MemberThunk<Member, R (C::*)(A...)> {
  static thunk_t<R> call(MRObject* self, MRSelector, A... args) { return (static_cast<C*>(self)->*Member)(args...); }
};
template <auto Member, class C, class R, class... A>
struct MemberThunk<Member, R (C::*)(A...) const> {
  static thunk_t<R> call(MRObject* self, MRSelector, A... args) {
    return (static_cast<const C*>(self)->*Member)(args...);
  }
};
}  // namespace mr_detail

template <auto Member>
constexpr auto MRImplementation() {
  return &mr_detail::MemberThunk<Member, decltype(Member)>::call;
}

#endif

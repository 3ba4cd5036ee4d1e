#pragma once
// Conversions between the C interface's references and the objects they
// name. Every reference is a pointer to its object (MRObject is the first
// and only base of the built-in classes), so the conversions are casts.

#include "helvin/Boquel.h"
#include "platform/runtime/object.h"

namespace bq {

inline MRObject* object(BQTypeRef ref) { return static_cast<MRObject*>(const_cast<void*>(ref)); }

// The object as class T, or null when it is null or of another class.
template <class T>
T* as(BQTypeRef ref) {
    return ref ? dynamic_cast<T*>(object(ref)) : nullptr;
}

// Hands the reference of a Ref to a C caller (a Create or Copy result).
template <class T>
T* give(Ref<T> ref) {
    return ref.leak();
}

}  // namespace bq

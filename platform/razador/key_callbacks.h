#pragma once
// Hash and equality of container keys under the C interface's key
// callbacks; no callbacks means raw pointers compared by identity.

#include <cstddef>

#include "helvin/Boquel.h"

namespace mr {

struct KeyHash {
    const BQDictionaryKeyCallBacks* callBacks = nullptr;
    size_t operator()(const void* key) const {
        if (callBacks && callBacks->hash) return callBacks->hash(key);
        return reinterpret_cast<size_t>(key) >> 4;
    }
};

struct KeyEqual {
    const BQDictionaryKeyCallBacks* callBacks = nullptr;
    bool operator()(const void* a, const void* b) const {
        if (a == b) return true;
        return callBacks && callBacks->equal && callBacks->equal(a, b);
    }
};

inline const void* retainKey(const BQDictionaryKeyCallBacks* cb, const void* key) {
    return cb && cb->retain ? cb->retain(key) : key;
}

inline void releaseKey(const BQDictionaryKeyCallBacks* cb, const void* key) {
    if (cb && cb->release) cb->release(key);
}

// Appends a container value's description through its callback, or its
// address when there is none.
void appendValueDescription(MRMutableString* out, BQCopyDescriptionCallBack describe, const void* value);

}  // namespace mr

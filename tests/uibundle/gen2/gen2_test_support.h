// Support of the second-generation bundle tests: bundles with the usual
// five densities, a new recipe, record bytes and reference counts.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/razador/string.h"
#include "uibundle/bundle2.h"

namespace gen2_test {

inline const float kPPIs[5] = {100, 125, 150, 200, 400};

inline Ref<JXUIBundle2> bundle() {
  Ref<JXUIBundle2> b = MRMake<JXUIBundle2>();
  b->initialize(kPPIs);
  return b;
}

// A bundle whose five levels hold a new recipe centred at (50, 40).
inline Ref<JXUIBundle2> newRecipe() {
  Ref<JXUIBundle2> b = bundle();
  b->initializeRecipe(DXPoint{50, 40});
  return b;
}

inline std::vector<unsigned char> bytesOf(const WidgetResolutionData* r) {
  const auto* p = reinterpret_cast<const unsigned char*>(r);
  return std::vector<unsigned char>(p, p + sizeof(WidgetResolutionData));
}

// The offsets of the bytes that differ.
inline std::vector<size_t> changedBytes(const std::vector<unsigned char>& before, const WidgetResolutionData* r) {
  std::vector<unsigned char> now = bytesOf(r);
  std::vector<size_t> out;
  for (size_t k = 0; k < now.size(); ++k)
    if (now[k] != before[k]) out.push_back(k);
  return out;
}

// An object held with spare references, so that a count that falls too far
// shows as a number instead of freeing the object under the test.
template <typename T>
struct Counted {
  static constexpr intptr_t kSpare = 16;
  Ref<T> object;
  explicit Counted(Ref<T> made) : object(std::move(made)) {
    for (intptr_t k = 0; k < kSpare; ++k) object->retain();
  }
  ~Counted() {
    intptr_t extra = static_cast<intptr_t>(object->retainCount()) - 1;
    for (intptr_t k = 0; k < extra && k < kSpare; ++k) object->release();
  }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  // A reference for a record to own.
  T* owned() {
    object->retain();
    return object.get();
  }
  // The references held besides the test's own and the spare ones.
  intptr_t others() const { return static_cast<intptr_t>(object->retainCount()) - 1 - kSpare; }
};

inline Ref<MRString> someText() { return MRString::stringWithUTF8String("counted"); }

}  // namespace gen2_test

// Helpers of the layer C API tests: strings and numbers as base-library
// objects, option dictionaries, and the printout of a render tree.
#pragma once

#include <cstdint>
#include <string>

#include "helvin/LVBQ.h"
#include "platform/runtime/ref.h"

namespace bq_test {

// An owned string (release it) and its RAII form.
BQStringRef str(const char* text);
struct Owned {
  BQTypeRef object = nullptr;
  explicit Owned(BQTypeRef o = nullptr) : object(o) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (object) BQRelease(object);
  }
  template <class T>
  T as() const {
    return (T)(const_cast<void*>(object));
  }
};

// {key: value} with both retained.
BQDictionaryRef options(const char* key, BQTypeRef value);
BQDictionaryRef options2(const char* key1, BQTypeRef value1, const char* key2, BQTypeRef value2);

// The printout of the render tree of the render context with the id, as
// the render side shows it ("(no context)" when none).
std::string tree_text(uint32_t render_context_id);

// The id the render side knows the context by.
uint32_t client_id(LVBQContextRef context);

// Waits until the render server has handled what the context sent.
void wait_for_server(LVBQContextRef context);

}  // namespace bq_test

#ifndef HELVIN_IMAGE_CPU_JIT_JIT_THREAD_MODE_H
#define HELVIN_IMAGE_CPU_JIT_JIT_THREAD_MODE_H

// The control word of the render call that runs on this thread, for the
// samplers that call code written for the caller's rounding.

#include <cstdint>

namespace fe_jit {

uint32_t caller_control();

// Sets the thread's caller control word for a scope.
class CallerControl {
 public:
  explicit CallerControl(uint32_t csr);
  ~CallerControl();
  CallerControl(const CallerControl &) = delete;
  CallerControl &operator=(const CallerControl &) = delete;

 private:
  uint32_t saved_;
};

}  // namespace fe_jit

#endif

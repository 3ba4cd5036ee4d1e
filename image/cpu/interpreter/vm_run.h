#ifndef HELVIN_IMAGE_CPU_INTERPRETER_VM_RUN_H
#define HELVIN_IMAGE_CPU_INTERPRETER_VM_RUN_H

// What the handlers of the interpreter see while they run one run of pixels.

#include <immintrin.h>

#include <cstdint>

#include "image/cpu/fragment_state.h"
#include "image/cpu/interpreter/vm_program.h"

namespace fe_vm {

struct Run {
  float *const *slots;  // the band's slot table
  uint32_t count;       // pixels of the run, 1 to 128
  int32_t x, y;         // the run's first pixel in destination space
  int32_t xmin, ymin;   // the destination bitmap's origin in that space
  const fe_fragment_state *state;
  fe_span *span;
  uint32_t caller_mode;  // the caller's control word, for calls out
};

// y - ymin, held inside the 32-bit range (a row that far away lies outside
// every bitmap and is not written).
inline int32_t row_offset(int32_t y, int32_t ymin) {
  int64_t d = static_cast<int64_t>(y) - ymin;
  return d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

// A handler runs one pseudo-operation over the run; false ends the run.
using Handler = bool (*)(const fe_fragment_vm_insn &insn, Run &run);

// The handler of an opcode; opcodes past the table do nothing.
Handler handler_of(uint64_t opcode);

// Puts the caller's control word in place for a call out of the
// interpreter, and the interpreter's back afterwards.
class CallerMode {
 public:
  explicit CallerMode(uint32_t caller) : interpreter_(_mm_getcsr()) { _mm_setcsr(caller); }
  ~CallerMode() { _mm_setcsr(interpreter_); }
  CallerMode(const CallerMode &) = delete;
  CallerMode &operator=(const CallerMode &) = delete;

 private:
  uint32_t interpreter_;
};

}  // namespace fe_vm

#endif

#ifndef HELVIN_IMAGE_CPU_JIT_EXEC_MEMORY_H
#define HELVIN_IMAGE_CPU_JIT_EXEC_MEMORY_H

// Executable memory for generated code. The code is written into a
// private read-write mapping which is then made read-execute: no page is
// ever writable and executable at once.

#include <cstddef>
#include <cstdint>

namespace fe_jit {

struct ExecMemory {
  void *start = nullptr;
  size_t size = 0;
};

// Maps whole pages, copies the code, makes them read-execute. A mapping of
// nothing (start null) when any step fails.
ExecMemory exec_memory_make(const uint8_t *code, size_t length);
void exec_memory_free(ExecMemory &memory);

}  // namespace fe_jit

#endif

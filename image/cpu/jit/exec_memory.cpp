/*
 * Places generated machine code in its own anonymous mapping, handing the caller a start and size
 * that must later be released together.
 */
#include "image/cpu/jit/exec_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace fe_jit {

ExecMemory exec_memory_make(const uint8_t *code, size_t length) {
  ExecMemory m;
  if (length == 0) return m;
  long page = sysconf(_SC_PAGESIZE);
  size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
  // Rounds up to whole pages: with 4096-byte pages, 4096 stays 4096 and 4097 becomes 8192.
  size_t size = (length + p - 1) / p * p;
  void *start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return m;
  std::memcpy(start, code, length);
  if (mprotect(start, size, PROT_READ | PROT_EXEC) != 0) {
    munmap(start, size);
    return m;
  }
  // x86 keeps instruction fetch coherent with stores; the builtin is the
  // portable statement of it.
  __builtin___clear_cache(static_cast<char *>(start), static_cast<char *>(start) + length);
  m.start = start;
  m.size = size;
  return m;
}

void exec_memory_free(ExecMemory &memory) {
  if (memory.start) munmap(memory.start, memory.size);
  // Clearing the handle makes a second free do nothing; copies of it still dangle.
  memory = ExecMemory{};
}

}  // namespace fe_jit

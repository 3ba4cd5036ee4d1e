#include "image/engine/system_queries.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/libsystem/system_info.h"

namespace {

constexpr uint64_t kUnknownPhysicalMemory = 32;

std::atomic<uint64_t> g_physical_memory{0};
std::atomic<int> g_has_vector_insns{-1};
std::atomic<int32_t> g_processor_count{0};

// The integer value of a text, or 0 when it is missing or not a number.
int32_t int_value_of(const char *text) {
  if (text == nullptr || *text == '\0') return 0;
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

uint64_t fe_system_physical_memory() {
  // The full 64-bit size: a 32-bit reading would be wrong on machines with
  // 2 GiB or more.
  uint64_t memory = g_physical_memory.load(std::memory_order_relaxed);
  if (memory == 0) {
    memory = sys::physical_memory();
    if (memory == 0) memory = kUnknownPhysicalMemory;
    g_physical_memory.store(memory, std::memory_order_relaxed);
  }
  return memory;
}

bool fe_system_has_vector_insns() {
  int answer = g_has_vector_insns.load(std::memory_order_relaxed);
  if (answer < 0) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    answer = __builtin_cpu_supports("sse2") ? 1 : 0;
#else
    answer = 0;
#endif
    g_has_vector_insns.store(answer, std::memory_order_relaxed);
  }
  return answer != 0;
}

int32_t fe_processor_count_for(const char *requested) {
  int32_t count = int_value_of(requested);
  if (count == 0) count = sys::processor_count();
  // A negative request has no meaning; callers rely on at least one.
  return count < 1 ? 1 : count;
}

int32_t fe_system_processor_count() {
  int32_t count = g_processor_count.load(std::memory_order_relaxed);
  if (count == 0) {
    count = fe_processor_count_for(std::getenv("JX_CPU_COUNT"));
    g_processor_count.store(count, std::memory_order_relaxed);
  }
  return count;
}

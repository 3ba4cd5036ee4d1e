/*
 * Reads the host processor's identity and vector-extension flags once per process and shares one
 * record of them. The getter runs the read under a once flag, so concurrent first callers wait
 * until the record is complete, and an atomic counter notes each read. The scheduling-model query
 * triggers the same read, yet returns null for every host.
 */
#include "image/compiler/sse/scheduler_target.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/libsystem/system_info.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

sl_host_cpu_info g_info;
std::once_flag g_info_once;
std::atomic<uint32_t> g_reads{0};

void read_cpu(sl_host_cpu_info *info) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    // Leaf 0 returns the vendor text in EBX, EDX, ECX order, hence d before c.
    memcpy(info->vendor, &b, 4);
    memcpy(info->vendor + 4, &d, 4);
    memcpy(info->vendor + 8, &c, 4);
    info->vendor[12] = 0;
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    uint32_t family = (a >> 8) & 0xF, model = (a >> 4) & 0xF;
    if (family == 0xF) family += (a >> 20) & 0xFF;
    // The extended model supplies the upper four bits: signature 0x906EA has family 6 and model
    // 0xE | 9 << 4 = 0x9E.
    if (family == 0x6 || family >= 0xF) model |= ((a >> 16) & 0xF) << 4;
    info->family = family;
    info->model = model;
  }
  __builtin_cpu_init();
  info->sse2 = __builtin_cpu_supports("sse2");
  info->sse3 = __builtin_cpu_supports("sse3");
  info->ssse3 = __builtin_cpu_supports("ssse3");
  info->sse4_1 = __builtin_cpu_supports("sse4.1");
  info->sse4_2 = __builtin_cpu_supports("sse4.2");
  info->avx = __builtin_cpu_supports("avx");
#else
  (void)info;
#endif
}

void read_host() {
  g_reads.fetch_add(1, std::memory_order_relaxed);
  // Zeroed first, since read_cpu leaves fields untouched when a leaf is unavailable or the
  // architecture is not x86.
  sl_host_cpu_info info{};
  read_cpu(&info);
  info.processor_count = sys::processor_count();
  info.memory_size = sys::physical_memory();
  g_info = info;
}

}  // namespace

const sl_host_cpu_info &sl_host_cpu_info_get() {
  std::call_once(g_info_once, read_host);
  return g_info;
}

uint32_t sl_host_cpu_info_reads() { return g_reads.load(std::memory_order_relaxed); }

const sl_sched_target_struct *sl_scheduler_target() {
  // No scheduling model is known for any processor: programs reach the code
  // generator in allocation order.
  sl_host_cpu_info_get();
  return nullptr;
}

// The instruction-scheduling model for the host processor, and the host
// processor's basic information that it is derived from.
#pragma once

#include <cstdint>

// A description of a processor's functional units for the instruction
// scheduler; no processor that the library runs on has one.
struct sl_sched_target_struct;

struct sl_host_cpu_info {
  char vendor[13];          // the processor's vendor text, "" when unknown
  uint32_t family;          // family and model with their extended fields
  uint32_t model;
  int32_t processor_count;  // processors online, at least 1
  uint64_t memory_size;     // physical memory in bytes, 0 when unknown
  bool sse2;
  bool sse3;
  bool ssse3;
  bool sse4_1;
  bool sse4_2;
  bool avx;
};

// The host's basic processor information, read on the first call (from any
// thread) and kept for the life of the process.
const sl_host_cpu_info &sl_host_cpu_info_get();

// How many times the host has been asked (at most once per process).
uint32_t sl_host_cpu_info_reads();

// The scheduling model for the host processor, or none; programs are
// scheduled only when one is returned. Reads the host's information once.
const sl_sched_target_struct *sl_scheduler_target();

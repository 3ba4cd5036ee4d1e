#ifndef HELVIN_IMAGE_ENGINE_SYSTEM_QUERIES_H
#define HELVIN_IMAGE_ENGINE_SYSTEM_QUERIES_H

#include <cstdint>

// Facts about the machine, each asked once per process.

// The physical memory in bytes; 32 when the system cannot tell.
uint64_t fe_system_physical_memory();

// Whether the processor has a vector unit.
bool fe_system_has_vector_insns();

// The value of JX_CPU_COUNT when it is set to a non-zero integer, else the
// system's processor count; at least 1.
int32_t fe_system_processor_count();
// The same count for a given JX_CPU_COUNT text (or null), not cached.
int32_t fe_processor_count_for(const char *requested);

#endif

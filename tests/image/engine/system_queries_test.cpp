/*
 * Checks the engine's answers for memory size, processor count and vector support against the
 * platform layer, without assuming a particular machine.
 */
#include <gtest/gtest.h>

#include "image/engine/system_queries.h"
#include "platform/libsystem/system_info.h"

namespace {

TEST(SystemQueries, PhysicalMemoryKeepsAllSixtyFourBits) {
  uint64_t memory = fe_system_physical_memory();
  EXPECT_EQ(memory, sys::physical_memory() != 0 ? sys::physical_memory() : 32u);
  EXPECT_EQ(fe_system_physical_memory(), memory);
}

TEST(SystemQueries, ProcessorCountOverride) {
  int system = sys::processor_count();
  // Null, empty, zero and unreadable text fall back to the system count, while a negative number
  // is raised to one.
  struct Case {
    const char *text;
    int32_t expected;
  } cases[] = {
      {nullptr, system}, {"", system}, {"0", system}, {"abc", system}, {"3", 3}, {"-2", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(fe_processor_count_for(c.text), c.expected) << (c.text ? c.text : "null");
  EXPECT_GE(fe_system_processor_count(), 1);
}

TEST(SystemQueries, VectorUnit) {
#if defined(__x86_64__)
  EXPECT_TRUE(fe_system_has_vector_insns());
#else
  fe_system_has_vector_insns();
#endif
}

}  // namespace

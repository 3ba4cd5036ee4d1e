#ifndef HELVIN_PLATFORM_RUNTIME_OBJECT_SIDE_TABLE_H
#define HELVIN_PLATFORM_RUNTIME_OBJECT_SIDE_TABLE_H

// Bits an object keeps for the runtime's side tables (internal): dealloc
// asks only the tables whose bit is set to forget the object.

#include <cstdint>

#include "platform/runtime/object.h"

class MRObjectSideTable {
 public:
  static constexpr uint32_t kObserved = 1;  // has key-value observers

  static uint32_t bits(const MRObject* object) { return object->sideTableBits_.load(std::memory_order_acquire); }
  static void set(MRObject* object, uint32_t bit) { object->sideTableBits_.fetch_or(bit, std::memory_order_acq_rel); }
};

// Drops the object's observation entries (key_value_observing.cpp).
void MRObservationForget(const MRObject* object);

#endif

// The allocation zone "Helvin": the zone record that lets memory tools see
// the small-object allocator's pages, and the process's record of
// registered zones (this platform keeps no zone registry of its own).
#pragma once

#include "helvin/HelvinZone.h"

namespace x_mem {

// Fills the zone header (name "Helvin", version 5) and registers the zone.
void zone_init(HelvinMallocZone *zone);

// The reader that maps an address of this process to itself.
int in_process_reader(uintptr_t task, uintptr_t address, size_t size, void **local);

}  // namespace x_mem

// Records a zone in the process's zone list; false when the list is full.
bool x_zone_register(HelvinMallocZone *zone);
// The registered zone of that name, or null.
HelvinMallocZone *x_zone_named(const char *name);

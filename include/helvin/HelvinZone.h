#ifndef HELVIN_ZONE_H
#define HELVIN_ZONE_H

/* The library's allocation zone as memory tools see it: a zone record named
   "Helvin" whose introspection table enumerates the pages and blocks of the
   small-object allocator. The zone never serves allocations itself. */

#include <stddef.h>
#include <stdint.h>
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HelvinMallocZone HelvinMallocZone;

/* One range reported to a memory tool. */
typedef struct HelvinZoneRange {
  uintptr_t address;
  size_t size;
} HelvinZoneRange;

/* Range types of the enumeration. */
enum {
  kHelvinZoneRangeInUse = 1,
  kHelvinZoneRangeRegion = 2,
  kHelvinZoneRangeAdmin = 4
};

/* Maps size bytes at address of the inspected task into the caller's memory;
   returns 0 on success. */
typedef int (*HelvinZoneMemoryReader)(uintptr_t task, uintptr_t address, size_t size,
                                      void **local);
/* Receives count ranges of one type. */
typedef void (*HelvinZoneRangeRecorder)(uintptr_t task, void *context, unsigned type,
                                        HelvinZoneRange *ranges, unsigned count);

typedef struct HelvinZoneIntrospectionTable {
  int (*enumerator)(uintptr_t task, void *context, unsigned type_mask, uintptr_t zone_address,
                    HelvinZoneMemoryReader reader, HelvinZoneRangeRecorder recorder);
  size_t (*good_size)(HelvinMallocZone *zone, size_t size);
  int (*check)(HelvinMallocZone *zone);
  void (*print)(HelvinMallocZone *zone, int verbose);
  void (*log)(HelvinMallocZone *zone, void *address);
  void (*force_lock)(HelvinMallocZone *zone);
  void (*force_unlock)(HelvinMallocZone *zone);
  void (*statistics)(HelvinMallocZone *zone, void *statistics);
  int (*zone_locked)(HelvinMallocZone *zone);
} HelvinZoneIntrospectionTable;

/* The allocation-zone record. */
struct HelvinMallocZone {
  void *reserved1;
  void *reserved2;
  size_t (*size)(HelvinMallocZone *zone, const void *ptr);
  void *(*malloc)(HelvinMallocZone *zone, size_t size);
  void *(*calloc)(HelvinMallocZone *zone, size_t count, size_t size);
  void *(*valloc)(HelvinMallocZone *zone, size_t size);
  void (*free)(HelvinMallocZone *zone, void *ptr);
  void *(*realloc)(HelvinMallocZone *zone, void *ptr, size_t size);
  void (*destroy)(HelvinMallocZone *zone);
  const char *zone_name;
  void *batch_malloc;
  void *batch_free;
  const HelvinZoneIntrospectionTable *introspect;
  unsigned version;
};

HELVIN_EXPORT extern const HelvinZoneIntrospectionTable HelvinZoneIntrospection;

#ifdef __cplusplus
}
#endif

#endif

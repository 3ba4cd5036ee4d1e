// The zone record of the small-object allocator. The zone serves nothing:
// its size function answers only for the block being reported to the
// malloc logger on the calling thread, so no pointer is ever routed to it;
// its job is the memory-tool enumeration of the allocator's pages.

#include "toolkit/allocation_zone.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "toolkit/allocator_internal.h"
#include "toolkit/allocator_remote.h"

namespace x_mem {
namespace {

size_t x_zone_size(HelvinMallocZone *, const void *ptr) {
  ThreadCache *cache = current_thread_cache();
  if (cache && ptr && cache->reported_block == ptr) return cache->reported_size;
  return 0;
}
void *x_zone_malloc(HelvinMallocZone *, size_t) { return nullptr; }
void *x_zone_calloc(HelvinMallocZone *, size_t, size_t) { return nullptr; }
void *x_zone_valloc(HelvinMallocZone *, size_t) { return nullptr; }
void *x_zone_realloc(HelvinMallocZone *, void *, size_t) { return nullptr; }
void x_zone_free(HelvinMallocZone *, void *) {}
void x_zone_destroy(HelvinMallocZone *) {}

size_t x_zone_good_size(HelvinMallocZone *, size_t size) { return size; }
int x_zone_check(HelvinMallocZone *) { return 1; }
void x_zone_print(HelvinMallocZone *, int) {}
void x_zone_log(HelvinMallocZone *, void *) {}
void x_zone_force_lock(HelvinMallocZone *) {}
void x_zone_force_unlock(HelvinMallocZone *) {}
void x_zone_statistics(HelvinMallocZone *, void *) {}
int x_zone_locked(HelvinMallocZone *) { return 0; }

// The addresses an enumeration has reported, in an open-addressed table.
// The table grows with the system allocator, never with the allocator being
// walked: a walk that took or gave back blocks of its own allocator would
// change the magazines and lists under it (and a thread's trim could free
// the very magazines it has just reported).
class AddressSet {
 public:
  AddressSet() : slots_(inline_slots_), capacity_(kInlineCapacity) {}
  ~AddressSet() {
    if (slots_ != inline_slots_) free(slots_);
  }
  AddressSet(const AddressSet &) = delete;
  AddressSet &operator=(const AddressSet &) = delete;

  // Adds address (never 0); false when it was there already. Sets
  // out_of_memory, and adds nothing, when the table cannot grow.
  bool insert(uintptr_t address) {
    if ((count_ + 1) * 4 > capacity_ * 3 && !grow()) {
      out_of_memory = true;
      return false;
    }
    uintptr_t *slot = find(slots_, capacity_, address);
    if (*slot == address) return false;
    *slot = address;
    ++count_;
    return true;
  }
  bool contains(uintptr_t address) const { return *find(slots_, capacity_, address) == address; }

  bool out_of_memory = false;

 private:
  static constexpr size_t kInlineCapacity = 2048;  // a power of two

  static uintptr_t *find(uintptr_t *slots, size_t capacity, uintptr_t address) {
    size_t i = size_t((address >> 3) * 0x9e3779b97f4a7c15ull) & (capacity - 1);
    while (slots[i] != 0 && slots[i] != address) i = (i + 1) & (capacity - 1);
    return &slots[i];
  }
  bool grow() {
    const size_t capacity = capacity_ * 2;
    auto *slots = static_cast<uintptr_t *>(calloc(capacity, sizeof(uintptr_t)));
    if (!slots) return false;
    for (size_t i = 0; i < capacity_; ++i) {
      if (slots_[i]) *find(slots, capacity, slots_[i]) = slots_[i];
    }
    if (slots_ != inline_slots_) free(slots_);
    slots_ = slots;
    capacity_ = capacity;
    return true;
  }

  uintptr_t inline_slots_[kInlineCapacity] = {};
  uintptr_t *slots_;
  size_t capacity_;
  size_t count_ = 0;
};

// State of one enumeration.
struct Walk {
  uintptr_t task;
  void *context;
  unsigned mask;
  HelvinZoneMemoryReader reader;
  HelvinZoneRangeRecorder recorder;
  AddressSet seen;
  int result = 0;

  bool wants(unsigned type) const { return (mask & type) != 0; }
  void record(unsigned type, uintptr_t address, size_t size) {
    HelvinZoneRange range{address, size};
    recorder(task, context, type, &range, 1);
  }
  // Copies size bytes of the inspected memory; false once a read failed.
  bool read(uintptr_t address, size_t size, void *out) {
    void *local = nullptr;
    result = reader(task, address, size, &local);
    if (result != 0) return false;
    memcpy(out, local, size);
    return true;
  }
  // True the first time an address is marked: each block is reported once,
  // however many lists a damaged or changing allocator shows it on.
  bool mark(uintptr_t address) { return seen.insert(address); }
  bool marked(uintptr_t address) const { return seen.contains(address); }
  // False once the set of marked addresses could not grow.
  bool healthy() {
    if (!seen.out_of_memory) return true;
    result = ENOMEM;
    return false;
  }
};

// A magazine of class n at a remote address: it and its objects are
// administrative.
bool walk_magazine(Walk &w, uintptr_t address, int n) {
  Magazine m;
  if (!w.read(address, sizeof m, &m)) return false;
  if (!w.mark(address)) return w.healthy();  // walked already
  if (w.wants(kHelvinZoneRangeAdmin)) w.record(kHelvinZoneRangeAdmin, address, sizeof(Magazine));
  const unsigned count = m.count < kMagazineCapacity ? m.count : kMagazineCapacity;
  for (unsigned i = 0; i < count; ++i) {
    const uintptr_t object = reinterpret_cast<uintptr_t>(m.objects[i]);
    if (object && w.mark(object) && w.wants(kHelvinZoneRangeAdmin)) {
      w.record(kHelvinZoneRangeAdmin, object, x_mem_class_size(n));
    }
  }
  return w.healthy();
}

// Every magazine of a remote depot list.
bool walk_magazine_list(Walk &w, uintptr_t sentinel, const Link &list, int n) {
  for (uintptr_t link = reinterpret_cast<uintptr_t>(list.next); link != sentinel;) {
    Magazine m;
    if (!w.read(link, sizeof m, &m)) return false;
    if (!walk_magazine(w, link, n)) return false;
    link = reinterpret_cast<uintptr_t>(m.link.next);
  }
  return true;
}

// Every magazine of a remote list or of a thread's kept stack, newest
// first: chained through link.next to null. At most 1024 are followed, far
// more than a list holds, so that a damaged chain ends.
bool walk_remote_list(Walk &w, const Magazine *head, int n) {
  uintptr_t link = reinterpret_cast<uintptr_t>(head);
  for (unsigned i = 0; i < 1024 && link; ++i) {
    Magazine m;
    if (!w.read(link, sizeof m, &m)) return false;
    if (!walk_magazine(w, link, n)) return false;
    link = reinterpret_cast<uintptr_t>(m.link.next);
  }
  return true;
}

// The magazines on a remote slot's lists; slot is its remote address.
bool walk_remote_slot(Walk &w, uintptr_t address, RemoteSlot *slot) {
  if (!w.read(address, sizeof *slot, slot)) return false;
  for (int n = 0; n < kXMemClassCount; ++n) {
    if (!walk_remote_list(w, remote_head(slot->full[n]), n)) return false;
  }
  return walk_remote_list(w, remote_head(slot->empties), kMagazineClass);
}

bool walk_slab(Walk &w, uintptr_t page, int n, Slab *header) {
  if (w.wants(kHelvinZoneRangeRegion)) w.record(kHelvinZoneRangeRegion, page, kPageSize);
  if (!w.read(page, sizeof *header, header)) return false;
  if (header->magic != (kSlabMagic | uint32_t(n))) return true;  // not ours: no objects
  if (!w.wants(kHelvinZoneRangeInUse | kHelvinZoneRangeAdmin)) return true;
  const size_t size = x_mem_class_size(n);
  uintptr_t object = reinterpret_cast<uintptr_t>(header->free);
  for (unsigned i = 0; object && i < header->capacity; ++i) {
    if (w.mark(object) && w.wants(kHelvinZoneRangeAdmin)) w.record(kHelvinZoneRangeAdmin, object, size);
    if (!w.healthy() || !w.read(object, sizeof object, &object)) return false;
  }
  if (!w.wants(kHelvinZoneRangeInUse)) return true;
  for (uintptr_t slot = page + kPageSize - size; slot >= page + kSlabHeaderSize; slot -= size) {
    if (!w.marked(slot)) w.record(kHelvinZoneRangeInUse, slot, size);
  }
  return true;
}

int x_zone_enumerator(uintptr_t task, void *context, unsigned mask, uintptr_t zone_address,
                      HelvinZoneMemoryReader reader, HelvinZoneRangeRecorder recorder) {
  Walk w{task, context, mask, reader ? reader : in_process_reader, recorder, {}};
  Allocator a;
  if (!w.read(zone_address, sizeof a, &a)) return w.result;
  auto remote = [&](const void *field) {
    return zone_address + uintptr_t(reinterpret_cast<const char *>(field) -
                                    reinterpret_cast<const char *>(&a));
  };
  bool ok = true;
  if (w.wants(kHelvinZoneRangeInUse | kHelvinZoneRangeAdmin)) {
    for (int n = 0; ok && n < kXMemClassCount; ++n) {
      const Depot &d = a.depots[n];
      ok = walk_magazine_list(w, remote(&d.full), d.full, n) &&
           walk_magazine_list(w, remote(&d.empty), d.empty, n);
    }
    const uintptr_t sentinel = remote(&a.empty_magazine);
    for (uintptr_t link = reinterpret_cast<uintptr_t>(a.threads.next);
         ok && link != remote(&a.threads);) {
      ThreadCache cache;
      if (!w.read(link, sizeof cache, &cache)) {
        ok = false;
        break;
      }
      for (int n = 0; ok && n < kXMemClassCount; ++n) {
        for (Magazine *m : {cache.magazines[n].loaded, cache.magazines[n].previous}) {
          const uintptr_t address = reinterpret_cast<uintptr_t>(m);
          if (ok && address != sentinel) ok = walk_magazine(w, address, n);
        }
        if (ok) ok = walk_remote_list(w, cache.kept_full[n], n);
      }
      if (ok) ok = walk_remote_list(w, cache.kept_empty, kMagazineClass);
      link = reinterpret_cast<uintptr_t>(cache.link.next);
    }
    // Slots are never freed and are at most kRemoteSlotCount.
    uintptr_t address = reinterpret_cast<uintptr_t>(a.slots);
    for (uint32_t i = 0; ok && address && i < kRemoteSlotCount; ++i) {
      RemoteSlot slot;
      ok = walk_remote_slot(w, address, &slot);
      address = reinterpret_cast<uintptr_t>(slot.next_slot);
    }
  }
  for (int n = 0; ok && n < kXMemClassCount; ++n) {
    const uintptr_t sentinel = remote(&a.depots[n].slabs);
    for (uintptr_t page = reinterpret_cast<uintptr_t>(a.depots[n].slabs.prev); ok && page != sentinel;) {
      Slab header;
      ok = walk_slab(w, page, n, &header);
      page = reinterpret_cast<uintptr_t>(header.link.prev);
    }
  }
  return ok ? 0 : w.result;
}

std::mutex g_zones_mutex;
HelvinMallocZone *g_zones[16];

}  // namespace

int in_process_reader(uintptr_t, uintptr_t address, size_t, void **local) {
  *local = reinterpret_cast<void *>(address);
  return 0;
}

void zone_init(HelvinMallocZone *zone) {
  zone->size = x_zone_size;
  zone->malloc = x_zone_malloc;
  zone->calloc = x_zone_calloc;
  zone->valloc = x_zone_valloc;
  zone->free = x_zone_free;
  zone->realloc = x_zone_realloc;
  zone->destroy = x_zone_destroy;
  zone->zone_name = "Helvin";
  zone->batch_malloc = nullptr;
  zone->batch_free = nullptr;
  zone->introspect = &HelvinZoneIntrospection;
  zone->version = 5;
  x_zone_register(zone);
}

}  // namespace x_mem

extern "C" const HelvinZoneIntrospectionTable HelvinZoneIntrospection = {
    x_mem::x_zone_enumerator,   x_mem::x_zone_good_size,   x_mem::x_zone_check,
    x_mem::x_zone_print,        x_mem::x_zone_log,         x_mem::x_zone_force_lock,
    x_mem::x_zone_force_unlock, x_mem::x_zone_statistics,  x_mem::x_zone_locked,
};

bool x_zone_register(HelvinMallocZone *zone) {
  std::lock_guard<std::mutex> guard(x_mem::g_zones_mutex);
  for (HelvinMallocZone *&slot : x_mem::g_zones) {
    if (slot == zone) return true;
    if (!slot) {
      slot = zone;
      return true;
    }
  }
  return false;
}

HelvinMallocZone *x_zone_named(const char *name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> guard(x_mem::g_zones_mutex);
  for (HelvinMallocZone *zone : x_mem::g_zones) {
    if (zone && zone->zone_name && strcmp(zone->zone_name, name) == 0) return zone;
  }
  return nullptr;
}

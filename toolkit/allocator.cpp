// The small-object allocator.
//
// Each thread keeps, per size class, a loaded and a previous magazine of up
// to 16 objects; allocation pops and free pushes on the loaded magazine
// without any lock or atomic operation. When both magazines are exhausted
// (or both full) the thread exchanges a magazine with the class's depot
// under that depot's spin lock. Objects that no magazine holds live in
// one-page slabs, each class's under a slab lock of its own, which are
// unmapped as soon as their last object comes back.
//
// A block freed on another thread joins the freeing thread's magazine like
// any other, and a full magazine the thread exchanges is kept by it, whoever
// owns its blocks, while it keeps fewer than kKeptFullLimit of the class:
// a thread that frees blocks passed to it and allocates again reuses them
// without any exchange. A thread owns the slab pages it takes objects
// from; a full magazine beyond that limit whose newest block belongs to
// another thread's page goes to that thread's remote list of the class (a
// lock-free push) rather than to the depot, the owner takes it on its next
// allocation miss and, unless it keeps few empty magazines itself, sends an
// empty magazine back the same way. Blocks that travel between the same
// threads so never meet at a depot lock. A thread that runs out with the
// depot empty fills a magazine from the slabs under one hold of the slab
// lock.

#include "toolkit/allocator.h"

#include <sys/mman.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/libsystem/host_clock.h"
#include "platform/libsystem/thread_key.h"
#include "toolkit/allocation_zone.h"
#include "toolkit/allocator_internal.h"
#include "toolkit/allocator_remote.h"

// GCC says it builds with AddressSanitizer through __SANITIZE_ADDRESS__,
// clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define HELVIN_LSAN_PAGES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELVIN_LSAN_PAGES 1
#endif
#endif

#if defined(HELVIN_LSAN_PAGES)
#include <sanitizer/lsan_interface.h>
#endif

namespace x_mem {

MallocLogger malloc_logger = nullptr;

namespace {

std::atomic<Allocator *> g_allocator{nullptr};
std::once_flag g_allocator_once;
// The two thread-specific slots of the caches, made once by the start-up.
const sys::ThreadKey *g_fast_key;
const sys::ThreadKey *g_full_key;

// The magazine of a thread without a fast cache: it holds nothing and has
// no room, so the inline paths fail over to the out-of-line ones without a
// test of their own for a missing cache. Never written.
constinit Magazine g_inert_magazine{};

// Each class's loaded magazine, as the inline paths read it.
struct LoadedMagazines {
  Magazine *by_class[kXMemClassCount];
};

constexpr LoadedMagazines make_inert_loaded() {
  LoadedMagazines loaded{};
  for (Magazine *&m : loaded.by_class) m = &g_inert_magazine;
  return loaded;
}

// The inline paths' copy of the fast cache's loaded magazines, or the inert
// magazine in every class while the thread has no fast cache. Read on every
// allocation and free, so it is a plain thread-local array in the
// initial-exec model: the class's word is one load at an offset from the
// thread pointer, with no cache pointer to load first and nothing to call
// to find the thread's block of the library's variables (which
// position-independent code otherwise makes, and which makes every inline
// path save registers around it). Only its own thread writes it, through
// set_loaded, whenever the cache's loaded magazine changes.
__attribute__((tls_model("initial-exec"))) constinit thread_local LoadedMagazines t_loaded = make_inert_loaded();

// The fast slot: the cache made while no malloc logger was installed, else
// null; the full slot's destructor resets it.
__attribute__((tls_model("initial-exec"))) constinit thread_local ThreadCache *t_fast_cache = nullptr;

// The calling thread's fast cache, or null.
inline ThreadCache *fast_cache() { return t_fast_cache; }

// The loaded magazine of class n in the cache, and in the inline paths'
// copy when the cache is the calling thread's fast one (only a cache's own
// thread changes its magazines).
inline void set_loaded(ThreadCache *cache, int n, Magazine *m) {
  cache->magazines[n].loaded = m;
  if (cache == t_fast_cache) t_loaded.by_class[n] = m;
}

void free_allocator_thread(void *cache);

// ---- circular lists ----

inline void list_init(Link *list) { list->next = list->prev = list; }
inline bool list_empty(const Link *list) { return list->next == list; }
inline void list_unlink(Link *link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  link->next = link->prev = link;
}
inline void list_append(Link *list, Link *link) {
  link->prev = list->prev;
  link->next = list;
  list->prev->next = link;
  list->prev = link;
}
inline void list_prepend(Link *list, Link *link) {
  link->next = list->next;
  link->prev = list;
  list->next->prev = link;
  list->next = link;
}

inline void *&link_word(void *object) { return *static_cast<void **>(object); }

// ---- time stamps ----

// Each thread reads the clock on every tenth of its calls, whichever class
// makes them, and every thread returns the stamp last read by any: the
// countdown is the thread's own, so that exchanges on different threads
// never write a shared word for it, and the stamp is written only when the
// clock has moved on, so that its line stays shared between readers.
// Stamps only measure idleness against a limit of about a second, so when
// the host clock counts nanoseconds they come from the system's coarse
// reading of the same monotonic clock (a few milliseconds' resolution),
// which costs a third of a precise reading.
inline uint64_t stamp_clock(const Allocator *a) {
  if (a->coarse_clock) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0) return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
  }
  return sys::host_time();
}

__attribute__((noinline)) uint32_t read_timestamp(Allocator *a, ThreadCache *cache) {
  const uint32_t now = uint32_t(stamp_clock(a) >> a->stamp_shift);
  if (a->stamp.load(std::memory_order_relaxed) != now) a->stamp.store(now, std::memory_order_relaxed);
  cache->stamp_countdown = 9;
  return now;
}

inline uint32_t current_timestamp(Allocator *a, ThreadCache *cache) {
  if (cache->stamp_countdown == 0) [[unlikely]]
    return read_timestamp(a, cache);
  cache->stamp_countdown--;
  return a->stamp.load(std::memory_order_relaxed);
}

// The stamp of a request that is not due to read the clock
// (stamp_countdown above 0).
inline uint32_t counted_timestamp(Allocator *a, ThreadCache *cache) {
  cache->stamp_countdown--;
  return a->stamp.load(std::memory_order_relaxed);
}

inline int32_t stamp_age(uint32_t now, uint32_t then) { return int32_t(now - then); }

// ---- slabs (each under its class's slab lock) ----

Slab *map_slab(int n) {
  void *page = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
  if (page == MAP_FAILED) abort();
#ifdef HELVIN_LSAN_PAGES
  __lsan_register_root_region(page, kPageSize);
#endif
  const size_t size = x_mem_class_size(n);
  Slab *slab = static_cast<Slab *>(page);
  slab->capacity = uint16_t((kPageSize - kSlabHeaderSize) / size);
  slab->in_use = 0;
  slab->magic = kSlabMagic | uint32_t(n);
  // Object k (counted from the top of the page) goes to stride k mod 8; the
  // chain runs stride 0 in order, then stride 1, ... so that consecutive
  // allocations from a fresh page lie eight objects apart.
  char *top = static_cast<char *>(page) + kPageSize;
  void *head = nullptr;
  void **tail = &head;
  for (unsigned stride = 0; stride < 8; ++stride) {
    for (unsigned k = stride; k < slab->capacity; k += 8) {
      void *object = top - (k + 1) * size;
      *tail = object;
      tail = static_cast<void **>(object);
    }
  }
  *tail = nullptr;
  slab->free = head;
  return slab;
}

void unmap_slab(Slab *slab) {
#ifdef HELVIN_LSAN_PAGES
  __lsan_unregister_root_region(slab, kPageSize);
#endif
  munmap(slab, kPageSize);
}

// How many partial pages from the list's tail a thread looks at for one
// that no other thread is taking objects from, before it maps a new one.
constexpr int kSlabSearch = 4;

// Slab lock of class n held. A page with free objects that is no other
// live thread's current page of the class, or a new one.
Slab *pick_slab(Allocator *a, int n, const RemoteSlot *own) {
  Link *slabs = &a->depots[n].slabs;
  Link *link = slabs->prev;
  for (int i = 0; i < kSlabSearch && link != slabs; ++i, link = link->prev) {
    Slab *slab = reinterpret_cast<Slab *>(link);
    if (!slab->free) break;  // full pages lie at the head
    const RemoteSlot *holder = slot_at_tag_index(slab_owner_tag(slab));
    if (!holder || holder == own || holder->current[n] != slab) return slab;
  }
  Slab *fresh = map_slab(n);
  list_append(slabs, &fresh->link);
  return fresh;
}

// Slab lock of class n held. A thread with a remote slot takes objects
// from a current page of its own, which it owns, so that the objects of
// different threads seldom share a cache line; a thread without one takes
// from the partial page at the list's tail.
void *slab_alloc_locked(Allocator *a, int n, ThreadCache *cache) {
  RemoteSlot *own = cache->slot;
  Slab *slab = own ? own->current[n] : nullptr;
  if (!slab || !slab->free) {
    slab = pick_slab(a, n, own);
    if (own) {
      own->current[n] = slab;
      set_slab_owner_tag(slab, cache->tag);
    }
  }
  void *object = slab->free;
  slab->free = link_word(object);
  slab->in_use++;
  if (!slab->free) {
    Link *slabs = &a->depots[n].slabs;
    list_unlink(&slab->link);
    list_prepend(slabs, &slab->link);
  }
  return object;
}

void *slab_alloc(Allocator *a, int n, ThreadCache *cache) {
  sys::SpinLock &lock = a->depots[n].slab_lock;
  lock.lock();
  void *object = slab_alloc_locked(a, n, cache);
  lock.unlock();
  return object;
}

// Fills the empty magazine m with objects of class n under one hold of the
// slab lock, in the order the slabs hand them out (the first is taken
// first).
void slab_fill(Allocator *a, int n, ThreadCache *cache, Magazine *m) {
  sys::SpinLock &lock = a->depots[n].slab_lock;
  lock.lock();
  for (uint32_t k = m->capacity; k > 0; --k) m->objects[k - 1] = slab_alloc_locked(a, n, cache);
  lock.unlock();
  m->count = m->capacity;
}

// Slab lock of the object's class held. A page whose last object comes
// back is unlinked and returned through *unmap, to be unmapped once the
// lock is released.
void slab_dealloc_locked(Allocator *a, void *object, Slab **unmap) {
  Slab *slab = slab_of(object);
  const int n = int(slab->magic & 0xff);
  const bool was_full = slab->free == nullptr;
  link_word(object) = slab->free;
  slab->free = object;
  if (--slab->in_use == 0) {
    // No thread takes objects from it any more, and it has no owner.
    const uint32_t tag = slab_owner_tag(slab);
    if (RemoteSlot *holder = slot_at_tag_index(tag); holder && holder->current[n] == slab)
      holder->current[n] = nullptr;
    if (tag) set_slab_owner_tag(slab, 0);
    list_unlink(&slab->link);
    slab->link.next = reinterpret_cast<Link *>(*unmap);
    *unmap = slab;
  } else if (was_full) {
    list_unlink(&slab->link);
    list_append(&a->depots[n].slabs, &slab->link);
  }
}

void unmap_slabs(Slab *slab) {
  while (slab) {
    Slab *next = reinterpret_cast<Slab *>(slab->link.next);
    unmap_slab(slab);
    slab = next;
  }
}

// Returns a chain of class-n objects linked through their first word.
void slab_dealloc_chain(Allocator *a, int n, void *object) {
  if (!object) return;
  Slab *unmap = nullptr;
  sys::SpinLock &lock = a->depots[n].slab_lock;
  lock.lock();
  while (object) {
    void *next = link_word(object);
    slab_dealloc_locked(a, object, &unmap);
    object = next;
  }
  lock.unlock();
  unmap_slabs(unmap);
}

// ---- magazines ----

// Returns the count objects of class n at objects.
void slab_dealloc_array(Allocator *a, int n, void *const *objects, unsigned count) {
  if (!count) return;
  Slab *unmap = nullptr;
  sys::SpinLock &lock = a->depots[n].slab_lock;
  lock.lock();
  for (unsigned i = 0; i < count; ++i) slab_dealloc_locked(a, objects[i], &unmap);
  lock.unlock();
  unmap_slabs(unmap);
}

// A magazine no list holds any more: its objects and the record itself go
// back to their slabs. Takes no depot lock.
void free_magazine(Allocator *a, int n, Magazine *m) {
  if (m == &a->empty_magazine) return;
  slab_dealloc_array(a, n, m->objects, m->count);
  link_word(m) = nullptr;
  slab_dealloc_chain(a, kMagazineClass, m);
}

// Unlinks from a depot list, oldest first, the magazines to be freed: while
// the list holds more than 31 magazines or its oldest is idle for the
// limit. They go to doomed, to be freed once the depot lock is released.
void collect_list(const Allocator *a, Link *list, uint64_t *count, uint32_t now, Link *doomed) {
  while (!list_empty(list)) {
    Magazine *oldest = reinterpret_cast<Magazine *>(list->next);
    if (*count <= kDepotListLimit && stamp_age(now, oldest->stamp) < a->idle_limit) break;
    list_unlink(&oldest->link);
    --*count;
    list_append(doomed, &oldest->link);
  }
}

// Collection of class n's depot, its lock held.
void collect_class(const Allocator *a, Depot &d, uint32_t now, Link *doomed) {
  collect_list(a, &d.full, &d.full_count, now, doomed);
  collect_list(a, &d.empty, &d.empty_count, now, doomed);
}

void free_doomed(Allocator *a, int n, Link *doomed) {
  while (!list_empty(doomed)) {
    Magazine *m = reinterpret_cast<Magazine *>(doomed->next);
    list_unlink(&m->link);
    free_magazine(a, n, m);
  }
}

// Frees a chain of magazines linked through link.next (a closed remote
// list, or what a thread keeps): for empties, n is any class, as they hold
// nothing.
void free_remote_chain(Allocator *a, int n, Magazine *m) {
  while (m) {
    Magazine *next = reinterpret_cast<Magazine *>(m->link.next);
    free_magazine(a, n, m);
    m = next;
  }
}

// Collects every class's depot, taking the depot locks in class order.
void collect_depot(Allocator *a, ThreadCache *cache) {
  for (int n = 0; n < kXMemClassCount; ++n) {
    Depot &d = a->depots[n];
    Link doomed;
    list_init(&doomed);
    const uint32_t now = current_timestamp(a, cache);
    d.lock.lock();
    collect_class(a, d, now, &doomed);
    d.lock.unlock();
    free_doomed(a, n, &doomed);
  }
}

// ---- what a thread keeps beyond its magazine pairs ----

// A magazine stack chained through link.next, the thread's alone.
inline void kept_push(Magazine **top, Magazine *m) {
  m->link.next = reinterpret_cast<Link *>(*top);
  *top = m;
}
inline Magazine *kept_pop(Magazine **top) {
  Magazine *m = *top;
  *top = reinterpret_cast<Magazine *>(m->link.next);
  m->link.next = &m->link;
  return m;
}

// Frees the magazines of a thread's kept stack that are idle for the limit;
// floor follows the oldest kept.
void trim_kept(Allocator *a, int n, Magazine **top, uint8_t *count, uint32_t now, uint32_t *floor) {
  Magazine **link = top;
  while (Magazine *m = *link) {
    if (stamp_age(now, m->stamp) > a->idle_limit) {
      *link = reinterpret_cast<Magazine *>(m->link.next);
      --*count;
      free_magazine(a, n, m);
      continue;
    }
    if (stamp_age(*floor, m->stamp) > 0) *floor = m->stamp;
    link = reinterpret_cast<Magazine **>(&m->link.next);
  }
}

// The same for one of the thread's remote lists: its magazines are popped,
// the idle ones freed and the others pushed back, oldest first.
void trim_remote(Allocator *a, int n, RemoteList &list, uint32_t now, uint32_t *floor) {
  if (!remote_waiting(list)) return;
  Magazine *kept[2 * kRemoteListLimit + 2];
  int count = 0;
  while (count < int(sizeof kept / sizeof kept[0])) {
    Magazine *m = remote_pop(list);
    if (!m) break;
    if (stamp_age(now, m->stamp) > a->idle_limit) {
      free_magazine(a, n, m);
      continue;
    }
    if (stamp_age(*floor, m->stamp) > 0) *floor = m->stamp;
    kept[count++] = m;
  }
  // A push past the limit fails only when other threads refilled the list
  // meanwhile: that magazine goes back to the slabs.
  while (count > 0) {
    Magazine *m = kept[--count];
    if (!remote_push(list, m, kRemoteListLimit + 1)) free_magazine(a, n, m);
  }
}

// The calling thread's magazines are its own: trimming takes no depot lock.
// No magazine of the thread (its pairs, what it keeps and what its remote
// lists hold) is stamped before its trim floor, so while the floor is not
// idle for the limit no magazine is and the walk is skipped; a walk sets
// the floor to the oldest stamp it leaves.
void trim_thread(Allocator *a, ThreadCache *cache, uint32_t now) {
  if (stamp_age(now, cache->trim_floor) <= a->idle_limit) return;
  uint32_t floor = now;
  for (int n = 0; n < kXMemClassCount; ++n) {
    trim_kept(a, n, &cache->kept_full[n], &cache->kept_full_count[n], now, &floor);
  }
  {
    uint8_t count = uint8_t(cache->kept_empty_count);
    trim_kept(a, kMagazineClass, &cache->kept_empty, &count, now, &floor);
    cache->kept_empty_count = count;
  }
  if (RemoteSlot *own = cache->slot) {
    for (int n = 0; n < kXMemClassCount; ++n) trim_remote(a, n, own->full[n], now, &floor);
    trim_remote(a, kMagazineClass, own->empties, now, &floor);
  }
  for (int n = 0; n < kXMemClassCount; ++n) {
    MagazinePair &pair = cache->magazines[n];
    for (Magazine **slot : {&pair.loaded, &pair.previous}) {
      Magazine *m = *slot;
      if (m == &a->empty_magazine) continue;
      if (stamp_age(now, m->stamp) > a->idle_limit) {
        if (slot == &pair.loaded) {
          set_loaded(cache, n, &a->empty_magazine);
        } else {
          *slot = &a->empty_magazine;
        }
        free_magazine(a, n, m);
      } else if (stamp_age(floor, m->stamp) > 0) {
        floor = m->stamp;
      }
    }
  }
  cache->trim_floor = floor;
}

// A magazine the thread now holds was stamped now: the floor follows when
// now lies before it (stamps read on other threads may be a little older).
inline void lower_trim_floor(ThreadCache *cache, uint32_t now) {
  if (stamp_age(cache->trim_floor, now) > 0) cache->trim_floor = now;
}

inline void *pop(Magazine *m) { return m->objects[--m->count]; }

inline void push(Magazine *m, void *object) { m->objects[m->count++] = object; }

// An empty magazine the thread no longer needs: kept by the thread while
// it keeps fewer than kKeptEmptyBeforeReturn; else back to the thread that
// sent the magazine replacing it when there is one, else kept by the
// thread while it keeps fewer than kKeptEmptyLimit, else to the depot.
void release_empty(ThreadCache *cache, int n, Magazine *spare, RemoteSlot *sender, uint32_t now) {
  Allocator *a = cache->allocator;
  spare->stamp = now;
  spare->sender = nullptr;
  // A thread that also sends full magazines away needs as many empty ones
  // as it receives full ones: while it keeps few, it keeps this one, and
  // the sender takes one of its own the next time; otherwise the two
  // would exchange each magazine over a remote list twice.
  if (cache->kept_empty_count < kKeptEmptyBeforeReturn) {
    kept_push(&cache->kept_empty, spare);
    cache->kept_empty_count++;
    return;
  }
  if (sender && remote_push(sender->empties, spare)) return;
  if (cache->kept_empty_count < kKeptEmptyLimit) {
    kept_push(&cache->kept_empty, spare);
    cache->kept_empty_count++;
    return;
  }
  Depot &d = a->depots[n];
  d.lock.lock();
  list_append(&d.empty, &spare->link);
  d.empty_count++;
  d.lock.unlock();
}

// An empty magazine for the thread: one it keeps, one sent back to it, or
// null.
Magazine *take_empty(ThreadCache *cache) {
  if (cache->kept_empty) {
    cache->kept_empty_count--;
    return kept_pop(&cache->kept_empty);
  }
  if (cache->slot && remote_waiting(cache->slot->empties)) return remote_pop(cache->slot->empties);
  return nullptr;
}

// A full magazine for the thread's allocation miss of class n that needs
// no depot lock: one it keeps, then one another thread sent; null when
// there is none. Its sender, if any, is returned through *sender.
Magazine *take_full(ThreadCache *cache, int n, RemoteSlot **sender) {
  *sender = nullptr;
  if (cache->kept_full[n]) {
    cache->kept_full_count[n]--;
    return kept_pop(&cache->kept_full[n]);
  }
  if (cache->slot && remote_waiting(cache->slot->full[n])) {
    if (Magazine *full = remote_pop(cache->slot->full[n])) {
      *sender = full->sender;
      full->sender = nullptr;
      return full;
    }
  }
  return nullptr;
}

// Both magazines of the class are empty. The slow paths are kept out of
// line, so that the inline fast paths need no registers saved.
__attribute__((noinline)) void *exchange_for_full_general(ThreadCache *cache, int n) {
  MagazinePair &pair = cache->magazines[n];
  Allocator *a = cache->allocator;
  // The stamp is read before the lock is taken, to keep the lock's hold
  // short.
  const uint32_t now = current_timestamp(a, cache);
  RemoteSlot *sender;
  Magazine *full = take_full(cache, n, &sender);
  if (!full) {
    Depot &d = a->depots[n];
    d.lock.lock();
    if (d.full_count == 0) {
      d.lock.unlock();
      // A thread that has emptied both its magazines of the class (it
      // takes more blocks than it returns) fills one from the slabs at
      // once. One with fewer takes a single object: a thread that needs a
      // few blocks more than it held keeps no magazine of fresh ones, which
      // would only add to the cache lines it touches.
      Magazine *m = pair.loaded;
      if (m == &a->empty_magazine || pair.previous == &a->empty_magazine) return slab_alloc(a, n, cache);
      slab_fill(a, n, cache, m);
      m->stamp = now;
      lower_trim_floor(cache, now);
      return pop(m);
    }
    full = reinterpret_cast<Magazine *>(d.full.prev);
    list_unlink(&full->link);
    d.full_count--;
    d.lock.unlock();
  }
  full->stamp = now;
  lower_trim_floor(cache, now);
  Magazine *spare = pair.previous;
  pair.previous = pair.loaded;
  set_loaded(cache, n, full);
  if (spare != &a->empty_magazine) release_empty(cache, n, spare, sender == cache->slot ? nullptr : sender, now);
  return pop(full);
}

// Both magazines of the class are full.
__attribute__((noinline)) void exchange_for_empty_general(ThreadCache *cache, int n, void *object) {
  MagazinePair &pair = cache->magazines[n];
  Allocator *a = cache->allocator;
  Link doomed;
  list_init(&doomed);
  const uint32_t now = current_timestamp(a, cache);
  Magazine *outgoing = pair.previous != &a->empty_magazine ? pair.previous : nullptr;
  if (outgoing) {
    // A full magazine is kept while the thread keeps fewer than
    // kKeptFullLimit of the class; beyond that, one whose newest block is
    // another live thread's goes to that thread, the rest (the thread's
    // own, and those of pages without an owner) to the depot.
    outgoing->stamp = now;
    outgoing->sender = nullptr;
    if (RemoteSlot *own = cache->slot) {
      const uint32_t tag = slab_owner_tag(slab_of(outgoing->objects[outgoing->count - 1]));
      RemoteSlot *owner = tag == cache->tag ? own : slot_of_tag(tag);
      if (cache->kept_full_count[n] < kKeptFullLimit) {
        kept_push(&cache->kept_full[n], outgoing);
        cache->kept_full_count[n]++;
        outgoing = nullptr;
      } else if (owner && owner != own) {
        outgoing->sender = own;
        if (remote_push(owner->full[n], outgoing)) {
          outgoing = nullptr;
        } else {
          outgoing->sender = nullptr;
        }
      }
    }
  }
  Magazine *fresh = take_empty(cache);
  if (outgoing || !fresh) {
    Depot &d = a->depots[n];
    d.lock.lock();
    if (!fresh && d.empty_count) {
      fresh = reinterpret_cast<Magazine *>(d.empty.prev);
      list_unlink(&fresh->link);
      d.empty_count--;
    }
    if (outgoing) {
      list_append(&d.full, &outgoing->link);
      d.full_count++;
    }
    // Only the class being exchanged is collected here; thread exit
    // collects every class.
    collect_class(a, d, now, &doomed);
    d.lock.unlock();
  }
  if (!fresh) {
    fresh = static_cast<Magazine *>(slab_alloc(a, kMagazineClass, cache));
    list_init(&fresh->link);
    fresh->count = 0;
    fresh->capacity = kMagazineCapacity;
    fresh->sender = nullptr;
  }
  fresh->stamp = now;
  lower_trim_floor(cache, now);
  pair.previous = pair.loaded;
  set_loaded(cache, n, fresh);
  trim_thread(a, cache, now);
  free_doomed(a, n, &doomed);
  push(pair.loaded, object);
}

// The common exchanges of a thread that mostly frees its own blocks, with
// the general ones' result and bookkeeping but without their registers and
// branches: a full magazine the thread keeps replaces the empty previous
// one, which the thread keeps; and a full previous magazine of the
// thread's own blocks is kept and replaced by an empty one the thread
// keeps. Everything else takes the general path, and so does the exchange
// that is due to read the clock: these make no call other than a last
// one, so that they save no registers.
__attribute__((noinline)) void *exchange_for_full(ThreadCache *cache, int n) {
  MagazinePair &pair = cache->magazines[n];
  Magazine *full = cache->kept_full[n];
  Magazine *spare = pair.previous;
  if (!full || (spare->capacity && cache->kept_empty_count >= kKeptEmptyLimit) || !cache->stamp_countdown)
      [[unlikely]]
    return exchange_for_full_general(cache, n);
  Allocator *a = cache->allocator;
  const uint32_t now = counted_timestamp(a, cache);
  cache->kept_full_count[n]--;
  kept_pop(&cache->kept_full[n]);
  full->stamp = now;
  lower_trim_floor(cache, now);
  pair.previous = pair.loaded;
  set_loaded(cache, n, full);
  if (spare->capacity) {
    spare->stamp = now;
    spare->sender = nullptr;
    kept_push(&cache->kept_empty, spare);
    cache->kept_empty_count++;
  }
  return pop(full);
}

__attribute__((noinline)) void exchange_for_empty(ThreadCache *cache, int n, void *object) {
  MagazinePair &pair = cache->magazines[n];
  Magazine *outgoing = pair.previous;
  Magazine *fresh = cache->kept_empty;
  // outgoing->count is 0 only for the allocator's empty magazine.
  if (!fresh || !outgoing->count || cache->kept_full_count[n] >= kKeptFullLimit || !cache->slot ||
      !cache->stamp_countdown) [[unlikely]]
    return exchange_for_empty_general(cache, n, object);
  Allocator *a = cache->allocator;
  const uint32_t now = counted_timestamp(a, cache);
  outgoing->stamp = now;
  outgoing->sender = nullptr;
  kept_push(&cache->kept_full[n], outgoing);
  cache->kept_full_count[n]++;
  cache->kept_empty_count--;
  kept_pop(&cache->kept_empty);
  fresh->stamp = now;
  lower_trim_floor(cache, now);
  pair.previous = pair.loaded;
  set_loaded(cache, n, fresh);
  push(fresh, object);
  // fresh, stamped now, is not idle: the trim leaves it.
  if (stamp_age(now, cache->trim_floor) > a->idle_limit) [[unlikely]]
    trim_thread(a, cache, now);
}

// The loaded magazine of the class is empty: the previous one takes its
// place when it has objects; the exchange is out of line, so that this
// step saves no registers.
inline void *magazine_alloc_(ThreadCache *cache, int n) {
  MagazinePair &pair = cache->magazines[n];
  if (Magazine *m = pair.previous; m->count) {
    pair.previous = pair.loaded;
    set_loaded(cache, n, m);
    return pop(m);
  }
  return exchange_for_full(cache, n);
}

// The loaded magazine of the class is full.
inline void magazine_dealloc_(ThreadCache *cache, int n, void *object) {
  MagazinePair &pair = cache->magazines[n];
  if (Magazine *m = pair.previous; m->count < m->capacity) {
    pair.previous = pair.loaded;
    set_loaded(cache, n, m);
    push(m, object);
    return;
  }
  exchange_for_empty(cache, n, object);
}

inline void *cache_alloc(ThreadCache *cache, int n) {
  Magazine *m = cache->magazines[n].loaded;
  if (m->count) [[likely]]
    return pop(m);
  return magazine_alloc_(cache, n);
}

inline void cache_dealloc(ThreadCache *cache, int n, void *object) {
  Magazine *m = cache->magazines[n].loaded;
  if (m->count < m->capacity) [[likely]] {
    push(m, object);
    return;
  }
  magazine_dealloc_(cache, n, object);
}

// ---- start-up and thread caches ----

void default_allocator_init() {
  static_assert(sizeof(Allocator) % alignof(Allocator) == 0);
  Allocator *a = static_cast<Allocator *>(aligned_alloc(alignof(Allocator), sizeof(Allocator)));
  if (!a) abort();
  memset(static_cast<void *>(a), 0, sizeof(Allocator));
  static const sys::ThreadKey fast_key(free_allocator_thread);
  static const sys::ThreadKey full_key(free_allocator_thread);
  if (!fast_key.valid() || !full_key.valid()) abort();
  g_fast_key = &fast_key;
  g_full_key = &full_key;
  for (Depot &d : a->depots) {
    list_init(&d.full);
    list_init(&d.empty);
    list_init(&d.slabs);
  }
  list_init(&a->threads);
  list_init(&a->empty_magazine.link);
  a->empty_magazine.count = 0;
  a->empty_magazine.capacity = 0;
  sys::Timebase timebase{1, 1};
  sys::host_timebase(&timebase);
  const StampParameters p = stamp_parameters(timebase.numer, timebase.denom);
  a->stamp_shift = p.shift;
  a->idle_limit = p.idle_limit;
  timespec coarse;
  a->coarse_clock = timebase.numer == 1 && timebase.denom == 1 && clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse) == 0;
  zone_init(&a->zone);
  g_allocator.store(a, std::memory_order_release);
}

ThreadCache *default_allocator_thread_() {
  Allocator *a = default_allocator();  // makes the slots
  if (ThreadCache *cache = static_cast<ThreadCache *>(g_full_key->get())) return cache;
  // Whole cache lines of its own, so that threads never share one.
  constexpr size_t kCacheBytes = (sizeof(ThreadCache) + 63) & ~size_t(63);
  ThreadCache *cache = static_cast<ThreadCache *>(aligned_alloc(64, kCacheBytes));
  if (!cache) abort();
  memset(cache, 0, kCacheBytes);
  cache->allocator = a;
  for (MagazinePair &pair : cache->magazines) pair.loaded = pair.previous = &a->empty_magazine;
  cache->slot = remote_slot_acquire(a);
  cache->tag = cache->slot ? cache->slot->tag.load(std::memory_order_relaxed) : 0;
  cache->logger = malloc_logger;
  if (!cache->logger) {
    g_fast_key->set(cache);
    t_fast_cache = cache;
    for (int n = 0; n < kXMemClassCount; ++n) t_loaded.by_class[n] = cache->magazines[n].loaded;
  }
  g_full_key->set(cache);
  a->threads_lock.lock();
  list_prepend(&a->threads, &cache->link);
  a->threads_lock.unlock();
  return cache;
}

void free_allocator_thread(void *value) {
  ThreadCache *cache = static_cast<ThreadCache *>(value);
  Allocator *a = cache->allocator;
  a->threads_lock.lock();
  list_unlink(&cache->link);
  a->threads_lock.unlock();
  // The thread's slab pages have no owner from now on, and its remote lists
  // take nothing more: what they hold goes back to the slabs.
  if (RemoteSlot *slot = cache->slot) {
    remote_slot_disown(slot);
    for (int n = 0; n < kXMemClassCount; ++n) {
      sys::SpinLock &lock = a->depots[n].slab_lock;
      lock.lock();
      slot->current[n] = nullptr;
      lock.unlock();
    }
    for (int n = 0; n < kXMemClassCount; ++n) free_remote_chain(a, n, remote_close(slot->full[n]));
    free_remote_chain(a, kMagazineClass, remote_close(slot->empties));
  }
  // Unlinked, the cache is this thread's alone: its magazines go back to
  // the slabs in class order, then every depot is collected.
  for (int n = 0; n < kXMemClassCount; ++n) {
    free_remote_chain(a, n, cache->kept_full[n]);
    cache->kept_full[n] = nullptr;
    cache->kept_full_count[n] = 0;
  }
  free_remote_chain(a, kMagazineClass, cache->kept_empty);
  cache->kept_empty = nullptr;
  cache->kept_empty_count = 0;
  for (int n = 0; n < kXMemClassCount; ++n) {
    MagazinePair &pair = cache->magazines[n];
    Magazine *loaded = pair.loaded, *previous = pair.previous;
    set_loaded(cache, n, &a->empty_magazine);
    pair.previous = &a->empty_magazine;
    free_magazine(a, n, loaded);
    free_magazine(a, n, previous);
  }
  collect_depot(a, cache);
  if (cache->slot) remote_slot_release(a, cache->slot);
  g_fast_key->set(nullptr);
  g_full_key->set(nullptr);
  if (t_fast_cache == cache) {
    t_fast_cache = nullptr;
    t_loaded = make_inert_loaded();
  }
  free(cache);
}

// ---- the full path: makes the cache and reports to the logger ----

void call_logger_alloc(ThreadCache *cache, void *block, size_t size) {
  cache->reported_block = block;
  cache->reported_size = size;
  cache->logger(kLogAllocate | kLogHasZone, reinterpret_cast<uintptr_t>(&cache->allocator->zone),
                size, 0, reinterpret_cast<uintptr_t>(block), 0);
  cache->reported_block = nullptr;
  cache->reported_size = 0;
}

void call_logger_free(ThreadCache *cache, void *block) {
  cache->logger(kLogDeallocate | kLogHasZone, reinterpret_cast<uintptr_t>(&cache->allocator->zone),
                reinterpret_cast<uintptr_t>(block), 0, 0, 0);
}

__attribute__((noinline)) void *mem_alloc(int n) {
  ThreadCache *cache = default_allocator_thread_();
  void *block = cache_alloc(cache, n);
  if (cache->logger) call_logger_alloc(cache, block, x_mem_class_size(n));
  return block;
}

__attribute__((noinline)) void *mem_alloc0(int n) {
  ThreadCache *cache = default_allocator_thread_();
  void *block = cache_alloc(cache, n);
  memset(block, 0, x_mem_class_size(n));
  if (cache->logger) call_logger_alloc(cache, block, x_mem_class_size(n));
  return block;
}

__attribute__((noinline)) void mem_dealloc(int n, void *block) {
  ThreadCache *cache = default_allocator_thread_();
  if (cache->logger) call_logger_free(cache, block);
  cache_dealloc(cache, n, block);
}

void mem_dealloc_chain(int n, void *first, size_t link_offset) {
  ThreadCache *cache = default_allocator_thread_();
  while (first) {
    void *next = *reinterpret_cast<void **>(static_cast<char *>(first) + link_offset);
    if (cache->logger) call_logger_free(cache, first);
    cache_dealloc(cache, n, first);
    first = next;
  }
}

}  // namespace

Allocator *default_allocator() {
  std::call_once(g_allocator_once, default_allocator_init);
  return g_allocator.load(std::memory_order_relaxed);
}

Allocator *allocator_if_made() { return g_allocator.load(std::memory_order_acquire); }

namespace {

// Before any other start-up code, so that fork handlers registered later
// may allocate (see toolkit/allocator_fork.cpp).
__attribute__((constructor(101))) void register_fork_handlers() { install_fork_handlers(); }

}  // namespace

ThreadCache *current_thread_cache() {
  if (!g_allocator.load(std::memory_order_acquire)) return nullptr;
  return static_cast<ThreadCache *>(g_full_key->get());
}

StampParameters stamp_parameters(uint32_t numer, uint32_t denom) {
  const double ticks_per_ms = 1000000.0 / (double(numer) / double(denom));
  uint32_t shift = 0;
  while (shift < 24 && std::ldexp(1.0, int(shift) + 1) <= ticks_per_ms) ++shift;
  const double limit = (ticks_per_ms / std::ldexp(1.0, int(shift))) * 1000.0 + 0.5;
  return {shift, int32_t(limit)};
}

}  // namespace x_mem

using namespace x_mem;

// Each entry point tries the loaded magazine inline and passes its own
// arguments, untouched, to one out-of-line function for everything else,
// so that the inline path saves no registers.
namespace {

// The inline path found the loaded magazine of class n empty.
__attribute__((noinline)) void *alloc_bucket_slow(int n) {
  if (ThreadCache *cache = fast_cache()) return magazine_alloc_(cache, n);
  return mem_alloc(n);
}

// The block is null, or the inline path found the loaded magazine full.
__attribute__((noinline)) void dealloc_bucket_slow(int n, void *block) {
  if (!block) return;
  if (ThreadCache *cache = fast_cache()) return magazine_dealloc_(cache, n, block);
  mem_dealloc(n, block);
}

// Sizes 1 to 200 come here when the inline path found the loaded magazine
// empty, and are not tested again.
__attribute__((noinline)) void *alloc_size_slow(size_t size) {
  if (size - 1 < kXMemMaxSmallSize) [[likely]] {
    const int n = x_mem_class_of_size(size);
    if (ThreadCache *cache = fast_cache()) return magazine_alloc_(cache, n);
    return mem_alloc(n);
  }
  if (size) return malloc(size);
  if (ThreadCache *cache = fast_cache()) return cache_alloc(cache, 0);
  return mem_alloc(0);
}

// Likewise, a non-null block of 1 to 200 bytes comes here when the loaded
// magazine was full.
__attribute__((noinline)) void dealloc_size_slow(size_t size, void *block) {
  if (!block) return;
  if (size - 1 < kXMemMaxSmallSize) [[likely]] {
    const int n = x_mem_class_of_size(size);
    if (ThreadCache *cache = fast_cache()) return magazine_dealloc_(cache, n, block);
    return mem_dealloc(n, block);
  }
  if (size) return free(block);
  if (ThreadCache *cache = fast_cache()) return cache_dealloc(cache, 0, block);
  mem_dealloc(0, block);
}

}  // namespace

// Each entry point with an inline path starts a cache line of its own, so
// that its inline path (13 to 15 instructions) lies in one line whatever
// code comes before it: where an entry point falls otherwise changes with
// every change of this file, and its speed changed with it by up to a
// tenth.
#define HELVIN_ALLOCATOR_ENTRY __attribute__((aligned(64)))

HELVIN_ALLOCATOR_ENTRY void *x_mem_alloc_bucket(int n) {
  Magazine *m = t_loaded.by_class[n];
  if (m->count) [[likely]]
    return pop(m);
  return alloc_bucket_slow(n);
}

void *x_mem_alloc0_bucket(int n) {
  if (ThreadCache *cache = fast_cache()) {
    void *block = cache_alloc(cache, n);
    return memset(block, 0, x_mem_class_size(n));
  }
  return mem_alloc0(n);
}

HELVIN_ALLOCATOR_ENTRY void x_mem_dealloc_bucket(int n, void *block) {
  if (block) [[likely]] {
    Magazine *m = t_loaded.by_class[n];
    if (m->count < m->capacity) [[likely]]
      return push(m, block);
  }
  dealloc_bucket_slow(n, block);
}

// Sizes 1 to 200 take the inline path (0 is class 0 too, out of line).
HELVIN_ALLOCATOR_ENTRY void *x_mem_alloc_size(size_t size) {
  if (size - 1 < kXMemMaxSmallSize) [[likely]] {
    Magazine *m = t_loaded.by_class[(size - 1) >> 3];
    if (m->count) [[likely]]
      return pop(m);
  }
  return alloc_size_slow(size);
}

void *x_mem_alloc0_size(size_t size) {
  if (size > kXMemMaxSmallSize) return calloc(1, size);
  return x_mem_alloc0_bucket(x_mem_class_of_size(size));
}

HELVIN_ALLOCATOR_ENTRY void x_mem_dealloc_size(size_t size, void *block) {
  if (block && size - 1 < kXMemMaxSmallSize) [[likely]] {
    Magazine *m = t_loaded.by_class[(size - 1) >> 3];
    if (m->count < m->capacity) [[likely]]
      return push(m, block);
  }
  dealloc_size_slow(size, block);
}

void x_mem_dealloc_chain(size_t size, void *first, size_t link_offset) {
  if (size > kXMemMaxSmallSize) {
    while (first) {
      void *next = *reinterpret_cast<void **>(static_cast<char *>(first) + link_offset);
      free(first);
      first = next;
    }
    return;
  }
  const int n = x_mem_class_of_size(size);
  if (ThreadCache *cache = fast_cache()) {
    while (first) {
      void *next = *reinterpret_cast<void **>(static_cast<char *>(first) + link_offset);
      cache_dealloc(cache, n, first);
      first = next;
    }
    return;
  }
  mem_dealloc_chain(n, first, link_offset);
}

void *x_malloc(size_t size) {
  if (size > SIZE_MAX - sizeof(size_t)) return nullptr;
  const size_t total = size + sizeof(size_t);
  size_t *block = static_cast<size_t *>(x_mem_alloc_size(total));
  if (!block) return nullptr;
  block[0] = total;
  return block + 1;
}

void *x_calloc(size_t count, size_t size) {
  if (size && count > (SIZE_MAX - sizeof(size_t)) / size) return nullptr;
  const size_t total = count * size + sizeof(size_t);
  size_t *block = static_cast<size_t *>(x_mem_alloc0_size(total));
  if (!block) return nullptr;
  block[0] = total;
  return block + 1;
}

void x_free(void *block) {
  if (!block) return;
  size_t *header = static_cast<size_t *>(block) - 1;
  x_mem_dealloc_size(header[0], header);
}

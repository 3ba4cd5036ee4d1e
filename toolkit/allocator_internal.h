// Records of the small-object allocator, shared by the allocator, its zone
// enumerator and their tests.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "helvin/HelvinZone.h"
#include "toolkit/allocator.h"
#include "platform/libsystem/spin_lock.h"

namespace x_mem {

inline constexpr size_t kPageSize = 4096;
inline constexpr size_t kSlabHeaderSize = 32;
inline constexpr uint32_t kSlabMagic = 0xdeafbe00u;
inline constexpr uint8_t kMagazineCapacity = 16;
// Magazines are records taken from the 192-byte class: objects of that
// class are cache-line aligned, so the magazines of different threads
// (written on every allocation and free) never share a line.
inline constexpr int kMagazineClass = 23;
inline constexpr uint64_t kDepotListLimit = 31;  // magazines kept per depot list
// Magazines kept on one remote list of a thread (see RemoteSlot).
inline constexpr int32_t kRemoteListLimit = 31;
// A thread keeps a full magazine of its own blocks, beyond its pair and
// instead of putting it in the depot, while it keeps fewer than this of the
// class; and keeps up to kKeptEmptyLimit spare empty magazines.
inline constexpr uint8_t kKeptFullLimit = 6;
inline constexpr uint32_t kKeptEmptyLimit = 31;
// A thread returns the empty magazines that replace those other threads
// sent it only while it keeps at least this many.
inline constexpr uint32_t kKeptEmptyBeforeReturn = 8;
// Threads that have a remote slot at once; later threads run without one.
inline constexpr uint32_t kRemoteSlotCount = 4096;

// A link of the allocator's circular doubly linked lists (a list is a
// sentinel link).
struct Link {
  Link *next;
  Link *prev;
};

struct RemoteSlot;

// A cache of up to 16 objects of one class, held in an array: taking or
// putting an object reads or writes only the magazine, never the object, so
// objects last written on another thread are not waited for one by one.
struct Magazine {
  Link link;
  // Whole 32-bit words: the inline paths read and write the count on every
  // allocation and free, and a byte-wide count (which each read widens)
  // made them up to a fifth slower.
  uint32_t count;
  uint32_t capacity;
  uint32_t stamp;
  // The thread that sent the magazine to another thread's remote list, to
  // which the receiver may send an empty magazine back.
  RemoteSlot *sender;
  void *objects[kMagazineCapacity];
};
static_assert(sizeof(Magazine) <= x_mem_class_size(kMagazineClass));

// The header at the start of each 4096-byte slab page.
struct Slab {
  Link link;
  void *free;
  uint16_t capacity;
  uint16_t in_use;
  uint32_t magic;
};
static_assert(sizeof(Slab) == kSlabHeaderSize);

// One class's depot and slabs. The first cache line holds the depot lock
// with everything a magazine exchange touches (the lists and their
// counts); the second holds the slab lock with the class's
// slab list, so that slab traffic of one class never contends with its
// depot exchanges. Locks are taken in class order when several are held
// (depot locks before slab locks), and no other lock is taken under a slab
// lock.
struct alignas(64) Depot {
  sys::SpinLock lock;
  Link full;
  uint64_t full_count;
  Link empty;
  uint64_t empty_count;
  alignas(64) sys::SpinLock slab_lock;
  Link slabs;
};

// The malloc-logger hook: (type flags, zone, size or block, 0, block or 0, 0).
using MallocLogger = void (*)(uint32_t type, uintptr_t arg1, uintptr_t arg2, uintptr_t arg3,
                              uintptr_t result, uint32_t hot_frames);
inline constexpr uint32_t kLogAllocate = 2;
inline constexpr uint32_t kLogDeallocate = 4;
inline constexpr uint32_t kLogHasZone = 8;

struct Allocator;

// A lock-free stack of magazines linked through link.next (link.prev is
// unused), ended by null. Any thread pushes; only the thread that owns the
// list pops, so a popped magazine cannot come back while a pop reads its
// link (no ABA). Its one word holds the newest magazine's address with the
// count of magazines on the list in the low bits (magazines are records of
// the 192-byte class, so 64-byte aligned): a push or a pop is a single
// compare-and-swap of the word, which also keeps the count within
// kRemoteListLimit. A closed list (word kRemoteListClosed, a count without
// a magazine) takes no more.
struct alignas(64) RemoteList {
  std::atomic<uintptr_t> word;
};

inline constexpr uintptr_t kRemoteCountMask = 63;
inline constexpr uintptr_t kRemoteListClosed = 1;
static_assert(kRemoteListLimit + 1 <= int32_t(kRemoteCountMask));  // a trim pushes one past the limit
static_assert(x_mem_class_size(kMagazineClass) % (kRemoteCountMask + 1) == 0);

// A thread's remote slot: the lists on which other threads put what belongs
// to it. A thread that fills a magazine with blocks of slabs another thread
// owns puts the full magazine on that thread's list of the class instead of
// in the depot; the owner takes it on its next allocation miss of the class
// and sends its spare empty magazine back to the sender's list of empties
// once it keeps kKeptEmptyBeforeReturn empties itself.
// What a thread's lists hold is trimmed with its magazines when idle.
// Slots are never freed: a thread's exit closes its lists, hands back what
// they hold and gives its slab ownership back (the tag changes); a later
// thread reopens the slot.
struct alignas(64) RemoteSlot {
  RemoteList full[kXMemClassCount];
  RemoteList empties;
  // (generation << 12) | index while a thread owns the slot; the slab owner
  // table holds the tag of each slab page's owner, and a page whose tag is
  // not its slot's current one has no owner.
  std::atomic<uint32_t> tag;
  uint32_t index;
  // The page of each class that the slot's thread takes objects from, or
  // null (each under its class's slab lock).
  Slab *current[kXMemClassCount];
  // Every slot made, newest first (written under the thread-list lock,
  // read by the zone's enumeration).
  RemoteSlot *next_slot;
  // Slots whose thread has exited (under the thread-list lock).
  RemoteSlot *next_free;
};

struct MagazinePair {
  Magazine *loaded;
  Magazine *previous;
};

// One per thread that allocates.
struct ThreadCache {
  Link link;
  Allocator *allocator;
  MagazinePair magazines[kXMemClassCount];
  MallocLogger logger;
  const void *reported_block;
  size_t reported_size;
  // Stamp requests of this thread until it next reads the clock.
  uint32_t stamp_countdown;
  // No magazine of the thread has an older stamp (see trim_thread).
  uint32_t trim_floor;
  // Full magazines of the thread's own blocks kept beyond the pairs (at
  // most kKeptFullLimit a class) and spare empty magazines (at most
  // kKeptEmptyLimit), each a stack chained through link.next.
  Magazine *kept_full[kXMemClassCount];
  uint8_t kept_full_count[kXMemClassCount];
  Magazine *kept_empty;
  uint32_t kept_empty_count;
  // The thread's remote slot and its tag, or null and 0 when every slot is
  // taken.
  RemoteSlot *slot;
  uint32_t tag;
};

// The process's allocator record; the zone header comes first so that the
// zone's address is the record's address.
struct Allocator {
  HelvinMallocZone zone;
  Depot depots[kXMemClassCount];
  // Guards the thread list and the remote slots' lists.
  alignas(64) sys::SpinLock threads_lock;
  Link threads;
  RemoteSlot *slots;
  RemoteSlot *free_slots;
  Magazine empty_magazine;
  // The allocator's cached time stamp, shared by every class and thread so
  // that a class or thread seldom exchanged stamps with the same time as
  // the rest (a relaxed atomic: exchanges on other threads read and refresh
  // it concurrently). Each thread counts down to its next clock read.
  alignas(64) std::atomic<uint32_t> stamp;
  // Read-only after start-up.
  uint32_t stamp_shift;
  int32_t idle_limit;
  // Stamps come from the system's coarse monotonic clock (see
  // read_timestamp) rather than the host clock.
  bool coarse_clock;
};
static_assert(sizeof(Depot) == 128);

// The allocator record, made on first use.
Allocator *default_allocator();
// The allocator record, or null before the first use.
Allocator *allocator_if_made();
// Makes fork() take every allocator lock around the copy of the process
// (toolkit/allocator_fork.cpp); called once at start-up.
void install_fork_handlers();
// The calling thread's cache (full slot), or null when it has none yet.
ThreadCache *current_thread_cache();

// The slab of an object: its address with the low 12 bits cleared.
inline Slab *slab_of(const void *object) {
  return reinterpret_cast<Slab *>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(kPageSize - 1));
}

// The process's malloc logger (absent on this platform unless a tool sets
// it); a thread captures it when its cache is made.
extern MallocLogger malloc_logger;

// Stamp parameters of a clock whose time base is numer/denom.
struct StampParameters {
  uint32_t shift;
  int32_t idle_limit;
};
StampParameters stamp_parameters(uint32_t numer, uint32_t denom);

}  // namespace x_mem

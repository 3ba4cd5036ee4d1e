// Address-ordered pools of fixed-size blocks: chunk bitmaps searched from
// the lowest word that may have room.

#include "toolkit/ordered_pool.h"

#include <pthread.h>

#include <bit>
#include <cstdlib>
#include <mutex>

// GCC says it builds with AddressSanitizer through __SANITIZE_ADDRESS__,
// clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define HELVIN_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELVIN_POOL_POISON 1
#endif
#endif

#if defined(HELVIN_POOL_POISON)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Bitmap words: enough for the smallest blocks (16 bytes) of one chunk.
constexpr size_t kWords = 64;

}  // namespace

// The header at the start of each chunk; the blocks follow it.
struct x_ordered_pool::Chunk {
  Chunk *prev;
  Chunk *next;
  uint32_t capacity;
  uint32_t taken;
  uint32_t first_word;  // every word before it is full
  uint32_t pad;
  // Bit i of word i / 64: block i is taken. Bits past the capacity are set.
  uint64_t used[kWords];

  char *blocks() { return reinterpret_cast<char *>(this) + kHeaderSize; }
  static constexpr size_t kHeaderSize = (sizeof(Chunk *) * 2 + 16 + kWords * 8 + 63) & ~size_t(63);
};

static_assert(sizeof(x_ordered_pool::Chunk) <= x_ordered_pool::Chunk::kHeaderSize);
static_assert((x_ordered_pool::kChunkSize - x_ordered_pool::Chunk::kHeaderSize) / 16 <= kWords * 64);

namespace {

using Chunk = x_ordered_pool::Chunk;

Chunk *new_chunk(size_t block_size) {
  void *memory = std::aligned_alloc(x_ordered_pool::kChunkSize, x_ordered_pool::kChunkSize);
  if (!memory) return nullptr;
  auto *chunk = static_cast<Chunk *>(memory);
  chunk->prev = chunk->next = nullptr;
  chunk->capacity = uint32_t((x_ordered_pool::kChunkSize - Chunk::kHeaderSize) / block_size);
  chunk->taken = 0;
  chunk->first_word = 0;
  chunk->pad = 0;
  for (size_t w = 0; w < kWords; ++w) {
    const size_t low = w * 64;
    if (low + 64 <= chunk->capacity) {
      chunk->used[w] = 0;
    } else if (low >= chunk->capacity) {
      chunk->used[w] = ~uint64_t(0);
    } else {
      chunk->used[w] = ~uint64_t(0) << (chunk->capacity - low);
    }
  }
  POOL_POISON(chunk->blocks(), x_ordered_pool::kChunkSize - Chunk::kHeaderSize);
  return chunk;
}

Chunk *chunk_of(void *block) {
  return reinterpret_cast<Chunk *>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(x_ordered_pool::kChunkSize - 1));
}

}  // namespace

// Pools join the registry with their first chunk and leave it when they
// are destroyed. Before a fork the forking thread takes the registry's lock
// and every registered pool's, so that the child gets no pool halfway
// through a change; parent and child then release them. The handlers are
// registered before any other start-up code runs: every handler registered
// later prepares before these and finishes after them, and so may take and
// give blocks in its own.
struct x_ordered_pool::Registry {
  static inline sys::SpinLock lock;
  static inline x_ordered_pool *first = nullptr;

  static void add(x_ordered_pool *pool) {
    std::lock_guard<sys::SpinLock> guard(lock);
    if (pool->registered_) return;
    pool->registered_ = true;
    pool->next_registered_ = first;
    first = pool;
  }
  static void remove(x_ordered_pool *pool) {
    std::lock_guard<sys::SpinLock> guard(lock);
    if (!pool->registered_) return;
    for (x_ordered_pool **link = &first; *link; link = &(*link)->next_registered_) {
      if (*link == pool) {
        *link = pool->next_registered_;
        break;
      }
    }
    pool->registered_ = false;
  }
  static void lock_for_fork() {
    lock.lock();
    for (x_ordered_pool *p = first; p; p = p->next_registered_) p->lock_.lock();
  }
  static void unlock_after_fork() {
    for (x_ordered_pool *p = first; p; p = p->next_registered_) p->lock_.unlock();
    lock.unlock();
  }
};

namespace {

__attribute__((constructor(101))) void register_pool_fork_handlers() {
  if (pthread_atfork(x_ordered_pool::Registry::lock_for_fork, x_ordered_pool::Registry::unlock_after_fork,
                     x_ordered_pool::Registry::unlock_after_fork) != 0)
    abort();
}

}  // namespace

x_ordered_pool::~x_ordered_pool() {
  Registry::remove(this);
  if (in_use_) return;
  while (Chunk *chunk = first_) {
    first_ = chunk->next;
    POOL_UNPOISON(chunk->blocks(), kChunkSize - Chunk::kHeaderSize);
    std::free(chunk);
  }
  first_with_room_ = nullptr;
  chunks_ = empty_chunks_ = 0;
}

void *x_ordered_pool::take_locked() {
  Chunk *chunk = first_with_room_;
  while (chunk && chunk->taken == chunk->capacity) chunk = chunk->next;
  first_with_room_ = chunk;
  if (!chunk) return nullptr;
  uint32_t w = chunk->first_word;
  while (chunk->used[w] == ~uint64_t(0)) ++w;  // a chunk with room has a free bit
  chunk->first_word = w;
  const int bit = std::countr_one(chunk->used[w]);
  chunk->used[w] |= uint64_t(1) << bit;
  if (chunk->taken++ == 0) --empty_chunks_;
  ++in_use_;
  void *block = chunk->blocks() + (size_t(w) * 64 + size_t(bit)) * block_size_;
  POOL_UNPOISON(block, block_size_);
  return block;
}

void x_ordered_pool::insert_locked(Chunk *chunk) {
  Chunk *before = nullptr;
  for (Chunk *c = first_; c && c < chunk; c = c->next) before = c;
  chunk->prev = before;
  chunk->next = before ? before->next : first_;
  if (chunk->next) chunk->next->prev = chunk;
  (before ? before->next : first_) = chunk;
  ++chunks_;
  ++empty_chunks_;
  if (!first_with_room_ || chunk < first_with_room_) first_with_room_ = chunk;
}

void *x_ordered_pool::take() {
  if (block_size_ > kMaxBlockSize) return nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(lock_);
    if (void *block = take_locked()) return block;
  }
  Chunk *chunk = new_chunk(block_size_);
  if (!chunk) return nullptr;
  Registry::add(this);
  std::lock_guard<sys::SpinLock> guard(lock_);
  insert_locked(chunk);
  return take_locked();
}

void x_ordered_pool::give(void *block) {
  if (!block) return;
  Chunk *chunk = chunk_of(block);
  const size_t index = size_t(static_cast<char *>(block) - chunk->blocks()) / block_size_;
  Chunk *drop = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(lock_);
    POOL_POISON(block, block_size_);
    const uint32_t w = uint32_t(index / 64);
    chunk->used[w] &= ~(uint64_t(1) << (index % 64));
    if (w < chunk->first_word) chunk->first_word = w;
    --in_use_;
    if (!first_with_room_ || chunk < first_with_room_) first_with_room_ = chunk;
    if (--chunk->taken == 0 && ++empty_chunks_ > 1) {
      // One empty chunk is kept, so that a count of blocks going up and
      // down across a chunk's edge does not make and free a chunk each time.
      (chunk->prev ? chunk->prev->next : first_) = chunk->next;
      if (chunk->next) chunk->next->prev = chunk->prev;
      if (first_with_room_ == chunk) first_with_room_ = chunk->next;
      --chunks_;
      --empty_chunks_;
      drop = chunk;
    }
  }
  if (drop) POOL_UNPOISON(drop->blocks(), kChunkSize - Chunk::kHeaderSize);
  std::free(drop);
}

size_t x_ordered_pool::blocks_in_use() const {
  std::lock_guard<sys::SpinLock> guard(lock_);
  return in_use_;
}

size_t x_ordered_pool::chunk_count() const {
  std::lock_guard<sys::SpinLock> guard(lock_);
  return chunks_;
}

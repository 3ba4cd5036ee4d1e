// Pools of fixed-size blocks that hand out the lowest free address first.
//
// Blocks taken one after another lie one after another, whatever order the
// blocks before them were given back in: after a tree of records is freed
// (in hash-table order, say), the records of the next tree are again laid
// out in the order they are made, and a walk over them in that order reads
// neighbouring memory. A general allocator instead reuses freed blocks in
// the order it got them back, so that the placement of new records depends
// on what the process freed before.
//
// Blocks live in 64 KiB chunks aligned to their size, kept in address
// order; a chunk that falls empty is given back to the system when another
// empty chunk is already kept. Any thread may take and give; one spin lock
// per pool guards the chunk list, and the system allocator is called only
// outside it. A fork waits until no thread is inside a pool's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/libsystem/spin_lock.h"

class x_ordered_pool {
 public:
  static constexpr size_t kChunkSize = 65536;
  // The largest block size a pool serves (blocks are rounded up to 16).
  static constexpr size_t kMaxBlockSize = 4096;

  // Constant-initialised, so that a global pool needs no start-up code.
  explicit constexpr x_ordered_pool(size_t block_size) : block_size_((block_size + 15) & ~size_t(15)) {}
  x_ordered_pool(const x_ordered_pool &) = delete;
  x_ordered_pool &operator=(const x_ordered_pool &) = delete;
  // Gives the chunks back when no block is in use; blocks still held keep
  // theirs (a pool of static storage may see its last blocks given back
  // after its destruction at exit).
  ~x_ordered_pool();

  // An uninitialised block at the lowest free address; null when the
  // system has no memory for a new chunk.
  void *take();
  // Gives a block of this pool back; null is ignored.
  void give(void *block);

  size_t block_size() const { return block_size_; }
  // Blocks taken and not given back.
  size_t blocks_in_use() const;
  // Chunks held, the kept empty one included.
  size_t chunk_count() const;

  struct Chunk;
  // The fork handlers' access to the pools that hold chunks.
  struct Registry;

 private:
  void *take_locked();
  void insert_locked(Chunk *chunk);

  mutable sys::SpinLock lock_;
  const size_t block_size_;
  Chunk *first_ = nullptr;           // chunks in address order
  Chunk *first_with_room_ = nullptr;  // every chunk before it is full
  size_t chunks_ = 0;
  size_t empty_chunks_ = 0;
  size_t in_use_ = 0;
  x_ordered_pool *next_registered_ = nullptr;  // guarded by the registry's lock
  bool registered_ = false;                    // likewise
};

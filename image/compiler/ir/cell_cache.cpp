#include "image/compiler/ir/cell_cache.h"

#include <cstring>

#include "toolkit/allocator.h"

namespace {

// The classes the compiler's cells use: 16- and 32-byte values and 48-byte
// instructions; other classes pass straight through.
constexpr int kFirstClass = 1;
constexpr int kLastClass = 5;
constexpr int kClasses = kLastClass - kFirstClass + 1;

struct Kept {
  void *chain[kClasses];  // linked through each cell's first word
  uint32_t count[kClasses];
  bool registered;  // the thread's flush is set up
  bool closed;      // the thread is exiting: cells go straight back
};

// Plain data, so that it stays usable while other thread-exit code frees
// cells after the flush.
thread_local Kept t_kept;

void flush_kept() {
  Kept &k = t_kept;
  k.closed = true;
  for (int c = 0; c < kClasses; c++) {
    void *cell = k.chain[c];
    while (cell) {
      void *next = *static_cast<void **>(cell);
      x_mem_dealloc_bucket(kFirstClass + c, cell);
      cell = next;
    }
    k.chain[c] = nullptr;
    k.count[c] = 0;
  }
}

struct Flush {
  ~Flush() { flush_kept(); }
};
thread_local Flush t_flush;

}  // namespace

void *sl_cell_alloc0(int n) {
  Kept &k = t_kept;
  const int c = n - kFirstClass;
  if (c >= 0 && c < kClasses && k.chain[c]) {
    void *cell = k.chain[c];
    k.chain[c] = *static_cast<void **>(cell);
    k.count[c]--;
    // Constant lengths for the classes the compiler uses, so that the
    // clearing is a few stores rather than a call.
    switch (n) {
      case 1:
        return memset(cell, 0, x_mem_class_size(1));
      case 3:
        return memset(cell, 0, x_mem_class_size(3));
      case 5:
        return memset(cell, 0, x_mem_class_size(5));
      default:
        return memset(cell, 0, x_mem_class_size(n));
    }
  }
  return x_mem_alloc0_bucket(n);
}

void sl_cell_free(int n, void *cell) {
  if (!cell) return;
  Kept &k = t_kept;
  const int c = n - kFirstClass;
  if (c < 0 || c >= kClasses || k.closed || k.count[c] >= kCellCacheLimit) {
    x_mem_dealloc_bucket(n, cell);
    return;
  }
  if (!k.registered) {
    // Touching the flush sets up its destructor for this thread.
    static_cast<void>(&t_flush);
    k.registered = true;
  }
  *static_cast<void **>(cell) = k.chain[c];
  k.chain[c] = cell;
  k.count[c]++;
}

// Test helper of the allocator tests: fills the calling thread's magazine
// pair and its kept full magazines of a class with blocks of its own, so
// that the full magazines it exchanges next leave the thread (to their
// owner's remote list or to the depot) instead of being kept.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/allocator.h"
#include "toolkit/allocator_internal.h"

inline void fill_kept_magazines(int n) {
  using namespace x_mem;
  std::vector<void *> own;
  for (int i = 0; i < (kKeptFullLimit + 2) * kMagazineCapacity; ++i) own.push_back(x_mem_alloc_bucket(n));
  for (void *b : own) x_mem_dealloc_bucket(n, b);
  ThreadCache *cache = current_thread_cache();
  ASSERT_EQ(cache->kept_full_count[n], kKeptFullLimit);
  ASSERT_EQ(cache->magazines[n].loaded->count + cache->magazines[n].previous->count, 2 * kMagazineCapacity);
}

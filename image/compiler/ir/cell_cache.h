// Cells of the intermediate code (instructions and values) kept for reuse on
// the thread that freed them. A compile makes and frees thousands of cells,
// pass after pass and compile after compile; handed back to the small-object
// allocator, each burst would overflow its depot and empty whole slab pages,
// which it unmaps at once, only for the next pass to map and fault them in
// again. Each thread keeps up to kCellCacheLimit cells per class instead, and
// returns them to the allocator when it exits.
#pragma once

#include <cstddef>
#include <cstdint>

// The most cells of one class a thread keeps.
inline constexpr uint32_t kCellCacheLimit = 4096;

// A zeroed cell of allocator class n (x_mem_class_of_size): a kept one or a
// new one; null when the allocator has none.
void *sl_cell_alloc0(int n);
// Gives a cell of class n back: kept while the thread holds fewer than the
// limit, else returned to the allocator.
void sl_cell_free(int n, void *cell);

// Page-aligned pixel memory: anonymous private pages counted in the image
// bytes, made read-only once filled.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "render/images/image.h"
#include "toolkit/debug_flags.h"

namespace LV::Render {
namespace {

size_t page_round(size_t size) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  if (size > SIZE_MAX - (page - 1)) return 0;
  return (size + page - 1) & ~(page - 1);
}

}  // namespace

void *aligned_malloc(size_t size, size_t *length) {
  const size_t rounded = page_round(size);
  if (rounded == 0) return nullptr;
  // Anonymous mappings take no descriptor here, so the memory tag of the
  // pages is not passed.
  void *address = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) return nullptr;
  LVRecordImageBytes(int64_t(rounded));
  if (length) *length = rounded;
  return address;
}

void aligned_free(void *address, size_t length) {
  if (!address) return;
  munmap(address, length);
  LVRecordImageBytes(-int64_t(length));
}

void aligned_protect(void *address, size_t length) {
  if (address) mprotect(address, length, PROT_READ);
}

size_t aligned_size(void *, size_t length) { return length; }

void release_aligned_pixels(void *pixels, void *info) { aligned_free(pixels, reinterpret_cast<size_t>(info)); }

}  // namespace LV::Render

#include "platform/plexa/plexa.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

// Surfaces over memfd memory mapped once, shared, for the life of the
// surface.

struct PlexaRec {
  std::atomic<int32_t> count{1};
  int fd = -1;
  void *base = nullptr;
  size_t size = 0;
  size_t width = 0, height = 0, row_bytes = 0;
  uint32_t pixel_format = 0;
  std::mutex lock;
  int32_t lock_count = 0;
  uint32_t seed = 0;
};

extern "C" {

PlexaRef PlexaCreateWithSize(uint32_t width, uint32_t height, uint32_t bytes_per_element, uint32_t pixel_format) {
  if (width == 0 || height == 0 || bytes_per_element == 0) return nullptr;
  size_t row = 0, size = 0;
  if (__builtin_mul_overflow(size_t(width), size_t(bytes_per_element), &row) || row > SIZE_MAX - 63) return nullptr;
  row = (row + 63) & ~size_t(63);
  if (__builtin_mul_overflow(row, size_t(height), &size) || size > size_t(INT64_MAX)) return nullptr;
  const int fd = memfd_create("plexa", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, off_t(size)) != 0) {
    close(fd);
    return nullptr;
  }
  void *base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto *s = new PlexaRec;
  s->fd = fd;
  s->base = base;
  s->size = size;
  s->width = width;
  s->height = height;
  s->row_bytes = row;
  s->pixel_format = pixel_format;
  return s;
}

PlexaRef PlexaRetain(PlexaRef surface) {
  if (surface != nullptr) surface->count.fetch_add(1);
  return surface;
}

void PlexaRelease(PlexaRef surface) {
  if (surface == nullptr || surface->count.fetch_sub(1) != 1) return;
  munmap(surface->base, surface->size);
  close(surface->fd);
  delete surface;
}

int32_t PlexaLock(PlexaRef surface, uint32_t, uint32_t *seed) {
  if (surface == nullptr) return -1;
  std::lock_guard<std::mutex> hold(surface->lock);
  surface->lock_count++;
  if (seed != nullptr) *seed = surface->seed;
  return 0;
}

int32_t PlexaUnlock(PlexaRef surface, uint32_t options, uint32_t *seed) {
  if (surface == nullptr) return -1;
  std::lock_guard<std::mutex> hold(surface->lock);
  if (surface->lock_count == 0) return -1;
  surface->lock_count--;
  if ((options & 1) == 0) surface->seed++;
  if (seed != nullptr) *seed = surface->seed;
  return 0;
}

void *PlexaGetBaseAddress(PlexaRef surface) { return surface != nullptr ? surface->base : nullptr; }
size_t PlexaGetBytesPerRow(PlexaRef surface) { return surface != nullptr ? surface->row_bytes : 0; }
size_t PlexaGetWidth(PlexaRef surface) { return surface != nullptr ? surface->width : 0; }
size_t PlexaGetHeight(PlexaRef surface) { return surface != nullptr ? surface->height : 0; }
uint32_t PlexaGetPixelFormat(PlexaRef surface) { return surface != nullptr ? surface->pixel_format : 0; }
int PlexaGetFileDescriptor(PlexaRef surface) { return surface != nullptr ? surface->fd : -1; }
}

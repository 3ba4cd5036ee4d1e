#ifndef HELVIN_PLATFORM_PLEXA_PLEXA_INTERNAL_H
#define HELVIN_PLATFORM_PLEXA_PLEXA_INTERNAL_H

// The surface record and the descriptor page that follows the pixels in
// the memfd, shared by the surface code and the port code.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "helvin/Boquel.h"

struct PlexaRec {
  std::atomic<int32_t> count{1};
  int fd = -1;
  void *base = nullptr;
  size_t mapped = 0;  // bytes mapped: pixels, padding, descriptor page
  size_t size = 0;    // pixel bytes: row bytes × height
  size_t width = 0, height = 0, row_bytes = 0, bytes_per_element = 0;
  uint32_t pixel_format = 0;
  uint32_t id = 0;
  bool received = false;  // mapped from a port
  uint64_t file_key = 0;
  std::mutex lock;
  int32_t lock_count = 0;
  uint32_t seed = 0;
  BQMutableDictionaryRef properties = nullptr;
};

namespace plexa {

// The page after the pixels. Every field but the use count is written by
// the process that made the surface and read once by a receiver.
struct Descriptor {
  static constexpr uint32_t kMagic = 0x504C5841;  // "PLXA"
  uint32_t magic;
  uint32_t version;
  uint32_t id;
  uint32_t width, height, bytes_per_element, row_bytes, pixel_format;
  std::atomic<int32_t> use_count;
  uint32_t properties_length;
  uint8_t properties[4096 - 40];
};
static_assert(sizeof(Descriptor) == 4096);

size_t page_size();
size_t descriptor_offset(size_t pixel_bytes);
Descriptor *descriptor(PlexaRec *s);
// Maps the whole file shared; the record takes the descriptor.
PlexaRec *map_surface(int fd, size_t file_size, bool writable);
// Enters the surface in the id table under the wanted id when it is free,
// else a new one (and a received one in the table of files).
void register_surface(PlexaRec *s, uint32_t wanted_id);
// The received surface of this process over the same file, retained.
PlexaRec *find_received(int fd);
uint64_t key_of_file(int fd);
void write_properties(PlexaRec *s);

}  // namespace plexa

#endif

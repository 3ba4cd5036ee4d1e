// The shared base of the command-stream encoder and decoder: the arena
// heap, the byte buffer, the attachments that travel beside the stream as
// message descriptors, the sticky error flag and the header flags.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/mach/mach_types.h"
#include "toolkit/heap.h"

namespace LV::Render {

// Type byte of a null object.
inline constexpr uint8_t kNullObjectByte = 0xFF;

// Releases a payload (address, info).
using ReleaseFunction = void (*)(void *address, void *info);

// Gives up a received right by its disposition: a receive right is
// destroyed, a send or send-once right or dead name loses one reference.
void deallocate_received_right(mach_port_t name, mach_msg_type_name_t disposition);

// The low count (at most 8) bytes of value at out, least significant
// first. A little-endian host stores them in one piece: a value built byte
// by byte in memory and read back whole would stall the store buffer.
inline void store_little(uint8_t *out, uint64_t value, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, count);
  } else {
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(value >> (8 * i));
  }
}

// The count (at most 8) bytes at p as a little-endian value.
inline uint64_t load_little(const uint8_t *p, size_t count) {
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, count);
  } else {
    for (size_t i = count; i-- > 0;) value = (value << 8) | p[i];
  }
  return value;
}

class Coder {
 public:
  // One out-of-line region or port that travels beside the stream.
  struct Attachment {
    enum : uint32_t { kMemory = 1, kPort = 2 };

    Attachment *next;
    uint32_t kind;
    // Memory.
    void *address;
    uint64_t size;
    ReleaseFunction release;
    void *info;
    // Port.
    mach_port_t name;
    mach_msg_type_name_t disposition;
    bool owned;  // the receiver holds a right that it must deallocate
    // Taken over by a reader; its release is no longer the coder's.
    bool taken;
  };

  // Header flag bit 0: sizes and floating-point values travel as 64 bits.
  static constexpr uint32_t kHeaderWide = 1;

  Coder(const Coder &) = delete;
  Coder &operator=(const Coder &) = delete;

  bool error() const { return error_; }
  // Marks the stream failed; every further read yields 0 or null.
  void set_error() { error_ = true; }
  uint32_t header_flags() const { return header_flags_; }
  bool wide() const { return header_flags_ & kHeaderWide; }
  x_heap *heap() const { return heap_; }
  Attachment *attachments() const { return attachments_; }
  uint32_t attachment_count() const { return attachment_count_; }

 protected:
  // A null heap gives a heap of the coder's own (4096-byte chunks).
  explicit Coder(x_heap *heap);
  ~Coder();

  x_heap *heap_;
  bool owns_heap_ = false;
  bool owns_buffer_ = false;
  bool buffer_in_heap_ = false;
  bool error_ = false;
  uint8_t *start_ = nullptr;
  uint8_t *cursor_ = nullptr;
  uint8_t *end_ = nullptr;
  Attachment *attachments_ = nullptr;
  uint32_t attachment_count_ = 0;
  uint32_t header_flags_ = 0;
};

}  // namespace LV::Render

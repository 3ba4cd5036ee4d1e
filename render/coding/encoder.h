// The command-stream writer. Values are written byte by byte,
// little-endian and unaligned, after a header of the flags word and the
// client context's id; objects travel by value after their type byte.
// Payloads of more than 4095 bytes and shared memory travel beside the
// stream as attachments; send_msg puts it all into one commit message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVAtom.h"
#include "platform/mach/mach_types.h"
#include "render/coding/coder.h"
#include "render/objects/key_path.h"

class DXColorSpace;

namespace LV {
class Context;
}

namespace LV::Render {

class Object;

// Command opcodes.
enum Opcode : uint8_t {
  kOpEnd = 0,
  kOpDeleteObject = 1,
  kOpSetObject = 2,
  kOpAddAnimation = 3,
  kOpRemoveAllAnimations = 4,
  kOpRemoveAnimation = 5,
  kOpSetLayerId = 6,
  kOpIgnoredSize1 = 7,
  kOpIgnoredSize2 = 8,
  kOpIgnoredInt32 = 9,
  kOpSetSlot = 10,
  kOpDeleteSlot = 11,
  kOpShmemIsVolatile = 12,
  kOpFlushImageQueue = 13,
  kOpImageProviderCreate = 14,
  kOpImageProviderSetImageSize = 15,
  kOpImageProviderSetSubimage = 16,
  kOpImageProviderInvalidate = 17,
};
inline constexpr uint8_t kLastOpcode = kOpImageProviderInvalidate;

// Data blocks longer than this travel as attachments (encode_data_async).
inline constexpr size_t kMaxInlineData = 4095;
// Atom encodings: one byte up to 253, then 254 and an int16 up to 316, then
// 255 and the atom's name.
inline constexpr uint32_t kLastOneByteAtom = 253;
inline constexpr uint32_t kLastNumberedAtom = 316;
inline constexpr uint8_t kAtomInt16Marker = 254;
inline constexpr uint8_t kAtomNameMarker = 255;
inline constexpr size_t kMaxAtomNameBytes = 255;

// Tags of base-library values.
enum BQTag : uint8_t {
  kBQTagNull = 0,
  kBQTagMarker = 1,
  kBQTagString = 2,
  kBQTagNumber = 3,
  kBQTagBoolean = 4,
  kBQTagData = 5,
  kBQTagArray = 6,
  kBQTagDictionary = 7,
  kBQTagColorSpace = 8,
};

// The constant marker value that travels as tag 1 (not an object).
inline const void *const kBQMarkerValue = reinterpret_cast<const void *>(uintptr_t(1));

// String encodings on the wire.
inline constexpr int32_t kWireEncodingRoman = 0;
inline constexpr int32_t kWireEncodingUTF8 = 0x08000100;
inline constexpr int32_t kWireEncodingNone = -1;
inline constexpr size_t kMaxUTF8StringBytes = 4096;

class Encoder : public Coder {
 public:
  // The stream starts in a 512-byte buffer from the heap (a null heap gives
  // a heap of the encoder's own); the header flags get bit 0.
  Encoder(x_heap *heap, uint32_t flags, LV::Context *context, uint32_t context_id);
  ~Encoder();

  LV::Context *context() const { return context_; }
  uint32_t context_id() const { return context_id_; }
  // The stream so far.
  const uint8_t *bytes() const { return start_; }
  size_t length() const { return size_t(cursor_ - start_); }
  // The length of the header (8): a stream of that length has no
  // commands.
  size_t header_length() const { return header_length_; }
  bool synchronous() const { return synchronous_; }
  void set_synchronous(bool synchronous) { synchronous_ = synchronous; }

  // Primitive values. The common case (room in the buffer) is written
  // here; growing the buffer is encoder.cpp's.
  void encode_int8(uint8_t value) {
    if (cursor_ == end_ && !reserve(1)) return;
    *cursor_++ = value;
  }
  void encode_int16(uint16_t value) { encode_little(value, 2); }
  void encode_int32(uint32_t value) { encode_little(value, 4); }
  void encode_int64(uint64_t value) { encode_little(value, 8); }
  // Sizes and ids: 64 bits (32 when the header's bit 0 is clear).
  void encode_size(uint64_t value);
  // 2D-graphics floats: a double's 8 bytes (a float's 4 with bit 0 clear).
  void encode_float(double value);
  // 32-bit float operands.
  void encode_float32(float value);
  void encode_point(DXPoint point);
  void encode_dxsize(DXSize size);
  void encode_rect(DXRect rect);
  // int8 0 for the identity, else int8 1 and the six values.
  void encode_affine_transform(const DXAffineTransform &transform);
  // Up to capacity bytes written straight into the stream: where to write
  // them (null when the buffer cannot grow), then how many were written.
  uint8_t *begin_run(size_t capacity) {
    if (size_t(end_ - cursor_) < capacity && !reserve(capacity)) return nullptr;
    return cursor_;
  }
  void end_run(size_t used) { cursor_ += used; }
  void encode_bytes(const void *bytes, size_t length) {
    if (length == 0 || (size_t(end_ - cursor_) < length && !reserve(length))) return;
    std::memcpy(cursor_, bytes, length);
    cursor_ += length;
  }

  // An int64 length and the bytes inline.
  void encode_data(const void *bytes, size_t length);
  // Up to 4095 bytes inline (release runs at once); above, the length -1
  // and the bytes as the next memory attachment, released after the send.
  void encode_data_async(const void *bytes, size_t length, ReleaseFunction release, void *info);

  void encode_atom(LVAtom atom);
  void encode_keypath(KeyPath key_path);
  void encode_color_space(DXColorSpace *space);
  // One tagged base-library value (the marker value travels as tag 1).
  void encode_bqobject(BQTypeRef value);
  // 0xFF for null, else the type byte and the kind's record.
  void encode_object(Object *object) {
    if (!object) {
      encode_int8(kNullObjectByte);
      return;
    }
    encode_object_record(object);
  }

  // Attachments, in the order they are added.
  void add_memory_attachment(void *address, uint64_t size, ReleaseFunction release, void *info);
  void add_port_attachment(mach_port_t name, mach_msg_type_name_t disposition);

  // Commands.
  void encode_delete_object(uint64_t id);
  void encode_set_object(uint64_t id, Object *object, uint32_t commit_flags);
  void encode_add_animation(uint64_t layer_id, Object *animation);
  void encode_remove_all_animations(uint64_t layer_id);
  void encode_remove_animation(uint64_t layer_id, KeyPath key_path);
  void encode_set_layer_id(uint64_t layer_id);
  void encode_set_slot(uint32_t slot, Object *object);
  void encode_delete_slot(uint32_t slot);
  void encode_shmem_is_volatile(uint64_t shmem_id);
  void encode_flush_image_queue(uint64_t layer_id);
  // The provider's creation parameters: six int32 and a float.
  void encode_image_provider_create(uint64_t provider_id, const int32_t parameters[6], float fade_duration);
  void encode_image_provider_set_image_size(uint64_t provider_id, int32_t width, int32_t height);
  void encode_image_provider_set_subimage(uint64_t provider_id, int32_t level, int32_t tile_x, int32_t tile_y,
                                          Object *image, int32_t flags, int32_t seed);
  void encode_image_provider_invalidate(uint64_t provider_id, int32_t x, int32_t y, int32_t width,
                                        int32_t height);

  // Ends the stream and sends it to the server as one commit message
  // (inline as 40002 up to 4095 bytes of message, else out of line as
  // 40003); nothing is sent for a stream without commands, nor for one that
  // lost a write for want of memory (MACH_SEND_NO_BUFFER). The Mach
  // result.
  mach_msg_return_t send_msg(mach_port_t server_port);
  // Makes room for n more bytes at once, as a stream of about that size is
  // expected (no effect when it cannot).
  void reserve_capacity(size_t n) {
    if (size_t(end_ - cursor_) < n) grow(n);
  }
  // Appends the end opcode; send_msg does it itself.
  void finish();

 private:
  // The low count bytes of value, least significant first.
  void encode_little(uint64_t value, size_t count) {
    if (size_t(end_ - cursor_) < count && !reserve(count)) return;
    store_little(cursor_, value, count);
    cursor_ += count;
  }
  void encode_object_record(Object *object);
  // Room for n more bytes; false (and the write is dropped) when the buffer
  // cannot grow.
  bool reserve(size_t n);
  void grow(size_t n);
  Attachment *new_attachment(uint32_t kind);

  LV::Context *context_;
  uint32_t context_id_;
  size_t header_length_ = 0;
  bool synchronous_ = false;
  bool finished_ = false;
  bool dropped_ = false;  // a write was lost for want of memory
  Attachment *last_attachment_ = nullptr;
};

}  // namespace LV::Render

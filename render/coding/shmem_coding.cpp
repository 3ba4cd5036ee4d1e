// The wire record of shared-memory blocks.
//
// A shareable block travels as its memory-entry port (which the receiver
// maps), its size and its offset within its first page. The other form of
// the record, the sender's task port and the block's address for the
// receiver to remap, is not offered: a block whose memory entry cannot be
// made travels as data instead, and a record that asks for a task-port
// mapping is refused.

#include <cstdlib>
#include <cstring>

#include "render/coding/commit_message.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/coding/shmem.h"

namespace LV::Render {
namespace {

constexpr uint16_t kShareBits = Shmem::kFlagShareable | Shmem::kFlagReadOnlyShareable;
constexpr uint16_t kWireFlags = 0x3F;

void deallocate_owned(const Coder::Attachment *a) {
  if (a->owned) deallocate_received_right(a->name, a->disposition);
}

}  // namespace

void Shmem::encode(Encoder &encoder) {
  uint16_t wire = flags() & kWireFlags;
  if (wire & kShareBits) {
    if (const mach_port_t entry = port()) {
      encoder.encode_int16(wire);
      encoder.add_port_attachment(entry, MACH_MSG_TYPE_COPY_SEND);
      encoder.encode_int64(size_);
      encoder.encode_int64(offset());
      return;
    }
    wire &= uint16_t(~kShareBits);
  }
  encoder.encode_int16(wire);
  // The block stays alive until its bytes are released after the send.
  ref();
  encoder.encode_data_async(data_, size_t(size_), release_object, this);
}

Ref<Shmem> Shmem::decode(Decoder &decoder) {
  const uint16_t flags = decoder.decode_int16();
  if (decoder.error()) return nullptr;
  if (flags & kFlagTaskPort) {
    decoder.set_error();
    return nullptr;
  }
  Ref<Shmem> shmem;
  if (flags & kShareBits) {
    Coder::Attachment *a = decoder.take_attachment(Coder::Attachment::kPort);
    if (!a) return nullptr;
    const uint64_t size = decoder.decode_size();
    const uint64_t offset = decoder.decode_size();
    // A memory entry arrives as a send right; any other right names no
    // memory.
    const bool send_right = !a->owned || a->disposition == MACH_MSG_TYPE_PORT_SEND;
    if (!decoder.error() && send_right) shmem = new_shmem(a->name, size_t(size), size_t(offset), a->owned, flags);
    if (!shmem) deallocate_owned(a);
  } else {
    void *data = nullptr;
    size_t length = 0;
    ReleaseFunction release = nullptr;
    void *info = nullptr;
    if (!decoder.decode_data_async(&data, &length, &release, &info)) return nullptr;
    // The decoder knows the memory it hands over: inline bytes were copied
    // into writable memory of its own; a region that came out of line is
    // read-only.
    uint16_t wrapped = flags;
    if (release == release_received_memory && (flags & kFlagBitmap)) {
      // Images over a bitmap count their uses in its header, so a bitmap
      // needs writable memory of its own.
      void *copy = nullptr;
      if (posix_memalign(&copy, 64, length) != 0) {
        release(data, info);
        decoder.set_error();
        return nullptr;
      }
      std::memcpy(copy, data, length);
      release(data, info);
      data = copy;
      release = release_aligned;
      info = nullptr;
    } else if (release == release_received_memory) {
      wrapped |= kFlagReadOnlyShareable;
    }
    shmem = wrap(data, length, wrapped, release, info, release != release_aligned);
    if (!shmem && release && data) release(data, info);
  }
  // A bitmap header written by the peer must describe pixels that lie
  // inside the block.
  if (shmem && (shmem->flags() & kFlagBitmap)) {
    const bool aligned = reinterpret_cast<uintptr_t>(shmem->data_) % alignof(ShmemBitmap) == 0;
    if (!aligned || !shmem->bitmap()->fits(size_t(shmem->size_))) shmem = nullptr;
  }
  if (!shmem) decoder.set_error();
  return shmem;
}

}  // namespace LV::Render

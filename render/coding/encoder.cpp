// The command-stream writer: buffer growth, primitive values, data blocks,
// atoms, key paths, objects and attachments.

#include "render/coding/encoder.h"

#include <cstdlib>
#include <cstring>

#include "render/objects/object.h"

namespace LV::Render {
namespace {

// The first buffer comes from the caller's heap, so a stream of up to 512 bytes needs no malloc
// for its buffer.
constexpr size_t kFirstBufferSize = 512;
constexpr size_t kMinimumGrowth = 1024;
// Two 32-bit words, the flags and the context id, written by the constructor.
constexpr uint32_t kStreamHeaderBytes = 8;

}  // namespace

Encoder::Encoder(x_heap *heap, uint32_t flags, LV::Context *context, uint32_t context_id)
    : Coder(heap), context_(context), context_id_(context_id) {
  header_flags_ = flags | kHeaderWide;
  // Without a heap, or when it has no room, the buffer stays null and grow allocates the first
  // one.
  if (heap_) {
    start_ = static_cast<uint8_t *>(x_heap_malloc(heap_, kFirstBufferSize));
    if (start_) {
      cursor_ = start_;
      end_ = start_ + kFirstBufferSize;
      owns_buffer_ = true;
      buffer_in_heap_ = true;
    }
  }
  encode_int32(header_flags_);
  encode_int32(context_id_);
  header_length_ = kStreamHeaderBytes;
}

// The attachment records live in the heap given to the constructor, so that heap must outlast the
// encoder.
Encoder::~Encoder() {
  // Payloads that went out of line are released once the message is sent
  // (or abandoned).
  for (Attachment *a = attachments_; a; a = a->next) {
    if (a->kind == Attachment::kMemory && a->release) a->release(a->address, a->info);
  }
}

void Encoder::grow(size_t n) {
  const size_t capacity = size_t(end_ - start_);
  const size_t used = length();
  // The size at least doubles, with a floor of 1024, and then doubles until n more bytes fit. From
  // 512 bytes with n = 4 it becomes 1024; from 1024 with n = 3000 it goes from 2048 to 4096, as
  // 4024 are wanted.
  size_t wanted = capacity * 2 > kMinimumGrowth ? capacity * 2 : kMinimumGrowth;
  while (wanted < capacity + n) wanted *= 2;
  uint8_t *buffer = nullptr;
  // A block from x_heap must not be passed to realloc, so the first growth copies into malloc
  // memory. Later growths can use realloc.
  if (!start_ || buffer_in_heap_) {
    buffer = static_cast<uint8_t *>(malloc(wanted));
    if (buffer && start_) std::memcpy(buffer, start_, used);
  } else {
    buffer = static_cast<uint8_t *>(realloc(start_, wanted));
  }
  // On failure the old buffer and its pointers are untouched; reserve notices by testing the room
  // again.
  if (!buffer) return;
  start_ = buffer;
  cursor_ = buffer + used;
  end_ = buffer + wanted;
  owns_buffer_ = true;
  buffer_in_heap_ = false;
}

bool Encoder::reserve(size_t n) {
  if (size_t(end_ - cursor_) >= n) return true;
  grow(n);
  if (size_t(end_ - cursor_) >= n) return true;
  // This records that bytes are missing from the stream, as the write that asked for the room
  // cannot be made.
  dropped_ = true;
  return false;
}

void Encoder::encode_size(uint64_t value) {
  if (wide()) {
    encode_int64(value);
  } else {
    // The narrow form keeps only the low 32 bits of the value.
    encode_int32(uint32_t(value));
  }
}

void Encoder::encode_float(double value) {
  if (wide()) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    encode_int64(bits);
  } else {
    encode_float32(float(value));
  }
}

void Encoder::encode_float32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  encode_int32(bits);
}

void Encoder::encode_point(DXPoint point) {
  encode_float(point.x);
  encode_float(point.y);
}

void Encoder::encode_dxsize(DXSize size) {
  encode_float(size.width);
  encode_float(size.height);
}

void Encoder::encode_rect(DXRect rect) {
  encode_point(rect.origin);
  encode_dxsize(rect.size);
}

void Encoder::encode_affine_transform(const DXAffineTransform &m) {
  // The identity costs one byte where the full form takes 49 in a wide stream: the kind and six
  // 8-byte numbers. The comparison is exact, so a matrix that is merely close is written out, and
  // so is one with a NaN.
  const bool identity = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == 0 && m.ty == 0;
  if (identity) {
    encode_int8(0);
    return;
  }
  encode_int8(1);
  for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) encode_float(v);
}

void Encoder::encode_data(const void *bytes, size_t length) {
  // The length takes 8 bytes even in a narrow stream, because decode_data and decode_data_async
  // read it with decode_int64.
  encode_int64(length);
  encode_bytes(bytes, length);
}

// Takes over the bytes in either case. A short block is copied into the stream and released before
// the return, so the caller must not touch it afterwards; a long one stays alive until the
// destructor releases it.
void Encoder::encode_data_async(const void *bytes, size_t length, ReleaseFunction release, void *info) {
  if (length <= kMaxInlineData) {
    encode_data(bytes, length);
    if (release) release(const_cast<void *>(bytes), info);
    return;
  }
  // This mark and the attachment have to be added together, since the reader pairs them by order
  // alone.
  encode_int64(~uint64_t(0));
  add_memory_attachment(const_cast<void *>(bytes), length, release, info);
}

Coder::Attachment *Encoder::new_attachment(uint32_t kind) {
  // Zeroed memory leaves next null, which ends the list, and the fields that the caller does not
  // set empty.
  auto *a = heap_ ? static_cast<Attachment *>(x_heap_calloc(heap_, sizeof(Attachment))) : nullptr;
  if (!a) {
    set_error();
    return nullptr;
  }
  a->kind = kind;
  // Records are added at the tail because the reader takes them in the order in which they were
  // encoded.
  if (last_attachment_) {
    last_attachment_->next = a;
  } else {
    attachments_ = a;
  }
  last_attachment_ = a;
  ++attachment_count_;
  return a;
}

void Encoder::add_memory_attachment(void *address, uint64_t size, ReleaseFunction release, void *info) {
  Attachment *a = new_attachment(Attachment::kMemory);
  if (!a) {
    // Ownership came with the call, so a block that cannot be queued is released at once.
    if (release) release(address, info);
    return;
  }
  a->address = address;
  a->size = size;
  a->release = release;
  a->info = info;
}

void Encoder::add_port_attachment(mach_port_t name, mach_msg_type_name_t disposition) {
  Attachment *a = new_attachment(Attachment::kPort);
  if (!a) return;
  a->name = name;
  a->disposition = disposition;
}

void Encoder::encode_object_record(Object *object) {
  // The type byte comes first because decode_object_record uses it to choose the reader. The
  // object must not be null here.
  encode_int8(object->type());
  object->encode(*this);
}

void Encoder::finish() {
  // The guard lets finish be called again without writing a second end mark.
  if (finished_) return;
  encode_int8(kOpEnd);
  finished_ = true;
}

// Commands.

void Encoder::encode_delete_object(uint64_t id) {
  encode_int8(kOpDeleteObject);
  encode_size(id);
}

// The flags follow the object, whose length varies, so a reader has to consume the object whole
// before it can reach them.
void Encoder::encode_set_object(uint64_t id, Object *object, uint32_t commit_flags) {
  encode_int8(kOpSetObject);
  encode_size(id);
  encode_object(object);
  encode_int32(commit_flags);
}

void Encoder::encode_add_animation(uint64_t layer_id, Object *animation) {
  encode_int8(kOpAddAnimation);
  encode_size(layer_id);
  encode_object(animation);
}

void Encoder::encode_remove_all_animations(uint64_t layer_id) {
  encode_int8(kOpRemoveAllAnimations);
  encode_size(layer_id);
}

void Encoder::encode_remove_animation(uint64_t layer_id, KeyPath key_path) {
  encode_int8(kOpRemoveAnimation);
  encode_size(layer_id);
  encode_keypath(key_path);
}

void Encoder::encode_set_layer_id(uint64_t layer_id) {
  encode_int8(kOpSetLayerId);
  encode_size(layer_id);
}

void Encoder::encode_set_slot(uint32_t slot, Object *object) {
  encode_int8(kOpSetSlot);
  // Slots are 32 bits in both stream widths, unlike the object and layer ids, which go through
  // encode_size.
  encode_int32(slot);
  encode_object(object);
}

void Encoder::encode_delete_slot(uint32_t slot) {
  encode_int8(kOpDeleteSlot);
  encode_int32(slot);
}

void Encoder::encode_shmem_is_volatile(uint64_t shmem_id) {
  encode_int8(kOpShmemIsVolatile);
  encode_size(shmem_id);
}

void Encoder::encode_flush_image_queue(uint64_t layer_id) {
  encode_int8(kOpFlushImageQueue);
  encode_size(layer_id);
}

void Encoder::encode_image_provider_create(uint64_t provider_id, const int32_t parameters[6], float fade_duration) {
  encode_int8(kOpImageProviderCreate);
  encode_size(provider_id);
  // The array bound in the signature is not enforced by the language, so the caller must supply at
  // least six values. The casts keep the bits: -1 travels as 0xFFFFFFFF.
  for (int i = 0; i < 6; ++i) encode_int32(uint32_t(parameters[i]));
  encode_float32(fade_duration);
}

void Encoder::encode_image_provider_set_image_size(uint64_t provider_id, int32_t width, int32_t height) {
  encode_int8(kOpImageProviderSetImageSize);
  encode_size(provider_id);
  encode_int32(uint32_t(width));
  encode_int32(uint32_t(height));
}

void Encoder::encode_image_provider_set_subimage(uint64_t provider_id, int32_t level, int32_t tile_x,
                                                 int32_t tile_y, Object *image, int32_t flags, int32_t seed) {
  // Level and tile position come before the image, flags and seed after it. The fields carry no
  // names or tags, so a change of order here has to be matched by the reader.
  encode_int8(kOpImageProviderSetSubimage);
  encode_size(provider_id);
  encode_int32(uint32_t(level));
  encode_int32(uint32_t(tile_x));
  encode_int32(uint32_t(tile_y));
  encode_object(image);
  encode_int32(uint32_t(flags));
  encode_int32(uint32_t(seed));
}

void Encoder::encode_image_provider_invalidate(uint64_t provider_id, int32_t x, int32_t y, int32_t width,
                                               int32_t height) {
  encode_int8(kOpImageProviderInvalidate);
  encode_size(provider_id);
  for (int32_t v : {x, y, width, height}) encode_int32(uint32_t(v));
}

}  // namespace LV::Render

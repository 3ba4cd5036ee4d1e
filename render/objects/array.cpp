// Render arrays: sized records, their wire record and printing.

#include "render/objects/array.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "toolkit/allocator.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

// Allocates an array's header and elements as one block, and frees, encodes, decodes and prints
// it. The values flag decides throughout whether an element is a plain number or an object
// pointer, so it goes on the wire before the elements. Each non-null object slot stands for one
// reference, which the destructor releases. new_array takes those references itself or, when
// reference is false, leaves the caller to supply them.
Ref<Array> Array::new_array(uint32_t count, const void *const *elements, bool reference, uint16_t flags) {
  void *block = x_mem_alloc_size(record_size(count));
  if (!block) return nullptr;
  auto *array = new (block) Array(count, flags);
  uint64_t *values = array->values();
  if (!elements) {
    std::memset(values, 0, size_t(count) * sizeof(uint64_t));
  } else {
    for (uint32_t i = 0; i < count; ++i) values[i] = uint64_t(reinterpret_cast<uintptr_t>(elements[i]));
    if (reference && !(flags & kFlagValues)) {
      for (uint32_t i = 0; i < count; ++i) {
        if (Object *object = array->objects()[i]) object->ref();
      }
    }
  }
  return Ref<Array>::adopt(array);
}

Array::~Array() {
  // Plain values must not be followed as pointers.
  if (holds_values()) return;
  for (uint32_t i = 0; i < count_; ++i) {
    if (Object *object = objects()[i]) object->unref();
  }
}

void Array::finalize() {
  // The size is worked out first, since count_ may not be read once the destructor has run. Three
  // elements give sizeof(Array) + 24 bytes.
  const size_t bytes = record_size(count_);
  this->~Array();
  x_mem_dealloc_size(bytes, this);
}

void Array::operator delete(void *) noexcept {
  // Only finalize frees an array; reaching here is a fault of the caller.
  std::abort();
}

void Array::encode(Encoder &encoder) {
  encoder.encode_int16(flags());
  encoder.encode_int32(count_);
  if (holds_values()) {
    for (uint32_t i = 0; i < count_; ++i) encoder.encode_int64(values()[i]);
  } else {
    for (uint32_t i = 0; i < count_; ++i) encoder.encode_object(objects()[i]);
  }
}

Ref<Array> Array::decode(Decoder &decoder) {
  const uint16_t flags = decoder.decode_int16();
  const uint32_t count = decoder.decode_int32();
  const bool values = flags & kFlagValues;
  // Each element takes at least one byte (an object's type byte), or its
  // size for plain values.
  if (!decoder.check_count(count, values ? (decoder.wide() ? 8 : 4) : 1)) return nullptr;
  // Zero-filled, so that slots not yet read are null if the destructor walks the array after a
  // failed read.
  Ref<Array> array = new_array(count, nullptr, false, flags);
  if (!array) {
    decoder.set_error();
    return nullptr;
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count && !decoder.error(); ++i) {
    if (values) {
      array->values()[i] = decoder.decode_size();
      continue;
    }
    // Noted before the read, so that a null result can be told apart: a changed number means a
    // dropped record.
    const uint64_t dropped = decoder.dropped_records();
    Ref<Object> element = decoder.decode_object();
    if (!element) {
      // An element whose record was read whole but dropped is left out;
      // a null element or a failed read fails the stream.
      if (!decoder.error() && decoder.dropped_records() != dropped) continue;
      decoder.set_error();
      break;
    }
    // kept falls behind i after a drop: from A, a dropped record and C, slots 0 and 1 get A and C,
    // and slot 2 stays null.
    array->objects()[kept++] = element.leak();
  }
  if (!values && kept != count && !decoder.error()) {
    // The count is fixed at allocation, so a shorter array must be a new one. It takes its own
    // references because the old array releases its on return.
    Ref<Array> shorter = new_array(kept, reinterpret_cast<const void *const *>(array->objects()), true, flags);
    if (!shorter) decoder.set_error();
    return shorter;
  }
  return array;
}

void Array::foreach_shmem(ShmemFunction function, void *info) {
  if (holds_values()) return;
  for (uint32_t i = 0; i < count_; ++i) {
    if (Object *object = objects()[i]) object->foreach_shmem(function, info);
  }
}

void Array::show(int indent, uint32_t flags) const {
  x_log("(array");
  for (uint32_t i = 0; i < count_; ++i) {
    show_newline(indent + 1);
    if (holds_values()) {
      x_log("%p", reinterpret_cast<void *>(uintptr_t(values()[i])));
    } else {
      show_object(objects()[i], indent + 1, flags);
    }
  }
  x_log(")");
}

}  // namespace LV::Render

// The command-stream reader. Its input comes from another process, so every
// read is checked against the bytes that remain and every count on the wire
// against what those bytes can hold; nesting is capped; the error flag is
// sticky: after the first failure every read yields 0 or null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVAtom.h"
#include "platform/mach/mach_types.h"
#include "platform/runtime/ref.h"
#include "render/coding/coder.h"
#include "render/objects/object.h"
#include "render/objects/key_path.h"

class DXColorSpace;

namespace LV::Render {

class Context;

// Objects and base-library values nest at most this deep.
inline constexpr int kMaxDecodeDepth = 64;
// Atoms that peers' names may add to this process's atom table, over the
// life of the process; names beyond it that have no atom yet fail.
inline constexpr uint32_t kMaxPeerAtoms = 8192;

class Decoder : public Coder {
 public:
  // Reads the header of the stream (size bytes at data) and finds the
  // target context registered for the receiving port with the stream's
  // context id, referenced, and starts its commit; without one the decoder
  // is failed. The attachments (count records, in message order) become the
  // decoder's; those not taken are released by the destructor.
  Decoder(x_heap *heap, mach_port_t receiving_port, const void *data, size_t size, Attachment *attachments,
          size_t count);
  // Ends the context's commit and releases what was not taken.
  ~Decoder();

  Context *context() const { return context_; }
  uint32_t context_id() const { return context_id_; }
  size_t remaining() const { return size_t(end_ - cursor_); }
  bool at_end() const { return cursor_ == end_; }

  // Primitive values; past the end they yield 0 and fail the stream.
  uint8_t decode_int8();
  uint16_t decode_int16();
  uint32_t decode_int32();
  uint64_t decode_int64();
  uint64_t decode_size();
  double decode_float();
  float decode_float32();
  DXPoint decode_point();
  DXSize decode_dxsize();
  DXRect decode_rect();
  DXAffineTransform decode_affine_transform();
  // Copies length bytes; zero-fills and fails when fewer remain.
  bool decode_bytes(void *out, size_t length);

  // Whether count items of at least unit bytes each can still follow;
  // fails the stream when not.
  bool check_count(uint64_t count, size_t unit);

  // A data block into the buffer of the given capacity, or into a new
  // malloc'd block (which the caller frees) when it is larger or arrived as
  // an attachment that can be handed over. Null for an empty block or on
  // error; *length gets the byte count.
  void *decode_data(void *buffer, size_t capacity, size_t *length);
  // A data block handed over with its release function: an attachment as
  // it came, inline bytes copied into an aligned block. False on error.
  // An empty block gives true with a null address.
  bool decode_data_async(void **data, size_t *length, ReleaseFunction *release, void **info);

  LVAtom decode_atom();
  // The empty key path after an error.
  KeyPath decode_keypath();
  Ref<DXColorSpace> decode_color_space();
  // A new reference to a base-library value (kBQMarkerValue for tag 1,
  // which is not an object), or null. Release it with release_bqobject.
  BQTypeRef decode_bqobject();
  // Null after an error and for 0xFF; a type other than the expected one
  // (-1 = any) fails the stream. A null object, the commonest field of a
  // record, is read here.
  Ref<Object> decode_object(int expected = -1) {
    if (!error_ && cursor_ != end_ && *cursor_ == kNullObjectByte) {
      ++cursor_;
      return nullptr;
    }
    return decode_object_record(expected);
  }

  // The next attachment not yet taken, which must be of the kind; null and
  // a failed stream otherwise. The caller owns what it holds.
  Attachment *take_attachment(uint32_t kind);

  // Called by a kind's reader that has read its record whole but found
  // values it cannot run with (reason says which, a static text): the
  // record is dropped and decode_object gives null without failing the
  // stream. A record dropped inside an animation drops that animation with
  // it; the outermost dropped record is logged once.
  void drop(const char *reason) {
    if (!drop_reason_) drop_reason_ = reason;
  }

  // Records dropped so far at the outermost level (a container that finds
  // the count raised by an element's read leaves the element out).
  uint64_t dropped_records() const { return dropped_records_; }

  // Depth accounting of nested values; false (and a failed stream) when
  // the cap is reached.
  bool enter_nesting();
  void leave_nesting() { --depth_; }

 private:
  Ref<Object> decode_object_record(int expected);
  const uint8_t *read(size_t length);

  Context *context_ = nullptr;
  uint32_t context_id_ = 0;
  Attachment *next_attachment_ = nullptr;
  int depth_ = 0;
  const char *drop_reason_ = nullptr;  // of the record being read
  uint8_t reading_type_ = 0xFF;        // the type of that record; 0xFF none
  uint64_t dropped_records_ = 0;
};

// Releases a value of decode_bqobject (null and the marker are ignored).
void release_bqobject(BQTypeRef value);

// Frees a block that decode_data_async copied into aligned memory.
void release_aligned(void *address, void *info);

}  // namespace LV::Render

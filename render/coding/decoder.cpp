// The command-stream reader: header and context, primitive values, data
// blocks, attachments and objects.

#include "render/coding/decoder.h"

#include <cstdlib>
#include <cstring>

#include "render/animation/animation.h"
#include "render/animation/basic_animation.h"
#include "render/animation/function.h"
#include "render/animation/group_animation.h"
#include "render/animation/interpolator.h"
#include "render/animation/keyframe_animation.h"
#include "render/animation/match_move_animation.h"
#include "render/animation/transition.h"
#include "render/animation/transition_animation.h"
#include "render/coding/encoder.h"
#include "render/coding/shmem.h"
#include "render/context/context.h"
#include "render/images/image.h"
#include "render/layers/emitter_cell.h"
#include "render/layers/emitter_layer.h"
#include "render/layers/gradient_layer.h"
#include "render/images/image_queue.h"
#include "render/images/pixel_buffer.h"
#include "render/images/surface.h"
#include "render/layers/layer.h"
#include "render/layers/layer_host.h"
#include "render/layers/replicator_layer.h"
#include "render/layers/shape_layer.h"
#include "render/objects/array.h"
#include "render/objects/bq_object.h"
#include "render/objects/filter.h"
#include "render/objects/path.h"
#include "render/objects/pattern.h"
#include "render/objects/proxy.h"
#include "render/objects/vector.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// Inline blocks made by decode_data_async start on this boundary and take up a multiple of it. It
// must stay a power of two: posix_memalign requires that, and so does the rounding mask.
constexpr size_t kAlignedDataAlignment = 64;

void release_free(void *address, void *) { free(address); }

}  // namespace

// Memory from posix_memalign goes back through plain free, which is why decode_data may hand a
// block with this release function to a caller that will call free on it.
void release_aligned(void *address, void *) { free(address); }

Decoder::Decoder(x_heap *heap, mach_port_t receiving_port, const void *data, size_t size, Attachment *attachments,
                 size_t count)
    : Coder(heap) {
  start_ = static_cast<uint8_t *>(const_cast<void *>(data));
  cursor_ = start_;
  // A null start gives an empty range whatever size says, so the first header read fails the
  // stream.
  end_ = start_ ? start_ + size : start_;
  // The list is linked before the first read, so the destructor can release the attachments even
  // when the header is short or names no context.
  for (size_t i = 0; i < count; ++i) {
    attachments[i].next = i + 1 < count ? &attachments[i + 1] : nullptr;
    attachments[i].taken = false;
  }
  attachments_ = count ? attachments : nullptr;
  attachment_count_ = uint32_t(count);
  next_attachment_ = attachments_;

  // Flags come first and the context id second, both 32 bits wide, as the Encoder constructor
  // writes them.
  header_flags_ = decode_int32();
  context_id_ = decode_int32();
  if (error_) return;
  Ref<Context> context = Context::context_by_server_port(receiving_port, context_id_);
  if (!context) {
    set_error();
    return;
  }
  // The reference held by the local moves into context_ and is given back by unref in the
  // destructor. Both failure exits lie above, so a non-null context_ also means that a commit was
  // begun and has to be ended.
  context_ = context.leak();
  context_->will_commit();
  context_->change_flags(Context::kFlagCommitting, 0);
}

Decoder::~Decoder() {
  // This also runs for a stream that failed part-way, so a commit that was started is ended in
  // either case. The unref comes last because the calls before it still use the context.
  if (context_) {
    context_->change_flags(0, Context::kFlagCommitting);
    context_->did_commit(true);
    context_->unref();
  }
  for (Attachment *a = attachments_; a; a = a->next) {
    // A taken attachment belongs to whoever took it; releasing it here as well would free it
    // twice.
    if (a->taken) continue;
    if (a->kind == Attachment::kMemory) {
      if (a->release) a->release(a->address, a->info);
    } else if (a->kind == Attachment::kPort && a->owned) {
      deallocate_received_right(a->name, a->disposition);
    }
  }
}

const uint8_t *Decoder::read(size_t length) {
  if (error_) return nullptr;
  // Comparing with the bytes that remain, instead of adding length to cursor_, keeps a huge length
  // from wrapping the pointer. A failed read leaves the cursor where it was.
  if (remaining() < length) {
    set_error();
    return nullptr;
  }
  const uint8_t *p = cursor_;
  cursor_ += length;
  return p;
}

bool Decoder::decode_bytes(void *out, size_t length) {
  const uint8_t *p = read(length);
  if (!p) {
    if (length) std::memset(out, 0, length);
    return false;
  }
  if (length) std::memcpy(out, p, length);
  return true;
}

uint8_t Decoder::decode_int8() {
  const uint8_t *p = read(1);
  return p ? p[0] : 0;
}

uint16_t Decoder::decode_int16() {
  const uint8_t *p = read(2);
  // The low byte comes first: bytes 34 12 (hex) give 0x1234.
  return p ? uint16_t(load_little(p, 2)) : 0;
}

uint32_t Decoder::decode_int32() {
  const uint8_t *p = read(4);
  if (!p) return 0;
  return uint32_t(load_little(p, 4));
}

uint64_t Decoder::decode_int64() {
  const uint8_t *p = read(8);
  if (!p) return 0;
  return load_little(p, 8);
}

// The width follows the stream's header, so sizes and ids take 8 bytes in a wide stream and 4 in a
// narrow one. Counts and block lengths use decode_int64 directly and do not vary.
uint64_t Decoder::decode_size() { return wide() ? decode_int64() : decode_int32(); }

double Decoder::decode_float() {
  if (!wide()) return decode_float32();
  const uint64_t bits = decode_int64();
  double v;
  // The bit pattern is copied, not converted, so NaNs and signed zeros come through a wide stream
  // unchanged.
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

float Decoder::decode_float32() {
  const uint32_t bits = decode_int32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

DXPoint Decoder::decode_point() {
  const double x = decode_float();
  const double y = decode_float();
  return DXPoint{x, y};
}

DXSize Decoder::decode_dxsize() {
  const double width = decode_float();
  const double height = decode_float();
  return DXSize{width, height};
}

DXRect Decoder::decode_rect() {
  const DXPoint origin = decode_point();
  const DXSize size = decode_dxsize();
  return DXRect{origin, size};
}

DXAffineTransform Decoder::decode_affine_transform() {
  // The identity is what a caller gets for kind 0, for an unknown kind and for a missing kind
  // byte, which reads as 0. If the stream ends among the six numbers, those not read become 0.
  DXAffineTransform m = {1, 0, 0, 1, 0, 0};
  const uint8_t kind = decode_int8();
  if (kind == 0) return m;
  if (kind != 1) {
    set_error();
    return m;
  }
  m.a = decode_float();
  m.b = decode_float();
  m.c = decode_float();
  m.d = decode_float();
  m.tx = decode_float();
  m.ty = decode_float();
  return m;
}

bool Decoder::check_count(uint64_t count, size_t unit) {
  if (error_) return false;
  if (unit == 0) unit = 1;
  // Dividing avoids the overflow that count * unit could have. With 10 bytes left and a unit of 4,
  // 10 / 4 is 2, so a count of 2 passes and 3 fails. Callers rely on this before they allocate or
  // loop on a count from the wire.
  if (count > remaining() / unit) {
    set_error();
    return false;
  }
  return true;
}

bool Decoder::enter_nesting() {
  if (error_) return false;
  // With a cap of 64, the 64th level is entered and the 65th fails. Call leave_nesting only after
  // a true result, or the depth drifts.
  if (depth_ >= kMaxDecodeDepth) {
    set_error();
    return false;
  }
  ++depth_;
  return true;
}

Coder::Attachment *Decoder::take_attachment(uint32_t kind) {
  if (error_) return nullptr;
  Attachment *a = next_attachment_;
  // Attachments are matched purely by order: there is no search for one of the right kind, so
  // values must be read in the order in which they were written. On a mismatch the attachment
  // stays untaken and the destructor releases it.
  if (!a || a->kind != kind) {
    set_error();
    return nullptr;
  }
  next_attachment_ = a->next;
  a->taken = true;
  return a;
}

void *Decoder::decode_data(void *buffer, size_t capacity, size_t *length) {
  *length = 0;
  const uint64_t n = decode_int64();
  if (error_ || n == 0) return nullptr;
  // An all-ones length says that the bytes travel as the next memory attachment; encode_data_async
  // writes the same mark.
  if (n == ~uint64_t(0)) {
    Attachment *a = take_attachment(Attachment::kMemory);
    if (!a) return nullptr;
    // The caller will call free on the result, so only blocks whose release function does just
    // that can be handed over. Others are copied and then released here.
    if (a->release == release_free || a->release == release_aligned) {
      *length = size_t(a->size);
      return a->address;
    }
    // An empty attachment still asks for 1 byte, because malloc(0) may return null and would look
    // like a failure.
    void *copy = a->size <= capacity && buffer ? buffer : malloc(size_t(a->size) ? size_t(a->size) : 1);
    if (!copy) {
      a->taken = false;  // released by the destructor
      set_error();
      return nullptr;
    }
    std::memcpy(copy, a->address, size_t(a->size));
    *length = size_t(a->size);
    // The attachment is marked taken, so the destructor will skip it and this is its one release.
    if (a->release) a->release(a->address, a->info);
    return copy;
  }
  if (!check_count(n, 1)) return nullptr;
  // A caller must compare the result with its own buffer before freeing. With a capacity of 256, a
  // block of 200 bytes lands in the buffer and one of 300 in a new allocation.
  void *out = n <= capacity && buffer ? buffer : malloc(size_t(n));
  if (!out) {
    set_error();
    return nullptr;
  }
  decode_bytes(out, size_t(n));
  *length = size_t(n);
  return out;
}

bool Decoder::decode_data_async(void **data, size_t *length, ReleaseFunction *release, void **info) {
  *data = nullptr;
  *length = 0;
  *release = nullptr;
  *info = nullptr;
  const uint64_t n = decode_int64();
  if (error_) return false;
  if (n == 0) return true;
  if (n == ~uint64_t(0)) {
    Attachment *a = take_attachment(Attachment::kMemory);
    if (!a) return false;
    *data = a->address;
    *length = size_t(a->size);
    *release = a->release;
    *info = a->info;
    return true;
  }
  if (!check_count(n, 1)) return false;
  // For 100 bytes this is (100 + 63) & ~63 = 128, while *length still reports 100. The sum cannot
  // wrap, since check_count has bounded n by the bytes that remain.
  const size_t rounded = (size_t(n) + kAlignedDataAlignment - 1) & ~(kAlignedDataAlignment - 1);
  void *block = nullptr;
  if (posix_memalign(&block, kAlignedDataAlignment, rounded) != 0) {
    set_error();
    return false;
  }
  decode_bytes(block, size_t(n));
  *data = block;
  *length = size_t(n);
  *release = release_aligned;
  return true;
}

Ref<Object> Decoder::decode_object_record(int expected) {
  if (error_) return nullptr;
  const uint8_t type = decode_int8();
  // Null is accepted whatever type is expected, so a caller that needs an object must test the
  // result.
  if (error_ || type == kNullObjectByte) return nullptr;
  if (expected >= 0 && type != expected) {
    set_error();
    return nullptr;
  }
  if (!enter_nesting()) return nullptr;
  // Readers call back into this method for nested objects, so the outer record's drop state is
  // kept on the stack and restored afterwards. Without that, a nested drop would be taken for one
  // of the outer record.
  const char *const outer_reason = drop_reason_;
  const uint8_t outer_type = reading_type_;
  drop_reason_ = nullptr;
  reading_type_ = type;
  Ref<Object> object;
  switch (type) {
    case kTypeArray:
      object = Array::decode(*this);
      break;
    case kTypeBasicAnimation:
      object = BasicAnimation::decode(*this);
      break;
    case kTypeFilter:
      object = Filter::decode(*this);
      break;
    case kTypeFunction:
      object = Function::decode(*this);
      break;
    case kTypeGradient:
      object = GradientLayer::decode(*this);
      break;
    case kTypeInterpolator:
      object = Interpolator::decode(*this);
      break;
    case kTypeKeyframeAnimation:
      object = KeyframeAnimation::decode(*this);
      break;
    case kTypeGroupAnimation:
      object = GroupAnimation::decode(*this);
      break;
    case kTypeMatchMoveAnimation:
      object = MatchMoveAnimation::decode(*this);
      break;
    case kTypeTransition:
      object = Transition::decode(*this);
      break;
    case kTypeTransitionAnimation:
      object = TransitionAnimation::decode(*this);
      break;
    case kTypeTiming:
      object = Timing::decode(*this);
      break;
    case kTypePath:
      object = Path::decode(*this);
      break;
    case kTypePattern:
      object = Pattern::decode(*this);
      break;
    case kTypeBQObject:
      object = BQObject::decode(*this);
      break;
    case kTypeImage:
      object = Image::decode(*this);
      break;
    case kTypeImageQueue:
      object = ImageQueue::decode(*this);
      break;
    case kTypeLayer:
      object = Layer::decode(*this);
      break;
    case kTypeLayerHost:
      object = LayerHost::decode(*this);
      break;
    case kTypePixelBuffer:
      object = PixelBuffer::decode(*this);
      break;
    case kTypeProxy:
      object = Proxy::decode(*this);
      break;
    case kTypeReplicator:
      object = ReplicatorLayer::decode(*this);
      break;
    case kTypeEmitter:
      object = EmitterLayer::decode(*this);
      break;
    case kTypeEmitterCell:
      object = EmitterCell::decode(*this);
      break;
    case kTypeShape:
      object = ShapeLayer::decode(*this);
      break;
    case kTypeShmem:
      object = Shmem::decode(*this);
      break;
    case kTypeSurface:
      object = Surface::decode(*this);
      break;
    case kTypeVector:
      object = Vector::decode(*this);
      break;
    default:
      // The other kinds that travel read their records with their own
      // code; a type without a reader fails the stream.
      x_log_warn("unable to decode object of type %d\n", type);
      set_error();
      break;
  }
  leave_nesting();
  // The outer state must be back in place before drop is called below, because drop writes to
  // drop_reason_ and would otherwise mark the finished record instead of the enclosing one.
  const char *const dropped = drop_reason_;
  drop_reason_ = outer_reason;
  reading_type_ = outer_type;
  if (dropped && !error_) {
    // The record was read whole, so the stream goes on without it.
    if (outer_type != 0xFF && is_animation_type(outer_type)) {
      drop(dropped);
    } else {
      x_log_warn("Lumavis: dropping %s from context %d: %s\n", type_name(type), int(context_id_), dropped);
      ++dropped_records_;
    }
    return nullptr;
  }
  // A reader that returns null without calling drop has failed, and the stream fails with it.
  if (!object) set_error();
  return object;
}

}  // namespace LV::Render

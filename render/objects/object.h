// Render objects: the reference-counted records of the render tree.
//
// Every render object has a one-byte type code (which is also its type byte
// in the command stream), a 32-bit reference word and a fixed set of
// virtual operations. The word holds the count in bits 0-14; bit 15 says
// that the count has moved to the process-wide count table (objects with
// 32768 or more references); bits 16-31 are flags whose meaning belongs to
// each kind.
#pragma once

#include <atomic>
#include <cstdint>

#include "helvin/HelvinExport.h"
#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "platform/runtime/ref.h"

namespace LV {
class Context;
}

namespace LV::Render {

// Type codes. Codes whose kind has no record of its own are names only.
enum Type : uint8_t {
  kTypeNil = 0,
  kTypeArray = 1,
  kTypeBasicAnimation = 2,
  kTypeBQObject = 3,
  kTypeContext = 4,
  kTypeDynamicsBehavior = 5,
  kTypeEmitter = 6,
  kTypeEmitterCell = 7,
  kTypeEmitterState = 8,
  kTypeFilter = 9,
  kTypeForceField = 10,
  kTypeFunction = 11,
  kTypeFunctionAnimation = 12,
  kTypeGradient = 13,
  kTypeGroupAnimation = 14,
  kTypeHandle = 15,
  kTypeImage = 16,
  kTypeImageProvider = 17,
  kTypeImageQueue = 18,
  kTypeInterpolator = 19,
  kTypeKeyframeAnimation = 20,
  kTypeLayer = 21,
  kTypeLayerHost = 22,
  kTypeMatchMoveAnimation = 23,
  kTypeMesh = 24,
  kTypePath = 25,
  kTypePattern = 26,
  kTypePixelBuffer = 27,
  kTypeProxy = 28,
  kTypeReplicator = 29,
  kTypeShapeImage = 30,
  kTypeShape = 31,
  kTypeShmem = 32,
  kTypeSpring = 33,
  kTypeSurface = 34,
  kTypeTiming = 35,
  kTypeTransition = 36,
  kTypeTransitionAnimation = 37,
  kTypeVector = 38,
};
inline constexpr int kTypeCount = 39;

class Encoder;
class Shmem;
class Texture;

// Called by foreach_shmem for every shared-memory block an object uses.
using ShmemFunction = void (*)(Shmem *shmem, void *info);

class Object {
 public:
  Object(const Object &) = delete;
  Object &operator=(const Object &) = delete;

  // Virtual operations, in slot order.
  virtual ~Object();
  // Called when the count reaches 0; destroys and frees the object.
  virtual void finalize();
  virtual Type type() const = 0;
  // Writes the kind's record after its type byte. The base logs that the
  // kind cannot be encoded and marks the encoder failed.
  virtual void encode(Encoder &encoder);
  // Calls the function for each shared-memory block the object references.
  virtual void foreach_shmem(ShmemFunction function, void *info);
  // Prints the object as an s-expression through the log.
  virtual void show(int indent, uint32_t flags) const;
  // A blend with an object of the same type, new reference or null.
  virtual Ref<Object> mix(Object *other, float fraction);
  // Image-like kinds answer themselves.
  virtual Texture *texture_cast();

  // One more reference: the object, or null when it is already dying.
  Object *ref();
  // Drops one reference; the last one finalises the object.
  HELVIN_EXPORT void unref();
  uint32_t refcount() const;
  // The count-table side of ref and unref: null when the table count is
  // full; unref reports whether the count became 0.
  Object *external_ref();
  bool external_unref();

  // Ref<T> holds render objects through these.
  void retain() { ref(); }
  void release() { unref(); }

  // The kind's flags (bits 16-31 of the word).
  uint16_t flags() const { return uint16_t(word_.load(std::memory_order_acquire) >> 16); }
  // Sets and clears flag bits with one compare-and-swap loop.
  void change_flags(uint16_t set, uint16_t clear);
  void set_flags(uint16_t flags) { change_flags(flags, uint16_t(~flags)); }
  // The whole reference word (count, table bit and flags).
  uint32_t reference_word() const { return word_.load(std::memory_order_acquire); }

 protected:
  // A new object holds one reference and counts as a live one of its type.
  explicit Object(Type type, uint16_t flags = 0);

 private:
  static constexpr uint32_t kCountMask = 0x7FFF;
  static constexpr uint32_t kExternalBit = 0x8000;

  std::atomic<uint32_t> word_;
  uint8_t type_code_;  // the live counter this object is counted in
};

// Names of the type codes; "<unknown>" above 38 and for codes with no name.
const char *type_name(uint32_t type);

// Live objects of a type (diagnostics only).
int32_t instance_count(uint32_t type);

// Printing.
// "()" for null, else the object's show.
void show_object(const Object *object, int indent, uint32_t flags);
// The tree at indent 0 followed by a newline.
HELVIN_EXPORT void show_object(const Object *object);
// A header with the current media time, then each type with live objects.
void show_statistics();
// A newline and two spaces per indent level.
void show_newline(int indent);
// A base-library string in the 8-bit encoding (up to 511 bytes); nothing
// when it cannot be converted.
void show_bqstring(BQStringRef string);
void show_affine_transform(const char *name, const DXAffineTransform &transform, int indent);
void show_transform(const char *name, const LVTransform3D &transform, int indent);

// Blends two objects (new reference or null): a at fraction ≤ 0, b at ≥ 1,
// else a's mix with b; an interpolator stands for its target object.
Ref<Object> mix_objects(Object *a, Object *b, float fraction);

// A process-wide counter for kinds that cache derived data; first value 1.
uint32_t next_cache_id();

// A new reference to an object already held elsewhere (null stays null).
template <class T>
Ref<T> retain_object(T *object) {
  return Ref<T>(object);
}

}  // namespace LV::Render

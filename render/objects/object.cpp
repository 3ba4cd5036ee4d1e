// The render object base: reference counting with the count table, live
// counters per type, the cache-id counter and object blending.

#include "render/objects/object.h"

#include <mutex>

#include "platform/libsystem/spin_lock.h"
#include "render/coding/encoder.h"
#include "render/animation/interpolator.h"
#include "toolkit/hash_table.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// Counts of objects with 32768 or more references, by object.
x_hash_table *refcount_table = nullptr;
// Guards refcount_table, both its creation and its entries.
sys::SpinLock _refcount_lock;

std::atomic<int32_t> _instance_counts[kTypeCount];
std::atomic<uint32_t> cache_id_counter{0};

// Call with _refcount_lock held, as two threads could otherwise each make a table.
x_hash_table *count_table() {
  if (!refcount_table) refcount_table = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return refcount_table;
}

}  // namespace

// The flags fill the upper 16 bits and the count starts at 1, the creator's reference: flags
// 0x0004 give the word 0x00040001.
Object::Object(Type type, uint16_t flags) : word_(1u | (uint32_t(flags) << 16)), type_code_(type) {
  if (type < kTypeCount) _instance_counts[type].fetch_add(1, std::memory_order_relaxed);
}

Object::~Object() {
  // The table is keyed by address, so the entry must go before the memory is reused; a later
  // object there would find the old count.
  if (word_.load(std::memory_order_acquire) & kExternalBit) {
    std::lock_guard<sys::SpinLock> guard(_refcount_lock);
    if (refcount_table) x_hash_table_remove(refcount_table, this);
  }
  if (type_code_ < kTypeCount) _instance_counts[type_code_].fetch_sub(1, std::memory_order_relaxed);
}

void Object::finalize() { delete this; }

void Object::encode(Encoder &encoder) {
  x_log("Lumavis: trying to encode uncodable type: %s\n", type_name(type()));
  encoder.set_error();
}

void Object::foreach_shmem(ShmemFunction, void *) {}

void Object::show(int, uint32_t) const { x_log("(%s)", type_name(type())); }

// The base has no blend; mix_objects passes this null on to its caller.
Ref<Object> Object::mix(Object *, float) { return nullptr; }

Texture *Object::texture_cast() { return nullptr; }

Object *Object::ref() {
  uint32_t word = word_.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t count = word & kCountMask;
    // At the full inline count, one more reference would carry into the bits above, so counting
    // moves to the table.
    if ((word & kExternalBit) || count == kCountMask) return external_ref();
    // The last reference is already gone and finalize is due or running, so the object cannot be
    // revived.
    if (count == 0) return nullptr;
    // A failed exchange reloads word, and the tests above then run again on the fresh value.
    if (word_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
      return this;
  }
}

void Object::unref() {
  uint32_t word = word_.load(std::memory_order_relaxed);
  for (;;) {
    if (word & kExternalBit) {
      // The table lock is released by the time external_unref returns. That matters because the
      // destructor takes the same lock.
      if (external_unref()) finalize();
      return;
    }
    if (word_.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      // word still holds the value before the decrement, so 1 means this was the last reference.
      if ((word & kCountMask) == 1) finalize();
      return;
    }
  }
}

uint32_t Object::refcount() const {
  const uint32_t word = word_.load(std::memory_order_acquire);
  if (!(word & kExternalBit)) return word & kCountMask;
  std::lock_guard<sys::SpinLock> guard(_refcount_lock);
  if (!refcount_table) return 0;
  return uint32_t(reinterpret_cast<uintptr_t>(x_hash_table_lookup(refcount_table, this, nullptr)));
}

Object *Object::external_ref() {
  std::lock_guard<sys::SpinLock> guard(_refcount_lock);
  x_hash_table *table = count_table();
  if (!table) return nullptr;
  void *stored = nullptr;
  const uintptr_t entry = reinterpret_cast<uintptr_t>(x_hash_table_lookup(table, this, &stored));
  // stored tells an entry whose count is 0 from no entry at all.
  if (stored) {
    // The upper limit keeps a count within the 32 bits that refcount returns.
    if (entry == 0 || entry >= 0xFFFFFFFFu) return nullptr;  // dying, or full
    x_hash_table_insert(table, this, reinterpret_cast<void *>(entry + 1));
    return this;
  }
  // Move the inline count into the table: the word's references plus this
  // one. Other threads may still change the inline count until the bit is
  // set, so the bit and the cleared count go in with one exchange.
  uint32_t word = word_.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t count = word & kCountMask;
    if (count == 0) return nullptr;
    // The flags are kept. With 32767 inline references, the word's count becomes 0 and the table
    // entry 32768.
    const uint32_t moved = (word & ~kCountMask) | kExternalBit;
    if (word_.compare_exchange_weak(word, moved, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      // The lock is still held, so a thread that already sees the external bit waits until this
      // entry exists.
      x_hash_table_insert(table, this, reinterpret_cast<void *>(uintptr_t(count) + 1));
      return this;
    }
  }
}

bool Object::external_unref() {
  std::lock_guard<sys::SpinLock> guard(_refcount_lock);
  if (!refcount_table) return false;
  const uintptr_t entry = reinterpret_cast<uintptr_t>(x_hash_table_lookup(refcount_table, this, nullptr));
  const uintptr_t left = entry ? entry - 1 : 0;
  // A count of 0 stays in the table until the destructor removes it; meanwhile external_ref
  // refuses new references.
  x_hash_table_insert(refcount_table, this, reinterpret_cast<void *>(left));
  return left == 0;
}

void Object::change_flags(uint16_t set, uint16_t clear) {
  uint32_t word = word_.load(std::memory_order_relaxed);
  for (;;) {
    // Clearing comes first, so a bit in both masks ends up set: flags 3 with set 4 and clear 1
    // give 6.
    const uint32_t flags = ((word >> 16) & ~uint32_t(clear)) | set;
    const uint32_t next = (word & 0xFFFFu) | (flags << 16);
    // Flags and count share the word, so the exchange retries rather than overwrite another
    // thread's reference change.
    if (word_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
  }
}

int32_t instance_count(uint32_t type) {
  return type < uint32_t(kTypeCount) ? _instance_counts[type].load(std::memory_order_relaxed) : 0;
}

// fetch_add returns the old value, so the first id is 1.
uint32_t next_cache_id() { return cache_id_counter.fetch_add(1, std::memory_order_relaxed) + 1; }

Ref<Object> mix_objects(Object *a, Object *b, float fraction) {
  if (!a || !b) return nullptr;
  // At either end the input itself is returned with a new reference, even when the two types
  // differ or cannot blend.
  if (fraction <= 0) return retain_object(a);
  if (fraction >= 1) return retain_object(b);
  // An interpolator is blended through its to() value, which may be null and is therefore tested
  // again below.
  if (a->type() == kTypeInterpolator) a = static_cast<Interpolator *>(a)->to();
  if (b && b->type() == kTypeInterpolator) b = static_cast<Interpolator *>(b)->to();
  // The type test lets a mix override called from here rely on b having its own type.
  if (!a || !b || a->type() != b->type()) return nullptr;
  return a->mix(b, fraction);
}

}  // namespace LV::Render

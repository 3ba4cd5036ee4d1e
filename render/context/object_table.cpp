// The id table of render contexts.

#include "render/context/object_table.h"

#include <chrono>

#include "toolkit/allocator.h"

namespace LV::Render {
namespace {

constexpr size_t kInitialSlots = 64;

// A key of this process: the table's address space layout and the time
// it started.
uint64_t process_key() {
  static const uint64_t key = [] {
    static const char anchor = 0;
    const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return (reinterpret_cast<uintptr_t>(&anchor) * 0x9E3779B97F4A7C15ull) ^ now;
  }();
  return key;
}

// The 64-bit finaliser of a well-known mixing hash: every input bit
// reaches every output bit.
uint64_t mix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xFF51AFD7ED558CCDull;
  k ^= k >> 33;
  k *= 0xC4CEB9FE1A85EC53ull;
  k ^= k >> 33;
  return k;
}

}  // namespace

ObjectTable::~ObjectTable() {
  if (slots_) x_mem_dealloc_size((mask_ + 1) * sizeof(Slot), slots_);
}

size_t ObjectTable::home(uint64_t id) const { return size_t(mix(id ^ process_key())) & mask_; }

size_t ObjectTable::find(uint64_t id) const {
  size_t i = home(id);
  while (slots_[i].id != 0 && slots_[i].id != id) i = (i + 1) & mask_;
  return i;
}

Object *ObjectTable::lookup(uint64_t id) const {
  if (!slots_ || id == 0) return nullptr;
  const Slot &slot = slots_[find(id)];
  return slot.id ? slot.object : nullptr;
}

bool ObjectTable::grow() {
  const size_t old_size = slots_ ? mask_ + 1 : 0;
  const size_t size = old_size ? old_size * 2 : kInitialSlots;
  auto *slots = static_cast<Slot *>(x_mem_alloc0_size(size * sizeof(Slot)));
  if (!slots) return false;
  Slot *old = slots_;
  slots_ = slots;
  mask_ = size - 1;
  for (size_t i = 0; i < old_size; ++i)
    if (old[i].id) slots_[find(old[i].id)] = old[i];
  if (old) x_mem_dealloc_size(old_size * sizeof(Slot), old);
  return true;
}

bool ObjectTable::insert(uint64_t id, Object *object, Object **previous) {
  *previous = nullptr;
  if (id == 0) return false;
  if (slots_) {
    Slot &slot = slots_[find(id)];
    if (slot.id) {
      *previous = slot.object;
      slot.object = object;
      return true;
    }
  }
  // At most half full.
  if ((!slots_ || (count_ + 1) * 2 > mask_ + 1) && !grow()) return false;
  slots_[find(id)] = Slot{id, object};
  ++count_;
  return true;
}

Object *ObjectTable::remove(uint64_t id) {
  if (!slots_ || id == 0) return nullptr;
  size_t hole = find(id);
  if (!slots_[hole].id) return nullptr;
  Object *object = slots_[hole].object;
  // Moves back every later entry of the run that the hole would cut off
  // from its home slot.
  for (size_t i = (hole + 1) & mask_; slots_[i].id; i = (i + 1) & mask_) {
    const size_t h = home(slots_[i].id);
    const bool reachable = hole <= i ? (hole < h && h <= i) : (hole < h || h <= i);
    if (reachable) continue;
    slots_[hole] = slots_[i];
    hole = i;
  }
  slots_[hole] = Slot{0, nullptr};
  --count_;
  return object;
}

Object *ObjectTable::find(bool (*match)(Object *, void *), void *info) const {
  if (!slots_) return nullptr;
  for (size_t i = 0; i <= mask_; ++i)
    if (slots_[i].id && slots_[i].object && match(slots_[i].object, info)) return slots_[i].object;
  return nullptr;
}

std::vector<Object *> ObjectTable::take_all() {
  std::vector<Object *> objects;
  if (!slots_) return objects;
  objects.reserve(count_);
  for (size_t i = 0; i <= mask_; ++i)
    if (slots_[i].id) objects.push_back(slots_[i].object);
  x_mem_dealloc_size((mask_ + 1) * sizeof(Slot), slots_);
  slots_ = nullptr;
  mask_ = 0;
  count_ = 0;
  return objects;
}

}  // namespace LV::Render

// The objects a render context stores by id: an open-addressed table of
// (id, object) pairs with linear probing, at most half full, so that a
// look-up usually reads one slot. Commits look up one id for every layer
// they carry; the ids are the client's (layer and memory addresses, or
// whatever a peer sends), mixed with a per-process key so that a peer
// cannot choose ids that collide. Id 0 is never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LV::Render {

class Object;

class ObjectTable {
 public:
  ObjectTable() = default;
  ObjectTable(const ObjectTable &) = delete;
  ObjectTable &operator=(const ObjectTable &) = delete;
  // Frees the slots; the objects are the owner's to release first
  // (take_all).
  ~ObjectTable();

  // The object stored under the id, or null.
  Object *lookup(uint64_t id) const;
  // Stores the object under the id (the table holds whatever the caller
  // passes; it counts nothing) and gives the object stored there before,
  // or null. False when the table cannot grow: nothing is stored.
  bool insert(uint64_t id, Object *object, Object **previous);
  // Takes the object stored under the id out and gives it, or null.
  Object *remove(uint64_t id);
  // The first object for which match (object, info) is true, or null.
  Object *find(bool (*match)(Object *, void *), void *info) const;
  // Takes every object out, leaving the table empty.
  std::vector<Object *> take_all();
  size_t count() const { return count_; }

 private:
  struct Slot {
    uint64_t id;  // 0: empty
    Object *object;
  };

  size_t home(uint64_t id) const;
  // The slot holding the id, or the empty slot where it would go.
  size_t find(uint64_t id) const;
  bool grow();

  Slot *slots_ = nullptr;
  size_t mask_ = 0;  // slot count - 1
  size_t count_ = 0;
};

}  // namespace LV::Render

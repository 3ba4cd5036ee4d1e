// ZRELRUQueue: a small thread-safe list of untyped object pointers, most
// recently used first, each stamped with the whole second of its last
// insertion. It neither retains nor frees its objects; the owner compares
// count() with its depth and pops the least recently used.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class ZRELRUQueue : public MRObject {
  MR_DECLARE_CLASS(ZRELRUQueue, MRObject)

 public:
  // Compares the entry in the queue (first) with the probe (second).
  using Compare = bool (*)(const void* entry, const void* probe);
  using Hook = void (*)(void* object);
  // The clock in whole seconds; tests put their own in.
  using Clock = uint32_t (*)();

  ZRELRUQueue() = default;
  ~ZRELRUQueue() override;
  static Ref<ZRELRUQueue> queueWithComparisonFunction(Compare compare);

  void insert(void* object);
  void* contains(const void* probe);
  void remove(void* object);
  void* popLast();
  void* popLastInactiveForSeconds(uint32_t seconds);
  void removeAllObjects();
  int32_t count() const { return count_; }
  void setLogInsert(Hook hook) { logInsert_ = hook; }
  void setLogRemove(Hook hook) { logRemove_ = hook; }

  static void setClock(Clock clock);
  static uint32_t now();

 private:
  struct Node {
    Node* next;
    void* object;
    uint32_t lastUse;
  };
  void* unlinkLast();

  Node* head_ = nullptr;
  std::recursive_mutex lock_;
  int32_t count_ = 0;
  Hook logInsert_ = nullptr;
  Hook logRemove_ = nullptr;
  Compare isEqual_ = nullptr;
};

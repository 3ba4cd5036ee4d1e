// The queue of recently used element records.

#include "uibundle/lru_queue.h"

#include <atomic>
#include <cstdlib>

#include "platform/boquel/runloop_items.h"

MR_DEFINE_CLASS(ZRELRUQueue, MRObject)

namespace {

// Going through int64_t drops the fraction and then wraps to 32 bits; converting straight from a
// double beyond the uint32_t range would be undefined.
uint32_t baseClock() { return static_cast<uint32_t>(static_cast<int64_t>(BQAbsoluteTimeGetCurrent())); }

// Shared by all queues and atomic, so the clock can be replaced while another thread reads it.
std::atomic<ZRELRUQueue::Clock> gClock{&baseClock};

}  // namespace

void ZRELRUQueue::setClock(Clock clock) { gClock = clock ? clock : &baseClock; }
uint32_t ZRELRUQueue::now() { return gClock.load()(); }

// compare is stored unchecked and called for each entry searched, so it must not be null.
Ref<ZRELRUQueue> ZRELRUQueue::queueWithComparisonFunction(Compare compare) {
  Ref<ZRELRUQueue> queue = MRMake<ZRELRUQueue>();
  queue->isEqual_ = compare;
  return queue;
}

// The nodes go with the queue; the objects are the owner's.
ZRELRUQueue::~ZRELRUQueue() {
  while (head_) {
    Node* next = head_->next;
    std::free(head_);
    head_ = next;
  }
}

// An equal entry moves to the front and keeps its stored pointer; the new object is then not taken
// in and count_ stays the same.
void ZRELRUQueue::insert(void* object) {
  // The hook runs before the null test and outside the lock.
  if (logInsert_) logInsert_(object);
  if (!object) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Node* previous = nullptr;
  Node* node = head_;
  while (node && !isEqual_(node->object, object)) previous = node, node = node->next;
  if (node) {
    if (previous) {
      previous->next = node->next;
      node->next = head_;
      head_ = node;
    }
  } else {
    node = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (!node) return;
    *node = Node{head_, object, 0};
    head_ = node;
    ++count_;
  }
  node->lastUse = now();
}

void* ZRELRUQueue::contains(const void* probe) {
  if (!probe) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // A lookup neither moves the entry nor renews its stamp.
  for (Node* node = head_; node; node = node->next)
    if (isEqual_(node->object, probe)) return node->object;
  return nullptr;
}

void ZRELRUQueue::remove(void* object) {
  if (logRemove_) logRemove_(object);
  if (!object) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Walking the links rather than the nodes lets the head be removed like any other entry.
  for (Node** link = &head_; *link; link = &(*link)->next) {
    if (isEqual_((*link)->object, object)) {
      Node* node = *link;
      *link = node->next;
      std::free(node);
      --count_;
      return;
    }
  }
}

// The caller must hold the lock and have checked that head_ is not null. The remove hook runs
// under that lock, which is recursive, so it may call back into the queue.
void* ZRELRUQueue::unlinkLast() {
  Node** link = &head_;
  while ((*link)->next) link = &(*link)->next;
  Node* node = *link;
  *link = nullptr;
  void* object = node->object;
  std::free(node);
  --count_;
  if (logRemove_) logRemove_(object);
  return object;
}

void* ZRELRUQueue::popLast() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return head_ ? unlinkLast() : nullptr;
}

void* ZRELRUQueue::popLastInactiveForSeconds(uint32_t seconds) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!head_) return nullptr;
  // Insertion stamps and moves to the front, so the last node is the one to test. Stamped 100 with
  // 30 seconds, it stays at 130 and goes at 131.
  Node* last = head_;
  while (last->next) last = last->next;
  // Compared in 64 bits: a stamp near the top of the range must not wrap.
  if (uint64_t{now()} > uint64_t{last->lastUse} + seconds) return unlinkLast();
  return nullptr;
}

void ZRELRUQueue::removeAllObjects() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (Node* node = head_; node; node = node->next)
    if (logRemove_) logRemove_(node->object);
  while (head_) {
    Node* next = head_->next;
    std::free(head_);
    head_ = next;
  }
  count_ = 0;
}

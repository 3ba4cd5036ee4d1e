// Completion of transaction levels: a continuation holds a level's
// completion block and runs it on the main queue once its level has closed,
// every inner level's continuation has fired and every animation added
// under it has stopped. Each of those holds a reference; blocks therefore
// run innermost first.
#pragma once

#include <atomic>
#include <cstdint>

#include "layer/transaction/transaction.h"

class MRObject;

namespace LV {

struct Transaction::Continuation {
  std::atomic<uint32_t> count;
  Continuation* parent;  // referenced, or null
  std::atomic<MRObject*> block;  // retained; null once replaced

  // A continuation with one reference for the block, holding a reference
  // to the parent.
  static Continuation* create(MRObject* block, Continuation* parent);
  // One more reference (null allowed); returns it.
  static Continuation* ref(Continuation* c);
  // One reference less (null allowed); the last submits the block to the
  // main queue and drops the parent.
  static void unref(Continuation* c);
};

// Lets the calling thread make its layer changes inside another thread's
// transaction for the life of the scope: the calling thread uses the other
// transaction's shared part and levels, with one level of its own pushed.
class Transaction::Join {
 public:
  explicit Join(Transaction* other);
  ~Join();
  Join(const Join&) = delete;
  Join& operator=(const Join&) = delete;

 private:
  Transaction* self_ = nullptr;
  bool joined_ = false;
  Shared* savedShared_ = nullptr;
  Level* savedLevels_ = nullptr;
  uint32_t savedSlot_ = 0;
  x_hash_table* savedTable_ = nullptr;
  Level* joinedLevels_ = nullptr;
};

}  // namespace LV

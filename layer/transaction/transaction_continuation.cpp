#include "layer/transaction/transaction_continuation.h"

#include "layer/model/block_object.h"
#include "platform/libsystem/work_queue.h"
#include "toolkit/allocator.h"

namespace LV {

Transaction::Continuation* Transaction::Continuation::create(MRObject* block, Continuation* parent) {
  auto* c = static_cast<Continuation*>(x_mem_alloc0_size(sizeof(Continuation)));
  if (!c) return nullptr;
  c->count.store(1, std::memory_order_relaxed);
  c->parent = ref(parent);
  c->block.store(block ? block->copy().leak() : nullptr, std::memory_order_release);
  return c;
}

Transaction::Continuation* Transaction::Continuation::ref(Continuation* c) {
  if (c) c->count.fetch_add(1, std::memory_order_relaxed);
  return c;
}

void Transaction::Continuation::unref(Continuation* c) {
  if (!c || c->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (MRObject* block = c->block.exchange(nullptr, std::memory_order_acq_rel)) {
    block->retain();
    sys::async(sys::main_queue(), [block] {
      if (auto* b = dynamic_cast<LVBlock*>(block)) b->invoke();
      block->release();
    });
    block->release();
  }
  Continuation* parent = c->parent;
  x_mem_dealloc_size(sizeof(Continuation), c);
  unref(parent);
}

void Transaction::set_continuation(MRObject* block) {
  if (!levels) levels = new_level();
  Level* level = levels;
  // A block that is replaced or cleared never runs; its continuation still
  // orders the levels around it until its other references are gone.
  if (Continuation* old = level->continuation) {
    if (MRObject* replaced = old->block.exchange(nullptr, std::memory_order_acq_rel)) release_object(replaced);
    Continuation::unref(old);
  }
  level->continuation = nullptr;
  if (!block) return;
  // The nearest enclosing level that has a completion waits for this one.
  Continuation* parent = nullptr;
  for (Level* outer = level->next; outer && !parent; outer = outer->next) parent = outer->continuation;
  level->continuation = Continuation::create(block, parent);
}

Transaction::Join::Join(Transaction* other) {
  self_ = ensure_exists();
  if (!self_) return;
  if (other && other != self_) {
    joined_ = true;
    savedShared_ = self_->shared;
    savedLevels_ = self_->levels;
    savedSlot_ = self_->slot;
    savedTable_ = self_->flags_table;
    self_->shared = other->shared;
    self_->slot = other->slot;
    self_->flags_table = other->flags_table;
    self_->levels = joinedLevels_ = other->levels;
  }
  self_->push();
}

Transaction::Join::~Join() {
  if (!self_) return;
  self_->pop();
  if (!joined_) return;
  // A base level this thread had to make for the other's transaction is its own.
  while (self_->levels && self_->levels != joinedLevels_) {
    Level* level = self_->levels;
    self_->levels = level->next;
    free_level(level);
  }
  self_->shared = savedShared_;
  self_->levels = savedLevels_;
  self_->slot = savedSlot_;
  self_->flags_table = savedTable_;
}

}  // namespace LV

#include "layer/transaction/transaction.h"

#include <cstring>
#include <mutex>
#include <new>

#include "helvin/LVMediaTime.h"
#include "layer/commit/context_commit.h"
#include "layer/transaction/layer_lock.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction_continuation.h"
#include "platform/boquel/runloop.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/object.h"
#include "toolkit/allocator.h"

namespace LV {
namespace {

// Slot indices 0 to 2 in use by open transactions.
sys::SpinLock g_slot_lock;
uint32_t g_slot_mask = 0;

// The thread's record, in per-thread storage whose destructor commits an
// open transaction at thread exit. The autorelease pools of the thread are
// set up before it, so that they outlive it: the exit commit still has them.
thread_local Transaction* tRecord = nullptr;
// Set once the thread's record is gone at thread exit: no new one is made
// then (what is destroyed that late changes no tree of a transaction).
thread_local bool tExited = false;

struct ThreadExit {
  ~ThreadExit() {
    if (Transaction* t = tRecord) Transaction::release_thread(t);
    tRecord = nullptr;
  }
};

// Arms the thread-exit commit, once per thread. The pools are made first,
// so that they are destroyed after it.
void armThreadExit() {
  thread_local ThreadExit exit = [] {
    { MRAutoreleasePool warmUp; }
    return ThreadExit{};
  }();
  (void)exit;
}

// The heap's first block follows the record inside the 4096-byte block.
constexpr size_t kRecordSize = (sizeof(Transaction) + 15) & ~size_t(15);
static_assert(kRecordSize < kTransactionBlockSize / 2, "the record leaves room for its first heap block");

char* firstHeapBlock(Transaction* t) { return reinterpret_cast<char*>(t) + kRecordSize; }

void takeSlot(Transaction::Shared* s) {
  {
    std::lock_guard<sys::SpinLock> guard(g_slot_lock);
    s->slot = 3;
    for (uint32_t i = 0; i < 3; ++i) {
      if (!(g_slot_mask & (1u << i))) {
        g_slot_mask |= 1u << i;
        s->slot = i;
        break;
      }
    }
  }
  if (s->slot == 3) s->flags_table = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, s->heap, s->hash_pool());
}

void giveSlot(Transaction::Shared* s) {
  if (s->slot < 3) {
    std::lock_guard<sys::SpinLock> guard(g_slot_lock);
    g_slot_mask &= ~(1u << s->slot);
  } else {
    x_hash_table_free(s->flags_table);
    s->flags_table = nullptr;
  }
  s->slot = 0;
}

void releaseDeferred(x_list* list) {
  for (x_list* cell = list; cell; cell = cell->next) static_cast<MRObject*>(cell->data)->release();
  x_list_free_(list, nullptr);
}

}  // namespace

// --- Shared ------------------------------------------------------------

double Transaction::Shared::time() {
  if (time_ == 0) time_ = LVCurrentMediaTime();
  return time_;
}

x_pool* Transaction::Shared::hash_pool() {
  if (!hash_pool_ && heap) hash_pool_ = x_hash_table_pool_new_(heap);
  return hash_pool_;
}

// --- The thread's record -----------------------------------------------

void Transaction::init() {}

Transaction* Transaction::create() {
  if (tExited) return nullptr;
  armThreadExit();
  void* block = x_mem_alloc_size(kTransactionBlockSize);
  if (!block) return nullptr;
  std::memset(block, 0, kTransactionBlockSize);
  auto* t = new (block) Transaction();
  t->shared = &t->own;
  t->lock_word = &transaction_lock_word();
  tRecord = t;
  return t;
}

Transaction* Transaction::current_record() { return tRecord; }

Transaction* Transaction::get() {
  Transaction* t = current_record();
  return t && t->shared->nesting.load(std::memory_order_acquire) != 0 ? t : nullptr;
}

Transaction* Transaction::ensure() {
  Transaction* t = current_record();
  if (t && t->shared->nesting.load(std::memory_order_acquire) != 0) return t;
  return ensure_(t);
}

Transaction* Transaction::ensure_exists() {
  Transaction* t = current_record();
  return t ? t : create();
}

// --- Levels ------------------------------------------------------------

Transaction::Level* Transaction::new_level() {
  return static_cast<Level*>(x_mem_alloc0_size(sizeof(Level)));
}

void Transaction::free_level(Level* level) {
  Continuation::unref(level->continuation);
  LVAttrListFree(level->values);
  x_mem_dealloc_size(sizeof(Level), level);
}

void Transaction::push() {
  uint32_t old = shared->nesting.fetch_add(1, std::memory_order_acq_rel);
  if (old != 0) {
    if (!levels) levels = new_level();
    Level* level = new_level();
    level->next = levels;
    levels = level;
    return;
  }
  // The first level of a new transaction.
  Shared* s = shared;
  s->flags &= ~(kSharedImplicit | kSharedFlushPending);
  s->time_ = 0;
  char* first = firstHeapBlock(this);
  s->heap = x_heap_new_with_ptr(kTransactionBlockSize, first,
                                kTransactionBlockSize - static_cast<size_t>(first - reinterpret_cast<char*>(this)));
  takeSlot(s);
  slot = s->slot;
  flags_table = s->flags_table;
}

void Transaction::pop() {
  if (shared->nesting.load(std::memory_order_acquire) == 0) return;
  uint32_t old = shared->nesting.fetch_sub(1, std::memory_order_acq_rel);
  if (old == 1) {
    shared->nesting.fetch_add(1, std::memory_order_acq_rel);
    commit();
    return;
  }
  if (Level* level = levels) {
    levels = level->next;
    free_level(level);
  }
  if (old - 1 == 1 && (shared->flags & kSharedFlushPending) && owns_shared()) commit();
}

void Transaction::flush() {
  if (!(shared->flags & kSharedImplicit) || (state & kStateCommitting)) return;
  if (shared->nesting.load(std::memory_order_acquire) < 2) {
    commit();
  } else {
    shared->flags |= kSharedFlushPending;
  }
}

// --- Committing --------------------------------------------------------

void Transaction::commit() {
  if (!owns_shared() || (state & kStateCommitting)) return;
  // A closed record has nothing to commit (and no slot to give back).
  if (shared->nesting.load(std::memory_order_acquire) == 0) return;
  MRAutoreleasePool pool;
  state |= kStateCommitting;
  try {
    for (int cycle = 0; cycle < 2; ++cycle) {
      if (cycle == 1 && !pending_deletions() && !shared->commands.load(std::memory_order_acquire)) break;
      take_commands();
      take_roots();
      take_deleted();
      Context::commit_transaction(this);
      free_commit_data();
    }
  } catch (...) {
    // Application code raised in the middle of the commit (a layout or a
    // display): the record is closed as after any commit, so that the
    // thread's later transactions commit again, and the exception goes on
    // to the caller. The layers' changes stay marked, and what was taken
    // for the commit is queued again, for the next commit.
    context = nullptr;
    requeue_commit_data();
    free_commit_data();
    end_commit();
    throw;
  }
  end_commit();
}

void Transaction::end_commit() {
  Shared* s = shared;
  giveSlot(s);
  slot = 0;
  flags_table = nullptr;
  while (Level* level = levels) {
    levels = level->next;
    free_level(level);
  }
  s->nesting.store(0, std::memory_order_release);
  s->time_ = 0;
  s->touched = nullptr;
  s->presentation = nullptr;
  s->copies = nullptr;
  x_heap_free(s->heap);
  s->heap = nullptr;
  s->hash_pool_ = nullptr;
  state &= ~kStateCommitting;
}

// --- The global layer lock ---------------------------------------------

void Transaction::lock() {
  if (++lock_depth == 1) layer_lock_acquire(*lock_word);
}

void Transaction::unlock() {
  if (lock_depth == 0) return;
  if (--lock_depth != 0) return;
  layer_lock_release(*lock_word);
  x_list* list = deferred;
  deferred = nullptr;
  releaseDeferred(list);
}

void Transaction::release_object(MRObject* object) {
  if (!object) return;
  if (lock_depth != 0) {
    deferred = x_list_prepend_(deferred, object, nullptr);
  } else {
    object->release();
  }
}

// --- Values ------------------------------------------------------------

void Transaction::set_value(LVAtom atom, _LVValueType type, const void* value) {
  if (!levels) levels = new_level();
  levels->values = LVAttrListSet(levels->values, atom, type, value);
}

bool Transaction::get_value(LVAtom atom, _LVValueType type, void* out) const {
  for (const Level* level = levels; level; level = level->next) {
    if (LVAttrListGet(level->values, atom, type, out)) return true;
  }
  return false;
}

// --- State -------------------------------------------------------------

uint32_t Transaction::current_state() {
  Transaction* t = current_record();
  if (!t || t->shared->nesting.load(std::memory_order_acquire) == 0) return 0;
  uint32_t result = (t->shared->flags & kSharedImplicit) ? 1 : 2;
  if (t->shared->flags & kSharedFlushPending) result += 4;
  if (t->state & kStateCommitting) result += 8;
  return result;
}

// --- Thread exit -------------------------------------------------------

void Transaction::release_thread(void* record) {
  auto* t = static_cast<Transaction*>(record);
  // The record stays the thread's while its last commit runs.
  if (t->shared->nesting.load(std::memory_order_acquire) != 0) t->commit();
  tExited = true;
  tRecord = nullptr;
  if (t->observer) {
    t->observer->invalidate();
    t->observer->release();
    t->observer = nullptr;
  }
  for (Command* c = t->own.commands.exchange(nullptr); c;) {
    Command* next = c->next;
    if (c->value) c->value->release();
    x_mem_dealloc_size(sizeof(Command), c);
    c = next;
  }
  releaseDeferred(t->deferred);
  t->~Transaction();
  x_mem_dealloc_size(kTransactionBlockSize, t);
}

}  // namespace LV

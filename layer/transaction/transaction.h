// LV::Transaction: the per-thread transaction record.
//
// Every change to a layer tree is made inside a transaction of the calling
// thread. The record counts how deeply transactions are nested on the
// thread, keeps the values set at each nesting level, owns the thread's
// share of the global layer lock, queues the commands and deletions that
// must reach the render side, and commits all of it when the outermost
// level closes (or, for an implicit transaction, when the thread's run loop
// is about to sleep).
//
// One 4096-byte block holds the record followed by the first block of the
// transaction's arena heap. The part that other threads can share while
// they join this transaction (nesting, queued commands, heap, flags, time)
// is the embedded Shared record.
#pragma once

#include <atomic>
#include <cstdint>

#include "helvin/LVAtom.h"
#include "layer/model/attr_list.h"
#include "layer/model/value_type.h"
#include "platform/libsystem/spin_lock.h"
#include "toolkit/hash_table.h"
#include "toolkit/heap.h"
#include "toolkit/list.h"
#include "toolkit/pool.h"

class BQRunLoop;
class BQRunLoopObserver;
class LVLayer;
class MRObject;

namespace LV {

class Context;

struct Transaction {
  struct Continuation;
  class Join;

  // One nesting level: the outer level, the level's completion
  // continuation, and the values set at this level.
  struct Level {
    Level* next;
    Continuation* continuation;
    _LVAttrList* values;
  };

  // A queued render command.
  struct Command {
    Command* next;
    int32_t kind;
    uint64_t object;
    MRObject* value;  // retained, or null
    uint32_t context_id;  // 0: every context
  };

  struct DeletedId {
    DeletedId* next;
    uint64_t id;
  };

  // The part several threads share while joined.
  struct Shared {
    uint32_t slot;  // 0 to 2, or 3 when flags_table is used
    x_hash_table* flags_table;
    std::atomic<uint32_t> nesting;
    std::atomic<Command*> commands;  // newest first
    x_heap* heap;
    x_pool* hash_pool_;
    double time_;
    double time_being_drawn_for;  // 0: none (layer display sets it)
    uint32_t flags;  // bit 0 implicit, bit 1 flush pending
    x_list* touched;
    x_hash_table* presentation;
    x_hash_table* copies;
    uint64_t scratch;  // flag word handed out for a layer being finalised
    // Counts the steps that may have given a word its needs-commit bit
    // (marks and new words), so that a commit can tell whether what it
    // gathered of the flagged layers still stands.
    uint64_t commit_marks;

    // The media time of the transaction, taken on first call.
    double time();
    // The hash-item pool on the transaction's heap, made on first demand.
    x_pool* hash_pool();
  };

  enum : uint32_t {
    kSharedImplicit = 1,
    kSharedFlushPending = 2,
  };
  enum : uint32_t {
    kStateCommitting = 1,
    kStateCollector = 2,
  };

  Shared* shared;
  uint32_t slot;
  x_hash_table* flags_table;
  sys::SpinLockWord* lock_word;
  uint32_t lock_depth;
  Level* levels;
  Command* commands;
  x_list* deferred;
  DeletedId* deleted;
  Context* context;
  x_hash_table* roots;
  BQRunLoop* run_loop;
  BQRunLoopObserver* observer;
  uint32_t state;
  Shared own;

  // --- The thread's record ------------------------------------------
  // Makes and installs the calling thread's record; null without memory.
  static Transaction* create();
  // Registers the thread-specific slot (once per process).
  static void init();
  // The thread's record when a transaction is open, else null.
  static Transaction* get();
  // The thread's record when open, else ensure_ (opens an implicit one).
  static Transaction* ensure();
  // The thread's record, made if missing, without opening anything.
  static Transaction* ensure_exists();
  // Opens an implicit transaction on t (made when null); null on failure.
  static Transaction* ensure_(Transaction* t);
  // The record of the calling thread without making one (for tests).
  static Transaction* current_record();

  // --- Nesting ------------------------------------------------------
  void push();
  void pop();
  void flush();
  void commit();

  // --- The global layer lock ------------------------------------------
  void lock();
  void unlock();
  // Releases now, or when the thread's outermost unlock runs.
  void release_object(MRObject* object);

  // --- Values of the levels -------------------------------------------
  // Stores a value (a pointer to the type's C++ value) in the innermost level.
  void set_value(LVAtom atom, _LVValueType type, const void* value);
  // Looks a value up, innermost level first; true when found.
  bool get_value(LVAtom atom, _LVValueType type, void* out) const;
  // The continuation of a new completion block on the innermost level.
  void set_continuation(MRObject* block);

  // --- Commands, deletions and roots ----------------------------------
  static void add_command(int32_t kind, uint32_t context_id, uint64_t object, MRObject* value);
  void foreach_command(uint32_t context_id, void (*fn)(int32_t kind, uint64_t object, MRObject* value, void* info),
                       void* info) const;
  static void add_deleted_id(uint64_t id);
  void foreach_deleted_id(void (*fn)(uint64_t id, void* info), void* info) const;
  static void add_root(LVLayer* layer);
  static void remove_root(LVLayer* layer);
  void foreach_root(void (*fn)(LVLayer* layer, void* info), void* info) const;

  // 0 when no transaction is open on the calling thread, else 1 (implicit)
  // or 2 (explicit), plus 4 with a flush pending, plus 8 while committing.
  static uint32_t current_state();

  // The run-loop observer's function, and the thread-exit destructor.
  static void observer_callback(BQRunLoopObserver* observer, uint32_t activity);
  static void release_thread(void* record);

  // Internal.
  Level* new_level();
  static void free_level(Level* level);
  void take_roots();
  void take_commands();
  void take_deleted();
  void free_commit_data();
  // Hands the commands, deleted ids and roots taken for a commit that did
  // not complete back to the queues, older than anything queued since, so
  // that the next commit sends them.
  void requeue_commit_data();
  void end_commit();
  bool owns_shared() const { return shared == &own; }
};

// The size of the block that holds a record and its first heap block.
inline constexpr size_t kTransactionBlockSize = 4096;

// Holds one level of the calling thread's global layer lock for a scope,
// so that the lock is given back whatever leaves the scope, an exception
// included.
class TransactionLock {
 public:
  explicit TransactionLock(Transaction* t) : t_(t) {
    if (t_) t_->lock();
  }
  ~TransactionLock() {
    if (t_) t_->unlock();
  }
  TransactionLock(const TransactionLock&) = delete;
  TransactionLock& operator=(const TransactionLock&) = delete;

 private:
  Transaction* t_;
};

// Process-wide state of the commit roots and deletions (for tests): the
// number of roots waiting in the global table and whether deletions wait.
uint64_t pending_root_count();
bool pending_root_contains(const LVLayer* layer);
bool pending_deletions();

}  // namespace LV

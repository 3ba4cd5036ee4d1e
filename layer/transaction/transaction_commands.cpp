// What a transaction carries to the render side besides layer changes:
// queued commands, the ids of deleted objects, and the root layers whose
// trees need a commit.

#include <mutex>

#include "layer/tree/layer.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "toolkit/allocator.h"

namespace LV {
namespace {

// A lock-free stack for the whole process: an id added on one thread leaves with whichever
// thread's commit takes the list next.
std::atomic<Transaction::DeletedId*> g_deleted{nullptr};

// Root layers registered by any thread since the last commit, each holding
// one reference.
sys::SpinLock g_roots_lock;
// Null until the first root arrives, and again whenever take_roots has carried the table off. Each
// layer is both key and value.
x_hash_table* g_roots = nullptr;

// The last two arguments, a transaction's heap and pool in takeSlot, are null here: the table
// moves between threads and must not lie on a heap that end_commit frees.
x_hash_table* newRootTable() { return x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }

}  // namespace

// --- Commands ----------------------------------------------------------

void Transaction::add_command(int32_t kind, uint32_t context_id, uint64_t object, MRObject* value) {
  Transaction* t = ensure();
  if (!t) return;
  auto* c = static_cast<Command*>(x_mem_alloc0_size(sizeof(Command)));
  if (!c) return;
  c->kind = kind;
  c->object = object;
  c->context_id = context_id;
  // The command owns this reference until free_commit_data or release_thread gives it up.
  c->value = value ? value->retain() : nullptr;
  std::atomic<Command*>& head = t->shared->commands;
  c->next = head.load(std::memory_order_relaxed);
  // A failed exchange writes the current head into c->next, so the retry is already linked
  // correctly. Release order makes the filled-in command visible to the thread that takes it.
  while (!head.compare_exchange_weak(c->next, c, std::memory_order_release, std::memory_order_relaxed)) {
  }
}

// Detaches the whole queue in one step and reverses it, so that 3, 2, 1 becomes 1, 2, 3 and
// commands run in the order they were queued.
void Transaction::take_commands() {
  Command* c = shared->commands.exchange(nullptr, std::memory_order_acq_rel);
  Command* fifo = nullptr;
  while (c) {
    Command* next = c->next;
    c->next = fifo;
    fifo = c;
    c = next;
  }
  commands = fifo;
}

void Transaction::foreach_command(uint32_t context_id,
                                  void (*fn)(int32_t kind, uint64_t object, MRObject* value, void* info),
                                  void* info) const {
  for (const Command* c = commands; c; c = c->next) {
    // With queued context ids 0, 7 and 9, a call for 7 gets the first two. Nothing is consumed, so
    // further contexts can walk the same list.
    if (c->context_id == 0 || c->context_id == context_id) fn(c->kind, c->object, c->value, info);
  }
}

// --- Deleted ids -------------------------------------------------------

void Transaction::add_deleted_id(uint64_t id) {
  auto* node = static_cast<DeletedId*>(x_mem_alloc0_size(sizeof(DeletedId)));
  if (!node) return;
  node->id = id;
  node->next = g_deleted.load(std::memory_order_relaxed);
  while (!g_deleted.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
  }
}

void Transaction::take_deleted() {
  DeletedId* head = g_deleted.load(std::memory_order_acquire);
  // The list is taken whole, never node by node, so no thread follows the next pointer of a node
  // that another has freed.
  while (!g_deleted.compare_exchange_weak(head, nullptr, std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
  deleted = head;
}

void Transaction::foreach_deleted_id(void (*fn)(uint64_t id, void* info), void* info) const {
  for (const DeletedId* d = deleted; d; d = d->next) fn(d->id, info);
}

bool pending_deletions() { return g_deleted.load(std::memory_order_acquire) != nullptr; }

// --- Roots -------------------------------------------------------------

void Transaction::add_root(LVLayer* layer) {
  if (!layer) return;
  std::lock_guard<sys::SpinLock> guard(g_roots_lock);
  if (!g_roots) g_roots = newRootTable();
  if (!g_roots) return;
  // The lookup comes before the retain so that a layer added twice still holds one reference. A
  // layer that refuses the retain is left out.
  if (x_hash_table_lookup(g_roots, layer, nullptr) || !LVLayerRetain(layer)) return;
  x_hash_table_insert(g_roots, layer, layer);
}

void Transaction::remove_root(LVLayer* layer) {
  if (!layer) return;
  bool removed = false;
  {
    std::lock_guard<sys::SpinLock> guard(g_roots_lock);
    removed = g_roots && x_hash_table_remove(g_roots, layer);
  }
  // The release waits until the spin lock is dropped, since it may destroy the layer. With a
  // record, it is further delayed while this thread holds the layer lock.
  if (!removed) return;
  if (Transaction* t = current_record()) {
    t->release_object(layer);
  } else {
    layer->release();
  }
}

void Transaction::take_roots() {
  // Repeats until the global table is empty, because the releases below may let new roots arrive.
  for (;;) {
    // References that arrived twice (in the global table and already in
    // this commit's) are given up after the spin lock is dropped.
    x_list* extra = nullptr;
    {
      std::lock_guard<sys::SpinLock> guard(g_roots_lock);
      if (!g_roots || x_hash_table_size(g_roots) == 0) break;
      if (!roots) {
        // The first pass takes over the table together with its references; the next add_root
        // makes a new one.
        roots = g_roots;
        g_roots = nullptr;
      } else {
        x_list* keys = x_hash_table_keys_(g_roots);
        for (x_list* cell = keys; cell; cell = cell->next) {
          if (!x_hash_table_insert(roots, cell->data, cell->data)) extra = x_list_prepend_(extra, cell->data, nullptr);
        }
        x_list_free_(keys, nullptr);
        // Nothing is released here: each reference now belongs to roots or to extra.
        x_hash_table_remove_all(g_roots);
      }
    }
    for (x_list* cell = extra; cell; cell = cell->next) static_cast<LVLayer*>(cell->data)->release();
    x_list_free_(extra, nullptr);
    // Roots that nobody but the table holds have nothing left to show.
    x_list* keys = x_hash_table_keys_(roots);
    // Walks a copy of the keys, as the loop removes entries from the table.
    for (x_list* cell = keys; cell; cell = cell->next) {
      auto* layer = static_cast<LVLayer*>(cell->data);
      if (layer->retainCount() == 1) {
        // Removed before the release, which may free the layer and would leave a dangling key.
        x_hash_table_remove(roots, layer);
        layer->release();
      }
    }
    x_list_free_(keys, nullptr);
  }
}

void Transaction::foreach_root(void (*fn)(LVLayer* layer, void* info), void* info) const {
  if (!roots) return;
  x_list* keys = x_hash_table_keys_(roots);
  for (x_list* cell = keys; cell; cell = cell->next) fn(static_cast<LVLayer*>(cell->data), info);
  x_list_free_(keys, nullptr);
}

uint64_t pending_root_count() {
  std::lock_guard<sys::SpinLock> guard(g_roots_lock);
  return g_roots ? x_hash_table_size(g_roots) : 0;
}

bool pending_root_contains(const LVLayer* layer) {
  std::lock_guard<sys::SpinLock> guard(g_roots_lock);
  return g_roots && x_hash_table_lookup(g_roots, layer, nullptr);
}

// --- End of a commit cycle ---------------------------------------------

void Transaction::requeue_commit_data() {
  // Commands: the taken ones run oldest first; the queue is newest first.
  Command* older = nullptr;
  for (Command* c = commands; c;) {
    Command* next = c->next;
    c->next = older;
    older = c;
    c = next;
  }
  // Cleared so that the free_commit_data that follows does not free commands that are back in the
  // queue.
  commands = nullptr;
  // Anything queued meanwhile is newer and goes in front of them.
  Command* chain = older;
  // With 1 and 2 taken and 3 and 4 queued since, 4, 3 is joined to 2, 1, and the next
  // take_commands yields 1, 2, 3, 4. If another command slips in before the exchange, the loop
  // collects it and tries again.
  while (chain) {
    if (Command* newer = shared->commands.exchange(nullptr, std::memory_order_acq_rel)) {
      Command* last = newer;
      while (last->next) last = last->next;
      last->next = chain;
      chain = newer;
    }
    // Reset on each pass, because a failed exchange overwrites it.
    Command* expected = nullptr;
    if (shared->commands.compare_exchange_strong(expected, chain, std::memory_order_acq_rel)) break;
  }
  // Deleted ids: order does not matter.
  if (DeletedId* first = deleted) {
    DeletedId* last = first;
    while (last->next) last = last->next;
    // Splices the whole list in front of the current head with a single exchange.
    last->next = g_deleted.load(std::memory_order_relaxed);
    while (!g_deleted.compare_exchange_weak(last->next, first, std::memory_order_release, std::memory_order_relaxed)) {
    }
    deleted = nullptr;
  }
  // Roots: queued again (free_commit_data drops this commit's references).
  if (roots) {
    x_list* keys = x_hash_table_keys_(roots);
    // add_root takes a reference of its own or finds the layer already queued, so this must run
    // before this commit's references are dropped.
    for (x_list* cell = keys; cell; cell = cell->next) add_root(static_cast<LVLayer*>(cell->data));
    x_list_free_(keys, nullptr);
  }
}

void Transaction::free_commit_data() {
  for (DeletedId* d = deleted; d;) {
    DeletedId* next = d->next;
    x_mem_dealloc_size(sizeof(DeletedId), d);
    d = next;
  }
  deleted = nullptr;
  if (x_hash_table* table = roots) {
    // Detached first, so that code run by the releases below does not find a freed table in the
    // record.
    roots = nullptr;
    x_list* keys = x_hash_table_keys_(table);
    x_hash_table_free(table);
    for (x_list* cell = keys; cell; cell = cell->next) static_cast<LVLayer*>(cell->data)->release();
    x_list_free_(keys, nullptr);
  }
  for (Command* c = commands; c;) {
    Command* next = c->next;
    if (c->value) c->value->release();
    x_mem_dealloc_size(sizeof(Command), c);
    c = next;
  }
  commands = nullptr;
  LVLayerFreeTransaction(this);
}

}  // namespace LV

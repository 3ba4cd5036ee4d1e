// Kernel tables and kernel keys: cached concatenations of kernel pairs.

#include "image/engine/kernel_table.h"

#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "image/compiler/merge/kernel_inline.h"
#include "image/engine/context.h"
#include "image/engine/nodes/kernel_object.h"

namespace {

// Caches the result of inlining one kernel into another, so each pair is built and tested on the
// back end as rarely as possible. fe_kernel_concat looks the pair up and, on a miss, builds a
// kernel without storing it; the caller tests it and fe_kernel_concat_validate records the answer.
// The table's mutex guards the map and the key flags. Weak-reference callbacks drop an entry when
// either kernel dies. References are released after unlocking, because a dying kernel can call
// back into the same table.
constexpr uint8_t kKeyOption = 1;
constexpr uint8_t kKeyInvalidated = 2;

struct key_tuple {
  const fe_kernel_struct *first;
  const fe_kernel_struct *second;
  uint16_t sampler;
  uint8_t version;
  uint8_t option;
  bool operator==(const key_tuple &o) const {
    return first == o.first && second == o.second && sampler == o.sampler && version == o.version &&
           option == o.option;
  }
};

// Weighting first by 33 makes the order of the pair count: with sampler and option 1, first at
// 8192 and second at 4096 give 274434, the swapped pair 143362. The version is left out, so keys
// differing only there share a hash and are told apart by operator==.
uint32_t hash_of(const key_tuple &k) {
  return static_cast<uint32_t>(k.sampler + k.option + reinterpret_cast<uintptr_t>(k.second) +
                               reinterpret_cast<uintptr_t>(k.first) * 33);
}

struct key_hasher {
  size_t operator()(const key_tuple &k) const { return hash_of(k); }
};

struct slot {
  fe_kernel_key_struct *key;   // one reference, or null
  fe_kernel_struct *kernel;    // one reference, or null: the back end refused it
};

// Rebuilds the map key from the object. Masking with kKeyOption matters: the invalidated bit is
// already set when key_invalidated does its lookup, and would otherwise spoil the match.
key_tuple tuple_of(const fe_kernel_key_struct *key) {
  return {key->first, key->second, key->sampler, key->version, static_cast<uint8_t>(key->flags & kKeyOption)};
}

// No finalizer: a key owns neither kernel, and its weak registrations are undone by whoever takes
// it out of the table.
const fe_class_struct kKeyClass = {"fe-kernel-key", sizeof(fe_class_struct), sizeof(fe_kernel_key_struct),
                                   nullptr,         nullptr,                nullptr,
                                   nullptr,         0,                      nullptr};

}  // namespace

struct fe_kernel_table_struct {
  std::mutex mutex;
  std::unordered_map<key_tuple, slot, key_hasher> map;
};

FE_DEFINE_TYPE_ID(fe_kernel_key_type_id, kKeyClass, fe_object_type_id())

uint32_t kernel_key_hash(const fe_kernel_key_struct *key) { return hash_of(tuple_of(key)); }

namespace {

// Either kernel of the key died: the key and its kernel leave the table.
void key_invalidated(fe_object_struct *data, fe_object_struct *dying) {
  auto *key = static_cast<fe_kernel_key_struct *>(data);
  fe_kernel_table_struct *table = key->table;
  fe_kernel_struct *kernel = nullptr;
  {
    std::lock_guard<std::mutex> lock(table->mutex);
    // A purge has already claimed this key and will release it; going on would release it twice.
    if (key->flags & kKeyInvalidated) return;
    key->flags |= kKeyInvalidated;
    auto it = table->map.find(tuple_of(key));
    if (it == table->map.end() || it->second.key != key) return;
    kernel = it->second.kernel;
    table->map.erase(it);
  }
  // The dying kernel is the one making this call, so just the surviving kernel still has a
  // registration to undo.
  fe_object_struct *other = dying == key->first ? static_cast<fe_object_struct *>(key->second) : key->first;
  fe_release_weak(other, key_invalidated, key);
  // Outside the lock, since this may be the last reference to a kernel that is itself part of
  // another pair, whose callback locks the same mutex.
  fe_release(kernel);
  fe_release(key);
}

fe_kernel_table_struct *table_of(fe_context_struct *context) {
  const fe_context_class_struct *ops = fe_context_class(context);
  return ops != nullptr && ops->kernel_table != nullptr ? ops->kernel_table(context) : nullptr;
}

}  // namespace

fe_kernel_table_struct *fe_kernel_table_new() { return new fe_kernel_table_struct; }

void fe_kernel_table_purge(fe_kernel_table_struct *table) {
  if (table == nullptr) return;
  std::vector<slot> slots;
  {
    std::lock_guard<std::mutex> lock(table->mutex);
    for (auto &entry : table->map) {
      // Marked under the lock, so a callback arriving after the unlock returns early and leaves
      // the references to the loop below.
      if (entry.second.key != nullptr) entry.second.key->flags |= kKeyInvalidated;
      slots.push_back(entry.second);
    }
    table->map.clear();
  }
  for (slot &s : slots) {
    if (s.key != nullptr) {
      fe_release_weak(s.key->first, key_invalidated, s.key);
      fe_release_weak(s.key->second, key_invalidated, s.key);
    }
    fe_release(s.kernel);
    fe_release(s.key);
  }
}

void fe_kernel_table_free(fe_kernel_table_struct *table) {
  if (table == nullptr) return;
  // Keys point back at the table without owning it, so their callbacks must be unregistered before
  // the table goes.
  fe_kernel_table_purge(table);
  delete table;
}

int32_t fe_kernel_table_count(fe_kernel_table_struct *table) {
  std::lock_guard<std::mutex> lock(table->mutex);
  return static_cast<int32_t>(table->map.size());
}

fe_kernel_struct *fe_kernel_concat(fe_context_struct *context, fe_kernel_struct *first, fe_kernel_struct *second,
                                   bool option, int32_t sampler, bool *needs_test) {
  *needs_test = false;
  fe_kernel_table_struct *table = table_of(context);
  // The range check keeps the cast to 16 bits exact: sampler 70000 would otherwise become 4464 and
  // share that sampler's key.
  if (table == nullptr || first == nullptr || second == nullptr || first->program == nullptr ||
      second->program == nullptr || sampler < 0 || sampler > 0xFFFF)
    return nullptr;
  key_tuple k{first, second, static_cast<uint16_t>(sampler), static_cast<uint8_t>(context->version),
              static_cast<uint8_t>(option ? 1 : 0)};
  std::lock_guard<std::mutex> lock(table->mutex);
  auto it = table->map.find(k);
  // Retained while still locked, or another thread could drop the table's reference first. A key
  // without a kernel gives null with needs_test false, so the pair is not built again.
  if (it != table->map.end()) return it->second.kernel != nullptr ? fe_retain(it->second.kernel) : nullptr;
  *needs_test = true;
  const fe_context_class_struct *ops = fe_context_class(context);
  const int32_t *limits = ops != nullptr && ops->program_limits != nullptr ? ops->program_limits(context, 1) : nullptr;
  sl_kernel_struct *merged = sl_kernel_inline(second->program, sampler, option, first->program, limits,
                                              context->version);
  return merged != nullptr ? fe_kernel_new_with_kernel(merged) : nullptr;
}

void fe_kernel_concat_validate(fe_context_struct *context, fe_kernel_struct *kernel, fe_kernel_struct *first,
                               fe_kernel_struct *second, bool option, int32_t sampler, bool passed) {
  fe_kernel_table_struct *table = table_of(context);
  if (table == nullptr || first == nullptr || second == nullptr || sampler < 0 || sampler > 0xFFFF) return;
  key_tuple k{first, second, static_cast<uint16_t>(sampler), static_cast<uint8_t>(context->version),
              static_cast<uint8_t>(option ? 1 : 0)};
  fe_kernel_struct *old = nullptr;
  fe_kernel_key_struct *made = nullptr;
  {
    std::lock_guard<std::mutex> lock(table->mutex);
    auto it = table->map.find(k);
    if (passed) {
      if (it == table->map.end()) {
        made = static_cast<fe_kernel_key_struct *>(fe_new(fe_kernel_key_type_id()));
        made->table = table;
        made->first = first;
        made->second = second;
        made->sampler = k.sampler;
        made->version = k.version;
        made->flags = k.option;
        it = table->map.emplace(k, slot{made, nullptr}).first;
        // Registered under the lock, so the key is never found without them.
        fe_retain_weak(first, key_invalidated, made);
        fe_retain_weak(second, key_invalidated, made);
      }
      // The key may already exist, since two threads can build the same pair between the lookup
      // and this call; the later kernel then replaces the earlier one.
      old = it->second.kernel;
      it->second.kernel = fe_retain(kernel);
    } else if (it != table->map.end()) {
      old = it->second.kernel;
      it->second.kernel = nullptr;
    }
  }
  fe_release(old);
}

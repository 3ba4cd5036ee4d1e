// Atoms. Built-in names are found in static data without locking; every
// other string is kept in the dynamic table (string → id) and the string
// array (id → string), both made on first use and guarded by the atom
// spin lock. Strings of atoms are never released.

#include <string_view>

#include "helvin/LVAtom.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/razador/string.h"
#include "toolkit/atom_names.h"
#include "toolkit/hash_table.h"

namespace x_atom {
namespace {

constexpr uint32_t kFirstDynamicAtom = 317;  // 316 is never assigned
constexpr size_t kTextBufferSize = 64;

struct Tables {
  x_hash_table *ids = nullptr;         // MRString → id
  const MRString **strings = nullptr;  // by id
  size_t size = 0;
  uint32_t next = kFirstDynamicAtom;
  const MRString *nil_string = nullptr;
  const MRString *unknown_string = nullptr;
};

sys::SpinLock g_lock;
Tables g_tables;

uint64_t string_hash(const void *key) {
  return x_pointer_hash(reinterpret_cast<const void *>(static_cast<const MRString *>(key)->hash()));
}

int string_compare(const void *stored, const void *probe) {
  return static_cast<const MRString *>(stored)->isEqualToString(static_cast<const MRString *>(probe)) ? 0 : 1;
}

const MRString *permanent(Ref<MRString> string) { return string.leak(); }

// Makes the tables on first use; lock held.
Tables &tables() {
  Tables &t = g_tables;
  if (!t.ids) {
    t.ids = x_hash_table_new_(string_hash, string_compare, nullptr, nullptr, nullptr, nullptr);
    t.size = kFirstDynamicAtom;
    t.strings = static_cast<const MRString **>(calloc(t.size, sizeof(const MRString *)));
    t.nil_string = permanent(MRString::stringWithStaticCString("<nil>"));
    t.unknown_string = permanent(MRString::stringWithStaticCString("<unknown>"));
  }
  return t;
}

// Stores the string under a new id; lock held. 0 when memory ran out.
uint32_t add_atom(Tables &t, const MRString *string) {
  const uint32_t id = t.next;
  if (id >= t.size) {
    const size_t size = t.size * 2;
    auto *grown = static_cast<const MRString **>(realloc(t.strings, size * sizeof(const MRString *)));
    if (!grown) return 0;
    for (size_t i = t.size; i < size; ++i) grown[i] = nullptr;
    t.strings = grown;
    t.size = size;
  }
  // Held twice: as the table's key and in the array.
  const MRString *copy = permanent(MRString::stringWithString(string));
  const_cast<MRString *>(copy)->retain();
  x_hash_table_insert(t.ids, copy, reinterpret_cast<void *>(uintptr_t(id)));
  t.strings[id] = copy;
  t.next = id + 1;
  return id;
}

uint32_t intern_dynamic(const MRString *string, bool create) {
  std::lock_guard<sys::SpinLock> guard(g_lock);
  Tables &t = tables();
  void *stored = nullptr;
  const uintptr_t id = reinterpret_cast<uintptr_t>(x_hash_table_lookup(t.ids, string, &stored));
  if (stored) return uint32_t(id);
  return create ? add_atom(t, string) : 0;
}

// The string's 8-bit text: direct when it has it, else converted into the
// buffer; null when it does not fit or has characters outside the set.
const char *eight_bit_text(const MRString *string, char *buffer) {
  if (const char *direct = string->cStringPtr(mr::kEncodingRoman)) return direct;
  return string->getCString(buffer, kTextBufferSize, mr::kEncodingRoman) ? buffer : nullptr;
}

}  // namespace

// The atom's string, retained for the caller; null when it has none.
BQStringRef atomDescription(const void *atom) {
  BQStringRef string = LVAtomGetString(LVAtom(reinterpret_cast<uintptr_t>(atom)));
  if (string) const_cast<MRString *>(string)->retain();
  return string;
}

}  // namespace x_atom

using namespace x_atom;

namespace {

BQBoolean atom_equal(const void *a, const void *b) { return a == b; }
BQHashCode atom_hash(const void *atom) { return BQHashCode(reinterpret_cast<uintptr_t>(atom)); }

}  // namespace

extern "C" {

const BQDictionaryKeyCallBacks kLVAtomBQDictionaryKeyCallbacks = {
    0, nullptr, nullptr, atomDescription, atom_equal, atom_hash,
};

LVAtom LVInternAtom(BQStringRef string, bool create) {
  if (!string) return 0;
  char buffer[kTextBufferSize];
  if (const char *text = eight_bit_text(string, buffer)) {
    if (const uint32_t id = builtin_atom(text)) return id;
  }
  return intern_dynamic(string, create);
}

LVAtom LVInternAtomWithCString(const char *text, bool create) {
  if (!text) return 0;
  if (const uint32_t id = builtin_atom(text)) return id;
  Ref<MRString> string = MRString::stringWithCString(text, mr::kEncodingRoman);
  if (!string) return 0;
  return intern_dynamic(string.get(), create);
}

LVAtom LVInternFirstAtomInKeyPath(BQStringRef key_path, bool create) {
  if (!key_path) return 0;
  const std::u16string units = key_path->characters();
  const size_t dot = units.find(u'.');
  if (dot == std::u16string::npos) return LVInternAtom(key_path, create);
  Ref<MRString> first = MRString::stringWithCharacters(units.data(), dot);
  return LVInternAtom(first.get(), create);
}

BQStringRef LVAtomGetString(LVAtom atom) {
  std::lock_guard<sys::SpinLock> guard(g_lock);
  Tables &t = tables();
  if (atom == 0) return t.nil_string;
  if (atom >= t.size) return t.unknown_string;
  if (!t.strings[atom] && atom <= kBuiltinAtomCount) {
    t.strings[atom] = permanent(MRString::stringWithStaticCString(builtin_name(atom)));
  }
  return t.strings[atom];
}

const char *LVAtomGetCString(LVAtom atom) {
  BQStringRef string = LVAtomGetString(atom);
  return string ? string->cStringPtr(mr::kEncodingRoman) : nullptr;
}

LVAtom LVAtomGetLastAtom(void) {
  std::lock_guard<sys::SpinLock> guard(g_lock);
  return g_tables.next - 1;
}

bool LVAtomInArray(size_t count, const uint16_t *array, LVAtom atom) {
  if (count == 0) return false;
  size_t low = 0, high = count - 1;
  while (high - low > 8) {
    const size_t middle = low + (high - low) / 2;
    if (array[middle] == atom) return true;
    if (array[middle] > atom) {
      high = middle;
    } else {
      low = middle;
    }
  }
  for (size_t i = low; i <= high; ++i) {
    if (array[i] == atom) return true;
  }
  return false;
}

}  // extern "C"

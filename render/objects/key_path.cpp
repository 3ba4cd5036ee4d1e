// Render key paths: parsing, copying and comparing the one-word form.

#include "render/objects/key_path.h"

#include <cstring>

#include "render/objects/key_path_text.h"
#include "toolkit/allocator.h"

namespace LV::Render {
namespace {

// A block: the count, then count atoms, all 32-bit.
struct Block {
  uint32_t count;
  // The atoms start directly behind the count, so this + 1 is four bytes past the block's start.
  LVAtom *atoms() { return reinterpret_cast<LVAtom *>(this + 1); }
  const LVAtom *atoms() const { return reinterpret_cast<const LVAtom *>(this + 1); }
};

// The count takes one 32-bit slot beside the atoms: 3 atoms need (3 + 1) * 4 = 16 bytes.
// Allocation and release both size a block here, so the two agree.
size_t block_bytes(size_t count) { return (count + 1) * sizeof(uint32_t); }

// Block addresses are even, so a set low bit can mark an inline atom.
bool is_block(KeyPath word) { return word != 0 && !(word & 1); }

const Block *block_of(KeyPath word) { return reinterpret_cast<const Block *>(word); }

}  // namespace

LVAtom key_path_component_atom(const char *component, size_t length, bool create) {
  // An index atom carries bit 30, so even "@index(0)" gives 0x40000000 and 0 is free to mean "not
  // an index".
  if (const LVAtom index = key_path_parse_index(component, length)) return index;
  char text[kMaxKeyStringBytes + 1];
  // Leaves room for the terminator. The copy is needed because a component usually ends at a dot,
  // not at a zero byte.
  if (length > kMaxKeyStringBytes) return 0;
  std::memcpy(text, component, length);
  text[length] = 0;
  return LVInternAtomWithCString(text, create);
}

void key_path_set_cstring(KeyPath *key_path, const char *text) {
  *key_path = 0;
  if (!text) return;
  // Looking one byte past the limit is enough to tell a text that is too long, without reading all
  // of it.
  const size_t length = strnlen(text, kMaxKeyStringBytes + 1);
  if (length > kMaxKeyStringBytes) return;
  LVAtom atoms[kMaxKeyPathComponents];
  size_t count = 0;
  const char *component = text;
  const char *end = text + length;
  // "a.b" takes two passes: the first stops at the dot, the second finds none and breaks with
  // count 2. Text after the sixteenth component is not read.
  while (count < kMaxKeyPathComponents) {
    const char *dot = static_cast<const char *>(std::memchr(component, '.', size_t(end - component)));
    const char *stop = dot ? dot : end;
    const LVAtom atom = key_path_component_atom(component, size_t(stop - component), true);
    // One component without an atom empties the whole path, since the word is still 0 from above.
    if (atom == 0) return;
    atoms[count++] = atom;
    if (!dot) break;
    component = dot + 1;
  }
  key_path_set_atoms(key_path, count, atoms);
}

void key_path_set(KeyPath *key_path, BQStringRef string) {
  *key_path = 0;
  if (!string) return;
  char text[kMaxKeyStringBytes + 1];
  if (!BQStringGetCString(string, text, BQIndex(sizeof text), kBQStringEncodingRoman)) return;
  key_path_set_cstring(key_path, text);
}

// Atom 5 is stored as 11, and 11 >> 1 gives 5 back. Widening before the doubling keeps the atom's
// top bit where the word has 64 bits.
void key_path_set_atom(KeyPath *key_path, LVAtom atom) {
  *key_path = atom == 0 ? 0 : KeyPath(atom) * 2 + 1;
}

bool key_path_set_atoms(KeyPath *key_path, size_t count, const LVAtom *atoms) {
  *key_path = 0;
  // An empty path is a success; false is kept for a failed allocation.
  if (count == 0) return true;
  if (count == 1) {
    key_path_set_atom(key_path, atoms[0]);
    return true;
  }
  auto *block = static_cast<Block *>(x_mem_alloc_size(block_bytes(count)));
  if (!block) return false;
  block->count = uint32_t(count);
  std::memcpy(block->atoms(), atoms, count * sizeof(LVAtom));
  *key_path = reinterpret_cast<KeyPath>(block);
  return true;
}

void key_path_copy(KeyPath *destination, const KeyPath *source) {
  const KeyPath word = *source;
  if (!is_block(word)) {
    *destination = word;
    return;
  }
  const Block *block = block_of(word);
  // The destination gets its own block, so each word is freed separately. If none can be had, it
  // ends up empty.
  key_path_set_atoms(destination, block->count, block->atoms());
}

void key_path_free(KeyPath *key_path) {
  const KeyPath word = *key_path;
  if (is_block(word)) x_mem_dealloc_size(block_bytes(block_of(word)->count), reinterpret_cast<void *>(word));
  *key_path = 0;
}

size_t key_path_count(const KeyPath *key_path) {
  const KeyPath word = *key_path;
  if (word == 0) return 0;
  if (word & 1) return 1;
  return block_of(word)->count;
}

LVAtom key_path_atom(const KeyPath *key_path, size_t i) {
  const KeyPath word = *key_path;
  if (word == 0) return 0;
  if (word & 1) return i == 0 ? LVAtom(word >> 1) : 0;
  const Block *block = block_of(word);
  return i < block->count ? block->atoms()[i] : 0;
}

bool key_path_equal(const KeyPath *a, const KeyPath *b) {
  if (*a == *b) return true;
  // A single atom is kept inline, not in a block, so differing words are unequal unless both are
  // blocks.
  if (!is_block(*a) || !is_block(*b)) return false;
  const Block *x = block_of(*a);
  const Block *y = block_of(*b);
  // The counts go first so that memcmp cannot run past the shorter block.
  return x->count == y->count && std::memcmp(x->atoms(), y->atoms(), x->count * sizeof(LVAtom)) == 0;
}

}  // namespace LV::Render

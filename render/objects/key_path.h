// Render key paths: the names of animated properties, in one pointer-sized
// word. 0 is the empty key path; an odd word holds exactly one atom as
// (atom × 2) + 1; otherwise the word points to a block of the small-object
// allocator holding a 32-bit count (at least 2) and that many atoms.
//
// An atom with bit 30 set is an index atom: its low 30 bits are an array
// index, written "@index(N)" in key strings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/LVAtom.h"

namespace LV::Render {

using KeyPath = uintptr_t;

inline constexpr uint32_t kIndexAtomBit = 0x40000000;
inline constexpr uint32_t kMaxKeyPathComponents = 16;
inline constexpr size_t kMaxKeyStringBytes = 1023;

inline bool key_path_is_index_atom(LVAtom atom) { return (atom & kIndexAtomBit) != 0; }
inline uint32_t key_path_index_of_atom(LVAtom atom) { return atom & (kIndexAtomBit - 1); }
inline LVAtom key_path_index_atom(uint32_t index) { return (index & (kIndexAtomBit - 1)) | kIndexAtomBit; }

// Each setter overwrites the word without freeing what it held.
// Parses a dotted key string (at most 16 components; a null string or one
// that does not convert gives the empty key path).
void key_path_set(KeyPath *key_path, BQStringRef string);
// The same from 8-bit text.
void key_path_set_cstring(KeyPath *key_path, const char *text);
// Atom 0 gives the empty key path.
void key_path_set_atom(KeyPath *key_path, LVAtom atom);
// 0 atoms → empty, 1 → inline, more → a new block. False (empty key path)
// when the block cannot be had.
bool key_path_set_atoms(KeyPath *key_path, size_t count, const LVAtom *atoms);
// Duplicates a block; copies the word otherwise.
void key_path_copy(KeyPath *destination, const KeyPath *source);
// Frees a block and empties the word.
void key_path_free(KeyPath *key_path);

size_t key_path_count(const KeyPath *key_path);
// The i-th atom, 0 past the end.
LVAtom key_path_atom(const KeyPath *key_path, size_t i);
bool key_path_equal(const KeyPath *a, const KeyPath *b);

// The atom of one key-string component: "@index(N)" (as the project's one
// index parser reads it) with 0 ≤ N < 2^30 gives the index atom, anything
// else is interned (created when create is set). 0 when it cannot be
// interned.
LVAtom key_path_component_atom(const char *component, size_t length, bool create);

}  // namespace LV::Render

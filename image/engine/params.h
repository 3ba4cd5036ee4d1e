#ifndef HELVIN_IMAGE_ENGINE_PARAMS_H
#define HELVIN_IMAGE_ENGINE_PARAMS_H

#include <cstddef>
#include <cstdint>

// Option lists: the engine takes its options as a flat list of key and value
// pairs of base-library objects. A list neither retains nor copies its keys
// and values; they must outlive it. A caller prepares a list with
// fe_params_init (inline storage for 30 entries, no heap) and ends it with
// fe_params_free.

class MRObject;
class MRString;
class MRDictionary;

struct fe_param_struct {
  MRString *key;
  MRObject *value;
};

constexpr int32_t FE_PARAMS_INLINE = 30;

struct fe_params_struct {
  fe_param_struct *params;  // points at buffer until the list outgrows it
  int32_t n_params;
  int32_t n_allocated_params;
  fe_param_struct buffer[FE_PARAMS_INLINE];
};

void fe_params_init(fe_params_struct *list);
// Frees the entry array unless it is the inline buffer.
void fe_params_free(fe_params_struct *list);

// Appends a pair; a full list doubles its room first, and when that fails the
// pair is dropped and the list left as it was.
void fe_params_add(fe_params_struct *list, MRString *key, MRObject *value);
// Appends every key and value of a dictionary in its enumeration order.
void fe_params_add_dict(fe_params_struct *list, const MRDictionary *dictionary);
// Appends every entry of another list in order.
void fe_params_add_params(fe_params_struct *list, const fe_params_struct *other);

// The value of the last entry whose key is the same object as, or equal to,
// the key; null when none matches or the list or key is null.
MRObject *fe_params_get(const fe_params_struct *list, const MRString *key);
// The same for a key given as text.
MRObject *fe_params_get(const fe_params_struct *list, const char *key);
bool fe_params_get_bool(const fe_params_struct *list, const char *key, bool default_value);
int32_t fe_params_get_int(const fe_params_struct *list, const char *key, int32_t default_value);

// Booleans accept base-library booleans, numbers that are exactly 32-bit
// integers (non-zero is true) and the strings "yes" and "no".
bool fe_bool_value(const MRObject *value, bool default_value);
// A number converted to a 32-bit integer, else the default.
int32_t fe_int_value(const MRObject *value, int32_t default_value);

// The key of entry index as text: the string's own characters, or a copy
// into the buffer; "???" when neither can be had. The index must be below
// n_params.
const char *fe_params_key(const fe_params_struct *list, int32_t index, char *buffer, size_t size);

#endif

/*
 * Finds option values by key, reads them as booleans or integers, and copies dictionaries into
 * option lists. Lookups share one backward scan, so among entries with equal keys the one with the
 * highest index wins. The typed getters hand the found value, null when the key is absent, to the
 * converters, which fall back to the caller's default for null or an unsuitable type.
 */
#include <cstring>

#include "image/engine/params.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/string_encoding.h"

namespace {

bool key_matches(const MRString *entry, const MRString *key) {
  return entry == key || (entry != nullptr && entry->isEqual(key));
}

bool key_matches(const MRString *entry, const char *key) {
  return entry != nullptr && std::strcmp(entry->UTF8String(), key) == 0;
}

template <class Key>
MRObject *find_last(const fe_params_struct *list, Key key) {
  if (list == nullptr || key == nullptr) return nullptr;
  // With the same key at indexes 0 and 2, the value at 2 is returned. An empty list starts at -1
  // and skips the loop.
  for (int32_t i = list->n_params - 1; i >= 0; i--)
    if (key_matches(list->params[i].key, key)) return list->params[i].value;
  return nullptr;
}

}  // namespace

MRObject *fe_params_get(const fe_params_struct *list, const MRString *key) { return find_last(list, key); }

MRObject *fe_params_get(const fe_params_struct *list, const char *key) { return find_last(list, key); }

bool fe_params_get_bool(const fe_params_struct *list, const char *key, bool default_value) {
  return fe_bool_value(fe_params_get(list, key), default_value);
}

int32_t fe_params_get_int(const fe_params_struct *list, const char *key, int32_t default_value) {
  return fe_int_value(fe_params_get(list, key), default_value);
}

bool fe_bool_value(const MRObject *value, bool default_value) {
  if (value == nullptr) return default_value;
  if (auto *number = dynamic_cast<const MRNumber *>(value)) {
    if (number->isBoolean()) return number->boolValue();
    int32_t integer;
    // The number 2 reads as true and 0 as false, while 0.5 gives the default.
    if (number->getValueAs(&integer)) return integer != 0;
    // A number that is not exactly a 32-bit integer is not a boolean.
    return default_value;
  }
  if (auto *string = dynamic_cast<const MRString *>(value)) {
    const char *text = string->UTF8String();
    // The match is exact and case-sensitive, so "YES" gives the default.
    if (std::strcmp(text, "yes") == 0) return true;
    if (std::strcmp(text, "no") == 0) return false;
  }
  return default_value;
}

int32_t fe_int_value(const MRObject *value, int32_t default_value) {
  // Booleans are not numbers here.
  auto *number = dynamic_cast<const MRNumber *>(value);
  return number != nullptr && !number->isBoolean() ? number->intValue() : default_value;
}

// The index must be below n_params, as it is not checked. The result may point into the key, into
// buffer or at a literal, so it must not outlive the list's key or the buffer.
const char *fe_params_key(const fe_params_struct *list, int32_t index, char *buffer, size_t size) {
  const MRString *key = list->params[index].key;
  if (key == nullptr) return "???";
  if (const char *direct = key->cStringPtr(mr::kEncodingRoman)) return direct;
  if (buffer != nullptr && size > 0 && key->getCString(buffer, size, mr::kEncodingRoman)) return buffer;
  return "???";
}

void fe_params_add_dict(fe_params_struct *list, const MRDictionary *dictionary) {
  if (dictionary == nullptr) return;
  // Option keys are strings; entries under any other key are passed over.
  if (!dictionary->hasObjectKeys()) return;
  dictionary->forEach([list](const void *key, MRObject *value) {
    // Keys arrive as untyped pointers; the hasObjectKeys test above is what permits the cast to
    // MRObject.
    auto *string = dynamic_cast<MRString *>(static_cast<MRObject *>(const_cast<void *>(key)));
    if (string != nullptr) fe_params_add(list, string, value);
  });
}

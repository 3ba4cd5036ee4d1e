/*
 * Reads loosely typed option values: numbers through their own accessors, strings by parsing their
 * text. Null reads as false or 0, so callers can pass the result of a lookup straight on without
 * testing it.
 */
#include "image/api/option_values.h"

#include <cctype>
#include <cstdlib>

#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

const char* text_of(const MRObject* value) {
  const auto* s = dynamic_cast<const MRString*>(value);
  return s ? s->UTF8String() : nullptr;
}

}  // namespace

bool JXOptionBool(const MRObject* value) {
  if (const auto* n = dynamic_cast<const MRNumber*>(value)) return n->boolValue();
  const char* t = text_of(value);
  if (t == nullptr) return false;
  while (std::isspace(static_cast<unsigned char>(*t))) ++t;
  // Skipping the sign and zeros leaves the character that decides: "-007" stops at 7 and is true,
  // "0.5" stops at the point and is false.
  if (*t == '+' || *t == '-') ++t;
  while (*t == '0') ++t;
  return *t == 'Y' || *t == 'y' || *t == 'T' || *t == 't' || (*t >= '1' && *t <= '9');
}

int32_t JXOptionInt(const MRObject* value) {
  if (const auto* n = dynamic_cast<const MRNumber*>(value)) return n->intValue();
  const char* t = text_of(value);
  if (t == nullptr) return 0;
  // Parsing stops at the first character that is no digit, so "12px" gives 12; "3000000000" is
  // held to INT32_MAX.
  long long v = std::strtoll(t, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

MRObject* JXOptionValue(const MRDictionary* options, const char* key) {
  if (options == nullptr) return nullptr;
  Ref<MRString> k = MRString::stringWithUTF8String(key);
  return options->objectForKey(k.get());
}

/*
 * Takes key-path text apart and resolves one component against an array. Splitting cuts at the
 * first dot, so a caller walks a longer path by splitting the rest again. objectForKey first
 * offers its key to LVKeyPathParseIndex and compares it with the elements' names just when that
 * parser rejects it.
 */
#include "toolkit/key_path_index.h"

#include <cstring>
#include <utility>

#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/message.h"

namespace {

constexpr char kIndexPrefix[] = "@index(";
constexpr size_t kIndexPrefixLength = sizeof kIndexPrefix - 1;  // 7

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The element's `name`, when it answers one with an object.
MRObject* elementName(MRObject* element, bool* answers) {
  static const MRSelector nameSel = MRSelectorRegisterName("name");
  // The signature is checked as well as the selector, because the method is called through a cast
  // function pointer and a `name` returning, say, an integer would be misread as an object.
  const MRMethodDescription* method = element->isa()->lookupMethod(nameSel);
  *answers = method && method->signature == MRCallSignature<MRObject*>();
  if (!*answers) return nullptr;
  return reinterpret_cast<MRObject* (*)(MRObject*, MRSelector)>(method->imp)(element, nameSel);
}

}  // namespace

bool LVKeyPathSplit(const MRString* keyPath, Ref<MRString>* first, Ref<MRString>* rest) {
  const char* text = keyPath->UTF8String();
  const char* dot = std::strchr(text, '.');
  if (!dot) return false;
  Ref<MRString> f = MRString::stringWithUTF8Bytes(text, static_cast<size_t>(dot - text));
  Ref<MRString> r = MRString::stringWithUTF8String(dot + 1);
  // Both halves exist before either output is assigned, so a failed string leaves the outputs
  // untouched too.
  if (!f || !r) return false;
  *first = std::move(f);
  *rest = std::move(r);
  return true;
}

bool LVKeyPathHasComponents(const MRString* keyPath) { return std::strchr(keyPath->UTF8String(), '.') != nullptr; }

bool LVKeyPathParseIndex(const char* component, size_t length, int64_t* index) {
  if (!component || length < kIndexPrefixLength + 1 || component[length - 1] != ')' ||
      std::memcmp(component, kIndexPrefix, kIndexPrefixLength) != 0)
    return false;
  const char* p = component + kIndexPrefixLength;
  const char* end = component + length - 1;  // the closing ")"
  while (p < end && isSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || *p < '0' || *p > '9') return false;
  // Accumulate as a negative number so that the lowest value fits too.
  constexpr int64_t kMin = INT64_MIN;
  int64_t value = 0;
  bool saturated = false;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    int digit = *p - '0';
    // The division truncates towards zero and so gives the lowest value that can still take the
    // digit: -922337203685477580 for 8, which lands exactly on kMin, but -922337203685477579 for
    // 9. Once saturated, the loop still consumes digits so that p can reach end.
    if (!saturated && (value < (kMin + digit) / 10)) saturated = true;
    if (!saturated) value = value * 10 - digit;
  }
  if (p != end) return false;
  if (saturated) {
    value = negative ? INT64_MIN : INT64_MAX;
  } else if (!negative) {
    // Without a minus sign, kMin stands for 9223372036854775808, which is one too high, and
    // negating it would overflow.
    value = value == kMin ? INT64_MAX : -value;
  }
  if (index) *index = value;
  return true;
}

MRObject* objectForKey(const MRArray* array, const MRString* key, size_t* index) {
  if (!array || !key) return nullptr;
  const char* text = key->UTF8String();
  int64_t n = 0;
  if (LVKeyPathParseIndex(text, std::strlen(text), &n)) {
    // An index out of range is not retried as a name: "@index(3)" on three elements gives null.
    if (n < 0 || static_cast<uint64_t>(n) >= array->count()) return nullptr;
    if (index) *index = static_cast<size_t>(n);
    return array->objectAtIndex(static_cast<size_t>(n));
  }
  for (size_t i = 0; i < array->count(); ++i) {
    MRObject* element = array->objectAtIndex(i);
    if (!element) return nullptr;
    bool answers = false;
    MRObject* name = elementName(element, &answers);
    if (!answers) return nullptr;
    // A null name is passed over, whereas a missing accessor ends the search.
    if (name && name->isEqual(key)) {
      if (index) *index = i;
      return element;
    }
  }
  return nullptr;
}

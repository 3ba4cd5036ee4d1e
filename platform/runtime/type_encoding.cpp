#include "platform/runtime/type_encoding.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

namespace {

const char* intern(const std::string& text) { return MRSelectorGetName(MRSelectorRegisterName(text.c_str())); }

bool isQualifier(char c) { return std::strchr("rnNoORV", c) != nullptr && c != '\0'; }

void skipDigits(const char*& p) {
  if (*p == '-') ++p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
}

// Skips a quoted name ("x") at p, if any; false when it is not closed.
bool skipQuoted(const char*& p) {
  if (*p != '"') return true;
  const char* end = std::strchr(p + 1, '"');
  if (!end) return false;
  p = end + 1;
  return true;
}

// Parses one type at p, appending its call-signature form to out (when out
// is not null), and leaves p after it. False when the type does not parse.
bool parseType(const char*& p, std::string* out, int depth) {
  if (depth > 64) return false;
  while (isQualifier(*p)) ++p;
  char c = *p;
  if (c == '\0') return false;
  ++p;
  switch (c) {
    case '{':
    case '(': {
      const char close = c == '{' ? '}' : ')';
      const char* nameStart = p;
      while (*p && *p != '=' && *p != close) ++p;
      if (!*p) return false;
      if (out) out->append(1, c).append(nameStart, p);
      if (*p == '=') {
        ++p;
        if (out) out->push_back('=');
        while (*p != close) {
          if (!*p) return false;
          if (!skipQuoted(p)) return false;
          if (!parseType(p, out, depth + 1)) return false;
        }
      }
      ++p;
      if (out) out->push_back(close);
      break;
    }
    case '[': {
      const char* countStart = p;
      while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
      if (out) out->append(1, '[').append(countStart, p);
      if (!parseType(p, out, depth + 1)) return false;
      if (*p != ']') return false;
      ++p;
      if (out) out->push_back(']');
      break;
    }
    case '^':
      // Every pointer is passed the same way: the target does not matter.
      if (*p == '?') {
        ++p;
      } else if (!parseType(p, nullptr, depth + 1)) {
        return false;
      }
      if (out) out->push_back('^');
      break;
    case '@':
      if (*p == '?') {
        ++p;
        if (out) out->append("@?");
      } else {
        if (!skipQuoted(p)) return false;
        if (out) out->push_back('@');
      }
      break;
    case '#':
      if (out) out->push_back('@');
      break;
    case 'b':
      if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
      if (out) out->push_back('b');
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (out) out->push_back(*p);
        ++p;
      }
      return true;  // a bit-field's digits are its width, not an offset
    default:
      if (!std::strchr("cislqCISLQfdDBv*:?", c)) return false;
      if (out) out->push_back(c);
      break;
  }
  skipDigits(p);
  return true;
}

struct SignatureCache {
  std::shared_mutex lock;
  std::unordered_map<const char*, const char*> signatures;  // by interned encoding
};

SignatureCache& signatureCache() {
  static SignatureCache* const cache = new SignatureCache;
  return *cache;
}

}  // namespace

const char* MRInternMethodEncoding(const std::string& encoding) { return intern(encoding); }

size_t MRTypeEncodingLength(const char* type) {
  if (!type) return 0;
  const char* p = type;
  if (!parseType(p, nullptr, 0)) return 0;
  return static_cast<size_t>(p - type);
}

const char* MRMethodCallSignature(const char* types) {
  if (!types) return nullptr;
  const char* key = intern(types);
  SignatureCache& cache = signatureCache();
  {
    std::shared_lock lock(cache.lock);
    auto it = cache.signatures.find(key);
    if (it != cache.signatures.end()) return it->second;
  }
  std::string out;
  const char* p = types;
  const char* signature = nullptr;
  bool ok = true;
  while (*p && ok) ok = parseType(p, &out, 0);
  if (ok && !out.empty()) signature = intern(out);
  std::unique_lock lock(cache.lock);
  cache.signatures.emplace(key, signature);
  return signature;
}

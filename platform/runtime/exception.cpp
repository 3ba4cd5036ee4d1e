#include "platform/runtime/exception.h"

#include <cstdio>
#include <vector>

const char* const MRGenericException = "MRGenericException";
const char* const MRInvalidArgumentException = "MRInvalidArgumentException";
const char* const MRInternalInconsistencyException = "MRInternalInconsistencyException";
const char* const MRRangeException = "MRRangeException";
const char* const MRUndefinedKeyException = "MRUndefinedKeyException";

namespace {

std::string formatReason(const char* format, va_list args) {
  if (!format) return std::string();
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

MRException::MRException(const char* name, const char* reason, MRObject* userInfo)
    : name_(name ? name : ""), reason_(reason ? reason : ""), userInfo_(userInfo) {}

void MRException::raise(const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string reason = formatReason(format, args);
  va_end(args);
  throw MRException(name, reason.c_str());
}

void MRException::raiseV(const char* name, const char* format, va_list args) {
  std::string reason = formatReason(format, args);
  throw MRException(name, reason.c_str());
}

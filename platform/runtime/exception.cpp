/*
 * Turns printf-style arguments into a thrown MRException. The three raise functions send their
 * arguments through formatReason first and construct the exception from the finished text, so the
 * argument list is no longer needed once the throw begins.
 */
#include "platform/runtime/exception.h"

#include "platform/razador/string.h"

// The extern declarations in the header give these const pointers external linkage; without them
// each would be private to this source file.
const char* const MRGenericException = "MRGenericException";
const char* const MRInvalidArgumentException = "MRInvalidArgumentException";
const char* const MRInternalInconsistencyException = "MRInternalInconsistencyException";
const char* const MRRangeException = "MRRangeException";
const char* const MRUndefinedKeyException = "MRUndefinedKeyException";

namespace {

std::string formatReason(const char* format, va_list args) {
  if (!format) return std::string();
  Ref<MRString> text = MRString::stringWithFormatV(format, args);
  // When formatting yields no string, the unfilled format becomes the reason.
  return text ? text->utf8() : std::string(format);
}

}  // namespace

// A null name or reason becomes an empty string, since std::string cannot be built from null.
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

void MRException::raiseWithUserInfo(const char* name, MRObject* userInfo, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string reason = formatReason(format, args);
  va_end(args);
  throw MRException(name, reason.c_str(), userInfo);
}

Ref<MRString> MRException::description() const {
  return MRString::stringWithFormat("%s: %s", name_.c_str(), reason_.c_str());
}

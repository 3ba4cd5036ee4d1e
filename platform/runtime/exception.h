#ifndef HELVIN_PLATFORM_RUNTIME_EXCEPTION_H
#define HELVIN_PLATFORM_RUNTIME_EXCEPTION_H

// The one exception class of the object runtime: a name (what kind of
// failure, such as "MRInvalidArgumentException"), a reason (the message)
// and optional user info (an object, normally a dictionary). Code that
// catches and logs runtime exceptions catches MRException.

#include <cstdarg>
#include <exception>
#include <string>

#include "helvin/HelvinExport.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class HELVIN_EXPORT MRException : public std::exception {
 public:
  MRException(const char* name, const char* reason, MRObject* userInfo = nullptr);

  const char* name() const noexcept { return name_.c_str(); }
  const char* reason() const noexcept { return reason_.c_str(); }
  MRObject* userInfo() const noexcept { return userInfo_.get(); }
  // The reason.
  const char* what() const noexcept override { return reason_.c_str(); }

  // Throws an exception of that name whose reason is the format filled in
  // printf-style, where "%@" takes an object and writes its description.
  [[noreturn]] static void raise(const char* name, const char* format, ...);
  [[noreturn]] static void raiseV(const char* name, const char* format, va_list args);
  // The same with user info.
  [[noreturn]] static void raiseWithUserInfo(const char* name, MRObject* userInfo, const char* format, ...);

  // "name: reason", for logs.
  Ref<MRString> description() const;

 private:
  std::string name_;
  std::string reason_;
  Ref<MRObject> userInfo_;
};

// Names of the runtime's own exceptions.
extern const char* const MRGenericException;
extern const char* const MRInvalidArgumentException;
extern const char* const MRInternalInconsistencyException;
extern const char* const MRRangeException;
extern const char* const MRUndefinedKeyException;

#endif

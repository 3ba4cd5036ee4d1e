// "Name: reason" of the runtime exception the body raises, or
// "no exception".
#pragma once

#include <functional>
#include <string>

#include "platform/runtime/exception.h"

inline std::string reasonOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const MRException& e) {
    return std::string(e.name()) + ": " + e.reason();
  }
  return "no exception";
}

/*
 * Keeps a process-wide set of fix names that tests change and _MDCheckFix searches by exact
 * string, with one mutex held around each use.
 */
#include "platform/dizover/dizover.h"

#include <mutex>
#include <set>
#include <string>

namespace {

std::mutex g_lock;
std::set<std::string> &fixes() {
  static std::set<std::string> *const set = new std::set<std::string>;
  return *set;
}

}  // namespace

bool _MDCheckFix(const char *fix) {
  if (!fix) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  return fixes().count(fix) != 0;
}

void _MDTestSetFix(const char *fix, bool in_force) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!fix) {
    fixes().clear();
  } else if (in_force) {
    fixes().insert(fix);
  } else {
    fixes().erase(fix);
  }
}

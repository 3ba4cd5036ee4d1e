// The display registry: the main display's id and OpenGL mask, and the
// reconfiguration callbacks with their info pointers.

#include "platform/dizuzi/display.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr DXDirectDisplayID kMainDisplay = 1;
constexpr DXError kIllegalArgument = 1001;

using Entry = std::pair<DXDisplayReconfigurationCallBack, void *>;

// Held while callbacks run, so that a callback removed on another thread
// is never called after its removal returns; recursive, so that a callback
// may register or remove callbacks.
std::recursive_mutex &registry_lock() {
  static std::recursive_mutex lock;
  return lock;
}

std::vector<Entry> &registry() {
  static std::vector<Entry> entries;
  return entries;
}

}  // namespace

DXDirectDisplayID DXMainDisplayID(void) { return kMainDisplay; }
DXDirectDisplayID DXSMainDisplayID(void) { return kMainDisplay; }

uint32_t DXDisplayIDToOpenGLDisplayMask(DXDirectDisplayID display) { return display == kMainDisplay ? 1u : 0u; }

DXError DXDisplayRegisterReconfigurationCallback(DXDisplayReconfigurationCallBack callback, void *userInfo) {
  if (callback == nullptr) return kIllegalArgument;
  std::lock_guard<std::recursive_mutex> hold(registry_lock());
  std::vector<Entry> &entries = registry();
  const Entry entry{callback, userInfo};
  if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
  return 0;
}

DXError DXDisplayRemoveReconfigurationCallback(DXDisplayReconfigurationCallBack callback, void *userInfo) {
  if (callback == nullptr) return kIllegalArgument;
  std::lock_guard<std::recursive_mutex> hold(registry_lock());
  std::vector<Entry> &entries = registry();
  entries.erase(std::remove(entries.begin(), entries.end(), Entry{callback, userInfo}), entries.end());
  return 0;
}

void DXDisplayPostReconfiguration(DXDirectDisplayID display, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> hold(registry_lock());
  // A copy: callbacks may change the registry while it is walked.
  const std::vector<Entry> copy = registry();
  for (const Entry &entry : copy) entry.first(display, flags, entry.second);
}

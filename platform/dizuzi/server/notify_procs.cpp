/*
 * Keeps one process-wide list of procedure, type and info triples and calls the matching ones when
 * a type is posted. Registering and removing edit the list under a mutex; posting copies the
 * matches out under that mutex and runs them after letting it go.
 */
#include "platform/dizuzi/server/notify_procs.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Registration {
  DXSNotifyProcPtr proc;
  uint32_t type;
  void* info;
  bool operator==(const Registration& o) const { return proc == o.proc && type == o.type && info == o.info; }
};

std::mutex& registry_lock() {
  // Never destroyed, so registrations still work while static objects are torn down at exit.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::vector<Registration>& registry() {
  static auto* list = new std::vector<Registration>;
  return *list;
}

}  // namespace

int32_t DXSRegisterNotifyProc(DXSNotifyProcPtr proc, uint32_t type, void* info) {
  if (proc == nullptr) return 1001;
  std::lock_guard<std::mutex> guard(registry_lock());
  const Registration r{proc, type, info};
  if (std::find(registry().begin(), registry().end(), r) == registry().end()) registry().push_back(r);
  return 0;
}

int32_t DXSRemoveNotifyProc(DXSNotifyProcPtr proc, uint32_t type, void* info) {
  std::lock_guard<std::mutex> guard(registry_lock());
  auto it = std::find(registry().begin(), registry().end(), Registration{proc, type, info});
  if (it == registry().end()) return 1000;
  registry().erase(it);
  return 0;
}

void DXSPostNotification(uint32_t type, const void* data, uint32_t dataLength) {
  std::vector<Registration> due;
  {
    std::lock_guard<std::mutex> guard(registry_lock());
    for (const Registration& r : registry())
      if (r.type == type) due.push_back(r);
  }
  // Runs without the lock: the mutex is not recursive, so a procedure that registers or removes
  // would otherwise deadlock here.
  for (const Registration& r : due) r.proc(type, const_cast<void*>(data), dataLength, r.info);
}

#include "platform/runtime/class_registry.h"

#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/runtime/class.h"

namespace {

// Every class built under a name, in the order they were built. Two
// classes may share a name (say, a program's own class and a library's
// class that is first used later); the look-up by name answers the first,
// and a look-up that needs instances able to do something finds the first
// that can, whichever was built first.
struct ClassTable {
  std::shared_mutex lock;
  std::unordered_map<std::string_view, std::vector<MRClass*>> classes;
};

ClassTable& table() {
  static ClassTable* const t = new ClassTable;
  return *t;
}

}  // namespace

void MRClassRegistryAdd(MRClass* cls) {
  ClassTable& t = table();
  std::unique_lock lock(t.lock);
  t.classes[std::string_view(cls->name())].push_back(cls);
}

MRClass* MRClassFromString(const char* name) {
  if (!name) return nullptr;
  ClassTable& t = table();
  std::shared_lock lock(t.lock);
  auto it = t.classes.find(std::string_view(name));
  return it == t.classes.end() ? nullptr : it->second.front();
}

MRClass* MRClassFromStringRespondingTo(const char* name, MRSelector selector) {
  if (!name) return nullptr;
  ClassTable& t = table();
  std::shared_lock lock(t.lock);
  auto it = t.classes.find(std::string_view(name));
  if (it == t.classes.end()) return nullptr;
  for (MRClass* cls : it->second)
    if (cls->canCreateInstances() && cls->instancesRespondToSelector(selector)) return cls;
  return nullptr;
}

const char* MRStringFromClass(const MRClass* cls) { return cls ? cls->name() : nullptr; }

#include "platform/runtime/class_registry.h"

#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "platform/runtime/class.h"

namespace {

struct ClassTable {
  std::shared_mutex lock;
  std::unordered_map<std::string_view, MRClass*> classes;
};

ClassTable& table() {
  static ClassTable* const t = new ClassTable;
  return *t;
}

}  // namespace

void MRClassRegistryAdd(MRClass* cls) {
  ClassTable& t = table();
  std::unique_lock lock(t.lock);
  t.classes.emplace(std::string_view(cls->name()), cls);
}

MRClass* MRClassFromString(const char* name) {
  if (!name) return nullptr;
  ClassTable& t = table();
  std::shared_lock lock(t.lock);
  auto it = t.classes.find(std::string_view(name));
  return it == t.classes.end() ? nullptr : it->second;
}

const char* MRStringFromClass(const MRClass* cls) { return cls ? cls->name() : nullptr; }

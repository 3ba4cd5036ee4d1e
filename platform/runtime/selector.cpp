#include "platform/runtime/selector.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

namespace {

// Names are copied once and never freed: selectors live for the process.
struct SelectorTable {
  std::shared_mutex lock;
  std::unordered_map<std::string_view, const char*> names;
};

SelectorTable& table() {
  static SelectorTable* const t = new SelectorTable;
  return *t;
}

}  // namespace

MRSelector MRSelectorRegisterName(const char* name) {
  if (!name) return MRSelector();
  std::string_view key(name);
  SelectorTable& t = table();
  {
    std::shared_lock reader(t.lock);
    auto it = t.names.find(key);
    if (it != t.names.end()) return MRSelector(it->second);
  }
  std::unique_lock writer(t.lock);
  auto it = t.names.find(key);
  if (it != t.names.end()) return MRSelector(it->second);
  char* copy = new char[key.size() + 1];
  std::memcpy(copy, name, key.size() + 1);
  t.names.emplace(std::string_view(copy, key.size()), copy);
  return MRSelector(copy);
}

MRSelector MRSelectorLookupName(const char* name) {
  if (!name) return MRSelector();
  SelectorTable& t = table();
  std::shared_lock reader(t.lock);
  auto it = t.names.find(std::string_view(name));
  return it == t.names.end() ? MRSelector() : MRSelector(it->second);
}

const char* MRSelectorGetName(MRSelector sel) { return sel.name(); }

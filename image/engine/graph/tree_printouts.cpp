// Stored printouts of render graphs: kept in memory, numbered in the order
// they were made, the oldest dropped once more than kKept are held. A
// context remembers the number of its latest printout of each stage.

#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "image/engine/context.h"
#include "image/engine/graph/tree.h"
#include "platform/libsystem/log.h"

namespace {

constexpr size_t kKept = 16;

struct printouts {
  std::mutex mutex;
  int32_t next = 0;
  std::deque<std::pair<int32_t, std::string>> texts;
};

printouts &store() {
  static auto *made = new printouts;
  return *made;
}

}  // namespace

void fe_tree_print_stage(fe_tree_context_struct *tree, fe_tree_node_struct *root, uint32_t flags, int stage,
                         const char *header) {
  std::string text = fe_tree_print_to_string(tree, root, flags);
  if (header != nullptr) fe_tree_print_header(tree, header);
  x_log("%s", text.c_str());
  fe_context_struct *context = tree->context;
  if (context == nullptr || stage < 0 || stage > 2) return;
  printouts &s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int32_t number = s.next;
  s.next = s.next == INT32_MAX ? 0 : s.next + 1;
  s.texts.emplace_back(number, std::move(text));
  while (s.texts.size() > kKept) s.texts.pop_front();
  context->tree_print_numbers[stage] = number;
}

bool fe_tree_stored_printout(int32_t number, std::string *text) {
  printouts &s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto &entry : s.texts)
    if (entry.first == number) {
      *text = entry.second;
      return true;
    }
  return false;
}

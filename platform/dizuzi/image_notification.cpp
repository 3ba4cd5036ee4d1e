#include "platform/dizuzi/image_notification.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<DXImageWillDeallocateCallback, void *>;

std::mutex &callbacks_mutex() {
  static std::mutex m;
  return m;
}

std::vector<Entry> &callbacks() {
  static auto *list = new std::vector<Entry>;
  return *list;
}

}  // namespace

void DXImageAddWillDeallocateCallback(DXImageWillDeallocateCallback callback, void *info) {
  if (!callback) return;
  std::lock_guard<std::mutex> guard(callbacks_mutex());
  for (const Entry &e : callbacks())
    if (e.first == callback && e.second == info) return;
  callbacks().emplace_back(callback, info);
}

void DXImageRemoveWillDeallocateCallback(DXImageWillDeallocateCallback callback, void *info) {
  std::lock_guard<std::mutex> guard(callbacks_mutex());
  auto &list = callbacks();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->first == callback && it->second == info) {
      list.erase(it);
      return;
    }
  }
}

void DXImagePostWillDeallocate(DXImage *image) {
  // A copy, so that callbacks run without the list's lock.
  std::vector<Entry> copy;
  {
    std::lock_guard<std::mutex> guard(callbacks_mutex());
    copy = callbacks();
  }
  for (const Entry &e : copy) e.first(image, e.second);
}

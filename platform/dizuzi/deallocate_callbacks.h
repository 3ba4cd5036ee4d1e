#ifndef HELVIN_PLATFORM_DIZUZI_DEALLOCATE_CALLBACKS_H
#define HELVIN_PLATFORM_DIZUZI_DEALLOCATE_CALLBACKS_H

// A list of will-deallocate callbacks (callback, info) under its own mutex,
// as the image and pattern notifications keep them: adding a pair twice
// adds it once, and posting calls a copy of the list without the lock, so
// a callback may add or remove callbacks.

#include <mutex>
#include <utility>
#include <vector>

template <class Object>
class DXDeallocateCallbacks {
 public:
  using Callback = void (*)(Object *object, void *info);

  void add(Callback callback, void *info) {
    if (!callback) return;
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Entry &e : list_)
      if (e.first == callback && e.second == info) return;
    list_.emplace_back(callback, info);
  }
  void remove(Callback callback, void *info) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = list_.begin(); it != list_.end(); ++it) {
      if (it->first == callback && it->second == info) {
        list_.erase(it);
        return;
      }
    }
  }
  void post(Object *object) {
    std::vector<Entry> copy;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      copy = list_;
    }
    for (const Entry &e : copy) e.first(object, e.second);
  }

 private:
  using Entry = std::pair<Callback, void *>;
  std::mutex mutex_;
  std::vector<Entry> list_;
};

#endif

// Render notifications: twelve lists of observers under one spin lock.
//
// A post selects its observers under the lock and calls them without it,
// so callbacks may add, remove and post. An observer being called is kept
// alive by its busy count: the first post that selects it takes its busy
// lock and the last one to finish with it releases the lock, which is what
// remove_observer waits on. An observer that a post unlinks (one-shot, or
// filtered on an object posted as final) is freed by whichever post
// finishes with it last, so two posts calling it at once never free it
// under each other.

#include "render/objects/notification.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/libsystem/spin_lock.h"

namespace LV::Render {
namespace {

struct Observer {
  std::atomic<Observer *> next{nullptr};
  NotificationCallback callback = nullptr;
  Object *filter = nullptr;
  void *info = nullptr;
  bool one_shot = false;
  std::atomic<bool> removed{false};
  // Held while any post is calling the observer; it may be released by
  // another thread than the one that took it, so it is a plain flag.
  std::atomic<bool> busy{false};
  std::atomic<uint32_t> busy_count{0};
};

std::atomic<Observer *> notifications[kNotificationCount];
sys::SpinLock notification_lock;

void take_busy(Observer *o) {
  bool expected = false;
  while (!o->busy.compare_exchange_weak(expected, true, std::memory_order_acquire)) {
    expected = false;
    std::this_thread::yield();
  }
}

void release_busy(Observer *o) { o->busy.store(false, std::memory_order_release); }

// Unlinks the record at *link (under the lock).
void unlink(std::atomic<Observer *> *link, Observer *o) {
  link->store(o->next.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// Waits until no post calls the unlinked observer, then frees it.
void free_when_idle(Observer *o) {
  take_busy(o);
  release_busy(o);
  delete o;
}

}  // namespace

void add_observer(uint32_t name, Object *filter, NotificationCallback callback, void *info, bool one_shot) {
  if (name >= kNotificationCount || !callback) return;
  auto *o = new Observer;
  o->callback = callback;
  o->filter = filter;
  o->info = info;
  o->one_shot = one_shot;
  std::lock_guard<sys::SpinLock> guard(notification_lock);
  o->next.store(notifications[name].load(std::memory_order_relaxed), std::memory_order_relaxed);
  notifications[name].store(o, std::memory_order_release);
}

void remove_observer(uint32_t name, Object *filter, NotificationCallback callback, void *info) {
  if (name >= kNotificationCount) return;
  Observer *found = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(notification_lock);
    std::atomic<Observer *> *link = &notifications[name];
    for (Observer *o = link->load(std::memory_order_relaxed); o;) {
      if (o->filter == filter && o->callback == callback && o->info == info) {
        unlink(link, o);
        found = o;
        break;
      }
      link = &o->next;
      o = link->load(std::memory_order_relaxed);
    }
  }
  if (found) free_when_idle(found);
}

void remove_every_observer(void *info) {
  std::vector<Observer *> found;
  {
    std::lock_guard<sys::SpinLock> guard(notification_lock);
    for (auto &head : notifications) {
      std::atomic<Observer *> *link = &head;
      for (Observer *o = link->load(std::memory_order_relaxed); o;) {
        Observer *next = o->next.load(std::memory_order_relaxed);
        if (o->info == info) {
          unlink(link, o);
          found.push_back(o);
        } else {
          link = &o->next;
        }
        o = next;
      }
    }
  }
  for (Observer *o : found) free_when_idle(o);
}

void post_notification(uint32_t name, Object *object, void *data, bool final) {
  if (name >= kNotificationCount) return;
  // Most names have no observers: no lock for them.
  if (!notifications[name].load(std::memory_order_acquire)) return;
  Observer *stack[16];
  std::vector<Observer *> more;
  size_t count = 0;
  {
    std::lock_guard<sys::SpinLock> guard(notification_lock);
    std::atomic<Observer *> *link = &notifications[name];
    for (Observer *o = link->load(std::memory_order_relaxed); o;) {
      Observer *next = o->next.load(std::memory_order_relaxed);
      const bool matches = !o->filter || o->filter == object;
      bool unlinked = false;
      if (matches) {
        if (o->busy_count.fetch_add(1, std::memory_order_acq_rel) == 0) take_busy(o);
        if (count < 16)
          stack[count] = o;
        else
          more.push_back(o);
        ++count;
        if (o->one_shot || (final && o->filter && o->filter == object)) {
          o->removed.store(true, std::memory_order_relaxed);
          unlink(link, o);
          unlinked = true;
        }
      }
      if (!unlinked) link = &o->next;
      o = next;
    }
  }
  // The list runs newest first: call from the end so the oldest comes first.
  for (size_t i = count; i-- > 0;) {
    Observer *o = i < 16 ? stack[i] : more[i - 16];
    o->callback(object, o->info, data);
    if (o->busy_count.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
    if (o->removed.load(std::memory_order_acquire)) {
      delete o;
    } else {
      release_busy(o);
    }
  }
}

}  // namespace LV::Render

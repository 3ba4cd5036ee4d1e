/*
 * Keeps a list of registrations and calls the handlers of those that match a posted notification.
 * All the ways of adding an observer end in the first addObserver, which appends to the list under
 * the mutex. Posting copies the matching entries under the same mutex and calls them after
 * releasing it, so a handler may add, remove or post on the same center. Registrations are shared
 * pointers, which keeps a handler alive while a delivery still holds it.
 */
#include "platform/razador/notification_center.h"

#include <atomic>

#include "platform/runtime/message.h"

MR_DEFINE_CLASS(MRNotificationCenter, MRObject)

namespace {

// The token of a handler registration made without an observer.
class MRNotificationObserverToken : public MRObject {
  MR_DECLARE_CLASS(MRNotificationObserverToken, MRObject)

 public:
  MRNotificationObserverToken() = default;
};

}  // namespace

MR_DEFINE_CLASS(MRNotificationObserverToken, MRObject)

struct MRNotificationCenter::Registration {
  // Used only as an identity for removal; it is not retained or dereferenced through this field.
  const void *observer;
  Ref<MRString> name;  // null: every name
  const void *object;  // null: every object
  Handler handler;
  // Set under the mutex but read by postNotification without it, hence atomic.
  std::atomic<bool> removed{false};
};

MRNotificationCenter::MRNotificationCenter() = default;
MRNotificationCenter::~MRNotificationCenter() = default;

MRNotificationCenter *MRNotificationCenter::defaultCenter() {
  // The leaked reference keeps the center alive until the process ends, so it can still be used
  // from static destructors.
  static MRNotificationCenter *const center = MRMake<MRNotificationCenter>().leak();
  return center;
}

void MRNotificationCenter::addObserver(const void *observer, const MRString *name, const void *object,
                                       Handler handler) {
  // An empty std::function would throw when called, so it is never registered.
  if (!handler) return;
  auto registration = std::make_shared<Registration>();
  registration->observer = observer;
  if (name) registration->name = MRString::stringWithString(name);
  registration->object = object;
  registration->handler = std::move(handler);
  std::lock_guard<std::mutex> guard(mutex_);
  registrations_.push_back(std::move(registration));
}

void MRNotificationCenter::addObserver(MRObject *observer, MRSelector selector, const MRString *name,
                                       const void *object) {
  if (!observer) return;
  // The lambda holds a bare pointer, so the observer must be removed before it is destroyed.
  addObserver(static_cast<const void *>(observer), name, object, [observer, selector](MRNotification *n) {
    MRSend<void>(observer, selector, n);
  });
}

Ref<MRObject> MRNotificationCenter::addObserverForName(const MRString *name, const void *object,
                                                       Handler handler) {
  Ref<MRObject> token = MRMake<MRNotificationObserverToken>();
  // The registration does not retain the token, so the caller has to keep it for as long as it may
  // want to remove the handler.
  addObserver(static_cast<const void *>(token.get()), name, object, std::move(handler));
  return token;
}

void MRNotificationCenter::removeObserver(const void *observer) {
  // Declared before the guard so that it is destroyed after the unlock. Destroying a handler can
  // run destructors of captured objects, and one that called back into the center would deadlock
  // on the held mutex.
  std::vector<std::shared_ptr<Registration>> removed;
  std::lock_guard<std::mutex> guard(mutex_);
  for (auto it = registrations_.begin(); it != registrations_.end();) {
    if ((*it)->observer == observer) {
      (*it)->removed = true;
      removed.push_back(std::move(*it));
      it = registrations_.erase(it);
    } else {
      ++it;
    }
  }
}

void MRNotificationCenter::removeObserver(const void *observer, const MRString *name, const void *object) {
  std::vector<std::shared_ptr<Registration>> removed;
  std::lock_guard<std::mutex> guard(mutex_);
  for (auto it = registrations_.begin(); it != registrations_.end();) {
    const Registration &r = **it;
    // A registration for every name is kept when a name is given: removing "A" leaves an observer
    // added with a null name in place. The object filter works the same way.
    bool name_matches = !name || (r.name && r.name->isEqualToString(name));
    bool object_matches = !object || r.object == object;
    if (r.observer == observer && name_matches && object_matches) {
      (*it)->removed = true;
      removed.push_back(std::move(*it));
      it = registrations_.erase(it);
    } else {
      ++it;
    }
  }
}

void MRNotificationCenter::postNotification(MRNotification *notification) {
  if (!notification || !notification->name()) return;
  // A handler may drop the last outside reference, so the notification is held until the loop
  // ends.
  Ref<MRNotification> keep(notification);
  std::vector<std::shared_ptr<Registration>> due;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto &r : registrations_) {
      if (r->name && !r->name->isEqualToString(notification->name())) continue;
      // Comparing with sender() rather than object() lets the filter work for senders that are not
      // objects.
      if (r->object && r->object != notification->sender()) continue;
      due.push_back(r);
    }
  }
  // The flag is checked just before each call: if A and B are both due and A's handler removes B,
  // B is skipped. An observer added by a handler is not in the copy and first hears the next post.
  for (const auto &r : due)
    if (!r->removed.load()) r->handler(notification);
}

void MRNotificationCenter::postNotificationName(const MRString *name, MRObject *object,
                                                const MRDictionary *userInfo) {
  if (!name) return;
  postNotification(MRNotification::notificationWithName(name, object, userInfo).get());
}

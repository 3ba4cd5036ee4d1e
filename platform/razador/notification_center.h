// The local notification center: posting delivers the notification at once,
// on the posting thread, to every observer whose name and object filters
// match (a null filter matches anything), in the order they were added.
//
// Observers are not retained. One removed while a notification is being
// delivered gets no further calls from that delivery.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/razador/notification.h"
#include "platform/runtime/selector.h"

class HELVIN_EXPORT MRNotificationCenter : public MRObject {
  MR_DECLARE_CLASS(MRNotificationCenter, MRObject)

 public:
  using Handler = std::function<void(MRNotification *)>;

  MRNotificationCenter();
  ~MRNotificationCenter() override;
  // The process's local center.
  static MRNotificationCenter *defaultCenter();

  // Calls handler for each matching notification. observer identifies the
  // registration for removal (it need not be an object).
  void addObserver(const void *observer, const MRString *name, const void *object, Handler handler);
  // Sends selector (taking the notification) to observer.
  void addObserver(MRObject *observer, MRSelector selector, const MRString *name, const void *object);
  // As above with a token object made for the registration; remove it with
  // removeObserver(token).
  Ref<MRObject> addObserverForName(const MRString *name, const void *object, Handler handler);

  // Removes the observer's registrations; with a name and/or object only
  // those registered for exactly that name (any, when null) and object.
  void removeObserver(const void *observer);
  void removeObserver(const void *observer, const MRString *name, const void *object);

  void postNotification(MRNotification *notification);
  void postNotificationName(const MRString *name, MRObject *object, const MRDictionary *userInfo = nullptr);

 private:
  struct Registration;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Registration>> registrations_;
};

#include "platform/boquel/notification_center.h"

#include "platform/razador/notification_center.h"

BQNotificationCenterRef BQNotificationCenterGetLocalCenter(void) { return MRNotificationCenter::defaultCenter(); }

void BQNotificationCenterAddObserver(BQNotificationCenterRef center, const void *observer,
                                     BQNotificationCallback callBack, BQStringRef name, const void *object) {
  if (!center || !callBack) return;
  center->addObserver(observer, name, object, [center, observer, callBack](MRNotification *n) {
    callBack(center, const_cast<void *>(observer), n->name(), n->sender(), n->userInfo());
  });
}

void BQNotificationCenterRemoveObserver(BQNotificationCenterRef center, const void *observer, BQStringRef name,
                                        const void *object) {
  if (center) center->removeObserver(observer, name, object);
}

void BQNotificationCenterRemoveEveryObserver(BQNotificationCenterRef center, const void *observer) {
  if (center) center->removeObserver(observer);
}

void BQNotificationCenterPostNotification(BQNotificationCenterRef center, BQStringRef name, const void *object,
                                          BQDictionaryRef userInfo, BQBoolean) {
  if (!center || !name) return;
  // The object travels as an untyped sender: it is compared by identity and
  // handed back, never sent messages or released.
  center->postNotification(MRNotification::notificationWithSender(name, object, userInfo).get());
}

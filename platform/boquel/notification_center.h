// The base library's face of the local notification center (the same
// object as MRNotificationCenter::defaultCenter()).
#pragma once

#include "helvin/Boquel.h"

class MRNotificationCenter;
typedef MRNotificationCenter *BQNotificationCenterRef;

typedef void (*BQNotificationCallback)(BQNotificationCenterRef center, void *observer, BQStringRef name,
                                       const void *object, BQDictionaryRef userInfo);

extern "C" {
BQNotificationCenterRef BQNotificationCenterGetLocalCenter(void);
// name or object null: any. The observer is not retained; it identifies the
// registration for removal.
void BQNotificationCenterAddObserver(BQNotificationCenterRef center, const void *observer,
                                     BQNotificationCallback callBack, BQStringRef name, const void *object);
void BQNotificationCenterRemoveObserver(BQNotificationCenterRef center, const void *observer, BQStringRef name,
                                        const void *object);
void BQNotificationCenterRemoveEveryObserver(BQNotificationCenterRef center, const void *observer);
// The local center always delivers at once, on the calling thread.
void BQNotificationCenterPostNotification(BQNotificationCenterRef center, BQStringRef name, const void *object,
                                          BQDictionaryRef userInfo, BQBoolean deliverImmediately);
}

// Render notifications for hosts: observers of names 0 to 11, optionally
// filtered on one render object, called on the posting thread.
//   0 a render context committed       1 a render context was made
//   2 a render context is destroyed    3 a render object is deleted
//   5 shared memory became purgeable   7 a host is asked to render clients
//  11 the render caches are collected
// Names 4, 6, 8, 9 and 10 are never posted by the library itself.
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

// The posted render object (or null), the observer's info, the
// notification's data.
typedef void (*LVRenderNotificationCallback)(void *object, void *info, void *data);

HELVIN_EXPORT void LVRenderNotificationAddObserver(uint32_t name, void *object, LVRenderNotificationCallback callback, void *info);
// Returns once no post is calling the observer any more.
HELVIN_EXPORT void LVRenderNotificationRemoveObserver(uint32_t name, void *object, LVRenderNotificationCallback callback,
                                        void *info);
HELVIN_EXPORT void LVRenderNotificationPostNotification(uint32_t name, void *object, void *data, bool remove_after);
HELVIN_EXPORT void LVRenderNotificationRemoveEveryObserver(void *info);

#ifdef __cplusplus
}
#endif

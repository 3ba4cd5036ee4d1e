// The exported functions over render notifications.

#include "helvin/LVRenderNotification.h"
#include "render/objects/notification.h"

#include <type_traits>

namespace {

using LV::Render::NotificationCallback;
using LV::Render::Object;

// The cast checks nothing: the caller must pass a pointer to the Object itself, or null.
Object *as_object(void *object) { return static_cast<Object *>(object); }

// Callbacks are handed on without a cast, so both types must stay identical.
static_assert(std::is_same_v<NotificationCallback, LVRenderNotificationCallback>);

}  // namespace

// Observers added here are not one-shot; they stay until removed or dropped by a final post on
// their object.
extern "C" void LVRenderNotificationAddObserver(uint32_t name, void *object, LVRenderNotificationCallback callback,
                                                void *info) {
  LV::Render::add_observer(name, as_object(object), callback, info, false);
}

extern "C" void LVRenderNotificationRemoveObserver(uint32_t name, void *object,
                                                   LVRenderNotificationCallback callback, void *info) {
  LV::Render::remove_observer(name, as_object(object), callback, info);
}

// With remove_after set, observers filtered on this object are dropped; those with a null filter
// stay.
extern "C" void LVRenderNotificationPostNotification(uint32_t name, void *object, void *data, bool remove_after) {
  LV::Render::post_notification(name, as_object(object), data, remove_after);
}

extern "C" void LVRenderNotificationRemoveEveryObserver(void *info) { LV::Render::remove_every_observer(info); }

// Render notifications that render objects post: names 0 to 11.
#pragma once

#include <cstdint>

#include "render/object.h"

namespace LV::Render {

enum NotificationName : uint32_t {
  kNotificationContextDidCommit = 0,
  kNotificationContextCreated = 1,
  kNotificationContextDestroyed = 2,
  kNotificationObjectDeleted = 3,
  kNotificationShmemVolatilityChanged = 5,
  kNotificationCollect = 11,
};
inline constexpr uint32_t kNotificationCount = 12;

// Calls the observers of the name whose filter is null or the object; with
// final set, observers filtered on the object are dropped afterwards.
void post_notification(uint32_t name, Object *object, void *data, bool final);

}  // namespace LV::Render

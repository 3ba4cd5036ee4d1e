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
  kNotificationRenderRequest = 7,
  kNotificationCollect = 11,
};
inline constexpr uint32_t kNotificationCount = 12;

class Context;

// The data of a render request (name 7): a host is asked to render these
// contexts into the surface. The contexts are retained by the poster for
// the duration of the post only; a and b are passed on as the requester
// sent them.
struct RenderRequest {
  uint64_t count;
  Context **contexts;
  uint64_t surface_id;
  int32_t a;
  int32_t b;
  double time;
};

// Calls the observers of the name whose filter is null or the object; with
// final set, observers filtered on the object are dropped afterwards.
void post_notification(uint32_t name, Object *object, void *data, bool final);

}  // namespace LV::Render

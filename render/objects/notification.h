// Render notifications that render objects post: names 0 to 11.
#pragma once

#include <cstdint>

#include "render/objects/object.h"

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
// the duration of the post only; the two host values are passed on as the
// requester sent them (their meaning is the host's).
struct RenderRequest {
  uint64_t count;
  Context **contexts;
  uint64_t surface_id;
  int32_t host_value_a;
  int32_t host_value_b;
  double time;
};

// An observer's callback: the posted render object (or null), the
// observer's info and the notification's data. The object comes untyped so
// that hosts calling through the C functions share the one form.
using NotificationCallback = void (*)(void *object, void *info, void *data);

// Registers an observer of the name (0 to 11; others are ignored), called
// for posts of the filter object, or of every object with a null filter.
// A one-shot observer is dropped by the first post it receives.
void add_observer(uint32_t name, Object *filter, NotificationCallback callback, void *info, bool one_shot);
// Drops the first observer of the name registered with these four; returns
// once no post is calling it any more. A callback must not remove the
// observer it is being called through.
void remove_observer(uint32_t name, Object *filter, NotificationCallback callback, void *info);
// Drops every observer with this info from every name.
void remove_every_observer(void *info);

// Calls the observers of the name whose filter is null or the object,
// oldest registration first, on this thread; with final set, observers
// filtered on the object are dropped afterwards.
void post_notification(uint32_t name, Object *object, void *data, bool final);

}  // namespace LV::Render

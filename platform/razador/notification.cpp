/*
 * Builds notification objects and prints them. Both factories end in the same fields:
 * notificationWithSender runs notificationWithName with a null object, then sets the raw sender
 * pointer, so object() is null there while sender() still identifies the poster.
 */
#include "platform/razador/notification.h"

MR_DEFINE_CLASS(MRNotification, MRObject)

Ref<MRNotification> MRNotification::notificationWithName(const MRString *name, MRObject *object,
                                                         const MRDictionary *userInfo) {
  auto notification = MRMake<MRNotification>();
  if (name) notification->name_ = MRString::stringWithString(name);
  notification->object_ = object;
  // Filters and coalescing compare sender_, so it must be set here along with the retained
  // object_.
  notification->sender_ = object;
  notification->userInfo_ = const_cast<MRDictionary *>(userInfo);
  return notification;
}

Ref<MRNotification> MRNotification::notificationWithSender(const MRString *name, const void *sender,
                                                           const MRDictionary *userInfo) {
  auto notification = notificationWithName(name, nullptr, userInfo);
  notification->sender_ = sender;
  return notification;
}

Ref<MRString> MRNotification::description() const {
  if (object_)
    return MRString::stringWithFormat("<MRNotification %p {name = %@; object = %@}>",
                                      static_cast<const void *>(this), static_cast<const MRObject *>(name_.get()),
                                      static_cast<const MRObject *>(object_.get()));
  // Without an object the sender may point at anything, so it is printed as an address and never
  // messaged with %@.
  return MRString::stringWithFormat("<MRNotification %p {name = %@; object = %p}>", static_cast<const void *>(this),
                                    static_cast<const MRObject *>(name_.get()), sender_);
}

// Notifications: a name, an optional object (the sender) and optional user
// information, delivered by a notification center to the observers that
// asked for that name and object.
#pragma once

#include <functional>

#include "helvin/HelvinExport.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class HELVIN_EXPORT MRNotification : public MRObject {
  MR_DECLARE_CLASS(MRNotification, MRObject)

 public:
  MRNotification() = default;
  // The name is copied; object and user information are retained.
  static Ref<MRNotification> notificationWithName(const MRString *name, MRObject *object,
                                                  const MRDictionary *userInfo = nullptr);
  // A notification whose sender is any pointer (the base library's
  // interface): it is compared by identity and handed back, never retained.
  static Ref<MRNotification> notificationWithSender(const MRString *name, const void *sender,
                                                    const MRDictionary *userInfo = nullptr);
  MRString *name() const { return name_.get(); }
  // The object when the sender is one; sender() is what filters compare.
  MRObject *object() const { return object_.get(); }
  const void *sender() const { return sender_; }
  const MRDictionary *userInfo() const { return userInfo_.get(); }
  Ref<MRString> description() const override;

 private:
  Ref<MRString> name_;
  Ref<MRObject> object_;
  const void *sender_ = nullptr;
  Ref<MRDictionary> userInfo_;
};

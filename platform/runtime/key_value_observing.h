#ifndef HELVIN_PLATFORM_RUNTIME_KEY_VALUE_OBSERVING_H
#define HELVIN_PLATFORM_RUNTIME_KEY_VALUE_OBSERVING_H

// Key-value observing: an observer registered with addObserver for a key
// path of an object receives observeValueForKeyPath with a change
// dictionary after each didChangeValueForKey of the path's first key (or
// of the whole path, for a one-key path). setValue_forKey brackets its
// change itself when the class notifies automatically for the key
// (automaticallyNotifiesObserversForKey: class method); code that changes
// an observed value directly brackets the change with
// willChangeValueForKey / didChangeValueForKey. Changes made inside the
// objects further down a key path are not seen.
//
// The change dictionary has "kind" (1, setting), "new" and "old" when the
// options ask for them (the values at the observed key path; MRNull for
// none), and "notificationIsPrior" (true) in the notification sent before
// the change with MRKeyValueObservingOptionPrior.

#include "platform/runtime/object.h"

enum MRKeyValueObservingOptions : unsigned {
  MRKeyValueObservingOptionNew = 0x01,
  MRKeyValueObservingOptionOld = 0x02,
  MRKeyValueObservingOptionInitial = 0x04,
  MRKeyValueObservingOptionPrior = 0x08,
};

enum MRKeyValueChange : unsigned {
  MRKeyValueChangeSetting = 1,
};

extern const char* const MRKeyValueChangeKindKey;                   // "kind"
extern const char* const MRKeyValueChangeNewKey;                    // "new"
extern const char* const MRKeyValueChangeOldKey;                    // "old"
extern const char* const MRKeyValueChangeNotificationIsPriorKey;    // "notificationIsPrior"

// Brackets one change made by key-value coding (internal): will on
// construction when the object is observed and the class notifies
// automatically for the key, did on commit(); a change that raises ends
// the bracket without notifying.
class MRKeyValueChangeScope {
 public:
  MRKeyValueChangeScope(MRObject* object, const MRString* key);
  ~MRKeyValueChangeScope();
  MRKeyValueChangeScope(const MRKeyValueChangeScope&) = delete;
  MRKeyValueChangeScope& operator=(const MRKeyValueChangeScope&) = delete;
  void commit();

 private:
  MRObject* object_;
  const MRString* key_;
  bool active_ = false;
};

#endif

// Notification queues: notifications held back and posted to a center when
// the queue's run loop reaches the end of a pass (as soon as possible) or
// is about to wait (when idle), with like notifications coalesced into the
// first one queued.
//
// A queue belongs to the thread that made it and posts from that thread's
// run loop, in the modes given when enqueuing (the default mode when none).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/boquel/runloop.h"
#include "platform/razador/notification_center.h"

enum MRPostingStyle : int {
  MRPostWhenIdle = 1,
  MRPostASAP = 2,
  MRPostNow = 3,
};

enum MRNotificationCoalescing : unsigned {
  MRNotificationNoCoalescing = 0,
  MRNotificationCoalescingOnName = 1,
  MRNotificationCoalescingOnSender = 2,
};

class HELVIN_EXPORT MRNotificationQueue : public MRObject {
  MR_DECLARE_CLASS(MRNotificationQueue, MRObject)

 public:
  // The calling thread's queue for the default center, made on first use
  // and kept until the thread ends.
  static MRNotificationQueue *defaultQueue();
  // A queue on the calling thread's run loop posting to center.
  static Ref<MRNotificationQueue> queueWithCenter(MRNotificationCenter *center);

  // Coalesces on name and sender; posts in the default mode.
  void enqueueNotification(MRNotification *notification, MRPostingStyle style);
  // A queued notification matching this one under coalesceMask makes this
  // one redundant (for PostNow: the queued ones are dropped and this one
  // posted at once).
  void enqueueNotification(MRNotification *notification, MRPostingStyle style, unsigned coalesceMask,
                           const std::vector<std::string> &modes);
  // Drops the queued notifications that match under coalesceMask.
  void dequeueNotificationsMatching(MRNotification *notification, unsigned coalesceMask);

  MRNotificationQueue() = default;
  ~MRNotificationQueue() override;

 private:
  struct Entry {
    Ref<MRNotification> notification;
    MRPostingStyle style;
    std::vector<std::string> modes;
  };
  static bool matches(MRNotification *a, MRNotification *b, unsigned coalesceMask);
  void observe(const std::vector<std::string> &modes);
  void post(BQRunLoopActivity activity);

  Ref<MRNotificationCenter> center_;
  BQRunLoop *loop_ = nullptr;  // the creating thread's loop (retained)
  Ref<BQRunLoopObserver> observer_;
  std::vector<std::string> observed_modes_;
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

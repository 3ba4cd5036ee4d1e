/*
 * Holds notifications until the run loop of the thread that created the queue reaches a suitable
 * point, then posts them through the center. Enqueuing adds an entry unless a matching one already
 * waits, and makes sure a single run loop observer is registered for the entry's modes. That
 * observer calls post, which takes out the due entries under the mutex and delivers them in queue
 * order after unlocking. MRPostNow bypasses the list and posts directly.
 */
#include "platform/razador/notification_queue.h"

#include <algorithm>

MR_DEFINE_CLASS(MRNotificationQueue, MRObject)

namespace {

// Owns one reference to the thread's default queue and gives it up when the thread ends.
struct DefaultQueueSlot {
  MRNotificationQueue *queue = nullptr;
  ~DefaultQueueSlot() {
    if (queue) std::exchange(queue, nullptr)->release();
  }
};
thread_local DefaultQueueSlot default_queue_slot;

}  // namespace

MRNotificationQueue *MRNotificationQueue::defaultQueue() {
  if (!default_queue_slot.queue)
    default_queue_slot.queue = queueWithCenter(MRNotificationCenter::defaultCenter()).leak();
  return default_queue_slot.queue;
}

Ref<MRNotificationQueue> MRNotificationQueue::queueWithCenter(MRNotificationCenter *center) {
  auto queue = MRMake<MRNotificationQueue>();
  queue->center_ = center ? center : MRNotificationCenter::defaultCenter();
  // The loop is that of the calling thread, so a queue has to be created on the thread that should
  // deliver. The retain is balanced in the destructor.
  queue->loop_ = BQRunLoop::current();
  queue->loop_->retain();
  return queue;
}

MRNotificationQueue::~MRNotificationQueue() {
  // The observer's callback captures a bare this, so it must be disabled before the queue's memory
  // goes.
  if (observer_) observer_->invalidate();
  if (loop_) loop_->release();
}

bool MRNotificationQueue::matches(MRNotification *a, MRNotification *b, unsigned coalesceMask) {
  // Without this test a mask with neither bit set would fall through both checks and match
  // everything.
  if (coalesceMask == MRNotificationNoCoalescing) return false;
  if ((coalesceMask & MRNotificationCoalescingOnName) &&
      !(a->name() && b->name() && a->name()->isEqualToString(b->name())))
    return false;
  // With both bits set, name and sender must both agree: two "Changed" notifications from
  // different senders stay separate.
  if ((coalesceMask & MRNotificationCoalescingOnSender) && a->sender() != b->sender()) return false;
  return true;
}

void MRNotificationQueue::enqueueNotification(MRNotification *notification, MRPostingStyle style) {
  enqueueNotification(notification, style, MRNotificationCoalescingOnName | MRNotificationCoalescingOnSender, {});
}

void MRNotificationQueue::enqueueNotification(MRNotification *notification, MRPostingStyle style,
                                              unsigned coalesceMask, const std::vector<std::string> &modes) {
  if (!notification) return;
  if (style == MRPostNow) {
    // Waiting duplicates are dropped first, since this immediate post stands in for them.
    dequeueNotificationsMatching(notification, coalesceMask);
    center_->postNotification(notification);
    return;
  }
  if (style != MRPostASAP && style != MRPostWhenIdle) return;
  std::vector<std::string> wanted = modes.empty() ? std::vector<std::string>{kBQRunLoopDefaultMode} : modes;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // On a match the waiting entry keeps its own style and modes, and those of the new
    // notification are ignored.
    for (const Entry &e : entries_)
      if (matches(e.notification.get(), notification, coalesceMask)) return;  // the first one stands
    entries_.push_back(Entry{Ref<MRNotification>(notification), style, wanted});
  }
  observe(wanted);
}

void MRNotificationQueue::dequeueNotificationsMatching(MRNotification *notification, unsigned coalesceMask) {
  if (!notification) return;
  // Outlives the guard, so the dropped notifications are released only after the mutex is
  // unlocked.
  std::vector<Entry> dropped;
  std::lock_guard<std::mutex> guard(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (matches(it->notification.get(), notification, coalesceMask)) {
      dropped.push_back(std::move(*it));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void MRNotificationQueue::observe(const std::vector<std::string> &modes) {
  if (!observer_) {
    // The queue outlives its observer: the observer is invalidated when the
    // queue goes, so it need not hold the queue.
    observer_ = Ref<BQRunLoopObserver>::adopt(BQRunLoopObserver::create(
        kBQRunLoopBeforeTimers | kBQRunLoopBeforeWaiting | kBQRunLoopExit, true, 0,
        [this](BQRunLoopObserver *, BQRunLoopActivity activity) { post(activity); }));
  }
  for (const std::string &mode : modes) {
    // Modes stay observed once added, even when no entry needs them, so each is registered with
    // the loop only once.
    if (std::find(observed_modes_.begin(), observed_modes_.end(), mode) != observed_modes_.end()) continue;
    observed_modes_.push_back(mode);
    loop_->addObserver(observer_.get(), mode);
  }
}

void MRNotificationQueue::post(BQRunLoopActivity activity) {
  // A handler may release the last reference to this queue, which is still used by the loop below.
  Ref<MRNotificationQueue> keep(this);
  std::string mode = loop_->currentMode();
  const bool common = loop_->isCommonMode(mode);
  std::vector<Ref<MRNotification>> due;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      // MRPostASAP entries go at whichever observed activity comes first, MRPostWhenIdle ones only
      // when the loop is about to wait. At kBQRunLoopBeforeTimers an idle entry therefore stays
      // queued.
      bool style_due = it->style == MRPostASAP || activity == kBQRunLoopBeforeWaiting;
      // An entry for kBQRunLoopCommonModes is also due in any mode the loop counts as common,
      // though that mode is not in its list.
      bool mode_due = std::find(it->modes.begin(), it->modes.end(), mode) != it->modes.end() ||
                      (common && std::find(it->modes.begin(), it->modes.end(), kBQRunLoopCommonModes) !=
                                     it->modes.end());
      if (style_due && mode_due) {
        due.push_back(std::move(it->notification));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The mutex is free here, so handlers may enqueue again; what they add waits for a later
  // activity instead of extending this pass.
  for (auto &n : due) center_->postNotification(n.get());
}

/*
 * Creates, invalidates and reschedules the observers, timers and descriptor sources that a run
 * loop holds, and offers the same operations as C-style functions. Invalidation has one path for
 * all three kinds: clear the validity flag, have the loop drop the item, then run the subclass
 * hook. The C constructors capture the function and its info pointer in a lambda, so the item
 * classes deal only with std::function. The info pointer is handed back as it came and is not
 * freed here.
 */
#include <time.h>

#include "platform/boquel/runloop.h"

MR_DEFINE_CLASS_NAMED(BQRunLoopItem, "__BQRunLoopItem", MRObject)
MR_DEFINE_CLASS_NAMED(BQRunLoopObserver, "__BQRunLoopObserver", BQRunLoopItem)
MR_DEFINE_CLASS_NAMED(BQRunLoopTimer, "__BQRunLoopTimer", BQRunLoopItem)
MR_DEFINE_CLASS_NAMED(BQRunLoopSource, "__BQRunLoopSource", BQRunLoopItem)

BQAbsoluteTime BQAbsoluteTimeGetCurrent() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // A double near 1.7e9 has steps of 2^-22, about 0.24 microseconds, so the nanoseconds are
  // rounded. For example, 10 s and 500000000 ns give 10.5.
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

BQRunLoopItem::~BQRunLoopItem() {
  // Gives back the item's reference on its loop. The pointer is null when the item was never added
  // to one.
  if (BQRunLoop *loop = loop_.load()) loop->release();
}

void BQRunLoopItem::invalidate() {
  // The exchange lets one caller through even when threads race; the others read false and leave,
  // so didInvalidate() runs once.
  if (!valid_.exchange(false, std::memory_order_acq_rel)) return;
  if (BQRunLoop *loop = loop_.load(std::memory_order_acquire)) {
    Ref<BQRunLoopItem> keep(this);  // removal may drop the last other reference
    loop->removeItemEverywhere(this);
  }
  didInvalidate();
}

void BQRunLoopSource::didInvalidate() {
  if (!cancel_) return;
  // The handler is moved out before it runs, so whatever it captured is freed on return instead of
  // living as long as the source. A moved-from std::function has no specified state, hence the
  // explicit null.
  auto handler = std::move(cancel_);
  cancel_ = nullptr;
  handler();
}

BQRunLoopObserver *BQRunLoopObserver::create(BQRunLoopActivity activities, bool repeats, int64_t order,
                                             Callout callout) {
  return new BQRunLoopObserver(activities, repeats, order, std::move(callout));
}

BQRunLoopTimer *BQRunLoopTimer::create(BQAbsoluteTime fireDate, BQTimeInterval interval, int64_t order,
                                       Callout callout) {
  return new BQRunLoopTimer(fireDate, interval, order, std::move(callout));
}

void BQRunLoopTimer::setNextFireDate(BQAbsoluteTime date) {
  if (!isValid()) return;
  // The date is stored before the counter goes up, so a thread that acquires the new count also
  // sees the new date. A timer that has no loop yet just keeps the date.
  fire_date_.store(date, std::memory_order_release);
  date_changes_.fetch_add(1, std::memory_order_acq_rel);
  if (BQRunLoop *loop = runLoop()) loop->timerChanged();
}

BQRunLoopSource *BQRunLoopSource::createWithFileDescriptor(int fd, short events, int64_t order,
                                                           Callout callout) {
  // poll ignores entries with a negative descriptor, so such a source could never fire.
  if (fd < 0) return nullptr;
  return new BQRunLoopSource(fd, events, order, std::move(callout));
}

BQRunLoopObserverRef BQRunLoopObserverCreate(BQRunLoopActivity activities, bool repeats, int64_t order,
                                             BQRunLoopObserverCallBack callout, void *info) {
  if (!callout) return nullptr;
  return BQRunLoopObserver::create(activities, repeats, order,
                                   [callout, info](BQRunLoopObserver *o, BQRunLoopActivity a) {
                                     callout(o, a, info);
                                   });
}

BQRunLoopTimerRef BQRunLoopTimerCreate(BQAbsoluteTime fireDate, BQTimeInterval interval, int64_t order,
                                       BQRunLoopTimerCallBack callout, void *info) {
  if (!callout) return nullptr;
  return BQRunLoopTimer::create(fireDate, interval, order,
                                [callout, info](BQRunLoopTimer *t) { callout(t, info); });
}

BQRunLoopSourceRef BQRunLoopSourceCreateWithFileDescriptor(int fd, short events, int64_t order,
                                                           BQRunLoopFileDescriptorCallBack callout,
                                                           void *info) {
  if (!callout) return nullptr;
  return BQRunLoopSource::createWithFileDescriptor(
      fd, events, order,
      [callout, info](BQRunLoopSource *s, int f, short revents) { callout(s, f, revents, info); });
}

void BQRunLoopObserverInvalidate(BQRunLoopObserverRef observer) {
  if (observer) observer->invalidate();
}
void BQRunLoopTimerInvalidate(BQRunLoopTimerRef timer) {
  if (timer) timer->invalidate();
}
void BQRunLoopSourceInvalidate(BQRunLoopSourceRef source) {
  if (source) source->invalidate();
}
void BQRunLoopTimerSetNextFireDate(BQRunLoopTimerRef timer, BQAbsoluteTime date) {
  if (timer) timer->setNextFireDate(date);
}
BQAbsoluteTime BQRunLoopTimerGetNextFireDate(BQRunLoopTimerRef timer) {
  // The 0 returned for a null timer is also a real date, the epoch itself.
  return timer ? timer->nextFireDate() : 0;
}

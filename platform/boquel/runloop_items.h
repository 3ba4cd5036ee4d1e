// What a run loop holds: observers, timers and sources.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class BQRunLoop;

// Seconds since the Unix epoch on the wall clock; timers fire by it.
typedef double BQAbsoluteTime;
typedef double BQTimeInterval;
BQAbsoluteTime BQAbsoluteTimeGetCurrent();

// Phases of a run that observers can ask to be told about.
typedef uint32_t BQRunLoopActivity;
enum : uint32_t {
  kBQRunLoopEntry = 1u << 0,
  kBQRunLoopBeforeTimers = 1u << 1,
  kBQRunLoopBeforeSources = 1u << 2,
  kBQRunLoopBeforeWaiting = 1u << 5,
  kBQRunLoopAfterWaiting = 1u << 6,
  kBQRunLoopExit = 1u << 7,
  kBQRunLoopAllActivities = 0x0FFFFFFFu,
};

// Common to observers, timers and sources: an order (lower first), a
// validity, and the one run loop the item was first added to.
class BQRunLoopItem : public MRObject {
  MR_DECLARE_CLASS(BQRunLoopItem, MRObject)

 public:
  int64_t order() const { return order_; }
  bool isValid() const { return valid_.load(std::memory_order_acquire); }
  // Removes the item from every mode of its run loop; it never fires again.
  void invalidate();

 protected:
  explicit BQRunLoopItem(int64_t order) : order_(order) {}
  ~BQRunLoopItem() override;
  // Called once, by the invalidate that made the item invalid.
  virtual void didInvalidate() {}
  BQRunLoop *runLoop() const { return loop_.load(std::memory_order_acquire); }

 private:
  friend class BQRunLoop;
  friend struct BQRunLoopAccess;
  const int64_t order_;
  std::atomic<bool> valid_{true};
  std::atomic<BQRunLoop *> loop_{nullptr};  // retained once set; never changes
  bool firing_ = false;                     // touched by the loop's thread only
};

class BQRunLoopObserver : public BQRunLoopItem {
  MR_DECLARE_CLASS(BQRunLoopObserver, BQRunLoopItem)

 public:
  using Callout = std::function<void(BQRunLoopObserver *, BQRunLoopActivity)>;
  // A new observer (one reference for the caller).
  static BQRunLoopObserver *create(BQRunLoopActivity activities, bool repeats, int64_t order,
                                   Callout callout);
  BQRunLoopActivity activities() const { return activities_; }
  bool doesRepeat() const { return repeats_; }

 private:
  friend class BQRunLoop;
  friend struct BQRunLoopAccess;
  BQRunLoopObserver(BQRunLoopActivity activities, bool repeats, int64_t order, Callout callout)
      : BQRunLoopItem(order), activities_(activities), repeats_(repeats), callout_(std::move(callout)) {}
  const BQRunLoopActivity activities_;
  const bool repeats_;
  Callout callout_;
};

class BQRunLoopTimer : public BQRunLoopItem {
  MR_DECLARE_CLASS(BQRunLoopTimer, BQRunLoopItem)

 public:
  using Callout = std::function<void(BQRunLoopTimer *)>;
  // A timer that first fires at fireDate and then every interval seconds
  // (interval <= 0: once). A timer that fell behind skips the missed dates.
  static BQRunLoopTimer *create(BQAbsoluteTime fireDate, BQTimeInterval interval, int64_t order,
                                Callout callout);
  BQAbsoluteTime nextFireDate() const { return fire_date_.load(std::memory_order_acquire); }
  void setNextFireDate(BQAbsoluteTime date);
  BQTimeInterval interval() const { return interval_; }
  bool doesRepeat() const { return interval_ > 0; }

 private:
  friend class BQRunLoop;
  friend struct BQRunLoopAccess;
  BQRunLoopTimer(BQAbsoluteTime fireDate, BQTimeInterval interval, int64_t order, Callout callout)
      : BQRunLoopItem(order), interval_(interval > 0 ? interval : 0), fire_date_(fireDate),
        callout_(std::move(callout)) {}
  const BQTimeInterval interval_;
  std::atomic<BQAbsoluteTime> fire_date_;
  std::atomic<uint64_t> date_changes_{0};
  Callout callout_;
};

class BQRunLoopSource : public BQRunLoopItem {
  MR_DECLARE_CLASS(BQRunLoopSource, BQRunLoopItem)

 public:
  // Called with the events that poll reported (POLLIN, POLLOUT, POLLHUP,
  // POLLERR, POLLNVAL). A source whose descriptor was closed under it
  // (POLLNVAL) is invalidated after the call.
  using Callout = std::function<void(BQRunLoopSource *, int fd, short revents)>;
  // A source for a file descriptor, handled while it has any of events
  // (poll events). The descriptor stays the caller's.
  static BQRunLoopSource *createWithFileDescriptor(int fd, short events, int64_t order,
                                                   Callout callout);
  int fileDescriptor() const { return fd_; }
  short events() const { return events_; }

  // Called once when the source is invalidated (for sources that own what
  // they watch, such as port sources).
  void setCancelHandler(std::function<void()> handler) { cancel_ = std::move(handler); }

 private:
  friend class BQRunLoop;
  friend struct BQRunLoopAccess;
  BQRunLoopSource(int fd, short events, int64_t order, Callout callout)
      : BQRunLoopItem(order), fd_(fd), events_(events), callout_(std::move(callout)) {}
  void didInvalidate() override;
  const int fd_;
  const short events_;
  Callout callout_;
  std::function<void()> cancel_;
};

typedef BQRunLoopObserver *BQRunLoopObserverRef;
typedef BQRunLoopTimer *BQRunLoopTimerRef;
typedef BQRunLoopSource *BQRunLoopSourceRef;

// C-style constructors with a function and an info pointer.
typedef void (*BQRunLoopObserverCallBack)(BQRunLoopObserverRef observer, BQRunLoopActivity activity,
                                          void *info);
typedef void (*BQRunLoopTimerCallBack)(BQRunLoopTimerRef timer, void *info);
typedef void (*BQRunLoopFileDescriptorCallBack)(BQRunLoopSourceRef source, int fd, short revents,
                                                void *info);
BQRunLoopObserverRef BQRunLoopObserverCreate(BQRunLoopActivity activities, bool repeats, int64_t order,
                                             BQRunLoopObserverCallBack callout, void *info);
BQRunLoopTimerRef BQRunLoopTimerCreate(BQAbsoluteTime fireDate, BQTimeInterval interval, int64_t order,
                                       BQRunLoopTimerCallBack callout, void *info);
BQRunLoopSourceRef BQRunLoopSourceCreateWithFileDescriptor(int fd, short events, int64_t order,
                                                           BQRunLoopFileDescriptorCallBack callout,
                                                           void *info);
void BQRunLoopObserverInvalidate(BQRunLoopObserverRef observer);
void BQRunLoopTimerInvalidate(BQRunLoopTimerRef timer);
void BQRunLoopSourceInvalidate(BQRunLoopSourceRef source);
void BQRunLoopTimerSetNextFireDate(BQRunLoopTimerRef timer, BQAbsoluteTime date);
BQAbsoluteTime BQRunLoopTimerGetNextFireDate(BQRunLoopTimerRef timer);

/*
 * Checks what a run loop calls in a given mode, which result a run ends with, and how other
 * threads wake or stop it. A loop is driven on a short-lived thread through on_thread, on a
 * LoopThread that runs until it is stopped, or on the main thread. The result tells how a run
 * ended: stopped, a source handled, timed out, or finished because the mode had nothing left to
 * wait for. The later parts cover the C functions, mode names as symbols and string objects, and a
 * callout that throws.
 */
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/boquel/runloop.h"
#include "platform/libsystem/work_queue.h"

namespace {

// Only a guard against hangs: every run below ends long before through a
// stop, a handled source or an empty mode.
constexpr double kHangGuard = 60.0;
const std::string kDefault(kBQRunLoopDefaultMode);

// Takes over the reference that a create function returns and releases it at the end of the scope.
// Copying is off because two owners would release the same reference twice. A move leaves null
// behind, which the destructor skips, so these can sit in a vector that grows.
template <class T>
struct Owned {
  T *ptr;
  explicit Owned(T *p) : ptr(p) {}
  Owned(const Owned &) = delete;
  Owned(Owned &&other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
  ~Owned() {
    if (ptr) ptr->release();
  }
  T *operator->() const { return ptr; }
  T *get() const { return ptr; }
};

// Runs fn on a thread of its own (with a run loop of its own) and joins it.
template <class F>
void on_thread(F fn) {
  // The new thread starts with an empty loop, so items and stop requests of other tests cannot
  // reach it. Joining before the return lets fn refer to the caller's locals.
  std::thread(fn).join();
}

// Called before a signal, so that the signal has to wake a sleeping loop instead of being found
// ready on the way.
void wait_until_waiting(BQRunLoop *loop) {
  while (!loop->isWaiting()) std::this_thread::yield();
}

// A descriptor that becomes readable on demand. signal() adds one to the kernel's counter and
// consume() reads it back to zero; without that read the descriptor would stay ready and the
// source would be handled again in the next run. Being non-blocking, a read with nothing signalled
// fails the assertion instead of hanging.
struct Event {
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ~Event() { close(fd); }
  void signal() const {
    // An eventfd transfers a 64-bit integer, so a narrower type would make the write fail.
    uint64_t one = 1;
    ASSERT_EQ(write(fd, &one, sizeof one), ssize_t(sizeof one));
  }
  void consume() const {
    uint64_t value;
    ASSERT_EQ(read(fd, &value, sizeof value), ssize_t(sizeof value));
  }
};

TEST(RunLoop, ObserversRunInOrderWithTheRightActivities) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    std::vector<std::pair<int, BQRunLoopActivity>> calls;
    std::vector<Owned<BQRunLoopObserver>> observers;
    // Added out of order, so that sorting by order can be told from the order of adding.
    for (int order : {3, 1, 2}) {
      observers.emplace_back(BQRunLoopObserver::create(
          kBQRunLoopAllActivities, true, order,
          [&calls, order](BQRunLoopObserver *, BQRunLoopActivity a) { calls.emplace_back(order, a); }));
      ASSERT_TRUE(loop->addObserver(observers.back().get(), kDefault));
    }
    Event event;
    short seen = 0;
    Owned<BQRunLoopSource> source(BQRunLoopSource::createWithFileDescriptor(
        event.fd, POLLIN, 0, [&](BQRunLoopSource *, int, short revents) {
          seen = revents;
          event.consume();
        }));
    ASSERT_TRUE(loop->addSource(source.get(), kDefault));
    // Signalling before the loop waits could make it skip the two waiting activities and change
    // the expected list.
    std::thread signaller([&] {
      wait_until_waiting(loop);
      event.signal();
    });
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, true), kBQRunLoopRunHandledSource);
    signaller.join();
    EXPECT_TRUE(seen & POLLIN);

    // Six activities with three observers make 18 entries: Entry for orders 1, 2 and 3, then
    // BeforeTimers for 1, 2 and 3, and so on to Exit.
    std::vector<std::pair<int, BQRunLoopActivity>> expected;
    for (BQRunLoopActivity a : {kBQRunLoopEntry, kBQRunLoopBeforeTimers, kBQRunLoopBeforeSources,
                                kBQRunLoopBeforeWaiting, kBQRunLoopAfterWaiting, kBQRunLoopExit})
      for (int order : {1, 2, 3}) expected.emplace_back(order, a);
    EXPECT_EQ(calls, expected);
  });
}

TEST(RunLoop, ObserverMaskAndRepeatFlag) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    std::vector<BQRunLoopActivity> repeating, once;
    Owned<BQRunLoopObserver> a(BQRunLoopObserver::create(
        kBQRunLoopBeforeWaiting | kBQRunLoopExit, true, 2000000,
        [&](BQRunLoopObserver *, BQRunLoopActivity act) { repeating.push_back(act); }));
    Owned<BQRunLoopObserver> b(BQRunLoopObserver::create(
        kBQRunLoopBeforeTimers, false, 0,
        [&](BQRunLoopObserver *, BQRunLoopActivity act) { once.push_back(act); }));
    // The mask comes back as it was given: two flags that combine to 0xA0.
    EXPECT_EQ(a->activities(), 0xA0u);
    loop->addObserver(a.get(), kBQRunLoopCommonModes);
    loop->addObserver(b.get(), kDefault);
    // Observers alone do not keep a mode running. The far-off timer does, so the runs below time
    // out instead of finishing; it is not due during the test, so it needs no callout.
    Owned<BQRunLoopTimer> keepalive(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent() + 1e6, 0, 0, nullptr));
    loop->addTimer(keepalive.get(), kDefault);
    // Two passes without waiting: no before-waiting, one exit each.
    EXPECT_EQ(loop->runInMode(kDefault, 0, false), kBQRunLoopRunTimedOut);
    EXPECT_EQ(loop->runInMode(kDefault, 0, false), kBQRunLoopRunTimedOut);
    EXPECT_EQ(repeating, (std::vector<BQRunLoopActivity>{kBQRunLoopExit, kBQRunLoopExit}));
    // The second run would have added another entry, but an observer that does not repeat becomes
    // invalid after its first call and leaves the mode.
    EXPECT_EQ(once, (std::vector<BQRunLoopActivity>{kBQRunLoopBeforeTimers}));
    EXPECT_FALSE(b->isValid());
    EXPECT_FALSE(loop->containsObserver(b.get(), kDefault));
    EXPECT_TRUE(loop->containsObserver(a.get(), kBQRunLoopCommonModes));
  });
}

TEST(RunLoop, TimersInTheCommonModesFireInEveryCommonMode) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    int fired = 0;
    // Repeats, and stops the loop from its own callout, so each run ends after one firing and
    // fired counts the runs that reached the timer.
    Owned<BQRunLoopTimer> timer(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent(), 1e-3, 0,
                                                       [&](BQRunLoopTimer *) {
                                                         ++fired;
                                                         BQRunLoop::current()->stop();
                                                       }));
    ASSERT_TRUE(loop->addTimer(timer.get(), kBQRunLoopCommonModes));
    EXPECT_TRUE(loop->containsTimer(timer.get(), kDefault));

    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, false), kBQRunLoopRunStopped);
    EXPECT_EQ(fired, 1);

    // A mode that joins the common set later gets the common items.
    loop->addCommonMode(std::string(MREventTrackingRunLoopMode));
    EXPECT_TRUE(loop->isCommonMode(std::string(MREventTrackingRunLoopMode)));
    EXPECT_EQ(loop->runInMode(std::string(MREventTrackingRunLoopMode), kHangGuard, false),
              kBQRunLoopRunStopped);
    EXPECT_EQ(fired, 2);

    // A mode outside the common set has no timer: nothing to run.
    EXPECT_EQ(loop->runInMode("Private", kHangGuard, false), kBQRunLoopRunFinished);
    EXPECT_EQ(fired, 2);

    loop->removeTimer(timer.get(), kBQRunLoopCommonModes);
    // Removing the timer under the common name takes it out of the modes that the name covers, so
    // the next run has nothing to wait for.
    EXPECT_FALSE(loop->containsTimer(timer.get(), kDefault));
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, false), kBQRunLoopRunFinished);
  });
}

TEST(RunLoop, RepeatingTimerAndInvalidation) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    int ticks = 0;
    bool other_fired = false;
    BQAbsoluteTime start = BQAbsoluteTimeGetCurrent();
    // Not due for a long time. It keeps the mode occupied until the ticker's third call, so the
    // run can finish only if invalidating it from another timer's callout works.
    Owned<BQRunLoopTimer> other(BQRunLoopTimer::create(start + 1e6, 0, 0, [&](BQRunLoopTimer *) {
      other_fired = true;
    }));
    Owned<BQRunLoopTimer> ticker(BQRunLoopTimer::create(start, 1e-4, 0, [&](BQRunLoopTimer *t) {
      // Calls 1 and 2 just count; call 3 invalidates both timers. The Owned handles still hold
      // their references, so neither object disappears during the callout.
      if (++ticks == 3) {
        other->invalidate();
        t->invalidate();
      }
    }));
    EXPECT_TRUE(ticker->doesRepeat());
    loop->addTimer(ticker.get(), kDefault);
    loop->addTimer(other.get(), kDefault);
    // Once both timers are invalid the mode is empty and the run finishes.
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, false), kBQRunLoopRunFinished);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(other_fired);
    EXPECT_FALSE(loop->addTimer(ticker.get(), kDefault));  // invalid timers are not added
  });
}

TEST(RunLoop, TimerNewFireDateFromItsCalloutIsKept) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    int fired = 0;
    // Fires once per date, like a timer whose interval is a century.
    Owned<BQRunLoopTimer> timer(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent(), 3.1536e9, 0,
                                                       [&](BQRunLoopTimer *t) {
                                                         // The first call asks for a date that is due at
                                                         // once, and the second call stops the loop. If the
                                                         // loop put its own next date over the one set here,
                                                         // the second call would not come and the run would
                                                         // last until the hang guard.
                                                         if (++fired == 1)
                                                           t->setNextFireDate(BQAbsoluteTimeGetCurrent());
                                                         else
                                                           BQRunLoop::current()->stop();
                                                       }));
    loop->addTimer(timer.get(), kDefault);
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, false), kBQRunLoopRunStopped);
    EXPECT_EQ(fired, 2);
    // After the second call the normal interval applies again: the next date lies about 3.15e9
    // ahead, well past the 1e9 tested for.
    EXPECT_GT(timer->nextFireDate(), BQAbsoluteTimeGetCurrent() + 1e9);
  });
}

// A thread that runs its loop (kept busy by a far-off timer) until stopped;
// setup runs on the thread first, with its loop.
class LoopThread {
 public:
  // The constructor returns once the loop is published, which happens after setup has finished.
  // The loop may not be waiting yet, so callers that need a sleeping loop still use
  // wait_until_waiting.
  template <class Setup>
  explicit LoopThread(Setup setup)
      : thread_([this, setup] {
          BQRunLoop *loop = BQRunLoop::current();
          Owned<BQRunLoopTimer> keepalive(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent() + 1e6, 0, 0, nullptr));
          loop->addTimer(keepalive.get(), kDefault);
          [[maybe_unused]] auto held = setup(loop);  // what setup made lives while the loop runs
          // The thread's own hold on its loop ends with the thread, while loop() may still be used
          // after join(). This extra reference is given back in the destructor.
          loop->retain();
          published_ = loop;
          // Expects a stop, so whoever creates a LoopThread has to see to it that its loop is
          // stopped; otherwise the destructor waits until the guard runs out and this check fails.
          EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, false), kBQRunLoopRunStopped);
        }) {
    while (!published_.load()) std::this_thread::yield();
  }
  ~LoopThread() {
    // join() may have been called by the test already, and joining a std::thread twice throws.
    if (thread_.joinable()) thread_.join();
    published_.load()->release();
  }
  BQRunLoop *loop() const { return published_.load(); }
  void join() { thread_.join(); }

 private:
  // Must be declared before thread_. Members are initialised in this order, and the new thread
  // stores into this one as soon as it starts.
  std::atomic<BQRunLoop *> published_{nullptr};
  std::thread thread_;
};

TEST(RunLoop, TimerAddedFromAnotherThreadWakesTheLoop) {
  std::atomic<bool> fired{false};
  // setup has to return something, because its result is kept in a variable while the loop runs; 0
  // stands for nothing to keep.
  LoopThread runner([](BQRunLoop *) { return 0; });
  wait_until_waiting(runner.loop());
  // The loop is asleep until a far-off date, so adding an earlier one must wake it. The callout
  // runs on the runner's thread, where current() is the runner's loop.
  Owned<BQRunLoopTimer> timer(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent(), 0, 0, [&](BQRunLoopTimer *) {
    fired = true;
    BQRunLoop::current()->stop();
  }));
  EXPECT_TRUE(runner.loop()->addTimer(timer.get(), kDefault));
  // Joining first makes sure that the callout has ended and the timer's state has settled before
  // it is checked.
  runner.join();
  EXPECT_TRUE(fired.load());
  EXPECT_FALSE(timer->isValid());  // a one-shot timer is invalid after firing
}

TEST(RunLoop, StopAndWakeUpFromAnotherThread) {
  std::atomic<int> after_waiting{0};
  LoopThread runner([&](BQRunLoop *loop) {
    Owned<BQRunLoopObserver> observer(BQRunLoopObserver::create(
        kBQRunLoopAfterWaiting, true, 0, [&](BQRunLoopObserver *, BQRunLoopActivity) { ++after_waiting; }));
    loop->addObserver(observer.get(), kDefault);
    // Handing the observer back keeps its reference with the loop's thread until the run is over.
    return observer;
  });
  BQRunLoop *loop = runner.loop();
  wait_until_waiting(loop);
  loop->wakeUp();  // wakes the loop, which goes back to waiting
  while (after_waiting.load() == 0) std::this_thread::yield();
  // Waits for the loop to go back to sleep, so that stop() too has to wake it.
  wait_until_waiting(loop);
  loop->stop();
  runner.join();
  // One wake-up comes from wakeUp() and one from stop(). More are allowed, since a loop may also
  // wake for other reasons.
  EXPECT_GE(after_waiting.load(), 2);
}

TEST(RunLoop, FileDescriptorSignalledFromAnotherThread) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    Event event;
    int handled = 0;
    Owned<BQRunLoopSource> source(BQRunLoopSource::createWithFileDescriptor(
        event.fd, POLLIN, 0, [&](BQRunLoopSource *s, int fd, short revents) {
          EXPECT_EQ(fd, event.fd);
          EXPECT_EQ(s->fileDescriptor(), event.fd);
          EXPECT_TRUE(revents & POLLIN);
          event.consume();
          ++handled;
        }));
    loop->addSource(source.get(), kBQRunLoopCommonModes);
    // Three rounds show that the source stays in place after being handled and can wake the loop
    // again. Each run returns after one handled source, so handled keeps step with round.
    for (int round = 1; round <= 3; ++round) {
      std::thread signaller([&] {
        wait_until_waiting(loop);
        event.signal();
      });
      EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, true), kBQRunLoopRunHandledSource);
      signaller.join();
      EXPECT_EQ(handled, round);
    }
    // Not ready: a run without waiting handles nothing.
    EXPECT_EQ(loop->runInMode(kDefault, 0, true), kBQRunLoopRunTimedOut);
    // The source was the only item in the mode, so after this the run finishes at once, where a
    // moment ago it timed out.
    source->invalidate();
    EXPECT_FALSE(loop->containsSource(source.get(), kDefault));
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, true), kBQRunLoopRunFinished);
  });
}

TEST(RunLoop, SourceCancelHandlerAndClosedDescriptor) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    int cancelled = 0;
    short seen = 0;
    int read_end = fds[0];
    // poll reports POLLNVAL without being asked for it. The callback is told once and the source
    // is then invalid, which keeps the loop from turning endlessly on a descriptor that stays in
    // error.
    Owned<BQRunLoopSource> source(BQRunLoopSource::createWithFileDescriptor(
        read_end, POLLIN, 0, [&](BQRunLoopSource *, int, short revents) { seen = revents; }));
    source->setCancelHandler([&] { ++cancelled; });
    loop->addSource(source.get(), kDefault);
    close(read_end);  // closed under the source: poll reports POLLNVAL
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, true), kBQRunLoopRunHandledSource);
    EXPECT_TRUE(seen & POLLNVAL);
    EXPECT_FALSE(source->isValid());
    EXPECT_EQ(cancelled, 1);
    // Already invalid through the loop, so this second call must not run the cancel handler again:
    // the count stays at 1.
    source->invalidate();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(BQRunLoopSource::createWithFileDescriptor(-1, POLLIN, 0, nullptr), nullptr);
  });
}

TEST(RunLoop, EmptyModesCommonPseudoModeAndForeignLoops) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    EXPECT_EQ(loop, BQRunLoop::current());
    EXPECT_NE(loop, BQRunLoop::main());
    EXPECT_FALSE(BQIsMainThread());
    // An empty mode returns at once and does not wait out the time limit.
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, false), kBQRunLoopRunFinished);
    // The common name stands for a set of modes and is not one that can be run, so this finishes
    // as well.
    EXPECT_EQ(loop->runInMode(kBQRunLoopCommonModes, kHangGuard, false),
              kBQRunLoopRunFinished);
    EXPECT_EQ(loop->currentMode(), "");

    Owned<BQRunLoopTimer> timer(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent() + 1e6, 0, 0,
                                                       [](BQRunLoopTimer *) {}));
    ASSERT_TRUE(loop->addTimer(timer.get(), kDefault));
    EXPECT_TRUE(loop->addTimer(timer.get(), kDefault));  // again: still once
    // Adding the timer twice has not changed its date, and it is the sole timer in the mode.
    EXPECT_EQ(loop->nextTimerFireDate(kDefault), timer->nextFireDate());
    // An item belongs to the first loop it was added to.
    std::thread([&] { EXPECT_FALSE(BQRunLoop::current()->addTimer(timer.get(), kDefault)); }).join();
    // Someone else's loop is not run from this thread.
    std::thread([&] { EXPECT_EQ(loop->runInMode(kDefault, 0, false), kBQRunLoopRunFinished); }).join();

    // A short time-out with nothing due.
    EXPECT_EQ(loop->runInMode(kDefault, 0.001, false), kBQRunLoopRunTimedOut);
    // A stop asked for before the run ends it after one pass.
    loop->stop();
    // The timer is still in the mode, so the result comes from the stored stop request and not
    // from an empty mode.
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, false), kBQRunLoopRunStopped);
  });
}

TEST(RunLoop, NestedRunInAnotherMode) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    std::vector<std::string> modes_seen;
    // Due at once, but it belongs to the tracking mode and so stays silent until the nested run.
    // Its stop() must end that inner run alone.
    Owned<BQRunLoopTimer> inner(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent(), 0, 0, [&](BQRunLoopTimer *) {
      modes_seen.push_back(BQRunLoop::current()->currentMode());
      BQRunLoop::current()->stop();
    }));
    loop->addTimer(inner.get(), std::string(MREventTrackingRunLoopMode));
    Owned<BQRunLoopTimer> outer(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent(), 0, 0, [&](BQRunLoopTimer *) {
      BQRunLoop *l = BQRunLoop::current();
      modes_seen.push_back(l->currentMode());
      EXPECT_EQ(l->runInMode(std::string(MREventTrackingRunLoopMode), kHangGuard, false),
                kBQRunLoopRunStopped);
      modes_seen.push_back(l->currentMode());
    }));
    loop->addTimer(outer.get(), kDefault);
    // The outer timer fires once and is then invalid, which empties the mode. If the inner stop
    // had reached this run as well, the result would be Stopped.
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, false), kBQRunLoopRunFinished);
    // The mode changes for the nested run and is put back afterwards, hence default, tracking,
    // default.
    EXPECT_EQ(modes_seen, (std::vector<std::string>{kDefault, std::string(MREventTrackingRunLoopMode),
                                                    kDefault}));
  });
}

TEST(RunLoop, ThreadLoopsAreReleasedWithTheirThread) {
  // Held as a raw pointer, so that the count at the end shows the reference from create and
  // nothing else.
  BQRunLoopObserver *observer = BQRunLoopObserver::create(kBQRunLoopExit, true, 0,
                                                          [](BQRunLoopObserver *, BQRunLoopActivity) {});
  std::thread([&] { BQRunLoop::current()->addObserver(observer, kDefault); }).join();
  // The thread's loop let go of the observer when the thread ended.
  EXPECT_EQ(observer->retainCount(), 1u);
  observer->release();
}

// The main thread's loop: the test runner's thread is the process's main
// thread.
TEST(MainRunLoop, DrainsTheMainQueueInCommonModes) {
  ASSERT_TRUE(BQIsMainThread());
  BQRunLoop *main = BQRunLoop::current();
  EXPECT_EQ(main, BQRunLoop::main());
  std::atomic<bool> ran_on_main{false};
  // The block is queued while the main loop sleeps, so queuing it must wake the loop. Draining the
  // main queue counts as a handled source, which is what ends the run.
  std::thread poster([&] {
    EXPECT_EQ(BQRunLoop::main(), main);
    wait_until_waiting(main);
    sys::async(sys::main_queue(), [&] { ran_on_main = BQIsMainThread(); });
  });
  EXPECT_EQ(main->runInMode(kDefault, kHangGuard, true), kBQRunLoopRunHandledSource);
  poster.join();
  EXPECT_TRUE(ran_on_main.load());

  // Outside the common modes the main queue waits.
  bool ran = false;
  // Queued from the main thread itself, and run there later, so a plain bool is enough.
  sys::async(sys::main_queue(), [&] { ran = true; });
  Owned<BQRunLoopTimer> keepalive(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent() + 1e6, 0, 0,
                                                         [](BQRunLoopTimer *) {}));
  // Without an item Private would finish without a pass and prove nothing about the queue.
  main->addTimer(keepalive.get(), "Private");
  EXPECT_EQ(main->runInMode("Private", 0, false), kBQRunLoopRunTimedOut);
  EXPECT_FALSE(ran);
  // The block is already waiting, so a run with no time-out at all is enough to pick it up.
  EXPECT_EQ(main->runInMode(kDefault, 0, true), kBQRunLoopRunHandledSource);
  EXPECT_TRUE(ran);
  // The main loop outlives the test, so the timer is taken off it here.
  keepalive->invalidate();
}

TEST(MainRunLoop, PerformOnMainThread) {
  BQRunLoop *main = BQRunLoop::main();
  bool inline_ran = false;
  // Waiting for a queued block would block the very thread that has to run it, so the call runs
  // the block directly.
  BQPerformOnMainThread([&] { inline_ran = true; }, true);  // on the main thread: at once
  EXPECT_TRUE(inline_ran);

  std::atomic<bool> done{false};
  std::atomic<bool> waited_result{false};
  std::thread worker([&] {
    bool value = false;
    // value lives on the worker's stack. Capturing it by reference works because the call does not
    // return until the block has run.
    BQPerformOnMainThread([&] { value = BQIsMainThread(); }, true);
    waited_result = value;  // the block has run when the call returns
    // This call does not wait, so the block may run after the worker has ended. It uses done,
    // which belongs to the test body, and not value. Its stop() makes the main run return, so that
    // the loop below sees done.
    BQPerformOnMainThread([&] {
      done = true;
      BQRunLoop::main()->stop();
    }, false);
  });
  while (!done.load()) main->runInMode(kDefault, kHangGuard, false);
  worker.join();
  EXPECT_TRUE(waited_result.load());
}

TEST(RunLoopCApi, WrappersForwardAndTolerateNull) {
  on_thread([] {
    int fired = 0;
    // The C callbacks cannot capture, so the counter is passed through info and has to outlive the
    // timer.
    BQRunLoopTimerRef timer = BQRunLoopTimerCreate(
        BQAbsoluteTimeGetCurrent(), 0, 0,
        [](BQRunLoopTimerRef, void *info) { ++*static_cast<int *>(info); }, &fired);
    int activities = 0;
    // The callback gathers the activities as bits, so equality with the mask below means that both
    // were seen.
    BQRunLoopObserverRef observer = BQRunLoopObserverCreate(
        kBQRunLoopEntry | kBQRunLoopExit, true, 0,
        [](BQRunLoopObserverRef, BQRunLoopActivity a, void *info) { *static_cast<int *>(info) |= int(a); },
        &activities);
    BQRunLoopRef loop = BQRunLoopGetCurrent();
    BQRunLoopAddTimer(loop, timer, kDefault);
    BQRunLoopAddObserver(loop, observer, kDefault);
    EXPECT_TRUE(BQRunLoopContainsTimer(loop, timer, kDefault));
    // The timer fires once and leaves the mode empty. The observer is still there but does not
    // keep the run going.
    EXPECT_EQ(BQRunLoopRunInMode(kDefault, kHangGuard, false), kBQRunLoopRunFinished);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(activities, int(kBQRunLoopEntry | kBQRunLoopExit));
    BQRunLoopObserverInvalidate(observer);
    timer->release();
    observer->release();
    // Null loops and items have to be ignored by these calls.
    BQRunLoopAddTimer(nullptr, nullptr, kDefault);
    BQRunLoopStop(nullptr);
    BQRunLoopTimerInvalidate(nullptr);
    // The C function refuses a null callout, whereas BQRunLoopTimer::create accepts one, as the
    // far-off timers above show.
    EXPECT_EQ(BQRunLoopTimerCreate(0, 0, 0, nullptr, nullptr), nullptr);
  });
}

}  // namespace

#include <dlfcn.h>
#include <cstring>

namespace {

TEST(RunLoopModes, EventTrackingModeIsFoundByDynamicLookUp) {
  // dlsym finds a name just as it is spelled, so the variable has to be exported without C++ name
  // mangling. The address is used directly as text, which works because the symbol is the
  // character array itself and not a pointer to it.
  auto *found = static_cast<const char *>(dlsym(RTLD_DEFAULT, "MREventTrackingRunLoopMode"));
  ASSERT_NE(found, nullptr);
  // Compares addresses: the lookup and the C++ name must lead to one and the same object.
  EXPECT_EQ(found, MREventTrackingRunLoopMode);
  EXPECT_STREQ(found, "MREventTrackingRunLoopMode");
  EXPECT_STREQ(kBQRunLoopDefaultMode, "kBQRunLoopDefaultMode");
  EXPECT_STREQ(kBQRunLoopCommonModes, "kBQRunLoopCommonModes");
}

}  // namespace

#include <stdexcept>

namespace {

TEST(RunLoop, StaysUsableWhenACalloutRaises) {
  on_thread([] {
    BQRunLoop *loop = BQRunLoop::current();
    // While this is true the callout throws; clearing it lets the same timer take the normal path
    // in the second run.
    bool raise = true;
    int fired = 0;
    Owned<BQRunLoopTimer> timer(BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent(), 1e-4, 0, [&](BQRunLoopTimer *t) {
      ++fired;
      if (raise) throw std::runtime_error("raised by a timer");
      t->invalidate();
    }));
    loop->addTimer(timer.get(), kDefault);
    // The exception travels out through runInMode to the caller, so the loop has to tidy up its
    // state while the stack unwinds.
    EXPECT_THROW(loop->runInMode(kDefault, kHangGuard, false), std::runtime_error);
    EXPECT_EQ(loop->currentMode(), "");
    raise = false;
    // The timer survived the throw and is still in the mode. It fires a second time, invalidates
    // itself, and the empty mode ends the run.
    EXPECT_EQ(loop->runInMode(kDefault, kHangGuard, false), kBQRunLoopRunFinished);
    EXPECT_EQ(fired, 2);
  });
}

}  // namespace

#include "helvin/Boquel.h"
#include "platform/razador/string.h"

namespace {

TEST(RunLoopCApi, ModesAsStringObjects) {
  on_thread([] {
    BQRunLoopRef loop = BQRunLoopGetCurrent();
    // A string object with the mode's text, used in place of the constant to select the mode.
    auto tracking = MRSTR("MREventTrackingRunLoopMode");
    std::string seen_mode;
    BQRunLoopTimerRef timer = BQRunLoopTimerCreate(
        BQAbsoluteTimeGetCurrent(), 0, 0,
        [](BQRunLoopTimerRef, void *info) {
          const MRString *mode = BQRunLoopCopyCurrentMode(BQRunLoopGetCurrent());
          *static_cast<std::string *>(info) = mode->utf8();
          // The Copy function handed over a reference. It is given back after the text has been
          // copied out.
          BQRelease(mode);
        },
        &seen_mode);
    BQRunLoopAddTimer(loop, timer, tracking.get());
    EXPECT_TRUE(BQRunLoopContainsTimer(loop, timer, tracking.get()));
    EXPECT_TRUE(BQRunLoopContainsTimer(loop, timer, MREventTrackingRunLoopMode));  // the same mode by text
    EXPECT_EQ(BQRunLoopRunInMode(tracking.get(), kHangGuard, false), kBQRunLoopRunFinished);
    EXPECT_EQ(seen_mode, "MREventTrackingRunLoopMode");
    // Outside a run there is no current mode, and the C function reports that as null.
    EXPECT_EQ(BQRunLoopCopyCurrentMode(loop), nullptr);
    // The cast selects the overload for string objects, which a bare nullptr would not settle. A
    // null mode ends at once like an empty one.
    EXPECT_EQ(BQRunLoopRunInMode(static_cast<const MRString *>(nullptr), 0, false), kBQRunLoopRunFinished);
    timer->release();
  });
}

}  // namespace

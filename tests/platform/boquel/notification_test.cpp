/*
 * Exercises notification centers, which call their observers at once, and notification queues,
 * which hold notifications back until a run loop reaches the fitting point. The center tests
 * register closures, a selector and a C callback and record the calls that arrive. The queue tests
 * drive the loop of a fresh thread and compare what has been posted after each step. Closures are
 * registered under an address, so plain local variables serve as identities.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/boquel/notification_center.h"
#include "platform/boquel/runloop.h"
#include "platform/razador/notification_center.h"
#include "platform/razador/notification_queue.h"
#include "platform/razador/number.h"
#include "platform/runtime/message.h"

namespace {

constexpr double kHangGuard = 60.0;

TEST(NotificationCenter, DeliversAtOnceInOrderWithFilters) {
  MRNotificationCenter center;
  auto name = MRSTR("Changed");
  auto other = MRSTR("Other");
  auto sender = MRNumber::numberWithInt(1);
  std::vector<std::string> calls;
  // Left without values on purpose: the addresses alone identify the observers.
  int a, b, c, d;
  center.addObserver(&a, name.get(), nullptr, [&](MRNotification *) { calls.push_back("a"); });
  center.addObserver(&b, nullptr, nullptr, [&](MRNotification *n) { calls.push_back("b:" + n->name()->utf8()); });
  // With an object filter c hears posts from sender alone. The first post therefore reaches a, b
  // and c, and the second, which has no object, reaches a and b.
  center.addObserver(&c, name.get(), sender.get(), [&](MRNotification *n) {
    EXPECT_EQ(n->object(), sender.get());
    calls.push_back("c");
  });
  center.addObserver(&d, other.get(), nullptr, [&](MRNotification *) { calls.push_back("d"); });

  center.postNotificationName(name.get(), sender.get());
  // Calls come in the order of registration; d is left out by its name filter.
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b:Changed", "c"}));
  calls.clear();
  center.postNotificationName(MRSTR("Changed").get(), nullptr);  // equal name, other object
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b:Changed"}));
  calls.clear();

  center.removeObserver(&b, other.get(), nullptr);  // b registered for any name: not this one
  // Without a name or an object the removal covers whatever a is registered for.
  center.removeObserver(&a);
  center.postNotificationName(name.get(), sender.get());
  EXPECT_EQ(calls, (std::vector<std::string>{"b:Changed", "c"}));
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled) {
  MRNotificationCenter center;
  auto name = MRSTR("N");
  int first, second;
  int second_calls = 0;
  // second is due later in the same post, yet must not be called, so a removal has to take effect
  // on a delivery already under way.
  center.addObserver(&first, name.get(), nullptr, [&](MRNotification *) { center.removeObserver(&second); });
  center.addObserver(&second, name.get(), nullptr, [&](MRNotification *) { ++second_calls; });
  center.postNotificationName(name.get(), nullptr);
  EXPECT_EQ(second_calls, 0);
  // An observer may add observers while being called; they see later posts.
  int late_calls = 0;
  int adder, late;
  // The closure goes on using its captures after removing itself, so the center must keep it alive
  // until it returns. late is added during the first post and is called from the second one on.
  center.addObserver(&adder, name.get(), nullptr, [&](MRNotification *) {
    center.removeObserver(&adder);
    center.addObserver(&late, name.get(), nullptr, [&](MRNotification *) { ++late_calls; });
  });
  center.postNotificationName(name.get(), nullptr);
  EXPECT_EQ(late_calls, 0);
  center.postNotificationName(name.get(), nullptr);
  EXPECT_EQ(late_calls, 1);
}

// An object whose method can be reached by selector, as the selector form of addObserver needs. It
// keeps the names it was told, in order.
class Listener : public MRObject {
  MR_DECLARE_CLASS(Listener, MRObject)

 public:
  Listener() = default;
  void noted(MRNotification *n) { names.push_back(n->name()->utf8()); }
  std::vector<std::string> names;
};

// Ties the selector noted: to the member function. Without this entry the class would have no
// method under that selector.
MR_DEFINE_CLASS(Listener, MRObject, [](MRClass *cls) {
  cls->addMethod(MR_SELECTOR("noted:"), MRImplementation<&Listener::noted>());
})

TEST(NotificationCenter, SelectorObserversAndTokens) {
  MRNotificationCenter center;
  auto listener = MRMake<Listener>();
  center.addObserver(listener.get(), MR_SELECTOR("noted:"), MRSTR("Ping").get(), nullptr);
  int calls = 0;
  // A closure registered this way has no observer object from the caller, so the returned token
  // stands for it and is what removeObserver takes. With neither name nor object given it hears
  // both Ping and Pong, hence two calls against one for the listener.
  Ref<MRObject> token = center.addObserverForName(nullptr, nullptr, [&](MRNotification *) { ++calls; });
  center.postNotificationName(MRSTR("Ping").get(), nullptr);
  center.postNotificationName(MRSTR("Pong").get(), nullptr);
  EXPECT_EQ(listener->names, (std::vector<std::string>{"Ping"}));
  EXPECT_EQ(calls, 2);
  center.removeObserver(token.get());
  center.removeObserver(listener.get());
  center.postNotificationName(MRSTR("Ping").get(), nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(listener->names.size(), 1u);
}

// Holds the latest call's values. The count tells a repeated call from none, and object is kept as
// a bare address that is compared but not followed.
struct Seen {
  int count = 0;
  const void *object = nullptr;
  std::string name;
};

// The observer pointer given at registration comes back here and is cast without a check, so
// whatever is registered with this function must be a Seen.
void record(BQNotificationCenterRef, void *observer, BQStringRef name, const void *object, BQDictionaryRef) {
  auto *seen = static_cast<Seen *>(observer);
  ++seen->count;
  seen->object = object;
  seen->name = name->utf8();
}

TEST(NotificationCenter, LocalCenterThroughTheBaseLibrary) {
  // This is the shared default center, so seen has to be removed before the test ends; a later
  // post would otherwise write into a dead stack frame.
  BQNotificationCenterRef center = BQNotificationCenterGetLocalCenter();
  ASSERT_EQ(center, MRNotificationCenter::defaultCenter());
  Seen seen;
  auto name = MRSTR("kLVDebugFlagsDidChange");
  BQNotificationCenterAddObserver(center, &seen, record, name.get(), nullptr);
  // No object, no user information, delivered at once.
  BQNotificationCenterPostNotification(center, name.get(), nullptr, nullptr, true);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.name, "kLVDebugFlagsDidChange");
  int raw_sender = 0;  // any pointer may be the object
  // The sender is an int, not an object, so the center has to carry the pointer as an address
  // without retaining it or calling into it. The last argument is false this time, and delivery is
  // still immediate.
  BQNotificationCenterPostNotification(center, name.get(), &raw_sender, nullptr, false);
  EXPECT_EQ(seen.count, 2);
  EXPECT_EQ(seen.object, &raw_sender);
  BQNotificationCenterRemoveEveryObserver(center, &seen);
  BQNotificationCenterPostNotification(center, name.get(), nullptr, nullptr, true);
  EXPECT_EQ(seen.count, 2);
  BQNotificationCenterPostNotification(center, nullptr, nullptr, nullptr, true);  // ignored
  BQNotificationCenterAddObserver(nullptr, &seen, record, nullptr, nullptr);
}

// Queues post from the run loop of their thread; each test uses a thread of
// its own so that it starts with a fresh loop and default queue.
template <class F>
void on_thread(F fn) {
  std::thread(fn).join();
}

TEST(NotificationQueue, CoalescesByNameWithinOnePass) {
  on_thread([] {
    MRNotificationCenter *center = MRNotificationCenter::defaultCenter();
    auto name = MRSTR("JXFilterAddedNotification");
    std::vector<std::string> objects;
    int observer;
    center->addObserver(&observer, name.get(), nullptr, [&](MRNotification *n) {
      objects.push_back(static_cast<MRString *>(n->object())->utf8());
    });
    MRNotificationQueue *queue = MRNotificationQueue::defaultQueue();
    EXPECT_EQ(queue, MRNotificationQueue::defaultQueue());

    BQRunLoop *loop = BQRunLoop::current();
    int pass = 0;
    // create returns a reference that the caller owns, and adopt takes it over without adding
    // another.
    Ref<BQRunLoopTimer> timer = Ref<BQRunLoopTimer>::adopt(BQRunLoopTimer::create(
        BQAbsoluteTimeGetCurrent(), 1e-4, 0, [&](BQRunLoopTimer *t) {
          // Each firing counts as one pass. Pass 1 queues MyBlur and MySharpen, and coalescing by
          // name keeps MyBlur; pass 2 queues MyTwirl; pass 3 removes the timer. The result is
          // MyBlur, MyTwirl.
          if (++pass == 1) {
            // Two registrations in one pass: one notification, the first name.
            for (const char *filter : {"MyBlur", "MySharpen"})
              queue->enqueueNotification(
                  MRNotification::notificationWithName(name.get(), MRSTR(filter).get()).get(), MRPostASAP,
                  MRNotificationCoalescingOnName, {});
            EXPECT_TRUE(objects.empty());  // not yet: at the end of the pass
          } else if (pass == 2) {
            // MyBlur was posted when the first pass ended, so nothing is left in the queue for
            // this one to coalesce with.
            queue->enqueueNotification(
                MRNotification::notificationWithName(name.get(), MRSTR("MyTwirl").get()).get(), MRPostASAP,
                MRNotificationCoalescingOnName, {});
          } else {
            t->invalidate();
          }
        }));
    loop->addTimer(timer.get(), kBQRunLoopDefaultMode);
    // The run finishes once the timer is invalid, so whatever the queue uses for posting must not
    // keep the mode alive.
    EXPECT_EQ(loop->runInMode(kBQRunLoopDefaultMode, kHangGuard, false), kBQRunLoopRunFinished);
    EXPECT_EQ(objects, (std::vector<std::string>{"MyBlur", "MyTwirl"}));
    // The closure refers to objects, which ends with this function, while the default center may
    // live longer.
    center->removeObserver(&observer);
  });
}

TEST(NotificationQueue, PostingStylesCoalescingAndModes) {
  on_thread([] {
    // A center of its own lets the observer without filters record this queue's posts and no
    // others.
    Ref<MRNotificationCenter> center = MRMake<MRNotificationCenter>();
    auto queue = MRNotificationQueue::queueWithCenter(center.get());
    std::vector<std::string> posted;
    int observer;
    center->addObserver(&observer, nullptr, nullptr, [&](MRNotification *n) { posted.push_back(n->name()->utf8()); });
    auto a = MRNotification::notificationWithName(MRSTR("A").get(), nullptr);
    auto b = MRNotification::notificationWithName(MRSTR("B").get(), nullptr);

    // Different names do not coalesce; without coalescing duplicates stay.
    queue->enqueueNotification(a.get(), MRPostASAP, MRNotificationCoalescingOnName, {});
    queue->enqueueNotification(b.get(), MRPostASAP, MRNotificationCoalescingOnName, {});
    // Not coalescing keeps this B next to the earlier one, although the names are equal.
    queue->enqueueNotification(b.get(), MRPostWhenIdle, MRNotificationNoCoalescing, {});
    // Posting now drops the queued ones it coalesces with.
    queue->enqueueNotification(a.get(), MRPostNow, MRNotificationCoalescingOnName, {});
    // The queue now holds B twice, once for the end of a pass and once for idle time. Had the
    // queued A stayed, it would show up after the next run.
    EXPECT_EQ(posted, (std::vector<std::string>{"A"}));

    BQRunLoop *loop = BQRunLoop::current();
    // A mode without timers or sources finishes without a pass, so a far-off timer keeps it
    // populated. It is added to Private as well, because that mode is outside the common set.
    Ref<BQRunLoopTimer> keepalive = Ref<BQRunLoopTimer>::adopt(
        BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent() + 1e6, 0, 0, nullptr));
    loop->addTimer(keepalive.get(), kBQRunLoopCommonModes);
    loop->addTimer(keepalive.get(), "Private");
    // A pass without waiting posts the ASAP one but not the idle one.
    loop->runInMode(kBQRunLoopDefaultMode, 0, false);
    EXPECT_EQ(posted, (std::vector<std::string>{"A", "B"}));
    // Idle: when the loop is about to wait.
    loop->runInMode(kBQRunLoopDefaultMode, 0.001, false);
    // With a time-out above zero the loop gets as far as preparing to wait, and that is when the
    // idle B goes out.
    EXPECT_EQ(posted, (std::vector<std::string>{"A", "B", "B"}));

    // Only in the modes asked for.
    queue->enqueueNotification(a.get(), MRPostASAP, MRNotificationNoCoalescing, {"Private"});
    loop->runInMode(kBQRunLoopDefaultMode, 0, false);
    // A is still queued here: a run in the default mode must neither post nor drop what was meant
    // for Private.
    EXPECT_EQ(posted.size(), 3u);
    loop->runInMode("Private", 0, false);
    EXPECT_EQ(posted.size(), 4u);

    // Queued then dequeued: never posted.
    queue->enqueueNotification(b.get(), MRPostASAP, MRNotificationNoCoalescing, {kBQRunLoopCommonModes});
    queue->dequeueNotificationsMatching(b.get(), MRNotificationCoalescingOnName);
    loop->runInMode(kBQRunLoopDefaultMode, 0, false);
    EXPECT_EQ(posted.size(), 4u);
    // The same call without the dequeue does get posted, which shows that the earlier silence came
    // from the dequeue and that the common modes take in the default mode.
    queue->enqueueNotification(b.get(), MRPostASAP, MRNotificationNoCoalescing, {kBQRunLoopCommonModes});
    loop->runInMode(kBQRunLoopDefaultMode, 0, false);
    EXPECT_EQ(posted.size(), 5u);
    keepalive->invalidate();
  });
}

}  // namespace

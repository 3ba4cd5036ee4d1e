// Render notifications: who is called, in which order, who is dropped
// after a post, and removal while a post on another thread is calling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "helvin/LVRenderNotification.h"
#include "render/context/context.h"
#include "render/objects/notification.h"

namespace {

using namespace LV::Render;

// Records every call as "<tag>:<object>".
struct Calls {
  std::vector<std::string> seen;
  // The observer's info is its tag, so the recorded text shows both who was called and whether the
  // post named an object.
  static void record(void *object, void *info, void *) {
    auto *tag = static_cast<const char *>(info);
    Calls *self = current;
    self->seen.push_back(std::string(tag) + (object ? ":object" : ":null"));
  }
  // The callback is a static function and is not given the recorder, so it finds it here. A
  // recorder must exist before a post reaches record, and only one can be in use at a time.
  static inline Calls *current = nullptr;
  Calls() { current = this; }
  ~Calls() { current = nullptr; }
};

// Tags double as infos; each test removes what it registered.
char kX[] = "X", kY[] = "Y", kZ[] = "Z";

// A stand-in render object: any address serves as a filter.
Object *object_a() { return reinterpret_cast<Object *>(0x1000); }
// These addresses may only be compared, since no object lives there.
Object *object_b() { return reinterpret_cast<Object *>(0x2000); }

TEST(RenderNotification, FiltersOrderAndFinalPosts) {
  Calls calls;
  // X has no filter and hears posts for every object. Y and Z are tied to one object each, so a
  // post with null reaches X alone.
  add_observer(4, nullptr, &Calls::record, kX, false);
  add_observer(4, object_a(), &Calls::record, kY, false);
  add_observer(4, object_b(), &Calls::record, kZ, false);

  post_notification(4, object_a(), nullptr, false);
  post_notification(4, nullptr, nullptr, false);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"X:object", "Y:object", "X:null"}))
      << "the oldest first; a filtered observer only for its object";

  calls.seen.clear();
  post_notification(4, object_a(), nullptr, true);  // drops the observers filtered on A
  post_notification(4, object_a(), nullptr, false);
  // Y is still called by the final post and dropped after it. X survives because it was not
  // registered for that object.
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"X:object", "Y:object", "X:object"}));

  calls.seen.clear();
  // Removes by info alone, whatever the name or filter. With Y already dropped, only Z is left for
  // the next post.
  remove_every_observer(kX);
  post_notification(4, object_b(), nullptr, false);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"Z:object"}));
  // Removal names the same notification, object, callback and info as the registration.
  remove_observer(4, object_b(), &Calls::record, kZ);
  post_notification(4, object_b(), nullptr, false);
  EXPECT_EQ(calls.seen.size(), 1u);
}

TEST(RenderNotification, OneShotObserversAndNamesOutOfRange) {
  Calls calls;
  // The last argument makes X a one-shot observer: the first post calls it and drops it, so the
  // second finds nobody.
  add_observer(6, nullptr, &Calls::record, kX, true);
  // Name 12 is outside the accepted range. Adding, posting and removing are then all ignored
  // without an error.
  add_observer(12, nullptr, &Calls::record, kY, false);
  post_notification(6, nullptr, nullptr, false);
  post_notification(6, nullptr, nullptr, false);
  post_notification(12, nullptr, nullptr, false);
  remove_observer(12, nullptr, &Calls::record, kY);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"X:null"}));
}

// A callback may register, remove and post itself.
void reentrant(void *, void *info, void *data) {
  auto *count = static_cast<int *>(data);
  // Only the first call goes on. Without this check the nested post would call the function again
  // without end.
  if (++*count == 1) {
    add_observer(8, nullptr, &Calls::record, kY, false);
    post_notification(8, nullptr, data, false);
    // Y is removed before the outer post continues, so it hears the nested post alone and is
    // recorded once.
    remove_observer(8, nullptr, &Calls::record, kY);
  }
  (void)info;
}

TEST(RenderNotification, CallbacksMayAddRemoveAndPost) {
  Calls calls;
  int count = 0;
  add_observer(8, nullptr, &reentrant, kX, false);
  post_notification(8, nullptr, &count, false);
  remove_observer(8, nullptr, &reentrant, kX);
  // One call comes from the outer post and one from the nested post.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"Y:null"}));
}

std::atomic<bool> g_inside{false};
std::atomic<bool> g_release{false};
std::atomic<bool> g_returned{false};

// Reports that it is running, waits to be let go and then sleeps. The sleep leaves time for the
// removal to begin while the call is still in progress.
void slow(void *, void *, void *) {
  g_inside = true;
  while (!g_release) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  g_returned = true;
}

TEST(RenderNotification, RemovalWaitsForACallInProgress) {
  add_observer(9, nullptr, &slow, kX, false);
  std::thread poster([] { post_notification(9, nullptr, nullptr, false); });
  while (!g_inside) std::this_thread::yield();
  // The release must come before the removal, which waits for the callback to return. In the other
  // order both threads would wait for each other.
  g_release = true;
  remove_observer(9, nullptr, &slow, kX);
  // The flag is set as the last act of the callback, so finding it set shows that the removal did
  // not return early.
  EXPECT_TRUE(g_returned) << "the observer was freed while its callback ran";
  poster.join();
}

TEST(RenderNotification, ContextsPostCreationCommitAndDestruction) {
  Calls calls;
  // No filter is possible here, because the context does not exist until the next line.
  LVRenderNotificationAddObserver(kNotificationContextCreated, nullptr, &Calls::record, kX);
  Ref<Context> context = Ref<Context>::adopt(new Context);
  LVRenderNotificationRemoveObserver(kNotificationContextCreated, nullptr, &Calls::record, kX);
  LVRenderNotificationAddObserver(kNotificationContextDidCommit, context.get(), &Calls::record, kY);
  LVRenderNotificationAddObserver(kNotificationContextDestroyed, context.get(), &Calls::record, kZ);
  context->will_commit();
  context->did_commit(true);
  context->destroy();
  // A second destroy posts nothing, so Z is recorded only once.
  context->destroy();
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"X:object", "Y:object", "Z:object"}))
      << "observers filtered on a destroyed context are dropped with it";
  // The observer went away with the context, so this removal finds nothing and must do no harm.
  // The context's address serves just for the comparison.
  LVRenderNotificationRemoveObserver(kNotificationContextDidCommit, context.get(), &Calls::record, kY);
}

}  // namespace

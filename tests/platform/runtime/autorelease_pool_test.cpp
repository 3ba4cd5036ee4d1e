/*
 * Checks when autoreleased objects are destroyed, using objects that write a label to a log from
 * their destructor. Each test fills one or more pools, lets a scope end or calls drain, and
 * compares the log, so the order of labels is the order of destruction. The logs are declared
 * before the pools, because a pool that goes out of scope may still write to them.
 */
#include "platform/runtime/autorelease_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

namespace {

// Appends its label to a log when deallocated.
class Logged : public MRObject {
  MR_DECLARE_CLASS(Logged, MRObject)
 public:
  Logged(std::vector<std::string>* log, std::string label, Logged* autoreleaseOnDealloc = nullptr)
      : log_(log), label_(std::move(label)), onDealloc_(autoreleaseOnDealloc) {}
  ~Logged() override {
    log_->push_back(label_);
    // Passes on the reference this object was given, while the pool that is destroying it is still
    // draining.
    if (onDealloc_) onDealloc_->autorelease();
  }

 private:
  std::vector<std::string>* log_;
  std::string label_;
  Logged* onDealloc_;
};
MR_DEFINE_CLASS(Logged, MRObject)

TEST(MRAutoreleasePoolTest, ReleasesInReverseOrderOfAutorelease) {
  std::vector<std::string> log;
  {
    MRAutoreleasePool pool;
    (new Logged(&log, "a"))->autorelease();
    (new Logged(&log, "b"))->autorelease();
    (new Logged(&log, "c"))->autorelease();
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(MRAutoreleasePoolTest, NestedPoolsDrainTheirOwnObjectsOnly) {
  std::vector<std::string> log;
  {
    MRAutoreleasePool outer;
    (new Logged(&log, "outer1"))->autorelease();
    {
      MRAutoreleasePool inner;
      (new Logged(&log, "inner1"))->autorelease();
      (new Logged(&log, "inner2"))->autorelease();
    }
    // The inner pool has ended, and "outer1" is still alive because it was added before that pool
    // opened.
    EXPECT_EQ(log, (std::vector<std::string>{"inner2", "inner1"}));
    (new Logged(&log, "outer2"))->autorelease();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"inner2", "inner1", "outer2", "outer1"}));
}

TEST(MRAutoreleasePoolTest, ObjectAutoreleasedTwiceIsReleasedTwice) {
  std::vector<std::string> log;
  Logged* object = new Logged(&log, "x");
  {
    MRAutoreleasePool pool;
    object->retain();
    object->autorelease();
    object->autorelease();
    // Autorelease only postpones a release, so the count is still 2: one from new, one from
    // retain. The drain then takes both away and the object dies once.
    EXPECT_EQ(object->retainCount(), 2u);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"x"}));
}

TEST(MRAutoreleasePoolTest, AutoreleaseDuringDrainIsReleasedInTheSameDrain) {
  std::vector<std::string> log;
  // Other tests may leave objects pending on this thread outside any pool.
  const size_t pendingBefore = MRAutoreleasePool::pendingCount();
  {
    MRAutoreleasePool pool;
    // Not autoreleased here: its single reference goes to "first", whose destructor puts it in the
    // pool.
    Logged* late = new Logged(&log, "late");
    (new Logged(&log, "first", late))->autorelease();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
  EXPECT_EQ(MRAutoreleasePool::pendingCount(), pendingBefore);
}

TEST(MRAutoreleasePoolTest, DrainKeepsThePoolOpen) {
  std::vector<std::string> log;
  MRAutoreleasePool pool;
  (new Logged(&log, "a"))->autorelease();
  pool.drain();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  (new Logged(&log, "b"))->autorelease();
  // The second drain must not release "a" again, so the log grows by "b" alone.
  pool.drain();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

TEST(MRAutoreleasePoolTest, PoolsArePerThread) {
  std::vector<std::string> mainLog;
  std::vector<std::string> threadLog;
  MRAutoreleasePool pool;
  (new Logged(&mainLog, "main"))->autorelease();
  std::thread([&] {
    {
      MRAutoreleasePool threadPool;
      (new Logged(&threadLog, "thread"))->autorelease();
    }
    // Without a pool the reference is released when the thread ends.
    (new Logged(&threadLog, "orphan"))->autorelease();
  }).join();
  // Reading threadLog needs no lock, as join has returned and the thread's own cleanup is done by
  // then.
  EXPECT_EQ(threadLog, (std::vector<std::string>{"thread", "orphan"}));
  EXPECT_TRUE(mainLog.empty());
  pool.drain();
  EXPECT_EQ(mainLog, (std::vector<std::string>{"main"}));
}

}  // namespace

/*
 * Checks the base object's reference counting, the Ref smart pointer, identity and class tests,
 * copying, descriptions and exception formatting. Tracked adds to a counter owned by the test when
 * it is constructed and subtracts when it is destroyed, so the counting tests can see the moment
 * an object is freed. Manual retain and release are tested first, then the same counts as Ref
 * handles them.
 */
#include "platform/runtime/object.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/ref.h"

namespace {

// Counts how many instances are alive.
class Tracked : public MRObject {
  MR_DECLARE_CLASS(Tracked, MRObject)
 public:
  // With a null pointer the object counts nothing, which is what tests use when they do not care
  // about lifetime.
  explicit Tracked(int* alive = nullptr) : alive_(alive) {
    if (alive_) ++*alive_;
  }
  ~Tracked() override {
    if (alive_) --*alive_;
  }

 private:
  // Belongs to the test, and must outlive the object because the destructor writes through it.
  int* alive_;
};
MR_DEFINE_CLASS(Tracked, MRObject)

class TrackedChild : public Tracked {
  MR_DECLARE_CLASS(TrackedChild, Tracked)
 public:
  using Tracked::Tracked;
};
MR_DEFINE_CLASS(TrackedChild, Tracked)

TEST(MRObjectTest, CountStartsAtOneAndDeallocatesAtZero) {
  int alive = 0;
  Tracked* t = new Tracked(&alive);
  EXPECT_EQ(t->retainCount(), 1u);
  // retain returns its receiver, so calls can be chained.
  EXPECT_EQ(t->retain(), t);
  EXPECT_EQ(t->retainCount(), 2u);
  t->release();
  EXPECT_EQ(alive, 1);
  t->release();
  EXPECT_EQ(alive, 0);
}

TEST(MRObjectTest, RefRetainsAdoptsCopiesAndMoves) {
  int alive = 0;
  {
    Ref<Tracked> a = MRMake<Tracked>(&alive);
    EXPECT_EQ(a->retainCount(), 1u);
    Ref<Tracked> b = a;  // copy retains
    EXPECT_EQ(a->retainCount(), 2u);
    Ref<Tracked> c = std::move(b);  // move steals
    // A moved-from Ref is empty, which is why the count stays at 2.
    EXPECT_FALSE(b);
    EXPECT_EQ(a->retainCount(), 2u);
    Ref<MRObject> base = c;  // derived to base
    EXPECT_EQ(a->retainCount(), 3u);
    Ref<Tracked> d(a.get());  // a plain pointer is retained
    EXPECT_EQ(a->retainCount(), 4u);
    // leak hands over the pointer without releasing it, and adopt takes it back without retaining.
    // The count stays at 4 across both; wrapping raw in a plain Ref would add a reference that
    // nobody releases.
    Tracked* raw = d.leak();
    EXPECT_EQ(a->retainCount(), 4u);
    Ref<Tracked> e = Ref<Tracked>::adopt(raw);
    EXPECT_EQ(a->retainCount(), 4u);
    EXPECT_TRUE(e == a);
  }
  EXPECT_EQ(alive, 0);
}

TEST(MRObjectTest, ConcurrentRetainReleaseKeepsTheCount) {
  int alive = 0;
  Ref<Tracked> t = MRMake<Tracked>(&alive);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) {
        // The Ref outside holds one reference throughout, so these releases cannot bring the count
        // to zero.
        t->retain();
        t->release();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(t->retainCount(), 1u);
  // Drops the last reference, and the destructor runs before the next line.
  t = nullptr;
  EXPECT_EQ(alive, 0);
}

TEST(MRObjectTest, IdentityEqualityHashAndKind) {
  Ref<Tracked> a = MRMake<Tracked>();
  Ref<TrackedChild> b = MRMake<TrackedChild>();
  EXPECT_TRUE(a->isEqual(a.get()));
  EXPECT_FALSE(a->isEqual(b.get()));
  EXPECT_FALSE(a->isEqual(nullptr));
  // The default hash is the object's address, in keeping with equality by identity.
  EXPECT_EQ(a->hash(), reinterpret_cast<uintptr_t>(a.get()));
  EXPECT_TRUE(b->isKindOfClass(Tracked::classRecord()));
  EXPECT_TRUE(b->isKindOfClass(MRObject::classRecord()));
  EXPECT_FALSE(a->isKindOfClass(TrackedChild::classRecord()));
  EXPECT_TRUE(b->isMemberOfClass(TrackedChild::classRecord()));
  EXPECT_FALSE(b->isMemberOfClass(Tracked::classRecord()));
  EXPECT_FALSE(b->isKindOfClass(nullptr));
}

TEST(MRObjectTest, CopyRaisesForClassesWithoutCopying) {
  Ref<Tracked> a = MRMake<Tracked>();
  try {
    (void)a->copy();
    FAIL() << "copy did not raise";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "MRInvalidArgumentException");
    // copy fails on the missing copyWithZone:, so that is the selector the message names.
    EXPECT_NE(std::string(e.reason()).find("-[Tracked copyWithZone:]"), std::string::npos) << e.reason();
  }
  EXPECT_THROW((void)a->mutableCopy(), MRException);
}

}  // namespace

#include "platform/razador/string.h"

namespace {

TEST(MRObjectTest, DefaultDescriptionNamesClassAndAddress) {
  Ref<Tracked> a = MRMake<Tracked>();
  char expected[64];
  // Formatted with %p at run time, because the address and its spelling vary.
  std::snprintf(expected, sizeof expected, "<Tracked: %p>", static_cast<void*>(a.get()));
  EXPECT_STREQ(a->description()->UTF8String(), expected);
}

TEST(MRObjectTest, ExceptionFormatsObjectsByDescription) {
  Ref<MRString> key = MRString::stringWithUTF8String("radius");
  try {
    // %@ inserts the object's description, here the string's own text, and can be mixed with
    // ordinary printf items.
    MRException::raise("MRTestException", "bad key %@ (%d)", key.get(), 7);
    FAIL() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "MRTestException");
    EXPECT_STREQ(e.reason(), "bad key radius (7)");
    EXPECT_STREQ(e.what(), "bad key radius (7)");
    EXPECT_EQ(e.userInfo(), nullptr);
    EXPECT_STREQ(e.description()->UTF8String(), "MRTestException: bad key radius (7)");
  }
  try {
    // A null object for %@ prints as (null). The user info is passed separately and comes back as
    // the same pointer.
    MRException::raiseWithUserInfo(MRGenericException, key.get(), "null %@", static_cast<MRObject*>(nullptr));
    FAIL() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.reason(), "null (null)");
    EXPECT_EQ(e.userInfo(), key.get());
  }
}

}  // namespace

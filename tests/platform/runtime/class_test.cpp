/*
 * Tests the runtime class records behind MR_DECLARE_CLASS and MR_DEFINE_CLASS. A record is built
 * on the first call of classRecord, and from then on the class can be found by name, walked
 * through its superclasses and metaclass, and asked for instances. Tests that look a class up by
 * name therefore call classRecord first, and one test depends on a class whose record is not
 * requested.
 */
#include "platform/runtime/class.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/razador/string.h"
#include "platform/runtime/object.h"

namespace {

class Shape : public MRObject {
  MR_DECLARE_CLASS(Shape, MRObject)
};
MR_DEFINE_CLASS(Shape, MRObject)

class Circle : public Shape {
  MR_DECLARE_CLASS(Circle, Shape)
 public:
  double radius = 1;
};
MR_DEFINE_CLASS(Circle, Shape)

// Not constructible by name: its only constructor takes an argument.
class Fixed : public MRObject {
  MR_DECLARE_CLASS(Fixed, MRObject)
 public:
  explicit Fixed(int v) : value(v) {}
  int value;
};
MR_DEFINE_CLASS(Fixed, MRObject)

class NeverUsed : public MRObject {
  MR_DECLARE_CLASS(NeverUsed, MRObject)
};
MR_DEFINE_CLASS(NeverUsed, MRObject)

TEST(MRClassTest, SuperclassChainAndNames) {
  MRClass* circle = Circle::classRecord();
  ASSERT_NE(circle, nullptr);
  EXPECT_STREQ(circle->name(), "Circle");
  EXPECT_EQ(circle->superclass(), Shape::classRecord());
  EXPECT_EQ(circle->superclass()->superclass(), MRObject::classRecord());
  EXPECT_EQ(MRObject::classRecord()->superclass(), nullptr);
  EXPECT_TRUE(circle->isSubclassOfClass(circle));
  EXPECT_TRUE(circle->isSubclassOfClass(Shape::classRecord()));
  EXPECT_TRUE(circle->isSubclassOfClass(MRObject::classRecord()));
  EXPECT_FALSE(Shape::classRecord()->isSubclassOfClass(circle));
  // The root's superclass is null, so a walk up the chain must stop there and not take a null
  // argument for a match.
  EXPECT_FALSE(circle->isSubclassOfClass(nullptr));
  EXPECT_STREQ(MRStringFromClass(circle), "Circle");
  EXPECT_EQ(MRStringFromClass(nullptr), nullptr);
}

TEST(MRClassTest, LookupByNameAfterFirstUse) {
  // Looking up a name does not build the class. Calling NeverUsed::classRecord() anywhere in this
  // program could make this check fail.
  EXPECT_EQ(MRClassFromString("NeverUsed"), nullptr);
  MRClass* cls = Circle::classRecord();
  EXPECT_EQ(MRClassFromString("Circle"), cls);
  EXPECT_EQ(MRClassFromString("MRObject"), MRObject::classRecord());
  EXPECT_EQ(MRClassFromString("NoSuchClass"), nullptr);
  EXPECT_EQ(MRClassFromString(nullptr), nullptr);
}

TEST(MRClassTest, InstancesKnowTheirClass) {
  Ref<Circle> c = MRMake<Circle>();
  EXPECT_EQ(c->isa(), Circle::classRecord());
  Ref<MRObject> base = c;
  // The class comes from the object and not from the static type of the reference, so a Ref to the
  // base still reports Circle.
  EXPECT_EQ(base->isa(), Circle::classRecord());
}

TEST(MRClassTest, CreateInstanceByName) {
  Circle::classRecord();  // registers the class
  MRClass* cls = MRClassFromString("Circle");
  ASSERT_NE(cls, nullptr);
  Ref<MRObject> made = cls->createInstance();
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->isMemberOfClass(Circle::classRecord()));
  EXPECT_EQ(static_cast<Circle*>(made.get())->radius, 1);
  // The new instance arrives with one reference, held by "made", so the caller has nothing extra
  // to release.
  EXPECT_EQ(made->retainCount(), 1u);
  EXPECT_FALSE(Fixed::classRecord()->canCreateInstances());
  // Asking for an instance anyway gives an empty reference and no exception.
  EXPECT_FALSE(Fixed::classRecord()->createInstance());
}

TEST(MRClassTest, MetaclassesFollowTheClassChain) {
  MRClass* circle = Circle::classRecord();
  MRClass* meta = circle->metaclass();
  ASSERT_NE(meta, circle);
  EXPECT_TRUE(meta->isMetaclass());
  EXPECT_FALSE(circle->isMetaclass());
  EXPECT_EQ(circle->isa(), meta);
  // Metaclasses form a chain parallel to the classes: Circle's metaclass inherits from Shape's.
  EXPECT_EQ(meta->superclass(), Shape::classRecord()->metaclass());
  // The root metaclass inherits from the root class.
  EXPECT_EQ(MRObject::classRecord()->metaclass()->superclass(), MRObject::classRecord());
  // A class record is an object: it is a kind of MRObject.
  EXPECT_TRUE(circle->isKindOfClass(MRObject::classRecord()));
}

TEST(MRClassTest, RecordsDescribeThemselvesByNameAndCopyAsThemselves) {
  MRClass* circle = Circle::classRecord();
  EXPECT_STREQ(circle->description()->UTF8String(), "Circle");
  Ref<MRObject> copy = circle->copy();
  // Copying returns the same record, so comparing classes by pointer keeps working after a copy.
  EXPECT_EQ(copy.get(), circle);
}

class Concurrent : public MRObject {
  MR_DECLARE_CLASS(Concurrent, MRObject)
};
std::atomic<int> gConcurrentBuilds{0};
// The function passed here runs while the record is being built, so the counter shows how many
// times that happened.
MR_DEFINE_CLASS(Concurrent, MRObject, [](MRClass*) { ++gConcurrentBuilds; })

TEST(MRClassTest, ConcurrentFirstUseBuildsOnce) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element and the vector does not
  // reallocate under them.
  std::vector<MRClass*> seen(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { seen[i] = Concurrent::classRecord(); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(gConcurrentBuilds.load(), 1);
  for (MRClass* c : seen) EXPECT_EQ(c, seen[0]);
}

}  // namespace

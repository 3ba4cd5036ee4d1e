/*
 * Exercises the reference-counted objects under the engine: type records, allocation, retain and
 * release, parking, weak references and the default hash. Small test classes have hooks that
 * append to a shared list of events, so the order of finalisers and weak callbacks can be compared
 * as text. Tests that read the list clear it first, and they compare instance and weak counts with
 * a starting value, because type records and globals are shared between tests. The last test
 * repeats the hash by hand with the MD5 helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "image/engine/md5.h"
#include "image/engine/object.h"

namespace {

// Test classes with recording hooks.
std::vector<std::string> g_events;

// Derives from the object header, so the header comes first in memory and the engine can handle a
// Parent through a header pointer.
struct Parent : fe_object_struct {
  uint32_t a;
};
struct Child : Parent {
  uint32_t b;
};

// Finalisers here just record that they ran; the object's memory is not theirs to free.
void parent_finalize(fe_object_struct *) { g_events.push_back("parent finalize"); }
void child_finalize(fe_object_struct *) { g_events.push_back("child finalize"); }

// The instance size is 0, which marks a class whose instances are made with fe_new_with_size. The
// 8 is the number of bytes reserved in front of an instance.
const fe_class_struct kParentClass = {"test-parent", sizeof(fe_class_struct), 0, parent_finalize,
                                      nullptr, nullptr, nullptr, 8, nullptr};
// Reserves 16 bytes of its own. Together with the parent's 8 an instance has 24 bytes in front of
// it.
const fe_class_struct kChildClass = {"test-child", sizeof(fe_class_struct), sizeof(Child),
                                     child_finalize, nullptr, nullptr, nullptr, 16, nullptr};

// Each line defines a function that returns the type. The child's passes parent_type_id(), which
// links the two types, so both finalisers run for a child.
FE_DEFINE_TYPE_ID(parent_type_id, kParentClass, fe_object_type_id())
FE_DEFINE_TYPE_ID(child_type_id, kChildClass, parent_type_id())

// A class whose last-unref hook parks the object the first time.
fe_object_struct *g_parked;
uint32_t g_count_in_hook;
int g_hook_calls;
// Records what it sees and leaves the object alone, so the object stays allocated and can be taken
// back or released again.
void parking_unref(fe_object_struct *object) {
  g_hook_calls++;
  g_count_in_hook = fe_retain_count(object);
  g_parked = object;
}
// Borrows parent_finalize, so its end is logged as "parent finalize" although the class is not
// derived from the parent class.
const fe_class_struct kParkingClass = {"test-parking", sizeof(fe_class_struct), sizeof(fe_object_struct),
                                       parent_finalize, parking_unref, nullptr, nullptr, 0, nullptr};
FE_DEFINE_TYPE_ID(parking_type_id, kParkingClass, fe_object_type_id())

TEST(EngineObject, TypeRecords) {
  fe_type_struct *type = child_type_id();
  EXPECT_EQ(type->marker, 0xFEFEFEFEu);
  // The type points at the class record instead of copying it, so a class record must live as long
  // as its type.
  EXPECT_EQ(type->klass, &kChildClass);
  EXPECT_EQ(type->parent, parent_type_id());
  EXPECT_EQ(type->parent->parent, fe_object_type_id());
  // The chain of parents ends at the root type, whose parent is null.
  EXPECT_EQ(fe_object_type_id()->parent, nullptr);
  EXPECT_STREQ(fe_object_type_id()->klass->name, "fe-object");
  // A second registration of one class record gives the same type record.
  EXPECT_EQ(fe_new_type(&kChildClass, nullptr), type);
  EXPECT_EQ(child_type_id(), type);
}

TEST(EngineObject, TypeIdsAgreeAcrossThreads) {
  // Static, because the registered type keeps pointing at this record after the test has returned.
  static const fe_class_struct kRaceClass = {"test-race", sizeof(fe_class_struct), 16, nullptr,
                                             nullptr, nullptr, nullptr, 0, nullptr};
  // Each thread writes to its own slot, and the slots are read only after the joins, so the vector
  // needs no lock.
  std::vector<fe_type_struct *> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&seen, i] { seen[i] = fe_new_type(&kRaceClass, fe_object_type_id()); });
  for (auto &t : threads) t.join();
  for (auto *t : seen) EXPECT_EQ(t, seen[0]);
}

TEST(EngineObject, AllocationReservesAndFinalisationOrder) {
  g_events.clear();
  fe_type_struct *type = child_type_id();
  uint32_t live = fe_instance_count(type);
  auto *child = static_cast<Child *>(fe_new(type));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->type, type);
  EXPECT_EQ(fe_retain_count(child), 1u);
  EXPECT_EQ(child->a, 0u);
  EXPECT_EQ(child->b, 0u);
  // The child's 16 bytes and the parent's 8 add up to 24.
  EXPECT_EQ(fe_type_reserve(type), 24u);
  EXPECT_EQ(fe_instance_count(type), live + 1);
  // The reserved bytes in front of the header are zero-filled and ours to use.
  auto *front = reinterpret_cast<unsigned char *>(child) - 24;
  for (int i = 0; i < 24; i++) EXPECT_EQ(front[i], 0);
  EXPECT_TRUE(fe_is_a(child, parent_type_id()));
  EXPECT_TRUE(fe_is_a(child, fe_object_type_id()));
  // The parking type shares the root but is not among the child's ancestors.
  EXPECT_FALSE(fe_is_a(child, parking_type_id()));

  EXPECT_EQ(fe_retain(child), child);
  EXPECT_EQ(fe_retain_count(child), 2u);
  fe_release(child);
  // The first release just takes the count from 2 to 1, so no finaliser may have run yet.
  EXPECT_TRUE(g_events.empty());
  fe_release(child);
  // The most derived class ends first, so its finaliser can still rely on what the parent set up.
  EXPECT_EQ(g_events, (std::vector<std::string>{"child finalize", "parent finalize"}));
  EXPECT_EQ(fe_instance_count(type), live);
}

TEST(EngineObject, VariableSizeInstances) {
  fe_type_struct *type = parent_type_id();
  // The size includes the header, which is why the fill below covers 4096 bytes less the header.
  auto *object = static_cast<Parent *>(fe_new_with_size(type, 4096));
  ASSERT_NE(object, nullptr);
  // Starts behind the header, so the type and count survive for the release, and runs to the last
  // byte to show that the whole size can be written.
  std::memset(reinterpret_cast<char *>(object) + sizeof(fe_object_struct), 0x5A,
              4096 - sizeof(fe_object_struct));
  g_events.clear();
  fe_release(object);
  EXPECT_EQ(g_events, (std::vector<std::string>{"parent finalize"}));
}

// Each call takes null and does nothing, so callers need no check of their own.
TEST(EngineObject, NullIsIgnored) {
  EXPECT_EQ(fe_retain(static_cast<fe_object_struct *>(nullptr)), nullptr);
  fe_release(nullptr);
  EXPECT_EQ(fe_resurrect(nullptr), nullptr);
  EXPECT_EQ(fe_retain_weak(nullptr, nullptr, nullptr), nullptr);
  fe_release_weak(nullptr, nullptr, nullptr);
  EXPECT_FALSE(fe_is_a(nullptr, fe_object_type_id()));
}

TEST(EngineObject, LastUnrefParksThenFinalises) {
  g_events.clear();
  g_hook_calls = 0;
  fe_object_struct *object = fe_new(parking_type_id());
  fe_release(object);
  EXPECT_EQ(g_hook_calls, 1);
  // The top bit marks a parked object and the low bits still count one reference: 0x80000000 + 1.
  EXPECT_EQ(g_count_in_hook, 0x80000001u);
  EXPECT_EQ(g_parked, object);
  EXPECT_TRUE(g_events.empty());

  // Taken back into use, it is an ordinary object and parks again at zero.
  fe_resurrect(object);
  // Resurrecting clears the mark and leaves the count at 1, so the caller now holds an ordinary
  // reference.
  EXPECT_EQ(fe_retain_count(object), 1u);
  fe_release(object);
  EXPECT_EQ(g_hook_calls, 2);
  EXPECT_EQ(fe_retain_count(object), 0x80000001u);

  // Released while parked, it is finalised without another hook call.
  fe_release(object);
  // The mark is already set, so this release skips the hook and goes on to the finaliser.
  EXPECT_EQ(g_hook_calls, 2);
  EXPECT_EQ(g_events, (std::vector<std::string>{"parent finalize"}));
}

TEST(EngineObject, ResurrectKeepsTheCount) {
  fe_object_struct *object = fe_new(child_type_id());
  // The count is written by hand to pair the parked mark with 3 references; removing the mark must
  // leave those 3.
  object->count = 0x80000003u;
  fe_resurrect(object);
  EXPECT_EQ(fe_retain_count(object), 3u);
  // Only one release follows, so the count is put back to 1; at 3 the object would leak.
  object->count = 1;
  fe_release(object);
}

// Weak references.
std::vector<std::pair<fe_object_struct *, fe_object_struct *>> g_weak_calls;
uint32_t g_data_count_in_callback;
// Reads the data object's count while the callback runs, which shows whether the engine is holding
// it at that moment. The data may be null.
void weak_a(fe_object_struct *data, fe_object_struct *object) {
  g_events.push_back("weak a");
  g_weak_calls.emplace_back(data, object);
  if (data != nullptr) g_data_count_in_callback = fe_retain_count(data);
}
void weak_b(fe_object_struct *data, fe_object_struct *object) {
  g_events.push_back("weak b");
  g_weak_calls.emplace_back(data, object);
}

TEST(EngineObject, WeakCallbacksRunNewestFirstBeforeFinalize) {
  g_events.clear();
  g_weak_calls.clear();
  fe_type_struct *type = child_type_id();
  // The type counts the weak references on its instances, so the test checks the change, not the
  // total.
  uint32_t weak_before = type->weak_count;
  fe_object_struct *object = fe_new(type);
  fe_object_struct *data = fe_new(parent_type_id());
  EXPECT_EQ(fe_retain_weak(object, weak_a, data), object);
  fe_retain_weak(object, weak_b, nullptr);
  EXPECT_EQ(type->weak_count, weak_before + 2);
  EXPECT_EQ(fe_retain_count(data), 1u);  // registration does not retain

  fe_release(object);
  // weak_b was registered last and runs first. Both callbacks come ahead of the finalisers, so the
  // object is still intact when they see it.
  EXPECT_EQ(g_events, (std::vector<std::string>{"weak b", "weak a", "child finalize", "parent finalize"}));
  ASSERT_EQ(g_weak_calls.size(), 2u);
  EXPECT_EQ(g_weak_calls[0].second, object);
  EXPECT_EQ(g_weak_calls[1].first, data);
  // One reference is the test's and the second is the engine's for the length of the callback;
  // afterwards the count is 1 again.
  EXPECT_EQ(g_data_count_in_callback, 2u);  // retained around its callback
  EXPECT_EQ(fe_retain_count(data), 1u);
  EXPECT_EQ(type->weak_count, weak_before);
  fe_release(data);
}

TEST(EngineObject, ReleaseWeakMatchesCallbackAndData) {
  g_events.clear();
  fe_type_struct *type = child_type_id();
  uint32_t weak_before = type->weak_count;
  fe_object_struct *object = fe_new(type);
  fe_object_struct *data = fe_new(parent_type_id());
  // Dropping a reference that was never made changes nothing.
  fe_release_weak(object, weak_a, data);
  fe_retain_weak(object, weak_a, data);
  // A weak reference is identified by callback and data together. Matching one of the two must
  // leave the registration in place.
  fe_release_weak(object, weak_a, nullptr);  // other data: nothing removed
  fe_release_weak(object, weak_b, data);     // other callback: nothing removed
  EXPECT_EQ(type->weak_count, weak_before + 1);
  fe_release_weak(object, weak_a, data);
  EXPECT_EQ(type->weak_count, weak_before);
  fe_release(object);
  EXPECT_EQ(g_events, (std::vector<std::string>{"child finalize", "parent finalize"}));
  fe_release(data);
}

// A weak callback may register and drop other weak references.
fe_object_struct *g_other;
int g_reentrant_calls;
const void *g_reentrant_object;
bool g_reentrant_registered;
// Registers and drops a weak reference on g_other from inside a callback. If the engine still held
// a non-recursive lock here, the call would hang. g_other has to be set beforehand.
void weak_reentrant(fe_object_struct *, fe_object_struct *object) {
  ++g_reentrant_calls;
  g_reentrant_object = object;
  g_reentrant_registered = fe_retain_weak(g_other, weak_b, nullptr) == g_other;
  fe_release_weak(g_other, weak_b, nullptr);
}

TEST(EngineObject, WeakCallbacksRunWithoutTheLock) {
  g_events.clear();
  fe_type_struct *type = child_type_id();
  const uint32_t weak_before = type->weak_count;
  fe_object_struct *object = fe_new(type);
  g_other = fe_new(type);
  fe_retain_weak(object, weak_reentrant, nullptr);
  fe_release(object);
  EXPECT_EQ(g_reentrant_calls, 1);
  // Just the address is compared; the object has already been finalised.
  EXPECT_EQ(g_reentrant_object, object);
  EXPECT_TRUE(g_reentrant_registered);
  // Both the reference on the finalised object and the one made and
  // dropped inside its callback are gone, so the other object's end runs
  // no callback.
  EXPECT_EQ(type->weak_count, weak_before);
  fe_release(g_other);
  // Two objects end one after the other, each with two finalisers. No "weak b" appears, since that
  // reference was dropped again inside the callback.
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"child finalize", "parent finalize", "child finalize", "parent finalize"}));
}

TEST(EngineObject, DefaultHashDigestsTheInstanceWords) {
  // A 72-byte instance: one full block of 16 words, then 2 words padded with zeros.
  struct Big : fe_object_struct {
    uint32_t words[14];
  };
  static const fe_class_struct kBigClass = {"test-big", sizeof(fe_class_struct), sizeof(Big), nullptr,
                                            nullptr, nullptr, nullptr, 0, nullptr};
  static_assert(sizeof(Big) == 72);
  auto *big = static_cast<Big *>(fe_new(fe_new_type(&kBigClass, fe_object_type_id())));
  for (int i = 0; i < 14; i++) big->words[i] = 1000 + i;

  // MD5 keeps a state of 4 words and consumes blocks of 16 words, or 64 bytes.
  uint32_t expected[4], block[16];
  fe_md5_init(expected);
  // The copy begins at the header, so the reference count is part of the digest. The object must
  // not be retained or released between this copy and fe_object_hash.
  std::memcpy(block, big, 64);
  fe_md5_transform(expected, block);
  // Cleared before the copy, so the rest of the block is zero. The 8 bytes left over are words[12]
  // and words[13], holding 1012 and 1013. Unlike a complete MD5, no length is appended.
  std::memset(block, 0, sizeof block);
  std::memcpy(block, reinterpret_cast<char *>(big) + 64, 8);
  fe_md5_transform(expected, block);

  uint32_t digest[4];
  fe_object_hash(big, digest);
  for (int i = 0; i < 4; i++) EXPECT_EQ(digest[i], expected[i]);
  fe_release(big);

  // A variable-size instance keeps the initial state.
  fe_object_struct *variable = fe_new_with_size(parent_type_id(), 64);
  fe_object_hash(variable, digest);
  fe_md5_init(expected);
  for (int i = 0; i < 4; i++) EXPECT_EQ(digest[i], expected[i]);
  fe_release(variable);
}

}  // namespace

#include <gtest/gtest.h>

#include "tests/platform/mach/mach_test_support.h"

using namespace mach_test;

namespace {

TEST(PortRights, AllocateGivesAReceiveRightAndMakeSendAddsASendRightUnderTheSameName) {
  mach_port_t port = new_port(false);
  ASSERT_NE(port, MACH_PORT_NULL);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE);
  EXPECT_EQ(mach_port_insert_right(mach_task_self(), port, port, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE | MACH_PORT_TYPE_SEND);
  // The send right goes with one deallocation; the receive right stays.
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), port), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), port), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), 0u);
}

TEST(PortRights, NamesAreDistinctAndNeverNullOrDead) {
  mach_port_t a = new_port(), b = new_port();
  EXPECT_NE(a, b);
  for (mach_port_t p : {a, b}) {
    EXPECT_NE(p, MACH_PORT_NULL);
    EXPECT_NE(p, MACH_PORT_DEAD);
  }
  destroy(a);
  destroy(b);
}

TEST(PortRights, ReferenceCountsAreChecked) {
  mach_port_t port = new_port();
  mach_port_t task = mach_task_self();
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_SEND, 2), KERN_SUCCESS);  // 3 now
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_SEND, -4), KERN_INVALID_VALUE);
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_SEND, -3), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE);
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_SEND, 1), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_RECEIVE, -2), KERN_INVALID_VALUE);
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_PORT_SET, -1), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_deallocate(task, 0x7fff0000), KERN_INVALID_NAME);
  destroy(port);
}

TEST(PortRights, AnotherTaskArgumentIsAnInvalidDestination) {
  mach_port_t name;
  EXPECT_EQ(mach_port_allocate(0x12345, MACH_PORT_RIGHT_RECEIVE, &name), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_DEAD_NAME, &name), KERN_INVALID_VALUE);
}

TEST(PortRights, DestroyingTheReceiveRightLeavesADeadNameForTheSendRights) {
  mach_port_t port = new_port();
  mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_SEND, 1);  // two send references
  EXPECT_EQ(mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_DEAD_NAME);
  EXPECT_EQ(send_simple(port, 1), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), port), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_DEAD_NAME);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), port), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), 0u);
}

TEST(PortRights, QueueLimitsAreReadAndWritten) {
  mach_port_t port = new_port();
  mach_port_limits_t limits{};
  mach_msg_type_number_t count = MACH_PORT_LIMITS_INFO_COUNT;
  ASSERT_EQ(mach_port_get_attributes(mach_task_self(), port, MACH_PORT_LIMITS_INFO,
                                     reinterpret_cast<mach_port_info_t>(&limits), &count),
            KERN_SUCCESS);
  EXPECT_EQ(limits.qlimit, MACH_PORT_QLIMIT_DEFAULT);
  limits.qlimit = 3;
  EXPECT_EQ(mach_port_set_attributes(mach_task_self(), port, MACH_PORT_LIMITS_INFO,
                                     reinterpret_cast<mach_port_info_t>(&limits), MACH_PORT_LIMITS_INFO_COUNT),
            KERN_SUCCESS);
  limits = {};
  mach_port_get_attributes(mach_task_self(), port, MACH_PORT_LIMITS_INFO, reinterpret_cast<mach_port_info_t>(&limits),
                           &count);
  EXPECT_EQ(limits.qlimit, 3u);
  limits.qlimit = MACH_PORT_QLIMIT_MAX + 1;
  EXPECT_EQ(mach_port_set_attributes(mach_task_self(), port, MACH_PORT_LIMITS_INFO,
                                     reinterpret_cast<mach_port_info_t>(&limits), MACH_PORT_LIMITS_INFO_COUNT),
            KERN_INVALID_VALUE);
  destroy(port);
}

TEST(PortRights, MembersMoveBetweenSetsAndOut) {
  mach_port_t set_a, set_b, port = new_port();
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_PORT_SET, &set_a), KERN_SUCCESS);
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_PORT_SET, &set_b), KERN_SUCCESS);
  EXPECT_EQ(type_of(set_a), MACH_PORT_TYPE_PORT_SET);
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, MACH_PORT_NULL), KERN_NOT_IN_SET);
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, set_a), KERN_SUCCESS);
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, set_b), KERN_SUCCESS);
  EXPECT_EQ(mach_port_move_member(mach_task_self(), set_a, set_b), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, port), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, MACH_PORT_NULL), KERN_SUCCESS);
  // Destroying a set leaves its members alone.
  mach_port_move_member(mach_task_self(), port, set_a);
  EXPECT_EQ(mach_port_mod_refs(mach_task_self(), set_a, MACH_PORT_RIGHT_PORT_SET, -1), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE | MACH_PORT_TYPE_SEND);
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, MACH_PORT_NULL), KERN_NOT_IN_SET);
  destroy(set_b);
  destroy(port);
}

}  // namespace

/*
 * Pins down the rules for port names: which rights a name holds, how references are counted, which
 * error wins when several arguments are bad, and how queue limits and set membership behave. Each
 * test acts on names in the current task and reads the outcome from return codes, often confirmed
 * through type_of, which gives 0 once a name is gone. Many checks depend on the state left by the
 * call before them, so their order within a test has to stay.
 */
#include <gtest/gtest.h>

#include "tests/platform/mach/mach_test_support.h"

using namespace mach_test;

namespace {

TEST(PortRights, AllocateGivesAReceiveRightAndMakeSendAddsASendRightUnderTheSameName) {
  mach_port_t port = new_port(false);
  ASSERT_NE(port, MACH_PORT_NULL);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE);
  // The first `port` is the name to use and the second the right to make from; the send right
  // joins the receive right under one name.
  EXPECT_EQ(mach_port_insert_right(mach_task_self(), port, port, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE | MACH_PORT_TYPE_SEND);
  // The send right goes with one deallocation; the receive right stays.
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), port), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE);
  // Deallocation drops send, send-once and dead-name references. Only a receive right is left, so
  // there is nothing for it to take.
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), port), KERN_INVALID_RIGHT);
  // A receive right is given up through mod_refs, and as it was the last right here, the name goes
  // too.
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
  // new_port() gives one send reference, so 1 + 2 = 3.
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_SEND, 2), KERN_SUCCESS);  // 3 now
  // 3 - 4 would fall below zero. The refused call changes nothing, which the next line shows by
  // removing exactly 3.
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_SEND, -4), KERN_INVALID_VALUE);
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_SEND, -3), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE);
  // With the send right gone, a positive delta cannot bring it back: mod_refs counts references on
  // a right that exists and does not create one.
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_SEND, 1), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_RECEIVE, -2), KERN_INVALID_VALUE);
  EXPECT_EQ(mach_port_mod_refs(task, port, MACH_PORT_RIGHT_PORT_SET, -1), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_deallocate(task, 0x7fff0000), KERN_INVALID_NAME);
  destroy(port);
}

TEST(PortRights, AnotherTaskArgumentIsAnInvalidDestination) {
  mach_port_t name;
  // The first argument is not this task's port, and the error is the one a message to a bad
  // destination would give.
  EXPECT_EQ(mach_port_allocate(0x12345, MACH_PORT_RIGHT_RECEIVE, &name), MACH_SEND_INVALID_DEST);
  // Dead names come about when a port dies; they cannot be allocated.
  EXPECT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_DEAD_NAME, &name), KERN_INVALID_VALUE);
}

// The calls on a task's names check the task first, then their other
// arguments, then the name.
TEST(PortRights, CallsCheckTheTaskThenTheirArgumentsThenTheName) {
  // The calls below pass several bad arguments at once and repair them one by one, so each error
  // code shows which check ran first.
  const mach_port_t task = mach_task_self(), other = 0x12345, unknown = 0x7fff0000;
  mach_port_type_t type = 0;
  // Three steps: wrong task, then a null output pointer, then only the unknown name left to
  // complain about.
  EXPECT_EQ(mach_port_type(other, unknown, nullptr), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(mach_port_type(task, unknown, nullptr), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(mach_port_type(task, unknown, &type), KERN_INVALID_NAME);
  EXPECT_EQ(mach_port_insert_right(other, unknown, unknown + 1, MACH_MSG_TYPE_MAKE_SEND), MACH_SEND_INVALID_DEST);
  // Name and right must be equal for MAKE_SEND. `unknown` and `unknown + 1` differ, and that is
  // reported before either is looked up.
  EXPECT_EQ(mach_port_insert_right(task, unknown, unknown + 1, MACH_MSG_TYPE_MAKE_SEND), KERN_INVALID_VALUE);
  EXPECT_EQ(mach_port_insert_right(task, unknown, unknown, MACH_MSG_TYPE_MAKE_SEND), KERN_INVALID_NAME);
  EXPECT_EQ(mach_port_request_notification(other, unknown, MACH_NOTIFY_DEAD_NAME + 1, 0, MACH_PORT_NULL,
                                           MACH_MSG_TYPE_MAKE_SEND_ONCE, nullptr),
            MACH_SEND_INVALID_DEST);
  EXPECT_EQ(mach_port_request_notification(task, unknown, MACH_NOTIFY_DEAD_NAME + 1, 0, MACH_PORT_NULL,
                                           MACH_MSG_TYPE_MAKE_SEND_ONCE, nullptr),
            KERN_INVALID_VALUE);
  // With the id valid, the unknown name is reported even though the notify port and the output
  // pointer are null.
  EXPECT_EQ(mach_port_request_notification(task, unknown, MACH_NOTIFY_DEAD_NAME, 0, MACH_PORT_NULL,
                                           MACH_MSG_TYPE_MAKE_SEND_ONCE, nullptr),
            KERN_INVALID_NAME);
  mach_port_limits_t limits{};
  auto *info = reinterpret_cast<mach_port_info_t>(&limits);
  // A count of 0 says the buffer has no room for the limits, so `short_count` fails as an argument
  // while `count` passes.
  mach_msg_type_number_t count = MACH_PORT_LIMITS_INFO_COUNT, short_count = 0;
  EXPECT_EQ(mach_port_get_attributes(other, unknown, MACH_PORT_LIMITS_INFO + 1, nullptr, nullptr),
            MACH_SEND_INVALID_DEST);
  // The flavor is checked ahead of the pointers: both are null here and the result is still
  // INVALID_VALUE.
  EXPECT_EQ(mach_port_get_attributes(task, unknown, MACH_PORT_LIMITS_INFO + 1, nullptr, nullptr), KERN_INVALID_VALUE);
  EXPECT_EQ(mach_port_get_attributes(task, unknown, MACH_PORT_LIMITS_INFO, info, nullptr), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(mach_port_get_attributes(task, unknown, MACH_PORT_LIMITS_INFO, info, &short_count),
            KERN_INVALID_ARGUMENT);
  EXPECT_EQ(mach_port_get_attributes(task, unknown, MACH_PORT_LIMITS_INFO, info, &count), KERN_INVALID_NAME);
  EXPECT_EQ(mach_port_set_attributes(task, unknown, MACH_PORT_LIMITS_INFO + 1, nullptr, 0), KERN_INVALID_VALUE);
  // The flavor is right but the count is 0, which fails before the name is looked up.
  EXPECT_EQ(mach_port_set_attributes(task, unknown, MACH_PORT_LIMITS_INFO, info, 0), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(mach_port_set_attributes(task, unknown, MACH_PORT_LIMITS_INFO, info, count), KERN_INVALID_NAME);
  EXPECT_EQ(mach_port_destroy(other, unknown), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(mach_port_destroy(task, unknown), KERN_INVALID_NAME);
  EXPECT_EQ(mach_port_move_member(task, unknown, MACH_PORT_NULL), KERN_INVALID_NAME);
  EXPECT_EQ(mach_port_mod_refs(other, unknown, MACH_PORT_RIGHT_SEND, 1), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(mach_port_mod_refs(task, unknown, MACH_PORT_RIGHT_SEND, 1), KERN_INVALID_NAME);
  EXPECT_EQ(mach_port_allocate(other, MACH_PORT_RIGHT_RECEIVE, nullptr), MACH_SEND_INVALID_DEST);
  // The null output pointer outranks the right that cannot be allocated; with a valid pointer that
  // right gives KERN_INVALID_VALUE.
  EXPECT_EQ(mach_port_allocate(task, MACH_PORT_RIGHT_DEAD_NAME, nullptr), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(task_get_bootstrap_port(other, nullptr), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(task_get_bootstrap_port(task, nullptr), KERN_INVALID_ARGUMENT);
  // Mapping a memory entry: a name that is not one is a bad argument.
  vm_address_t address = 0;
  EXPECT_EQ(vm_map(other, &address, 0, 0, VM_FLAGS_ANYWHERE, unknown, 0, false, VM_PROT_READ, VM_PROT_READ,
                   VM_INHERIT_SHARE),
            MACH_SEND_INVALID_DEST);
  // The size is a full page here, so the entry name is what remains wrong.
  EXPECT_EQ(vm_map(task, &address, mach_vm_page_size(), 0, VM_FLAGS_ANYWHERE, unknown, 0, false, VM_PROT_READ, VM_PROT_READ,
                   VM_INHERIT_SHARE),
            KERN_INVALID_ARGUMENT);
  EXPECT_EQ(vm_allocate(other, nullptr, 1, VM_FLAGS_ANYWHERE), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(vm_allocate(task, nullptr, 1, VM_FLAGS_ANYWHERE), KERN_INVALID_ARGUMENT);
}

TEST(PortRights, DestroyingTheReceiveRightLeavesADeadNameForTheSendRights) {
  mach_port_t port = new_port();
  mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_SEND, 1);  // two send references
  // Both send references turn into dead-name references under the same name.
  EXPECT_EQ(mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_DEAD_NAME);
  EXPECT_EQ(send_simple(port, 1), MACH_SEND_INVALID_DEST);
  // No notification was requested, so none added a reference: two send references need exactly two
  // deallocations.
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
  // Cleared first, so that the 3 read back must come from the port and not from the earlier write
  // to this struct.
  limits = {};
  mach_port_get_attributes(mach_task_self(), port, MACH_PORT_LIMITS_INFO, reinterpret_cast<mach_port_info_t>(&limits),
                           &count);
  EXPECT_EQ(limits.qlimit, 3u);
  // One above the maximum, the smallest value that has to be refused.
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
  // Moving to the null set means leaving the current set, which is an error for a port that is in
  // none.
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, MACH_PORT_NULL), KERN_NOT_IN_SET);
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, set_a), KERN_SUCCESS);
  // The port goes straight from one set to the other without being taken out first.
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, set_b), KERN_SUCCESS);
  // Only a port with a receive right can be a member, so a set cannot go into a set.
  EXPECT_EQ(mach_port_move_member(mach_task_self(), set_a, set_b), KERN_INVALID_RIGHT);
  // The member is fine here, but the destination is a port and not a set.
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, port), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, MACH_PORT_NULL), KERN_SUCCESS);
  // Destroying a set leaves its members alone.
  mach_port_move_member(mach_task_self(), port, set_a);
  EXPECT_EQ(mach_port_mod_refs(mach_task_self(), set_a, MACH_PORT_RIGHT_PORT_SET, -1), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_RECEIVE | MACH_PORT_TYPE_SEND);
  // The port's rights survived the set, but its membership ended with it.
  EXPECT_EQ(mach_port_move_member(mach_task_self(), port, MACH_PORT_NULL), KERN_NOT_IN_SET);
  destroy(set_b);
  destroy(port);
}

}  // namespace

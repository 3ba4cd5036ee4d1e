/*
 * Checks that the holder of a port is told when a name dies, when a name is deleted, and when a
 * send-once right goes unused. A typical test makes a watched port and a receive-only notify port,
 * registers or sends something that leaves a send-once right behind, triggers the event by
 * dropping references or destroying a name, then receives and compares the message. Order matters:
 * a message is read from the notify or reply port before that port is destroyed at the end of the
 * test.
 */
#include <gtest/gtest.h>

#include "tests/platform/mach/mach_test_support.h"

using namespace mach_test;

namespace {

// Asks for a message on `notify` when `name` dies and returns whatever right the call handed back.
// MAKE_SEND_ONCE builds the send-once right from the receive right of `notify`, so `notify` must
// hold a receive right but needs no send right.
mach_port_t request_dead_name(mach_port_t name, mach_port_t notify) {
  // Starts non-null, so a MACH_PORT_NULL result shows that the call really wrote the output.
  mach_port_t previous = 0x1234;
  EXPECT_EQ(mach_port_request_notification(mach_task_self(), name, MACH_NOTIFY_DEAD_NAME, 0, notify,
                                           MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
            KERN_SUCCESS);
  return previous;
}

// Takes one message off `notify` and checks the layout that the dead-name and port-deleted
// notifications share. The ASSERT leaves only this helper, so after a failed receive the calling
// test still runs on.
void expect_port_notification(Buffer &b, mach_port_t notify, mach_msg_id_t id, mach_port_t name) {
  ASSERT_EQ(receive(b, notify, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, id);
  // 24 bytes of header, 8 of NDR record and 4 for the name: 24 + 8 + 4 = 36.
  EXPECT_EQ(b.header()->size, 36u);
  EXPECT_EQ(b.header()->local_port, notify);
  EXPECT_EQ(b.header()->remote_port, MACH_PORT_NULL);
  // The message arrived through the send-once right made at registration, and sending used that
  // right up.
  EXPECT_EQ(MACH_MSGH_BITS_LOCAL(b.header()->bits), MACH_MSG_TYPE_PORT_SEND_ONCE);
  // The NDR record starts at 24 and int_rep is its fifth byte, hence 24 + 4 = 28.
  EXPECT_EQ(b.at<uint8_t>(28), NDR_record.int_rep);
  EXPECT_EQ(b.at<uint32_t>(32), name);
}

TEST(DeadNameNotification, ArrivesWithTheDeadNameAtOffset32) {
  mach_port_t port = new_port(), notify = new_port(false);
  EXPECT_EQ(request_dead_name(port, notify), MACH_PORT_NULL);
  EXPECT_TRUE(type_of(port) & MACH_PORT_TYPE_DNREQUEST);
  // Drops only the receive right. The send right outlives it and turns into a dead name, which is
  // what sets off the notification.
  mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1);
  Buffer b;
  expect_port_notification(b, notify, MACH_NOTIFY_DEAD_NAME, port);
  // One reference for the send right, one that came with the notification.
  EXPECT_EQ(type_of(port), MACH_PORT_TYPE_DEAD_NAME);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), port), KERN_SUCCESS);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), port), KERN_SUCCESS);
  EXPECT_EQ(type_of(port), 0u);
  destroy(notify);
}

// Here the name dies before the request is made, so no later event could trigger the message; the
// request itself has to.
TEST(DeadNameNotification, ForANameAlreadyDeadIsSentAtOnce) {
  mach_port_t port = new_port(), notify = new_port(false);
  mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1);
  ASSERT_EQ(type_of(port), MACH_PORT_TYPE_DEAD_NAME);
  request_dead_name(port, notify);
  Buffer b;
  expect_port_notification(b, notify, MACH_NOTIFY_DEAD_NAME, port);
  // Both dead-name references go in one call: the former send right's and the one added by the
  // notification.
  mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_DEAD_NAME, -2);
  EXPECT_EQ(type_of(port), 0u);
  destroy(notify);
}

// A name holds one dead-name request at a time. Registering again returns the earlier request's
// send-once right to the caller, who then has to dispose of it.
TEST(DeadNameNotification, AReplacedRequestComesBackAsASendOnceRight) {
  mach_port_t port = new_port(), notify = new_port(false);
  request_dead_name(port, notify);
  mach_port_t previous = request_dead_name(port, notify);
  ASSERT_NE(previous, MACH_PORT_NULL);
  EXPECT_EQ(type_of(previous), MACH_PORT_TYPE_SEND_ONCE);
  // Letting go of it unused tells its port.
  mach_port_deallocate(mach_task_self(), previous);
  Buffer b;
  ASSERT_EQ(receive(b, notify, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, MACH_NOTIFY_SEND_ONCE);
  // Just the 24-byte header: unlike a dead-name message, this one carries no NDR record and no
  // name.
  EXPECT_EQ(b.header()->size, 24u);
  // Cancelling hands back the current one.
  mach_port_t current = MACH_PORT_NULL;
  // A null notify port registers nothing new, so the call only removes the request and returns its
  // right.
  EXPECT_EQ(mach_port_request_notification(mach_task_self(), port, MACH_NOTIFY_DEAD_NAME, 0, MACH_PORT_NULL, 0,
                                           &current),
            KERN_SUCCESS);
  EXPECT_EQ(type_of(current), MACH_PORT_TYPE_SEND_ONCE);
  // This right goes unused too, so `notify` is sent one more message, which the test does not
  // read.
  mach_port_deallocate(mach_task_self(), current);
  EXPECT_FALSE(type_of(port) & MACH_PORT_TYPE_DNREQUEST);
  destroy(port);
  destroy(notify);
}

TEST(DeadNameNotification, DestroyingTheNameItselfSendsPortDeleted) {
  mach_port_t port = new_port(), notify = new_port(false);
  request_dead_name(port, notify);
  // Receive and send rights go together, so no dead name remains and the id is PORT_DELETED. The
  // name in the message only identifies what was removed.
  destroy(port);
  Buffer b;
  expect_port_notification(b, notify, MACH_NOTIFY_PORT_DELETED, port);
  destroy(notify);
}

TEST(DeadNameNotification, OnlyDeadNameRequestsExist) {
  mach_port_t port = new_port(), previous;
  EXPECT_EQ(mach_port_request_notification(mach_task_self(), port, 70, 0, port, MACH_MSG_TYPE_MAKE_SEND_ONCE,
                                           &previous),
            KERN_INVALID_VALUE);
  // The id is valid here, but no receive right exists under this name to make a send-once right
  // from.
  EXPECT_EQ(mach_port_request_notification(mach_task_self(), port, MACH_NOTIFY_DEAD_NAME, 0, 0x7ffffff0,
                                           MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
            KERN_INVALID_CAPABILITY);
  destroy(port);
}

// A request that names a reply right made from `reply` with MAKE_SEND_ONCE.
mach_msg_return_t send_request(mach_port_t dest, mach_port_t reply, mach_msg_id_t id) {
  SimpleMessage m{};
  // COPY_SEND leaves the caller's send right on `dest` in place, so `dest` must have one, as ports
  // from new_port() do.
  m.header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
  m.header.size = sizeof m;
  m.header.remote_port = dest;
  m.header.local_port = reply;
  m.header.id = id;
  return mach_msg(&m.header, MACH_SEND_MSG, sizeof m, 0, MACH_PORT_NULL, 0, MACH_PORT_NULL);
}

TEST(SendOnceRight, ReplyGoesBackThroughItOnce) {
  mach_port_t server = new_port(), reply = new_port(false);
  ASSERT_EQ(send_request(server, reply, 500), MACH_MSG_SUCCESS);
  Buffer b;
  ASSERT_EQ(receive(b, server, 0), MACH_MSG_SUCCESS);
  // On receipt the header is seen from the receiver's side: the sender's local port becomes the
  // remote port, here as a new send-once name.
  mach_port_t reply_right = b.header()->remote_port;
  EXPECT_EQ(MACH_MSGH_BITS_REMOTE(b.header()->bits), MACH_MSG_TYPE_PORT_SEND_ONCE);
  EXPECT_EQ(type_of(reply_right), MACH_PORT_TYPE_SEND_ONCE);
  ASSERT_EQ(send_simple(reply_right, 600, 7, 0, 0, MACH_MSG_TYPE_MOVE_SEND_ONCE), MACH_MSG_SUCCESS);
  EXPECT_EQ(type_of(reply_right), 0u);  // used up
  ASSERT_EQ(receive(b, reply, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 600);
  EXPECT_EQ(MACH_MSGH_BITS_LOCAL(b.header()->bits), MACH_MSG_TYPE_PORT_SEND_ONCE);
  // The first reply consumed the right and freed its name, so a second has no destination.
  EXPECT_EQ(send_simple(reply_right, 601, 0, 0, 0, MACH_MSG_TYPE_MOVE_SEND_ONCE), MACH_SEND_INVALID_DEST);
  destroy(server);
  destroy(reply);
}

TEST(SendOnceRight, DestroyedWithItsQueuedMessageTellsItsPort) {
  mach_port_t server = new_port(), reply = new_port(false);
  ASSERT_EQ(send_request(server, reply, 500), MACH_MSG_SUCCESS);
  // The request is still queued. Destroying the server destroys it with the send-once right
  // inside, and `reply` hears of that.
  destroy(server);
  Buffer b;
  ASSERT_EQ(receive(b, reply, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, MACH_NOTIFY_SEND_ONCE);
  EXPECT_EQ(b.header()->local_port, reply);
  destroy(reply);
}

// Receive, send-once and port-set rights hold one reference: changing it
// by 0 leaves it, by -1 lets it go, by anything else is refused.
TEST(SendOnceRight, RightsOfOneReferenceChangeOnlyByMinusOne) {
  const mach_port_t task = mach_task_self();
  mach_port_t server = new_port(), reply = new_port(false), set = MACH_PORT_NULL;
  // A send-once name is obtained by receiving a request that carries one.
  ASSERT_EQ(send_request(server, reply, 502), MACH_MSG_SUCCESS);
  Buffer b;
  ASSERT_EQ(receive(b, server, 0), MACH_MSG_SUCCESS);
  const mach_port_t once = b.header()->remote_port;
  ASSERT_EQ(mach_port_allocate(task, MACH_PORT_RIGHT_PORT_SET, &set), KERN_SUCCESS);

  // The delta is a permitted -1 in these three calls, so the refusal comes from the kind of right
  // alone.
  EXPECT_EQ(mach_port_mod_refs(task, server, MACH_PORT_RIGHT_SEND_ONCE, -1), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_mod_refs(task, once, MACH_PORT_RIGHT_RECEIVE, -1), KERN_INVALID_RIGHT);
  EXPECT_EQ(mach_port_mod_refs(task, once, MACH_PORT_RIGHT_PORT_SET, -1), KERN_INVALID_RIGHT);
  // The right kinds match now, so 1 and -2 fail on the delta, on either side of the accepted 0 and
  // -1.
  for (mach_port_delta_t delta : {1, -2}) {
    EXPECT_EQ(mach_port_mod_refs(task, once, MACH_PORT_RIGHT_SEND_ONCE, delta), KERN_INVALID_VALUE);
    EXPECT_EQ(mach_port_mod_refs(task, reply, MACH_PORT_RIGHT_RECEIVE, delta), KERN_INVALID_VALUE);
    EXPECT_EQ(mach_port_mod_refs(task, set, MACH_PORT_RIGHT_PORT_SET, delta), KERN_INVALID_VALUE);
  }
  EXPECT_EQ(mach_port_mod_refs(task, once, MACH_PORT_RIGHT_SEND_ONCE, 0), KERN_SUCCESS);
  EXPECT_EQ(mach_port_mod_refs(task, reply, MACH_PORT_RIGHT_RECEIVE, 0), KERN_SUCCESS);
  EXPECT_EQ(mach_port_mod_refs(task, set, MACH_PORT_RIGHT_PORT_SET, 0), KERN_SUCCESS);
  EXPECT_EQ(type_of(once), MACH_PORT_TYPE_SEND_ONCE);
  EXPECT_EQ(type_of(set), MACH_PORT_TYPE_PORT_SET);

  // The send-once right goes unused: its port is told.
  EXPECT_EQ(mach_port_mod_refs(task, once, MACH_PORT_RIGHT_SEND_ONCE, -1), KERN_SUCCESS);
  EXPECT_EQ(type_of(once), 0u);
  ASSERT_EQ(receive(b, reply, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, MACH_NOTIFY_SEND_ONCE);
  EXPECT_EQ(mach_port_mod_refs(task, set, MACH_PORT_RIGHT_PORT_SET, -1), KERN_SUCCESS);
  EXPECT_EQ(type_of(set), 0u);
  EXPECT_EQ(mach_port_mod_refs(task, reply, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS);
  EXPECT_EQ(type_of(reply), 0u);
  destroy(server);
}

}  // namespace

/*
 * Checks that messages arriving on a Mach port reach a callback through a run loop, with the C++
 * class first and the C functions after it. A ReceiveRight owns the port name, a BQMachPort ties
 * the name to a callback, and the source made from that port is added to a loop. A second thread
 * sends once the loop is waiting, so the message has to wake it. The port object is invalidated
 * and released before the ReceiveRight destroys the name.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/boquel/runloop.h"
#include "platform/boquel/runloop_machport.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"

namespace {

constexpr double kHangGuard = 60.0;

struct ReceiveRight {
  mach_port_name_t name = MACH_PORT_NULL;
  ReceiveRight() {
    EXPECT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &name), KERN_SUCCESS);
    // send() copies a send right, so one must exist under the name; it is made here from the
    // receive right.
    EXPECT_EQ(mach_port_insert_right(mach_task_self(), name, name, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
  }
  ~ReceiveRight() { mach_port_destroy(mach_task_self(), name); }
};

// Sends a message of the given id carrying size - 24 bytes of payload.
void send(mach_port_name_t port, mach_msg_id_t id, size_t size = sizeof(mach_msg_header_t)) {
  // Whole 32-bit words keep the header aligned, and the size is rounded up: 10000 bytes take 2500
  // words. Zeros cover the header fields that are not set below. The size must be at least that of
  // the header.
  std::vector<uint32_t> buffer((size + 3) / 4, 0);
  auto *header = reinterpret_cast<mach_msg_header_t *>(buffer.data());
  // Copying leaves the send right in place, so the same port can be sent to again.
  header->bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
  header->size = mach_msg_size_t(size);
  header->remote_port = port;
  header->id = id;
  ASSERT_EQ(mach_msg(header, MACH_SEND_MSG, header->size, 0, MACH_PORT_NULL, 0, MACH_PORT_NULL), KERN_SUCCESS);
}

// Sending earlier could let the loop find the message before it sleeps, and the wake-up would go
// untested.
void wait_until_waiting(BQRunLoop *loop) {
  while (!loop->isWaiting()) std::this_thread::yield();
}

TEST(MachPortSource, WakesForAMessageSentFromAnotherThread) {
  std::thread([] {
    ReceiveRight right;
    std::vector<mach_msg_id_t> ids;
    std::vector<size_t> sizes;
    // The closure refers to locals of this thread, which is why the port is invalidated before
    // they go out of scope.
    BQMachPort *port = BQMachPort::create(right.name, [&](BQMachPort *p, mach_msg_header_t *message, size_t size) {
      EXPECT_EQ(p->port(), right.name);
      ids.push_back(message->id);
      sizes.push_back(size);
    });
    ASSERT_NE(port, nullptr);
    BQRunLoopSource *source = port->createRunLoopSource(0);
    ASSERT_NE(source, nullptr);
    BQRunLoop *loop = BQRunLoop::current();
    loop->addSource(source, kBQRunLoopCommonModes);

    std::thread sender([&] {
      wait_until_waiting(loop);
      send(right.name, 40001);
    });
    EXPECT_EQ(loop->runInMode(kBQRunLoopDefaultMode, kHangGuard, true), kBQRunLoopRunHandledSource);
    sender.join();
    EXPECT_EQ(ids, (std::vector<mach_msg_id_t>{40001}));

    // Several queued messages, one larger than the first buffer, are all
    // delivered in order.
    send(right.name, 1);
    send(right.name, 2, 10000);
    send(right.name, 3);
    while (ids.size() < 4) loop->runInMode(kBQRunLoopDefaultMode, kHangGuard, true);
    EXPECT_EQ(ids, (std::vector<mach_msg_id_t>{40001, 1, 2, 3}));
    // Index 2 is the message with id 2, after 40001 and 1. The size includes the header.
    EXPECT_EQ(sizes[2], 10000u);

    // Invalidated: the source leaves the loop and nothing more is received.
    port->invalidate();
    EXPECT_FALSE(port->isValid());
    EXPECT_FALSE(source->isValid());
    EXPECT_FALSE(loop->containsSource(source, kBQRunLoopDefaultMode));
    EXPECT_EQ(port->createRunLoopSource(0), nullptr);
    source->release();
    port->release();
  }).join();
}

TEST(MachPortSource, ServedOnTheMainRunLoop) {
  ASSERT_TRUE(BQIsMainThread());
  ReceiveRight right;
  std::atomic<bool> on_main{false};
  // A plain function pointer cannot capture, so the flag travels through the info pointer and must
  // outlive the port.
  BQMachPortRef port = BQMachPortCreateWithPort(
      right.name,
      [](BQMachPortRef, void *message, long, void *info) {
        auto *flag = static_cast<std::atomic<bool> *>(info);
        *flag = BQIsMainThread() && static_cast<mach_msg_header_t *>(message)->id == 40400;
      },
      &on_main);
  ASSERT_NE(port, nullptr);
  BQRunLoopSourceRef source = BQMachPortCreateRunLoopSource(port, 0);
  BQRunLoop *main = BQRunLoop::main();
  BQRunLoopAddSource(main, source, kBQRunLoopCommonModes);
  std::thread sender([&] {
    wait_until_waiting(main);
    send(right.name, 40400);
  });
  while (!on_main.load()) main->runInMode(kBQRunLoopDefaultMode, kHangGuard, true);
  sender.join();
  // The main loop lives on after this test, unlike a thread's own loop, so the source is taken out
  // by hand.
  BQRunLoopRemoveSource(main, source, kBQRunLoopCommonModes);
  BQMachPortInvalidate(port);
  EXPECT_FALSE(BQMachPortIsValid(port));
  source->release();
  port->release();
}

TEST(MachPortSource, NameWithoutAReceiveRight) {
  EXPECT_EQ(BQMachPort::create(MACH_PORT_NULL, nullptr), nullptr);
  EXPECT_EQ(BQMachPort::create(0x7777, nullptr), nullptr);
  EXPECT_EQ(BQMachPortCreateWithPort(MACH_PORT_NULL, nullptr, nullptr), nullptr);
}

}  // namespace

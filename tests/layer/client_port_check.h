// Checks that a context's client port is served on the main run loop: a
// request with an id no client routine serves is answered with the bad-id
// code once the run loop has handled it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/boquel/runloop.h"
#include "platform/mach/mach.h"

namespace test {

inline void expect_served_on_main_run_loop(mach_port_t port) {
  ASSERT_NE(port, 0u);
  const mach_port_t reply = mach_reply_port();
  mach_msg_header_t request{};
  request.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
  request.size = sizeof request;
  request.remote_port = port;
  request.local_port = reply;
  request.id = 40499;
  ASSERT_EQ(mach_msg(&request, MACH_SEND_MSG, sizeof request, 0, MACH_PORT_NULL, 0, MACH_PORT_NULL),
            MACH_MSG_SUCCESS);
  BQRunLoop::main()->runInMode(kBQRunLoopDefaultMode, 0, true);

  alignas(8) uint8_t buffer[128] = {};
  auto* answer = reinterpret_cast<mach_msg_header_t*>(buffer);
  ASSERT_EQ(mach_msg(answer, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof buffer, reply, 10000, MACH_PORT_NULL),
            MACH_MSG_SUCCESS);
  EXPECT_EQ(answer->id, 40499 + 100);
  int32_t code = 0;
  std::memcpy(&code, buffer + 32, sizeof code);
  EXPECT_EQ(code, MIG_BAD_ID);
  mach_port_destroy(mach_task_self(), reply);
}

}  // namespace test

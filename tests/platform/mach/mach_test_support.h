// Helpers shared by the port-layer tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "platform/mach/mach.h"

namespace mach_test {

// A receive right, optionally with a send right under the same name.
inline mach_port_t new_port(bool with_send = true) {
  mach_port_t name = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &name) != KERN_SUCCESS) return MACH_PORT_NULL;
  if (with_send) mach_port_insert_right(mach_task_self(), name, name, MACH_MSG_TYPE_MAKE_SEND);
  return name;
}

inline void destroy(mach_port_t name) { mach_port_destroy(mach_task_self(), name); }

inline mach_port_type_t type_of(mach_port_t name) {
  mach_port_type_t type = 0;
  if (mach_port_type(mach_task_self(), name, &type) != KERN_SUCCESS) return 0;
  return type;
}

// A simple message with one 32-bit payload word.
struct SimpleMessage {
  mach_msg_header_t header;
  uint32_t payload;
};

inline mach_msg_return_t send_simple(mach_port_t dest, mach_msg_id_t id, uint32_t payload = 0,
                                     mach_msg_option_t extra = 0, mach_msg_timeout_t timeout = 0,
                                     mach_msg_type_name_t disposition = MACH_MSG_TYPE_COPY_SEND) {
  SimpleMessage m{};
  m.header.bits = MACH_MSGH_BITS(disposition, 0);
  m.header.size = sizeof m;
  m.header.remote_port = dest;
  m.header.id = id;
  m.payload = payload;
  return mach_msg(&m.header, MACH_SEND_MSG | extra, sizeof m, 0, MACH_PORT_NULL, timeout, MACH_PORT_NULL);
}

// A receive buffer with room for any test message.
struct Buffer {
  alignas(8) uint8_t bytes[65536 + 64];
  mach_msg_header_t *header() { return reinterpret_cast<mach_msg_header_t *>(bytes); }
  template <typename T>
  T at(size_t offset) const {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
  }
};

inline mach_msg_return_t receive(Buffer &buffer, mach_port_t port, mach_msg_timeout_t timeout_ms,
                                 mach_msg_size_t size = sizeof(Buffer::bytes)) {
  return mach_msg(buffer.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT | MACH_RCV_LARGE, 0, size, port, timeout_ms,
                  MACH_PORT_NULL);
}

// A bootstrap name of its own for every use, so that tests running at the
// same time never meet.
inline std::string unique_service(const char *what) {
  static std::atomic<int> counter{0};
  return "hvtest." + std::to_string(getpid()) + "." + std::to_string(counter++) + "." + what;
}

inline mach_port_t bootstrap() {
  mach_port_t port = MACH_PORT_NULL;
  task_get_bootstrap_port(mach_task_self(), &port);
  return port;
}

// Runs body in a forked child, which exits with its result.
inline pid_t fork_child(const std::function<int()> &body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// The child's exit status, or -1 when it did not exit normally.
inline int wait_child(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Long enough never to matter on a loaded machine; only keeps a broken
// build from hanging.
inline constexpr mach_msg_timeout_t kPatience = 60000;

}  // namespace mach_test

// Sending a message to a port of another process: the packet is built under
// the space lock, written without it (a full peer may make it wait), and
// only a packet that went out makes the message's moves take effect.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/mach/descriptor_walk.h"
#include "platform/mach/message_plan.h"
#include "platform/mach/sealed_file.h"
#include "platform/mach/transport.h"
#include "platform/mach/wire_format.h"

namespace mach::detail {

namespace {

// What a packet under construction holds: its items with the descriptors
// that go with them (private copies, released after the send), and the
// send-once links that start working once it went out.
struct Outgoing {
  std::vector<PacketItem> items;
  std::vector<int> fds;
  std::vector<uint64_t> links;

  void release(Space &s) {
    for (int fd : fds) release_fd(s, fd);
    fds.clear();
  }
};

mach_msg_return_t add_item(Space &s, Outgoing &out, PacketItem item, int fd) {
  if (fd < 0) return MACH_SEND_NO_BUFFER;
  out.fds.push_back(adopt_fd(s, fd));
  out.items.push_back(item);
  if (out.items.size() >= kMaxPacketItems) return MACH_SEND_TOO_LARGE;
  return MACH_MSG_SUCCESS;
}

// The item that carries a right; *ref becomes its number, or null / dead.
mach_msg_return_t add_right(Space &s, Outgoing &out, const CarriedRight &right, uint32_t *ref) {
  if (right.empty()) {
    *ref = MACH_PORT_NULL;
    return MACH_MSG_SUCCESS;
  }
  if (right.dead || right.port->dead) {
    *ref = MACH_PORT_DEAD;
    return MACH_MSG_SUCCESS;
  }
  Port &port = *right.port;
  PacketItem item{};
  int fd = -1;
  bool once = right.type == MACH_MSG_TYPE_PORT_SEND_ONCE;
  switch (port.kind) {
    case PortKind::Receive:
      if (once) {
        uint64_t token = 0;
        fd = new_send_once_socket(s, right.port, &token);
        if (fd >= 0) {
          s.fds.erase(fd);  // add_item adopts it again
          out.links.push_back(token);
        }
      } else {
        int shared = send_socket_for(s, port);
        fd = shared < 0 ? -1 : dup(shared);
      }
      item.kind = once ? kItemSendOnce : kItemSend;
      break;
    case PortKind::Remote:
      fd = port.fd < 0 ? -1 : dup(port.fd);
      item.kind = port.once ? kItemSendOnce : kItemSend;
      break;
    case PortKind::MemoryEntry:
      fd = dup(port.file->fd);
      item.kind = kItemMemoryEntry;
      item.prot = port.prot;
      item.offset = port.file_offset;
      item.size = port.size;
      break;
    default:
      return MACH_SEND_INVALID_RIGHT;  // the task and bootstrap ports stay in their process
  }
  mach_msg_return_t result = add_item(s, out, item, fd);
  *ref = uint32_t(out.items.size());
  return result;
}

// Rewrites the message so that its rights and regions name their items.
mach_msg_return_t build_packet(Space &s, const SendPlan &plan, Outgoing &out, std::vector<uint8_t> *packet) {
  std::vector<uint8_t> body(plan.bytes, plan.bytes + plan.size);
  mach_msg_header_t header;
  std::memcpy(&header, body.data(), sizeof header);
  uint32_t ref = MACH_PORT_NULL;
  mach_msg_return_t result = add_right(s, out, plan.reply.right, &ref);
  if (result != MACH_MSG_SUCCESS) return result;
  header.remote_port = ref == MACH_PORT_DEAD ? MACH_PORT_NULL : ref;
  header.local_port = MACH_PORT_NULL;
  header.bits &= MACH_MSGH_BITS_COMPLEX;
  header.size = plan.size;
  header.reserved = 0;
  std::memcpy(body.data(), &header, sizeof header);

  size_t next_right = 0, next_memory = 0;
  rewrite_descriptors(
      body,
      [&](mach_msg_port_descriptor_t &d) {
        const CarriedRight &right = plan.rights[next_right++].right;
        result = add_right(s, out, right, &d.name);
        d.disposition = uint8_t(right.empty() ? 0 : right.type);
        return result == MACH_MSG_SUCCESS;
      },
      [&](mach_msg_ool_descriptor_t &d) {
        const PlannedMemory &memory = plan.memory[next_memory++];
        d.address = 0;
        d.deallocate = 0;
        if (!memory.size) return true;
        int fd = make_sealed_file(memory.address, memory.size);
        if (fd < 0) {
          result = errno == EFAULT ? MACH_SEND_INVALID_MEMORY : MACH_SEND_NO_BUFFER;
          return false;
        }
        result = add_item(s, out, PacketItem{kItemMemory, 0, 0, memory.size}, fd);
        d.address = out.items.size();
        return result == MACH_MSG_SUCCESS;
      });
  if (result != MACH_MSG_SUCCESS) return result;
  bool in_file = body.size() > kInlineBodyLimit;
  if (in_file) {
    int fd = make_sealed_file(body.data(), body.size());
    if (fd < 0) return MACH_SEND_NO_BUFFER;
    result = add_item(s, out, PacketItem{kItemBody, 0, 0, body.size()}, fd);
    if (result != MACH_MSG_SUCCESS) return result;
  }
  *packet = encode_packet(body, out.items, in_file);
  return MACH_MSG_SUCCESS;
}

// Writes the packet, waiting for room until the deadline.
mach_msg_return_t transmit(int fd, const std::vector<uint8_t> &packet, const std::vector<int> &fds,
                           const Deadline &deadline) {
  std::vector<char> control(fds.empty() ? 0 : CMSG_SPACE(sizeof(int) * fds.size()));
  for (;;) {
    iovec iov{const_cast<uint8_t *>(packet.data()), packet.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (!fds.empty()) {
      msg.msg_control = control.data();
      msg.msg_controllen = control.size();
      cmsghdr *c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
      std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    if (sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return MACH_MSG_SUCCESS;
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN: {
        int wait_ms = -1;
        if (deadline) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
          if (left.count() <= 0) return MACH_SEND_TIMED_OUT;
          wait_ms = int(std::min<int64_t>(left.count(), INT32_MAX));
        }
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, wait_ms);
        continue;
      }
      case EMSGSIZE:
      case ENOBUFS:
      case ENOMEM:
      case ETOOMANYREFS:
        return MACH_SEND_NO_BUFFER;
      default:
        return MACH_SEND_INVALID_DEST;  // the other process let go of its port
    }
  }
}

bool is_remote_once(const CarriedRight &right) {
  return right.port && right.port->kind == PortKind::Remote && right.port->once;
}

// A send-once right to a remote port is used up once it went out.
void retire(Space &s, const CarriedRight &right) {
  if (!is_remote_once(right)) return;
  close_remote(s, *right.port);
  right.port->dead = true;
}

}  // namespace

mach_msg_return_t send_to_remote(Space &s, std::unique_lock<std::mutex> &lock, const SendPlan &plan,
                                 const Deadline &deadline) {
  PortRef dest = plan.dest.right.port;
  if (!start_transport(s)) return MACH_SEND_NO_BUFFER;
  Outgoing out;
  std::vector<uint8_t> packet;
  mach_msg_return_t result = build_packet(s, plan, out, &packet);
  int dest_fd = dest->fd < 0 ? -1 : adopt_fd(s, dup(dest->fd));
  if (result == MACH_MSG_SUCCESS && dest_fd < 0) result = MACH_SEND_INVALID_DEST;
  if (result == MACH_MSG_SUCCESS) {
    lock.unlock();
    result = transmit(dest_fd, packet, out.fds, deadline);
    lock.lock();
  }
  release_fd(s, dest_fd);
  out.release(s);
  if (result != MACH_MSG_SUCCESS) {
    for (uint64_t token : out.links) discard_link(s, token);
    if (result == MACH_SEND_INVALID_DEST) port_died(s, dest);
    return result;
  }
  for (uint64_t token : out.links) arm_link(s, token);
  finish_send(s, plan);
  retire(s, plan.dest.right);
  retire(s, plan.reply.right);
  for (const PlannedRight &r : plan.rights) retire(s, r.right);
  return MACH_MSG_SUCCESS;
}

}  // namespace mach::detail

// The I/O thread and the sockets it watches: links into this process's
// ports, listening sockets of published names, and rights to remote ports.

#include "platform/mach/transport.h"

#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/mach/descriptor_walk.h"
#include "platform/mach/mach_log.h"
#include "platform/mach/mach_vm.h"
#include "platform/mach/peer_credentials.h"
#include "platform/mach/published_sockets.h"
#include "platform/mach/sealed_file.h"
#include "platform/mach/wire_format.h"

namespace mach::detail {

namespace {

constexpr int kPacketsPerWake = 64;  // then other sockets get their turn

// The token travels in the event and leads io_thread back to a listener, link or remote port. With
// events of 0 only errors and hang-ups are reported, which epoll does without being asked.
bool poll_add(Transport &t, int fd, uint32_t events, uint64_t token) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = token;
  return epoll_ctl(t.epoll_fd, EPOLL_CTL_ADD, fd, &event) == 0;
}

void poll_remove(Transport &t, int fd) { epoll_ctl(t.epoll_fd, EPOLL_CTL_DEL, fd, nullptr); }

// Links are read one wake-up at a time (EPOLLONESHOT), so that a link whose
// port is full can simply stay unarmed until a receiver makes room.
void rearm(Transport &t, Link &link) {
  if (link.armed) return;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLONESHOT;
  event.data.u64 = link.token;
  // EPOLL_CTL_MOD is enough for a descriptor that epoll knows, even one whose single shot is
  // spent. ENOENT means that it is not registered, so it is added.
  if (epoll_ctl(t.epoll_fd, EPOLL_CTL_MOD, link.fd, &event) != 0 && errno == ENOENT)
    epoll_ctl(t.epoll_fd, EPOLL_CTL_ADD, link.fd, &event);
  link.armed = true;
}

// Unhooks the link from epoll, the descriptor table and its port before the map, which owns it,
// destroys it. The link must not be used after this call, nor the port unless the caller holds a
// reference of its own.
void close_link(Space &s, Transport &t, Link *link) {
  poll_remove(t, link->fd);
  release_fd(s, link->fd);
  std::erase(link->port->links, link);
  t.links.erase(link->token);  // may release the port
}

// A link reading fd into port; it reads once armed.
Link *new_link(Space &s, Transport &t, int fd, PortRef port, LinkKind kind, bool arm) {
  // The kernel's record of each packet's sender (process, user, group)
  // comes with it; it cannot be forged without privileges.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  auto link = std::make_unique<Link>();
  link->token = t.next_token++;
  link->fd = adopt_fd(s, fd);
  link->port = std::move(port);
  link->kind = kind;
  if (arm) link->armed = poll_add(t, fd, EPOLLIN | EPOLLONESHOT, link->token);
  link->port->links.push_back(link.get());
  // The plain pointer is taken before ownership moves into t.links. The port's list holds plain
  // pointers too, so a link has to leave both places together, as close_link does.
  Link *raw = link.get();
  t.links.emplace(raw->token, std::move(link));
  return raw;
}

void drop(Transport &t, const std::string &reason) {
  ++t.dropped_messages;
  log_error("dropped a message: %s", reason.c_str());
}

void close_items(std::vector<IncomingItem> &items) {
  for (auto &item : items)
    if (item.fd >= 0) close(item.fd);
}

}  // namespace

// Works in two passes. Memory is mapped first, as this is the only step that can make the whole
// message fail, and no right has been adopted by then. Rights come second, and one that cannot be
// had merely turns dead. The header and the descriptors refer to items by position, counted from
// 1, with 0 for none; the body and these positions are not checked here and must already be valid.
MessagePtr message_from_packet(Space &s, IncomingPacket &packet, std::string *error) {
  std::vector<CarriedMemory> mapped(packet.items.size());
  for (size_t i = 0; i < packet.items.size(); ++i) {
    IncomingItem &item = packet.items[i];
    if (item.item.kind != kItemMemory) continue;
    void *pages = mmap(nullptr, item.item.size, PROT_READ, MAP_SHARED, item.fd, 0);
    if (pages == MAP_FAILED) {
      // Undoes the mappings made so far. The length is rounded up to whole pages: with pages of
      // 4096 bytes, 5000 bytes take 8192.
      for (auto &m : mapped)
        if (m.address) munmap(m.address, mach_vm_round_page(m.size));
      close_items(packet.items);
      *error = "out-of-line memory cannot be mapped";
      return nullptr;
    }
    mapped[i] = CarriedMemory{pages, item.item.size};
    // The mapping lives on without its descriptor. The -1 keeps close_items from closing the
    // number again if a later item fails.
    close(item.fd);
    item.fd = -1;
  }
  std::vector<CarriedRight> rights(packet.items.size());
  for (size_t i = 0; i < packet.items.size(); ++i) {
    IncomingItem &item = packet.items[i];
    CarriedRight &right = rights[i];
    switch (item.item.kind) {
      case kItemSend:
      case kItemSendOnce: {
        bool once = item.item.kind == kItemSendOnce;
        right.port = adopt_remote_socket(s, item.fd, once);
        right.type = once ? MACH_MSG_TYPE_PORT_SEND_ONCE : MACH_MSG_TYPE_PORT_SEND;
        break;
      }
      case kItemMemoryEntry:
        right.port = adopt_memory_entry(s, item.fd, item.item.offset, item.item.size, item.item.prot);
        right.type = MACH_MSG_TYPE_PORT_SEND;
        break;
      default:
        break;
    }
    // The message still arrives, and its receiver sees a dead right in this place. The adopting
    // functions have taken over the descriptor even when they failed, so it is given up here in
    // either case.
    if (item.item.kind != kItemMemory && !right.port) right.dead = true;
    item.fd = -1;
  }

  auto message = std::make_unique<Message>();
  message->bytes = std::move(packet.body);
  std::vector<uint8_t> &bytes = message->bytes;
  mach_msg_header_t header;
  std::memcpy(&header, bytes.data(), sizeof header);
  // A remote_port of 3 stands for the third item, rights[2]; 0 means that the message carries no
  // reply right.
  if (header.remote_port) message->reply = std::move(rights[header.remote_port - 1]);
  // Collects the rights and the memory in the order of their descriptors. Null descriptors add an
  // empty element too, so that the positions in both lists keep matching the descriptors of each
  // kind.
  rewrite_descriptors(
      bytes,
      [&](mach_msg_port_descriptor_t &d) {
        CarriedRight right;
        if (d.name == MACH_PORT_DEAD)
          right.dead = true;
        else if (d.name != MACH_PORT_NULL)
          right = std::move(rights[d.name - 1]);
        message->rights.push_back(std::move(right));
        return true;
      },
      [&](mach_msg_ool_descriptor_t &d) {
        message->memory.push_back(d.address ? mapped[d.address - 1] : CarriedMemory{});
        return true;
      });
  return message;
}

namespace {

enum class Read { Packet, WouldBlock, Closed };

Read read_packet(int fd, std::vector<uint8_t> &buffer, size_t *size, std::vector<int> *fds, Sender *sender,
                 bool *truncated) {
  // Room for 253 descriptors and one credentials record. If the control data does not fit, the
  // kernel sets MSG_CTRUNC and the packet is reported as truncated.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 253) + CMSG_SPACE(sizeof(ucred))];
  for (;;) {
    iovec iov{buffer.data(), buffer.size()};
    // Set up afresh on each attempt, because recvmsg writes its results into this structure.
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // The caller holds the space lock while reading, so this must not block. The close-on-exec
    // flag is set on receipt, which leaves no moment in which another thread's exec could inherit
    // the descriptors.
    ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? Read::WouldBlock : Read::Closed;
    fds->clear();
    // Without the kernel's record of the sender, it is nobody known.
    *sender = Sender{0, ~0u, ~0u};
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred cred;
        std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        *sender = Sender{int32_t(cred.pid), uint32_t(cred.uid), uint32_t(cred.gid)};
        continue;
      }
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      // The record's length includes its header: on a 64-bit system, where that takes 16 bytes, a
      // length of 24 means 2 descriptors.
      size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int received;
        std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
        fds->push_back(received);
      }
    }
    // On this kind of socket 0 bytes normally mean that the other end is closed. When descriptors
    // came along it is treated as a packet, so that they are not lost from sight.
    if (n == 0 && fds->empty()) return Read::Closed;
    *size = size_t(n);
    *truncated = (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    return Read::Packet;
  }
}

bool deliver(Space &s, Transport &t, Link &link, const uint8_t *data, size_t size, const std::vector<int> &fds,
             const Sender &sender) {
  IncomingPacket packet;
  std::string error;
  MessagePtr message;
  if (decode_packet(data, size, fds, &packet, &error)) message = message_from_packet(s, packet, &error);
  if (!message) {
    drop(t, error);
    return false;
  }
  // The kind of right the message was sent to follows from the link it came in on, not from
  // anything the sender wrote in the packet.
  message->dest_type = link.kind == LinkKind::SendOnce ? MACH_MSG_TYPE_PORT_SEND_ONCE : MACH_MSG_TYPE_PORT_SEND;
  message->sender = sender;
  enqueue(s, *link.port, std::move(message));
  return true;
}

// A send-once right that ends without a message that arrives whole tells
// its port, so that nobody waits for a reply forever.
void send_once_lost(Space &s, Link &link) {
  release_right(s, CarriedRight{link.port, false, MACH_MSG_TYPE_PORT_SEND_ONCE});
}

// Takes packets until the socket is empty, the queue is full, the link ends or the wake-up's share
// is used up. The event that led here has disarmed the link, so each way out must rearm it, mark
// it as paused or close it; otherwise it would never be read again.
void read_link(Space &s, Transport &t, Link *link, std::vector<uint8_t> &buffer) {
  link->armed = false;
  std::vector<int> fds;
  for (int i = 0; i < kPacketsPerWake; ++i) {
    Port &port = *link->port;
    if (port.dead) return close_link(s, t, link);
    // The queue limit does not hold back a send-once right: it brings a single message, and
    // someone may be waiting for that reply.
    if (link->kind != LinkKind::SendOnce && queue_full(port)) {
      link->paused = true;  // resumed when a receiver makes room
      return;
    }
    size_t size = 0;
    bool truncated = false;
    Sender sender;
    Read r = read_packet(link->fd, buffer, &size, &fds, &sender, &truncated);
    if (r == Read::WouldBlock) return rearm(t, *link);
    if (r == Read::Closed) {
      // The other side closed its end without sending anything, so the port is told that the right
      // is lost.
      if (link->kind == LinkKind::SendOnce) send_once_lost(s, *link);
      return close_link(s, t, link);
    }
    bool delivered = false;
    if (truncated) {
      for (int fd : fds) close(fd);
      drop(t, "packet larger than any message");
    } else {
      delivered = deliver(s, t, *link, buffer.data(), size, fds, sender);
    }
    // One packet uses up the right, even one that was dropped. In that case the port gets the
    // notification in place of the message.
    if (link->kind == LinkKind::SendOnce) {
      if (!delivered) send_once_lost(s, *link);
      return close_link(s, t, link);
    }
  }
  // Packets may still be waiting. epoll then reports the link again on the next wait, after the
  // other sockets of this round.
  rearm(t, *link);
}

void accept_connections(Space &s, Transport &t, Listener &listener) {
  for (;;) {
    int fd = accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) return;
    // Checked before a link exists, so nothing sent by a refused process is ever read.
    if (!socket_peer_acceptable(fd)) {
      ++t.rejected_peers;
      log_error("refused a connection to \"%s\" from a process of another user", listener.name.c_str());
      close(fd);
      continue;
    }
    new_link(s, t, fd, listener.port, LinkKind::Accepted, true);
  }
}

// Tells the thread that starts the I/O thread that it has set itself up.
// The starter owns it; after the notification, given under the mutex, the
// I/O thread touches it no more and allocates nothing, so a fork right
// after the start cannot catch it holding an allocator lock.
struct StartGate {
  std::mutex mutex;
  std::condition_variable cond;
  bool started = false;
};

// Waits without the space lock and takes it for each batch of events. The gate is opened before
// the lock is first taken, so a starter that holds the lock while it waits does not block this
// thread.
void io_thread(Space *s, int epoll_fd, StartGate *gate) {
  // The transport owns the buffer, so a forked child (which keeps the space
  // but not this thread) still reaches it.
  std::vector<uint8_t> &buffer = s->transport->read_buffer;
  {
    std::lock_guard<std::mutex> guard(gate->mutex);
    gate->started = true;
    gate->cond.notify_one();
  }
  epoll_event events[32];
  for (;;) {
    int n = epoll_wait(epoll_fd, events, 32, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    std::lock_guard<std::mutex> guard(s->lock);
    Transport &t = *s->transport;
    for (int i = 0; i < n; ++i) {
      uint64_t token = events[i].data.u64;
      // Tokens are looked up afresh for each event, because an earlier event of the same batch may
      // have closed the socket. Its token is then found in none of the maps and the event is
      // passed over; tokens are counted upwards and not handed out again.
      if (auto l = t.listeners.find(token); l != t.listeners.end()) {
        accept_connections(*s, t, *l->second);
      } else if (auto k = t.links.find(token); k != t.links.end()) {
        read_link(*s, t, k->second.get(), buffer);
      } else if (auto r = t.remotes.find(token); r != t.remotes.end()) {
        // The map holds a plain pointer, so this reference keeps the port alive until port_died is
        // done with it.
        PortRef port = r->second->shared_from_this();
        port_died(*s, port);  // the other process let go of its port
      }
    }
  }
}

void remove_listener(Space &s, Transport &t, Listener &listener) {
  poll_remove(t, listener.fd);
  release_fd(s, listener.fd);
  struct stat st;
  // The path may by now belong to a socket that another process has published. Only the file this
  // listener was created with is removed.
  if (stat(listener.path.c_str(), &st) == 0 && st.st_dev == listener.dev && st.st_ino == listener.ino)
    unlink(listener.path.c_str());
  forget_published_socket(listener.path, listener.dev, listener.ino);
  s.services.erase(listener.name);
  // Comes last, as it destroys the listener whose name and path the steps above still read.
  t.listeners.erase(listener.token);
}

// The transport, for a descriptor the layer is to adopt, and the identity of
// its file in *st; null, with the descriptor closed, when either cannot be
// had.
Transport *start_transport_for(Space &s, int fd, struct stat *st) {
  // Takes over fd in every case, so callers need no clean-up of their own after a null result.
  Transport *t = start_transport(s);
  if (!t || fstat(fd, st) != 0) {
    close(fd);
    return nullptr;
  }
  return t;
}

}  // namespace

Transport *start_transport(Space &s) {
  if (s.transport) return s.transport.get();
  int epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd < 0) return nullptr;
  auto t = std::make_unique<Transport>();
  t->epoll_fd = adopt_fd(s, epoll_fd);
  t->read_buffer.resize(kMaxPacketSize);
  // Stored before the thread starts, because io_thread reaches its read buffer through
  // s->transport.
  s.transport = std::move(t);
  // The caller waits until the thread has set itself up, so that a fork
  // never catches it half-way through (in a child, an allocator lock held
  // at that moment would stay held).
  StartGate gate;
  try {
    std::thread(io_thread, &s, epoll_fd, &gate).detach();
  } catch (...) {
    // Puts the space back as it was, so that a later call can try again from the beginning.
    release_fd(s, epoll_fd);
    s.transport.reset();
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(gate.mutex);
  // The condition also covers a thread that has set started before this wait begins; its
  // notification would otherwise be missed.
  gate.cond.wait(lock, [&] { return gate.started; });
  return s.transport.get();
}

void close_port_transport(Space &s, Port &port) {
  Transport *t = s.transport.get();
  if (!t) return;
  // A copy, because close_link removes each link from port.links while this loop runs. The
  // listeners are gathered beforehand for the same reason. Links and listeners hold references to
  // the port, so the caller needs one of its own.
  std::vector<Link *> links = port.links;
  for (Link *link : links) close_link(s, *t, link);
  if (port.send_peer_fd >= 0) {
    release_fd(s, port.send_peer_fd);
    port.send_peer_fd = -1;
  }
  std::vector<Listener *> listeners;
  for (auto &[token, listener] : t->listeners)
    if (listener->port.get() == &port) listeners.push_back(listener.get());
  for (Listener *listener : listeners) remove_listener(s, *t, *listener);
  port.services.clear();
}

void close_remote(Space &s, Port &port) {
  // The descriptor is set to -1 at the end, so a second call does nothing.
  if (port.fd < 0) return;
  if (Transport *t = s.transport.get()) {
    poll_remove(*t, port.fd);
    t->remotes.erase(port.token);
    auto it = t->remote_by_file.find({port.file_dev, port.file_ino});
    if (it != t->remote_by_file.end()) {
      // The entry may belong to another port for the same file, as send-once ports are never
      // entered in this map. It goes only if it has expired or leads to this port.
      PortRef known = it->second.lock();
      if (!known || known.get() == &port) t->remote_by_file.erase(it);
    }
  }
  release_fd(s, port.fd);
  port.fd = -1;
}

// Rearms every paused link even if there is room for just one message. read_link looks at the
// queue again before each packet, and the links that find it full pause once more.
void resume_links(Space &s, Port &port) {
  Transport *t = s.transport.get();
  if (!t || port.links.empty() || queue_full(port)) return;
  for (Link *link : port.links)
    if (link->paused) {
      link->paused = false;
      rearm(*t, *link);
    }
}

// Makes one socket pair per port on first use: this process reads one end as a link, and the other
// stands for the send right. Because the same end is returned each time, a process that gets it
// twice recognises the file in adopt_remote_socket and keeps a single port for it.
int send_socket_for(Space &s, Port &port) {
  if (port.send_peer_fd >= 0) return port.send_peer_fd;
  Transport *t = start_transport(s);
  int pair[2];
  if (!t || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  new_link(s, *t, pair[0], port.shared_from_this(), LinkKind::SendSocket, true);
  port.send_peer_fd = adopt_fd(s, pair[1]);
  return port.send_peer_fd;
}

// Each send-once right gets a socket pair of its own, since its link closes after one packet. The
// link starts unarmed, and the caller uses the token to start it with arm_link or give it up with
// discard_link.
int new_send_once_socket(Space &s, const PortRef &port, uint64_t *link_token) {
  Transport *t = start_transport(s);
  int pair[2];
  if (!t || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  *link_token = new_link(s, *t, pair[0], port, LinkKind::SendOnce, false)->token;
  return adopt_fd(s, pair[1]);
}

void arm_link(Space &s, uint64_t token) {
  Transport *t = s.transport.get();
  if (!t) return;
  auto it = t->links.find(token);
  if (it == t->links.end()) return;
  Link &link = *it->second;
  // The port may have died between the creation of the link and this call; there is nothing left
  // to read for.
  if (link.port->dead) return close_link(s, *t, &link);
  link.armed = poll_add(*t, link.fd, EPOLLIN | EPOLLONESHOT, link.token);
}

void discard_link(Space &s, uint64_t token) {
  Transport *t = s.transport.get();
  if (!t) return;
  auto it = t->links.find(token);
  if (it != t->links.end()) close_link(s, *t, it->second.get());
}

PortRef adopt_remote_socket(Space &s, int fd, bool once) {
  struct stat st;
  Transport *t = start_transport_for(s, fd, &st);
  if (!t) return nullptr;
  std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
  // Send rights to the same file share one port, so the same right received twice is the same port
  // here. A send-once right always gets a new port, as each one is used up separately.
  if (!once) {
    auto it = t->remote_by_file.find(key);
    if (it != t->remote_by_file.end())
      if (PortRef known = it->second.lock(); known && !known->dead) {
        close(fd);
        return known;
      }
  }
  auto port = std::make_shared<Port>(PortKind::Remote);
  port->fd = adopt_fd(s, fd);
  port->once = once;
  port->token = t->next_token++;
  port->file_dev = st.st_dev;
  port->file_ino = st.st_ino;
  // Only hang-ups matter: nothing is ever read from a right to a remote port.
  poll_add(*t, fd, 0, port->token);
  // A plain pointer that does not keep the port alive, so close_remote has to take it out before
  // the port goes away.
  t->remotes[port->token] = port.get();
  if (!once) t->remote_by_file[key] = port;
  return port;
}

PortRef adopt_memory_entry(Space &s, int fd, uint64_t offset, uint64_t size, vm_prot_t prot) {
  struct stat st;
  Transport *t = start_transport_for(s, fd, &st);
  if (!t) return nullptr;
  // The range and the protection are part of the identity: one file at offsets 0 and 4096 gives
  // two entries, and so does one range with different protections.
  MemoryEntryKey key{st.st_dev, st.st_ino, offset, size, prot};
  auto it = t->entry_by_file.find(key);
  if (it != t->entry_by_file.end())
    if (PortRef known = it->second.lock()) {
      close(fd);
      return known;
    }
  // The reopened descriptor refers to the same file, so the key above still fits. If reopening
  // fails there is no entry at all, rather than one that holds a writable descriptor.
  if (!(prot & VM_PROT_WRITE)) {
    // Whoever this entry is passed on to must not be able to write either.
    int read_only = reopen_read_only(fd);
    close(fd);
    if (read_only < 0) return nullptr;
    fd = read_only;
  }
  auto port = std::make_shared<Port>(PortKind::MemoryEntry);
  port->file = std::make_shared<SharedFile>(adopt_fd(s, fd));
  port->file_offset = offset;
  port->size = size;
  port->prot = prot;
  t->entry_by_file[key] = port;
  return port;
}

void add_listener(Space &s, const PortRef &port, const std::string &name, const std::string &path, int fd,
                  dev_t dev, ino_t ino) {
  Transport *t = start_transport(s);
  auto listener = std::make_unique<Listener>();
  listener->token = t->next_token++;
  listener->fd = adopt_fd(s, fd);
  listener->port = port;
  listener->name = name;
  listener->path = path;
  listener->dev = dev;
  listener->ino = ino;
  // Unlike a link, a listener is added without EPOLLONESHOT, so it stays armed after each event
  // and is never rearmed.
  poll_add(*t, fd, EPOLLIN, listener->token);
  // From here on the socket file is also removed at normal exit, should remove_listener not have
  // run by then.
  note_published_socket(path, dev, ino);
  port->services.push_back(name);
  s.services[name] = port;
  t->listeners.emplace(listener->token, std::move(listener));
}

void send_remote_notice(Space &, Port &remote, const std::vector<uint8_t> &bytes) {
  if (remote.fd < 0) return;
  std::vector<uint8_t> packet = encode_packet(bytes, {}, false);
  // The notice is sent once and its result ignored: if the socket is full it is lost rather than
  // holding up the caller. MSG_NOSIGNAL prevents a SIGPIPE when the other end is gone.
  send(remote.fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace mach::detail

namespace mach {

uint64_t dropped_message_count() {
  detail::SpaceCall call;
  // The transport is started on first need, and asking for the count does not start it; until then
  // the answer is 0.
  return call.s.transport ? call.s.transport->dropped_messages : 0;
}

uint64_t rejected_peer_count() {
  detail::SpaceCall call;
  return call.s.transport ? call.s.transport->rejected_peers : 0;
}

}  // namespace mach

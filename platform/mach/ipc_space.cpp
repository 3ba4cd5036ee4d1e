/*
 * Keeps this process's table of port names, where each name maps to an entry that counts the
 * rights held, while entries and messages share the ports themselves. Rights arrive through
 * copy_out_right and leave through the drop functions, which end in erase_if_empty; port_died
 * turns those that remain into dead names. Messages pass through enqueue and dequeue, which keep
 * the port's queue, the total of its port set and the event descriptors in step. The functions
 * that take a Space do not lock it, so the caller must hold its lock.
 */
#include "platform/mach/ipc_space.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/mach/mach_vm.h"
#include "platform/mach/transport.h"

namespace mach::detail {

namespace {

constinit std::mutex g_create_lock;
constinit std::atomic<Space *> g_space{nullptr};
constinit uint64_t g_generation = 0;
constinit bool g_fork_handlers = false;
// Spaces left behind in forked children: their objects belong to the parent
// and are never touched again, but stay reachable.
constinit std::vector<Space *> *g_abandoned = nullptr;

// Holding both locks across the fork means that no other thread is halfway through a change under
// them when the child's copy of memory is taken.
void before_fork() {
  g_create_lock.lock();
  if (Space *s = g_space.load()) s->lock.lock();
}

void after_fork_in_parent() {
  if (Space *s = g_space.load()) {
    s->message_pages.forget_shared_after_fork();
    s->lock.unlock();
  }
  g_create_lock.unlock();
}

// The child must not share the parent's sockets and files (a peer would not
// see the parent hang up while a child holds a copy), and its I/O thread is
// gone: it closes its copies and starts over with an empty space.
void after_fork_in_child() {
  if (Space *s = g_space.load()) {
    for (int fd : s->fds) close(fd);
    s->message_pages.drop_kept_in_child();
    if (!g_abandoned) g_abandoned = new std::vector<Space *>;
    g_abandoned->push_back(s);
    g_space.store(nullptr);
  }
  g_create_lock.unlock();
}

// event_signalled mirrors whether the descriptor is readable, so three messages queued in a row
// cost one write. A failed write leaves the flag false, and the next enqueue tries again.
void set_signalled(Port &port, bool on) {
  if (port.event_fd < 0 || port.event_signalled == on) return;
  uint64_t value = 1;
  if (on) {
    if (write(port.event_fd, &value, sizeof value) == sizeof value) port.event_signalled = true;
  } else {
    if (read(port.event_fd, &value, sizeof value) == sizeof value || errno == EAGAIN) port.event_signalled = false;
  }
}

bool has_messages(const Port &port) {
  return port.kind == PortKind::PortSet ? port.queued_in_members > 0 : !port.queue.empty();
}

void send_once_destroyed(Space &s, const PortRef &port) {
  if (!port || port->dead) return;
  if (port->kind == PortKind::Receive) {
    mach_msg_header_t header{};
    header.bits = MACH_MSGH_BITS(0, MACH_MSG_TYPE_PORT_SEND_ONCE);
    header.size = sizeof header;
    header.id = MACH_NOTIFY_SEND_ONCE;
    auto message = std::make_unique<Message>();
    message->bytes.resize(sizeof header);
    std::memcpy(message->bytes.data(), &header, sizeof header);
    message->dest_type = MACH_MSG_TYPE_PORT_SEND_ONCE;
    enqueue(s, *port, std::move(message));
  } else if (port->kind == PortKind::Remote) {
    // Closing the socket unused is what tells the owner.
    close_remote(s, *port);
    port->dead = true;
  }
}

}  // namespace

SharedFile::~SharedFile() {
  if (fd >= 0) release_fd(space(), fd);
}

// Runs when the last PortRef goes, on whatever thread drops it. It edits the space's descriptor
// set without locking, so that reference must be dropped under the space's lock.
Port::~Port() {
  Space &s = space();
  if (kind == PortKind::Remote) close_remote(s, *this);
  if (event_fd >= 0) release_fd(s, event_fd);
  if (send_peer_fd >= 0) release_fd(s, send_peer_fd);
}

mach_port_type_t Entry::type() const {
  if (port && port->kind == PortKind::PortSet) return MACH_PORT_TYPE_PORT_SET;
  mach_port_type_t t = MACH_PORT_TYPE_NONE;
  if (receive) t |= MACH_PORT_TYPE_RECEIVE;
  if (send_refs) t |= MACH_PORT_TYPE_SEND;
  if (send_once) t |= MACH_PORT_TYPE_SEND_ONCE;
  if (dead_refs) t |= MACH_PORT_TYPE_DEAD_NAME;
  if (!request.empty()) t |= MACH_PORT_TYPE_DNREQUEST;
  return t;
}

Space &space() {
  if (Space *s = g_space.load(std::memory_order_acquire)) return *s;
  std::lock_guard<std::mutex> guard(g_create_lock);
  if (Space *s = g_space.load()) return *s;
  // The flag survives a fork, as do the handlers. Registering them again in a child would run
  // before_fork twice at the child's next fork, and the second run would block on g_create_lock.
  if (!g_fork_handlers) {
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    g_fork_handlers = true;
  }
  auto *s = new Space;
  s->generation = ++g_generation;
  g_space.store(s, std::memory_order_release);
  return *s;
}

// A descriptor recorded here is closed in a forked child. A negative fd passes through unrecorded,
// so the result of a failed call can be handed in directly.
int adopt_fd(Space &s, int fd) {
  if (fd >= 0) s.fds.insert(fd);
  return fd;
}

void release_fd(Space &s, int fd) {
  if (fd < 0) return;
  s.fds.erase(fd);
  close(fd);
}

Entry *find_entry(Space &s, mach_port_name_t name) {
  auto it = s.names.find(name);
  return it == s.names.end() ? nullptr : &it->second;
}

mach_port_name_t insert_entry(Space &s, Entry entry) {
  mach_port_name_t name;
  do {
    name = ++s.last_name;
  } while (name == MACH_PORT_NULL || name == MACH_PORT_DEAD || s.names.count(name));
  // name_of gives the one name that gathers a port's receive and send rights. Send-once rights are
  // left out because each gets a name of its own. This must come before the line below moves entry
  // away.
  if (entry.port && (entry.receive || entry.send_refs) && entry.port->kind != PortKind::PortSet)
    s.name_of[entry.port.get()] = name;
  s.names.emplace(name, std::move(entry));
  return name;
}

// The entry is made on first use. Its permanent flag exempts it from send-reference counting and
// from erase_if_empty, which is why callers use find_entry's result without a null check.
static mach_port_name_t permanent_name(Space &s, mach_port_name_t &slot, PortKind kind) {
  if (slot == MACH_PORT_NULL) {
    Entry e;
    e.port = std::make_shared<Port>(kind);
    e.send_refs = 1;
    e.permanent = true;
    slot = insert_entry(s, std::move(e));
  }
  return slot;
}

mach_port_name_t task_name(Space &s) { return permanent_name(s, s.task_name, PortKind::Task); }

PortRef task_port(Space &s) { return find_entry(s, task_name(s))->port; }

PortRef bootstrap_port(Space &s) {
  return find_entry(s, permanent_name(s, s.bootstrap_name, PortKind::Bootstrap))->port;
}

PortRef new_receive_port() { return std::make_shared<Port>(PortKind::Receive); }

mach_port_name_t copy_out_right(Space &s, CarriedRight right) {
  if (right.empty()) return MACH_PORT_NULL;
  if (right.dead || right.port->dead) return MACH_PORT_DEAD;
  if (right.type == MACH_MSG_TYPE_PORT_SEND_ONCE) {
    Entry e;
    e.port = std::move(right.port);
    e.send_once = true;
    return insert_entry(s, std::move(e));
  }
  // A send right to a port that already has a name joins that name: a receive entry with send_refs
  // 0 keeps its name and goes to 1. The count stops at UINT32_MAX, since wrapping to 0 would read
  // as holding no send right.
  auto it = s.name_of.find(right.port.get());
  if (it != s.name_of.end()) {
    Entry *e = find_entry(s, it->second);
    if (!e->permanent && e->send_refs < UINT32_MAX) ++e->send_refs;
    return it->second;
  }
  Entry e;
  e.port = std::move(right.port);
  e.send_refs = 1;
  return insert_entry(s, std::move(e));
}

void release_right(Space &s, CarriedRight right) {
  if (right.type == MACH_MSG_TYPE_PORT_SEND_ONCE) send_once_destroyed(s, right.port);
}

void destroy_message(Space &s, MessagePtr message) {
  if (!message) return;
  release_right(s, std::move(message->reply));
  for (auto &right : message->rights) release_right(s, std::move(right));
  for (auto &memory : message->memory) s.message_pages.release(memory.address, memory.size);
}

void enqueue(Space &s, Port &port, MessagePtr message) {
  message->sequence = s.next_sequence++;
  port.queue.push_back(std::move(message));
  set_signalled(port, true);
  if (port.set) {
    ++port.set->queued_in_members;
    set_signalled(*port.set, true);
    port.set->receivers.notify_all();
  }
  port.receivers.notify_all();
}

MessagePtr dequeue(Space &s, Port &port) {
  MessagePtr message = std::move(port.queue.front());
  port.queue.pop_front();
  if (port.queue.empty()) set_signalled(port, false);
  if (port.set) {
    --port.set->queued_in_members;
    if (port.set->queued_in_members == 0) set_signalled(*port.set, false);
  }
  port.senders.notify_all();
  resume_links(s, port);
  return message;
}

void join_set(Port &port, const PortRef &set) {
  port.set = set;
  set->members.push_back(&port);
  // Messages queued before joining count at once: a port with 3 waiting messages raises the total
  // by 3, and leave_set later subtracts whatever is queued then.
  set->queued_in_members += port.queue.size();
  if (set->queued_in_members) set_signalled(*set, true);
  set->receivers.notify_all();
}

void leave_set(Port &port) {
  if (!port.set) return;
  Port &set = *port.set;
  std::erase(set.members, &port);
  set.queued_in_members -= port.queue.size();
  if (set.queued_in_members == 0) set_signalled(set, false);
  set.receivers.notify_all();
  // Comes last, because it may drop the last reference to the set.
  port.set.reset();
}

// ref must not be the PortRef stored in an entry, since the loop over names resets those while
// still comparing against ref. dead is set before any clean-up, so a nested call returns at once
// and a send-once right to this port, carried in its own queue, sends nothing back.
void port_died(Space &s, const PortRef &ref) {
  Port &p = *ref;
  if (p.dead) return;
  p.dead = true;
  switch (p.kind) {
    case PortKind::Receive: {
      close_port_transport(s, p);
      // Must come before the queue is moved out: leave_set subtracts the queue's length, which
      // would then be 0 and leave the set's total too high.
      leave_set(p);
      std::deque<MessagePtr> queue = std::move(p.queue);
      p.queue.clear();
      for (auto &message : queue) destroy_message(s, std::move(message));
      break;
    }
    case PortKind::PortSet:
      for (Port *member : p.members) {
        member->set.reset();
        member->receivers.notify_all();
      }
      p.members.clear();
      p.queued_in_members = 0;
      break;
    case PortKind::Remote:
      close_remote(s, p);
      break;
    default:
      break;
  }
  if (p.event_fd >= 0) {
    release_fd(s, p.event_fd);
    p.event_fd = -1;
  }
  p.receivers.notify_all();
  p.senders.notify_all();
  if (p.kind == PortKind::PortSet) return;

  // Every name of the port becomes a dead name holding the references of the
  // rights it had, plus one for a dead-name notification.
  std::vector<std::pair<mach_port_name_t, CarriedRight>> notices;
  std::vector<mach_port_name_t> gone;
  for (auto &[name, e] : s.names) {
    if (e.port != ref) continue;
    // A name with 2 send references and a request ends with 3 dead references. A name with only
    // the receive right comes to 0 and is erased after the loop, because erasing it here would
    // invalidate the iteration.
    uint32_t refs = e.send_refs + (e.send_once ? 1 : 0);
    e.receive = false;
    e.send_refs = 0;
    e.send_once = false;
    e.port.reset();
    if (!e.request.empty()) {
      ++refs;
      notices.emplace_back(name, std::move(e.request));
      e.request = CarriedRight{};
    }
    if (refs == 0)
      gone.push_back(name);
    else
      e.dead_refs += refs;
  }
  s.name_of.erase(&p);
  for (mach_port_name_t name : gone) s.names.erase(name);
  for (auto &[name, request] : notices) send_port_notification(s, std::move(request), MACH_NOTIFY_DEAD_NAME, name);
}

void erase_if_empty(Space &s, mach_port_name_t name) {
  auto it = s.names.find(name);
  if (it == s.names.end()) return;
  Entry &e = it->second;
  if (e.permanent || e.receive || e.send_refs || e.send_once || e.dead_refs) return;
  if (e.port && e.port->kind == PortKind::PortSet) return;
  CarriedRight request = std::move(e.request);
  if (e.port) {
    auto owner = s.name_of.find(e.port.get());
    // A send-once entry can refer to a port whose name_of mapping belongs to another name, so the
    // mapping goes only when it points here.
    if (owner != s.name_of.end() && owner->second == name) s.name_of.erase(owner);
  }
  s.names.erase(it);
  if (!request.empty()) send_port_notification(s, std::move(request), MACH_NOTIFY_PORT_DELETED, name);
}

// erase_if_empty may destroy entry, so callers must not use it afterwards. While the receive right
// remains, the name and its port stay even at 0 send references.
void drop_send_ref(Space &s, mach_port_name_t name, Entry &entry) {
  if (entry.permanent || entry.send_refs == 0) return;
  if (--entry.send_refs == 0 && !entry.receive) {
    s.name_of.erase(entry.port.get());
    entry.port.reset();
  }
  erase_if_empty(s, name);
}

void drop_send_once(Space &s, mach_port_name_t name, Entry &entry) {
  entry.send_once = false;
  entry.port.reset();
  erase_if_empty(s, name);
}

void drop_dead_ref(Space &s, mach_port_name_t name, Entry &entry) {
  if (entry.dead_refs) --entry.dead_refs;
  erase_if_empty(s, name);
}

void send_kernel_message(Space &s, CarriedRight send_once, std::vector<uint8_t> bytes) {
  PortRef port = std::move(send_once.port);
  if (!port || send_once.dead || port->dead) return;
  if (port->kind == PortKind::Receive) {
    auto message = std::make_unique<Message>();
    message->bytes = std::move(bytes);
    message->dest_type = MACH_MSG_TYPE_PORT_SEND_ONCE;
    enqueue(s, *port, std::move(message));
  } else if (port->kind == PortKind::Remote) {
    send_remote_notice(s, *port, bytes);
    // The notice uses up the send-once right, so the link is closed and the port marked dead,
    // which makes later attempts to use it return early.
    close_remote(s, *port);
    port->dead = true;
  }
}

void send_port_notification(Space &s, CarriedRight send_once, mach_msg_id_t id, mach_port_name_t name) {
  mach_port_notification_t notice{};
  notice.header.bits = MACH_MSGH_BITS(0, MACH_MSG_TYPE_PORT_SEND_ONCE);
  notice.header.size = sizeof notice;
  notice.header.id = id;
  notice.ndr = NDR_record;
  notice.name = name;
  std::vector<uint8_t> bytes(sizeof notice);
  std::memcpy(bytes.data(), &notice, sizeof notice);
  send_kernel_message(s, std::move(send_once), std::move(bytes));
}

int event_fd(Space &s, Port &port) {
  if (port.event_fd < 0) {
    port.event_fd = adopt_fd(s, eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    port.event_signalled = false;
    // Messages may have been queued before anyone asked for the descriptor; without this it would
    // stay unreadable until the next enqueue.
    if (port.event_fd >= 0 && has_messages(port)) set_signalled(port, true);
  }
  return port.event_fd;
}

}  // namespace mach::detail

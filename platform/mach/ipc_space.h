// The process's port name space and the objects behind the names.
//
// One mutex (Space::lock) guards everything here and in the transport:
// every call of the layer takes it, and every function of this header
// expects the caller to hold it. Objects are only created, changed and
// released under it, which keeps the many small invariants between names,
// ports, queued messages and open files simple.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mach/message_pages.h"
#include "platform/mach/mach_types.h"

namespace mach::detail {

struct Port;
using PortRef = std::shared_ptr<Port>;

// An open file shared by memory regions and memory entries; closed when the
// last holder lets go.
struct SharedFile {
  explicit SharedFile(int descriptor) : fd(descriptor) {}
  ~SharedFile();
  SharedFile(const SharedFile &) = delete;
  SharedFile &operator=(const SharedFile &) = delete;
  int fd;
};
using SharedFileRef = std::shared_ptr<SharedFile>;

// A right while it travels in a message or waits to be handed out.
struct CarriedRight {
  PortRef port;                    // null for MACH_PORT_NULL and MACH_PORT_DEAD
  bool dead = false;               // MACH_PORT_DEAD
  mach_msg_type_name_t type = 0;   // MACH_MSG_TYPE_PORT_SEND or _PORT_SEND_ONCE
  bool empty() const { return !port && !dead; }
};

// Out-of-line memory of a queued message: read-only pages that the message
// owns until a receiver takes them.
struct CarriedMemory {
  void *address = nullptr;
  uint64_t size = 0;
};

// Who sent a message (see audit_token_t).
struct Sender {
  int32_t pid = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
};

// A queued message: its bytes as sent, and the rights and memory that its
// header and descriptors carry, in descriptor order. Names and addresses in
// the bytes are filled in when a receiver takes it.
struct Message {
  std::vector<uint8_t> bytes;
  mach_msg_type_name_t dest_type = MACH_MSG_TYPE_PORT_SEND;
  CarriedRight reply;
  std::vector<CarriedRight> rights;
  std::vector<CarriedMemory> memory;
  uint64_t sequence = 0;
  Sender sender;  // the layer itself unless set
};
using MessagePtr = std::unique_ptr<Message>;

enum class PortKind : uint8_t {
  Receive,      // a port of this process with a message queue
  PortSet,      // a set of receive rights
  Remote,       // a right to a port of another process, through a socket
  MemoryEntry,  // mappable memory
  Task,         // the task port
  Bootstrap,    // the bootstrap service
};

struct Link;

struct Port : std::enable_shared_from_this<Port> {
  explicit Port(PortKind k) : kind(k) {}
  ~Port();
  Port(const Port &) = delete;
  Port &operator=(const Port &) = delete;

  PortKind kind;
  bool dead = false;

  // Receive rights.
  std::deque<MessagePtr> queue;
  mach_port_msgcount_t qlimit = MACH_PORT_QLIMIT_DEFAULT;
  PortRef set;                        // the set that holds this right
  std::condition_variable receivers;  // receivers waiting for a message (also on sets)
  std::condition_variable senders;    // senders waiting for room
  int event_fd = -1;                  // readable while messages are queued
  bool event_signalled = false;
  int send_peer_fd = -1;              // socket handed out as send right to other processes
  std::vector<Link *> links;          // sockets through which other processes send here
  std::vector<std::string> services;  // bootstrap names published for it

  // Port sets: raw pointers; members take themselves out when they die.
  std::vector<Port *> members;
  size_t queued_in_members = 0;

  // Rights to ports of other processes.
  int fd = -1;
  bool once = false;  // a send-once right
  uint64_t token = 0;
  dev_t file_dev = 0;
  ino_t file_ino = 0;

  // Memory entries.
  SharedFileRef file;
  uint64_t file_offset = 0;
  uint64_t size = 0;
  vm_prot_t prot = VM_PROT_NONE;
};

// What one name denotes.
struct Entry {
  PortRef port;  // null for a dead name
  bool receive = false;
  uint32_t send_refs = 0;
  bool send_once = false;
  uint32_t dead_refs = 0;
  bool permanent = false;  // the task and bootstrap names
  CarriedRight request;    // dead-name request (a send-once right), if any
  mach_port_type_t type() const;
};

// A region of shareable memory made by vm_allocate or vm_map.
struct Region {
  vm_size_t size = 0;
  SharedFileRef file;
  uint64_t file_offset = 0;
  vm_prot_t prot = VM_PROT_NONE;
};

struct Transport;

struct Space {
  std::mutex lock;
  uint64_t generation = 0;
  std::unordered_map<mach_port_name_t, Entry> names;
  std::unordered_map<const Port *, mach_port_name_t> name_of;  // name of receive/send rights
  mach_port_name_t last_name = 0x100;
  uint64_t next_sequence = 1;
  mach_port_name_t task_name = MACH_PORT_NULL;
  mach_port_name_t bootstrap_name = MACH_PORT_NULL;
  std::set<int> fds;                         // every descriptor the layer owns
  std::map<vm_address_t, Region> regions;    // shareable memory by start address
  std::map<std::string, PortRef> services;   // names published by this process
  std::unique_ptr<Transport> transport;
  MessagePages message_pages;                // out-of-line regions of messages in this process
};

// The current process's space, made on first use. A forked child starts with
// a fresh, empty space: it owns none of its parent's ports.
Space &space();

Entry *find_entry(Space &s, mach_port_name_t name);

// The task name, made on first use.
mach_port_name_t task_name(Space &s);

// The opening of the layer's calls: the space with its lock taken, held
// until the call returns (a call that waits lets it go and takes it again
// through `lock`), and the checks the calls on a task's names make first.
struct SpaceCall {
  SpaceCall() : s(space()), lock(s.lock) {}
  SpaceCall(const SpaceCall &) = delete;
  SpaceCall &operator=(const SpaceCall &) = delete;

  // MACH_SEND_INVALID_DEST unless task is this process's task (made on first
  // use); otherwise `arguments`: the result of the call's own checks of its
  // other arguments, which come second (they read only the arguments).
  kern_return_t check_task(task_t task, kern_return_t arguments = KERN_SUCCESS) {
    if (task != task_name(s)) return MACH_SEND_INVALID_DEST;
    return arguments;
  }

  // check_task, then the entry of name in *entry, or `missing` when the name
  // denotes nothing.
  kern_return_t find(task_t task, mach_port_name_t name, Entry **entry,
                     kern_return_t arguments = KERN_SUCCESS, kern_return_t missing = KERN_INVALID_NAME) {
    *entry = nullptr;
    if (kern_return_t r = check_task(task, arguments)) return r;
    *entry = find_entry(s, name);
    return *entry ? KERN_SUCCESS : missing;
  }

  Space &s;
  std::unique_lock<std::mutex> lock;
};

// Descriptor bookkeeping: adopt registers one the layer now owns, release
// closes one.
int adopt_fd(Space &s, int fd);
void release_fd(Space &s, int fd);

mach_port_name_t insert_entry(Space &s, Entry entry);

PortRef task_port(Space &s);
PortRef bootstrap_port(Space &s);

PortRef new_receive_port();

// Hands a carried right to this process's name space: a send right joins
// the name that already denotes the port; a send-once right gets a name of
// its own; a dead port gives MACH_PORT_DEAD.
mach_port_name_t copy_out_right(Space &s, CarriedRight right);

// Lets go of a carried right: a send-once right that was never used sends
// a send-once notification to its port.
void release_right(Space &s, CarriedRight right);

// Lets go of a message that no receiver will take.
void destroy_message(Space &s, MessagePtr message);

// Queues a message on a live receive right and wakes its receivers.
void enqueue(Space &s, Port &port, MessagePtr message);
// Takes the head message off a port and updates its signalling.
MessagePtr dequeue(Space &s, Port &port);
// Moves a receive right into a set, or out of the one it is in.
void join_set(Port &port, const PortRef &set);
void leave_set(Port &port);
// Whether ordinary senders must wait.
inline bool queue_full(const Port &port) { return port.queue.size() >= port.qlimit; }

// The port died: its queue is flushed, its files closed, every name that
// denotes it becomes a dead name, and dead-name requests are served.
void port_died(Space &s, const PortRef &port);

// Removes one send, send-once or dead-name reference of a name (the
// entry's bookkeeping after a right moved out or was deallocated).
void drop_send_ref(Space &s, mach_port_name_t name, Entry &entry);
void drop_send_once(Space &s, mach_port_name_t name, Entry &entry);
void drop_dead_ref(Space &s, mach_port_name_t name, Entry &entry);
// Erases a name whose rights are all gone; an outstanding dead-name request
// then gets a port-deleted notification.
void erase_if_empty(Space &s, mach_port_name_t name);

// Sends a message made by the layer (a notification) through a send-once
// right; it is never held back by a queue limit.
void send_kernel_message(Space &s, CarriedRight send_once, std::vector<uint8_t> bytes);
void send_port_notification(Space &s, CarriedRight send_once, mach_msg_id_t id, mach_port_name_t name);

// The event descriptor of a receive right or set, made on first use.
int event_fd(Space &s, Port &port);

}  // namespace mach::detail

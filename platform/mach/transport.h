// Messages between processes: SOCK_SEQPACKET Unix-domain sockets, with
// rights and memory passed as file descriptors (SCM_RIGHTS).
//
// A receive right that other processes may send to has one socket pair:
// this process reads from one end (a link), and the other end is what
// travels as the send right; every holder shares that one file, so the same
// port received twice is known by its file and gets one name. A send-once
// right travels as a socket pair of its own; when its holder closes it
// unused, its port gets a send-once notification. A right held here to a
// port of another process is a socket whose hang-up makes that port dead.
// One I/O thread per process, started on first need, reads the links,
// accepts connections on published names, and watches for hang-ups.
//
// Every function expects the space lock to be held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/mach/ipc_space.h"

namespace mach::detail {

enum class LinkKind : uint8_t {
  SendSocket,  // the shared end of a port's send socket pair
  Accepted,    // a connection accepted on a published name
  SendOnce,    // the end of one send-once right
};

struct Link {
  uint64_t token = 0;
  int fd = -1;
  PortRef port;
  LinkKind kind = LinkKind::SendSocket;
  bool armed = false;   // in the I/O thread's poll set
  bool paused = false;  // not read while the port's queue is full
};

struct Listener {
  uint64_t token = 0;
  int fd = -1;
  PortRef port;
  std::string name;
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
};

using MemoryEntryKey = std::tuple<dev_t, ino_t, uint64_t, uint64_t, vm_prot_t>;

struct Transport {
  int epoll_fd = -1;
  uint64_t next_token = 1;
  std::unordered_map<uint64_t, std::unique_ptr<Link>> links;
  std::unordered_map<uint64_t, std::unique_ptr<Listener>> listeners;
  std::unordered_map<uint64_t, Port *> remotes;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<Port>> remote_by_file;
  std::map<MemoryEntryKey, std::weak_ptr<Port>> entry_by_file;
  uint64_t rejected_peers = 0;
  uint64_t dropped_messages = 0;
  std::vector<uint8_t> read_buffer;  // the I/O thread's, made before it starts
};

// The transport, with its I/O thread running; null when it cannot start.
Transport *start_transport(Space &s);

// Closes a dying receive right's sockets and withdraws its published names.
void close_port_transport(Space &s, Port &port);
// Closes the socket of a right to a remote port.
void close_remote(Space &s, Port &port);
// Reads paused links again once the port has room.
void resume_links(Space &s, Port &port);

// The socket that travels as a send right to a local receive right.
int send_socket_for(Space &s, Port &port);
// A new send-once socket pair for a local receive right: returns the end
// that travels (owned by the layer) and the token of the link that will read
// the other end, which starts working only when armed.
int new_send_once_socket(Space &s, const PortRef &port, uint64_t *link_token);
void arm_link(Space &s, uint64_t token);
void discard_link(Space &s, uint64_t token);

// A right to a remote port over a received or connected socket (the layer
// takes the descriptor). A send right to a port already known by its socket
// file joins that port.
PortRef adopt_remote_socket(Space &s, int fd, bool once);

// A memory entry over a received file (the layer takes the descriptor).
PortRef adopt_memory_entry(Space &s, int fd, uint64_t offset, uint64_t size, vm_prot_t prot);

// Publishes a listening socket for a receive right.
void add_listener(Space &s, const PortRef &port, const std::string &name, const std::string &path, int fd,
                  dev_t dev, ino_t ino);

struct IncomingPacket;

// Turns a checked packet into a message for a port of this process: regions
// are mapped first (the only step that can fail, which closes everything),
// then rights are made from the descriptors.
MessagePtr message_from_packet(Space &s, IncomingPacket &packet, std::string *error);

// Sends a message that the layer made (a notification) to a remote port
// without waiting; dropped when the peer's queue is full.
void send_remote_notice(Space &s, Port &remote, const std::vector<uint8_t> &bytes);

}  // namespace mach::detail

namespace mach {

// Messages from other processes dropped because they did not match what
// arrived with them, and connections refused for their user.
uint64_t dropped_message_count();
uint64_t rejected_peer_count();

}  // namespace mach

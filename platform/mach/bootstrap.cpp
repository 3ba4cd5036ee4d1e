// Publishing ports under names and finding them again.

#include "platform/mach/bootstrap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/mach/ipc_space.h"
#include "platform/mach/mach_log.h"
#include "platform/mach/peer_credentials.h"
#include "platform/mach/published_sockets.h"
#include "platform/mach/transport.h"

using namespace mach::detail;

namespace {

kern_return_t check_call(Space &s, mach_port_t bootstrap, const char *name) {
  bootstrap_port(s);
  if (bootstrap == MACH_PORT_NULL || bootstrap != s.bootstrap_name) return MACH_SEND_INVALID_DEST;
  if (!mach::bootstrap_name_valid(name)) return KERN_INVALID_ARGUMENT;
  return KERN_SUCCESS;
}

sockaddr_un socket_address(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Binds a listening socket at the path, replacing a stale one. Publishers of
// every process take the directory's lock meanwhile, so that two of them
// cannot both take a stale name, and a look-up that finds a stale socket
// does not remove one that is being set up. The space's lock (held by
// lock on entry and on return) is let go while the directory's lock is
// waited for and the socket is set up, so that a publisher waiting on
// another process does not stop every other call of this process.
kern_return_t publish(Space &s, std::unique_lock<std::mutex> &lock, const PortRef &port, const char *name) {
  if (auto known = s.services.find(name); known != s.services.end() && !known->second->dead)
    return BOOTSTRAP_SERVICE_ACTIVE;
  std::string path, error;
  if (!mach::bootstrap_socket_path(name, &path, &error, true)) {
    log_error("cannot publish \"%s\": %s", name, error.c_str());
    return BOOTSTRAP_NOT_PRIVILEGED;
  }
  if (!start_transport(s)) return KERN_RESOURCE_SHORTAGE;
  lock.unlock();
  int lock_fd = lock_publish_directory(path);
  if (lock_fd < 0) {
    lock.lock();
    return BOOTSTRAP_NOT_PRIVILEGED;
  }
  kern_return_t result = KERN_FAILURE;
  sockaddr_un address = socket_address(path);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Accepted connections take the flag over, so that no packet that
  // arrives before their link is made comes without its sender.
  const int on = 1;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  struct stat st {};
  for (int attempt = 0; fd >= 0 && attempt < 2; ++attempt) {
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
      if (listen(fd, SOMAXCONN) == 0 && stat(path.c_str(), &st) == 0) result = KERN_SUCCESS;
      break;
    }
    if (errno != EADDRINUSE) break;
    if (someone_listens(path)) {
      result = BOOTSTRAP_SERVICE_ACTIVE;
      break;
    }
    unlink(path.c_str());
  }
  close(lock_fd);
  lock.lock();
  if (result != KERN_SUCCESS) {
    if (fd >= 0) close(fd);
    return result;
  }
  add_listener(s, port, name, path, fd, st.st_dev, st.st_ino);
  return KERN_SUCCESS;
}

}  // namespace

kern_return_t task_get_bootstrap_port(task_t task, mach_port_t *bootstrap) {
  SpaceCall call;
  if (kern_return_t r = call.check_task(task, bootstrap ? KERN_SUCCESS : KERN_INVALID_ARGUMENT)) return r;
  bootstrap_port(call.s);
  *bootstrap = call.s.bootstrap_name;
  return KERN_SUCCESS;
}

kern_return_t bootstrap_check_in(mach_port_t bootstrap, const char *service_name, mach_port_t *service_port) {
  SpaceCall call;
  Space &s = call.s;
  if (kern_return_t r = check_call(s, bootstrap, service_name)) return r;
  if (!service_port) return KERN_INVALID_ARGUMENT;
  PortRef port = new_receive_port();
  if (kern_return_t r = publish(s, call.lock, port, service_name)) return r;
  Entry e;
  e.port = port;
  e.receive = true;
  *service_port = insert_entry(s, std::move(e));
  return KERN_SUCCESS;
}

kern_return_t bootstrap_register2(mach_port_t bootstrap, const char *service_name, mach_port_t service_port,
                                  uint64_t flags) {
  SpaceCall call;
  if (kern_return_t r = check_call(call.s, bootstrap, service_name)) return r;
  if (flags != 0) return KERN_INVALID_ARGUMENT;
  Entry *e = find_entry(call.s, service_port);
  if (!e || !e->port || !(e->receive || e->send_refs) || e->port->kind != PortKind::Receive) return KERN_INVALID_RIGHT;
  PortRef port = e->port;
  return publish(call.s, call.lock, port, service_name);
}

kern_return_t bootstrap_register(mach_port_t bootstrap, const char *service_name, mach_port_t service_port) {
  return bootstrap_register2(bootstrap, service_name, service_port, 0);
}

kern_return_t bootstrap_look_up(mach_port_t bootstrap, const char *service_name, mach_port_t *service_port) {
  SpaceCall call;
  Space &s = call.s;
  std::unique_lock<std::mutex> &lock = call.lock;
  if (kern_return_t r = check_call(s, bootstrap, service_name)) return r;
  if (!service_port) return KERN_INVALID_ARGUMENT;
  if (auto known = s.services.find(service_name); known != s.services.end() && !known->second->dead) {
    // Published by this process: messages stay in memory.
    *service_port = copy_out_right(s, CarriedRight{known->second, false, MACH_MSG_TYPE_PORT_SEND});
    return KERN_SUCCESS;
  }
  std::string path, error;
  if (!mach::bootstrap_socket_path(service_name, &path, &error)) {
    // Said once: a process that cannot find the directory asks again often.
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) log_error("cannot look up \"%s\": %s", service_name, error.c_str());
    return BOOTSTRAP_UNKNOWN_SERVICE;
  }
  lock.unlock();
  sockaddr_un address = socket_address(path);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return KERN_RESOURCE_SHORTAGE;
  if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    // A socket that refuses was left by a process that ended without
    // withdrawing it.
    if (errno == ECONNREFUSED) remove_stale_socket(path);
    close(fd);
    return BOOTSTRAP_UNKNOWN_SERVICE;
  }
  if (!mach::socket_peer_acceptable(fd)) {
    close(fd);
    log_error("refused the server of \"%s\": it runs as another user", service_name);
    return BOOTSTRAP_NOT_PRIVILEGED;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  lock.lock();
  PortRef port = adopt_remote_socket(s, fd, false);
  if (!port) return KERN_RESOURCE_SHORTAGE;
  *service_port = copy_out_right(s, CarriedRight{port, false, MACH_MSG_TYPE_PORT_SEND});
  return KERN_SUCCESS;
}

/*
 * Compares the user the kernel reports for a socket's peer with the effective user, or with an
 * override kept in two process-wide atomics.
 */
#include "platform/mach/peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace mach {

namespace {
constinit std::atomic<bool> g_override{false};
constinit std::atomic<uid_t> g_override_uid{0};
}  // namespace

bool peer_credentials_acceptable(uid_t peer_uid, uid_t expected_uid) { return peer_uid == expected_uid; }

uid_t expected_peer_uid() { return g_override.load() ? g_override_uid.load() : geteuid(); }

void set_expected_peer_uid_for_testing(uid_t uid) {
  // The uid is stored before the flag, so a reader that sees the flag also finds the uid.
  g_override_uid.store(uid);
  g_override.store(true);
}

void reset_expected_peer_uid_for_testing() { g_override.store(false); }

bool socket_peer_acceptable(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  // A failed query or a result of unexpected length counts as not acceptable.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
  return peer_credentials_acceptable(cred.uid, expected_peer_uid());
}

}  // namespace mach

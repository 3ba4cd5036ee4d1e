// Who may talk to this process's ports: processes of the same user only.
// Every connection and every socket received as a right is checked
// (SO_PEERCRED) before anything that comes through it is accepted.
#pragma once

#include <sys/types.h>

namespace mach {

// Whether a peer running as peer_uid is acceptable when expected_uid is
// this process's user.
bool peer_credentials_acceptable(uid_t peer_uid, uid_t expected_uid);

// The user that peers must run as: the effective user, unless a test has
// chosen another one to play a stranger.
uid_t expected_peer_uid();
void set_expected_peer_uid_for_testing(uid_t uid);
void reset_expected_peer_uid_for_testing();

// Whether the process at the other end of a Unix-domain socket is
// acceptable.
bool socket_peer_acceptable(int fd);

}  // namespace mach

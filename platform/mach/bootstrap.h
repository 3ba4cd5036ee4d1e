// The bootstrap service: ports published under names, found by other
// threads of this process and by other processes of the same user.
//
// A published name is a listening socket in a private directory,
// $XDG_RUNTIME_DIR/helvin/ (or /tmp/helvin-<uid>/ when XDG_RUNTIME_DIR is
// unset or names no existing directory), mode 0700 and owned by the user. A name is 1 to 127 printable
// characters without '/' that does not start with '.'. Connections from a
// process of another user are refused, and a look-up refuses a server of
// another user.
#pragma once

#include <string>

#include "platform/mach/mach_types.h"

// A send right to the bootstrap service (it never dies; deallocating it is
// harmless).
kern_return_t task_get_bootstrap_port(task_t task, mach_port_t *bootstrap);

// Makes a receive right and publishes it under the name.
// BOOTSTRAP_SERVICE_ACTIVE when a live server already has the name.
kern_return_t bootstrap_check_in(mach_port_t bootstrap, const char *service_name, mach_port_t *service_port);

// Publishes an existing port of this process (a name holding its receive
// right or a send right to it) under the name; flags must be 0.
kern_return_t bootstrap_register2(mach_port_t bootstrap, const char *service_name, mach_port_t service_port,
                                  uint64_t flags);
kern_return_t bootstrap_register(mach_port_t bootstrap, const char *service_name, mach_port_t service_port);

// A send right to the port published under the name.
// BOOTSTRAP_UNKNOWN_SERVICE when none is; BOOTSTRAP_NOT_PRIVILEGED when the
// server belongs to another user.
kern_return_t bootstrap_look_up(mach_port_t bootstrap, const char *service_name, mach_port_t *service_port);

namespace mach {

// Whether a service name is acceptable (see above).
bool bootstrap_name_valid(const char *name);

// The directory of published names for a given XDG_RUNTIME_DIR value (null
// or empty: unset), made if missing. False, with a reason in
// *error, when it cannot be made or is not a private directory of the user.
bool bootstrap_directory_for(const char *runtime_dir, std::string *directory, std::string *error);

// The socket path of a service name under the current environment.
bool bootstrap_socket_path(const char *name, std::string *path, std::string *error);

}  // namespace mach

// The bootstrap service: ports published under names, found by other
// threads of this process and by other processes of the same user.
//
// A published name is a listening socket in a private directory,
// $XDG_RUNTIME_DIR/helvin/ (or /tmp/helvin-<uid>/ when XDG_RUNTIME_DIR is
// unset or names no existing directory, and a private directory of the
// publisher's own when another user has taken that name; see
// bootstrap_directory_in), mode 0700 and owned by the user. Sockets are
// removed when their port dies and when the process exits; one that no
// process answers any more is removed by the next publish or look-up of its
// name. A name is 1 to 127 printable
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

// Where a process looks for the directory of published names.
struct BootstrapPlaces {
  const char *runtime_dir = nullptr;   // XDG_RUNTIME_DIR (null or empty: unset)
  const char *fallback_dir = nullptr;  // a fallback this process made, or null
  const char *recorded_dir = nullptr;  // HELVIN_BOOTSTRAP_DIR, or null
  const char *temp_root = "/tmp";      // the system's temporary directory
};

// The variable that tells a process the fallback directory of the process
// that publishes its names (set by whoever starts it; the port layer never
// changes the environment).
inline constexpr const char kBootstrapDirectoryVariable[] = "HELVIN_BOOTSTRAP_DIR";

// The directory of published names: $XDG_RUNTIME_DIR/helvin when that is an
// existing absolute directory (made if missing); else a known fallback that
// is still a private directory of the user; else <temp_root>/helvin-<uid>
// (made if missing). When that name is taken by something that is not a
// private directory of the user, and may_make_fallback is set, a new private
// directory <temp_root>/helvin-<uid>-XXXXXX is made (*made_fallback tells).
// False, with a reason in *error, when there is no usable directory.
bool bootstrap_directory_in(const BootstrapPlaces &places, bool may_make_fallback, std::string *directory,
                            bool *made_fallback, std::string *error);
// The same for a given XDG_RUNTIME_DIR value under /tmp, allowed to make a
// fallback.
bool bootstrap_directory_for(const char *runtime_dir, std::string *directory, std::string *error);

// The socket path of a service name under the current environment. A
// publisher (publishing set) that has to make a fallback directory keeps it
// for the rest of the process, in a variable of the layer's own set once
// under a lock (forked children inherit it); a look-up never makes one.
bool bootstrap_socket_path(const char *name, std::string *path, std::string *error, bool publishing = false);

// Puts the temporary root somewhere else (null: back to /tmp).
void set_bootstrap_temp_root_for_testing(const char *root);

}  // namespace mach

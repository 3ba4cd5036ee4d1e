// Port rights: allocation, reference counts, port sets, queue limits and
// dead-name notifications, in the process's one name space.
//
// Every call takes the task (always mach_task_self()); another value gives
// MACH_SEND_INVALID_DEST, as a call to a port that is no task would.
#pragma once

#include "platform/mach/mach_types.h"

// The name of this process's task port. It never dies.
mach_port_t mach_task_self();

// Makes a receive right (MACH_PORT_RIGHT_RECEIVE) or an empty port set
// (MACH_PORT_RIGHT_PORT_SET) under a new name.
kern_return_t mach_port_allocate(ipc_space_t task, mach_port_right_t right, mach_port_name_t *name);

// Removes every right that the name denotes; a receive right's port dies,
// which turns the send rights of its holders into dead names.
kern_return_t mach_port_destroy(ipc_space_t task, mach_port_name_t name);

// Drops one user reference of a send right, a send-once right or a dead
// name.
kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name);

// Changes the references of one right of a name: send and dead-name
// references by delta; receive, send-once and port-set rights only by -1
// (which destroys them) or 0.
kern_return_t mach_port_mod_refs(ipc_space_t task, mach_port_name_t name, mach_port_right_t right,
                                 mach_port_delta_t delta);

// Adds a right to the name that already denotes the port: with
// MACH_MSG_TYPE_MAKE_SEND a send right made from the receive right, with
// MACH_MSG_TYPE_COPY_SEND another send reference. poly must equal name.
kern_return_t mach_port_insert_right(ipc_space_t task, mach_port_name_t name, mach_port_t poly,
                                     mach_msg_type_name_t poly_poly);

// Moves a receive right into the port set `after`, or out of its set when
// `after` is MACH_PORT_NULL.
kern_return_t mach_port_move_member(ipc_space_t task, mach_port_name_t member, mach_port_name_t after);

// Requests a dead-name notification (MACH_NOTIFY_DEAD_NAME) for a name,
// delivered through a send-once right made from `notify` (MAKE_SEND_ONCE) or
// moved from it (MOVE_SEND_ONCE); MACH_PORT_NULL cancels the request. The
// request it replaces comes back in *previous (the caller owns that right).
// When the name is already dead, the notification is sent at once. Only
// dead-name notifications exist here; other variants give KERN_INVALID_VALUE.
kern_return_t mach_port_request_notification(ipc_space_t task, mach_port_name_t name, int32_t variant,
                                             mach_port_msgcount_t sync, mach_port_t notify,
                                             mach_msg_type_name_t notify_poly, mach_port_t *previous);

// Queue limits of a receive right (MACH_PORT_LIMITS_INFO, one integer: the
// number of messages that senders may queue, at most MACH_PORT_QLIMIT_MAX).
// Send-once rights and notifications are never held back by the limit.
kern_return_t mach_port_set_attributes(ipc_space_t task, mach_port_name_t name, mach_port_flavor_t flavor,
                                       mach_port_info_t info, mach_msg_type_number_t count);
kern_return_t mach_port_get_attributes(ipc_space_t task, mach_port_name_t name, mach_port_flavor_t flavor,
                                       mach_port_info_t info, mach_msg_type_number_t *count);

// What the name denotes (MACH_PORT_TYPE_* bits).
kern_return_t mach_port_type(ipc_space_t task, mach_port_name_t name, mach_port_type_t *type);

namespace mach {

// A file descriptor that polls readable while messages are queued on the
// receive right or on any member of the port set `name` of the task (which
// must be this process's, as for every call on a task's names). The layer
// owns it: do not read or close it; it is closed when the right is
// destroyed, so take it out of any poll set first.
kern_return_t port_event_fd(ipc_space_t task, mach_port_name_t name, int *fd);

}  // namespace mach

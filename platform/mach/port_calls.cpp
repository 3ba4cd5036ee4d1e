// The port-right calls over the process's name space.

#include "platform/mach/ipc_space.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/transport.h"

using namespace mach::detail;

namespace {

// The port is tested first because an entry may hold none; such an entry counts as no set.
bool is_set(const Entry &e) { return e.port && e.port->kind == PortKind::PortSet; }

// Removes a name entirely; a dead-name request on it gets a port-deleted
// notification, an unused send-once right a send-once notification, and a
// receive right's port dies.
void destroy_name(Space &s, mach_port_name_t name, Entry &e) {
  // Everything needed later is taken out of the entry first, since e must not be touched once its
  // name is erased.
  PortRef port = e.port;
  CarriedRight request = std::move(e.request);
  bool receive = e.receive || is_set(e);
  bool send_once = e.send_once;
  if (port) {
    // The reverse map is cleared only when it leads to this very name. The same port may be known
    // under another name, and that mapping has to survive.
    auto owner = s.name_of.find(port.get());
    if (owner != s.name_of.end() && owner->second == name) s.name_of.erase(owner);
  }
  s.names.erase(name);
  if (receive)
    port_died(s, port);
  else if (send_once)
    release_right(s, CarriedRight{port, false, MACH_MSG_TYPE_PORT_SEND_ONCE});
  // Sent last, when the name is already gone from the table and the port's own right has been
  // dealt with.
  if (!request.empty()) send_port_notification(s, std::move(request), MACH_NOTIFY_PORT_DELETED, name);
}

// Gives up an unused send-once right in two steps: the entry lets go of it, then release_right
// gets the right itself. The port is copied beforehand so that it stays reachable whatever becomes
// of the entry in drop_send_once.
void deallocate_send_once(Space &s, mach_port_name_t name, Entry &e) {
  PortRef port = e.port;
  drop_send_once(s, name, e);
  release_right(s, CarriedRight{port, false, MACH_MSG_TYPE_PORT_SEND_ONCE});
}

// The argument checks of the port-limit attribute calls, in their order:
// the flavour, then the buffer and its count.
kern_return_t check_limits_info(mach_port_flavor_t flavor, mach_port_info_t info, mach_msg_type_number_t count) {
  if (flavor != MACH_PORT_LIMITS_INFO) return KERN_INVALID_VALUE;
  if (!info || count < MACH_PORT_LIMITS_INFO_COUNT) return KERN_INVALID_ARGUMENT;
  return KERN_SUCCESS;
}

}  // namespace

mach_port_t mach_task_self() {
  SpaceCall call;
  return task_name(call.s);
}

kern_return_t mach_port_allocate(ipc_space_t task, mach_port_right_t right, mach_port_name_t *name) {
  SpaceCall call;
  if (kern_return_t r = call.check_task(task, name ? KERN_SUCCESS : KERN_INVALID_ARGUMENT)) return r;
  // The entry is built on the side and inserted last, so an unknown right returns
  // KERN_INVALID_VALUE with no name taken.
  Entry e;
  if (right == MACH_PORT_RIGHT_RECEIVE) {
    e.port = new_receive_port();
    e.receive = true;
  } else if (right == MACH_PORT_RIGHT_PORT_SET) {
    e.port = std::make_shared<Port>(PortKind::PortSet);
  } else {
    return KERN_INVALID_VALUE;
  }
  *name = insert_entry(call.s, std::move(e));
  return KERN_SUCCESS;
}

kern_return_t mach_port_destroy(ipc_space_t task, mach_port_name_t name) {
  SpaceCall call;
  Entry *e;
  if (kern_return_t r = call.find(task, name, &e)) return r;
  // A permanent name refuses to be destroyed, whereas mach_port_deallocate reports success on it
  // and changes nothing.
  if (e->permanent) return KERN_INVALID_RIGHT;
  destroy_name(call.s, name, *e);
  return KERN_SUCCESS;
}

kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name) {
  SpaceCall call;
  Space &s = call.s;
  Entry *e;
  if (kern_return_t r = call.find(task, name, &e)) return r;
  if (e->permanent) return KERN_SUCCESS;
  // One call gives up one reference, looked for in this order. A name with only a receive right,
  // or a port set, has nothing to give up here and ends in KERN_INVALID_RIGHT.
  if (e->send_refs)
    drop_send_ref(s, name, *e);
  else if (e->send_once)
    deallocate_send_once(s, name, *e);
  else if (e->dead_refs)
    drop_dead_ref(s, name, *e);
  else
    return KERN_INVALID_RIGHT;
  return KERN_SUCCESS;
}

kern_return_t mach_port_mod_refs(ipc_space_t task, mach_port_name_t name, mach_port_right_t right,
                                 mach_port_delta_t delta) {
  SpaceCall call;
  Space &s = call.s;
  Entry *e;
  if (kern_return_t r = call.find(task, name, &e)) return r;
  switch (right) {
    case MACH_PORT_RIGHT_SEND:
    case MACH_PORT_RIGHT_DEAD_NAME: {
      bool send = right == MACH_PORT_RIGHT_SEND;
      uint32_t &refs = send ? e->send_refs : e->dead_refs;
      // Tested before the delta, so even a delta of 0 fails on a name that lacks the right. A
      // permanent name passes this test but keeps its count.
      if (refs == 0) return KERN_INVALID_RIGHT;
      if (e->permanent || delta == 0) return KERN_SUCCESS;
      // The delta is widened before it is negated, because the most negative 32-bit value has no
      // positive counterpart in 32 bits. Taking away more than is held fails and leaves the count
      // alone.
      if (delta < 0 && uint32_t(-int64_t(delta)) > refs) return KERN_INVALID_VALUE;
      // The sum is formed in 64 bits; in 32 bits it would wrap round and the overflow would go
      // unnoticed.
      if (delta > 0 && uint64_t(refs) + uint64_t(delta) > UINT32_MAX) return KERN_UREFS_OVERFLOW;
      if (delta > 0) {
        refs += uint32_t(delta);
        return KERN_SUCCESS;
      }
      // With 5 references and a delta of -3, 2 go here and 1 below, which leaves 2. With 3
      // references the count reaches 1 here, and the drop function then sees the last one go and
      // can clean up the name.
      refs -= uint32_t(-int64_t(delta)) - 1;  // the last one through the common path
      if (send)
        drop_send_ref(s, name, *e);
      else
        drop_dead_ref(s, name, *e);
      return KERN_SUCCESS;
    }
    case MACH_PORT_RIGHT_RECEIVE:
    case MACH_PORT_RIGHT_SEND_ONCE:
    case MACH_PORT_RIGHT_PORT_SET: {
      // Rights of one reference: only that reference can go.
      bool held = right == MACH_PORT_RIGHT_RECEIVE     ? e->receive
                  : right == MACH_PORT_RIGHT_SEND_ONCE ? e->send_once
                                                       : is_set(*e);
      if (!held) return KERN_INVALID_RIGHT;
      if (delta == 0) return KERN_SUCCESS;
      // A second reference cannot be added either: +1 fails just as -2 does.
      if (delta != -1) return KERN_INVALID_VALUE;
      if (right == MACH_PORT_RIGHT_SEND_ONCE) {
        deallocate_send_once(s, name, *e);
      } else if (right == MACH_PORT_RIGHT_RECEIVE && e->send_refs) {
        // The name keeps the send references as a dead name.
        PortRef port = e->port;
        // The local copy keeps the port alive while port_died works on the entries that refer to
        // it.
        port_died(s, port);
      } else {
        // Reached for a port set, or for a receive right without send references: nothing is left
        // to keep the name for.
        destroy_name(s, name, *e);
      }
      return KERN_SUCCESS;
    }
    default:
      return KERN_INVALID_VALUE;
  }
}

kern_return_t mach_port_insert_right(ipc_space_t task, mach_port_name_t name, mach_port_t poly,
                                     mach_msg_type_name_t poly_poly) {
  SpaceCall call;
  Entry *e;
  // The right can only be inserted under the name it already has, so the call comes down to
  // raising that name's send count. Any other pairing is KERN_INVALID_VALUE.
  if (kern_return_t r = call.find(task, name, &e, name == poly ? KERN_SUCCESS : KERN_INVALID_VALUE)) return r;
  switch (poly_poly) {
    case MACH_MSG_TYPE_MAKE_SEND:
      if (!e->receive) return KERN_INVALID_RIGHT;
      break;
    case MACH_MSG_TYPE_COPY_SEND:
    case MACH_MSG_TYPE_MOVE_SEND:
      if (!e->send_refs) return KERN_INVALID_RIGHT;
      // One reference is taken and the same one put back, so the count stays as it is and cannot
      // overflow.
      if (poly_poly == MACH_MSG_TYPE_MOVE_SEND) return KERN_SUCCESS;  // moved onto itself
      break;
    default:
      return KERN_INVALID_VALUE;
  }
  // Comes after the checks on the right, so a wrong request fails on a permanent name too; a valid
  // one leaves its count unchanged.
  if (e->permanent) return KERN_SUCCESS;
  if (e->send_refs == UINT32_MAX) return KERN_UREFS_OVERFLOW;
  ++e->send_refs;
  // A name that held only the receive right now has a send right as well, and looking up the port
  // has to lead to it.
  call.s.name_of[e->port.get()] = name;
  return KERN_SUCCESS;
}

kern_return_t mach_port_move_member(ipc_space_t task, mach_port_name_t member, mach_port_name_t after) {
  SpaceCall call;
  Entry *e;
  if (kern_return_t r = call.find(task, member, &e)) return r;
  if (!e->receive) return KERN_INVALID_RIGHT;
  Port &port = *e->port;
  if (after == MACH_PORT_NULL) {
    if (!port.set) return KERN_NOT_IN_SET;
    leave_set(port);
    return KERN_SUCCESS;
  }
  Entry *set = find_entry(call.s, after);
  if (!set) return KERN_INVALID_NAME;
  if (!is_set(*set)) return KERN_INVALID_RIGHT;
  // Moving a port into the set it is already in changes nothing. Otherwise it leaves its old set
  // first, as port.set names one set at a time; leave_set is also called for a port that is in
  // none.
  if (port.set == set->port) return KERN_SUCCESS;
  leave_set(port);
  join_set(port, set->port);
  return KERN_SUCCESS;
}

kern_return_t mach_port_request_notification(ipc_space_t task, mach_port_name_t name, int32_t variant,
                                             mach_port_msgcount_t, mach_port_t notify,
                                             mach_msg_type_name_t notify_poly, mach_port_t *previous) {
  SpaceCall call;
  Space &s = call.s;
  Entry *e;
  if (kern_return_t r =
          call.find(task, name, &e, variant == MACH_NOTIFY_DEAD_NAME ? KERN_SUCCESS : KERN_INVALID_VALUE))
    return r;
  if (is_set(*e)) return KERN_INVALID_RIGHT;

  // The new right is put together and checked before anything is changed, so a refused request
  // leaves the old one in place. Making a send-once right needs the receive right under notify;
  // moving one needs the send-once right itself.
  CarriedRight right;
  Entry *n = nullptr;
  if (notify != MACH_PORT_NULL) {
    n = find_entry(s, notify);
    if (!n) return KERN_INVALID_CAPABILITY;
    if (notify_poly == MACH_MSG_TYPE_MAKE_SEND_ONCE) {
      if (!n->receive) return KERN_INVALID_CAPABILITY;
    } else if (notify_poly == MACH_MSG_TYPE_MOVE_SEND_ONCE) {
      if (!n->send_once) return KERN_INVALID_CAPABILITY;
    } else {
      return KERN_INVALID_VALUE;
    }
    right = CarriedRight{n->port, false, MACH_MSG_TYPE_PORT_SEND_ONCE};
  }
  if (n && notify_poly == MACH_MSG_TYPE_MOVE_SEND_ONCE) drop_send_once(s, notify, *n);

  // The slot is emptied by hand because nothing new is stored in it when the notification goes out
  // at once.
  CarriedRight old = std::move(e->request);
  e->request = CarriedRight{};
  // Dead references and no live right. The immediate notification then comes with one more dead
  // reference, so a count of 1 becomes 2.
  bool already_dead = e->dead_refs && !e->receive && !e->send_refs && !e->send_once;
  if (already_dead && !right.empty()) {
    // The port died before the request: the notification goes out now.
    ++e->dead_refs;
    send_port_notification(s, std::move(right), MACH_NOTIFY_DEAD_NAME, name);
  } else {
    e->request = std::move(right);
  }
  // The replaced right must end up somewhere: with the caller under a name, or released when the
  // caller does not ask for it.
  if (previous)
    *previous = copy_out_right(s, std::move(old));
  else
    release_right(s, std::move(old));
  return KERN_SUCCESS;
}

kern_return_t mach_port_set_attributes(ipc_space_t task, mach_port_name_t name, mach_port_flavor_t flavor,
                                       mach_port_info_t info, mach_msg_type_number_t count) {
  SpaceCall call;
  Entry *e;
  if (kern_return_t r = call.find(task, name, &e, check_limits_info(flavor, info, count))) return r;
  if (!e->receive) return KERN_INVALID_RIGHT;
  if (info[0] < 0 || uint32_t(info[0]) > MACH_PORT_QLIMIT_MAX) return KERN_INVALID_VALUE;
  Port &port = *e->port;
  port.qlimit = uint32_t(info[0]);
  // A higher limit may make room for several senders at once, so all waiting ones are woken, and
  // links paused on a full queue are read again.
  port.senders.notify_all();
  resume_links(call.s, port);
  return KERN_SUCCESS;
}

kern_return_t mach_port_get_attributes(ipc_space_t task, mach_port_name_t name, mach_port_flavor_t flavor,
                                       mach_port_info_t info, mach_msg_type_number_t *count) {
  SpaceCall call;
  Entry *e;
  // A null count is passed on as 0, which is below the required count and so fails before *count
  // is written.
  if (kern_return_t r = call.find(task, name, &e, check_limits_info(flavor, info, count ? *count : 0))) return r;
  if (!e->receive) return KERN_INVALID_RIGHT;
  info[0] = integer_t(e->port->qlimit);
  *count = MACH_PORT_LIMITS_INFO_COUNT;
  return KERN_SUCCESS;
}

kern_return_t mach_port_type(ipc_space_t task, mach_port_name_t name, mach_port_type_t *type) {
  SpaceCall call;
  Entry *e;
  if (kern_return_t r = call.find(task, name, &e, type ? KERN_SUCCESS : KERN_INVALID_ARGUMENT)) return r;
  *type = e->type();
  return KERN_SUCCESS;
}

kern_return_t mach::port_event_fd(ipc_space_t task, mach_port_name_t name, int *fd) {
  SpaceCall call;
  Entry *e;
  if (kern_return_t r = call.find(task, name, &e, fd ? KERN_SUCCESS : KERN_INVALID_ARGUMENT)) return r;
  // Only something that messages can be received from has a descriptor to wait on: a receive right
  // or a port set.
  if (!e->receive && !is_set(*e)) return KERN_INVALID_RIGHT;
  int descriptor = event_fd(call.s, *e->port);
  if (descriptor < 0) return KERN_RESOURCE_SHORTAGE;
  *fd = descriptor;
  return KERN_SUCCESS;
}

// Sending: checking a message against the name space, then queueing it on
// a port of this process or handing it to the transport.


#include <unistd.h>

#include <cstring>
#include <unordered_map>

#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_vm.h"
#include "platform/mach/message_plan.h"
#include "platform/mach/wire_format.h"

namespace mach::detail {

namespace {

// plan_send reports any result but Ok as one error for the place where the right stood:
// destination, reply or descriptor.
enum class Resolve { Ok, BadName, BadRight, BadDisposition };

// References a message takes from names so far, so that a message cannot
// move more references than a name holds.
struct Moves {
  // Counts by name over the whole message. With 2 send references, two moves of a name pass, and a
  // third finds taken at 2 and is refused.
  std::unordered_map<mach_port_name_t, uint32_t> taken;
};

// Works out which right a name and disposition stand for, without changing the name space. *out
// receives a reference to the port; finish_move later takes the moved reference from the name.
Resolve resolve(Space &s, mach_port_name_t name, mach_msg_type_name_t disposition, Moves &moves,
                CarriedRight *out) {
  *out = CarriedRight{};
  bool once = disposition == MACH_MSG_TYPE_MAKE_SEND_ONCE || disposition == MACH_MSG_TYPE_MOVE_SEND_ONCE;
  out->type = once ? MACH_MSG_TYPE_PORT_SEND_ONCE : MACH_MSG_TYPE_PORT_SEND;
  // A disposition outside the range is accepted with a null name, where there is no right to
  // describe.
  if (disposition < MACH_MSG_TYPE_MOVE_SEND || disposition > MACH_MSG_TYPE_MAKE_SEND_ONCE)
    return name == MACH_PORT_NULL ? Resolve::Ok : Resolve::BadDisposition;
  if (name == MACH_PORT_NULL) return Resolve::Ok;
  // A dead name is valid to carry and travels as a dead right, though deliverable refuses it as a
  // destination.
  if (name == MACH_PORT_DEAD) {
    out->dead = true;
    return Resolve::Ok;
  }
  Entry *e = find_entry(s, name);
  if (!e) return Resolve::BadName;
  if (e->port && e->port->kind == PortKind::PortSet) return Resolve::BadRight;
  bool move = disposition == MACH_MSG_TYPE_MOVE_SEND || disposition == MACH_MSG_TYPE_MOVE_SEND_ONCE;
  // Copies and permanent names pass without being counted; each other move uses up one of the
  // available references.
  auto take = [&](uint32_t available) {
    if (!move || e->permanent) return true;
    uint32_t &taken = moves.taken[name];
    if (taken >= available) return false;
    ++taken;
    return true;
  };
  switch (disposition) {
    case MACH_MSG_TYPE_MAKE_SEND:
    case MACH_MSG_TYPE_MAKE_SEND_ONCE:
      // Making a right needs the receive right under the same name, and takes nothing from it.
      if (!e->receive) return Resolve::BadRight;
      out->port = e->port;
      return Resolve::Ok;
    case MACH_MSG_TYPE_COPY_SEND:
    case MACH_MSG_TYPE_MOVE_SEND:
    case MACH_MSG_TYPE_MOVE_SEND_ONCE: {
      // A name holds at most one send-once right, so moving it twice in one message fails on the
      // second.
      bool has = once ? e->send_once : (e->send_refs > 0 || e->permanent);
      if (has) {
        if (!take(once ? 1 : e->send_refs)) return Resolve::BadRight;
        out->port = e->port;
        return Resolve::Ok;
      }
      // The port has died since the name got its right: the dead-name references stand in for it
      // and are counted in the same way.
      if (e->dead_refs) {
        if (!take(e->dead_refs)) return Resolve::BadRight;
        out->dead = true;
        return Resolve::Ok;
      }
      return Resolve::BadRight;
    }
    default:
      return Resolve::BadDisposition;
  }
}

// The empty and dead tests come first because the port is dereferenced after them.
bool deliverable(const CarriedRight &right) {
  if (right.empty() || right.dead || right.port->dead) return false;
  return right.port->kind == PortKind::Receive || right.port->kind == PortKind::Remote;
}

// Takes from the sender's name what a move disposition gave away; make and copy dispositions leave
// it as it was. The entry is looked up afresh, because an earlier drop may have changed the name.
void finish_move(Space &s, const PlannedRight &planned) {
  bool move = planned.disposition == MACH_MSG_TYPE_MOVE_SEND || planned.disposition == MACH_MSG_TYPE_MOVE_SEND_ONCE;
  if (!move || planned.name == MACH_PORT_NULL || planned.name == MACH_PORT_DEAD) return;
  Entry *e = find_entry(s, planned.name);
  if (!e) return;
  if (planned.right.dead || (!e->port && e->dead_refs)) {
    // Also a right that died while its message was on the way to another
    // process: the moved reference became a dead-name reference.
    if (e->dead_refs) drop_dead_ref(s, planned.name, *e);
  } else if (e->port == planned.right.port) {
    // Reached when the name still stands for the planned port; if it now stands for another,
    // nothing is dropped. The count is tested first, so a permanent name without counted
    // references stays as it is.
    if (planned.disposition == MACH_MSG_TYPE_MOVE_SEND_ONCE) {
      if (e->send_once) drop_send_once(s, planned.name, *e);
    } else if (e->send_refs) {
      drop_send_ref(s, planned.name, *e);
    }
  }
}

// Copies out-of-line regions into read-only pages that the message owns.
bool copy_memory(Space &s, const SendPlan &plan, std::vector<CarriedMemory> *out) {
  for (const PlannedMemory &m : plan.memory) {
    // An empty region still gets an entry, so that entries match descriptors one to one when
    // copy_out walks them.
    if (m.size == 0) {
      out->push_back(CarriedMemory{});
      continue;
    }
    void *pages = s.message_pages.copy(m.address, m.size);
    if (!pages) {
      // All or nothing: the regions copied so far are given back before failing.
      for (auto &done : *out) s.message_pages.release(done.address, done.size);
      out->clear();
      return false;
    }
    out->push_back(CarriedMemory{pages, m.size});
  }
  return true;
}

mach_msg_return_t deliver_local(Space &s, const SendPlan &plan) {
  auto message = std::make_unique<Message>();
  // The step that can report failure comes first, while the sender's names and memory are
  // untouched. It must also precede finish_send, which may unmap the very pages being copied.
  if (!copy_memory(s, plan, &message->memory)) return MACH_SEND_NO_BUFFER;
  // The bytes still hold the sender's names and addresses; copy_out replaces them when the message
  // is received.
  message->bytes.assign(plan.bytes, plan.bytes + plan.size);
  message->dest_type = plan.dest.right.type;
  message->sender = Sender{int32_t(getpid()), uint32_t(geteuid()), uint32_t(getegid())};
  message->reply = plan.reply.right;
  for (const PlannedRight &r : plan.rights) message->rights.push_back(r.right);
  PortRef dest = plan.dest.right.port;
  finish_send(s, plan);
  enqueue(s, *dest, std::move(message));
  return MACH_MSG_SUCCESS;
}

// Plans the message again on each pass, and delivers it in the same hold of the lock if the
// destination is local and has room.
mach_msg_return_t send_message(Space &s, std::unique_lock<std::mutex> &lock, const mach_msg_header_t *msg,
                               mach_msg_size_t send_size, mach_msg_option_t option, mach_msg_timeout_t timeout) {
  Deadline deadline;
  if (option & MACH_SEND_TIMEOUT) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    SendPlan plan;
    mach_msg_return_t result = plan_send(s, msg, send_size, &plan);
    if (result != MACH_MSG_SUCCESS) return result;
    // Keeps the port, and the condition waited on below, alive after the plan and its references
    // are cleared.
    PortRef dest = plan.dest.right.port;
    if (dest->kind == PortKind::Remote) return send_to_remote(s, lock, plan, deadline);
    // A message to a send-once right is queued even when the queue is full, so it never waits.
    bool waits = plan.dest.right.type != MACH_MSG_TYPE_PORT_SEND_ONCE && queue_full(*dest);
    if (!waits) return deliver_local(s, plan);
    // Wait for room with nothing moved, then check everything again: names
    // may have changed meanwhile.
    plan = SendPlan{};
    if (!deadline) {
      dest->senders.wait(lock);
    } else if (std::chrono::steady_clock::now() >= *deadline ||
               dest->senders.wait_until(lock, *deadline) == std::cv_status::timeout) {
      // If room appeared just as the time ran out, the loop tries again instead of failing.
      if (dest->dead || queue_full(*dest)) return dest->dead ? MACH_SEND_INVALID_DEST : MACH_SEND_TIMED_OUT;
    }
  }
}

}  // namespace

mach_msg_return_t plan_send(Space &s, const mach_msg_header_t *msg, mach_msg_size_t send_size, SendPlan *plan) {
  if (send_size < sizeof(mach_msg_header_t) || send_size % 4) return MACH_SEND_MSG_TOO_SMALL;
  if (send_size > kMaxMessageSize) return MACH_SEND_TOO_LARGE;
  const auto *bytes = reinterpret_cast<const uint8_t *>(msg);
  plan->bytes = bytes;
  plan->size = send_size;
  // Shared by destination, reply and descriptors, so a reference moved in one place is not
  // available in another.
  Moves moves;

  plan->dest.name = msg->remote_port;
  plan->dest.disposition = MACH_MSGH_BITS_REMOTE(msg->bits);
  if (resolve(s, plan->dest.name, plan->dest.disposition, moves, &plan->dest.right) != Resolve::Ok ||
      !deliverable(plan->dest.right))
    return MACH_SEND_INVALID_DEST;

  plan->reply.name = msg->local_port;
  plan->reply.disposition = MACH_MSGH_BITS_LOCAL(msg->bits);
  if (plan->reply.name != MACH_PORT_NULL &&
      resolve(s, plan->reply.name, plan->reply.disposition, moves, &plan->reply.right) != Resolve::Ok)
    return MACH_SEND_INVALID_REPLY;

  // Without the complex flag whatever follows the header is plain data, and the plan has no rights
  // or regions.
  if (!(msg->bits & MACH_MSGH_BITS_COMPLEX)) return MACH_MSG_SUCCESS;
  if (send_size < sizeof(mach_msg_header_t) + sizeof(mach_msg_body_t)) return MACH_SEND_MSG_TOO_SMALL;
  uint32_t count;
  std::memcpy(&count, bytes + sizeof(mach_msg_header_t), sizeof count);
  size_t offset = sizeof(mach_msg_header_t) + sizeof(mach_msg_body_t);
  // The count comes from the message, so each descriptor is checked against send_size before it is
  // read; a count too large ends in an error.
  for (uint32_t i = 0; i < count; ++i) {
    if (offset + sizeof(mach_msg_port_descriptor_t) > send_size) return MACH_SEND_MSG_TOO_SMALL;
    // The type byte sits at offset 11 in both kinds of descriptor, so it can be read before the
    // kind is known.
    uint8_t type = bytes[offset + 11];
    if (type == MACH_MSG_PORT_DESCRIPTOR) {
      mach_msg_port_descriptor_t d;
      std::memcpy(&d, bytes + offset, sizeof d);
      PlannedRight r;
      r.name = d.name;
      r.disposition = d.disposition;
      if (resolve(s, d.name, d.disposition, moves, &r.right) != Resolve::Ok) return MACH_SEND_INVALID_RIGHT;
      plan->rights.push_back(std::move(r));
      offset += sizeof d;
    } else if (type == MACH_MSG_OOL_DESCRIPTOR) {
      if (offset + sizeof(mach_msg_ool_descriptor_t) > send_size) return MACH_SEND_MSG_TOO_SMALL;
      mach_msg_ool_descriptor_t d;
      std::memcpy(&d, bytes + offset, sizeof d);
      // Both copy options are accepted and treated alike: the plan does not record which was asked
      // for.
      if (d.copy != MACH_MSG_PHYSICAL_COPY && d.copy != MACH_MSG_VIRTUAL_COPY) return MACH_SEND_INVALID_TYPE;
      // A null address is allowed when the size is 0.
      if (d.size && !d.address) return MACH_SEND_INVALID_MEMORY;
      plan->memory.push_back(PlannedMemory{reinterpret_cast<const void *>(uintptr_t(d.address)), d.size,
                                           d.deallocate != 0});
      offset += sizeof d;
    } else {
      return MACH_SEND_INVALID_TYPE;
    }
  }
  return MACH_MSG_SUCCESS;
}

// Call this once the message holds its own references and copies, since it drops the sender's
// references and unmaps its regions.
void finish_send(Space &s, const SendPlan &plan) {
  finish_move(s, plan.dest);
  finish_move(s, plan.reply);
  for (const PlannedRight &r : plan.rights) finish_move(s, r);
  for (const PlannedMemory &m : plan.memory)
    if (m.deallocate && m.size) unmap_pages(s, vm_address_t(m.address), m.size);
}

// Defined in message_receive.cpp. The parameters must match there, or this declares a separate
// overload that fails to link.
mach_msg_return_t receive_message(Space &s, std::unique_lock<std::mutex> &lock, mach_msg_header_t *msg,
                                  mach_msg_size_t rcv_size, mach_port_name_t rcv_name, mach_msg_option_t option,
                                  mach_msg_timeout_t timeout);

}  // namespace mach::detail

// Sends, then receives into the same buffer, under one SpaceCall whose lock is released while
// waiting. A failed send returns before any receive, and the timeout starts anew for each half.
mach_msg_return_t mach_msg(mach_msg_header_t *msg, mach_msg_option_t option, mach_msg_size_t send_size,
                           mach_msg_size_t rcv_size, mach_port_name_t rcv_name, mach_msg_timeout_t timeout,
                           mach_port_name_t) {
  using namespace mach::detail;
  if (!msg) return (option & MACH_SEND_MSG) ? MACH_SEND_INVALID_DATA : MACH_RCV_INVALID_NAME;
  SpaceCall call;
  if (option & MACH_SEND_MSG) {
    mach_msg_return_t result = send_message(call.s, call.lock, msg, send_size, option, timeout);
    if (result != MACH_MSG_SUCCESS) return result;
  }
  if (option & MACH_RCV_MSG) return receive_message(call.s, call.lock, msg, rcv_size, rcv_name, option, timeout);
  return MACH_MSG_SUCCESS;
}

// Receiving: taking the oldest message of a receive right or port set and
// handing its rights and memory to the receiver's names.

#include <cstddef>
#include <cstring>

#include "platform/mach/descriptor_walk.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/message_plan.h"

namespace mach::detail {

namespace {

// The port whose head message comes next: the receive right itself, or the
// member of a set whose head message was queued first.
Port *next_source(Port &target) {
  if (target.kind == PortKind::Receive) return target.queue.empty() ? nullptr : &target;
  Port *best = nullptr;
  // Sequence numbers are compared across the members: with head messages 9, 4 and 6 the member
  // holding 4 is served. Empty members are passed over before front() is called, and a set with
  // nothing queued gives null.
  for (Port *member : target.members)
    if (!member->queue.empty() && (!best || member->queue.front()->sequence < best->queue.front()->sequence))
      best = member;
  return best;
}

// The size of the trailer the receive options ask for.
mach_msg_size_t trailer_size(mach_msg_option_t option) {
  // receive_message uses this size to check for room and copy_out uses it to choose the trailer it
  // writes, so both must ask with the same option.
  return MACH_RCV_TRAILER_ELEMENTS_OF(option) >= MACH_RCV_TRAILER_AUDIT ? MACH_MSG_TRAILER_MAXIMUM_SIZE
                                                                          : MACH_MSG_TRAILER_SIZE;
}

// Rewrites the message in its own bytes, then copies it to msg in one piece, followed by the
// trailer. Nothing here checks room: the caller must have compared rcv_size with both sizes before
// dequeuing.
void copy_out(Space &s, Port &source, MessagePtr message, mach_msg_header_t *msg, mach_msg_option_t option) {
  std::vector<uint8_t> &bytes = message->bytes;
  mach_msg_header_t header;
  std::memcpy(&header, bytes.data(), sizeof header);
  // Read before the next line moves the reply right away.
  mach_msg_type_name_t reply_type = message->reply.empty() ? 0 : message->reply.type;
  header.remote_port = copy_out_right(s, std::move(message->reply));
  // The sender's reply right becomes the receiver's remote port, so that an answer can be sent to
  // it. Of the sender's bits just the complex flag survives.
  header.bits = (header.bits & MACH_MSGH_BITS_COMPLEX) | MACH_MSGH_BITS(reply_type, message->dest_type);
  header.size = mach_msg_size_t(bytes.size());
  // For a port set this is the name of the member that held the message, not the name of the set.
  auto owner = s.name_of.find(&source);
  header.local_port = owner == s.name_of.end() ? MACH_PORT_NULL : owner->second;
  header.reserved = 0;
  std::memcpy(bytes.data(), &header, sizeof header);

  // Rights and regions were stored in descriptor order, so one counter for each kind pairs them up
  // again. Zero-size regions have an entry too, which keeps the counters in step.
  size_t next_right = 0, next_memory = 0;
  rewrite_descriptors(
      bytes,
      [&](mach_msg_port_descriptor_t &d) {
        CarriedRight &right = message->rights[next_right++];
        d.disposition = uint8_t(right.empty() ? 0 : right.type);
        d.name = copy_out_right(s, std::move(right));
        return true;
      },
      [&](mach_msg_ool_descriptor_t &d) {
        CarriedMemory &memory = message->memory[next_memory++];
        d.address = uint64_t(uintptr_t(memory.address));
        memory.address = nullptr;  // the receiver's now
        return true;
      });
  std::memcpy(msg, bytes.data(), bytes.size());
  uint8_t *end = reinterpret_cast<uint8_t *>(msg) + bytes.size();
  if (trailer_size(option) == MACH_MSG_TRAILER_SIZE) {
    mach_msg_trailer_t trailer{MACH_MSG_TRAILER_FORMAT_0, MACH_MSG_TRAILER_SIZE};
    std::memcpy(end, &trailer, sizeof trailer);
    return;
  }
  // Starts as zeros, so entries not assigned below, such as audit.val[0], read as 0. The one uid
  // and gid recorded for the sender fill both audit pairs, 1 and 2 as well as 3 and 4.
  mach_msg_audit_trailer_t trailer{};
  trailer.type = MACH_MSG_TRAILER_FORMAT_0;
  trailer.size = sizeof trailer;
  trailer.seqno = uint32_t(message->sequence);
  const Sender &sender = message->sender;
  trailer.sender.val[0] = sender.uid;
  trailer.sender.val[1] = sender.gid;
  trailer.audit.val[1] = sender.uid;
  trailer.audit.val[2] = sender.gid;
  trailer.audit.val[3] = sender.uid;
  trailer.audit.val[4] = sender.gid;
  trailer.audit.val[5] = uint32_t(sender.pid);
  std::memcpy(end, &trailer, sizeof trailer);
}

}  // namespace

mach_msg_return_t receive_message(Space &s, std::unique_lock<std::mutex> &lock, mach_msg_header_t *msg,
                                  mach_msg_size_t rcv_size, mach_port_name_t rcv_name, mach_msg_option_t option,
                                  mach_msg_timeout_t timeout) {
  Entry *e = find_entry(s, rcv_name);
  if (!e || !(e->receive || (e->port && e->port->kind == PortKind::PortSet))) return MACH_RCV_INVALID_NAME;
  // Holds a reference to the port, since the entry found above may be gone after a wait.
  PortRef target = e->port;
  Deadline deadline;
  if (option & MACH_RCV_TIMEOUT) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    // Waiting releases the lock, so the name may since have been removed or given to another port;
    // comparing the ports catches both.
    Entry *now = find_entry(s, rcv_name);
    if (target->dead || !now || now->port != target) return MACH_RCV_PORT_DIED;
    if (Port *source = next_source(*target)) {
      size_t size = source->queue.front()->bytes.size();
      // Checked before dequeuing, so a failure loses nothing. The size reported leaves out the
      // trailer, for which the caller must add room.
      if (size + trailer_size(option) > rcv_size) {
        // The message stays queued; the caller learns how much room it needs.
        if (rcv_size >= offsetof(mach_msg_header_t, remote_port)) msg->size = mach_msg_size_t(size);
        return MACH_RCV_TOO_LARGE;
      }
      copy_out(s, *source, dequeue(s, *source), msg, option);
      return MACH_MSG_SUCCESS;
    }
    if (!deadline) {
      target->receivers.wait(lock);
    } else if (std::chrono::steady_clock::now() >= *deadline ||
               target->receivers.wait_until(lock, *deadline) == std::cv_status::timeout) {
      // A message may arrive just as the time runs out, so the queue is looked at once more, and
      // if it has one the loop takes it. A timeout of 0 takes a message already queued but never
      // waits.
      if (!target->dead && !next_source(*target)) return MACH_RCV_TIMED_OUT;
    }
  }
}

}  // namespace mach::detail

// Sending a command stream as one commit message, and taking a received one
// apart. The received message comes from another process: its descriptor
// count, descriptor kinds and sizes are checked against the bytes that
// arrived before anything is used.

#include "render/coding/commit_message.h"

#include <cstdlib>
#include <cstring>

#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "render/coding/encoder.h"

namespace LV::Render {
namespace {

constexpr size_t kPortDescriptorSize = sizeof(mach_msg_port_descriptor_t);
constexpr size_t kMemoryDescriptorSize = sizeof(mach_msg_ool_descriptor_t);
// The descriptor type sits in the same byte of both kinds.
constexpr size_t kDescriptorTypeOffset = 11;
// The size field of a memory descriptor has 32 bits; a larger region would be cut short by the
// cast in send_msg().
constexpr size_t kMaxMemoryDescriptorSize = 0xFFFFFFFFu;

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t round4(size_t n) { return (n + 3) & ~size_t(3); }

}  // namespace

void release_received_memory(void *address, void *info) {
  // The info pointer is no address: it carries the region's size, as read_commit_message() stores
  // it.
  const size_t size = size_t(reinterpret_cast<uintptr_t>(info));
  if (!address || !size) return;
  vm_deallocate(mach_task_self(), vm_address_t(address), size);
}

void discard_received_descriptors(const uint8_t *bytes, size_t size, size_t count) {
  size_t at = kCommitMessagePrefix;
  // The loop tests for the smaller port descriptor, which is enough to read the type byte; a
  // memory descriptor needs its own, larger test below.
  for (size_t i = 0; i < count && at + kPortDescriptorSize <= size; ++i) {
    const uint8_t type = bytes[at + kDescriptorTypeOffset];
    if (type == MACH_MSG_PORT_DESCRIPTOR) {
      mach_msg_port_descriptor_t d;
      std::memcpy(&d, bytes + at, sizeof d);
      deallocate_received_right(d.name, d.disposition);
      at += kPortDescriptorSize;
    } else if (type == MACH_MSG_OOL_DESCRIPTOR && at + kMemoryDescriptorSize <= size) {
      mach_msg_ool_descriptor_t d;
      std::memcpy(&d, bytes + at, sizeof d);
      if (d.address && d.size) vm_deallocate(mach_task_self(), vm_address_t(d.address), d.size);
      at += kMemoryDescriptorSize;
    } else {
      return;
    }
  }
}

bool read_commit_message(const mach_msg_header_t *message, size_t received_size, x_heap *heap,
                         CommitMessage *out) {
  *out = CommitMessage{};
  const auto *bytes = reinterpret_cast<const uint8_t *>(message);
  // The header's size can lower the limit but never raise it above the bytes that arrived.
  const size_t size = message->size < received_size ? message->size : received_size;
  const bool out_of_line = message->id == kCommitMessageOutOfLine;
  if ((message->id != kCommitMessageInline && !out_of_line) || !(message->bits & MACH_MSGH_BITS_COMPLEX) ||
      size < kCommitMessagePrefix) {
    return false;
  }
  uint32_t count = 0;
  std::memcpy(&count, bytes + sizeof(mach_msg_header_t), sizeof count);
  // The port layer delivers only the descriptors a message really has, so a
  // count that cannot fit names nothing that could be given up.
  if (count > (size - kCommitMessagePrefix) / kPortDescriptorSize) return false;
  auto *attachments =
      count ? static_cast<Coder::Attachment *>(x_heap_calloc(heap, count * sizeof(Coder::Attachment))) : nullptr;
  if (count && !attachments) {
    discard_received_descriptors(bytes, size, count);
    return false;
  }
  size_t at = kCommitMessagePrefix;
  // Counted apart from i, because an out-of-line stream uses up a descriptor but no attachment
  // slot.
  size_t taken = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + kPortDescriptorSize > size) break;
    const uint8_t type = bytes[at + kDescriptorTypeOffset];
    if (type == MACH_MSG_PORT_DESCRIPTOR) {
      mach_msg_port_descriptor_t d;
      std::memcpy(&d, bytes + at, sizeof d);
      Coder::Attachment &a = attachments[taken++];
      a.kind = Coder::Attachment::kPort;
      a.name = d.name;
      a.disposition = d.disposition;
      // A null or dead name carries no right that would have to be given up later.
      a.owned = d.name != MACH_PORT_NULL && d.name != MACH_PORT_DEAD;
      at += kPortDescriptorSize;
      continue;
    }
    if (type != MACH_MSG_OOL_DESCRIPTOR || at + kMemoryDescriptorSize > size) break;
    mach_msg_ool_descriptor_t d;
    std::memcpy(&d, bytes + at, sizeof d);
    at += kMemoryDescriptorSize;
    void *address = reinterpret_cast<void *>(uintptr_t(d.address));
    // The true argument lowers the maximum protection too, so the region cannot simply be made
    // writable again afterwards.
    if (d.size && address) vm_protect(mach_task_self(), vm_address_t(address), d.size, true, VM_PROT_READ);
    // The sender puts the stream first. If the first descriptor is a port instead, no stream is
    // set and the message is refused below.
    if (out_of_line && i == 0) {
      out->out_of_line_stream = address;
      out->out_of_line_size = d.size;
      continue;
    }
    Coder::Attachment &a = attachments[taken++];
    a.kind = Coder::Attachment::kMemory;
    a.address = address;
    a.size = d.size;
    a.release = release_received_memory;
    a.info = reinterpret_cast<void *>(uintptr_t(d.size));
  }
  // Each descriptor must be accounted for as an attachment or as the stream. An out-of-line
  // message with a count of 3 whose last descriptor has an unknown type gives 1 + 1 = 2 and is
  // refused.
  const bool parsed = at <= size && taken + (out_of_line && out->out_of_line_stream ? 1 : 0) == count;
  const bool stream_ok = out_of_line ? (count > 0 && out->out_of_line_stream != nullptr) : true;
  if (!parsed || !stream_ok) {
    // Nothing has been released so far, so this walk from the first descriptor gives up each right
    // and region once, the stream's included. Clearing the result keeps the caller from releasing
    // the stream again.
    discard_received_descriptors(bytes, size, count);
    *out = CommitMessage{};
    return false;
  }
  out->attachments = taken ? attachments : nullptr;
  out->attachment_count = taken;
  if (out_of_line) {
    out->stream = static_cast<const uint8_t *>(out->out_of_line_stream);
    out->stream_size = out->out_of_line_size;
  } else {
    // An inline stream points into the message itself, so the message buffer must outlive its use.
    // The size may include up to three zero bytes that the sender added by rounding.
    out->stream = bytes + at;
    out->stream_size = size - at;
  }
  return true;
}

void release_commit_message(CommitMessage *message) {
  release_received_memory(message->out_of_line_stream,
                          reinterpret_cast<void *>(uintptr_t(message->out_of_line_size)));
  // With the address cleared, a second call does nothing. The attachments are not released here.
  message->out_of_line_stream = nullptr;
  message->out_of_line_size = 0;
}

mach_msg_return_t Encoder::send_msg(mach_port_t server_port) {
  // A commit that wrote no command after the header is not sent.
  if (length() <= header_length_) return MACH_MSG_SUCCESS;
  finish();
  if (dropped_) return MACH_SEND_NO_BUFFER;
  size_t memory = 0, ports = 0;
  for (const Attachment *a = attachments_; a; a = a->next) {
    if (a->kind == Attachment::kMemory) {
      if (a->size > kMaxMemoryDescriptorSize) return MACH_SEND_TOO_LARGE;
      ++memory;
    } else {
      ++ports;
    }
  }
  // Measured again after finish(), so that anything it added is counted.
  const size_t stream = length();
  size_t size = round4(kCommitMessagePrefix + kMemoryDescriptorSize * memory + kPortDescriptorSize * ports + stream);
  // Inline sizes are multiples of 4, so the largest is 4092. Without attachments a stream of 4064
  // bytes gives 28 + 4064 = 4092 and stays inline; 4065 rounds up to 4096 and goes out of line.
  const bool out_of_line = size > kMaxInlineCommitMessage;
  if (out_of_line) {
    if (stream > kMaxMemoryDescriptorSize) return MACH_SEND_TOO_LARGE;
    size = kCommitMessagePrefix + kMemoryDescriptorSize * (memory + 1) + kPortDescriptorSize * ports;
  }
  uint8_t local[kMaxInlineCommitMessage + 1];
  // Only an out-of-line message with many descriptors outgrows the local buffer.
  uint8_t *buffer = size <= sizeof local ? local : static_cast<uint8_t *>(malloc(size));
  if (!buffer) return MACH_SEND_NO_BUFFER;
  // Makes the rounding bytes and unused fields go out as zeros.
  std::memset(buffer, 0, size);

  const mach_port_t reply = synchronous_ ? mig_get_reply_port() : MACH_PORT_NULL;
  mach_msg_header_t header{};
  header.bits = reply ? kCommitBitsWithReply : kCommitBits;
  header.size = mach_msg_size_t(size);
  header.remote_port = server_port;
  header.local_port = reply;
  header.reserved = 0;
  header.id = out_of_line ? kCommitMessageOutOfLine : kCommitMessageInline;
  std::memcpy(buffer, &header, sizeof header);
  const uint32_t descriptors = uint32_t(memory + ports + (out_of_line ? 1 : 0));
  std::memcpy(buffer + sizeof header, &descriptors, sizeof descriptors);

  size_t at = kCommitMessagePrefix;
  auto put_memory = [&](const void *address, uint64_t bytes) {
    mach_msg_ool_descriptor_t d{};
    d.address = uint64_t(reinterpret_cast<uintptr_t>(address));
    // The sender keeps its memory: the kernel makes a virtual copy, and the regions stay mapped
    // here after the send.
    d.deallocate = 0;
    d.copy = MACH_MSG_VIRTUAL_COPY;
    d.type = MACH_MSG_OOL_DESCRIPTOR;
    d.size = uint32_t(bytes);
    std::memcpy(buffer + at, &d, sizeof d);
    at += sizeof d;
  };
  // Must come before the attachments, since the receiver takes the first descriptor of an
  // out-of-line message as the stream.
  if (out_of_line) put_memory(start_, stream);
  for (const Attachment *a = attachments_; a; a = a->next) {
    if (a->kind == Attachment::kMemory) {
      put_memory(a->address, a->size);
      continue;
    }
    mach_msg_port_descriptor_t d{};
    d.name = a->name;
    d.disposition = uint8_t(a->disposition);
    d.type = MACH_MSG_PORT_DESCRIPTOR;
    std::memcpy(buffer + at, &d, sizeof d);
    at += sizeof d;
  }
  if (!out_of_line) std::memcpy(buffer + at, start_, stream);

  auto *message = reinterpret_cast<mach_msg_header_t *>(buffer);
  mach_msg_return_t result =
      mach_msg(message, MACH_SEND_MSG, mach_msg_size_t(size), 0, MACH_PORT_NULL, MACH_MSG_TIMEOUT_NONE, MACH_PORT_NULL);
  if (reply) {
    // Waits only after a successful send; otherwise no reply would come, and the receive has no
    // timeout. The answer's contents are not read, just the result of receiving it.
    if (result == MACH_MSG_SUCCESS) {
      alignas(8) uint8_t answer[kCommitReplyBufferSize];
      result = mach_msg(reinterpret_cast<mach_msg_header_t *>(answer), MACH_RCV_MSG, 0, sizeof answer, reply,
                        MACH_MSG_TIMEOUT_NONE, MACH_PORT_NULL);
    }
    // The reply port goes back whether or not the exchange worked.
    mig_put_reply_port(reply);
  }
  if (buffer != local) free(buffer);
  return result;
}

}  // namespace LV::Render

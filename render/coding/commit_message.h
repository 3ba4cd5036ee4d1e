// The commit message that carries a command stream to the render server:
// a complex message whose descriptors are the out-of-line stream (when it
// goes out of line) and then the stream's attachments in order; an inline
// stream follows the descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mach/mach_types.h"
#include "render/coding/coder.h"
#include "toolkit/heap.h"

namespace LV::Render {

// Message ids of the render server's commit protocol.
inline constexpr mach_msg_id_t kCommitMessageStop = 40000;
inline constexpr mach_msg_id_t kCommitMessageKick = 40001;
inline constexpr mach_msg_id_t kCommitMessageInline = 40002;
inline constexpr mach_msg_id_t kCommitMessageOutOfLine = 40003;

// Messages up to this size carry their stream inline.
inline constexpr size_t kMaxInlineCommitMessage = 4095;
// The header and descriptor count before the descriptors.
inline constexpr size_t kCommitMessagePrefix = 28;
// The buffer that a synchronous commit receives its reply into.
inline constexpr size_t kCommitReplyBufferSize = 92;

// Header bits: complex with a copied send right to the server, and with a
// send-once right made for the reply.
inline constexpr mach_msg_bits_t kCommitBits = 0x80000013;
inline constexpr mach_msg_bits_t kCommitBitsWithReply = 0x80001513;

// A received commit message taken apart.
struct CommitMessage {
  const uint8_t *stream = nullptr;  // the command stream
  size_t stream_size = 0;
  Coder::Attachment *attachments = nullptr;  // in message order (in the heap)
  size_t attachment_count = 0;
  void *out_of_line_stream = nullptr;  // the region to deallocate, or null
  size_t out_of_line_size = 0;
};

// Takes apart a received 40002 or 40003 message of received_size bytes
// (the trailer not counted). Its out-of-line regions become memory
// attachments that are made read-only and released by deallocation, its
// rights owned port attachments. False for a malformed message, whose
// regions and rights are then given up.
bool read_commit_message(const mach_msg_header_t *message, size_t received_size, x_heap *heap,
                         CommitMessage *out);

// Deallocates the out-of-line stream of a message taken apart.
void release_commit_message(CommitMessage *message);

// Gives up the rights and out-of-line regions of the first count
// descriptors of a received complex message of size bytes (the header and
// the descriptor count first), stopping at the first descriptor that does
// not fit or has another type.
void discard_received_descriptors(const uint8_t *bytes, size_t size, size_t count);

// Releases a received out-of-line region (info: its size).
void release_received_memory(void *address, void *info);

}  // namespace LV::Render

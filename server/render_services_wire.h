// The byte layouts of the render services messages and the helpers both
// sides use to read, write and check them. Integers follow the NDR record
// in the sender's byte order; 64-bit fields sit at multiples of 4.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/mach/mach_types.h"
#include "server/render_services.h"

namespace LV::Render::wire {

inline constexpr mach_msg_type_name_t kPortSend = MACH_MSG_TYPE_PORT_SEND;  // 17, as received
inline constexpr mach_msg_bits_t kTwoWayBits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
inline constexpr mach_msg_bits_t kOneWayBits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);

#pragma pack(push, 4)

// Requests.
struct EmptyRequest {  // Ping, GetFrameCounter, GetDebugFlags
  mach_msg_header_t head;
};
struct ContextRequest {  // DeleteClient, UpdateClient, CreateSlot
  mach_msg_header_t head;
  NDR_record_t ndr;
  uint32_t context_id;
};
struct RegisterClientRequest {
  mach_msg_header_t head;
  uint32_t descriptor_count;
  mach_msg_port_descriptor_t client_port;
  mach_msg_port_descriptor_t second_client_port;
  NDR_record_t ndr;
  int32_t kind;
};
struct RegisterClientOptionsRequest {
  mach_msg_header_t head;
  uint32_t descriptor_count;
  mach_msg_port_descriptor_t client_port;
  mach_msg_port_descriptor_t second_client_port;
  mach_msg_ool_descriptor_t options;
  NDR_record_t ndr;
  int32_t kind;
  uint32_t options_count;
};
struct SetClientPortsRequest {
  mach_msg_header_t head;
  uint32_t descriptor_count;
  mach_msg_port_descriptor_t client_port;
  mach_msg_port_descriptor_t second_client_port;
  NDR_record_t ndr;
  uint32_t context_id;
};
struct RenderClientRequest {
  mach_msg_header_t head;
  NDR_record_t ndr;
  uint32_t context_id;
  uint64_t surface_id;
  int32_t host_value_a;
  int32_t host_value_b;
  double time;
};
struct RenderClientListRequest {
  mach_msg_header_t head;
  uint32_t descriptor_count;
  mach_msg_ool_descriptor_t ids;
  NDR_record_t ndr;
  uint32_t count;
  uint64_t surface_id;
  int32_t host_value_a;
  int32_t host_value_b;
  double time;
};
struct SetDebugFlagsRequest {
  mach_msg_header_t head;
  NDR_record_t ndr;
  uint32_t mask;
  uint32_t value;
};
struct GetNeededSubImageRequest {
  mach_msg_header_t head;
  NDR_record_t ndr;
  uint32_t context_id;
  uint64_t provider_id;
};
struct ImageProviderSignalRequest {
  mach_msg_header_t head;
  NDR_record_t ndr;
  uint64_t provider_id;
  uint32_t flags;
};

// Replies.
struct ErrorReply {  // also the success reply of routines returning nothing
  mach_msg_header_t head;
  NDR_record_t ndr;
  int32_t result;
};
struct RegisterClientReply {
  mach_msg_header_t head;
  uint32_t descriptor_count;
  mach_msg_port_descriptor_t context_server_port;
  NDR_record_t ndr;
  uint32_t context_id;
};
struct ValueReply {  // CreateSlot, GetFrameCounter, GetDebugFlags
  mach_msg_header_t head;
  NDR_record_t ndr;
  int32_t result;
  uint32_t value;
};
struct GetNeededSubImageReply {
  mach_msg_header_t head;
  NDR_record_t ndr;
  int32_t result;
  int32_t level;
  int32_t tile_x;
  int32_t tile_y;
  int32_t seed;
};

#pragma pack(pop)

static_assert(sizeof(EmptyRequest) == 24);
static_assert(sizeof(ContextRequest) == 36);
static_assert(sizeof(RegisterClientRequest) == 64);
static_assert(sizeof(RegisterClientOptionsRequest) == 84);
static_assert(sizeof(SetClientPortsRequest) == 64);
static_assert(sizeof(RenderClientRequest) == 60);
static_assert(sizeof(RenderClientListRequest) == 80);
static_assert(sizeof(SetDebugFlagsRequest) == 40);
static_assert(sizeof(GetNeededSubImageRequest) == 44);
static_assert(sizeof(ImageProviderSignalRequest) == 44);
static_assert(sizeof(ErrorReply) == 36);
static_assert(sizeof(RegisterClientReply) == 52);
static_assert(sizeof(ValueReply) == 40);
static_assert(sizeof(GetNeededSubImageReply) == 52);

// Copies a layout out of a message or into one.
template <class T>
T load(const mach_msg_header_t *message) {
  T value;
  std::memcpy(&value, message, sizeof value);
  return value;
}
template <class T>
void store(mach_msg_header_t *message, const T &value) {
  std::memcpy(message, &value, sizeof value);
}

// Whether the integers after this NDR record are in the other byte order.
inline bool needs_swap(const NDR_record_t &ndr) { return ndr.int_rep != NDR_record.int_rep; }
// By value: the fields of the packed layouts may be misaligned, so no
// reference may bind to them.
inline uint32_t swapped(uint32_t v) { return __builtin_bswap32(v); }
inline int32_t swapped(int32_t v) { return int32_t(__builtin_bswap32(uint32_t(v))); }
inline uint64_t swapped(uint64_t v) { return __builtin_bswap64(v); }

// A port descriptor as it must arrive: a send right, or no port at all.
inline bool is_send_right(const mach_msg_port_descriptor_t &d) {
  return d.type == MACH_MSG_PORT_DESCRIPTOR &&
         (d.disposition == kPortSend || (d.name == MACH_PORT_NULL && d.disposition == 0));
}

inline mach_msg_port_descriptor_t port_descriptor(mach_port_t name, mach_msg_type_name_t disposition) {
  mach_msg_port_descriptor_t d{};
  d.name = name;
  d.disposition = uint8_t(disposition);
  d.type = MACH_MSG_PORT_DESCRIPTOR;
  return d;
}

// Whether the message has exactly this size, and carries descriptors
// (with the complex bit and this count) exactly when count is non-zero.
inline bool has_shape(const mach_msg_header_t *message, uint32_t size, uint32_t count) {
  if (message->size != size) return false;
  const bool complex = message->bits & MACH_MSGH_BITS_COMPLEX;
  if (count == 0) return !complex;
  uint32_t carried = 0;
  std::memcpy(&carried, reinterpret_cast<const uint8_t *>(message) + sizeof(mach_msg_header_t), sizeof carried);
  return complex && carried == count;
}

// Gives up the rights and out-of-line memory a received message carries,
// reading no further than its size.
void discard_descriptors(const mach_msg_header_t *message);

// The header of a request of `size` bytes to the port.
inline mach_msg_header_t request_header(mach_port_t port, mach_msg_id_t id, uint32_t size, bool complex,
                                        bool two_way) {
  mach_msg_header_t head{};
  head.bits = (two_way ? kTwoWayBits : kOneWayBits) | (complex ? MACH_MSGH_BITS_COMPLEX : 0);
  head.size = size;
  head.remote_port = port;
  head.id = id;
  return head;
}

// Stores a reply layout in the reply the demultiplexer prepared: its head
// (with the layout's size and the extra bits) and NDR record filled in.
template <class Reply>
void store_reply(mach_msg_header_t *reply, Reply r, mach_msg_bits_t extra_bits = 0) {
  r.head = *reply;
  r.head.bits |= extra_bits;
  r.head.size = sizeof r;
  r.ndr = NDR_record;
  store(reply, r);
}

// The 36-byte reply with a result alone: the error reply, and the success
// reply of routines that return nothing else.
inline void result_reply(mach_msg_header_t *reply, kern_return_t result) {
  ErrorReply r{};
  r.result = result;
  store_reply(reply, r);
}

// Refuses a request that fails its checks, giving up what it carries.
inline void reject(mach_msg_header_t *request, mach_msg_header_t *reply, kern_return_t code) {
  discard_descriptors(request);
  result_reply(reply, code);
}

// A one-way routine answers nothing: a reply right that came with the
// request is left to the receiver to give up.
inline void no_reply(mach_msg_header_t *reply) { reply->remote_port = MACH_PORT_NULL; }

// The stub for the request's id in the routine set, or null.
template <int Count>
LVServerStub route(const LVSubsystem<Count> &subsystem, const mach_msg_header_t *request) {
  const uint32_t index = uint32_t(request->id) - uint32_t(subsystem.start);
  if (index >= uint32_t(subsystem.end - subsystem.start) || index >= uint32_t(Count)) return nullptr;
  return subsystem.routines[index].stub;
}

// Prepares the reply (the request's reply right and disposition, id + 100)
// and calls the stub for the id; false with -303 when there is none.
template <int Count>
bool demultiplex(const LVSubsystem<Count> &subsystem, mach_msg_header_t *request, mach_msg_header_t *reply) {
  mach_msg_header_t head{};
  head.bits = MACH_MSGH_BITS_REMOTE(request->bits);
  head.size = sizeof(ErrorReply);
  head.remote_port = request->remote_port;
  head.id = mach_msg_id_t(uint32_t(request->id) + uint32_t(kReplyIdOffset));
  store(reply, head);
  const LVServerStub stub = route(subsystem, request);
  if (!stub) {
    result_reply(reply, MIG_BAD_ID);
    return false;
  }
  stub(request, reply);
  return true;
}

}  // namespace LV::Render::wire

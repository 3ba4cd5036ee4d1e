// Client stubs of the render services: pack the arguments, send, and for a
// two-way routine wait on the thread's reply port and check the reply
// before anything is taken from it.

#include <algorithm>

#include "platform/mach/mach_msg.h"
#include "server/render_services.h"
#include "server/render_services_wire.h"

namespace {

using namespace LV::Render::wire;

// Room for the largest request and for the largest reply with its trailer.
constexpr size_t kBufferSize =
    std::max<size_t>(sizeof(RegisterClientOptionsRequest), kLVSMaxReplySize + MACH_MSG_TRAILER_SIZE);

// One buffer serves both directions: the reply is received over the request, so anything needed
// from the request afterwards must be saved first. It starts zeroed, and the alignment lets the
// header be addressed in place.
struct alignas(8) Buffer {
  uint8_t bytes[kBufferSize] = {};
  mach_msg_header_t *header() { return reinterpret_cast<mach_msg_header_t *>(bytes); }
};

// Sends the request in the buffer and receives its reply into it. On
// success the reply has the right id and the shape of the routine's
// success reply (success_size bytes, carrying one send right when
// port_reply is set), and *swap tells whether its integers need turning.
// Otherwise the reply's result, a generated error code or the port
// layer's error is returned.
kern_return_t transact(Buffer &buffer, bool port_reply, uint32_t success_size, bool *swap) {
  mach_msg_header_t *message = buffer.header();
  // Kept now because the receive overwrites the header. The reply must carry this id plus 100, so
  // a request 40200 is answered by 40300.
  const mach_msg_id_t id = message->id;
  // The port is cached per thread and reused by later calls, which is why a reply that might still
  // come in late matters below.
  const mach_port_t reply_port = mig_get_reply_port();
  message->local_port = reply_port;
  // Send and receive are one call without a timeout, so the thread blocks until an answer or a
  // notification arrives. The receive limit is the routine's success reply plus a trailer: a
  // larger reply ends in an error instead of overrunning the buffer. A success_size above
  // kLVSMaxReplySize would no longer be covered by the buffer's size.
  const mach_msg_return_t sent = mach_msg(message, MACH_SEND_MSG | MACH_RCV_MSG, message->size,
                                          success_size + MACH_MSG_TRAILER_SIZE, reply_port, MACH_MSG_TIMEOUT_NONE,
                                          MACH_PORT_NULL);
  if (sent != MACH_MSG_SUCCESS) {
    // Nothing went out with these: the reply port has nothing queued for
    // it. Otherwise a late reply could arrive on it, so it goes.
    if (sent != MACH_SEND_INVALID_DATA && sent != MACH_SEND_INVALID_DEST && sent != MACH_SEND_INVALID_HEADER)
      mig_dealloc_reply_port(reply_port);
    return sent;
  }
  // The result for a reply whose id is right but which fits none of the accepted shapes below.
  kern_return_t result = MIG_TYPE_ERROR;
  // When the reply right is destroyed unused, the kernel sends a send-once notification in place
  // of a reply. That is how a server that gave up the request without answering is told apart from
  // one that answered with a wrong id.
  if (message->id != id + kReplyIdOffset) {
    result = message->id == MACH_NOTIFY_SEND_ONCE ? MIG_SERVER_DIED : MIG_REPLY_MISMATCH;
  } else if (message->bits & MACH_MSGH_BITS_COMPLEX) {
    // A complex reply is accepted only from routines that return a port. No result code is read
    // from it: the expected shape with a real send right counts as success, and the right then
    // passes to the caller.
    if (port_reply && has_shape(message, success_size, 1)) {
      const auto reply = load<RegisterClientReply>(message);
      if (is_send_right(reply.context_server_port)) {
        *swap = needs_swap(reply.ndr);
        return 0;
      }
    }
  } else if (message->size == sizeof(ErrorReply) || message->size == success_size) {
    // Either size permitted here begins with the fields of ErrorReply, so the result can be read
    // before it is known which of the two arrived.
    auto reply = load<ErrorReply>(message);
    *swap = needs_swap(reply.ndr);
    if (*swap) reply.result = swapped(reply.result);
    // Success needs the full size and a zero result; a routine that expects a port cannot succeed
    // without one.
    if (message->size == success_size && reply.result == 0 && !port_reply) return 0;
    // An error needs the short form and a nonzero result, so a short reply with 5 returns 5. For a
    // value routine, a short reply with 0 or a full-size one with 5 fits neither test and becomes
    // MIG_TYPE_ERROR.
    if (message->size == sizeof(ErrorReply) && reply.result != 0) return reply.result;
  }
  // Rejected replies end here so that rights or memory they brought do not stay behind in this
  // task. The returns above need no such step: they come from replies without descriptors or hand
  // the right on.
  discard_descriptors(message);
  return result;
}

// Writes a request layout into the buffer.
template <class Request>
void put(Buffer &buffer, const Request &request) {
  // A request layout that outgrows the buffer fails to compile instead of overwriting the stack.
  static_assert(sizeof(Request) <= kBufferSize);
  store(buffer.header(), request);
}

// Success means only that the message was queued, not that the server has acted on it. With no
// timeout, the send waits while the port's queue is full.
kern_return_t send_one_way(Buffer &buffer) {
  mach_msg_header_t *message = buffer.header();
  return mach_msg(message, MACH_SEND_MSG, message->size, 0, MACH_PORT_NULL, MACH_MSG_TIMEOUT_NONE,
                  MACH_PORT_NULL);
}

// Two-way routines answered with a result alone.
kern_return_t result_call(Buffer &buffer) {
  bool turned = false;
  // Here the short reply is also the success reply. The swap flag can be ignored because transact
  // has already turned the result, the one integer of interest.
  return transact(buffer, false, sizeof(ErrorReply), &turned);
}

// The fields that the render requests pass on to the host.
template <class Request>
void set_render_values(Request &request, uint64_t surface_id, int32_t host_value_a, int32_t host_value_b, double time) {
  request.surface_id = surface_id;
  request.host_value_a = host_value_a;
  request.host_value_b = host_value_b;
  request.time = time;
}

// Two-way routines answered with a result and one 32-bit value.
kern_return_t value_call(Buffer &buffer, uint32_t *value) {
  bool turned = false;
  const kern_return_t result = transact(buffer, false, sizeof(ValueReply), &turned);
  // On failure the caller's variable is left untouched, so its initial value survives.
  if (result != 0) return result;
  auto reply = load<ValueReply>(buffer.header());
  if (turned) reply.value = swapped(reply.value);
  if (value) *value = reply.value;
  return 0;
}

kern_return_t register_call(Buffer &buffer, mach_port_t *context_server_port, uint32_t *context_id) {
  bool turned = false;
  const kern_return_t result = transact(buffer, true, sizeof(RegisterClientReply), &turned);
  if (result != 0) return result;
  auto reply = load<RegisterClientReply>(buffer.header());
  // Only the id may need turning. The kernel writes the port name for this task when it delivers
  // the descriptor, so it is already in native order.
  if (turned) reply.context_id = swapped(reply.context_id);
  if (context_server_port) *context_server_port = reply.context_server_port.name;
  if (context_id) *context_id = reply.context_id;
  return 0;
}

// A request without arguments to a two-way routine.
void empty_request(Buffer &buffer, mach_port_t port, mach_msg_id_t id) {
  // The two flags say that the message is not complex and that a reply is expected.
  put(buffer, EmptyRequest{request_header(port, id, sizeof(EmptyRequest), false, true)});
}

// two_way must agree with how the request is then sent: true before value_call, which waits for an
// answer, false before send_one_way, which names no reply port.
void context_request(Buffer &buffer, mach_port_t port, mach_msg_id_t id, uint32_t context_id, bool two_way) {
  put(buffer, ContextRequest{request_header(port, id, sizeof(ContextRequest), false, two_way), NDR_record,
                             context_id});
}

// The header, descriptors and NDR record of a request that carries a
// client's two ports (copied send rights).
template <class Request>
Request ports_request(mach_port_t port, mach_msg_id_t id, uint32_t descriptor_count, bool two_way,
                      mach_port_t client_port, mach_port_t second_client_port) {
  // Starts zeroed, so the fields that only some layouts have hold 0 until the caller fills them
  // in.
  Request request{};
  request.head = request_header(port, id, sizeof request, true, two_way);
  // The kernel processes this many descriptors after the header, so the count must match the
  // layout: 2 for the ports alone, 3 when options follow.
  request.descriptor_count = descriptor_count;
  // With copied rights the caller keeps its own and the receiver gets a new one, so the caller may
  // release its rights once the send has returned.
  request.client_port = port_descriptor(client_port, MACH_MSG_TYPE_COPY_SEND);
  request.second_client_port = port_descriptor(second_client_port, MACH_MSG_TYPE_COPY_SEND);
  request.ndr = NDR_record;
  return request;
}

mach_msg_ool_descriptor_t memory_descriptor(const void *address, uint32_t size) {
  mach_msg_ool_descriptor_t d{};
  d.address = uint64_t(uintptr_t(address));
  // The sender's memory stays mapped and remains the caller's; the receiver gets a copy of its
  // own.
  d.deallocate = 0;
  d.copy = MACH_MSG_VIRTUAL_COPY;
  d.type = MACH_MSG_OOL_DESCRIPTOR;
  d.size = size;
  return d;
}

}  // namespace

kern_return_t _LVSPing(mach_port_t server_port) {
  Buffer buffer;
  empty_request(buffer, server_port, kLVSPingId);
  return result_call(buffer);
}

kern_return_t _LVSRegisterClient(mach_port_t server_port, mach_port_t client_port, mach_port_t second_client_port,
                                 int32_t kind, mach_port_t *context_server_port, uint32_t *context_id) {
  Buffer buffer;
  auto request = ports_request<RegisterClientRequest>(server_port, kLVSRegisterClientId, 2, true, client_port,
                                                      second_client_port);
  request.kind = kind;
  put(buffer, request);
  return register_call(buffer, context_server_port, context_id);
}

kern_return_t _LVSRegisterClientOptions(mach_port_t server_port, mach_port_t client_port,
                                        mach_port_t second_client_port, int32_t kind, const void *options,
                                        uint32_t options_count, mach_port_t *context_server_port,
                                        uint32_t *context_id) {
  Buffer buffer;
  auto request = ports_request<RegisterClientOptionsRequest>(server_port, kLVSRegisterClientOptionsId, 3, true,
                                                             client_port, second_client_port);
  // Without this, a null pointer with a nonzero count would ask the kernel to copy memory from
  // address 0.
  if (!options) options_count = 0;
  request.options = memory_descriptor(options, options_count);
  request.kind = kind;
  // The length travels twice, in the descriptor and inline, and both come from the same variable
  // so that they agree.
  request.options_count = options_count;
  put(buffer, request);
  return register_call(buffer, context_server_port, context_id);
}

kern_return_t _LVSDeleteClient(mach_port_t context_server_port, uint32_t context_id) {
  Buffer buffer;
  context_request(buffer, context_server_port, kLVSDeleteClientId, context_id, false);
  // The code returned is that of the send alone; an unknown context id is not reported back.
  return send_one_way(buffer);
}

void _LVSUpdateClient(mach_port_t context_server_port, uint32_t context_id) {
  Buffer buffer;
  context_request(buffer, context_server_port, kLVSUpdateClientId, context_id, false);
  // A failed send is dropped, since the routine returns nothing.
  send_one_way(buffer);
}

void _LVSSetClientPorts(mach_port_t context_server_port, uint32_t context_id, mach_port_t client_port,
                        mach_port_t second_client_port) {
  Buffer buffer;
  // Complex although one-way: the rights travel in descriptors, and no reply tells the caller
  // whether the server accepted them.
  auto request = ports_request<SetClientPortsRequest>(context_server_port, kLVSSetClientPortsId, 2, false,
                                                      client_port, second_client_port);
  request.context_id = context_id;
  put(buffer, request);
  send_one_way(buffer);
}

kern_return_t _LVSCreateSlot(mach_port_t context_server_port, uint32_t context_id, uint32_t *slot) {
  Buffer buffer;
  context_request(buffer, context_server_port, kLVSCreateSlotId, context_id, true);
  return value_call(buffer, slot);
}

kern_return_t _LVSRenderClient(mach_port_t server_port, uint32_t context_id, uint64_t surface_id, int32_t host_value_a,
                               int32_t host_value_b, double time) {
  Buffer buffer;
  RenderClientRequest request{};
  request.head = request_header(server_port, kLVSRenderClientId, sizeof request, false, true);
  request.ndr = NDR_record;
  request.context_id = context_id;
  set_render_values(request, surface_id, host_value_a, host_value_b, time);
  put(buffer, request);
  return result_call(buffer);
}

kern_return_t _LVSRenderClientList(mach_port_t server_port, const uint32_t *ids, uint32_t count, uint64_t surface_id,
                                   int32_t host_value_a, int32_t host_value_b, double time) {
  Buffer buffer;
  RenderClientListRequest request{};
  request.head = request_header(server_port, kLVSRenderClientListId, sizeof request, true, true);
  request.descriptor_count = 1;
  // The byte count of the ids travels in 32 bits.
  if ((count && !ids) || count > UINT32_MAX / sizeof(uint32_t)) return MIG_BAD_ARGUMENTS;
  // The largest count let through, 1073741823, gives 4294967292 bytes. One more would wrap to 0
  // and send an empty list with a large count. A count of 0 with null ids is accepted and sends an
  // empty block.
  request.ids = memory_descriptor(ids, count * uint32_t(sizeof(uint32_t)));
  request.ndr = NDR_record;
  // This counts ids, not bytes: three ids make a descriptor of 12 bytes and a count of 3.
  request.count = count;
  set_render_values(request, surface_id, host_value_a, host_value_b, time);
  put(buffer, request);
  return result_call(buffer);
}

kern_return_t _LVSGetFrameCounter(mach_port_t server_port, uint32_t *counter) {
  Buffer buffer;
  empty_request(buffer, server_port, kLVSGetFrameCounterId);
  return value_call(buffer, counter);
}

kern_return_t _LVSGetDebugFlags(mach_port_t server_port, uint32_t *flags) {
  Buffer buffer;
  empty_request(buffer, server_port, kLVSGetDebugFlagsId);
  return value_call(buffer, flags);
}

kern_return_t _LVSSetDebugFlags(mach_port_t server_port, uint32_t mask, uint32_t value) {
  Buffer buffer;
  put(buffer, SetDebugFlagsRequest{request_header(server_port, kLVSSetDebugFlagsId, sizeof(SetDebugFlagsRequest),
                                                  false, true),
                                   NDR_record, mask, value});
  // Waiting for the reply means that a return of 0 comes after the server has handled the change.
  return result_call(buffer);
}

kern_return_t _LVSImageProviderGetNeededSubImage(mach_port_t context_server_port, uint32_t context_id,
                                                 uint64_t provider_id, int32_t *level, int32_t *tile_x,
                                                 int32_t *tile_y, int32_t *seed) {
  Buffer buffer;
  put(buffer, GetNeededSubImageRequest{request_header(context_server_port, kLVSImageProviderGetNeededSubImageId,
                                                      sizeof(GetNeededSubImageRequest), false, true),
                                       NDR_record, context_id, provider_id});
  bool turned = false;
  const kern_return_t result = transact(buffer, false, sizeof(GetNeededSubImageReply), &turned);
  // kLVSNoSubImageNeeded (48) also leaves here, as a nonzero result in a short reply, so callers
  // must tell it from a real failure. None of the outputs is written then.
  if (result != 0) return result;
  auto reply = load<GetNeededSubImageReply>(buffer.header());
  // The four values share the sender's byte order, so they are turned together or not at all.
  if (turned) {
    reply.level = swapped(reply.level);
    reply.tile_x = swapped(reply.tile_x);
    reply.tile_y = swapped(reply.tile_y);
    reply.seed = swapped(reply.seed);
  }
  if (level) *level = reply.level;
  if (tile_x) *tile_x = reply.tile_x;
  if (tile_y) *tile_y = reply.tile_y;
  if (seed) *seed = reply.seed;
  return 0;
}

// Server stubs and the demultiplexer of the render services. Each stub
// checks the request's size, complex bit and descriptor count (-304), then
// its descriptors' kinds, dispositions and sizes (-300), before it reads a
// field; a rejected request's rights and memory are given up.

#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "server/render_services.h"
#include "server/render_services_wire.h"

namespace {

using namespace LV::Render::wire;

// A failure is answered with the short result reply. The success layout has no result field, so
// the complex bit and the descriptor tell the client that it succeeded.
void register_reply(mach_msg_header_t *reply, kern_return_t result, mach_port_t port, uint32_t context_id) {
  if (result != 0) return result_reply(reply, result);
  RegisterClientReply r{};
  r.descriptor_count = 1;
  // Copying the send right gives the client one of its own and leaves the server's in place.
  r.context_server_port = port_descriptor(port, MACH_MSG_TYPE_COPY_SEND);
  r.context_id = context_id;
  store_reply(reply, r, MACH_MSGH_BITS_COMPLEX);
}

// The result field of the success layout stays 0 from the initialiser; any other result goes out
// in the short reply, without a value.
void value_reply(mach_msg_header_t *reply, kern_return_t result, uint32_t value) {
  if (result != 0) return result_reply(reply, result);
  ValueReply r{};
  r.value = value;
  store_reply(reply, r);
}

// A routine without arguments answered with one 32-bit value.
void value_routine(mach_msg_header_t *request, mach_msg_header_t *reply,
                   kern_return_t (*handler)(mach_port_t server_port, uint32_t *value)) {
  if (!has_shape(request, sizeof(EmptyRequest), 0)) return reject(request, reply, MIG_BAD_ARGUMENTS);
  uint32_t value = 0;
  const kern_return_t result = handler(request->local_port, &value);
  value_reply(reply, result, value);
}

// The values of a render request that the host is given, in host order.
template <class Request>
void swap_render_values(Request &request) {
  // Covers the fields that both render layouts share by name. The context id or the count is
  // turned by the stub itself.
  request.surface_id = swapped(request.surface_id);
  request.host_value_a = swapped(request.host_value_a);
  request.host_value_b = swapped(request.host_value_b);
}

// The request of a routine that carries a context id alone, checked and
// in host order; false when it was rejected.
bool context_request(mach_msg_header_t *request, mach_msg_header_t *reply, ContextRequest *out) {
  // On false the error reply has already been written, so a stub has only to return.
  if (!has_shape(request, sizeof *out, 0)) {
    reject(request, reply, MIG_BAD_ARGUMENTS);
    return false;
  }
  *out = load<ContextRequest>(request);
  if (needs_swap(out->ndr)) out->context_id = swapped(out->context_id);
  return true;
}

// The received ids in host order: a sender of the other byte order has its
// ids copied, turned, into new pages, since received memory is read-only.
// Null (with the received pages given up) when no pages can be had.
const uint32_t *ids_in_host_order(const mach_msg_ool_descriptor_t &ids, uint32_t count, bool swap_ids) {
  auto *received = reinterpret_cast<const uint32_t *>(uintptr_t(ids.address));
  // Ids already in host order are passed on in the pages they arrived in. An empty list may yield
  // null here, so null means failure only when count is not 0.
  if (!swap_ids || count == 0) return received;
  vm_address_t turned = 0;
  const kern_return_t made = vm_allocate(mach_task_self(), &turned, ids.size, VM_FLAGS_ANYWHERE);
  if (made == KERN_SUCCESS) {
    auto *out = reinterpret_cast<uint32_t *>(turned);
    // The caller has checked that the size is exactly four bytes per id, so count ids fit both the
    // received and the new pages.
    for (uint32_t i = 0; i < count; ++i) out[i] = __builtin_bswap32(received[i]);
  }
  // The originals go whether or not new pages were had. On success the new pages take their place,
  // and the handler that receives them gives them up.
  vm_deallocate(mach_task_self(), vm_address_t(ids.address), ids.size);
  return made == KERN_SUCCESS ? reinterpret_cast<const uint32_t *>(turned) : nullptr;
}

void _XPing(mach_msg_header_t *request, mach_msg_header_t *reply) {
  if (!has_shape(request, sizeof(EmptyRequest), 0)) return reject(request, reply, MIG_BAD_ARGUMENTS);
  result_reply(reply, LVSPing(request->local_port));
}

void _XRegisterClient(mach_msg_header_t *request, mach_msg_header_t *reply) {
  // The size and descriptor count come first, because the layout can be copied out only once the
  // message is known to be that long.
  if (!has_shape(request, sizeof(RegisterClientRequest), 2)) return reject(request, reply, MIG_BAD_ARGUMENTS);
  auto in = load<RegisterClientRequest>(request);
  // Either port may be null. Once both pass, the rights are the handler's concern and the stub no
  // longer discards them.
  if (!is_send_right(in.client_port) || !is_send_right(in.second_client_port))
    return reject(request, reply, MIG_TYPE_ERROR);
  // Only integers behind the NDR record are turned; the descriptors are used as they were
  // received.
  if (needs_swap(in.ndr)) in.kind = swapped(in.kind);
  mach_port_t port = MACH_PORT_NULL;
  uint32_t context_id = 0;
  const kern_return_t result = LVSRegisterClient(request->local_port, in.client_port.name,
                                                 in.second_client_port.name, in.kind, &port, &context_id);
  register_reply(reply, result, port, context_id);
}

void _XRegisterClientOptions(mach_msg_header_t *request, mach_msg_header_t *reply) {
  if (!has_shape(request, sizeof(RegisterClientOptionsRequest), 3))
    return reject(request, reply, MIG_BAD_ARGUMENTS);
  auto in = load<RegisterClientOptionsRequest>(request);
  // Without the kind check, the bytes of a port descriptor could be taken for an address and a
  // size.
  if (!is_send_right(in.client_port) || !is_send_right(in.second_client_port) ||
      in.options.type != MACH_MSG_OOL_DESCRIPTOR)
    return reject(request, reply, MIG_TYPE_ERROR);
  if (needs_swap(in.ndr)) {
    in.kind = swapped(in.kind);
    in.options_count = swapped(in.options_count);
  }
  // The comparison has to follow the swap: a count of 300 from the other byte order reads as
  // 0x2C010000 until it is turned into 0x12C. Rejecting still works on the untouched request, not
  // on this copy.
  if (in.options.size != in.options_count) return reject(request, reply, MIG_TYPE_ERROR);
  mach_port_t port = MACH_PORT_NULL;
  uint32_t context_id = 0;
  const kern_return_t result = LVSRegisterClientOptions(
      request->local_port, in.client_port.name, in.second_client_port.name, in.kind,
      reinterpret_cast<const void *>(uintptr_t(in.options.address)), in.options_count, &port, &context_id);
  register_reply(reply, result, port, context_id);
}

void _XDeleteClient(mach_msg_header_t *request, mach_msg_header_t *reply) {
  // Comes before the check because a rejection also writes a reply. The reply layouts copy the
  // prepared head, so the null port set here survives and a bad one-way request goes unanswered as
  // well.
  no_reply(reply);
  ContextRequest in;
  if (context_request(request, reply, &in)) LVSDeleteClient(request->local_port, in.context_id);
}

void _XUpdateClient(mach_msg_header_t *request, mach_msg_header_t *reply) {
  no_reply(reply);
  ContextRequest in;
  if (context_request(request, reply, &in)) LVSUpdateClient(request->local_port, in.context_id);
}

void _XSetClientPorts(mach_msg_header_t *request, mach_msg_header_t *reply) {
  // As with the other one-way stubs, this precedes every path that can reject.
  no_reply(reply);
  if (!has_shape(request, sizeof(SetClientPortsRequest), 2)) return reject(request, reply, MIG_BAD_ARGUMENTS);
  auto in = load<SetClientPortsRequest>(request);
  if (!is_send_right(in.client_port) || !is_send_right(in.second_client_port))
    return reject(request, reply, MIG_TYPE_ERROR);
  if (needs_swap(in.ndr)) in.context_id = swapped(in.context_id);
  // The result is dropped because the client is not answered; on failure the handler has already
  // released both rights.
  LVSSetClientPorts(request->local_port, in.context_id, in.client_port.name, in.second_client_port.name);
}

void _XCreateSlot(mach_msg_header_t *request, mach_msg_header_t *reply) {
  ContextRequest in;
  // This routine is two-way, so the client receives the error reply that the failed check wrote.
  if (!context_request(request, reply, &in)) return;
  uint32_t slot = 0;
  const kern_return_t result = LVSCreateSlot(request->local_port, in.context_id, &slot);
  value_reply(reply, result, slot);
}

void _XRenderClient(mach_msg_header_t *request, mach_msg_header_t *reply) {
  if (!has_shape(request, sizeof(RenderClientRequest), 0)) return reject(request, reply, MIG_BAD_ARGUMENTS);
  auto in = load<RenderClientRequest>(request);
  // The fields are turned in the local copy, so the received message stays as it came.
  if (needs_swap(in.ndr)) {
    in.context_id = swapped(in.context_id);
    swap_render_values(in);
  }
  result_reply(reply, LVSRenderClient(request->local_port, in.context_id, in.surface_id, in.host_value_a,
                                      in.host_value_b, in.time));
}

void _XRenderClientList(mach_msg_header_t *request, mach_msg_header_t *reply) {
  if (!has_shape(request, sizeof(RenderClientListRequest), 1)) return reject(request, reply, MIG_BAD_ARGUMENTS);
  auto in = load<RenderClientListRequest>(request);
  if (in.ids.type != MACH_MSG_OOL_DESCRIPTOR) return reject(request, reply, MIG_TYPE_ERROR);
  // Kept in a variable because the ids in the out-of-line pages follow the same byte order as the
  // fields and are turned later.
  const bool turned = needs_swap(in.ndr);
  if (turned) {
    in.count = swapped(in.count);
    swap_render_values(in);
  }
  // The product is taken in 64 bits. In 32 bits a count of 0x40000001 would wrap to 4 bytes and
  // match a one-id array, and the loops over the ids would run far past it.
  if (uint64_t(in.ids.size) != uint64_t(in.count) * sizeof(uint32_t)) return reject(request, reply, MIG_TYPE_ERROR);
  const uint32_t *ids = ids_in_host_order(in.ids, in.count, turned);
  // Answers without rejecting, since the received pages are already gone and discarding the
  // descriptors would unmap them a second time.
  if (in.count && !ids) return result_reply(reply, kLVSFailure);
  result_reply(reply, LVSRenderClientList(request->local_port, ids, in.count, in.surface_id, in.host_value_a,
                                          in.host_value_b, in.time));
}

void _XGetFrameCounter(mach_msg_header_t *request, mach_msg_header_t *reply) {
  // Checking, calling and replying are shared; only the handler differs between the routines that
  // answer with one value.
  value_routine(request, reply, LVSGetFrameCounter);
}

void _XGetDebugFlags(mach_msg_header_t *request, mach_msg_header_t *reply) {
  value_routine(request, reply, LVSGetDebugFlags);
}

void _XSetDebugFlags(mach_msg_header_t *request, mach_msg_header_t *reply) {
  if (!has_shape(request, sizeof(SetDebugFlagsRequest), 0)) return reject(request, reply, MIG_BAD_ARGUMENTS);
  auto in = load<SetDebugFlagsRequest>(request);
  // The mask and the value are turned together, so the bits of one still line up with those of the
  // other.
  if (needs_swap(in.ndr)) {
    in.mask = swapped(in.mask);
    in.value = swapped(in.value);
  }
  result_reply(reply, LVSSetDebugFlags(request->local_port, in.mask, in.value));
}

void _XImageProviderGetNeededSubImage(mach_msg_header_t *request, mach_msg_header_t *reply) {
  if (!has_shape(request, sizeof(GetNeededSubImageRequest), 0)) return reject(request, reply, MIG_BAD_ARGUMENTS);
  auto in = load<GetNeededSubImageRequest>(request);
  if (needs_swap(in.ndr)) {
    in.context_id = swapped(in.context_id);
    in.provider_id = swapped(in.provider_id);
  }
  // The handler writes straight into the reply layout, whose result field stays 0 for success.
  GetNeededSubImageReply r{};
  const kern_return_t result = LVSImageProviderGetNeededSubImage(request->local_port, in.context_id, in.provider_id,
                                                                 &r.level, &r.tile_x, &r.tile_y, &r.seed);
  // This also covers the case where no subimage is needed: the client gets the code alone, without
  // level, tile or seed.
  if (result != 0) return result_reply(reply, result);
  store_reply(reply, r);
}

// The largest reply of any routine.
constexpr uint32_t largest_reply() {
  // Each entry of the routine list expands to one comparison, evaluated while compiling.
  uint32_t largest = 0;
#define LV_RENDER_ROUTINE(name, arguments, reply) \
  if (sizeof(reply) > largest) largest = sizeof(reply);
#include "server/render_routines.inc"
#undef LV_RENDER_ROUTINE
  return largest;
}
// A reply layout that outgrows the published maximum stops the build here, before a receiver's
// buffer could prove too small.
static_assert(largest_reply() == kLVSMaxReplySize);

}  // namespace

// The order of the routine list is part of the protocol: a stub is found by its id minus
// kLVSFirstId, so the third entry answers kLVSFirstId + 2. Inserting or moving an entry renumbers
// those after it. The end id is exclusive.
const LVSubsystem<kLVSRoutineCount> LVSLVRenderServices_subsystem = {
    LVRenderServices_server_routine,
    kLVSFirstId,
    kLVSFirstId + kLVSRoutineCount,
    kLVSMaxReplySize,
    {
#define LV_RENDER_ROUTINE(name, arguments, reply) {_X##name, arguments, sizeof(reply)},
#include "server/render_routines.inc"
#undef LV_RENDER_ROUTINE
    },
};

// Looks the stub up without calling it. An id below the first wraps to a huge unsigned index, so
// one comparison turns away ids on both sides of the range.
LVServerStub LVRenderServices_server_routine(mach_msg_header_t *request) {
  return route(LVSLVRenderServices_subsystem, request);
}

// True means that a stub ran, even if it rejected the request; the outcome is in the reply. False
// is left for an unknown id, whose request is not touched.
bool LVRenderServices_server(mach_msg_header_t *request, mach_msg_header_t *reply) {
  return demultiplex(LVSLVRenderServices_subsystem, request, reply);
}

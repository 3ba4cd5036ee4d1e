// The routine the render server sends to a client context's client port
// (id 40400, one-way): both its sides.

#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"
#include "render/images/image_provider.h"
#include "server/render_services.h"
#include "server/render_services_wire.h"

namespace {

using namespace LV::Render::wire;

// Clears the reply before the shape check, so the good path of this one-way routine leaves nothing
// to send and only reject fills in an error.
void _XImageProviderSignal(mach_msg_header_t *request, mach_msg_header_t *reply) {
  no_reply(reply);
  if (!has_shape(request, sizeof(ImageProviderSignalRequest), 0)) return reject(request, reply, MIG_BAD_ARGUMENTS);
  auto in = load<ImageProviderSignalRequest>(request);
  // A sender of the other byte order would have flags 1 read here as 0x01000000; only the loaded
  // copy is swapped.
  if (needs_swap(in.ndr)) {
    in.provider_id = swapped(in.provider_id);
    in.flags = swapped(in.flags);
  }
  LVCImageProviderSignal(request->local_port, in.provider_id, in.flags);
}

}  // namespace

// The id range is half open: 40400 is served, 40401 is already outside, which matches the single
// table entry.
const LVSubsystem<1> LVCLVRenderClient_subsystem = {
    LVRenderClient_server_routine,
    kLVCImageProviderSignalId,
    kLVCImageProviderSignalId + 1,
    kLVCMaxReplySize,
    {{_XImageProviderSignal, 3, sizeof(ErrorReply)}},
};

LVServerStub LVRenderClient_server_routine(mach_msg_header_t *request) {
  return route(LVCLVRenderClient_subsystem, request);
}

bool LVRenderClient_server(mach_msg_header_t *request, mach_msg_header_t *reply) {
  return demultiplex(LVCLVRenderClient_subsystem, request, reply);
}

// Success means only that the message was queued, not that the client has acted on it.
kern_return_t _LVCImageProviderSignal(mach_port_t client_port, uint64_t provider_id, uint32_t flags) {
  ImageProviderSignalRequest request{};
  request.head = request_header(client_port, kLVCImageProviderSignalId, sizeof request, false, false);
  request.ndr = NDR_record;
  request.provider_id = provider_id;
  request.flags = flags;
  // A send time-out of 0: a client that does not drain its port must not
  // hold up the render server thread.
  return mach_msg(&request.head, MACH_SEND_MSG | MACH_SEND_TIMEOUT, sizeof request, 0, MACH_PORT_NULL, 0,
                  MACH_PORT_NULL);
}

// The port goes unused because providers are found by id across the whole process.
kern_return_t LVCImageProviderSignal(mach_port_t, uint64_t provider_id, uint32_t flags) {
  // The providers of this process that have a callback hear it.
  LV::Render::deliver_provider_signal(provider_id, flags);
  return 0;
}

bool LVRenderClientServeMessage(mach_msg_header_t *request, mach_msg_header_t *reply) {
  if (LVRenderClient_server(request, reply)) return true;
  discard_descriptors(request);
  return false;
}

void LVRenderClientServeReceivedMessage(mach_msg_header_t *request, size_t size) {
  // The length is tested first, since a shorter message has no complete size field to compare.
  if (size < sizeof(mach_msg_header_t) || request->size != size) return;
  // Zeroed so that remote_port reads as 0, meaning no answer, unless a routine sets it.
  alignas(8) uint8_t buffer[kLVCMaxReplySize] = {};
  auto *reply = reinterpret_cast<mach_msg_header_t *>(buffer);
  LVRenderClientServeMessage(request, reply);
  if (reply->remote_port) {
    // A successful send consumes the reply right; after a failed one it is still held here and
    // would leak.
    if (mach_msg(reply, MACH_SEND_MSG | MACH_SEND_TIMEOUT, reply->size, 0, MACH_PORT_NULL, 0, MACH_PORT_NULL) !=
        MACH_MSG_SUCCESS)
      mach_port_deallocate(mach_task_self(), reply->remote_port);
  }
}

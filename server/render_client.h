// The client side of the render services: the calls a client context makes
// on the render server, and the serving of the routine the server sends to
// a client port. Client code includes only this header; the message layouts
// and the server side stay in render_services.h and render_services_wire.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mach/mach_types.h"

// Client stubs. The first argument is the port the request goes to: the
// server port, or for the per-context routines the context's server port.
kern_return_t _LVSPing(mach_port_t server_port);
kern_return_t _LVSRegisterClient(mach_port_t server_port, mach_port_t client_port, mach_port_t second_client_port,
                                 int32_t kind, mach_port_t *context_server_port, uint32_t *context_id);
// The options are the bytes of an XML property list holding a dictionary.
kern_return_t _LVSRegisterClientOptions(mach_port_t server_port, mach_port_t client_port,
                                        mach_port_t second_client_port, int32_t kind, const void *options,
                                        uint32_t options_count, mach_port_t *context_server_port,
                                        uint32_t *context_id);
// One-way: returns the result of the send.
kern_return_t _LVSDeleteClient(mach_port_t context_server_port, uint32_t context_id);
void _LVSUpdateClient(mach_port_t context_server_port, uint32_t context_id);
void _LVSSetClientPorts(mach_port_t context_server_port, uint32_t context_id, mach_port_t client_port,
                        mach_port_t second_client_port);
kern_return_t _LVSCreateSlot(mach_port_t context_server_port, uint32_t context_id, uint32_t *slot);
kern_return_t _LVSRenderClient(mach_port_t server_port, uint32_t context_id, uint64_t surface_id, int32_t host_value_a,
                               int32_t host_value_b, double time);
kern_return_t _LVSRenderClientList(mach_port_t server_port, const uint32_t *ids, uint32_t count, uint64_t surface_id,
                                   int32_t host_value_a, int32_t host_value_b, double time);
kern_return_t _LVSGetFrameCounter(mach_port_t server_port, uint32_t *counter);
kern_return_t _LVSGetDebugFlags(mach_port_t server_port, uint32_t *flags);
kern_return_t _LVSSetDebugFlags(mach_port_t server_port, uint32_t mask, uint32_t value);
// The out arguments are written only when the result is 0.
kern_return_t _LVSImageProviderGetNeededSubImage(mach_port_t context_server_port, uint32_t context_id,
                                                 uint64_t provider_id, int32_t *level, int32_t *tile_x,
                                                 int32_t *tile_y, int32_t *seed);
// One-way and never blocking: a full client queue makes it fail at once.
kern_return_t _LVCImageProviderSignal(mach_port_t client_port, uint64_t provider_id, uint32_t flags);

// The reply buffer of the client routine needs this many bytes at least.
inline constexpr uint32_t kLVCMaxReplySize = 36;

// Serves a message that arrived on a client port: the client routine fills
// the reply (a buffer of kLVCMaxReplySize bytes; a reply whose remote port
// is left 0 is not to be sent). A message that no client routine serves has
// its rights and memory given up, and the answer is false. The request is
// read only within its header's size, which must be the received size.
bool LVRenderClientServeMessage(mach_msg_header_t *request, mach_msg_header_t *reply);

// Serves a message received on a client port by the port's run-loop source
// (size bytes as received): the client routine answers it when it asks for
// an answer, without ever blocking on a peer that does not read, and what an
// unserved message carries is given up.
void LVRenderClientServeReceivedMessage(mach_msg_header_t *request, size_t size);

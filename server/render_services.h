// The request routines of the render server (ids 40200 to 40212) and the
// routine it sends back to a client (id 40400).
//
// Each routine has a client stub that packs its arguments into a message
// and, for a two-way routine, waits on the thread's reply port for the
// answer; a demultiplexer on the receiving side that picks the server stub
// by message id; the server stub, which checks the message's shape, turns
// the byte order round when the sender's NDR record says so, and calls the
// handler; and the handler, which does the work.
//
// Return codes: 0 success, 5 failure (no such context, registration
// refused, ports already set), 48 no sub-image needed, and the generated
// codes below for malformed messages. A two-way stub also returns the
// port layer's send or receive error.
#pragma once

#include <cstdint>

#include "platform/mach/mach_types.h"
#include "server/render_client.h"

// Message ids: kLVS<name>Id for each routine of render_routines.inc, from
// 40200 in the list's order.
namespace lv_render_routine {
enum Index : mach_msg_id_t {
#define LV_RENDER_ROUTINE(name, arguments, reply) name,
#include "server/render_routines.inc"
#undef LV_RENDER_ROUTINE
  kCount
};
}  // namespace lv_render_routine
inline constexpr mach_msg_id_t kLVSFirstId = 40200;
inline constexpr int kLVSRoutineCount = lv_render_routine::kCount;
#define LV_RENDER_ROUTINE(name, arguments, reply) \
  inline constexpr mach_msg_id_t kLVS##name##Id = kLVSFirstId + lv_render_routine::name;
#include "server/render_routines.inc"
#undef LV_RENDER_ROUTINE
inline constexpr mach_msg_id_t kLVCImageProviderSignalId = 40400;
// A reply's id is the request's plus this.
inline constexpr mach_msg_id_t kReplyIdOffset = 100;

// Return codes.
inline constexpr kern_return_t kLVSFailure = 5;
inline constexpr kern_return_t kLVSNoSubImageNeeded = 48;
inline constexpr kern_return_t MIG_TYPE_ERROR = -300;      // wrong descriptor or malformed reply
inline constexpr kern_return_t MIG_REPLY_MISMATCH = -301;  // reply id is not request id + 100
inline constexpr kern_return_t MIG_BAD_ID = -303;          // id not served
inline constexpr kern_return_t MIG_BAD_ARGUMENTS = -304;   // wrong size, complex bit or count
inline constexpr kern_return_t MIG_SERVER_DIED = -308;     // the reply right died unanswered

// Server stubs: check the request, call the handler and fill the reply
// buffer (at least kLVSMaxReplySize bytes). A reply whose remote port is
// left 0 is not to be sent; a request that fails its checks has had its
// rights and memory given up.
using LVServerStub = void (*)(mach_msg_header_t *request, mach_msg_header_t *reply);

// Demultiplexers: true when the id is served (the reply is then filled);
// false, with return code -303 in the reply, when it is not. They read the
// request only within its header's size, which must be the received size.
bool LVRenderServices_server(mach_msg_header_t *request, mach_msg_header_t *reply);
LVServerStub LVRenderServices_server_routine(mach_msg_header_t *request);
bool LVRenderClient_server(mach_msg_header_t *request, mach_msg_header_t *reply);
LVServerStub LVRenderClient_server_routine(mach_msg_header_t *request);

// The descriptions of the two routine sets.
struct LVRoutineDescriptor {
  LVServerStub stub;
  uint32_t argument_count;
  uint32_t max_reply_size;
};
template <int Count>
struct LVSubsystem {
  LVServerStub (*server_routine)(mach_msg_header_t *request);
  mach_msg_id_t start;  // first id
  mach_msg_id_t end;    // one past the last id
  uint32_t max_reply_size;
  LVRoutineDescriptor routines[Count];
};
inline constexpr uint32_t kLVSMaxReplySize = 52;
extern const LVSubsystem<kLVSRoutineCount> LVSLVRenderServices_subsystem;
extern const LVSubsystem<1> LVCLVRenderClient_subsystem;

// Handlers, on the render server thread; the first argument is the port
// the request arrived on. Rights and memory they are given are theirs.
kern_return_t LVSPing(mach_port_t server_port);
kern_return_t LVSRegisterClient(mach_port_t server_port, mach_port_t client_port, mach_port_t second_client_port,
                                int32_t kind, mach_port_t *context_server_port, uint32_t *context_id);
kern_return_t LVSRegisterClientOptions(mach_port_t server_port, mach_port_t client_port,
                                       mach_port_t second_client_port, int32_t kind, const void *options,
                                       uint32_t options_count, mach_port_t *context_server_port,
                                       uint32_t *context_id);
kern_return_t LVSDeleteClient(mach_port_t server_port, uint32_t context_id);
kern_return_t LVSUpdateClient(mach_port_t server_port, uint32_t context_id);
kern_return_t LVSSetClientPorts(mach_port_t server_port, uint32_t context_id, mach_port_t client_port,
                                mach_port_t second_client_port);
kern_return_t LVSCreateSlot(mach_port_t server_port, uint32_t context_id, uint32_t *slot);
kern_return_t LVSRenderClient(mach_port_t server_port, uint32_t context_id, uint64_t surface_id, int32_t host_value_a,
                              int32_t host_value_b, double time);
kern_return_t LVSRenderClientList(mach_port_t server_port, const uint32_t *ids, uint32_t count, uint64_t surface_id,
                                  int32_t host_value_a, int32_t host_value_b, double time);
kern_return_t LVSGetFrameCounter(mach_port_t server_port, uint32_t *counter);
kern_return_t LVSGetDebugFlags(mach_port_t server_port, uint32_t *flags);
kern_return_t LVSSetDebugFlags(mach_port_t server_port, uint32_t mask, uint32_t value);
kern_return_t LVSImageProviderGetNeededSubImage(mach_port_t server_port, uint32_t context_id, uint64_t provider_id,
                                                int32_t *level, int32_t *tile_x, int32_t *tile_y, int32_t *seed);
kern_return_t LVCImageProviderSignal(mach_port_t client_port, uint64_t provider_id, uint32_t flags);

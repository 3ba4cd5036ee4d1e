// The exported functions of the render server.

#include "helvin/LVRenderServer.h"

#include "platform/mach/bootstrap.h"
#include "platform/mach/mach_port.h"
#include "helvin/LVMediaTime.h"
#include "server/render_server.h"
#include "server/render_services.h"

using LV::Render::Server;

namespace {

// The port to send to: the one given, or a right to the server published
// under the default name, released when the call is done.
class ServerRight {
 public:
  // A zero port means the server has to be looked up under the default name. The lookup hands over
  // a send right that this object must release, while a port passed in stays the caller's. When
  // the lookup fails, port() is 0 and the destructor releases nothing.
  explicit ServerRight(uint32_t port) : port_(port) {
    if (!port_) {
      port_ = LVRenderServerGetServerPort(nullptr);
      owned_ = port_ != MACH_PORT_NULL;
    }
  }
  ~ServerRight() {
    if (owned_) mach_port_deallocate(mach_task_self(), port_);
  }
  // A copy would release the same looked-up right a second time.
  ServerRight(const ServerRight &) = delete;
  ServerRight &operator=(const ServerRight &) = delete;
  mach_port_t port() const { return port_; }

 private:
  mach_port_t port_;
  bool owned_ = false;
};

}  // namespace

extern "C" {

bool LVRenderServerStart(void) { return Server::start(); }

bool LVRenderServerIsRunning(void) { return Server::is_running(); }

void LVRenderServerShutdown(void) { Server::shutdown(); }

uint32_t LVRenderServerGetPort(void) { return Server::server_port(); }

bool LVRenderServerRegister(const char *name) { return Server::register_name(name); }

// On success the send right found belongs to the caller, who must deallocate it, as ServerRight
// does.
uint32_t LVRenderServerGetServerPort(const char *name) {
  mach_port_t bootstrap = MACH_PORT_NULL;
  if (task_get_bootstrap_port(mach_task_self(), &bootstrap) != KERN_SUCCESS) return MACH_PORT_NULL;
  mach_port_t port = MACH_PORT_NULL;
  const kern_return_t error =
      bootstrap_look_up(bootstrap, name ? name : LV::Render::kDefaultRenderServerName, &port);
  // Fetching the bootstrap port added a reference to it, which is dropped here whether or not the
  // lookup succeeded.
  mach_port_deallocate(mach_task_self(), bootstrap);
  return error == KERN_SUCCESS ? port : MACH_PORT_NULL;
}

bool LVRenderServerDispatchMessage(void *message) {
  if (!message) return false;
  auto *header = static_cast<mach_msg_header_t *>(message);
  // The size is read from the message's own header, so the buffer must hold that many bytes with
  // the trailer right after them.
  return Server::dispatch_message(header, header->size);
}

void LVRenderServerGetRPCRange(int32_t *low, int32_t *high) { Server::get_rpc_range(low, high); }

void LVRenderServerRenderClient(uint32_t server_port, uint32_t context_id, uint32_t surface_id, int32_t host_value_a,
                                int32_t host_value_b) {
  ServerRight server(server_port);
  // Waits for the server's answer but drops the result, so the caller cannot tell a failed render
  // from a good one. The time is read after any lookup, so a slow lookup does not make it stale.
  if (server.port()) _LVSRenderClient(server.port(), context_id, surface_id, host_value_a, host_value_b, LVCurrentMediaTime());
}

void LVRenderServerRenderClientList(uint32_t server_port, uint32_t count, const uint32_t *context_ids,
                                    uint32_t surface_id, int32_t host_value_a, int32_t host_value_b) {
  ServerRight server(server_port);
  if (server.port()) _LVSRenderClientList(server.port(), context_ids, count, surface_id, host_value_a, host_value_b, LVCurrentMediaTime());
}

uint32_t LVRenderServerGetFrameCounter(uint32_t server_port) {
  ServerRight server(server_port);
  uint32_t counter = 0;
  // A return of 0 can mean no server, a failed call or a counter that really is 0.
  if (!server.port() || _LVSGetFrameCounter(server.port(), &counter) != 0) return 0;
  return counter;
}

uint32_t LVRenderServerGetDebugFlags(uint32_t server_port) {
  ServerRight server(server_port);
  uint32_t flags = 0;
  // As with the frame counter, 0 stands both for failure and for no flags set.
  if (!server.port() || _LVSGetDebugFlags(server.port(), &flags) != 0) return 0;
  return flags;
}

void LVRenderServerSetDebugFlags(uint32_t server_port, uint32_t mask, uint32_t value) {
  ServerRight server(server_port);
  if (server.port()) _LVSSetDebugFlags(server.port(), mask, value);
}

}  // extern "C"

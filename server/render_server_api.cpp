// The exported functions of the render server.

#include "include/helvin/LVRenderServer.h"

#include "platform/mach/bootstrap.h"
#include "platform/mach/mach_port.h"
#include "server/render_server.h"

using LV::Render::Server;

extern "C" {

bool LVRenderServerStart(void) { return Server::start(); }

bool LVRenderServerIsRunning(void) { return Server::is_running(); }

void LVRenderServerShutdown(void) { Server::shutdown(); }

uint32_t LVRenderServerGetPort(void) { return Server::server_port(); }

bool LVRenderServerRegister(const char *name) { return Server::register_name(name); }

uint32_t LVRenderServerGetServerPort(const char *name) {
  mach_port_t bootstrap = MACH_PORT_NULL;
  if (task_get_bootstrap_port(mach_task_self(), &bootstrap) != KERN_SUCCESS) return MACH_PORT_NULL;
  mach_port_t port = MACH_PORT_NULL;
  const kern_return_t error =
      bootstrap_look_up(bootstrap, name ? name : LV::Render::kDefaultRenderServerName, &port);
  mach_port_deallocate(mach_task_self(), bootstrap);
  return error == KERN_SUCCESS ? port : MACH_PORT_NULL;
}

bool LVRenderServerDispatchMessage(void *message) {
  if (!message) return false;
  auto *header = static_cast<mach_msg_header_t *>(message);
  return Server::dispatch_message(header, header->size);
}

void LVRenderServerGetRPCRange(int32_t *low, int32_t *high) { Server::get_rpc_range(low, high); }

}  // extern "C"

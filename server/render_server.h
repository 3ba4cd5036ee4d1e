// The render server: one thread, started on demand, that receives commit
// messages on a port set, applies their command streams to the render
// contexts named by the ports they arrive on, acknowledges them, answers
// the request routines (server/render_services.h), tears down the contexts
// of clients whose ports die, and stops when told to.
//
// Peers are checked by the port layer: only processes of the same user can
// reach a port of this process, so every message that arrives here comes
// from such a peer. Each is received with the trailer naming its sender;
// the stop message counts only from this process itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mach/mach_types.h"
#include "render/context/context.h"

namespace LV::Render {

// The service name that the render server is published under by default.
inline constexpr const char *kDefaultRenderServerName = "org.helvin.LVRenderServer";

class Server {
 public:
  // Starts the thread when none runs and waits until it runs; true when a
  // thread runs afterwards.
  static bool start();
  static bool is_running();
  // Sends the stop message to the anonymous server port (made now if need
  // be) while a thread runs; does not wait for the thread to end.
  static void shutdown();
  // Waits until the thread has ended (for hosts and tests that restart it).
  static void wait_until_stopped();

  static mach_port_t port_set();
  // The anonymous server port (receive right with one send right, queue
  // limit 3), made on first use.
  static mach_port_t server_port();
  static mach_port_t notify_port();
  static void port_set_qlimit(mach_port_t port, uint32_t limit);

  // Publishes the server under the name (null: the default name).
  static bool register_name(const char *name);

  // Handles one received commit message (id below 40200) of received_size
  // bytes, as mach_msg received it (its trailer follows it); false for the
  // stop message. A stop is honoured only when the trailer is the audit
  // trailer and names this process as the sender; from anyone else it is
  // logged and dropped.
  static bool dispatch_message(mach_msg_header_t *message, size_t received_size);
  static void get_rpc_range(int32_t *low, int32_t *high);

  // Makes a server-side render context for a client (kind 1 only), with
  // the options dictionary when it is given, and gives back its server
  // port and id. Rights are released on refusal.
  static bool register_client(mach_port_t client_port, mach_port_t second_client_port, uint32_t kind,
                              BQDictionaryRef options, mach_port_t *out_server_port, uint32_t *out_context_id);
  // Serves an existing render context: its server port joins the port set
  // and, when client_port is non-zero, the context is destroyed when that
  // port dies. The server keeps a reference until then.
  static void attach_context(Context *context, mach_port_t client_port, mach_port_t second_client_port);
  static void set_client_ports(Context *context, mach_port_t client_port, mach_port_t second_client_port);
  // The same for a served context that has neither client port yet; false
  // (nothing taken) when it has one or is not served.
  static bool set_first_client_ports(Context *context, mach_port_t client_port, mach_port_t second_client_port);  // A new reference to a served context whose client port or second client
  // port is the name, or null.
  static Ref<Context> context_by_client_port(mach_port_t name);
  // Destroys a served context and forgets it.
  static void destroy_context(Context *context);
  // The number of contexts served.
  static size_t context_count();

  // Release function of out-of-line attachments: deallocates the memory.
  static void releasevm(void *address, void *size);

 private:
  static void *server_thread(void *started);
  static void set_thread_priority(int delta);
  static void destroy_ports();
  static void handle_dead_name(mach_port_t name);
  static void watch_client_port(mach_port_t client_port);
  // Answers a request routine; a reply right and anything else the
  // request carries that are not used are given up.
  static void serve_request(mach_msg_header_t *request);
  static void apply_commit(mach_msg_header_t *message, size_t received_size);
};

}  // namespace LV::Render

// The clients of the render server: the contexts it serves, their clients'
// send rights, and their teardown when a client port dies.

#include <pthread.h>

#include <mutex>
#include <vector>

#include "platform/mach/mach_port.h"
#include "server/render_server.h"

namespace LV::Render {
namespace {

// The served contexts with their clients' send rights; one reference per
// context.
struct Client {
  Ref<Context> context;
  mach_port_t client_port;
  mach_port_t second_client_port;
};
std::mutex _clients_mutex;
// Never destroyed: the server thread may still be serving while the
// process exits.
std::vector<Client> &_clients = *new std::vector<Client>;

void release_right(mach_port_t name) {
  if (name) mach_port_deallocate(mach_task_self(), name);
}

// Stores the rights in the context's record; false when it is not served,
// or, with only_first, when it has a client port already.
bool store_client_ports(Context *context, mach_port_t client_port, mach_port_t second_client_port,
                        bool only_first) {
  std::lock_guard<std::mutex> guard(_clients_mutex);
  for (Client &client : _clients) {
    if (client.context.get() != context) continue;
    if (only_first && (client.client_port || client.second_client_port)) return false;
    client.client_port = client_port;
    client.second_client_port = second_client_port;
    return true;
  }
  return false;
}

// A forked child serves none of its parent's clients: their rights are
// names in the parent's space, which the child's space does not hold. The
// list is taken across the fork so that the child's copy is whole; the
// child keeps the contexts reachable, never served, and touches none of
// their rights.
void before_fork() { _clients_mutex.lock(); }

void after_fork_in_parent() { _clients_mutex.unlock(); }

void after_fork_in_child() {
  static std::vector<Client> &abandoned = *new std::vector<Client>;
  for (Client &client : _clients) abandoned.push_back(std::move(client));
  _clients.clear();
  _clients_mutex.unlock();
}

[[maybe_unused]] const int _fork_handlers = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);

}  // namespace

bool Server::register_client(mach_port_t client_port, mach_port_t second_client_port, uint32_t kind,
                             BQDictionaryRef options, mach_port_t *out_server_port, uint32_t *out_context_id) {
  if (kind != 1) {
    release_right(client_port);
    release_right(second_client_port);
    return false;
  }
  Ref<Context> context = Ref<Context>::adopt(options ? new Context(options) : new Context);
  attach_context(context.get(), client_port, second_client_port);
  if (out_server_port) *out_server_port = context->server_port();
  if (out_context_id) *out_context_id = context->id();
  return true;
}

void Server::attach_context(Context *context, mach_port_t client_port, mach_port_t second_client_port) {
  context->server_port();  // made now, in the port set from the start
  {
    std::lock_guard<std::mutex> guard(_clients_mutex);
    _clients.push_back(Client{Ref<Context>(context), MACH_PORT_NULL, MACH_PORT_NULL});
  }
  set_client_ports(context, client_port, second_client_port);
}

void Server::set_client_ports(Context *context, mach_port_t client_port, mach_port_t second_client_port) {
  if (store_client_ports(context, client_port, second_client_port, false)) watch_client_port(client_port);
}

bool Server::set_first_client_ports(Context *context, mach_port_t client_port, mach_port_t second_client_port) {
  if (!store_client_ports(context, client_port, second_client_port, true)) return false;
  watch_client_port(client_port);
  return true;
}

void Server::watch_client_port(mach_port_t client_port) {
  if (!client_port) return;
  mach_port_t previous = MACH_PORT_NULL;
  mach_port_request_notification(mach_task_self(), client_port, MACH_NOTIFY_DEAD_NAME, 0, notify_port(),
                                 MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous);
  release_right(previous);
}

Ref<Context> Server::context_by_client_port(mach_port_t name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> guard(_clients_mutex);
  for (const Client &client : _clients) {
    if (client.client_port == name || client.second_client_port == name) return client.context;
  }
  return nullptr;
}

void Server::destroy_context(Context *context) {
  Client gone{};
  {
    std::lock_guard<std::mutex> guard(_clients_mutex);
    for (auto it = _clients.begin(); it != _clients.end(); ++it) {
      if (it->context.get() != context) continue;
      gone = std::move(*it);
      _clients.erase(it);
      break;
    }
  }
  context->destroy();
  // The context's own references to its clients' rights go with it, dead
  // or alive; the notification's extra reference to a dead name is the
  // handler's.
  release_right(gone.client_port);
  release_right(gone.second_client_port);
}

void Server::handle_dead_name(mach_port_t name) {
  for (;;) {
    Ref<Context> context = context_by_client_port(name);
    if (!context) break;
    destroy_context(context.get());
  }
  release_right(name);
}

size_t Server::context_count() {
  std::lock_guard<std::mutex> guard(_clients_mutex);
  return _clients.size();
}

}  // namespace LV::Render

// The render server thread, its ports and the dispatch of commit messages.

#include "render/images/image_provider.h"
#include "server/render_client.h"
#include "server/render_server.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/libsystem/spin_lock.h"
#include "platform/mach/bootstrap.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "render/coding/command_stream.h"
#include "render/coding/commit_message.h"
#include "render/coding/decoder.h"
#include "render/context/server_port_set.h"
#include "server/render_services.h"
#include "server/render_services_wire.h"
#include "toolkit/heap.h"
#include "platform/libsystem/log.h"
#include "toolkit/thread.h"

namespace LV::Render {
namespace {

constexpr size_t kReceiveBufferSize = 4096;
constexpr size_t kAcknowledgementSize = 28;
constexpr uint32_t kServerQueueLimit = 3;
constexpr int kBasePriority = 55;
constexpr mach_msg_id_t kFirstRoutineId = 40200;
constexpr size_t kReplyBufferSize = 64;
// Every message is received with the trailer that names its sender.
constexpr mach_msg_option_t kReceiveTrailer =
    MACH_RCV_TRAILER_TYPE(MACH_MSG_TRAILER_FORMAT_0) | MACH_RCV_TRAILER_ELEMENTS(MACH_RCV_TRAILER_AUDIT);
static_assert(kReplyBufferSize >= kLVSMaxReplySize);

std::mutex _mutex;
std::condition_variable _cond;
pthread_t _thread = 0;
bool _thread_running = false;

sys::SpinLock _lock;  // guards _checked_in_ports
// Never destroyed: the server thread may still be serving while the
// process exits.
std::vector<mach_port_t> &_checked_in_ports = *new std::vector<mach_port_t>;

std::atomic<mach_port_t> _server_port{MACH_PORT_NULL};
std::atomic<mach_port_t> _notify_port{MACH_PORT_NULL};

// The process that sent a received message, as the audit trailer after it
// names it; 0 (nobody) when the trailer has no sender.
int32_t sender_pid(const mach_msg_header_t *message) {
  const uint8_t *end = reinterpret_cast<const uint8_t *>(message) + message->size;
  mach_msg_trailer_t head;
  std::memcpy(&head, end, sizeof head);
  if (head.type != MACH_MSG_TRAILER_FORMAT_0 || head.size < sizeof(mach_msg_audit_trailer_t)) return 0;
  mach_msg_audit_trailer_t trailer;
  std::memcpy(&trailer, end, sizeof trailer);
  return audit_token_to_pid(trailer.audit);
}

// A stop from any other process than the server's own is dropped: anyone
// of the same user can reach the server's ports, but only the process the
// server runs in may end it. Said now and then, not once per message.
bool stop_allowed(const mach_msg_header_t *message) {
  const int32_t sender = sender_pid(message);
  if (sender != 0 && sender == int32_t(getpid())) return true;
  static std::atomic<uint64_t> refused{0};
  const uint64_t count = ++refused;
  if ((count & (count - 1)) == 0)
    x_log_warn("Lumavis: dropped a stop message from process %d (%llu so far): only this process may stop the "
               "server\n", int(sender), static_cast<unsigned long long>(count));
  return false;
}

void acknowledge(const mach_msg_header_t *request) {
  alignas(8) uint8_t reply[kAcknowledgementSize] = {};
  mach_msg_header_t header = *request;
  header.size = kAcknowledgementSize;
  header.local_port = MACH_PORT_NULL;
  std::memcpy(reply, &header, sizeof header);
  mach_msg(reinterpret_cast<mach_msg_header_t *>(reply), MACH_SEND_MSG, kAcknowledgementSize, 0, MACH_PORT_NULL,
           MACH_MSG_TIMEOUT_NONE, MACH_PORT_NULL);
}

// A forked child has no server thread, and the ports the server knew are
// names in its parent's space, which the child's space does not hold: the
// child starts with no server, as a fresh process does, and can start one
// of its own. The locks are taken across the fork so that the child's
// copies are consistent; the condition is made anew, since waiters of the
// parent's threads may be counted in it.
void before_fork() {
  _mutex.lock();
  _lock.lock();
}

void after_fork_in_parent() {
  _lock.unlock();
  _mutex.unlock();
}

void after_fork_in_child() {
  _thread = 0;
  _thread_running = false;
  _server_port.store(MACH_PORT_NULL);
  _notify_port.store(MACH_PORT_NULL);
  _checked_in_ports.clear();
  new (&_cond) std::condition_variable;
  _lock.unlock();
  _mutex.unlock();
}

// Installed after the port layer's own handlers (mach_task_self makes its
// space, which installs them): handlers installed later prepare first, so
// the server's locks are taken before the port layer's, the order in which
// the server takes them. Installed before the server has any state.
void install_fork_handlers() {
  static const int installed =
      (mach_task_self(), pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child));
  (void)installed;
}

// Installs a freshly made right from 0; the loser of a race gets the
// winner's and gives up its own with `lose`.
template <class Lose>
mach_port_t install(std::atomic<mach_port_t> &slot, mach_port_t mine, Lose lose) {
  mach_port_t expected = MACH_PORT_NULL;
  if (slot.compare_exchange_strong(expected, mine)) return mine;
  lose(mine);
  return expected;
}

}  // namespace

bool Server::start() {
  install_fork_handlers();
  // Image providers of remote clients are told through their client port.
  set_provider_send_signal([](mach_port_t port, uint64_t id, uint32_t seed) {
    return _LVCImageProviderSignal(port, id, seed) == KERN_SUCCESS;
  });
  std::unique_lock<std::mutex> guard(_mutex);
  if (!_thread_running) {
    bool started = false;
    // The flag lives on this stack until the thread has set it.
    if (x_thread_create(&Server::server_thread, &started)) {
      _cond.wait(guard, [&] { return started; });
    }
  }
  return _thread_running;
}

bool Server::is_running() {
  std::lock_guard<std::mutex> guard(_mutex);
  return _thread_running;
}

void Server::wait_until_stopped() {
  std::unique_lock<std::mutex> guard(_mutex);
  _cond.wait(guard, [] { return !_thread_running; });
}

void Server::set_thread_priority(int delta) {
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  param.sched_priority = kBasePriority + delta;
  // Time-sharing policies take no priority; the refusal leaves the thread
  // as it was, which is all an unprivileged process can have.
  pthread_setschedparam(pthread_self(), policy, &param);
}

void *Server::server_thread(void *argument) {
  {
    std::lock_guard<std::mutex> guard(_mutex);
    _thread = pthread_self();
    _thread_running = true;
    *static_cast<bool *>(argument) = true;
    _cond.notify_all();
  }
  set_thread_priority(0);
  const mach_port_t set = port_set();
  const mach_port_t notify = notify_port();
  for (;;) {
    alignas(8) uint8_t stack_buffer[kReceiveBufferSize];
    auto *message = reinterpret_cast<mach_msg_header_t *>(stack_buffer);
    uint8_t *heap_buffer = nullptr;
    mach_msg_return_t result = mach_msg(message, MACH_RCV_MSG | MACH_RCV_LARGE | kReceiveTrailer, 0,
                                        sizeof stack_buffer, set, MACH_MSG_TIMEOUT_NONE, MACH_PORT_NULL);
    if (result == MACH_RCV_TOO_LARGE) {
      const size_t size = ((size_t(message->size) + 3) & ~size_t(3)) + MACH_MSG_TRAILER_MAXIMUM_SIZE;
      heap_buffer = static_cast<uint8_t *>(malloc(size));
      if (!heap_buffer) continue;  // still queued: received again
      message = reinterpret_cast<mach_msg_header_t *>(heap_buffer);
      result = mach_msg(message, MACH_RCV_MSG | kReceiveTrailer, 0, mach_msg_size_t(size), set,
                        MACH_MSG_TIMEOUT_NONE, MACH_PORT_NULL);
      if (result != MACH_MSG_SUCCESS) {
        free(heap_buffer);
        heap_buffer = nullptr;
      }
    }
    if (result == MACH_RCV_TIMED_OUT || result == MACH_RCV_TOO_LARGE) continue;
    if (result != MACH_MSG_SUCCESS) break;

    bool keep_running = true;
    if (message->local_port == notify) {
      if (message->id == MACH_NOTIFY_DEAD_NAME && message->size >= sizeof(mach_port_notification_t)) {
        mach_port_name_t name = 0;
        std::memcpy(&name, reinterpret_cast<const uint8_t *>(message) + 32, sizeof name);
        handle_dead_name(name);
      }
    } else if (message->id < kFirstRoutineId) {
      keep_running = dispatch_message(message, message->size);
    } else {
      serve_request(message);
    }
    free(heap_buffer);
    if (!keep_running) break;
  }
  {
    std::lock_guard<std::mutex> guard(_mutex);
    // Ports made since the stop (a second stop's among them) go with the
    // thread, and so does what waits on them.
    destroy_ports();
    _thread = 0;
    _thread_running = false;
    _cond.notify_all();
  }
  return nullptr;
}

void Server::serve_request(mach_msg_header_t *request) {
  alignas(8) uint8_t buffer[kReplyBufferSize];
  auto *reply = reinterpret_cast<mach_msg_header_t *>(buffer);
  const bool served = LVRenderServices_server(request, reply);
  if (!served) wire::discard_descriptors(request);  // an unknown routine's rights and memory
  if (served && reply->remote_port) {
    const mach_msg_return_t error =
        mach_msg(reply, MACH_SEND_MSG, reply->size, 0, MACH_PORT_NULL, MACH_MSG_TIMEOUT_NONE, MACH_PORT_NULL);
    if (error != MACH_MSG_SUCCESS) {
      x_log_warn("Lumavis: failed to send reply to 0x%x: %x\n", reply->remote_port, unsigned(error));
      mach_port_deallocate(mach_task_self(), reply->remote_port);
    }
  } else if (request->remote_port) {
    // No answer goes out: the reply right is given up.
    mach_port_deallocate(mach_task_self(), request->remote_port);
  }
}

bool Server::dispatch_message(mach_msg_header_t *message, size_t received_size) {
  bool result = true;
  switch (message->id) {
    case kCommitMessageInline:
    case kCommitMessageOutOfLine:
      // The commit's reader keeps or gives up everything the message carries.
      apply_commit(message, received_size);
      break;
    case kCommitMessageStop:
      wire::discard_descriptors(message);
      if (!stop_allowed(message)) {
        // Dropped unanswered.
        if (message->remote_port) mach_port_deallocate(mach_task_self(), message->remote_port);
        return true;
      }
      destroy_ports();
      result = false;
      break;
    default:
      // A kick or an id that nothing here applies: what it carries is not
      // used, and would otherwise stay in this process until it ends.
      wire::discard_descriptors(message);
      break;
  }
  if (message->remote_port) acknowledge(message);
  return result;
}

void Server::apply_commit(mach_msg_header_t *message, size_t received_size) {
  alignas(16) uint8_t first_block[4096];
  x_heap *heap = x_heap_new_with_ptr(4096, first_block, sizeof first_block);
  CommitMessage commit;
  // A malformed message (its rights and regions already given up) or a
  // 40003 without an out-of-line stream first is skipped.
  if (read_commit_message(message, received_size, heap, &commit)) {
    {
      Decoder decoder(heap, message->local_port, commit.stream, commit.stream_size, commit.attachments,
                      commit.attachment_count);
      // Without a live context of the stream's id on this port the decoder
      // is failed before any command: the stream is dropped silently.
      if (decoder.context()) run_command_stream(decoder);
    }
    release_commit_message(&commit);
  }
  x_heap_free(heap);
}

void Server::releasevm(void *address, void *size) { release_received_memory(address, size); }

mach_port_t Server::port_set() { return Render::server_port_set(); }

void Server::port_set_qlimit(mach_port_t port, uint32_t limit) {
  mach_port_limits_t limits{};
  mach_msg_type_number_t count = sizeof limits / sizeof(int32_t);
  if (mach_port_get_attributes(mach_task_self(), port, MACH_PORT_LIMITS_INFO,
                               reinterpret_cast<mach_port_info_t>(&limits), &count) != KERN_SUCCESS) {
    return;
  }
  limits.qlimit = limit;
  mach_port_set_attributes(mach_task_self(), port, MACH_PORT_LIMITS_INFO, reinterpret_cast<mach_port_info_t>(&limits),
                           count);
}

mach_port_t Server::server_port() {
  mach_port_t port = _server_port.load();
  if (port) return port;
  install_fork_handlers();
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port) != KERN_SUCCESS) return MACH_PORT_NULL;
  port_set_qlimit(port, kServerQueueLimit);
  mach_port_insert_right(mach_task_self(), port, port, MACH_MSG_TYPE_MAKE_SEND);
  bool won = true;
  const mach_port_t installed = install(_server_port, port, [&](mach_port_t lost) {
    won = false;
    mach_port_destroy(mach_task_self(), lost);
  });
  if (won) mach_port_move_member(mach_task_self(), port, port_set());
  return installed;
}

mach_port_t Server::notify_port() {
  mach_port_t port = _notify_port.load();
  if (port) return port;
  install_fork_handlers();
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port) != KERN_SUCCESS) return MACH_PORT_NULL;
  bool won = true;
  const mach_port_t installed = install(_notify_port, port, [&](mach_port_t lost) {
    won = false;
    mach_port_mod_refs(mach_task_self(), lost, MACH_PORT_RIGHT_RECEIVE, -1);
  });
  if (won) mach_port_move_member(mach_task_self(), port, port_set());
  return installed;
}

bool Server::register_name(const char *name) {
  install_fork_handlers();
  if (!name) name = kDefaultRenderServerName;
  mach_port_t bootstrap = MACH_PORT_NULL;
  kern_return_t error = task_get_bootstrap_port(mach_task_self(), &bootstrap);
  if (error != KERN_SUCCESS) {
    x_log_warn("unable to find bootstrap server: %x\n", unsigned(error));
    return false;
  }
  mach_port_t port = MACH_PORT_NULL;
  if (bootstrap_check_in(bootstrap, name, &port) == KERN_SUCCESS) {
    port_set_qlimit(port, kServerQueueLimit);
    mach_port_move_member(mach_task_self(), port, port_set());
    {
      std::lock_guard<sys::SpinLock> guard(_lock);
      _checked_in_ports.insert(_checked_in_ports.begin(), port);
    }
    mach_port_deallocate(mach_task_self(), bootstrap);
    return true;
  }
  error = bootstrap_register2(bootstrap, name, server_port(), 0);
  mach_port_deallocate(mach_task_self(), bootstrap);
  if (error != KERN_SUCCESS) {
    x_log_warn("unable to register bootstrap port %s: %x\n", name, unsigned(error));
    return false;
  }
  return true;
}

void Server::shutdown() {
  // A running thread can only be told to stop through the anonymous port:
  // when nobody asked for it yet, it is made now (it joins the port set).
  // With no thread running there is nothing to stop: a stop sent then
  // would wait on the port and end the next thread as soon as it started.
  // The port is taken while the thread cannot end, so that one made for
  // an ending thread goes with the ports it destroys on its way out.
  install_fork_handlers();
  mach_port_t port = MACH_PORT_NULL;
  {
    std::lock_guard<std::mutex> guard(_mutex);
    if (_thread_running) port = server_port();
  }
  if (!port) return;
  alignas(8) uint8_t stop[kAcknowledgementSize] = {};
  mach_msg_header_t header{};
  header.bits = MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
  header.size = sizeof stop;
  header.remote_port = port;
  header.id = kCommitMessageStop;
  std::memcpy(stop, &header, sizeof header);
  const mach_msg_return_t error = mach_msg(reinterpret_cast<mach_msg_header_t *>(stop), MACH_SEND_MSG, sizeof stop, 0,
                                           MACH_PORT_NULL, MACH_MSG_TIMEOUT_NONE, MACH_PORT_NULL);
  if (error != MACH_MSG_SUCCESS) x_log_warn("Lumavis: unable to send msg to 0x%x: %x\n", port, unsigned(error));
}

void Server::destroy_ports() {
  mach_port_t port = _server_port.load();
  if (port && _server_port.compare_exchange_strong(port, MACH_PORT_NULL)) mach_port_destroy(mach_task_self(), port);
  std::vector<mach_port_t> checked_in;
  {
    std::lock_guard<sys::SpinLock> guard(_lock);
    checked_in.swap(_checked_in_ports);
  }
  for (mach_port_t name : checked_in) mach_port_destroy(mach_task_self(), name);
}

void Server::get_rpc_range(int32_t *low, int32_t *high) {
  if (low) *low = 40000;
  if (high) *high = 40399;
}

}  // namespace LV::Render

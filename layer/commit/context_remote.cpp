// Client contexts with a render server: registration, the client port the
// server calls back on, server-made slots, synchronisation with the server
// and the teardown of the ports.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "layer/commit/context.h"
#include "helvin/LVRenderServer.h"
#include "platform/boquel/runloop.h"
#include "platform/boquel/runloop_items.h"
#include "platform/boquel/runloop_machport.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "platform/razador/string.h"
#include "server/render_client.h"

namespace LV {
namespace {

// The context kind that client contexts register as.
constexpr int32_t kClientKind = 1;

// Both values are read and written on their own, with no other data published through them, so
// relaxed ordering is enough.
std::atomic<mach_port_t> _user_client_port{MACH_PORT_NULL};
std::atomic<uint64_t> _server_calls{0};

// Where an option comes from, and what became of it.
enum class Option { kAbsent, kValid, kInvalid };

// Null options and a missing key give the same answer, which the callers below report as absent.
MRObject* option_value(const MRDictionary* options, const char* key) {
  if (!options) return nullptr;
  Ref<MRString> name = MRString::stringWithUTF8String(key);
  return options->objectForKey(name.get());
}

// A port name given as a number: a whole number from 1 to 2^32 - 1.
// Applications fill options, so anything else is refused.
Option port_option(const MRDictionary* options, const char* key, mach_port_t* port) {
  // The port is written only for a valid option, so a caller can preset a default, as
  // connect_remote does for the second client port.
  MRObject* value = option_value(options, key);
  if (!value) return Option::kAbsent;
  if (!value->isKindOfClass(MRNumber::classRecord())) {
    MRLog("LVContext: option \"%s\" is not a number", key);
    return Option::kInvalid;
  }
  const double number = static_cast<MRNumber*>(value)->doubleValue();
  // The range test is negated so that NaN, which fails both comparisons, is refused too. 80.5 is
  // in range but differs from its floor, 80; 4294967296 is one above the limit. The test must come
  // before the conversion below, which is undefined for a double out of range.
  if (!(number >= 1 && number <= double(std::numeric_limits<uint32_t>::max())) || std::floor(number) != number) {
    MRLog("LVContext: option \"%s\" is not a port number", key);
    return Option::kInvalid;
  }
  *port = mach_port_t(number);
  return Option::kValid;
}

Option string_option(const MRDictionary* options, const char* key, const char** text) {
  MRObject* value = option_value(options, key);
  if (!value) return Option::kAbsent;
  if (!value->isKindOfClass(MRString::classRecord())) {
    MRLog("LVContext: option \"%s\" is not a string", key);
    return Option::kInvalid;
  }
  *text = static_cast<MRString*>(value)->UTF8String();
  // A string without UTF-8 text is invalid, not absent, so connect_remote fails instead of turning
  // to the default server.
  return *text ? Option::kValid : Option::kInvalid;
}

// Hands a message the server sent to a client port to the client-side
// routines (see LVRenderClientServeReceivedMessage).
void serve_client_message(BQMachPort*, mach_msg_header_t* request, size_t size) {
  LVRenderClientServeReceivedMessage(request, size);
}

}  // namespace

void Context::set_user_client_port(mach_port_t port) { _user_client_port.store(port, std::memory_order_relaxed); }

mach_port_t Context::user_client_port() { return _user_client_port.load(std::memory_order_relaxed); }

uint64_t Context::server_call_count() { return _server_calls.load(std::memory_order_relaxed); }

mach_port_t Context::client_port() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // The field is set only once the port, its port object and its source all exist, so after a
  // failure the next call starts afresh.
  if (client_port_) return client_port_;
  mach_port_t port = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port) != KERN_SUCCESS) return MACH_PORT_NULL;
  // The one name now carries a receive right and a send right, and teardown has to give up each of
  // them.
  if (mach_port_insert_right(mach_task_self(), port, port, MACH_MSG_TYPE_MAKE_SEND) != KERN_SUCCESS) {
    mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1);
    return MACH_PORT_NULL;
  }
  Ref<BQMachPort> object = Ref<BQMachPort>::adopt(BQMachPort::create(port, &serve_client_message));
  Ref<BQRunLoopSource> source = object ? Ref<BQRunLoopSource>::adopt(object->createRunLoopSource(0)) : nullptr;
  if (!source) {
    // The port object stops using the port before the rights go. The call with -1 drops just the
    // receive right, so the send right needs its own deallocate.
    if (object) object->invalidate();
    mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1);
    mach_port_deallocate(mach_task_self(), port);
    return MACH_PORT_NULL;
  }
  // The server calls back on the main thread, whichever thread made the
  // context.
  BQRunLoop::main()->addSource(source.get(), kBQRunLoopCommonModes);
  client_port_ = port;
  client_port_object_ = std::move(object);
  client_port_source_ = std::move(source);
  return client_port_;
}

bool Context::connect_remote() {
  // The mutex has to be recursive: client_port locks it again further down.
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  const MRDictionary* options = option_dictionary();

  mach_port_t server = MACH_PORT_NULL;
  // Marks a send right that came from the lookup and must be given back after registration. A port
  // named by number is the application's own and is left alone.
  bool looked_up = false;
  Option by_number = port_option(options, "port_number", &server);
  if (by_number == Option::kInvalid) return false;
  if (by_number == Option::kAbsent) {
    const char* name = nullptr;
    if (string_option(options, "port_name", &name) == Option::kInvalid) return false;
    // The name is still null when the option is absent, which asks for the server under the
    // default name.
    server = LVRenderServerGetServerPort(name);
    looked_up = server != MACH_PORT_NULL;
  }
  if (!server) {
    // Nothing to send to: what a call to no port would report.
    MRLog("unable to register with server: 0x%x", unsigned(MACH_SEND_INVALID_DEST));
    return false;
  }

  mach_port_t second = user_client_port();
  // From here failures are recorded, not returned at once, so that the looked-up right is released
  // in one place whatever happens.
  kern_return_t error = KERN_SUCCESS;
  if (port_option(options, "client_port_number", &second) == Option::kInvalid) error = KERN_INVALID_ARGUMENT;

  const mach_port_t client = error == KERN_SUCCESS ? client_port() : MACH_PORT_NULL;
  if (error == KERN_SUCCESS && !client) error = KERN_RESOURCE_SHORTAGE;
  mach_port_t context_port = MACH_PORT_NULL;
  uint32_t id = 0;
  if (error == KERN_SUCCESS && options_) {
    Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(options_, MRPropertyListXMLFormat, nullptr);
    // The length goes to the server as 32 bits, so longer data is refused before the cast could
    // cut it short.
    if (!data || data->length() > std::numeric_limits<uint32_t>::max()) {
      MRLog("LVContext: the options cannot be written as a property list");
      error = KERN_INVALID_ARGUMENT;
    } else {
      error = _LVSRegisterClientOptions(server, client, second, kClientKind, data->bytes(), uint32_t(data->length()),
                                        &context_port, &id);
    }
  } else if (error == KERN_SUCCESS) {
    error = _LVSRegisterClient(server, client, second, kClientKind, &context_port, &id);
  }
  if (looked_up) mach_port_deallocate(mach_task_self(), server);
  if (error != KERN_SUCCESS) {
    MRLog("unable to register with server: 0x%x", unsigned(error));
    return false;
  }
  // The server's answers are stored only on success, so after a failure disconnect_remote finds no
  // client to delete. A client port made above stays with the context until invalidate.
  server_port_ = context_port;
  client_id_ = id;
  return true;
}

uint32_t Context::new_slot() {
  // A local context takes the slot from its own render context, under that context's lock. The
  // reference keeps it in existence even if invalidate runs meanwhile.
  if (Ref<Render::Context> render = retain_render_ctx()) {
    render->lock();
    const uint32_t slot = render->new_slot();
    render->unlock();
    return slot;
  }
  // Held across the call, so that invalidate on another thread cannot give up the server port
  // while it is in use.
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (!server_port_ || (state_ & kServerGone)) return 0;
  uint32_t slot = 0;
  _server_calls.fetch_add(1, std::memory_order_relaxed);
  const kern_return_t error = _LVSCreateSlot(server_port_, client_id_, &slot);
  // This error means the port is dead, so later calls answer 0 without sending. Other errors fail
  // just this request.
  if (error == MACH_SEND_INVALID_DEST) mark_server_gone();
  return error == KERN_SUCCESS ? slot : 0;
}

void Context::synchronize() {
  // The list lock is already released here, so a slow server does not block other users of the
  // list; the references keep the contexts alive.
  for (const Ref<Context>& c : retain_all_contexts()) {
    std::lock_guard<std::recursive_mutex> guard(c->mutex_);
    // The bit starts clear, so a newly registered context is pinged once and then skipped until
    // the bit is cleared.
    if (!(c->state_ & kSynchronized)) {
      if (c->server_port_ && !(c->state_ & kServerGone)) {
        _server_calls.fetch_add(1, std::memory_order_relaxed);
        if (_LVSPing(c->server_port_) == MACH_SEND_INVALID_DEST) c->mark_server_gone();
      }
      // Set for local contexts and lost servers too, as there is nothing left to wait for.
      c->state_ |= kSynchronized;
    }
  }
}

// Each step tests its field and clears it, so a repeated call, as when the destructor follows an
// explicit invalidate, does nothing.
void Context::disconnect_remote() {
  // The server is told while the send right still exists. A local context has an id but no server
  // port, and invalidate clears its id later.
  if (client_id_ && server_port_) {
    _LVSDeleteClient(server_port_, client_id_);
    client_id_ = 0;
  }
  if (server_port_) {
    mach_port_deallocate(mach_task_self(), server_port_);
    server_port_ = MACH_PORT_NULL;
  }
  if (client_port_source_) {
    // The source and the port object go before the receive right, so the main run loop is no
    // longer waiting on the name when the right is dropped.
    BQRunLoop::main()->removeSource(client_port_source_.get(), kBQRunLoopCommonModes);
    client_port_source_ = nullptr;
  }
  if (client_port_object_) {
    client_port_object_->invalidate();
    client_port_object_ = nullptr;
  }
  if (client_port_) {
    // Only this context's own rights go: a send right the server holds
    // under the same name in this process becomes a dead name that the
    // server gives up itself.
    mach_port_mod_refs(mach_task_self(), client_port_, MACH_PORT_RIGHT_RECEIVE, -1);
    mach_port_deallocate(mach_task_self(), client_port_);
    client_port_ = MACH_PORT_NULL;
  }
}

}  // namespace LV

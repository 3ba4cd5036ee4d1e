// Handlers of the render services, run on the render server thread one at
// a time. A per-context request names its context by the port it arrived
// on and the id it carries; both must match.

#include <cstdlib>

#include "helvin/Boquel.h"
#include "helvin/LVDebug.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "render/context/context.h"
#include "render/images/image_provider.h"
#include "render/objects/notification.h"
#include "server/render_server.h"
#include "server/render_services.h"

using LV::Render::Context;
using LV::Render::Server;

namespace {

// Contexts of a render request that fit on the stack.
constexpr size_t kStackContexts = 4096 / sizeof(Context *);

// The null and dead names hold no right to drop, so callers may pass a port straight from a
// request without checking whether the client sent one.
void release_right(mach_port_t name) {
  if (name != MACH_PORT_NULL && name != MACH_PORT_DEAD) mach_port_deallocate(mach_task_self(), name);
}

// Gives up out-of-line pages that arrived with a request. An empty array may come with no address
// or no size, and then there is nothing to unmap.
void release_memory(const void *address, size_t size) {
  if (address && size) vm_deallocate(mach_task_self(), vm_address_t(address), size);
}

kern_return_t register_with(mach_port_t client_port, mach_port_t second_client_port, int32_t kind,
                            BQDictionaryRef options, mach_port_t *context_server_port, uint32_t *context_id) {
  // Both registration routines end here. The server reports success as a bool, which becomes 0 or
  // kLVSFailure; the two out parameters are its to fill in.
  return Server::register_client(client_port, second_client_port, uint32_t(kind), options, context_server_port,
                                 context_id)
             ? 0
             : kLVSFailure;
}

// The options as a dictionary, or null when the bytes do not hold one.
BQDictionaryRef parse_options(const void *bytes, uint32_t count) {
  // Absent options take the same path as malformed ones: the caller sees null in both cases.
  if (!bytes || count == 0) return nullptr;
  BQDataRef data = BQDataCreate(static_cast<const uint8_t *>(bytes), BQIndex(count));
  if (!data) return nullptr;
  BQErrorRef error = nullptr;
  BQTypeRef list = BQPropertyListCreateWithData(data, kBQPropertyListImmutable, nullptr, &error);
  BQRelease(data);
  if (error) BQRelease(error);
  // A valid property list can also be an array or a string, so the type is checked before the
  // cast. The caller owns the dictionary returned and must release it.
  if (list && BQGetTypeID(list) == BQDictionaryGetTypeID()) return static_cast<BQDictionaryRef>(list);
  if (list) BQRelease(list);
  return nullptr;
}

// The request record lives in this stack frame and the array belongs to the caller, which drops
// its references once this returns. An observer that needs a context for longer has to take its
// own reference.
void post_render_request(Context **contexts, uint64_t count, uint64_t surface_id, int32_t host_value_a, int32_t host_value_b,
                         double time) {
  // Observed by the host that renders: this library has no frame update
  // of its own yet, so the request is delivered and nothing else happens.
  LV::Render::RenderRequest request{count, contexts, surface_id, host_value_a, host_value_b, time};
  LV::Render::post_notification(LV::Render::kNotificationRenderRequest, nullptr, &request, false);
}

}  // namespace

kern_return_t LVSPing(mach_port_t) { return 0; }

kern_return_t LVSRegisterClient(mach_port_t, mach_port_t client_port, mach_port_t second_client_port, int32_t kind,
                                mach_port_t *context_server_port, uint32_t *context_id) {
  return register_with(client_port, second_client_port, kind, nullptr, context_server_port, context_id);
}

kern_return_t LVSRegisterClientOptions(mach_port_t, mach_port_t client_port, mach_port_t second_client_port,
                                       int32_t kind, const void *options, uint32_t options_count,
                                       mach_port_t *context_server_port, uint32_t *context_id) {
  // Options that do not parse into a dictionary register the client
  // without options.
  BQDictionaryRef dictionary = parse_options(options, options_count);
  // The received pages are given up whether or not they parsed; from here on only the dictionary
  // is used.
  release_memory(options, options_count);
  // The result is kept in a local so that the dictionary outlives the registration that reads it.
  const kern_return_t result =
      register_with(client_port, second_client_port, kind, dictionary, context_server_port, context_id);
  if (dictionary) BQRelease(dictionary);
  return result;
}

kern_return_t LVSDeleteClient(mach_port_t server_port, uint32_t context_id) {
  // The Ref keeps the context alive while it is being destroyed. A port and id that match no
  // context are not an error: the answer is still 0.
  if (Ref<Context> context = Context::context_by_server_port(server_port, context_id))
    Server::destroy_context(context.get());
  return 0;
}

kern_return_t LVSUpdateClient(mach_port_t server_port, uint32_t context_id) {
  if (Ref<Context> context = Context::context_by_server_port(server_port, context_id)) {
    // Nothing is changed between the two calls, so this runs the start and the end of a commit
    // back to back.
    context->will_commit();
    context->did_commit(true);
  }
  return 0;
}

kern_return_t LVSSetClientPorts(mach_port_t server_port, uint32_t context_id, mach_port_t client_port,
                                mach_port_t second_client_port) {
  // Stays false both when no context matches and when the server refuses the ports, so a single
  // path below gives the rights up. Once it is true the rights are no longer this handler's to
  // release.
  bool taken = false;
  if (Ref<Context> context = Context::context_by_server_port(server_port, context_id)) {
    context->lock();
    taken = Server::set_first_client_ports(context.get(), client_port, second_client_port);
    context->unlock();
  }
  if (taken) return 0;
  release_right(client_port);
  release_right(second_client_port);
  return kLVSFailure;
}

kern_return_t LVSCreateSlot(mach_port_t server_port, uint32_t context_id, uint32_t *slot) {
  *slot = 0;
  Ref<Context> context = Context::context_by_server_port(server_port, context_id);
  // Slot 0 means no slot: it is what the caller finds in the out parameter here, and a 0 from
  // new_slot is reported as the same failure.
  if (!context) return kLVSFailure;
  context->lock();
  *slot = context->new_slot();
  context->unlock();
  return *slot ? 0 : kLVSFailure;
}

kern_return_t LVSRenderClient(mach_port_t, uint32_t context_id, uint64_t surface_id, int32_t host_value_a, int32_t host_value_b,
                              double time) {
  Ref<Context> context = Context::context_by_id(context_id);
  if (!context) return kLVSFailure;
  // The array only borrows the pointer; the Ref above holds the context until the request has been
  // posted.
  Context *contexts[1] = {context.get()};
  post_render_request(contexts, 1, surface_id, host_value_a, host_value_b, time);
  return 0;
}

kern_return_t LVSRenderClientList(mach_port_t, const uint32_t *ids, uint32_t count, uint64_t surface_id, int32_t host_value_a,
                                  int32_t host_value_b, double time) {
  Context *on_stack[kStackContexts];
  Context **contexts = on_stack;
  // With 8-byte pointers the stack array holds 512 contexts, so a list of 513 is the first to go
  // to the heap. A failed allocation leaves null, which the later steps test for.
  if (count > kStackContexts) contexts = static_cast<Context **>(malloc(count * sizeof(Context *)));
  kern_return_t result = contexts ? 0 : kLVSFailure;
  uint32_t found = 0;
  // After the loop, found is the number of references held. For three ids whose second is unknown
  // it stops at 1: nothing is posted, one context is released and the call fails.
  for (; contexts && found < count; ++found) {
    Ref<Context> context = Context::context_by_id(ids[found]);
    if (!context) {
      result = kLVSFailure;
      break;
    }
    // The reference passes from the Ref to the array, to be dropped by the unref loop below.
    contexts[found] = context.leak();
  }
  // Only a completely resolved list is posted. An empty one succeeds without a notification.
  if (result == 0 && count) post_render_request(contexts, count, surface_id, host_value_a, host_value_b, time);
  for (uint32_t i = 0; contexts && i < found; ++i) contexts[i]->unref();
  if (contexts != on_stack) free(contexts);
  // The id pages belong to this handler on success and failure alike, so no path may return before
  // this point.
  release_memory(ids, size_t(count) * sizeof(uint32_t));
  return result;
}

kern_return_t LVSGetFrameCounter(mach_port_t, uint32_t *counter) {
  *counter = LVGetFrameCounter();
  return 0;
}

kern_return_t LVSGetDebugFlags(mach_port_t, uint32_t *flags) {
  *flags = LVGetDebugFlags();
  return 0;
}

kern_return_t LVSSetDebugFlags(mach_port_t, uint32_t mask, uint32_t value) {
  LVSetDebugFlags(mask, value);
  return 0;
}

kern_return_t LVSImageProviderGetNeededSubImage(mach_port_t server_port, uint32_t context_id, uint64_t provider_id,
                                                int32_t *level, int32_t *tile_x, int32_t *tile_y, int32_t *seed) {
  Ref<Context> context = Context::context_by_server_port(server_port, context_id);
  if (!context) return kLVSFailure;
  uint32_t held = 0;
  bool needed = false;
  {
    // Only the provider this client made in this context is asked.
    std::lock_guard<Context> hold(*context);
    // The context stays locked only for the query; the answer is read from locals after the lock
    // is gone.
    needed = LV::Render::ImageProvider::needed_subimage(context.get(), provider_id, level, tile_x, tile_y, &held);
  }
  // A code of its own lets the client tell an idle provider from a context that was not found.
  if (!needed) return kLVSNoSubImageNeeded;
  *seed = int32_t(held);
  return 0;
}

// Contexts of the layer C API: a tree of C-API layers shown in a render
// context of this process, or sent as one command stream per flush to a
// render server. The flush lays out, displays and copies the marked layers
// and sends them with the queued animation commands, the deleted layers
// and the shared-memory blocks they use.

#include "layer/c_api/bq_context.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "helvin/LVMediaTime.h"
#include "helvin/LVRenderServer.h"
#include "layer/c_api/bq_layer_internal.h"
#include "layer/c_api/bq_records.h"
#include "layer/c_api/bq_values.h"
#include "layer/commit/c_api_contexts.h"
#include "layer/commit/commit_resend.h"
#include "layer/commit/context.h"
#include "platform/boquel/runloop.h"
#include "platform/boquel/runloop_machport.h"
#include "platform/boquel/type_registry.h"
#include "platform/dizuzi/color_space.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/mach/bootstrap.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"
#include "platform/razador/array.h"
#include "platform/razador/set.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "render/animation/animation.h"
#include "render/coding/encoder.h"
#include "render/coding/shmem.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "render/objects/key_path.h"
#include "server/render_client.h"
#include "toolkit/heap.h"
#include "platform/libsystem/log.h"

namespace {

// The kind of client C-API contexts register as.
constexpr int32_t kClientKind = 1;
// The stack chunk of a remote flush's arena and its later chunks.
constexpr size_t kStackChunk = 8192;
constexpr size_t kHeapChunk = 4096;

enum CommandCode : int32_t { kSetLayerId = 0, kAddAnimation = 1, kRemoveAnimation = 2, kRemoveAllAnimations = 3 };

struct Command {
  int32_t code;
  LVBQLayerRef layer;  // its address is its id; not retained
  LV::Render::Object* animation = nullptr;  // one reference (code 1)
  LV::Render::KeyPath key_path = 0;         // owned (code 2)
};

class BQGenericContext;

struct ContextRecord {
  LVBQContextRef next = nullptr;
  void* user_data = nullptr;
  LVBQLayerRef layer = nullptr;  // retained
  Ref<DXColorSpace> colorspace;
  Ref<LV::Render::Context> render;
  double commit_time = 0;
  double last_commit_time = 0;
  std::vector<Command> commands;  // in the order of queuing
  BQMutableSetRef deleted = nullptr;
  // Under the shared-memory context lock.
  std::vector<LV::Render::Shmem*> committed_blocks;
  std::vector<uint64_t> blocks_to_delete;
  BQGenericContext* generic = nullptr;
  std::atomic<std::thread::id> committing{};
  uint32_t client_id = 0;
  uint32_t local_id = 0;
  LV::Render::Encoder* encoder = nullptr;
  mach_port_t server_port = MACH_PORT_NULL;
  mach_port_t client_port = MACH_PORT_NULL;  // our own receive right, or 0
  // What serves client_port on the main run loop.
  Ref<BQMachPort> client_port_object;
  Ref<BQRunLoopSource> client_port_source;
  uint32_t encoder_flags = 0;
  bool remote = false;
  bool invalid = false;
  bool listed = false;
};

sys::SpinLock _list_lock;
LVBQContextRef _contexts = nullptr;  // newest first
std::atomic<mach_port_t> _client_port{MACH_PORT_NULL};

void contextInit(BQTypeRef object) { new (BQRuntimeGetInstanceData(object)) ContextRecord(); }
void contextFinalize(BQTypeRef object);
const BQRuntimeClass kContextClass = {0, "LVBQContext", contextInit, contextFinalize, nullptr, nullptr, nullptr};

ContextRecord* rec(LVBQContextRef context) {
  if (!context || BQGetTypeID(context) != LVBQContextGetTypeID()) return nullptr;
  return static_cast<ContextRecord*>(BQRuntimeGetInstanceData(context));
}

// Blocks sent by a C-API context name it as their owner through this
// token; the layer model's code never reads it as one of its contexts (see
// LVBQContextOwnsShmem).
LV::Context* owner_token(LVBQContextRef context) {
  return reinterpret_cast<LV::Context*>(const_cast<__LVBQContext*>(context));
}

class BQGenericContext final : public LV::GenericContext {
 public:
  explicit BQGenericContext(LVBQContextRef context) : context_(context) {}
  ~BQGenericContext() = default;
  void release() override { BQRelease(context_); }
  Ref<LV::Render::Context> retain_render_context() override {
    ContextRecord* r = rec(context_);
    return r ? r->render : nullptr;
  }
  uint32_t local_id() const override { return rec(context_)->local_id; }
  uint32_t client_id() const override { return rec(context_)->client_id; }
  mach_port_t server_port() const override { return rec(context_)->server_port; }
  // The C-API context is no LV::Context: callers that need one get none.
  LV::Context* layer_context() override { return nullptr; }
  LVBQContextRef context() const { return context_; }

 private:
  LVBQContextRef context_;
};

void unlist(LVBQContextRef context) {
  std::lock_guard<sys::SpinLock> guard(_list_lock);
  ContextRecord* r = rec(context);
  if (!r->listed) return;
  for (LVBQContextRef* at = &_contexts; *at; at = &rec(*at)->next) {
    if (*at == context) {
      *at = r->next;
      break;
    }
  }
  r->next = nullptr;
  r->listed = false;
}

void list(LVBQContextRef context) {
  std::lock_guard<sys::SpinLock> guard(_list_lock);
  ContextRecord* r = rec(context);
  r->next = _contexts;
  _contexts = context;
  r->listed = true;
}

void free_command(Command& c) {
  if (c.animation) c.animation->unref();
  c.animation = nullptr;
  LV::Render::key_path_free(&c.key_path);
}

void invalidate_shmem(LV::Render::Shmem* block, LV::Context*) {
  std::lock_guard<sys::SpinLock> guard(LV::Context::shmem_context_lock());
  // The owner is read again under the lock: the context may have let the
  // block go meanwhile.
  if (block->invalidate() != &invalidate_shmem) return;
  auto context = reinterpret_cast<LVBQContextRef>(block->owner());
  ContextRecord* r = context ? static_cast<ContextRecord*>(BQRuntimeGetInstanceData(context)) : nullptr;
  if (r) {
    auto at = std::find(r->committed_blocks.begin(), r->committed_blocks.end(), block);
    if (at != r->committed_blocks.end()) r->committed_blocks.erase(at);
    r->blocks_to_delete.push_back(uint64_t(reinterpret_cast<uintptr_t>(block)));
  }
  block->set_owner(nullptr, nullptr);
}

void queue(ContextRecord* r, Command c) { r->commands.push_back(c); }

// ---- Flush ---------------------------------------------------------------------

struct FlushState {
  LVBQContextRef context;
  ContextRecord* r;
  LV::Render::Context* render;
  LV::Render::Encoder* encoder;
};

void delete_object(FlushState& s, uint64_t id) {
  if (s.render) s.render->delete_object(id);
  else if (s.encoder) s.encoder->encode_delete_object(id);
}

void commit_commands(FlushState& s) {
  std::vector<Command> commands;
  commands.swap(s.r->commands);
  for (Command& c : commands) {
    const uint64_t id = LVBQLayerId(c.layer);
    switch (c.code) {
      case kSetLayerId:
        if (s.render) s.render->set_layer_id(id);
        else if (s.encoder) s.encoder->encode_set_layer_id(id);
        break;
      case kAddAnimation:
        if (s.render) s.render->add_animation(id, Ref<LV::Render::Object>(c.animation));
        else if (s.encoder) s.encoder->encode_add_animation(id, c.animation);
        break;
      case kRemoveAnimation:
        if (s.render) s.render->remove_animation(id, c.key_path);
        else if (s.encoder) s.encoder->encode_remove_animation(id, c.key_path);
        break;
      case kRemoveAllAnimations:
        if (s.render) s.render->remove_all_animations(id);
        else if (s.encoder) s.encoder->encode_remove_all_animations(id);
        break;
    }
    free_command(c);
  }
}

void commit_shmem(LV::Render::Shmem* block, void* info) {
  auto* s = static_cast<FlushState*>(info);
  if (!block || !s->encoder) return;
  bool send = false;
  {
    std::lock_guard<sys::SpinLock> guard(LV::Context::shmem_context_lock());
    LV::Context* owner = block->owner();
    if (owner && owner != owner_token(s->context)) return;  // another context's block
    send = !owner;
    block->set_owner(owner_token(s->context), &invalidate_shmem);
    const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(block));
    auto dead = std::find(s->r->blocks_to_delete.begin(), s->r->blocks_to_delete.end(), id);
    if (dead != s->r->blocks_to_delete.end()) s->r->blocks_to_delete.erase(dead);
    if (std::find(s->r->committed_blocks.begin(), s->r->committed_blocks.end(), block) == s->r->committed_blocks.end())
      s->r->committed_blocks.push_back(block);
  }
  // Encoding makes the block's memory entry: outside the spin lock.
  if (send) s->encoder->encode_set_object(uint64_t(reinterpret_cast<uintptr_t>(block)), block, 0);
}

void commit_layer(void* info, LVBQLayerRef layer, uint32_t changes) {
  auto* s = static_cast<FlushState*>(info);
  Ref<LV::Render::Layer> copy = LVBQLayerCopyRenderValue(layer);
  if (!copy) return;
  if (s->encoder) {
    copy->foreach_shmem(&commit_shmem, s);
    s->encoder->encode_set_object(LVBQLayerId(layer), copy.get(), changes);
  } else if (s->render) {
    s->render->set_object(LVBQLayerId(layer), Ref<LV::Render::Object>(copy.get()), changes);
  }
}

void deleted_applier(const void* value, void* info) {
  auto* s = static_cast<FlushState*>(info);
  delete_object(*s, LVBQLayerId(static_cast<LVBQLayerRef>(const_cast<void*>(value))));
}

void tear_down(LVBQContextRef context, ContextRecord* r) {
  unlist(context);
  r->invalid = true;
  if (LVBQLayerRef root = r->layer) {
    r->layer = nullptr;
    LVBQLayerSetContext(root, nullptr);
    BQRelease(root);
  }
  if (r->render) {
    r->render->destroy();
    r->render = nullptr;
  }
  for (Command& c : r->commands) free_command(c);
  r->commands.clear();
  if (r->deleted) BQRelease(r->deleted);
  r->deleted = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(LV::Context::shmem_context_lock());
    for (LV::Render::Shmem* block : r->committed_blocks) block->set_owner(nullptr, nullptr);
    r->committed_blocks.clear();
    r->blocks_to_delete.clear();
  }
  if (r->remote) {
    if (r->client_id && r->server_port) _LVSDeleteClient(r->server_port, r->client_id);
    r->client_id = 0;
    if (r->server_port) mach_port_deallocate(mach_task_self(), r->server_port);
    r->server_port = MACH_PORT_NULL;
  }
  if (r->client_port_source) {
    BQRunLoop::main()->removeSource(r->client_port_source.get(), kBQRunLoopCommonModes);
    r->client_port_source = nullptr;
  }
  if (r->client_port_object) {
    r->client_port_object->invalidate();
    r->client_port_object = nullptr;
  }
  if (r->client_port) {
    mach_port_mod_refs(mach_task_self(), r->client_port, MACH_PORT_RIGHT_RECEIVE, -1);
    mach_port_deallocate(mach_task_self(), r->client_port);
    r->client_port = MACH_PORT_NULL;
  }
}

void contextFinalize(BQTypeRef object) {
  auto context = static_cast<LVBQContextRef>(const_cast<void*>(object));
  auto* r = static_cast<ContextRecord*>(BQRuntimeGetInstanceData(object));
  tear_down(context, r);
  delete r->generic;
  r->~ContextRecord();
}

// Serves the context's own client port on the main run loop, whichever
// thread made the context, as a model context's is: the server calls back
// on it. False (nothing served) when the port cannot be watched.
bool serve_client_port(ContextRecord* r) {
  Ref<BQMachPort> object = Ref<BQMachPort>::adopt(BQMachPort::create(
      r->client_port, [](BQMachPort*, mach_msg_header_t* request, size_t size) {
        LVRenderClientServeReceivedMessage(request, size);
      }));
  Ref<BQRunLoopSource> source = object ? Ref<BQRunLoopSource>::adopt(object->createRunLoopSource(0)) : nullptr;
  if (!source) {
    if (object) object->invalidate();
    return false;
  }
  BQRunLoop::main()->addSource(source.get(), kBQRunLoopCommonModes);
  r->client_port_object = std::move(object);
  r->client_port_source = std::move(source);
  return true;
}

LVBQContextRef make_context() {
  BQTypeRef object = BQRuntimeCreateInstance(LVBQContextGetTypeID(), sizeof(ContextRecord));
  if (!object) return nullptr;
  auto context = static_cast<LVBQContextRef>(const_cast<void*>(object));
  ContextRecord* r = rec(context);
  r->colorspace = Ref<DXColorSpace>(LV::BQ::display_space());
  r->local_id = LV::GenericContext::next_id();
  return context;
}

// ---- Options -----------------------------------------------------------------

BQTypeRef option(BQDictionaryRef options, LVBQConstant key, bool* present) {
  const void* value = nullptr;
  *present = options && BQDictionaryGetValueIfPresent(options, LVBQGetConstant(key), &value);
  return value;
}

// "port_number" must name a send right this task holds: any other number
// would send the client's commits (and its registration) to whatever port
// the number happens to denote, or nowhere.
bool port_number(BQTypeRef value, mach_port_t* port) {
  if (!value || BQGetTypeID(value) != BQNumberGetTypeID()) return false;
  double number = 0;
  BQNumberGetValue(static_cast<BQNumberRef>(value), kBQNumberDoubleType, &number);
  if (!(number >= 1 && number <= double(std::numeric_limits<uint32_t>::max())) || std::floor(number) != number)
    return false;
  mach_port_type_t type = MACH_PORT_TYPE_NONE;
  if (mach_port_type(mach_task_self(), mach_port_t(number), &type) != KERN_SUCCESS) return false;
  if (!(type & MACH_PORT_TYPE_SEND)) return false;
  *port = mach_port_t(number);
  return true;
}

// "port_name": a bootstrap name as the port layer accepts them (at most 255
// bytes), or the null object for the default server.
bool port_name(BQTypeRef value, char* name, size_t size, bool* use_default) {
  *use_default = false;
  if (!value || value == kBQNull) {
    *use_default = true;
    return true;
  }
  if (!LV::BQ::is_string(value)) return false;
  if (!BQStringGetCString(static_cast<BQStringRef>(value), name, BQIndex(size), kBQStringEncodingUTF8)) return false;
  return mach::bootstrap_name_valid(name);
}

}  // namespace

BQTypeID LVBQContextGetTypeID(void) {
  static std::atomic<BQTypeID> id{kBQNotATypeID};
  return BQRuntimeRegisterClassOnce(&kContextClass, &id);
}

mach_port_t LVBQContextClientPort(LVBQContextRef context) {
  ContextRecord* r = rec(context);
  return r ? r->client_port : MACH_PORT_NULL;
}

bool LVBQContextOwnsShmem(const LV::Render::Shmem* block) { return block && block->invalidate() == &invalidate_shmem; }

DXColorSpace* LVBQContextColorSpace(LVBQContextRef context) {
  ContextRecord* r = rec(context);
  return r ? r->colorspace.get() : nullptr;
}

LVBQContextRef LVBQContextCreate(BQDictionaryRef options) {
  if (options && BQGetTypeID(options) != BQDictionaryGetTypeID()) return nullptr;
  bool has_name = false, has_number = false;
  BQTypeRef name_value = option(options, kLVBQConstantContextPortName, &has_name);
  BQTypeRef number_value = option(options, kLVBQConstantContextPortNumber, &has_number);

  if (!has_name) {
    LVBQContextRef context = make_context();
    if (!context) return nullptr;
    ContextRecord* r = rec(context);
    r->render = Ref<LV::Render::Context>::adopt(new LV::Render::Context(options));
    r->client_id = r->render->id();
    list(context);
    return context;
  }

  mach_port_t server = MACH_PORT_NULL;
  bool looked_up = false;
  if (has_number) {
    if (!port_number(number_value, &server)) {
      x_log("LVBQContextCreate: \"port_number\" names no send right of this task\n");
      return nullptr;
    }
  } else {
    char name[256];
    bool use_default = false;
    if (!port_name(name_value, name, sizeof name, &use_default)) {
      x_log("LVBQContextCreate: \"port_name\" is not a valid service name\n");
      return nullptr;
    }
    server = LVRenderServerGetServerPort(use_default ? nullptr : name);
    looked_up = server != MACH_PORT_NULL;
  }
  if (!server) return nullptr;

  LVBQContextRef context = make_context();
  if (!context) {
    if (looked_up) mach_port_deallocate(mach_task_self(), server);
    return nullptr;
  }
  ContextRecord* r = rec(context);
  r->remote = true;
  mach_port_t client = _client_port.load(std::memory_order_relaxed);
  kern_return_t error = KERN_SUCCESS;
  if (!client) {
    error = mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &client);
    if (error == KERN_SUCCESS) {
      error = mach_port_insert_right(mach_task_self(), client, client, MACH_MSG_TYPE_MAKE_SEND);
      if (error != KERN_SUCCESS) mach_port_mod_refs(mach_task_self(), client, MACH_PORT_RIGHT_RECEIVE, -1);
      else r->client_port = client;
      // Torn down with the context when this fails.
      if (error == KERN_SUCCESS && !serve_client_port(r)) error = KERN_RESOURCE_SHORTAGE;
    }
  }
  mach_port_t context_port = MACH_PORT_NULL;
  uint32_t id = 0;
  if (error == KERN_SUCCESS) {
    BQDataRef data = options ? BQPropertyListCreateXMLData(options) : nullptr;
    if (data && BQDataGetLength(data) <= BQIndex(std::numeric_limits<uint32_t>::max()))
      error = _LVSRegisterClientOptions(server, client, MACH_PORT_NULL, kClientKind, BQDataGetBytePtr(data),
                                        uint32_t(BQDataGetLength(data)), &context_port, &id);
    else
      error = _LVSRegisterClient(server, client, MACH_PORT_NULL, kClientKind, &context_port, &id);
    if (data) BQRelease(data);
  }
  if (looked_up) mach_port_deallocate(mach_task_self(), server);
  if (error != KERN_SUCCESS) {
    BQRelease(context);
    return nullptr;
  }
  r->server_port = context_port;
  r->client_id = id;
  list(context);
  return context;
}

void LVFContextSetClientPort(uint32_t port) { _client_port.store(port, std::memory_order_relaxed); }

void* LVBQContextGetUserData(LVBQContextRef context) {
  ContextRecord* r = rec(context);
  return r ? r->user_data : nullptr;
}

void LVBQContextSetUserData(LVBQContextRef context, void* data) {
  if (ContextRecord* r = rec(context)) r->user_data = data;
}

LVBQLayerRef LVBQContextGetLayer(LVBQContextRef context) {
  ContextRecord* r = rec(context);
  return r ? r->layer : nullptr;
}

DXColorSpaceRef LVBQContextGetColorSpace(LVBQContextRef context) { return LVBQContextColorSpace(context); }

void* LVBQContextGetRenderContext(LVBQContextRef context) {
  ContextRecord* r = rec(context);
  return r ? r->render.get() : nullptr;
}

double LVBQContextGetLastCommitTime(LVBQContextRef context) {
  ContextRecord* r = rec(context);
  return r ? r->last_commit_time : 0;
}

void LVBQContextSetLayer(LVBQContextRef context, LVBQLayerRef layer) {
  ContextRecord* r = rec(context);
  if (!r || r->invalid || r->layer == layer || (layer && !LVBQIsLayer(layer))) return;
  if (layer && (LVBQLayerGetSuperlayer(layer) || LVBQLayerGetContext(layer))) {
    // A layer shown elsewhere cannot also be this context's root.
    x_log("LVBQContextSetLayer: %p is already shown\n", static_cast<const void*>(layer));
    return;
  }
  if (LVBQLayerRef old = r->layer) {
    r->layer = nullptr;
    LVBQLayerSetContext(old, nullptr);
    BQRelease(old);
  }
  if (layer) {
    r->layer = static_cast<LVBQLayerRef>(const_cast<void*>(BQRetain(layer)));
    LVBQLayerSetContext(layer, context);
  }
  queue(r, Command{kSetLayerId, layer});
}

void LVBQContextSetColorSpace(LVBQContextRef context, DXColorSpaceRef space) {
  ContextRecord* r = rec(context);
  if (!r || !space || !LVBQObject(space)->isKindOfClass(DXColorSpace::classRecord()) ||
      DXColorSpaceEqualToColorSpace(r->colorspace.get(), space))
    return;
  r->colorspace = Ref<DXColorSpace>(space);
  if (r->layer) LVBQLayerColorSpaceChanged(r->layer);
}

void LVBQContextAddAnimation(LVBQContextRef context, LVBQLayerRef layer, BQStringRef key, LVBQAnimationRef animation) {
  ContextRecord* r = rec(context);
  if (!r || r->invalid || !LVBQIsLayer(layer)) return;
  Ref<LV::Render::Object> copy = LVBQAnimationCopyRenderValue(animation);
  if (!copy) return;
  auto* render = static_cast<LV::Render::Animation*>(copy.get());
  BQStringRef name = LV::BQ::equals_constant(LVBQAnimationGetClass(animation), kLVBQConstantTransition)
                         ? LVBQGetConstant(kLVBQConstantTransition)
                         : (key ? key : LVBQAnimationGetKeyPath(animation));
  LV::Render::Timing* timing = render->timing();
  if (timing && timing->begin_time() == 0) {
    if (r->commit_time == 0) r->commit_time = LVCurrentMediaTime();
    timing->set_begin_time(LVBQLayerConvertTime(nullptr, layer, r->commit_time));
  }
  LV::Render::KeyPath key_path = 0;
  if (LV::BQ::is_string(name)) LV::Render::key_path_set(&key_path, name);
  render->set_identifier(key_path);  // takes over the key path
  queue(r, Command{kAddAnimation, layer, copy.leak()});
  LVBQLayerSetNeedsCommit(layer, 0);
}

void LVBQContextRemoveAnimation(LVBQContextRef context, LVBQLayerRef layer, BQStringRef key) {
  ContextRecord* r = rec(context);
  if (!r || r->invalid || !LVBQIsLayer(layer) || !LV::BQ::is_string(key)) return;
  Command c{kRemoveAnimation, layer};
  LV::Render::key_path_set(&c.key_path, key);
  queue(r, c);
  LVBQLayerSetNeedsCommit(layer, 0);
}

void LVBQContextRemoveAllAnimations(LVBQContextRef context, LVBQLayerRef layer) {
  ContextRecord* r = rec(context);
  if (!r || r->invalid || !LVBQIsLayer(layer)) return;
  queue(r, Command{kRemoveAllAnimations, layer});
  LVBQLayerSetNeedsCommit(layer, 0);
}

void LVBQContextDeleteObject(LVBQContextRef context, LVBQLayerRef layer) {
  ContextRecord* r = rec(context);
  if (!r || r->invalid || !layer) return;
  if (!r->deleted) r->deleted = BQSetCreateMutable(0);
  if (r->deleted) BQSetAddValue(r->deleted, layer);
}

void LVBQContextResurrectObject(LVBQContextRef context, LVBQLayerRef layer) {
  ContextRecord* r = rec(context);
  if (!r || r->invalid || !r->deleted || !layer) return;
  BQSetRemoveValue(r->deleted, layer);
}

void LVBQContextFlush(LVBQContextRef context) {
  ContextRecord* r = rec(context);
  if (!r || r->invalid) return;
  BQRetain(context);
  r->committing.store(std::this_thread::get_id());
  if (r->layer) {
    LVBQLayerLayoutIfNeeded(r->layer);
    LVBQLayerDisplayIfNeeded(r->layer);
  }
  alignas(16) uint8_t stack[kStackChunk];
  x_heap* heap = nullptr;
  FlushState s{context, r, r->render.get(), nullptr};
  if (s.render) {
    s.render->will_commit();
    s.render->change_flags(LV::Render::Context::kFlagCommitting, 0);
  } else if (r->remote && r->server_port) {
    heap = x_heap_new_with_ptr(kHeapChunk, stack, sizeof stack);
    if (heap) s.encoder = new (x_heap_malloc(heap, sizeof(LV::Render::Encoder)))
        LV::Render::Encoder(heap, r->encoder_flags, owner_token(context), r->client_id);
    r->encoder = s.encoder;
  }

  if (r->deleted && BQSetGetCount(r->deleted)) {
    BQMutableSetRef deleted = r->deleted;
    r->deleted = nullptr;
    Ref<MRArray> layers = deleted->allObjects();
    for (size_t i = 0; i < layers->count(); ++i) deleted_applier(layers->objectAtIndex(i), &s);
    BQRelease(deleted);
  }
  if (!r->commands.empty()) commit_commands(s);
  if (r->layer) LVBQLayerCommit(r->layer, &commit_layer, &s);
  if (!r->commands.empty()) commit_commands(s);
  std::vector<uint64_t> dead;
  {
    std::lock_guard<sys::SpinLock> guard(LV::Context::shmem_context_lock());
    dead.swap(r->blocks_to_delete);
  }
  for (uint64_t id : dead) delete_object(s, id);

  if (s.encoder) {
    if (s.encoder->length() > s.encoder->header_length()) {
      // (A failure injected by tests stands for the send.)
      mach_msg_return_t result = LV::LVCommitTakeInjectedSendFailure();
      if (result == MACH_MSG_SUCCESS) result = s.encoder->send_msg(r->server_port);
      if (result != MACH_MSG_SUCCESS) {
        // What the flush carried is lost: say so, and stop using a server
        // that cannot be reached, rather than sending deltas it never
        // saw the base of.
        x_log("LVBQContextFlush: unable to send msg to 0x%x: %x\n", unsigned(r->server_port), unsigned(result));
        r->invalid = true;
        unlist(context);
      }
    }
    s.encoder->~Encoder();
    r->encoder = nullptr;
  } else if (s.render) {
    s.render->change_flags(0, LV::Render::Context::kFlagCommitting);
    s.render->did_commit(true);
  }
  if (heap) x_heap_free(heap);
  if (r->commit_time != 0) r->last_commit_time = r->commit_time;
  r->commit_time = 0;
  r->committing.store(std::thread::id());
  BQRelease(context);
}

void LVBQContextInvalidate(LVBQContextRef context) {
  if (ContextRecord* r = rec(context)) tear_down(context, r);
}

namespace {

// Made on first use and kept for the process.
std::recursive_mutex& client_mutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;
  return *mutex;
}

}  // namespace

void LVBQLock(void) { client_mutex().lock(); }

void LVBQUnlock(void) { client_mutex().unlock(); }

// ---- Look-ups of the rest of the system ------------------------------------------

void* LVBQRetainContextWithId(uint32_t local_id) {
  std::lock_guard<sys::SpinLock> guard(_list_lock);
  for (LVBQContextRef c = _contexts; c; c = rec(c)->next) {
    ContextRecord* r = rec(c);
    if (!r->invalid && r->local_id == local_id) return const_cast<void*>(BQRetain(c));
  }
  return nullptr;
}

void* LVBQGetCommittingContext() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<sys::SpinLock> guard(_list_lock);
  for (LVBQContextRef c = _contexts; c; c = rec(c)->next)
    if (rec(c)->committing.load() == self) return c;
  return nullptr;
}

LV::GenericContext* LVBQContextGetGenericContext(void* context) {
  auto c = static_cast<LVBQContextRef>(context);
  ContextRecord* r = rec(c);
  if (!r) return nullptr;
  if (!r->generic) r->generic = new BQGenericContext(c);
  return r->generic;
}

// Render contexts as the command stream reaches them: ids, server ports and
// the commit bracket. The tables hold no references: a context leaves them
// when it is destroyed or freed.

#include "render/context.h"

#include <atomic>

#include "platform/libsystem/spin_lock.h"
#include "platform/mach/mach_port.h"
#include "toolkit/hash_table.h"

namespace LV::Render {
namespace {

sys::SpinLock _context_lock;
x_hash_table *_context_table = nullptr;  // id → context
x_hash_table *_port_table = nullptr;     // server port → context
uint32_t _context_id = 0;

x_hash_table *table(x_hash_table **slot) {
  if (!*slot) *slot = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return *slot;
}

void *key_of(uint32_t value) { return reinterpret_cast<void *>(uintptr_t(value)); }

}  // namespace

Context::Context() : Object(kTypeContext) {
  std::lock_guard<sys::SpinLock> guard(_context_lock);
  x_hash_table *contexts = table(&_context_table);
  for (;;) {
    const uint32_t id = ++_context_id;
    if (id == 0) continue;
    void *stored = nullptr;
    if (contexts) x_hash_table_lookup(contexts, key_of(id), &stored);
    if (stored) continue;
    id_ = id;
    break;
  }
  if (contexts) x_hash_table_insert(contexts, key_of(id_), this);
}

Context::~Context() { destroy(); }

void Context::destroy() {
  change_flags(kFlagDestroyed, 0);
  mach_port_t port = MACH_PORT_NULL;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (_context_table && x_hash_table_lookup(_context_table, key_of(id_), nullptr) == this)
      x_hash_table_remove(_context_table, key_of(id_));
    port = server_port_;
    server_port_ = MACH_PORT_NULL;
    if (port && _port_table) x_hash_table_remove(_port_table, key_of(port));
  }
  if (port) mach_port_destroy(mach_task_self(), port);
}

mach_port_t Context::server_port() {
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (server_port_ || (flags() & kFlagDestroyed)) return server_port_;
  }
  mach_port_t port = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port) != KERN_SUCCESS) return MACH_PORT_NULL;
  mach_port_insert_right(mach_task_self(), port, port, MACH_MSG_TYPE_MAKE_SEND);
  bool lost = false;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    x_hash_table *ports = table(&_port_table);
    if (server_port_ || (flags() & kFlagDestroyed) || !ports) {
      lost = true;
    } else {
      server_port_ = port;
      x_hash_table_insert(ports, key_of(port), this);
    }
  }
  if (lost) {
    mach_port_destroy(mach_task_self(), port);
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    return server_port_;
  }
  return port;
}

Ref<Context> Context::context_by_server_port(mach_port_t port, uint32_t id) {
  Context *found = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (!_port_table || port == MACH_PORT_NULL) return nullptr;
    auto *context = static_cast<Context *>(x_hash_table_lookup(_port_table, key_of(port), nullptr));
    if (context && context->id_ == id && !(context->flags() & kFlagDestroyed) && context->ref()) found = context;
  }
  return Ref<Context>::adopt(found);
}

Ref<Object> Context::copy_slot(uint32_t) { return nullptr; }

void Context::will_commit() { mutex_.lock(); }

void Context::did_commit(bool) {
  ++commit_seed_;
  mutex_.unlock();
}

void Context::delete_object(uint64_t) {}
void Context::set_object(uint64_t, Ref<Object>, uint32_t) {}
void Context::add_animation(uint64_t, Ref<Object>) {}
void Context::remove_all_animations(uint64_t) {}
void Context::remove_animation(uint64_t, const KeyPath &) {}
void Context::set_layer_id(uint64_t) {}
void Context::set_slot(uint32_t, Ref<Object>) {}
void Context::delete_slot(uint32_t) {}
void Context::flush_image_queue(uint64_t) {}
void Context::image_provider_create(uint64_t, const int32_t[6], float) {}
void Context::image_provider_set_image_size(uint64_t, int32_t, int32_t) {}
void Context::image_provider_set_subimage(uint64_t, int32_t, int32_t, int32_t, Ref<Object>, int32_t, int32_t) {}
void Context::image_provider_invalidate(uint64_t, int32_t, int32_t, int32_t, int32_t) {}
Object *Context::lookup_object(uint64_t, uint32_t) { return nullptr; }

}  // namespace LV::Render

// Render contexts: ids, the process-wide tables, ports, slots, the commit
// bracket, destruction and the dirty area.

#include "render/context/context.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cassert>

#include "platform/libsystem/spin_lock.h"
#include "platform/mach/mach_port.h"
#include "platform/razador/string.h"
#include "render/context/handle.h"
#include "render/context/server_port_set.h"
#include "render/layers/layer.h"
#include "render/layers/layer_host.h"
#include "render/layers/layer_node.h"
#include "render/objects/notification.h"

namespace LV::Render {
namespace {

// Guards the context, port and slot tables, the id counters and the
// contexts' slot lists.
sys::SpinLock _context_lock;
x_hash_table *_context_table = nullptr;  // id → context
x_hash_table *_port_table = nullptr;     // server port → context
x_hash_table *_slot_table = nullptr;     // slot id → referenced object or null
uint32_t _context_id = 0;
uint32_t _slot_id = 0;

x_hash_table *table(x_hash_table **slot) {
  if (!*slot) *slot = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return *slot;
}

void *key_of(uint32_t value) { return reinterpret_cast<void *>(uintptr_t(value)); }

bool contains(const x_hash_table *t, uint32_t key) {
  void *stored = nullptr;
  if (t) x_hash_table_lookup(t, key_of(key), &stored);
  return stored != nullptr;
}

bool owns_slot(const x_list *slots, uint32_t slot) { return x_list_find(const_cast<x_list *>(slots), key_of(slot)); }

// A forked child's port space holds none of its parent's names, and hands
// out names from the same first number: a context the child makes may get
// a name a context of the parent had. The child's copies of the parent's
// contexts therefore forget the names they held (server and client ports)
// and the port table forgets its entries, so that no message or look-up
// reaches one of them by a name that now means another right; none of
// those rights is released, since the child's space never held them. The
// contexts stay in the id table, as live objects of the child's memory.
// The table lock is held across the fork so that the child's copy is
// whole. Installed once the port layer's handlers are (mach_task_self
// makes the space, which installs them), so that in the child the port
// layer has its fresh space first; no port call is made under the lock.
void before_fork() { _context_lock.lock(); }
void after_fork_in_parent() { _context_lock.unlock(); }

bool option_is_true(BQDictionaryRef options, const char *key) {
  Ref<MRString> name = MRString::stringWithStaticCString(key);
  const void *value = BQDictionaryGetValue(options, name.get());
  return value && BQGetTypeID(value) == BQBooleanGetTypeID() &&
         BQBooleanGetValue(static_cast<BQBooleanRef>(value));
}

}  // namespace

Context::Context() : Object(kTypeContext), dirty_shape_(Shape::empty()) {
  install_fork_handlers();
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    x_hash_table *contexts = table(&_context_table);
    for (;;) {
      const uint32_t id = ++_context_id;
      if (id == 0 || contains(contexts, id)) continue;
      id_ = id;
      break;
    }
    if (contexts) x_hash_table_insert(contexts, key_of(id_), this);
  }
  post_notification(kNotificationContextCreated, this, nullptr, false);
}

Context::Context(BQDictionaryRef options) : Context() {
  if (options) options_ = static_cast<BQDictionaryRef>(BQRetain(options));
  read_options();
}

void Context::install_fork_handlers() {
  static const int installed =
      (mach_task_self(), pthread_atfork(before_fork, after_fork_in_parent, [] {
         Context::forget_parent_port_names();
         _context_lock.unlock();
       }));
  (void)installed;
}

// Under the table lock, held across the fork.
void Context::forget_parent_port_names() {
  auto forget = [](void *, void *value, void *) {
    auto *context = static_cast<Context *>(value);
    context->server_port_ = MACH_PORT_NULL;
    context->client_port_ = MACH_PORT_NULL;
    context->client_port2_ = MACH_PORT_NULL;
  };
  if (_context_table) x_hash_table_foreach(_context_table, forget, nullptr);
  if (_port_table) {
    x_hash_table_foreach(_port_table, forget, nullptr);
    x_hash_table_remove_all(_port_table);
  }
}

void Context::read_options() {
  if (!options_) return;
  if (option_is_true(options_, "disableGroupOpacity")) context_flags_ |= kGroupOpacityDisabled;
  if (option_is_true(options_, "disableEdgeAA")) context_flags_ |= kEdgeAntialiasingDisabled;
}

Context::~Context() {
  destroy();
  if (options_) BQRelease(options_);
  if (layer_node_) layer_node_->unref();
  if (visible_shape_) visible_shape_->unref();
  if (dirty_shape_) dirty_shape_->unref();
}

void Context::set_root_node(LayerNode *node) {
  if (layer_node_) layer_node_->unref();
  layer_node_ = node;
}

void Context::set_visible_shape(Shape *shape) {
  if (visible_shape_) visible_shape_->unref();
  visible_shape_ = shape;
}

Ref<Context> Context::context_by_id(uint32_t id) {
  Context *found = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (!_context_table || id == 0) return nullptr;
    auto *context = static_cast<Context *>(x_hash_table_lookup(_context_table, key_of(id), nullptr));
    if (context && !context->destroyed() && context->ref()) found = context;
  }
  return Ref<Context>::adopt(found);
}

Ref<Context> Context::context_by_client_port(mach_port_t port) {
  struct Search {
    mach_port_t port;
    Context *found;
  } search = {port, nullptr};
  if (port == MACH_PORT_NULL) return nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (!_context_table) return nullptr;
    x_hash_table_foreach(
        _context_table,
        [](void *, void *value, void *info) {
          auto *s = static_cast<Search *>(info);
          auto *context = static_cast<Context *>(value);
          if (s->found || (context->client_port_ != s->port && context->client_port2_ != s->port)) return;
          if (context->ref()) s->found = context;
        },
        &search);
  }
  return Ref<Context>::adopt(search.found);
}

Ref<Context> Context::context_by_server_port(mach_port_t port, uint32_t id) {
  Context *found = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (!_port_table || port == MACH_PORT_NULL) return nullptr;
    auto *context = static_cast<Context *>(x_hash_table_lookup(_port_table, key_of(port), nullptr));
    if (context && context->id_ == id && !context->destroyed() && context->ref()) found = context;
  }
  return Ref<Context>::adopt(found);
}

mach_port_t Context::server_port() {
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (server_port_ || destroyed()) return server_port_;
  }
  mach_port_t port = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port) != KERN_SUCCESS) return MACH_PORT_NULL;
  mach_port_insert_right(mach_task_self(), port, port, MACH_MSG_TYPE_MAKE_SEND);
  bool lost = false;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    x_hash_table *ports = table(&_port_table);
    if (server_port_ || destroyed() || !ports) {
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
  // Served from the moment it exists: requests and commits sent to it reach
  // the server thread however the context was made.
  if (mach_port_t set = server_port_set()) mach_port_move_member(mach_task_self(), port, set);
  return port;
}

void Context::set_client_ports(mach_port_t client_port, mach_port_t second_port) {
  mach_port_t old[2];
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    old[0] = client_port_;
    old[1] = client_port2_;
    client_port_ = client_port;
    client_port2_ = second_port;
  }
  for (mach_port_t port : old)
    if (port != MACH_PORT_NULL && port != client_port && port != second_port)
      mach_port_deallocate(mach_task_self(), port);
}

void Context::grant_client(uint64_t client) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (std::find(granted_clients_.begin(), granted_clients_.end(), client) == granted_clients_.end())
    granted_clients_.push_back(client);
}

bool Context::may_be_hosted_by(const Context *host) const {
  if (!host) return false;
  if (host->client_ == client_) return true;
  return std::find(granted_clients_.begin(), granted_clients_.end(), host->client_) != granted_clients_.end();
}

void Context::destroy() {
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (destroyed()) return;
    change_flags(kFlagDestroyed, 0);
    change_layer_id(0);
  }
  LayerHost::destroy_layer_host(this);
  post_notification(kNotificationContextDestroyed, this, nullptr, true);

  x_list *slots = nullptr;
  x_list *slot_objects = nullptr;
  mach_port_t port = MACH_PORT_NULL;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (_context_table && x_hash_table_lookup(_context_table, key_of(id_), nullptr) == this)
      x_hash_table_remove(_context_table, key_of(id_));
    slots = slots_;
    slots_ = nullptr;
    for (x_list *l = slots; l; l = l->next) {
      if (!_slot_table) break;
      if (void *object = x_hash_table_remove(_slot_table, l->data))
        slot_objects = x_list_prepend_(slot_objects, object, nullptr);
    }
    port = server_port_;
    server_port_ = MACH_PORT_NULL;
    if (port && _port_table && x_hash_table_lookup(_port_table, key_of(port), nullptr) == this)
      x_hash_table_remove(_port_table, key_of(port));
  }
  if (port) mach_port_destroy(mach_task_self(), port);
  x_list_free_(slots, nullptr);

  std::lock_guard<std::recursive_mutex> guard(mutex_);
  for (x_list *l = slot_objects; l; l = l->next) static_cast<Object *>(l->data)->unref();
  x_list_free_(slot_objects, nullptr);
  release_objects();
  root_handle_ = nullptr;
  for (mach_port_t *p : {&client_port_, &client_port2_}) {
    if (*p != MACH_PORT_NULL) mach_port_deallocate(mach_task_self(), *p);
    *p = MACH_PORT_NULL;
  }
}

void Context::will_commit() {
  Context *host = LayerHost::will_commit(this);
  mutex_.lock();
  assert(!locked_host_ctx_ && "!_locked_host_ctx");
  locked_host_ctx_ = host;
}

void Context::did_commit(bool changed) {
  ++commit_seed_;
  note_handle_change();
  if (geometry_changed_) {
    ++geometry_seed_;
    geometry_changed_ = false;
  }
  Context *host = locked_host_ctx_;
  locked_host_ctx_ = nullptr;
  const bool hosts = layer_hosts_ != nullptr;
  mutex_.unlock();
  if (changed) post_notification(kNotificationContextDidCommit, this, nullptr, false);
  if (hosts || host) LayerHost::did_commit(this, host, changed);
}

// Slots.

uint32_t Context::new_slot() {
  std::lock_guard<sys::SpinLock> guard(_context_lock);
  x_hash_table *slots = table(&_slot_table);
  if (!slots || destroyed()) return 0;
  uint32_t id;
  do {
    id = ++_slot_id;
  } while (id == 0 || contains(slots, id));
  x_hash_table_insert(slots, key_of(id), nullptr);
  slots_ = x_list_prepend_(slots_, key_of(id), nullptr);
  return id;
}

void Context::set_slot(uint32_t slot, Ref<Object> object) {
  Object *old = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (!_slot_table || !owns_slot(slots_, slot)) return;
    old = static_cast<Object *>(x_hash_table_lookup(_slot_table, key_of(slot), nullptr));
    x_hash_table_insert(_slot_table, key_of(slot), object.leak());
  }
  if (old) old->unref();
}

void Context::delete_slot(uint32_t slot) {
  Object *old = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (!_slot_table || !owns_slot(slots_, slot)) return;
    old = static_cast<Object *>(x_hash_table_remove(_slot_table, key_of(slot)));
    slots_ = x_list_remove_(slots_, key_of(slot), nullptr);
  }
  if (old) old->unref();
}

Ref<Object> Context::copy_slot(uint32_t slot) {
  Object *found = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(_context_lock);
    if (!_slot_table) return nullptr;
    auto *object = static_cast<Object *>(x_hash_table_lookup(_slot_table, key_of(slot), nullptr));
    if (object) found = object->ref();
  }
  return Ref<Object>::adopt(found);
}

// Dirty area.

void Context::add_dirty_shape(Shape *shape) {
  // Takes over the shape's reference.
  if (!shape) return;
  if (shape->is_empty()) {
    shape->unref();
    return;
  }
  if (!dirty_shape_) {
    Bounds b;
    shape->get_bounds(b);
    shape->unref();
    dirty_bounds_.Union(b);
    return;
  }
  Shape *merged = dirty_shape_->Union(shape);
  if (merged && merged->size() <= kMaxDirtyShapeWords) {
    dirty_shape_->unref();
    dirty_shape_ = merged;
    shape->unref();
    return;
  }
  // Too many words (or no memory for the union): from now on the bounding
  // box of everything.
  Bounds b;
  dirty_shape_->get_bounds(b);
  Bounds added;
  shape->get_bounds(added);
  b.Union(added);
  dirty_bounds_ = b;
  dirty_shape_->unref();
  dirty_shape_ = nullptr;
  if (merged) merged->unref();
  shape->unref();
}

void Context::invalidate(const Bounds &bounds) {
  if (bounds.is_empty()) return;
  if (!dirty_shape_) {
    dirty_bounds_.Union(bounds);
    return;
  }
  add_dirty_shape(Shape::new_shape(bounds));
  if (!dirty_shape_) dirty_bounds_.Union(bounds);
}

void Context::invalidate(const Bounds &bounds, const Shape *shape) {
  if (bounds.is_empty()) return;
  if (!shape) {
    invalidate(bounds);
    return;
  }
  if (shape->is_empty()) return;
  if (shape->is_rect()) {
    Bounds b;
    shape->get_bounds(b);
    if (b.intersect(bounds)) invalidate(b);
    return;
  }
  Shape *part = shape->intersect(bounds);
  if (!part) {
    invalidate(bounds);  // no memory: the whole bounds is dirty
    return;
  }
  add_dirty_shape(part);
}

void Context::invalidate(const DXRect &rect) { invalidate(Bounds(rect)); }

void Context::reset_dirty_shape() {
  if (dirty_shape_) dirty_shape_->unref();
  dirty_shape_ = Shape::empty();
  dirty_bounds_ = Bounds::null_;
}

void invalidate_context(Context *context) {
  if (!context) return;
  std::lock_guard<Context> guard(*context);
  if (Handle *root = context->root_layer_handle()) {
    context->invalidate_handle_area(root);
    root->add_flags(Handle::kFlagChanged | Handle::kFlagRedraw | Handle::kFlagGeometry);
    note_handle_change();
  }
}

}  // namespace LV::Render

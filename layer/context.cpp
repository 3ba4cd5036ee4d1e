// Client contexts: the process-wide list, ids, references, the local
// render context and the root layer.

#include "layer/context.h"

#include <atomic>

#include "layer/layer.h"
#include "layer/layer_marking.h"
#include "layer/sublayer_tree.h"
#include "layer/transaction.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/mach/mach_port.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/object.h"
#include "render/shmem.h"

namespace LV {
namespace {

// Where both are needed, a context's mutex_ is taken first and this lock inside it, as invalidate
// does. The two spin locks here are held one after the other, not nested.
sys::SpinLock _lock;  // the list, the counts and the render-context links
Context* _contexts = nullptr;
uint32_t _last_local_id = 0;
std::atomic<uint32_t> _next_generic_id{0};
sys::SpinLock _shmem_context_lock;  // every context's shmems and deleted lists

}  // namespace

Context::Context(MRObject* options) : options_(options ? options->retain() : nullptr) {
  std::lock_guard<sys::SpinLock> guard(_lock);
  // Zero is the value LVLayerSetVisible gets for a detached layer, so no context may have it:
  // after 0xFFFFFFFF the counter wraps to 0 and the loop goes on to 1.
  do {
    local_id_ = ++_last_local_id;
  } while (local_id_ == 0);
  next_ = _contexts;
  _contexts = this;
}

// The caller holds _lock. Both invalidate and the last unref come here, and kUnlisted makes the
// later call do nothing.
void Context::unlist_locked() {
  if (state_ & kUnlisted) return;
  for (Context** at = &_contexts; *at; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      break;
    }
  }
  state_ |= kUnlisted;
}

Context::~Context() {
  invalidate();
  if (options_) options_->release();
}

void Context::ref() {
  std::lock_guard<sys::SpinLock> guard(_lock);
  ++refcount_;
}

void Context::unref() {
  {
    std::lock_guard<sys::SpinLock> guard(_lock);
    if (--refcount_ != 0) return;
    // Unlisting happens under the same hold of the lock that brought the count to zero, so neither
    // retain function can find the context and revive it.
    unlist_locked();
  }
  // The destructor runs invalidate, which takes _lock itself, so the guard's scope must have
  // ended.
  delete this;
}

Context** Context::retain_all_contexts(Context** buffer, size_t* count) {
  std::lock_guard<sys::SpinLock> guard(_lock);
  size_t n = 0;
  for (Context* c = _contexts; c; c = c->next_) ++n;
  // With room for 4 and 6 contexts listed, a new array of 6 is returned and *count becomes 6. The
  // caller must unref each entry, and delete[] the array when it is not the buffer passed in.
  Context** out = (buffer && n <= *count) ? buffer : new Context*[n ? n : 1];
  size_t i = 0;
  for (Context* c = _contexts; c; c = c->next_) {
    ++c->refcount_;
    out[i++] = c;
  }
  *count = n;
  return out;
}

Context* Context::retain_context_with_id(uint32_t local_id) {
  std::lock_guard<sys::SpinLock> guard(_lock);
  for (Context* c = _contexts; c; c = c->next_) {
    if (c->local_id_ == local_id) {
      ++c->refcount_;
      return c;
    }
  }
  return nullptr;
}

Ref<Render::Context> Context::retain_render_ctx() {
  std::lock_guard<sys::SpinLock> guard(_lock);
  return render_context_;
}

bool Context::connect_local() {
  Ref<Render::Context> render = Ref<Render::Context>::adopt(new Render::Context);
  if (!render) return false;
  std::lock_guard<sys::SpinLock> guard(_lock);
  client_id_ = render->id();
  render_context_ = std::move(render);
  return true;
}

bool Context::connect_dxs(uint32_t) { return false; }

void Context::set_layer(LVLayer* layer) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (layer == layer_) return;
  if (layer && LVLayerIsVisible(layer))
    MRException::raise("LVContextInvalidLayer", "layer %@ is already attached to a context", layer);
  if (LVLayer* old = layer_) {
    // The field is cleared before the release, so a nested call on this thread, which the
    // recursive mutex lets in, doesn't meet the old layer.
    layer_ = nullptr;
    LVLayerSetVisible(old, 0);
    old->release();
  }
  if (!layer) return;
  layer->retain();
  layer_ = layer;
  LVLayerSetVisible(layer, local_id_);
  Transaction::add_command(kCommandSetRootLayer, local_id_, 0, layer);
}

void Context::invalidate() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (LVLayer* old = layer_) {
    layer_ = nullptr;
    LVLayerSetVisible(old, 0);
    old->release();
  }
  Ref<Render::Context> render;
  {
    std::lock_guard<sys::SpinLock> lock(_lock);
    unlist_locked();
    // The link is moved out under _lock, so retain_render_ctx hands out either a live reference or
    // null; destroy runs later, outside both spin locks.
    render = std::move(render_context_);
  }
  {
    // The blocks sent to this context outlive it; they must not call back.
    std::lock_guard<sys::SpinLock> lock(_shmem_context_lock);
    // With a null owner, shmemDidBecomeVolatile returns without adding a command.
    for (Render::Shmem* block : shmems_) block->set_owner(nullptr, nullptr);
    shmems_.clear();
    deleted_.clear();
  }
  if (server_port_) {
    mach_port_deallocate(mach_task_self(), server_port_);
    // Clearing the port keeps a second invalidate, such as the destructor's, from deallocating it
    // again.
    server_port_ = MACH_PORT_NULL;
  }
  client_id_ = 0;
  if (render) render->destroy();
}

sys::SpinLock& Context::shmem_context_lock() { return _shmem_context_lock; }

GenericContext* GenericContext::committing_context() { return nullptr; }

GenericContext* GenericContext::retain_context_with_id(uint32_t id) { return Context::retain_context_with_id(id); }

uint32_t GenericContext::next_id() {
  uint32_t id;
  // The atomic increment gives racing threads different values without a lock; a thread that draws
  // 0 on wrap-around draws again.
  do {
    id = ++_next_generic_id;
  } while (id == 0);
  return id;
}

}  // namespace LV

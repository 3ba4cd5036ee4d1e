// Client contexts: the process-wide list, ids, references, owners, the
// local render context, the root layer, colour space, display and slots,
// and invalidation.

#include "layer/commit/context.h"

#include "layer/commit/commit_resend.h"

#include <atomic>
#include <utility>

#include "layer/commit/c_api_contexts.h"
#include "layer/commit/context_layer_helpers.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/sublayer_tree.h"
#include "layer/transaction/transaction.h"
#include "platform/boquel/runloop_items.h"
#include "platform/boquel/runloop_machport.h"
#include "platform/dizuzi/color_space.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "platform/runtime/object.h"
#include "render/coding/shmem.h"
#include "toolkit/color.h"

namespace LV {
namespace {

sys::SpinLock _lock;  // the list, the counts, the owners and the render-context links
Context* _contexts = nullptr;
uint32_t _last_local_id = 0;
std::atomic<uint32_t> _next_generic_id{0};
sys::SpinLock _shmem_context_lock;  // every context's shmems and deleted lists

// This system drives one display, whose OpenGL display mask is bit 0.
uint32_t display_opengl_mask(uint32_t display) { return display ? 1u : 0u; }

// Detaches the context's root layer, if any: no longer shown anywhere.
void detach_root(LVLayer*& root) {
  if (LVLayer* old = root) {
    root = nullptr;
    LVLayerSetVisible(old, 0);
    old->release();
  }
}

}  // namespace

Context::Context(MRObject* options)
    : options_(options ? options->retain() : nullptr), colorspace_(LVGetColorSpace(kLVColorSpaceDisplayRGB)) {
  std::lock_guard<sys::SpinLock> guard(_lock);
  do {
    local_id_ = ++_last_local_id;
  } while (local_id_ == 0);
  next_ = _contexts;
  _contexts = this;
}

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
    unlist_locked();
  }
  delete this;
}

std::vector<Ref<Context>> Context::retain_all_contexts() {
  std::vector<Ref<Context>> all;
  std::lock_guard<sys::SpinLock> guard(_lock);
  size_t n = 0;
  for (Context* c = _contexts; c; c = c->next_) ++n;
  all.reserve(n);
  for (Context* c = _contexts; c; c = c->next_) {
    // The count is taken under the list lock, as ref() would take it.
    ++c->refcount_;
    all.push_back(Ref<Context>::adopt(c));
  }
  return all;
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

Ref<MRArray> Context::retain_runo_contexts() {
  Ref<MRMutableArray> owners = MRMutableArray::array();
  for (const Ref<Context>& c : retain_all_contexts()) {
    if (Ref<MRObject> owner = c->retain_runo_context()) owners->addObject(owner.get());
  }
  return owners;
}

void Context::set_runo_context(MRObject* owner) {
  std::lock_guard<sys::SpinLock> guard(_lock);
  runo_context_ = owner;
}

UnsentCommit& Context::unsent() {
  if (!unsent_) unsent_ = std::make_unique<UnsentCommit>();
  return *unsent_;
}

void Context::drop_unsent() { unsent_.reset(); }

Ref<MRObject> Context::retain_runo_context() {
  std::lock_guard<sys::SpinLock> guard(_lock);
  // The owner clears the link in its destructor under this lock; until then
  // it may already be dying, and is then passed over.
  if (!runo_context_ || !runo_context_->tryRetain()) return nullptr;
  return Ref<MRObject>::adopt(runo_context_);
}

const MRDictionary* Context::option_dictionary() const {
  if (!options_ || !options_->isKindOfClass(MRDictionary::classRecord())) return nullptr;
  return static_cast<const MRDictionary*>(options_);
}

bool Context::connect_local() {
  Ref<Render::Context> render = Ref<Render::Context>::adopt(new Render::Context(option_dictionary()));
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
  detach_root(layer_);
  if (!layer) return;
  layer->retain();
  layer_ = layer;
  LVLayerSetVisible(layer, local_id_);
  Transaction::add_command(kCommandSetRootLayer, local_id_, 0, layer);
}

DXColorSpace* Context::colorspace() {
  std::lock_guard<sys::SpinLock> guard(_lock);
  return colorspace_.get();
}

Ref<DXColorSpace> Context::retain_colorspace() {
  std::lock_guard<sys::SpinLock> guard(_lock);
  return colorspace_;
}

void Context::set_colorspace(DXColorSpace* space) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Only set_colorspace replaces the space, and it holds the mutex.
  DXColorSpace* current = colorspace_.get();
  if (space == current || (space && current && DXColorSpaceEqualToColorSpace(space, current))) return;
  Ref<DXColorSpace> replacement(space);
  {
    // Commits read the space under the layer lock: the old one stays
    // valid until they are done with it.
    TransactionLock layers(Transaction::ensure());
    std::lock_guard<sys::SpinLock> lock(_lock);
    std::swap(colorspace_, replacement);
  }
  replacement = nullptr;  // the old space
  if (layer_) LVLayerPerformSelector(layer_, MR_SELECTOR("_colorspaceDidChange"));
}

void Context::set_display_id(uint32_t display) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (display == display_id_) return;
  display_id_ = display;
  if (layer_) LVLayerDisplayChanged(layer_, display);
  if (Ref<Render::Context> render = retain_render_ctx()) render->set_display_mask(display_opengl_mask(display));
}

DXColorSpace* Context::current_colorspace(Transaction* t) {
  if (!t) t = Transaction::current_record();
  // Set for each context in turn while a commit prepares and commits it.
  if (t && t->context)
    if (DXColorSpace* space = t->context->colorspace()) return space;
  return LVGetColorSpace(kLVColorSpaceDisplayRGB);
}

void Context::set_slot(uint32_t slot, MRObject* object) {
  Transaction::add_command(kCommandSetSlot, local_id_, slot, object);
}

void Context::delete_slot(uint32_t slot) { Transaction::add_command(kCommandDeleteSlot, local_id_, slot, nullptr); }

void Context::invalidate() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  detach_root(layer_);
  {
    std::lock_guard<sys::SpinLock> lock(_lock);
    unlist_locked();
  }
  {
    // The blocks sent to this context outlive it; they must not call back.
    std::lock_guard<sys::SpinLock> lock(_shmem_context_lock);
    for (Render::Shmem* block : shmems_) block->set_owner(nullptr, nullptr);
  }
  // This system has no window server, so no context has a connection to
  // give up.
  disconnect_remote();
  Ref<Render::Context> render;
  {
    std::lock_guard<sys::SpinLock> lock(_lock);
    render = std::move(render_context_);
  }
  client_id_ = 0;
  if (render) render->destroy();
  std::lock_guard<sys::SpinLock> lock(_shmem_context_lock);
  shmems_.clear();
  deleted_.clear();
}

sys::SpinLock& Context::shmem_context_lock() { return _shmem_context_lock; }

GenericContext* GenericContext::committing_context() {
  Transaction* t = Transaction::current_record();
  if (t && t->context && t->context->commit()) return t->context;
  if (void* c_context = LVBQGetCommittingContext()) return LVBQContextGetGenericContext(c_context);
  return nullptr;
}

GenericContext* GenericContext::retain_context_with_id(uint32_t id) {
  if (Context* c = Context::retain_context_with_id(id)) return c;
  if (void* c_context = LVBQRetainContextWithId(id)) return LVBQContextGetGenericContext(c_context);
  return nullptr;
}

uint32_t GenericContext::next_id() {
  uint32_t id;
  do {
    id = ++_next_generic_id;
  } while (id == 0);
  return id;
}

}  // namespace LV

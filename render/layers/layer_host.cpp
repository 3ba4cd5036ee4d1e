// Layer hosts: the links between a layer that shows a context and the two
// contexts, the commit bracket across them, coding and printing.

#include "render/layers/layer_host.h"

#include <mutex>
#include <new>

#include "platform/libsystem/spin_lock.h"
#include "render/context/context.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// Guards the hosts' context links and the contexts' hosting host and list
// of hosts. Only the context table's own lock is taken inside it.
sys::SpinLock layer_host_lock;

}  // namespace

// Climbs from host to the context that hosts it, and so on. If A already shows B and a host in B
// asks for A, the walk starts at B, steps to A and finds it.
bool LayerHost::would_loop(const Context *shown, const Context *host) {
  // Hosting chains are short; the bound only keeps a damaged chain finite.
  int steps = 0;
  for (const Context *c = host; c && steps < 4096; ++steps) {
    if (c == shown) return true;
    const LayerHost *up = c->hosting_host_;
    c = up ? up->host_ : nullptr;
  }
  return false;
}

LayerHost::LayerHost(uint32_t id) : LayerSubclass(kTypeLayerHost), hosted_id_(id) {}

Ref<LayerHost> LayerHost::new_layer_host(uint32_t hosted_context_id) {
  // Only the id is stored here; the context is looked up when the layer is committed.
  return Ref<LayerHost>::adopt(new (std::nothrow) LayerHost(hosted_context_id));
}

Ref<LayerHost> LayerHost::decode(Decoder &decoder) {
  const uint32_t id = decoder.decode_int32();
  if (decoder.error()) return nullptr;
  return new_layer_host(id);
}

LayerHost::~LayerHost() {
  // The contexts point back at this host without a reference, so both links must be cut before its
  // memory goes.
  invalidate();
  handle_ = nullptr;
}

Context *LayerHost::hosted_context() const {
  std::lock_guard<sys::SpinLock> guard(layer_host_lock);
  return hosted_;
}

Context *LayerHost::host_context() const {
  std::lock_guard<sys::SpinLock> guard(layer_host_lock);
  return host_;
}

void LayerHost::commit_layer(Context *context, Layer *, Handle *handle) {
  handle_ = Ref<Handle>(handle);
  Handle *top = top_handle(handle);
  if (!top || top != context->root_layer_handle()) {
    invalidate();
    return;
  }
  // Called for the linking alone; the returned reference is dropped at once, since the links hold
  // none.
  retain_hosted_context(context);
}

Ref<Context> LayerHost::retain_hosted_context(Context *context) {
  Ref<Context> result;
  Ref<Context> refused;  // released after the lock
  bool linked = false;
  {
    std::lock_guard<sys::SpinLock> guard(layer_host_lock);
    // The first call binds the host to this context, even if the lookup below finds nothing, so
    // that destroy_layer_host can reach it. The binding lasts until it is cut; meanwhile other
    // contexts get null.
    if (!host_) {
      host_ = context;
      context->layer_hosts_ = x_list_prepend_(context->layer_hosts_, this, nullptr);
    }
    if (host_ != context) return nullptr;
    if (!hosted_) {
      // The lookup is repeated on each call while nothing is linked, so a context that appears
      // later is still picked up.
      Ref<Context> found = Context::context_by_id(hosted_id_);
      if (found && (!found->may_be_hosted_by(context) || would_loop(found.get(), context))) {
        refused = std::move(found);
      } else if (found) {
        // A context has one hosting host at a time. The newcomer takes over, and the former host
        // loses both its links and its place in its context's list, so no half-linked host
        // remains.
        if (LayerHost *other = found->hosting_host_; other && other != this) {
          if (other->host_) other->host_->layer_hosts_ = x_list_remove_(other->host_->layer_hosts_, other, nullptr);
          other->host_ = nullptr;
          other->hosted_ = nullptr;
        }
        hosted_ = found.get();
        found->hosting_host_ = this;
        result = std::move(found);
        linked = true;
      }
    } else if (hosted_->ref()) {
      // A context that no longer gives out references leaves the result null.
      result = Ref<Context>::adopt(hosted_);
    }
  }
  if (!result) return nullptr;
  // Invalidated only when the link is new, and outside the lock. The display mask is handed on at
  // every call.
  if (linked) invalidate_context(result.get());
  result->set_display_mask(context->display_mask());
  return result;
}

void LayerHost::invalidate() {
  Context *shown = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(layer_host_lock);
    if (hosted_) {
      // Another host may have taken the context over, so the back link is cleared only if it still
      // names this one.
      if (hosted_->hosting_host_ == this) hosted_->hosting_host_ = nullptr;
      // The reference is taken under the lock, while the link still proves the context exists, and
      // keeps it alive for the invalidation after it. A second call finds both links null and does
      // nothing.
      shown = hosted_->ref() ? hosted_ : nullptr;
      hosted_ = nullptr;
    }
    if (host_) {
      host_->layer_hosts_ = x_list_remove_(host_->layer_hosts_, this, nullptr);
      host_ = nullptr;
    }
  }
  if (!shown) return;
  invalidate_context(shown);
  shown->unref();
}

Context *LayerHost::will_commit(Context *context) {
  Context *host = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(layer_host_lock);
    // The link holds no reference, so one is taken before the lock is released. The caller hands
    // the returned context to did_commit, which gives the reference back.
    if (LayerHost *hosting = context->hosting_host_; hosting && hosting->host_) host = hosting->host_->ref() ? hosting->host_ : nullptr;
  }
  if (host) host->will_commit();
  return host;
}

void LayerHost::did_commit(Context *context, Context *host_context, bool notify) {
  {
    std::lock_guard<sys::SpinLock> guard(layer_host_lock);
    if (LayerHost *hosting = context->hosting_host_) {
      // A changed link is only logged: the commit is still ended on the context that will_commit
      // began it on.
      if (hosting->host_ != host_context) x_log("Lumavis: context hosting changed while locked!\n");
      // Marks the handle of the hosting layer and those above it, as the commit changed what they
      // show.
      for_each_handle_upwards(hosting->handle_.get(), [](Handle *h) { h->add_flags(Handle::kFlagCommitted); });
    }
  }
  if (!host_context) return;
  host_context->did_commit(notify);
  host_context->unref();
}

void LayerHost::destroy_layer_host(Context *context) {
  x_list *shown = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(layer_host_lock);
    if (LayerHost *hosting = context->hosting_host_) {
      // The host that showed this context loses only that link; it stays bound to its own context
      // and in that list.
      hosting->hosted_ = nullptr;
      context->hosting_host_ = nullptr;
    }
    for (x_list *l = context->layer_hosts_; l; l = l->next) {
      auto *host = static_cast<LayerHost *>(l->data);
      if (Context *hosted = host->hosted_) {
        if (hosted->hosting_host_ == host) hosted->hosting_host_ = nullptr;
        // The contexts shown from here are collected with a reference each and invalidated after
        // the lock is released.
        if (hosted->ref()) shown = x_list_prepend_(shown, hosted, nullptr);
        host->hosted_ = nullptr;
      }
      host->host_ = nullptr;
    }
    // The list is freed whole once each host's host_ is null, so a later invalidate() does not try
    // to remove itself from it.
    x_list_free_(context->layer_hosts_, nullptr);
    context->layer_hosts_ = nullptr;
  }
  for (x_list *l = shown; l; l = l->next) {
    auto *hosted = static_cast<Context *>(l->data);
    invalidate_context(hosted);
    hosted->unref();
  }
  x_list_free_(shown, nullptr);
}

// Only the id is written, matching decode; links are never coded.
void LayerHost::encode(Encoder &encoder) { encoder.encode_int32(hosted_id_); }

void LayerHost::show(int indent, uint32_t flags) const {
  x_log("(layer-host 0x%x", hosted_id_);
  Ref<Context> shown;
  {
    std::lock_guard<sys::SpinLock> guard(layer_host_lock);
    // The reference keeps the context alive while its tree is printed without the lock.
    if (hosted_ && hosted_->ref()) shown = Ref<Context>::adopt(hosted_);
  }
  if (Layer *root = shown ? shown->root_layer() : nullptr) {
    show_newline(indent + 1);
    root->show(indent + 1, flags);
  }
  x_log(")");
}

void LayerHost::visit_subclass(LayerSubclassVisitor &) {}

}  // namespace LV::Render

// A layer kind that shows another render context's layer tree inside a
// layer. The links between a host and the two contexts (the one it shows
// and the one whose tree holds it) hold no references; they change
// together with the contexts' own hosting fields under one process-wide
// spin lock.
//
// A host only shows a context of the same client as the context whose
// tree holds it, or a context granted to that client; it never shows its
// own context or one that (through other hosts) shows the host's context.
#pragma once

#include <cstdint>

#include "render/layers/layer_subclass.h"

namespace LV::Render {

class Context;
class Decoder;
class Handle;

class LayerHost : public LayerSubclass {
 public:
  static Ref<LayerHost> new_layer_host(uint32_t hosted_context_id);
  // Reads the record (after its type byte); null on error.
  static Ref<LayerHost> decode(Decoder &decoder);

  uint32_t hosted_context_id() const { return hosted_id_; }
  Handle *handle() const { return handle_.get(); }
  // The linked contexts (no references), read under the lock.
  Context *hosted_context() const;
  Context *host_context() const;

  // Stores the handle; a host whose layer is not in the context's root
  // tree drops its links, else it links the contexts.
  void commit_layer(Context *context, Layer *layer, Handle *handle) override;
  // Links the host into the context's tree and to the context it shows; a
  // new reference to the shown context, or null (another host context, no
  // such context, or a context it may not show).
  Ref<Context> retain_hosted_context(Context *context);
  // Unlinks both contexts.
  void invalidate();

  // The commit bracket of a hosted context: the context that hosts it is
  // in commit too (a new reference, or null), and is told when the commit
  // ends.
  static Context *will_commit(Context *context);
  static void did_commit(Context *context, Context *host_context, bool notify);
  // Cuts every hosting link of a context that is being destroyed.
  static void destroy_layer_host(Context *context);

  Type type() const override { return kTypeLayerHost; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;
  void visit_subclass(LayerSubclassVisitor &visitor) override;

 private:
  explicit LayerHost(uint32_t id);
  ~LayerHost() override;
  // Whether `shown`, hosted inside `host`, would show itself: host is it,
  // or is shown by it through a chain of hosts. Under the lock.
  static bool would_loop(const Context *shown, const Context *host);

  uint32_t hosted_id_;
  Ref<Handle> handle_;
  Context *hosted_ = nullptr;  // the context shown
  Context *host_ = nullptr;    // the context whose tree holds the layer
};

}  // namespace LV::Render

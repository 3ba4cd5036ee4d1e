// The frame update's node of one render layer, as far as the render
// context and handles hold it: a count of its own and the cached link back
// to the layer's Handle. The frame update extends the record with the
// node's tree and transforms.
#pragma once

#include <atomic>
#include <cstdint>

namespace LV::Render {

class Handle;

class LayerNode {
 public:
  LayerNode() = default;
  LayerNode(const LayerNode &) = delete;
  LayerNode &operator=(const LayerNode &) = delete;
  virtual ~LayerNode() = default;

  void ref() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one deletes the node.
  void unref() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete_node(this);
  }
  static void delete_node(LayerNode *node) { delete node; }

  Handle *handle = nullptr;  // cached back link, cleared by the handle

 private:
  std::atomic<int32_t> count_{1};
};

}  // namespace LV::Render

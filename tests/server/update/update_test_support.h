// Helpers of the frame-update tests: a render context whose layers are
// committed by id as a client would, and frame updates over it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "helvin/LVRenderUpdate.h"
#include "platform/dizuzi/geometry.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "render/objects/vector.h"
#include "server/update/update.h"

namespace update_test {

using namespace LV::Render;

// The low eighteen bits set, passed by commit() for each layer it stores in the context.
constexpr uint32_t kAllGroups = 0x3FFFF;

// What commit() turns into a layer. The frame is an origin and a size, the sublayers are ids
// rather than pointers, and setup may be empty.
struct LayerPlan {
  DXRect frame = {{0, 0}, {0, 0}};
  uint32_t background = 0;
  std::vector<uint64_t> sublayers;
  std::function<void(Layer *)> setup;
};

struct Tree {
  Ref<Context> context = Ref<Context>::adopt(new Context);

  // Commits the layer under the id (a new version of it when it exists).
  void commit(uint64_t id, const LayerPlan &plan) {
    Ref<Layer> layer = Layer::new_layer();
    layer->change_flags(Layer::kFlagById, 0);
    layer->set_bounds(DXRectMake(0, 0, plan.frame.size.width, plan.frame.size.height));
    // The position is the middle of the frame, while the bounds start at zero: a frame at (10, 20)
    // of size 100 by 50 gives the position (60, 45). A setup that moves the anchor point must
    // allow for this.
    layer->set_position(DXPoint{plan.frame.origin.x + plan.frame.size.width / 2,
                                plan.frame.origin.y + plan.frame.size.height / 2});
    layer->set_background_color(plan.background);
    if (!plan.sublayers.empty()) {
      // The ids are handed over in place of pointers, one per array slot, which needs pointers as
      // wide as uint64_t.
      Ref<Array> ids = Array::new_array(uint32_t(plan.sublayers.size()),
                                        reinterpret_cast<const void *const *>(plan.sublayers.data()), false,
                                        Array::kFlagValues);
      layer->set_sublayers(ids.get());
    }
    // Runs after the plan's own values are set, so it can override them, and before the layer is
    // stored in the context.
    if (plan.setup) plan.setup(layer.get());
    context->will_commit();
    context->set_object(id, layer, kAllGroups);
    context->did_commit(true);
  }
  void set_root(uint64_t id) {
    context->will_commit();
    context->set_layer_id(id);
    context->did_commit(true);
  }
  Layer *layer(uint64_t id) { return static_cast<Layer *>(context->lookup_object(id, kTypeLayer)); }
  Handle *handle(uint64_t id) { return context->lookup_handle(id, false); }
};

// One frame of the context: begun, the context added, left open.
struct Frame {
  LVRenderUpdateRef ref;
  Frame(Context *context, double time = 0, DXRect bounds = DXRectMake(0, 0, 200, 200)) {
    ref = LVRenderUpdateBegin(nullptr, 0, time, nullptr, 0, &bounds);
    context->lock();
    LVRenderUpdateAddContext(ref, reinterpret_cast<LVRenderContextRef>(context));
    context->unlock();
  }
  ~Frame() { LVRenderUpdateFinish(ref); }
  Update *operator->() { return reinterpret_cast<Update *>(ref); }
  // One box around the update's whole shape, so separate dirty areas also cover the gap between
  // them.
  LV::Bounds dirty() {
    LV::Bounds b;
    reinterpret_cast<Update *>(ref)->shape->get_bounds(b);
    return b;
  }
  // The first node on the update's list, or null when adding the context made none.
  LayerNode *root() {
    Update *u = reinterpret_cast<Update *>(ref);
    return x_link_is_empty(&u->nodes) ? nullptr : LayerNode::from_link(u->nodes.next);
  }
};

inline std::vector<LayerNode *> children(LayerNode *node) {
  std::vector<LayerNode *> out;
  node->for_each_sublayer([&](LayerNode *n) { out.push_back(n); });
  return out;
}

// Reads sixteen numbers starting at m11, so the matrix fields must lie one after the other.
inline Ref<Vector> transform_vector(const LVTransform3D &t) { return Vector::new_vector(16, &t.m11); }

}  // namespace update_test

// The render pass: one prepared frame update composited into the
// destination.

#include <cstdlib>

#include "compositor/context/context.h"
#include "compositor/pass/prepare_layers.h"
#include "compositor/pass/prepared_layer.h"
#include "helvin/LVRenderUpdate.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/libsystem/log.h"
#include "server/update/update.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Runs one update from start to finish: it sets up the context's state, builds a root Gstate from
// the dirty shape, has the layers prepared and then drawn, restores the state and records the
// frame. The context holds the update and the root Gstate as plain pointers while it works, so
// both must outlive the call. Renders cannot nest: a second one begun before the first has cleared
// the update aborts the process.
[[noreturn]] void render_assertion(char const *what) {
  x_log("ogl-context: render: assertion failed: %s\n", what);
  std::abort();
}

// The area of the dirty shape within the update's bounds.
double dirty_area(LV::Render::Update const &u) {
  if (!u.shape) return 0;
  LV::Shape *inside = u.shape->intersect(u.bounds);
  if (!inside) return 0;
  double const a = double(inside->area());
  // The intersection is a new reference that this function must release.
  inside->unref();
  return a;
}

}  // namespace

// Pending and committed state are reset to the same values, so neither starts with leftovers of an
// earlier frame. The context keeps the address of g until end_rendering clears it.
void Context::begin_rendering(Gstate const &g) {
  vertex_transform_ = nullptr;
  *pending_ = ContextState{};
  *committed_ = ContextState{};
  pending_scissor_ = committed_scissor_ = LV::Bounds::null_;
  pending_scissor_enabled_ = committed_scissor_enabled_ = false;
  texture_units_ = get(kPropertyTextureUnits);
  init_state();
  mode_ = get(kPropertyQuads) ? kPrimitiveQuads : kPrimitiveTriangles;
  for (auto &scale : pending_->texcoord_scale) scale[0] = scale[1] = 1;
  pending_->blend = uint8_t(g.blend_function & 0xf);
  // A missing clip counts as not rectangular, which leaves both flags off.
  bool const one_rect = g.clip && g.clip->is_rect();
  render_flags_ &= uint8_t(~(kRenderClipOneRect | kRenderLoadScissor));
  if (one_rect) render_flags_ |= kRenderClipOneRect | kRenderLoadScissor;
  gstate_ = &g;
}

void Context::end_rendering(Gstate const &) {
  // Rendering may end with another surface bound, so the top one is bound again before the state
  // is restored.
  if (surface_top_ != surface_set_) {
    set_surface(surface_top_);
    surface_set_ = surface_top_;
  }
  restore_state();
  gstate_ = nullptr;
}

void Context::render(LV::Render::Update *u) {
  if (update_) render_assertion("_update == 0");
  update_ = u;
  uploaded_bytes_ = 0;
  uint32_t const saved_seed = update_seed_;
  update_seed_ = u->seed;
  // With no nodes, no dirty area or a failed update() nothing is drawn, yet the update is still
  // collected and the frame recorded.
  if (!x_link_is_empty(&u->nodes) && u->shape && !u->shape->is_empty() && update()) {
    set_feature_flags(own_feature_flags_);
    Gstate root;
    init_gstate(root, nullptr);
    root.clip = u->shape;
    root.transform = &LVTransform3DIdentity;
    // Lets the layer code add the identity's zero offsets instead of applying a full matrix.
    root.translation_only = true;
    root.blend_function = kBlendSourceOver;
    root.culling_allowed = true;
    FrameScope scope(*this, &root);
    get(kPropertyError);
    begin_rendering(root);
    Layer root_layer;
    if (Layer *list = prepare_layers(*this, root_layer, u->nodes, root))
      render_layers(*this, list, root);
    end_rendering(root);
  }
  collect(u);
  if (uint32_t const error = get(kPropertyError)) x_log("Lumavis: rendering error %x\n", error);
  if (update_ != u) render_assertion("_update == u");
  update_ = nullptr;
  update_seed_ = saved_seed;
  LVRecordFrame(u->time, dirty_area(*u), 0, double(uploaded_bytes_));
}

}  // namespace LV::OGL

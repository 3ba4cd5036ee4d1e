// Adding one render context to a frame update: the visible shape, both
// passes over its tree, and what the context gives the update (its root
// node, its opaque area, its dirty area).

#include <chrono>
#include <cmath>

#include "helvin/LVTransform3DFunctions.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "server/update/passes.h"
#include "server/update/update.h"
#include "toolkit/debug_flags.h"

namespace LV::Render {

void Update::add_context(Context *context) {
  Layer *root_layer = context->root_layer();
  if (heap && root_layer && !context->hosting_layer_host()) {
    GlobalState gs{this, seed, context, context};
    uint32_t frame_flags = 0;

    // Visible shape.
    Shape *visible = nullptr;
    Shape *previous = context->visible_shape();
    if (clip) {
      visible = clip->ref();
      if (!previous || !previous->equal(clip)) frame_flags |= kPassForce;
    } else if (previous && previous->equal(bounds)) {
      visible = previous->ref();
    } else {
      visible = Shape::new_shape(bounds);
      frame_flags |= kPassForce;
    }
    if (!visible) visible = Shape::empty();

    LayerShapes shapes;
    visible->get_bounds(shapes.clip_bounds);
    shapes.clip_shape = visible->ref();

    LocalState0 state0;
    state0.time = time;
    state0.next_time = INFINITY;

    LayerNode *root = context->root_node();
    if (!root) {
      root = LayerNode::new_node();
      context->set_root_node(root);
    }
    if (root) {
      root->parent = nullptr;
      root->flags = (root->flags & ~uint32_t(0x180)) | (context->context_flags() & 0x180) | LayerNode::kLayerProper;

      // Pass one.
      const bool measured = measure_pass_one.load(std::memory_order_relaxed);
      const auto started = measured ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
      prepare_layer0(gs, root, root_layer, state0, frame_flags);
      if (measured)
        pass_one_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      // Mirrored copies wrote to the handles of the layers they copy: what
      // was summed up of any child list is no longer trusted.
      if (gs.mirrors) note_handle_change();
      if (state0.flags_out & kPassLateImage) flags |= kFlagContentMissing;
      note_next_time(state0.next_time);

      // A root outside its timing's active period shows nothing; pass one
      // has already invalidated what it covered.
      Handle *handle = root_layer->handle();
      const bool inactive = handle && (handle->handle_flags() & kPassInactive);

      // Pass two.
      LocalState state;
      state.transform = LVTransform3DIdentity;
      uint32_t out = frame_flags;
      bool shown = false;
      if (!inactive) {
        prepare_layer(gs, state, root, frame_flags, shapes, &out);
        if (handle && (handle->handle_flags() & kPassInvalidatePending)) {
          context->invalidate_handle_area(handle);
          handle->clear_flags(kPassInvalidatePending);
        }
        // A root listed by another update still being drawn is not listed
        // twice.
        shown = root->layer != nullptr && !x_link_is_linked(&root->link);
        if (shown && handle && !handle->bounds().intersects(shapes.clip_bounds)) {
          shown = false;
          out &= ~kPassContentsFlagged;
        }
      }
      if (shown) {
        root->ref();
        x_link_insert_before(&nodes, &root->link);
      }
      if (out & kPassContentsFlagged) flags |= kFlagContentsFlagged;
      // Later contexts are culled by this one's opaque content unless
      // occlusion culling is turned off.
      if (shown && root->opaque_shape && !root->opaque_shape->is_empty() &&
          !(LVGetDebugFlags() & kLVDebugDisableOcclusionCulling)) {
        if (clip) {
          shape_subtract(&clip, root->opaque_shape);
        } else {
          clip = visible->subtract(root->opaque_shape);
        }
      }
    }
    context->set_visible_shape(visible);
    context->last_update_time = time;
  }
  // The context's dirty area joins the update's.
  if (const Shape *dirty = context->dirty_shape()) {
    invalidate(dirty);
  } else {
    invalidate(context->dirty_bounds());
  }
  context->reset_dirty_shape();
}

}  // namespace LV::Render

// The two preparation passes of a frame update over one context's tree,
// and the records they keep on the stack. Pass one (timing, animations,
// the node tree and frame transforms) and pass two (display areas, clips,
// opaque areas, culling, the dirty area, the depth order).
#pragma once

#include <cstdint>

#include "helvin/LVTransform3D.h"
#include "render/layers/layer_node.h"
#include "render/images/frame.h"
#include "toolkit/bounds.h"
#include "toolkit/link.h"
#include "toolkit/shape.h"

namespace LV::Render {

class Context;
class Layer;
class Timing;
class Update;

// Bits of the working flag words of both passes (kept in the handle flags
// from one update to the next).
enum : uint32_t {
  kPassInvalidateOld = 0x1,
  kPassInvalidateNew = 0x2,
  kPassInvalidatePending = 0x4,
  kPassRecompute = 0x78,
  kPassForce = 0x10,
  kPassTimeDependent = 0x3F80,
  kPassDerivedTime = 0x2000,
  kPassNoOpaque = 0x100000,
  kPassInactive = 0x40000,
  kPassContentsFlagged = 0x800000,
  kPassLateImage = 0x1000000,
};

// Layers nested deeper than this are not drawn: trees come from other
// processes, and both passes walk them recursively.
constexpr uint32_t kMaxTreeDepth = 256;
// Nodes one context may make in one update; mirrored copies are made
// fresh every update, and nested reflections double them at every level.
constexpr uint32_t kMaxNodesPerContext = 1u << 18;
// Opaque areas above this many words are given up.
constexpr int32_t kMaxOpaqueWords = 64;

struct GlobalState {
  Update *update;
  uint32_t seed;
  Context *context;
  Context *current_context;
  uint32_t depth = 0;
  uint32_t nodes = 0;
  bool depth_reported = false;
  bool nodes_reported = false;
  // Cached nodes found still listed under another parent (a layer shown
  // twice, a mask node a cut piece holds): a kept child list is then not
  // trusted for the rest of the walk.
  uint32_t foreign = 0;
  // Mirrored copies were made: they share the handles of the layers they
  // copy, so no child list is kept or summed up.
  bool mirrors = false;
};

struct TimingCell {
  Timing *timing;
  const TimingCell *next;
};

class ReplicatorLayer;

// The replicator instance being prepared: the record, the instance's
// index, transform (the instance transform applied index times) and
// colour, straight and packed premultiplied.
struct ReplicatorInstance {
  ReplicatorLayer *replicator = nullptr;
  int32_t index = 0;
  LVTransform3D transform;
  double color[4] = {1, 1, 1, 1};
  uint32_t packed = 0xFFFFFFFF;
};

struct LocalState0 {
  LayerNode *node = nullptr;
  double time = 0;
  double next_time = 0;
  float speed = 1;
  uint32_t flags_in = 0;
  uint32_t flags_out = 0;
  const TimingCell *timings = nullptr;
  Context *hosted_context = nullptr;
  // Inside mirrored copies and replicator instances nodes are made fresh
  // and never cached.
  uint32_t instance_depth = 0;
  // While such fresh children are made: the last frame's children that
  // nothing else holds, for them to take over (see layer_node).
  x_link *spare_nodes = nullptr;
  ReplicatorInstance *instance = nullptr;
  // Below a layer that a built-in transition made: the layers are copies
  // of states of their layers, drawn as they are.
  bool transition_copies = false;
  // Preparing the old state of a transition: no animations run on it.
  bool old_state = false;
  // Reflection: 1 a reflection filter is active, 2 the mirrored copies
  // are being prepared, 4 the copies are cut by the reflection plane.
  uint8_t reflection_flags = 0;
  double reflection_position = 0;
  uint32_t reflection_color = 0xFFFFFFFF;
  float reflection_plane[4] = {0, 0, 0, 0};
};

void prepare_layer0(GlobalState &gs, LayerNode *node, Layer *layer, LocalState0 &ps, uint32_t flags);
// Contents that change by themselves (image providers fading tiles in,
// image queues): their step of pass one (pass_one_sources.cpp).
void prepare_contents_sources(GlobalState &gs, LocalState0 &cs, Layer *layer);
// The frame facts image sources read, from the update.
FrameInfo frame_of(Update *update);

// Kept child lists (kept_children.cpp).
// Pass one of a node in its full path: when the child list of the last
// update still stands and its clean children would take the cached path,
// prepares only the other children and adds what the clean ones give;
// false (nothing done) when the list has to be rebuilt.
bool keep_sublayers0(GlobalState &gs, LocalState0 &cs, Layer *layer, Handle *handle);
// Whether the layer's cached node sits in a child list kept in this update
// whose clean children were not walked: it counts as reached.
bool reached_in_kept_list(const GlobalState &gs, const Handle *handle, const LayerNode *node);
void update_frame_transform(LayerNode *node);

// Pass two.
// A deferred operation on the display bounds of the layers below the one
// that made it, applied in list order from the head.
struct BoundsOp {
  enum Kind : uint8_t { kShadow, kTransform, kFlatten, kFilter };
  BoundsOp *next = nullptr;
  Kind kind = kFlatten;
  const struct LocalState *owner = nullptr;
  // Shadow: radius, offset, the layer's transform and its inverse.
  double radius = 0;
  double dx = 0, dy = 0;
  LVTransform3D transform;
  LVTransform3D inverse;
  bool invertible = false;
  // Transform: a layer's own perspective transform (`transform`) and
  // then its parent's accumulated one (`second`), mapped one after the
  // other. A perspective transform inside another cannot be multiplied
  // into one without losing the depth the inner one projects from, so
  // each maps the enclosing rectangle of what the one before gave.
  LVTransform3D second;
  // Filter: the filter whose domain grows the bounds (null for one that
  // keeps every domain), with transform and inverse as for a shadow. Not
  // referenced on the stack, where the layer holds it while the operation
  // lives; a background filter's operation lives on the heap past its
  // layer's preparation and holds a reference.
  const class Filter *filter = nullptr;
  bool on_heap = false;
};

struct LocalState {
  BoundsOp *ops = nullptr;
  LVTransform3D transform;  // layer to display
  LayerNode *node = nullptr;
  Layer *layer = nullptr;
  float opacity = 1;
  uint32_t flags_in = 0;
  uint32_t flags_out = 0;
  Bounds interior;
  // 2: a sublayer composites with a blend other than source-over or reads
  // what lies behind it; 4: interior valid.
  uint8_t flags = 0;
};

struct LayerShapes {
  Bounds bounds;
  Shape *opaque = nullptr;  // null: not tracked
  Bounds clip_bounds = Bounds::infinity_;
  Shape *clip_shape = nullptr;
  ~LayerShapes() {
    if (opaque) opaque->unref();
    if (clip_shape) clip_shape->unref();
  }
};

bool prepare_layer(GlobalState &gs, LocalState &ps, LayerNode *node, uint32_t flags, LayerShapes &psh,
                   uint32_t *parent_out);

// Pass two of the children of a node whose first pass kept its list: the
// other children prepared, the clean ones added from the summary, the
// depth order checked; false (nothing done) when every child must be
// walked.
bool prepare_kept_sublayers(GlobalState &gs, LocalState &s, LayerShapes &sh);
// The depth sort of a kept list's node: when every child lies flat at
// depth 0 the order stands without reading the clean children.
void depth_sort_kept(LayerNode *node);
// After pass two walked every child of an intact list: sums up the clean
// children for the next update (or forgets the list).
void sum_up_children(const GlobalState &gs, LayerNode *node);
// Whether a sublayer composites with a blend other than source-over or
// filters what lies behind it.
bool reads_background(const Layer *layer);

// Whether every entry of the transform, or every coordinate of the
// rectangle, is a finite number.
bool transform_is_finite(const LVTransform3D &t);
bool rect_is_finite(const DXRect &r);

}  // namespace LV::Render

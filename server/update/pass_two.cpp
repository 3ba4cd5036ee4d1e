// Pass two of a frame update: composes every node's transform into
// display coordinates, computes the display area the layer and its subtree
// can touch (grown by shadows), its clip and its opaque area, culls what
// cannot be seen, records the area in the layer's handle, and adds what
// changed to the context's dirty area. Sublayers are depth-sorted at the
// end of their parent.
//
// Layers whose handle reports nothing to recompute reuse the display area
// and opaque area of the last update.

#include <cmath>
#include <cstring>
#include <memory>

#include "helvin/LVAtom.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/interpolator.h"
#include "render/animation/transition.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/images/image_texture.h"
#include "platform/dizuzi/geometry.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "render/layers/shadow_reach.h"
#include "server/update/depth_sort.h"
#include "server/update/passes.h"
#include "server/update/update.h"
#include "toolkit/transform3d.h"

namespace LV::Render {
namespace {

DXRect map_rect(const DXRect &r, const LVTransform3D &t) {
  DXRect out = r;
  LV_DXRectApplyTransform_(&out, &t);
  return out;
}

DXRect unmap_rect(const DXRect &r, const BoundsOp &op) {
  DXRect out = r;
  if (op.invertible) LV_DXRectUnapplyInverseTransform_(&out, &op.inverse);
  return out;
}

// The shadow's growth of display bounds: the bounds mapped back into the
// layer, a copy outset by the radius and moved by the offset, the union
// mapped forward again.
Bounds grow_by_shadow(const BoundsOp &op, const Bounds &b) {
  if (b.is_empty() || b.width == INT32_MAX || b.height == INT32_MAX) return b;
  DXRect r;
  b.get_rect(r);
  r = unmap_rect(r, op);
  DXRect copy = DXRectOffset(DXRectInset(r, -op.radius, -op.radius), op.dx, op.dy);
  DXRect both = map_rect(DXRectUnion(r, copy), op.transform);
  return rect_is_finite(both) ? Bounds(both) : b;
}

// A rectangle mapped by a transform operation: by the layer's own
// transform, then by its parent's, the enclosing rectangle of each result
// mapped on. What leaves the finite numbers covers nothing.
Bounds map_by_transforms(const BoundsOp &op, const Bounds &b) {
  if (b.is_empty() || b.width == INT32_MAX || b.height == INT32_MAX) return b;
  DXRect r;
  b.get_rect(r);
  r = map_rect(map_rect(r, op.transform), op.second);
  return rect_is_finite(r) ? Bounds(r) : Bounds::null_;
}

// A filter's growth of display bounds: mapped back into the filter's
// layer, through the filter's domain, and forward again; infinite bounds
// pass unmapped.
Bounds grow_by_filter(const BoundsOp &op, const Bounds &b) {
  if (b.is_empty()) return b;
  DXRect r;
  b.get_rect(r);
  const bool infinite = DXRectIsInfinite(r);
  if (!infinite) r = unmap_rect(r, op);
  op.filter->apply_dod(op.owner ? op.owner->layer : nullptr, &r);
  if (DXRectIsInfinite(r)) return Bounds::infinity_;
  if (DXRectIsNull(r)) return Bounds::null_;
  if (!infinite) r = map_rect(r, op.transform);
  return rect_is_finite(r) ? Bounds(r) : Bounds::infinity_;
}

void apply_transform(const BoundsOp &op, LayerShapes &sh) {
  sh.bounds = map_by_transforms(op, sh.bounds);
  if (sh.clip_shape) {
    sh.clip_bounds = map_by_transforms(op, sh.clip_bounds);
    sh.clip_shape->unref();
    sh.clip_shape = Shape::empty();
  }
  if (sh.opaque && !sh.opaque->is_empty()) {
    sh.opaque->unref();
    sh.opaque = Shape::empty();
  }
}

void apply_op(const LocalState &s, const BoundsOp &op, LayerShapes &sh) {
  switch (op.kind) {
    case BoundsOp::kShadow:
      sh.bounds = grow_by_shadow(op, sh.bounds);
      if (op.owner != &s && !sh.clip_bounds.is_empty()) sh.clip_bounds = grow_by_shadow(op, sh.clip_bounds);
      break;
    case BoundsOp::kTransform:
      apply_transform(op, sh);
      break;
    case BoundsOp::kFilter:
      if (op.filter) {
        sh.bounds = grow_by_filter(op, sh.bounds);
        if (op.owner != &s) sh.clip_bounds = grow_by_filter(op, sh.clip_bounds);
      }
      if (sh.opaque && !sh.opaque->is_empty()) {
        sh.opaque->unref();
        sh.opaque = Shape::empty();
      }
      break;
    case BoundsOp::kFlatten:
      break;
  }
}

bool enabled(const Filter *f);

// The filter operations of one layer, kept on the stack of its preparation
// (on the heap past a few).
class FilterOps {
 public:
  void add(LocalState &s, const Array *filters) {
    if (!filters || filters->holds_values()) return;
    uint32_t n = 0;
    for (uint32_t i = 0; i < filters->count(); ++i)
      if (counts(filters->object_at(i))) ++n;
    if (n == 0) return;
    BoundsOp *ops = inline_;
    if (n > kInline) {
      heap_.reset(new BoundsOp[n]);
      ops = heap_.get();
    }
    LVTransform3D inverse;
    const bool invertible = LVTransform3DInvert_(&inverse, &s.transform);
    uint32_t k = 0;
    for (uint32_t i = filters->count(); i-- > 0;) {
      const Object *o = filters->object_at(i);
      if (!counts(o)) continue;
      BoundsOp &op = ops[k++];
      op.kind = BoundsOp::kFilter;
      op.owner = &s;
      op.filter = static_cast<const Filter *>(o);
      op.transform = s.transform;
      op.inverse = inverse;
      op.invertible = invertible;
      op.next = s.ops;
      s.ops = &op;
    }
  }

 private:
  static bool counts(const Object *o) {
    if (!o || o->type() != kTypeFilter) return false;
    const auto *f = static_cast<const Filter *>(o);
    if (!enabled(f) || f->identity_dod()) return false;
    const char *type = LVAtomGetCString(f->filter_type());
    return !(type && std::strcmp(type, "reflection") == 0);
  }
  static constexpr uint32_t kInline = 4;
  BoundsOp inline_[kInline];
  std::unique_ptr<BoundsOp[]> heap_;
};

// Whether the layer's coordinates reach the display only through a
// transform operation (its own or an ancestor's).
bool under_transform_op(const BoundsOp *op) {
  for (; op; op = op->next)
    if (op->kind == BoundsOp::kTransform) return true;
  return false;
}

bool rect_is_integral(const DXRect &r) {
  return r.origin.x == std::floor(r.origin.x) && r.origin.y == std::floor(r.origin.y) &&
         r.size.width == std::floor(r.size.width) && r.size.height == std::floor(r.size.height);
}

// The contents' display area, and its opaque part for an opaque image
// under a rectilinear transform.
void prepare_layer_contents(LocalState &s, Object *contents, LayerShapes &sh) {
  if (contents->type() == kTypeInterpolator) {
    // Both sides of a cross-fade: their areas united, opaque where both are.
    auto *in = static_cast<Interpolator *>(contents);
    if (!in->from() || !in->to()) return;
    LayerShapes a, b;
    if (sh.opaque) {
      a.opaque = Shape::new_shape(Bounds());
      b.opaque = Shape::new_shape(Bounds());
    }
    prepare_layer_contents(s, in->from(), a);
    prepare_layer_contents(s, in->to(), b);
    sh.bounds.Union(a.bounds);
    sh.bounds.Union(b.bounds);
    if (sh.opaque && a.opaque && b.opaque) {
      shape_intersect(&a.opaque, b.opaque);
      if (a.opaque) shape_union(&sh.opaque, a.opaque);
    }
    return;
  }
  Texture *texture = contents->texture_cast();
  if (!texture) return;
  const Layer *layer = s.layer;
  DXRect rect = layer->bounds();
  LVTransform3D full = s.transform;
  if (layer->ext() && (layer->contents_gravity() != kGravityResize || layer->contents_transform())) {
    DXSize size = {double(texture->width()), double(texture->height())};
    if (const Vector *cr = layer->contents_rect(); cr && cr->count() >= 4) {
      size.width *= cr->values()[2];
      size.height *= cr->values()[3];
    }
    DXAffineTransform placement;
    layer->layer_contents_transform(size, &placement);
    LVTransform3D p;
    LVTransform3DMakeAffineTransform_(&p, &placement);
    LVTransform3DConcat_(&full, &p, &s.transform);
    rect = DXRectMake(0, 0, size.width, size.height);
  }
  const DXRect mapped = map_rect(rect, full);
  if (!rect_is_finite(mapped)) return;
  sh.bounds.Union(Bounds(mapped));
  if (sh.opaque && (texture->flags() & Texture::kFlagOpaque) && LVTransform3DIsRectilinear(&full)) {
    Bounds inside;
    inside.set_interior(mapped);
    if (!inside.is_empty()) shape_union(&sh.opaque, inside);
  }
}

bool enabled(const Filter *f) { return f && (f->flags() & Filter::kFlagEnabled); }

bool has_background_filters(const Layer *layer);

bool is_source_over(const Filter *f) {
  const char *type = LVAtomGetCString(f->filter_type());
  return type && std::strcmp(type, "sourceOver") == 0;
}

bool has_depth(const Layer *layer) {
  LayerSubclass *kind = layer->subclass_record();
  return kind && kind->has_depth();
}

// A filter of what lies behind a layer: an operation at the head of the
// parent's list, so that the siblings behind the layer (prepared after it,
// front-most first) grow by what the filter reaches. It outlives the
// layer's preparation: the parent frees it after its sublayer loop.
void add_heap_filter_op(LocalState &ps, const Filter *f) {
  auto *op = new BoundsOp;
  op->kind = BoundsOp::kFilter;
  op->on_heap = true;
  op->owner = &ps;
  if (!f->identity_dod()) {
    const_cast<Filter *>(f)->ref();
    op->filter = f;
    op->transform = ps.transform;
    op->invertible = LVTransform3DInvert_(&op->inverse, &ps.transform);
  }
  op->next = ps.ops;
  ps.ops = op;
}

// Frees the heap operations of the list from its head up to (not
// including) the operation end.
void free_heap_ops(BoundsOp *head, const BoundsOp *end) {
  while (head && head != end) {
    BoundsOp *next = head->next;
    if (head->on_heap) {
      if (head->filter) const_cast<Filter *>(head->filter)->unref();
      delete head;
    }
    head = next;
  }
}

// What a layer that reads what lies behind it tells its parent's state:
// value 2 when it composites with a blend other than source-over or reads
// the background (the parent's sublayers need a group of their own), and
// value 1 as well for background filters, which reach beyond the layer:
// the siblings behind it wait with their invalidations until their bounds
// have grown by the filters' reach. With shapes,
// a compositing filter that does not keep opacity ends the tracking of
// the opaque area. The layer's enabled background filters become heap
// operations of the parent; true when there were any.
bool add_background_filters(LocalState &ps, const Layer *layer, LayerShapes *sh) {
  if (!ps.layer || !layer->ext()) return false;
  const Filter *compositing = layer->compositing_filter();
  if (enabled(compositing)) {
    // A compositing result depends only on what lies under the layer, and
    // a change there dirties that area anyway: invalidations behind the
    // layer need not wait (value 1 is the background filters').
    if (!is_source_over(compositing)) ps.flags |= 2;
    if (sh && sh->opaque && !compositing->compositing_preserves_opacity()) {
      sh->opaque->unref();
      sh->opaque = nullptr;
    }
  }
  if (has_depth(layer)) return false;
  const Array *filters = layer->background_filters();
  if (!filters || filters->holds_values()) return false;
  bool added = false;
  for (uint32_t i = filters->count(); i-- > 0;) {
    const Object *o = filters->object_at(i);
    if (!o || o->type() != kTypeFilter || !enabled(static_cast<const Filter *>(o))) continue;
    add_heap_filter_op(ps, static_cast<const Filter *>(o));
    added = true;
  }
  if (added) ps.flags |= 3;
  return added;
}


bool has_background_filters(const Layer *layer) {
  const Array *filters = layer->background_filters();
  if (!filters || filters->holds_values()) return false;
  for (uint32_t i = 0; i < filters->count(); ++i)
    if (const Object *f = filters->object_at(i); f && f->type() == kTypeFilter && enabled(static_cast<const Filter *>(f)))
      return true;
  return false;
}

}  // namespace

bool reads_background(const Layer *layer) {
  if (!layer->ext()) return false;
  if (enabled(layer->compositing_filter()) && !is_source_over(layer->compositing_filter())) return true;
  return has_background_filters(layer);
}

namespace {

// After a sublayer loop in which a sublayer read beyond what lies right
// under it: the invalidations that waited for the sublayers' bounds to
// be grown by the background filters in front of them are made. The
// readers' own display bounds are not grown by what lies behind them:
// they are the area the compositor draws them within, and a reader
// already redraws where a change behind it lands, since that change's
// area has grown by the reader's filters.
void make_pending_invalidations(GlobalState &gs, LayerNode *node) {
  node->for_each_sublayer([&](LayerNode *sub) {
    Handle *handle = sub->layer ? sub->layer->handle() : nullptr;
    if (handle && (handle->handle_flags() & kPassInvalidatePending)) {
      gs.context->invalidate_handle_area(handle);
      handle->clear_flags(kPassInvalidatePending);
    }
  });
}

}  // namespace

bool transform_is_finite(const LVTransform3D &t) {
  const double *m = &t.m11;
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

bool rect_is_finite(const DXRect &r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

bool prepare_layer(GlobalState &gs, LocalState &ps, LayerNode *node, uint32_t flags_arg, LayerShapes &psh,
                   uint32_t *parent_out) {
  if (!node || !node->layer) return false;
  Layer *layer = node->layer;
  Handle *handle = layer->handle();
  uint32_t flags = flags_arg;
  if (!handle) {
    flags |= kPassRecompute;
  } else {
    flags |= handle->update_seed() == gs.seed ? handle->previous_flags() : handle->handle_flags();
  }

  // Cached path.
  if (!(flags & kPassRecompute)) {
    add_background_filters(ps, layer, nullptr);
    psh.bounds.Union(handle->bounds());
    if (psh.opaque && node->opaque_shape) shape_union(&psh.opaque, node->opaque_shape);
    if ((flags & kPassInvalidateNew) && handle->layer() == layer) {
      handle->clear_flags(kPassInvalidateNew);
      // Behind a sibling that reads its background, the area waits until
      // the sublayer loop has grown that sibling's bounds.
      if (!(ps.flags_in & kPassInvalidateNew)) {
        if (ps.flags & 1)
          handle->add_flags(kPassInvalidatePending);
        else
          gs.context->invalidate_handle_area(handle);
      }
    }
    if (flags & 0x7B) flags |= 0x40;
    depth_sort_sublayers(node);
    if (parent_out) *parent_out |= flags & 0x802040;
    return false;
  }

  // Full path.
  LocalState s;
  s.node = node;
  s.layer = layer;
  s.flags_in = flags;
  gs.context->last_update_seed = gs.seed;
  if (handle) handle->update(gs.seed);
  node->set_sublayers_opaque(nullptr);
  node->set_opaque_shape(nullptr);
  s.ops = ps.ops;

  // Transform into display coordinates.
  LVTransform3D own;
  if (node->frame_transform) {
    own = *node->frame_transform;
  } else {
    LVTransform3DMakeTranslation_(&own, node->frame_offset[0], node->frame_offset[1], node->frame_offset[2]);
  }
  // A perspective transform under a parent whose accumulated transform is
  // a perspective one too is not multiplied into it: a transform
  // operation at the head of the bounds operations maps what the layer
  // and its sublayers cover, in the layer's own coordinates, by the one
  // and then the other.
  const bool own_affine = LVTransform3DIsAffine_(&own);
  const bool parent_affine = LVTransform3DIsAffine_(&ps.transform);
  BoundsOp transform_op;
  if (own_affine || parent_affine) {
    LVTransform3DConcat_(&s.transform, &own, &ps.transform);
  } else {
    transform_op.kind = BoundsOp::kTransform;
    transform_op.owner = &s;
    transform_op.transform = own;
    transform_op.second = ps.transform;
    transform_op.next = s.ops;
    s.ops = &transform_op;
    s.transform = LVTransform3DIdentity;
  }
  const bool nested = s.ops == &transform_op;
  const DXRect R = layer->bounds();
  // Geometry from another process that is not made of finite numbers
  // covers nothing.
  const bool finite = transform_is_finite(s.transform) && rect_is_finite(R) &&
                      (!nested || (transform_is_finite(own) && transform_is_finite(ps.transform)));
  const bool rectilinear = LVTransform3DIsRectilinear(&s.transform);
  // An interior is an area of display pixels: under a transform operation
  // the layer's coordinates are not yet those of the display.
  const bool display_coordinates = !under_transform_op(s.ops);
  bool faces_away = false;
  if (finite && !(own_affine && parent_affine) && !layer->double_sided()) {
    LVTransform3D inverse;
    if (LVTransform3DInvert_(&inverse, nested ? &own : &s.transform) && inverse.m33 < 0) faces_away = true;
  }

  // Opacity.
  s.opacity = node->opacity * ps.opacity;
  if ((node->color & 0xFF) != 0xFF) s.opacity *= float(node->color & 0xFF) / 255.0f;

  LayerShapes sh;
  if (!(flags & kPassNoOpaque) && s.opacity == 1 && !node->clip_planes) sh.opaque = Shape::empty();

  // Background and border.
  const uint32_t background = layer->background_color();
  bool draws = background != 0 || layer->background_pattern();
  bool opaque = !layer->background_pattern() && (background & 0xFF) == 0xFF;
  if (layer->border_width() > 0 && layer->border_color() != 0) draws = true, opaque = false;
  // Bounds of no size (negative, zero or not a number) give the layer
  // nothing of its own to draw, and a clip to them leaves nothing.
  const bool sized = R.size.width > 0 && R.size.height > 0;
  if (finite && sized && draws) {
    sh.bounds = Bounds(map_rect(R, s.transform));
    if (opaque && sh.opaque && rectilinear) {
      const double r = layer->corner_radius();
      const DXRect inner = r > 0 ? map_rect(DXRectInset(R, r, r), s.transform) : map_rect(R, s.transform);
      Bounds inside;
      inside.set_interior(inner);
      if (!inside.is_empty()) shape_union(&sh.opaque, inside);
    }
  }
  // Contents.
  if (finite && sized && layer->contents()) prepare_layer_contents(s, layer->contents(), sh);
  // What the layer's kind draws: a gradient fills the bounds, others (shapes)
  // report their own extent.
  if (finite && !draws) {
    if (LayerSubclass *kind = layer->subclass_record()) {
      DXRect k;
      if (kind->type() == kTypeGradient && sized)
        sh.bounds.Union(Bounds(map_rect(R, s.transform)));
      else if (kind->get_bounds(&k) && k.size.width > 0 && k.size.height > 0)
        sh.bounds.Union(Bounds(map_rect(k, s.transform)));
    }
  }

  // Clipping.
  s.flags &= ~4;
  bool clip_made = false, rect_clip = true;
  if (finite && layer->masks_to_bounds()) {
    const DXRect r = map_rect(R, s.transform);
    const double radius = layer->corner_radius();
    if (!sized) {
      sh.clip_bounds = Bounds::null_;
      sh.clip_shape = Shape::empty();
      clip_made = true;
    } else if (radius > 0) {
      rect_clip = false;
      sh.clip_bounds = Bounds(r);
      if (rectilinear && display_coordinates) {
        const int32_t in = int32_t(std::ceil(radius)) + 1;
        s.interior = Bounds(r);
        s.interior.inset(in, in);
        s.flags |= 4;
      }
    } else if (rectilinear && rect_is_integral(r)) {
      sh.clip_bounds = s.interior = Bounds(r);
      if (display_coordinates) s.flags |= 4;
      sh.clip_shape = Shape::new_shape(sh.clip_bounds);
      clip_made = true;
    } else if (rectilinear) {
      s.interior.set_interior(r);
      if (display_coordinates) s.flags |= 4;
      sh.clip_bounds = Bounds(r);
      rect_clip = false;
      sh.clip_shape = Shape::new_shape(s.interior);
      clip_made = true;
    } else {
      sh.clip_bounds = Bounds(r);
      rect_clip = false;
    }
    if (sh.clip_shape == nullptr && clip_made) sh.clip_shape = Shape::empty();
  }
  if (node->mask) {
    LayerShapes msh;
    msh.clip_bounds = psh.clip_bounds;
    msh.clip_shape = psh.clip_shape ? psh.clip_shape->ref() : nullptr;
    if (prepare_layer(gs, s, node->mask, s.flags_in & kPassForce, msh, &s.flags_out)) s.flags_in |= kPassForce;
    node->mask->parent = node;
    if (!sh.clip_bounds.intersect(msh.bounds)) sh.clip_bounds = Bounds::null_;
    if (sh.clip_shape) sh.clip_shape->unref();
    sh.clip_shape = nullptr;
    clip_made = false;
    s.flags &= ~4;
    rect_clip = false;
  }
  if ((node->mask || layer->masks_to_bounds()) && !clip_made) {
    if (sh.clip_bounds.width > 0) sh.clip_shape = rect_clip ? Shape::new_shape(sh.clip_bounds) : Shape::empty();
  }

  // Culling, first test. A layer that filters what lies behind it is
  // kept even when it draws nothing itself.
  const bool background_filters = layer->ext() && has_background_filters(layer);
  const bool reads_background = background_filters || enabled(layer->compositing_filter());
  // A hidden layer in a transition still shows the transition.
  bool culled = !finite || faces_away ||
                ((layer->hidden() || s.opacity <= 0) && !reads_background && !node->transition);
  if (culled) {
    sh.clip_bounds = Bounds::null_;
    if (sh.clip_shape) sh.clip_shape->unref();
    sh.clip_shape = Shape::empty();
  }

  // This layer's operations, in front of its ancestors'.
  BoundsOp shadow;
  if (!culled && layer->shadow_color() != 0 && layer->shadow_opacity() != 0) {
    shadow.kind = BoundsOp::kShadow;
    shadow.owner = &s;
    // A radius that is not a finite number draws no shadow, so it
    // grows nothing.
    shadow.radius = std::isfinite(layer->shadow_radius()) ? layer->shadow_radius() * kShadowReach : 0;
    shadow.dx = layer->shadow_offset().width;
    shadow.dy = layer->shadow_offset().height;
    shadow.transform = s.transform;
    shadow.invertible = LVTransform3DInvert_(&shadow.inverse, &s.transform);
    shadow.next = s.ops;
    s.ops = &shadow;
  }
  // Then the layer's own filters, in front of the shadow, in array order
  // from the head; filters that leave every domain as it is need none.
  FilterOps filter_ops;
  if (!culled) filter_ops.add(s, layer->filters());
  for (const BoundsOp *op = s.ops; op; op = op->next) apply_op(s, *op, sh);

  // The parent's clip.
  if (!sh.clip_shape) {
    sh.clip_bounds = psh.clip_bounds;
    sh.clip_shape = psh.clip_shape ? psh.clip_shape->ref() : nullptr;
  } else {
    if (!sh.clip_bounds.intersect(psh.clip_bounds)) sh.clip_bounds = Bounds::null_;
    if (psh.clip_shape) shape_intersect(&sh.clip_shape, psh.clip_shape);
  }
  BoundsOp flatten;
  if (!s.ops || s.ops->kind != BoundsOp::kFlatten) {
    flatten.next = s.ops;
    s.ops = &flatten;
  }

  // Sublayers.
  if (node->has_sublayers()) {
    BoundsOp *const own_ops = s.ops;
    Shape *own_opaque = nullptr;
    if (sh.opaque && !(flags & kPassNoOpaque)) {
      own_opaque = sh.opaque;
      sh.opaque = Shape::empty();
    }
    ++gs.depth;
    // A list kept from the last update walks only its children that are
    // not clean; otherwise every child.
    const bool kept = prepare_kept_sublayers(gs, s, sh);
    bool lost = false;
    if (!kept) {
      node->for_each_sublayer([&](LayerNode *sub) {
        if (gs.depth >= kMaxTreeDepth) {
          sub->parent = nullptr;
        } else {
          prepare_layer(gs, s, sub, s.flags_in & kPassForce, sh, &s.flags_out);
        }
        if (!sub->parent) {
          x_link_remove(&sub->link);
          sub->unref();
          lost = true;
        }
        if (sh.opaque && sh.opaque->size() > kMaxOpaqueWords) {
          sh.opaque->unref();
          sh.opaque = Shape::empty();
          s.flags_in |= kPassNoOpaque;
          s.flags_out |= kPassNoOpaque;
        }
      });
    }
    --gs.depth;
    // The background filters' operations the sublayers added end here.
    free_heap_ops(s.ops, own_ops);
    s.ops = own_ops;
    if (own_opaque) {
      if (sh.opaque) {
        node->set_sublayers_opaque(sh.opaque->ref());
        shape_union(&own_opaque, sh.opaque);
        sh.opaque->unref();
      }
      sh.opaque = own_opaque;
    }
    if (s.flags & 1) make_pending_invalidations(gs, node);
    if (kept) {
      depth_sort_kept(node);
    } else {
      depth_sort_sublayers(node);
      if (lost) {
        node->drop_kept();
      } else {
        sum_up_children(gs, node);
      }
    }
  }
  if ((s.flags & 4) && !s.interior.contains(sh.bounds)) s.flags &= ~4;

  // Transition: the node of the old state, under the layer's parent. A
  // transition without callbacks covers both states; one with callbacks
  // may draw anywhere within the parent's clip.
  if (node->transition && node->transition->type() == kTypeTransition && node->transition_node) {
    LayerShapes tsh;
    tsh.clip_bounds = psh.clip_bounds;
    tsh.clip_shape = psh.clip_shape ? psh.clip_shape->ref() : nullptr;
    LayerNode *old_node = node->transition_node;
    prepare_layer(gs, ps, old_node, 0, tsh, &s.flags_in);
    old_node->parent = ps.node;
    if (!static_cast<Transition *>(node->transition)->callbacks()) {
      sh.bounds.Union(tsh.bounds);
    } else {
      sh.bounds = psh.clip_bounds;
    }
    if (sh.opaque) {
      sh.opaque->unref();
      sh.opaque = Shape::empty();
    }
  }

  // The layer's background filters, on its parent's list.
  const bool background_ops = add_background_filters(ps, layer, &sh);

  // Culling, second test.
  if (!culled && !background_ops && (sh.bounds.is_empty() || !sh.bounds.intersects(sh.clip_bounds)))
    culled = true;
  if (culled) {
    node->parent = nullptr;
    s.flags_out &= ~kPassContentsFlagged;
  }
  const bool visible = !culled;

  // Handle and dirty area.
  if (handle && visible) {
    Bounds b = handle->bounds();
    b.Union(sh.bounds);
    handle->set_bounds(b);
  }
  if (!handle || handle->layer() != layer) {
    if (visible) {
      Bounds d = sh.bounds;
      if (d.intersect(sh.clip_bounds)) gs.context->invalidate(d);
    }
    s.flags_out |= 0x7B;
  } else {
    if (s.flags_in & kPassInvalidateNew) {
      handle->clear_flags(kPassInvalidateNew);
      if (visible && !(ps.flags_in & kPassInvalidateNew)) {
        if (ps.flags & 1)
          handle->add_flags(kPassInvalidatePending);
        else
          gs.context->invalidate_handle_area(handle);
      }
    }
    if (s.flags_in & 0x300) s.flags_out |= 0xB;
    if (s.flags_in & 0x100) s.flags_out |= kPassForce;
    if (culled) s.flags_out &= ~uint32_t(0x200);
  }
  if (visible) {
    psh.bounds.Union(sh.bounds);
    if (sh.opaque) {
      if (sh.clip_shape) shape_intersect(&sh.opaque, sh.clip_shape);
      if (psh.opaque) shape_union(&psh.opaque, sh.opaque);
      if (!(s.flags_in & kPassNoOpaque)) node->set_opaque_shape(sh.opaque->ref());
    }
  }
  // What the compositor reads of this pass: whether the sublayers need a
  // group, whether the clip to the bounds can be skipped.
  const uint16_t group = (s.flags & 2) ? Layer::kFlagSublayersNeedGroup : 0;
  const uint16_t inside = (s.flags & 4) ? Layer::kFlagInsideInterior : 0;
  layer->change_flags(uint16_t(group | inside),
                      uint16_t((Layer::kFlagSublayersNeedGroup | Layer::kFlagInsideInterior) & ~(group | inside)));

  if (s.flags_out && handle) {
    handle->add_flags(s.flags_out | ((s.flags_out & 0x7B) ? 0x40 : 0));
    if (parent_out) *parent_out |= s.flags_out & 0x802040;
  }
  return true;
}

}  // namespace LV::Render

// Classifying a prepared layer and building its node chain.

#include <bit>
#include <cmath>
#include <new>

#include "compositor/context/context.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/prepare/layer_image.h"
#include "compositor/prepare/prepare_kinds.h"
#include "compositor/primitives/rect_transforms.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "toolkit/transform3d.h"

namespace LV::OGL {

namespace {

// Classifies one prepared layer and stacks the nodes that draw it. prepare_layer_image gathers
// flags, settles the transform, then adds filter, shadow and group nodes, each taking the previous
// head as its input, so that l->head ends as the outermost node. cur follows the state that
// carries the layer's colour as take_colour moves it outward, and is returned once opacity, tint
// and depth cues are folded in. Later sections test flags set by earlier ones, so their order
// matters.
constexpr uint32_t kPartBits = 0x3fe0;  // 0x20 .. 0x2000

// Node states hold a pointer to their transform, so a matrix built in a local is copied to the
// context's heap to outlast the call. Null without a heap or when the allocation fails.
LVTransform3D *arena_transform(Context &c, LVTransform3D const &t) {
  void *p = c.heap_ ? x_heap_malloc(c.heap_, sizeof(LVTransform3D)) : nullptr;
  return p ? new (p) LVTransform3D(t) : nullptr;
}

bool enabled(LV::Render::Filter const *f) {
  return f && (f->flags() & LV::Render::Filter::kFlagEnabled);
}

// An array that holds plain values has no filter objects to ask, so it counts as having none
// enabled.
bool has_enabled(LV::Render::Array const *filters) {
  if (!filters || filters->holds_values()) return false;
  for (uint32_t i = 0; i < filters->count(); i++)
    if (enabled(LV::Render::TypedArray<LV::Render::Filter>::at(filters, i))) return true;
  return false;
}

// Makes node the head: it takes the current head as input 0.
template <class T, class... Args>
T *push(Context &c, Layer *l, Args &&...args) {
  // When no node can be made the head stays as it was, so the chain is still whole and merely
  // lacks this step.
  T *n = new (c) T(c, l, l->head, static_cast<Args &&>(args)...);
  if (n) l->head = n;
  return n;
}

// The new head takes over cur's colour and colour gradient.
void take_colour(Gstate &to, Gstate &from) {
  to.color = from.color;
  to.color_gradient = from.color_gradient;
  // White multiplies to no change. Without the reset the colour would be applied twice, once
  // inside the new head and once on it.
  from.color = 0xffffffff;
  from.color_gradient = nullptr;
}

// A factor of 1 or more leaves o unchanged, since (255 + 1) * o >> 8 is o. A factor of 0.5 becomes
// 128, and 255 turns into 129 * 255 >> 8 = 128.
void apply_brightness(uint8_t &o, double f) {
  o = uint8_t(((fraction_to_byte(std::fmin(f, 1.0)) + 1) * o) >> 8);
}

}  // namespace

// Scales four components with two multiplications, two components in each, 16 bits apart. The
// factor must not exceed 255: then a product is at most 255 * 256, which fits its 16 bits and
// cannot spill into its neighbour. 0xffffffff with factor 128 gives 0x80808080.
uint32_t scale_color(uint32_t color, uint32_t factor) {
  uint32_t const f = factor + 1;
  uint32_t const even = (((color & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
  uint32_t const odd = (((color >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
  return even | odd;
}

// Rounds to the nearest step, so 0.5 gives 128. The clamp is done on the double because converting
// an out-of-range value to an integer is undefined.
uint32_t fraction_to_byte(double x) {
  double const v = std::floor(x * 255 + 0.5);
  return v <= 0 ? 0u : v >= 255 ? 255u : uint32_t(v);
}

// Expects l->head to be the layer's own node, since its state is taken as the starting point. P is
// the state the layer is placed in.
Gstate *prepare_layer_image(Context &c, Layer *l, Gstate const &P) {
  LV::Render::LayerNode *N = l->node;
  LV::Render::Layer const *R = l->layer;
  LV::Render::LayerExt const *E = R->ext();
  ImagingNode *layer_node = l->head;
  Gstate *cur = &layer_node->gstate;
  uint32_t &flags = l->flags;
  bool const mask_layer = (flags & kLayerMask) != 0;

  // Visibility.
  double opacity = N->opacity;
  uint32_t const node_color = N->color;
  // The negated comparison also catches a NaN opacity. The node colour has its alpha in the low
  // byte. Opacity goes back to 1 so that the later scaling step is skipped.
  if (R->hidden() || !(opacity > 0) || (node_color & 0xff) == 0) {
    flags |= kLayerInvisible;
    opacity = 1;
  } else if (opacity < 1 || (node_color & 0xff) < 255) {
    flags |= kLayerTranslucent;
  }

  // The extension record.
  if (E) {
    // Narrows the low four edge bits to those the mask allows and keeps the high four: 0x1f with
    // mask 0x5 becomes 0x15.
    l->edge_blend = uint8_t((l->edge_blend & 0xf0) | (l->edge_blend & E->edge_antialiasing_mask & 0xf));
    if (E->corner_radius > 0.001) flags |= kLayerRoundedCorners;
    if (!mask_layer && enabled(E->compositing_filter.get()))
      prepare_compositing_filter(*l, E->compositing_filter.get());
  }

  // The parts.
  if (!(flags & kLayerInvisible)) {
    if (R->background_pattern() || R->background_color() != 0) flags |= kLayerBackground;
    if (R->border_width() > 0.001 && (R->border_color() != 0 || R->border_pattern()))
      flags |= kLayerBorder;
    if (R->shadow_opacity() > 0 && R->shadow_color() != 0) flags |= kLayerShadow;
    if (R->contents()) flags |= kLayerContents;
    if (N->has_sublayers()) flags |= kLayerSublayers;
    // Gradient and shape layers add their own bits.
    prepare_layer_kind(c, l);
  }

  // The transform.
  LVTransform3D const &parent_transform = gstate_transform(P);
  if (N->frame_transform || std::fabs(N->frame_offset[2]) >= 0.001) {
    l->translation_only = false;
    if (N->frame_transform)
      l->transform = *N->frame_transform;
    else
      LVTransform3DMakeTranslation_(&l->transform, N->frame_offset[0], N->frame_offset[1],
                                    N->frame_offset[2]);
    // When the two cannot be joined, the flatten flag makes the group section push a quad that
    // applies P's transform separately and takes over P's culling setting.
    if (!maybe_concatenate(l->transform, parent_transform)) {
      flags |= kLayerFlatten;
      layer_node->gstate.culling_allowed = false;
    }
  } else {
    l->translation_only = P.translation_only;
    l->transform = parent_transform;
    // With no scale or rotation in the parent, the offset can be added straight to the
    // translation; otherwise it has to run through the matrix.
    if (P.translation_only) {
      l->transform.m41 += N->frame_offset[0];
      l->transform.m42 += N->frame_offset[1];
    } else {
      LVTransform3DTranslate_(&l->transform, N->frame_offset[0], N->frame_offset[1], 0);
    }
  }
  layer_node->gstate.transform = &l->transform;
  layer_node->gstate.translation_only = l->translation_only;

  // Filters and shadow.
  if (flags & kLayerKeepDepth) {
    // prepare_mask also tests this bit, so it must not stay set for a shadow that gets no node.
    flags &= ~uint32_t(kLayerShadow);
  } else {
    Filter *list = prepare_filters(c, *l, false);
    bool const shadow = (flags & kLayerShadow) != 0;
    bool flattened = false;
    LVTransform3D *remaining = nullptr;
    ClipPlane const *saved_planes = nullptr;
    bool saved_culling = false;
    if ((list || shadow) && !l->translation_only && !LVTransform3DIsAffine_(&l->transform)) {
      // Rendered flat at its own scale, then placed by the rest of the
      // transform.
      double const s = LVTransform3DGetScale(&l->transform, nullptr, nullptr);
      LVTransform3D scale;
      LVTransform3DMakeScale_(&scale, s, s, 1);
      LVTransform3D *flat = arena_transform(c, scale);
      remaining = arena_transform(c, l->transform);
      if (flat && remaining) {
        float const inv = float(1 / s);
        // Scaling first by 1/s undoes what flat applies: with s = 2 the image is drawn at twice
        // its size and remaining starts by halving it, so both in turn equal the layer's
        // transform.
        LVTransform3DScale_(remaining, inv, inv, 1);
        layer_node->gstate.transform = flat;
        layer_node->gstate.translation_only = false;
        // Culling and clip planes belong to the final placement, not to the flat image, so they
        // are taken off here and handed to the quad below.
        saved_culling = layer_node->gstate.culling_allowed;
        saved_planes = layer_node->gstate.clip_planes;
        layer_node->gstate.culling_allowed = false;
        layer_node->gstate.clip_planes = nullptr;
        flattened = true;
      }
    }
    if (list) {
      flags |= kLayerFilters;
      // Added before the filter nodes, so the cache sits beneath them and wraps the unfiltered
      // image.
      if (list->cache_id) {
        auto *n = new (c) CacheNode(c, l, l->head, list->cache_id);
        if (n) l->head = n;
      }
      for (Filter *item = list; item; item = item->next) {
        // Copied before the push, because afterwards l->head is the new node itself.
        Gstate const from = l->head->gstate;
        if (auto *n = push<FilterNode>(c, l, item)) copy_gstate(n->gstate, from);
      }
    }
    // Pushed after the filters, so the shadow node's input is the filtered image.
    if (shadow) {
      Gstate const from = l->head->gstate;
      if (auto *n = push<ShadowNode>(c, l)) {
        copy_gstate(n->gstate, from);
        n->gstate.blend_function = kBlendSourceOver;
      }
    }
    if (flattened) {
      if (auto *q = push<QuadNode>(c, l)) {
        init_gstate(q->gstate, nullptr);
        q->gstate.transform = remaining;
        q->gstate.clip_planes = saved_planes;
        q->gstate.culling_allowed = saved_culling;
        q->gstate.translation_only = false;
        take_colour(q->gstate, layer_node->gstate);
        cur = &q->gstate;
      }
    }
  }

  // Background filters.
  if (!mask_layer && !(flags & kLayerKeepDepth) && l->parent && l->parent->layer &&
      has_enabled(R->background_filters())) {
    // The flag follows the list itself, so an enabled filter that yields no list leaves the layer
    // without it.
    if (Filter *bg = prepare_filters(c, *l, true)) {
      l->background_filters = bg;
      flags |= kLayerBackgroundFilters;
    }
  }

  // Whether the layer needs an offscreen group.
  if (!(flags & kLayerInvisible) || (flags & kLayerNonDefaultCompositing)) {
    // A layer with two part bits both draws and has several parts. For a single bit the
    // several-parts flag is left alone, which preserves what prepare_shape set for a fill with a
    // stroke.
    int const parts = std::popcount(flags & kPartBits);
    if (parts >= 1) flags |= kLayerDraws;
    if (parts >= 2) flags |= kLayerSeveralParts;
  }
  auto both = [&](uint32_t bits) { return (flags & bits) == bits; };
  // Faded one by one, overlapping parts would show through each other, so they are combined first
  // and faded once as a group. A single part without filters can take the opacity directly.
  if (R->sublayers_need_group() ||
      (both(kLayerSeveralParts | kLayerTranslucent) &&
       !(N->flags & LV::Render::LayerNode::kGroupOpacityDisabled) &&
       !(c.feature_flags() & kFeatureNoGroupOpacity)) ||
      both(kLayerFilters | kLayerTranslucent) ||
      both(kLayerSeveralParts | kLayerNonDefaultCompositing))
    flags |= kLayerOffscreenGroup;

  // The group.
  if (flags & (kLayerOffscreenGroup | kLayerFlatten)) {
    ImagingNode *group = nullptr;
    // The flatten quad also serves as the group when both flags are set, so one node is enough to
    // carry the colour.
    if (flags & kLayerFlatten) {
      if (auto *q = push<QuadNode>(c, l)) {
        init_gstate(q->gstate, nullptr);
        q->gstate.transform = P.transform;
        q->gstate.clip_planes = P.clip_planes;
        q->gstate.translation_only = P.translation_only;
        q->gstate.culling_allowed = P.culling_allowed;
        group = q;
      }
    } else {
      Gstate const below = l->head->gstate;
      if (auto *g = new (c) CombineNode(c, l, 2, l->head)) {
        init_gstate(g->gstate, &below);
        l->head = g;
        group = g;
      }
    }
    if (group) {
      take_colour(group->gstate, *cur);
      cur = &group->gstate;
    }
  }

  // Opacity and tint.
  if (opacity < 1) cur->color = scale_color(cur->color, fraction_to_byte(opacity));
  if (node_color != 0xffffffff) {
    // The swap brings alpha from the low byte to the top one, as in the state's colour: 0x204060ff
    // becomes 0xff604020.
    uint32_t const tint = __builtin_bswap32(node_color);
    if (cur->color == 0xffffffff) {
      cur->color = tint;
    } else {
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t const a = (cur->color >> shift) & 0xff, n = (tint >> shift) & 0xff;
        // Adding 1 to n makes 255 an exact identity, while 0 still gives 0; a = 128 with n = 127
        // gives 64.
        out |= ((a * (n + 1)) >> 8) << shift;
      }
      cur->color = out;
    }
  }

  // Depth cues from the parent.
  Layer const *parent = l->parent;
  if (parent && (parent->lighting || parent->fog) && !l->translation_only &&
      !LVTransform3DIsAffine_(&l->transform)) {
    if (LightingParams const *lp = parent->lighting) {
      LVTransform3D inv;
      if (LVTransform3DInvert_(&inv, &l->transform)) {
        // The third column of the inverse is the normal of the layer's plane in device space. Its
        // normalised z is the cosine of the tilt: 1 when the layer faces the viewer, 0.5 at 60
        // degrees. A transform with no inverse leaves the brightness alone.
        double x = inv.m13, y = inv.m23, z = inv.m33;
        double const len = std::sqrt(x * x + y * y + z * z);
        if (len != 1 && len > 0) z /= len;
        apply_brightness(cur->brightness, std::fabs(z) * lp->scale + lp->bias);
      }
    }
    if (FogParams const *fp = parent->fog) {
      // Uses the middle of the layer's depth range. With density 0.01 and both depths at -100 the
      // exponent is -1, so the brightness is halved; results above 1 are cut to 1.
      float const f = std::exp2(fp->density * 0.5f * (N->min_z + N->max_z));
      apply_brightness(cur->brightness, std::fmin(f, 1.0f));
    }
  }
  return cur;
}

}  // namespace LV::OGL

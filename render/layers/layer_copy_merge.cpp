// Merging a partial commit: a client sends a layer with only the property
// groups that changed; the render context completes it from the version it
// replaces.

#include <cstdlib>
#include <utility>

#include "render/context/handle.h"
#include "render/layers/layer.h"

namespace LV::Render {
namespace {

// The version of the layer installed behind its handle now; the layer
// itself when it has no handle (it was never installed).
Layer *current(Layer *layer) {
  if (!layer) return nullptr;
  Handle *handle = layer->handle();
  return handle ? handle->layer() : layer;
}

// The older sublayers as they stand now: the older array itself when every
// element is still the installed version, else a new array of the
// installed versions (elements without handle or installed layer left
// out; null when none is left).
Ref<Array> current_sublayers(Array *older) {
  if (!older || older->holds_values()) return nullptr;
  const uint32_t count = older->count();
  uint32_t first_stale = 0;
  while (first_stale < count) {
    auto *layer = static_cast<Layer *>(older->object_at(first_stale));
    if (!(layer && layer->handle() && layer->handle()->layer() == layer)) break;
    ++first_stale;
  }
  if (first_stale == count) return Ref<Array>(older);

  // The elements before the first stale one are current as they stand.
  constexpr size_t kStackLayers = 4096 / sizeof(Layer *);
  Layer *stack[kStackLayers];
  Layer **found = count <= kStackLayers ? stack : static_cast<Layer **>(malloc(count * sizeof(Layer *)));
  if (!found) return nullptr;
  for (uint32_t i = 0; i < first_stale; ++i) found[i] = static_cast<Layer *>(older->object_at(i));
  uint32_t n = first_stale;
  for (uint32_t i = first_stale; i < count; ++i) {
    auto *layer = static_cast<Layer *>(older->object_at(i));
    Handle *handle = layer ? layer->handle() : nullptr;
    if (Layer *installed = handle ? handle->layer() : nullptr) found[n++] = installed;
  }
  Ref<Array> array = n ? Array::new_array(n, reinterpret_cast<const void *const *>(found), true, 0) : nullptr;
  if (found != stack) free(found);
  return array;
}

}  // namespace

void Layer::copy_properties(const Layer *previous, uint32_t groups) {
  if (!previous || previous == this) return;
  const Layer &p = *previous;
  const bool ext = p.ext_ != nullptr;
  auto taken = [groups](uint32_t group) { return !(groups & group); };

  if (taken(kGroupContents)) set_contents(p.contents());
  if (taken(kGroupSublayers)) {
    // The installed version's array, when its handle keeps it current, is
    // current without a look at its elements.
    const Handle *handle = p.handle();
    if (handle && handle->layer() == &p && handle->sublayers_current()) {
      set_sublayers(p.sublayers());
    } else {
      set_sublayers(current_sublayers(p.sublayers()).get());
    }
  }
  if (taken(kGroupMask) && !by_id()) set_mask(current(p.mask()));
  if (taken(kGroupPosition)) {
    set_hidden(p.hidden());
    set_position(p.position());
    if (ext) {
      set_opacity(p.opacity());
      set_z_position(p.z_position());
    }
  }
  if (taken(kGroupBounds)) {
    set_masks_to_bounds(p.masks_to_bounds());
    set_geometry_flipped(p.geometry_flipped());
    bounds_size_ = p.bounds_size();
    if (ext) {
      set_bounds(p.bounds());
      set_anchor_point(p.anchor_point());
      set_anchor_point_z(p.anchor_point_z());
      set_sorts_sublayers(p.sorts_sublayers());
    }
  }
  if (taken(kGroupShadow)) {
    set_shadow_color(p.shadow_color());
    set_shadow_opacity(p.shadow_opacity());
    set_shadow_offset(p.shadow_offset());
    set_shadow_radius(p.shadow_radius());
  }
  if (taken(kGroupAppearance)) {
    set_background_color(p.background_color());
    if (ext) {
      set_name(p.name());
      set_background_pattern(p.background_pattern());
      set_lod_bias(p.lod_bias());
      set_magnification_filter(p.magnification_filter());
      set_minification_filter(p.minification_filter());
      set_edge_antialiasing_mask(p.edge_antialiasing_mask());
      set_contents_gravity(p.contents_gravity());
      set_border_color(p.border_color());
      set_border_pattern(p.border_pattern());
      set_border_width(p.border_width());
      set_corner_radius(p.corner_radius());
      set_double_sided(p.double_sided());
    }
  }
  if (!ext) return;
  if (taken(kGroupTransform)) set_transform(p.transform());
  if (taken(kGroupSublayerTransform)) set_sublayer_transform(p.sublayer_transform());
  if (taken(kGroupContentsTransform)) set_contents_transform(p.contents_transform());
  if (taken(kGroupContentsRect)) set_contents_rect(p.contents_rect());
  if (taken(kGroupFilters)) set_filters(p.filters());
  if (taken(kGroupBackgroundFilters)) set_background_filters(p.background_filters());
  if (taken(kGroupCompositingFilter)) set_compositing_filter(p.compositing_filter());
  if (taken(kGroupTiming)) set_timing(p.timing());
  if (taken(kGroupSubclass)) set_subclass(p.subclass_record());
  if (taken(kGroupContentsCenter)) set_contents_center(p.contents_center());
}

void Layer::take_filters(Layer *previous, uint32_t groups) {
  if (previous == this || !has_filters_to_take(previous, groups)) return;
  LayerExt &p = *previous->ext_;
  LayerExt *ext = previous->refcount() == 1 ? ext_for(false) : nullptr;
  if (!ext) {
    if (!(groups & kGroupFilters)) set_filters(p.filters.get());
    if (!(groups & kGroupBackgroundFilters)) set_background_filters(p.background_filters.get());
    if (!(groups & kGroupCompositingFilter)) set_compositing_filter(p.compositing_filter.get());
    return;
  }
  if (!(groups & kGroupFilters)) ext->filters = std::move(p.filters);
  if (!(groups & kGroupBackgroundFilters)) ext->background_filters = std::move(p.background_filters);
  if (!(groups & kGroupCompositingFilter)) ext->compositing_filter = std::move(p.compositing_filter);
}

}  // namespace LV::Render

// The base behaviour of layer subclass records.

#include "render/layers/layer_subclass.h"

namespace LV::Render {

// Gives subclass records neutral defaults, so a concrete record overrides only what it supports.
// Copying returns the same object with another reference, queries answer false, null or zero
// values, and writes do nothing. Layer relies on this when it forwards keys it has no case for.
Ref<LayerSubclass> LayerSubclass::copy() { return retain_object(this); }

void LayerSubclass::commit_layer(Context *, Layer *, Handle *) {}

bool LayerSubclass::keypath_is_object(KeyPath) { return false; }

Object *LayerSubclass::get_keypath_object(KeyPath) { return nullptr; }

void LayerSubclass::set_keypath_object(KeyPath, Object *) {}

size_t LayerSubclass::get_property(size_t, const LVAtom *, size_t, double *, double **) { return 0; }

void LayerSubclass::set_property(size_t, const LVAtom *, bool, size_t, const double *) {}

bool LayerSubclass::update(Layer *, double) { return false; }

bool LayerSubclass::has_depth() { return false; }

bool LayerSubclass::get_bounds(DXRect *) { return false; }

bool LayerSubclass::get_volume(Volume *) { return false; }

bool LayerSubclass::hit_test(Layer *, DXPoint) { return false; }

// A new record type must be listed here, or it is answered with false.
bool is_layer_subclass_type(uint32_t type) {
  switch (type) {
    case kTypeEmitter:
    case kTypeGradient:
    case kTypeLayerHost:
    case kTypeReplicator:
    case kTypeShape:
      return true;
    default:
      return false;
  }
}

}  // namespace LV::Render

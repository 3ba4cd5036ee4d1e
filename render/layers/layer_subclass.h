// The base of the records that give a render layer the drawing of a layer
// kind (gradient, replicator, shape, emitter, layer host). A render layer
// holds at most one, in its extension record. The base answers every
// operation with "nothing": no own properties, no object-valued key paths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/LVAtom.h"
#include "render/objects/key_path.h"
#include "render/objects/object.h"
#include "toolkit/volume.h"

namespace LV::Render {

class Context;
class EmitterLayer;
class GradientLayer;
class Handle;
class Layer;
class ShapeLayer;

// How the compositor tells the drawing kinds apart.
class LayerSubclassVisitor {
 public:
  virtual void visit_subclass(EmitterLayer *emitter) = 0;
  virtual void visit_subclass(GradientLayer *gradient) = 0;
  virtual void visit_subclass(ShapeLayer *shape) = 0;

 protected:
  ~LayerSubclassVisitor() = default;
};

class LayerSubclass : public Object {
 public:
  // The record for a copy of the layer: the base shares itself.
  virtual Ref<LayerSubclass> copy();
  // Called by the render context when it installs a layer carrying the
  // record.
  virtual void commit_layer(Context *context, Layer *layer, Handle *handle);
  virtual bool keypath_is_object(KeyPath key_path);
  virtual Object *get_keypath_object(KeyPath key_path);
  virtual void set_keypath_object(KeyPath key_path, Object *object);
  // The kind's own properties by atom, as the layer's property access
  // reads and writes them (same arguments); the base has none.
  virtual size_t get_property(size_t count, const LVAtom *atoms, size_t capacity, double *buffer,
                              double **result);
  virtual void set_property(size_t count, const LVAtom *atoms, bool additive, size_t n, const double *values);
  // Frame updates ask kinds that change by themselves (true: the layer
  // must be drawn again at the time); the base never changes.
  virtual bool update(Layer *layer, double time);
  // Whether the kind draws in depth of its own.
  virtual bool has_depth();
  // What the kind draws beyond the layer's bounds, in layer coordinates;
  // false when it adds nothing.
  virtual bool get_bounds(DXRect *out);
  virtual bool get_volume(Volume *out);
  // Whether the kind's drawing covers the point (layer coordinates).
  virtual bool hit_test(Layer *layer, DXPoint point);
  // Kinds that draw call the visitor's operation for their kind.
  virtual void visit_subclass(LayerSubclassVisitor &visitor) = 0;

 protected:
  explicit LayerSubclass(Type type, uint16_t flags = 0) : Object(type, flags) {}
};

// Whether records of the type are layer subclass records.
bool is_layer_subclass_type(uint32_t type);

}  // namespace LV::Render

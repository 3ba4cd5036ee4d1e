// The render record of a shape layer (type 31): a path filled with a
// packed colour or a pattern under a fill rule, and stroked with a colour
// or pattern, width, miter limit, joins, caps and dashes. The stroked
// outline is built on first use and shared with the record this one was
// copied from, so an animation copy that does not change the stroke
// geometry reuses the model's outline.
#pragma once

#include <atomic>
#include <cstdint>

#include "render/layers/layer_subclass.h"
#include "render/objects/path.h"
#include "render/objects/vector.h"

namespace LV::Render {

class Decoder;

class ShapeLayer : public LayerSubclass {
 public:
  // No path, no fill, no stroke, width 1, miter limit 10,
  // dash phase 0, rules 0; null when memory runs out.
  static Ref<ShapeLayer> new_shape();
  // Reads the record (after its type byte); null on error.
  static Ref<ShapeLayer> decode(Decoder &decoder);

  Path *path() const { return path_.get(); }
  void set_path(Path *path);  // also drops the stroke outline
  uint32_t fill_color() const { return fill_color_; }
  void set_fill_color(uint32_t packed) { fill_color_ = packed; }
  Object *fill_pattern() const { return fill_pattern_.get(); }
  void set_fill_pattern(Object *pattern);
  uint32_t stroke_color() const { return stroke_color_; }
  void set_stroke_color(uint32_t packed) { stroke_color_ = packed; }
  Object *stroke_pattern() const { return stroke_pattern_.get(); }
  void set_stroke_pattern(Object *pattern);
  double line_width() const { return line_width_; }
  double miter_limit() const { return miter_limit_; }
  double dash_phase() const { return dash_phase_; }
  void set_line_width(double w);
  void set_miter_limit(double m);
  void set_dash_phase(double p);
  Vector *dash_pattern() const { return dash_.get(); }
  void set_dash_pattern(Vector *dash);
  uint8_t fill_rule() const { return fill_rule_; }
  uint8_t line_join() const { return line_join_; }
  uint8_t line_cap() const { return line_cap_; }
  void set_fill_rule(uint8_t rule) { fill_rule_ = rule; }
  void set_line_join(uint8_t join);
  void set_line_cap(uint8_t cap);
  ShapeLayer *source() const { return source_.get(); }

  // The stroked outline, built on first use (no reference given); null
  // without a path or when the stroker gives none.
  Path *stroke_path();
  // Forgets the outline and the record it was copied from.
  void invalidate_stroke_path();
  // The outline's bounding rectangle when the shape is stroked, else the
  // null rectangle.
  DXRect stroke_bounds();
  // The path's bounding rectangle when the shape is filled, else null.
  DXRect fill_bounds();

  Ref<LayerSubclass> copy() override;
  bool keypath_is_object(KeyPath key_path) override;
  Object *get_keypath_object(KeyPath key_path) override;
  void set_keypath_object(KeyPath key_path, Object *object) override;
  size_t get_property(size_t count, const LVAtom *atoms, size_t capacity, double *buffer, double **result) override;
  void set_property(size_t count, const LVAtom *atoms, bool additive, size_t n, const double *values) override;
  // The union of stroke and fill bounds; always true.
  bool get_bounds(DXRect *out) override;
  bool hit_test(Layer *layer, DXPoint point) override;
  void visit_subclass(LayerSubclassVisitor &visitor) override;

  Type type() const override { return kTypeShape; }
  void encode(Encoder &encoder) override;

 private:
  ShapeLayer() : LayerSubclass(kTypeShape) {}
  ~ShapeLayer() override;
  bool stroked() const { return line_width_ > 0 && (stroke_color_ || stroke_pattern_); }
  bool filled() const { return fill_color_ || fill_pattern_; }
  // Installs an outline by compare-and-swap (the slot holds a reference);
  // the loser's outline is released and the winner's returned.
  static Path *install_outline(std::atomic<Path *> &slot, Path *outline);

  Ref<Path> path_;
  uint32_t fill_color_ = 0;
  Ref<Object> fill_pattern_;
  uint32_t stroke_color_ = 0;
  Ref<Object> stroke_pattern_;
  double line_width_ = 1.0;
  double miter_limit_ = 10.0;
  double dash_phase_ = 0;
  Ref<Vector> dash_;
  uint8_t fill_rule_ = 0;
  uint8_t line_join_ = 0;
  uint8_t line_cap_ = 0;
  Ref<ShapeLayer> source_;
  std::atomic<Path *> outline_{nullptr};  // holds one reference
};

}  // namespace LV::Render

// A pattern: one cell image repeated at a step, placed in layer space by
// an affine transform. Backgrounds and borders are filled with patterns.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "render/images/image_texture.h"
#include "render/objects/object.h"

namespace LV::Render {

class Pattern : public Object {
 public:
  // The image is referenced; null gives a pattern drawn as a plain
  // colour. Null when memory runs out.
  static Ref<Pattern> new_pattern(DXAffineTransform const &transform, DXRect const &cell,
                                  double step_x, double step_y, uint32_t tiling, Texture *image);

  // Pattern space to layer space.
  DXAffineTransform const &transform() const { return transform_; }
  DXRect const &cell_bounds() const { return cell_; }
  double step_x() const { return step_x_; }
  double step_y() const { return step_y_; }
  uint32_t tiling() const { return tiling_; }
  Texture *image() const { return image_.get(); }

  Type type() const override { return kTypePattern; }

 private:
  Pattern() : Object(kTypePattern) {}

  DXAffineTransform transform_ = {1, 0, 0, 1, 0, 0};
  DXRect cell_ = {{0, 0}, {0, 0}};
  double step_x_ = 0, step_y_ = 0;
  uint32_t tiling_ = 0;
  Ref<Texture> image_;
};

}  // namespace LV::Render

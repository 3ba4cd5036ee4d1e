// A pattern (type 26): one cell image repeated at a step, placed in layer
// space by an affine transform; the render tree's form of a 2D-graphics
// pattern colour (layer backgrounds and borders, shape fills and strokes).
//
// Patterns made from platform patterns are cached per platform pattern
// while it lives: asking again with an equal colour space gives the same
// Pattern, another colour space replaces the entry.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/pattern.h"
#include "render/images/image_texture.h"
#include "render/objects/object.h"

namespace LV::Render {

class Decoder;

class Pattern : public Object {
 public:
  // The image is referenced; null gives a pattern drawn as a plain
  // colour. Null when memory runs out.
  static Ref<Pattern> new_pattern(DXAffineTransform const &transform, DXRect const &cell,
                                  double step_x, double step_y, uint32_t tiling, Texture *image);
  // The render pattern of a platform pattern for the colour space: null
  // for a pattern of a kind other than a tiling one, and for bounds that
  // are empty or not finite. Its cell is rendered once.
  static Ref<Pattern> new_pattern(DXPattern *pattern, DXColorSpace *space);
  // Reads the record (after its type byte); bounds, step or matrix that
  // are not finite drop the record.
  static Ref<Pattern> decode(Decoder &decoder);

  // Pattern space to layer space.
  DXAffineTransform const &transform() const { return transform_; }
  DXRect const &cell_bounds() const { return cell_; }
  double step_x() const { return step_x_; }
  double step_y() const { return step_y_; }
  uint32_t tiling() const { return tiling_; }
  Texture *image() const { return image_.get(); }
  // The space the pattern was made for (no reference given); null after
  // decoding.
  DXColorSpace *color_space() const { return space_.get(); }

  Type type() const override { return kTypePattern; }
  void encode(Encoder &encoder) override;
  void foreach_shmem(ShmemFunction function, void *info) override;
  void show(int indent, uint32_t flags) const override;

 private:
  Pattern() : Object(kTypePattern) {}

  DXAffineTransform transform_ = {1, 0, 0, 1, 0, 0};
  Ref<DXColorSpace> space_;
  DXRect cell_ = {{0, 0}, {0, 0}};
  double step_x_ = 0, step_y_ = 0;
  uint32_t tiling_ = 0;
  Ref<Texture> image_;
};

// One rect-sized piece of the pattern as a platform image in the colour
// space (opaque pixels when the pattern is opaque); null when no memory or
// bitmap context can be had or the rectangle is empty or not finite.
Ref<DXImage> create_pattern_image(DXPattern *pattern, DXColorSpace *space, DXRect rect);

// Entries in the process-wide cache of patterns (tests).
size_t pattern_cache_count();

}  // namespace LV::Render

// Shape images (type 30): the coverage description of one square piece of
// a path for the compositor's path shader. The piece is cut into a grid of
// cells; a cell bitmap holds, per cell, the address of its first record in
// the edge bitmap, the step to a record's second texel and the cell's
// winding number, and the edge bitmap holds the records (curve pieces and
// winding spans crossing the cell) as linked lists. Both bitmaps are RGBAh
// (four half floats a texel). Cells equal to their left neighbour share its
// list; records lie in Morton order inside 8 × 8 blocks.
//
// Made on the render side only, never sent. Their bitmaps go back to a
// pool when they die and are reused for later images of the same size.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "render/coding/shmem.h"
#include "render/images/image.h"
#include "render/images/image_texture.h"

namespace LV::Render {

class Path;

class ShapeImage : public Texture {
 public:
  static constexpr int kMaxEdgeSide = 2048;

  // The shape image of the part `rect` of the path, width × height pixels
  // of `scale` path units each; null when the records do not fit an edge
  // bitmap of 2048 × 2048 texels, the rectangle or scale is not finite and
  // positive, or memory runs out.
  static Ref<ShapeImage> new_image(Path *path, uint32_t width, uint32_t height, DXRect rect, double scale);

  // A bitmap block of format RGBAh, one level: a pooled one of the size
  // that no image uses any more, else a new one; null when none can be had.
  static Ref<Shmem> allocate_shmem(uint32_t width, uint32_t height);
  // Puts the bitmap at the end of the pool.
  static void release_shmem(Shmem *bitmap);
  // Trims the pool: stamps new entries with the time, drops the oldest
  // while it holds more than 256 KiB, and those stamped more than a second
  // before the time.
  static void collect(double time, bool force);
  // The pooled bytes (tests).
  static uint64_t pooled_bytes();

  Shmem *cell_bitmap() const { return cells_.get(); }
  Shmem *edge_bitmap() const { return edges_.get(); }
  Image *cell_image() const { return cell_image_.get(); }
  Image *edge_image() const { return edge_image_.get(); }

  Type type() const override { return kTypeShapeImage; }

 private:
  ShapeImage(uint32_t width, uint32_t height, Ref<Shmem> cells, Ref<Shmem> edges);
  ~ShapeImage() override;

  Ref<Shmem> cells_;
  Ref<Shmem> edges_;
  Ref<Image> cell_image_;
  Ref<Image> edge_image_;
};

// The cell size a shape image takes for a number of curve records.
uint32_t shape_image_cell_size(uint64_t curve_records);
// The edge bitmap size for a number of records (width, height).
void shape_image_edge_size(uint64_t records, uint32_t *width, uint32_t *height);

}  // namespace LV::Render

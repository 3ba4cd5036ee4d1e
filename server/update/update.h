// One frame update: the unit of work between the render contexts' layer
// trees and a renderer. A renderer begins it for one media time and one
// display rectangle, adds the contexts that appear in it front-most first
// (each runs the two preparation passes over its tree), draws its root
// nodes, and finishes it. The update gathers the dirty area of every
// context, the part of the frame not yet covered by opaque content, and
// the render objects whose release waits until the frame is drawn.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "render/layers/layer_node.h"
#include "toolkit/bounds.h"
#include "toolkit/heap.h"
#include "toolkit/link.h"
#include "toolkit/shape.h"

namespace LV::Render {

class Context;
class Object;

class Update {
 public:
  enum : uint32_t { kFlagContentsFlagged = 0x1, kFlagContentMissing = 0x2 };

  // memory (may be null) holds the frame arena; retired_seed is the seed
  // of the newest update known to be drawn.
  Update(void *memory, size_t size, double time, const void *timestamp, uint32_t retired_seed, const Bounds &bounds);
  ~Update();
  Update(const Update &) = delete;
  Update &operator=(const Update &) = delete;

  // Runs both passes over the context's tree; the caller holds its lock.
  void add_context(Context *context);

  void invalidate(const DXRect &rect);
  void invalidate(const Bounds &bounds);
  void invalidate(const Shape *shape);
  // A window-server region; nothing when it converts to nothing.
  void invalidate_region(void *region);
  void set_shape(Shape *shape);
  void set_shape(const DXRect &rect);
  void set_shape_region(void *region);
  // A new window-server region equal to the dirty area.
  void *copy_region() const;
  void print_trees() const;

  // Defers dropping the caller's reference until release_objects.
  void release_object(Object *object);
  void release_objects();

  // The earliest time another frame is needed.
  void note_next_time(double t) {
    if (t < next_time) next_time = t;
  }

  x_heap *heap = nullptr;
  Shape *clip = nullptr;   // uncovered part of the frame, null until known
  Shape *shape = nullptr;  // dirty area
  double time;
  double next_time;
  const void *timestamp;
  Bounds bounds;
  x_link nodes;  // root nodes (NodeLink), front-most context first
  uint32_t seed = 0;
  uint32_t retired_seed;
  uint32_t flags = 0;

  // For benchmarks: while measure_pass_one is set, the seconds that pass
  // one of add_context took are added up in pass_one_seconds.
  static inline std::atomic<bool> measure_pass_one{false};
  double pass_one_seconds = 0;

 private:
  struct Released {
    Released *next;
    Object *object;
  };
  Released *released_ = nullptr;
};

// The update's seed counter (the seed of the update begun last).
uint32_t current_update_seed();

}  // namespace LV::Render

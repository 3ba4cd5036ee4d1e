#ifndef HELVIN_TOOLKIT_BOUNDS_H
#define HELVIN_TOOLKIT_BOUNDS_H

// LV::Bounds: the integral rectangle of the render side (dirty rectangles,
// pixel rectangles of surfaces, clip rectangles, bounds of regions and
// volumes). A bounds is empty when its width or height is below 1.

#include <cstdint>

#include "helvin/DXGeometry.h"

namespace LV {

struct Bounds {
  int32_t x = 0;
  int32_t y = 0;       // the edge with the smaller y
  int32_t width = 0;
  int32_t height = 0;

  // {0, 0, 0, 0}
  static const Bounds null_;
  // {-2^30, -2^30, INT_MAX, INT_MAX}: its far edges are 2^30 - 1, so sums of
  // an edge and a size stay within 32 bits. A size of INT_MAX marks it.
  static const Bounds infinity_;

  constexpr Bounds() = default;
  constexpr Bounds(int32_t x_, int32_t y_, int32_t w_, int32_t h_)
      : x(x_), y(y_), width(w_), height(h_) {}
  // The smallest enclosing integral rectangle, as operator=.
  explicit Bounds(DXRect const &r) { *this = r; }

  // The smallest integral rectangle that encloses r; null_ for a zero or NaN
  // size, infinity_ for sizes of 2147483647 or more.
  Bounds &operator=(DXRect const &r);
  // The largest integral rectangle inside r (a zero size when none fits).
  void set_interior(DXRect const &r);
  // DXRectNull for a zero size, DXRectInfinite for the infinite bounds.
  void get_rect(DXRect &out) const;

  // Grows this to enclose both; false only when both are empty.
  bool Union(Bounds const &other);
  // Replaces this by the overlap; false (this unchanged) when there is no
  // overlap of at least 1 x 1.
  bool intersect(Bounds const &other);
  bool intersects(Bounds const &other) const;
  // True when this is non-empty and wholly contains other.
  bool contains(Bounds const &other) const;
  // Moves the edges inwards (no clamping); the infinite bounds stay as they are.
  void inset(int32_t dx, int32_t dy);

  bool is_empty() const { return width < 1 || height < 1; }
  bool operator==(Bounds const &o) const = default;
};

}  // namespace LV

#endif

#ifndef HELVIN_TOOLKIT_SHAPE_H
#define HELVIN_TOOLKIT_SHAPE_H

// LV::Shape: a region of pixels as horizontal bands of integer spans.
//
// A shape is one immutable, reference-counted block of 32-bit words:
//   word 0         reference count (0: uncounted, never freed by unref)
//   word 1         size, the number of words of the whole block
//   2 .. size - 2  bands
//   size - 1       INT_MAX, the terminator, in place of a band's y
// A band is y, n (its length in words, n = 2 + 2 * spans) and the strictly
// increasing span boundaries x0, x1, x2, ...; it covers the rows from its y
// to the next band's y and the columns [x0, x1), [x2, x3), ....
// Every shape starts with the band {INT_MIN, 2}, its last band has no
// spans, and no two neighbouring bands have equal spans. The empty shape has
// size 5 and a single rectangle size 11. The words are those of window-server
// region data, so shapes convert to and from regions by copying.
//
// Set operations return a new reference (a new shape, a reference to an
// input or the shared empty shape), or null when memory ran out.

#include <cstddef>
#include <cstdint>

#include "toolkit/bounds.h"

namespace LV {

class Shape {
 public:
  // The rectangle form in the caller's storage (count 0), or the empty form
  // when the bounds have no area.
  explicit Shape(Bounds const &b) { *this = b; }
  Shape &operator=(Bounds const &b);

  // A heap rectangle (count 1); the shared empty shape for bounds without
  // area; null when memory ran out.
  static Shape *new_shape(Bounds const &b);
  // A heap shape with a window-server region's words; the shared empty shape
  // for an empty, unbounded or malformed region or when memory ran out.
  static Shape *new_shape(void *region);
  // A new window-server region with this shape's words; the caller owns it.
  void *copy_region() const;

  // Counted: one more reference to this. Uncounted: a heap copy (the shared
  // empty shape when empty; null when memory ran out).
  Shape *ref() const;
  // Drops one reference; frees the block at zero. Does nothing for size 5.
  void unref() const;
  // What Ref<Shape> holds a heap shape by: one more reference, and unref.
  // An uncounted shape (caller storage, the shared empty shape) is left
  // alone by both, so a Ref to one borrows it.
  void retain() const;
  void release() const { unref(); }

  Shape *Union(Shape const *other) const;
  Shape *Union(Bounds const &b) const;
  Shape *intersect(Shape const *other) const;
  Shape *intersect(Bounds const &b) const;
  Shape *subtract(Shape const *other) const;
  Shape *subtract(Bounds const &b) const;

  void get_bounds(Bounds &out) const;
  int64_t area() const;
  bool equal(Shape const *other) const;
  // True only for the rectangle form with exactly these bounds.
  bool equal(Bounds const &b) const;
  bool contains(Bounds const &b) const;
  bool intersects(Shape const *other) const;
  bool intersects(Bounds const &b) const;

  bool is_empty() const { return size() == 5; }
  bool is_rect() const { return size() == 11; }
  int32_t size() const { return words()[1]; }
  uint32_t count() const;
  const int32_t *words() const { return reinterpret_cast<const int32_t *>(this); }

  // The shared empty shape: [0, 5, INT_MIN, 2, INT_MAX], never counted,
  // changed or freed.
  static const Shape _empty_shape;
  static Shape *empty() { return const_cast<Shape *>(&_empty_shape); }

 private:
  friend class ShapeHandle;
  friend void shape_intersect(Shape **shape, Shape const *other);
  constexpr Shape() : w_{0, 5, INT32_MIN, 2, INT32_MAX, 0, 0, 0, 0, 0, 0} {}
  int32_t *words() { return reinterpret_cast<int32_t *>(this); }
  // The rectangle of the rectangle form.
  Bounds rect() const;
  static Shape *allocate(int32_t size);

  // Room for the rectangle form; heap shapes are as long as their size says.
  [[maybe_unused]] int32_t w_[11];
};

// The builder the set operations write into: an inline buffer of 1024 words
// on the caller's stack, moved to the heap only when the result outgrows it.
class ShapeHandle {
 public:
  ShapeHandle();
  ~ShapeHandle();
  ShapeHandle(const ShapeHandle &) = delete;
  ShapeHandle &operator=(const ShapeHandle &) = delete;

  // Room for n more words; false (and the status word cleared) on failure.
  bool grow(unsigned int n) {
    if (static_cast<size_t>(end - data) + n <= static_cast<size_t>(data[1])) return true;
    return reallocate(n);
  }
  // Appends the bands from rest up to its terminator (nothing for null) and
  // returns the finished shape: the shared empty shape, a new heap shape, or
  // null after a failed allocation.
  Shape *finish(int32_t const *rest);

  // Starts a band at y; its spans follow with put().
  void begin_band(int32_t y) {
    band = end;
    end[0] = y;
    end += 2;
  }
  void put(int32_t x) { *end++ = x; }
  // Ends the band: drops it when it repeats the previous kept band.
  void end_band() {
    const int32_t n = static_cast<int32_t>(end - band);
    band[1] = n;
    bool same = previous_band[1] == n;
    for (int32_t k = 2; same && k < n; k++) same = previous_band[k] == band[k];
    if (same) {
      end = band;  // the previous band extends over these rows
    } else {
      previous_band = band;
    }
  }

  int32_t *data;
  int32_t *end;
  int32_t *band;
  int32_t *previous_band;
  int32_t buffer[1024];

 private:
  bool reallocate(unsigned int n);
};

// Free-standing in-place forms: *shape must be a counted shape or the shared
// empty shape; the old shape is released and null is stored when memory ran out.
void shape_union(Shape **shape, Bounds const &b);
void shape_union(Shape **shape, Shape const *other);
void shape_intersect(Shape **shape, Bounds const &b);
void shape_intersect(Shape **shape, Shape const *other);
void shape_subtract(Shape **shape, Shape const *other);

// The rectangles of a shape, one span of one band at a time, top to bottom
// and left to right within a band. Start with offset and index 0.
struct ShapeIterator {
  Shape const *shape;
  uint32_t offset = 0;
  uint32_t index = 0;

  bool iterate(Bounds &out);
};

}  // namespace LV

#endif

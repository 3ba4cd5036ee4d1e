// Render paths (type 25): the render tree's immutable copy of a platform
// path, as layer properties, shape layers and keyframe animations hand
// paths to the render side. A path is one sized record of the small-object
// allocator: the fields, then the points, then the element codes ending in
// kCodeEnd. It answers bounds, containment and stroking, gives the
// per-segment lengths and points that keyframe animations along it need,
// and morphs with another path (render/objects/path_morph.cpp).
//
// Paths made from the same immutable platform path while one lives are the
// same object (a process-wide cache keyed by the platform path's identity).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "render/objects/object.h"

class DXPath;

namespace LV::Render {

class Decoder;
class TiledShapeImage;

class Path : public Object {
 public:
  // Element codes and the points each takes (path_counts).
  enum Code : uint8_t {
    kCodeClose = 0,
    kCodeMove = 1,
    kCodeLine = 2,
    kCodeQuad = 3,   // control, end
    kCodeCubic = 4,  // control 1, control 2, end
    kCodeEnd = 5,
  };
  static uint32_t points_of(uint8_t code) {
    static constexpr uint8_t counts[6] = {0, 1, 1, 2, 3, 0};
    return code < 6 ? counts[code] : 0;
  }

  // The path of a platform path (null for null or when memory runs out).
  // An immutable platform path converted again while its path lives gives
  // the same path; mutable ones are converted each time, since they can
  // change afterwards.
  static Ref<Path> new_path(DXPath *path);
  // A path from arrays of codes (0 to 4, without the end code) and points;
  // no platform path, not cached. The caller has checked that the codes ask
  // for exactly the points and that segment_count counts the codes other
  // than moves.
  static Ref<Path> new_path(uint32_t element_count, const uint8_t *codes, uint32_t point_count,
                            const DXPoint *points, uint32_t segment_count);
  // Reads a path record (after its type byte). The counts are checked
  // against the codes: an unknown code, a point count other than the codes
  // ask for, a segment count other than the codes give, or a point that is
  // not finite drops the path (Decoder::drop).
  static Ref<Path> decode(Decoder &decoder);

  uint32_t segment_count() const { return segment_count_; }
  uint32_t element_count() const { return element_count_; }
  uint32_t point_count() const { return point_count_; }
  const DXPoint *points() const { return reinterpret_cast<const DXPoint *>(this + 1); }
  // element_count() codes followed by kCodeEnd.
  const uint8_t *codes() const { return reinterpret_cast<const uint8_t *>(points() + point_count_); }

  // The platform path: the one this path was made from, else one built from
  // the codes on first use. Not referenced; null when memory runs out.
  DXPath *dx_path();
  // Whether filling with the rule covers the point (rule 1 even-odd, any
  // other non-zero winding).
  bool contains(DXPoint point, int rule);
  // The box of every point (control points included) grown to whole units
  // with one unit of margin; the null rectangle when the points do not
  // span an area. Cached.
  DXRect bounding_rect();
  // The stroked outline as a new path, dashed first when dash_count is
  // above 0; null when the platform gives none. The last parameter is the
  // platform stroker's; its stroker takes none, so it is not passed on.
  Ref<Path> stroke(double line_width, double miter_limit, int32_t cap, int32_t join, double dash_phase,
                   size_t dash_count, const double *dash_lengths, double last);
  // The path's shape images as a tiled texture, made on first use (no
  // reference given; the path holds it and lets go of it when it dies);
  // null when the path has no area or memory runs out.
  TiledShapeImage *image();
  // One length per segment (the arc length of curves), computed on first
  // use; null for a path that does not begin with a move or when memory
  // runs out.
  const double *keyframe_lengths();
  // The point at fraction t of segment `segment` (by arc length when
  // paced), the path's first and last points and the tangent angle there;
  // any of the last three may be null. False when the path cannot give one
  // (no such segment, no leading move).
  bool interpolate(uint32_t segment, float t, bool paced, DXPoint *point, DXPoint *first, DXPoint *last,
                   double *angle);

  Type type() const override { return kTypePath; }
  void finalize() override;
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;
  // morph_paths(this, other, fraction) for another path.
  Ref<Object> mix(Object *other, float fraction) override;

  // Paths are sized records: they are freed by finalize, never deleted.
  static void operator delete(void *block) noexcept;

 private:
  Path(uint32_t elements, uint32_t points, uint32_t segments)
      : Object(kTypePath), segment_count_(segments), element_count_(elements), point_count_(points) {}
  ~Path() override;
  static size_t record_size(uint32_t elements, uint32_t points) {
    return sizeof(Path) + size_t(points) * sizeof(DXPoint) + size_t(elements) + 1;
  }
  static Path *allocate(uint32_t elements, uint32_t points, uint32_t segments);
  uint8_t *mutable_codes() { return reinterpret_cast<uint8_t *>(mutable_points() + point_count_); }
  DXPoint *mutable_points() { return reinterpret_cast<DXPoint *>(this + 1); }

  static constexpr uint16_t kFlagBoundsCached = 0x0001;

  uint32_t segment_count_;
  uint32_t element_count_;
  uint32_t point_count_;
  std::atomic<double *> lengths_{nullptr};
  std::atomic<DXPath *> dx_path_{nullptr};  // holds one reference
  std::atomic<TiledShapeImage *> image_{nullptr};  // holds one reference
  bool cached_ = false;                     // entered in the cache under dx_path_
  DXRect bounds_{};
};

static_assert(sizeof(Path) % alignof(DXPoint) == 0, "points follow the record");

// Curved motion from a to b: the quadratic curve whose tangents leave a
// turned by the start angle and reach b turned by the end angle relative
// to the chord, at t (32-bit arithmetic).
void point_interpolate(DXPoint *out, DXPoint a, DXPoint b, float t, float start_angle, float end_angle);

// a + t(b − a) the shorter way round: when the two differ by more than pi
// one end is moved by 2 pi; the result is not wrapped back.
double mix_angle(double a, double b, double t);

// The number of splines that morphing makes of the path.
uint32_t spline_count(const Path *path);

// The path between a (t near 0) and b (t near 1), new reference: a itself
// for t < 0.00001 or NaN, b itself for t > 0.99999; null when memory runs
// out.
Ref<Path> morph_paths(Path *a, Path *b, float t);

}  // namespace LV::Render

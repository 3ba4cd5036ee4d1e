#ifndef HELVIN_COMPOSITOR_SOFTWARE_POLY_H
#define HELVIN_COMPOSITOR_SOFTWARE_POLY_H

// Small convex polygons of the software rasteriser: clipping against the
// plane w = minimum and against half-planes in homogeneous coordinates, and
// the scan converter that hands each row's covered pixels, with the
// attributes at the first pixel centre and their changes, to a callback.

#include <cstdint>

namespace LV::OGL {

// Attribute indices of a polygon vertex.
enum PolyAttribute : unsigned {
  kPolyX = 0,
  kPolyY = 1,
  kPolyW = 2,
  kPolyQ = 3,
  kPolyR = 4,
  kPolyG = 5,
  kPolyB = 6,
  kPolyA = 7,
  kPolyS0 = 8,
  kPolyT0 = 9,
  kPolyAttributeCount = 14,
};

// Attribute-mask bits with a meaning beyond "float i is live".
enum : unsigned {
  kPolyMaskPosition = 0x0003,
  kPolyMaskDividePending = 0x0004,  // x, y and texture coordinates still homogeneous
  kPolyMaskQ = 0x0008,              // 1/w interpolated in screen space
  kPolyMaskColor = 0x00F0,
  kPolyMaskImage0 = 0x0300,
  kPolyMaskImage1 = 0x0C00,
  kPolyMaskImage2 = 0x3000,
};

struct ogl_poly_vert {
  float f[kPolyAttributeCount];
};

// The scan converter draws polygons of at most this many vertices.
inline constexpr unsigned kPolyMaxScanVertices = 10;
// Clipping a convex polygon by one plane adds at most one vertex, so the
// record holds one clip of the largest scanned polygon with room to spare.
inline constexpr unsigned kPolyCapacity = 12;

struct ogl_poly {
  uint16_t count = 0;
  uint16_t mask = 0;
  ogl_poly_vert v[kPolyCapacity];
};

using ogl_poly_span_function = void (*)(int x, int y, int n, ogl_poly_vert *values, ogl_poly_vert *dx,
                                        ogl_poly_vert *dy, ogl_poly_vert *dxy, unsigned mask, void *info);
// A run of rows y .. y + rows - 1 that all cover the pixels x .. x + n - 1
// with the same dx: row y + k has the attributes of values after k steps
// of values[i] += step[i] over the set bits of mask (a step of 0 may be
// left out). The scan converter hands a run to it only where each row's
// attributes are then the ones the span function would get for that row
// (equal as numbers; a zero may differ in sign), and never with dy and
// dxy asked for.
using ogl_poly_rows_function = void (*)(int x, int y, int n, int rows, ogl_poly_vert *values, ogl_poly_vert *dx,
                                        ogl_poly_vert const *step, unsigned mask, void *info);

// out = p + (n - p) * t over w and the set bits of mask (q recomputed as
// 1 / w when bit 3 is set); the other floats are p's.
void poly_clip_mix(ogl_poly_vert *out, ogl_poly_vert const *p, ogl_poly_vert const *n, unsigned mask, double t);
// values[i] += n * deltas[i] for every set bit i of mask.
void ogl_poly_scan_increment_n(float *values, float const *deltas, unsigned mask, int n);
// values stepped count times one row at a time, values[i] += deltas[i]
// for every set bit i of mask, so that they end as a scan moving them row
// by row leaves them.
void ogl_poly_scan_step_rows(float *values, float const *deltas, unsigned mask, int count);
// out = in clipped to a x + b y + c w >= 0 (out's count may be 0).
void ogl_poly_clip_plane(ogl_poly const *in, ogl_poly *out, float a, float b, float c);
// in when every vertex has w >= minimum, null when none has, else out
// holding in clipped to w >= minimum.
ogl_poly const *ogl_poly_clip_w(ogl_poly const *in, ogl_poly *out, float minimum);
// Scan-converts the polygon into the pixels x0 <= x < x1, y0 <= y < y1;
// flags bit 0 asks for the per-row changes dy and dxy. The perspective
// divide works in place on the polygon. With rows given, runs of rows
// between two vertical edges whose attributes change alike along both go
// to rows in one call (an axis-aligned rectangle is one run): the span
// and its changes across are worked out once for the run instead of per
// row.
void ogl_poly_scan(ogl_poly *polygon, int flags, int x0, int y0, int x1, int y1, ogl_poly_span_function callback,
                   void *info, ogl_poly_rows_function rows = nullptr);

}  // namespace LV::OGL

#endif

#ifndef HELVIN_IMAGE_CPU_SPAN_H
#define HELVIN_IMAGE_CPU_SPAN_H

// Rasterising convex polygons into spans, and clipping polygons.
//
// Row r is drawn when lroundf(top) <= r < lroundf(bottom) of the section that
// covers it; a row's edges and attributes are taken at its centre, r + 0.5,
// and its pixels run from the left pixel up to, not including, the right
// pixel.

#include <cstdint>

#include "image/cpu/fragment_state.h"

using fe_span_callback = void (*)(fe_span *span, void *argument);

// Calls callback once per section of the polygon, with the span record at
// the section's first row.
void fe_span_iterate(uint32_t mode, int32_t vertex_count, const fe_vertex *vertices,
                     fe_span_callback callback, void *argument);
// The same for the rows in [first_row, end_row) only. A section that starts
// above the window is handed on moved to the window's first row, with the
// values it has there when drawn whole, so that cutting a polygon into row
// windows changes no pixel.
void fe_span_iterate_rows(uint32_t mode, int32_t first_row, int32_t end_row, int32_t vertex_count,
                          const fe_vertex *vertices, fe_span_callback callback, void *argument);
// With the state's mode, and its band's rows when it is drawn in bands: the
// call that renderers make.
void fe_span_iterate_state(const fe_fragment_state *state, int32_t vertex_count, const fe_vertex *vertices,
                           fe_span_callback callback, void *argument);
// Moves the span record to a row.
void fe_span_advance(fe_span *span, int32_t row);

// The point of the edge a-b at height y (or at x): position and the first
// max(a.count, b.count) attribute sets interpolated in double precision.
void fe_vertex_interpolate_with_y(fe_vertex *out, const fe_vertex *a, const fe_vertex *b, float y);
void fe_vertex_interpolate_with_x(fe_vertex *out, const fe_vertex *a, const fe_vertex *b, float x);

// Room for the result of clipping count vertices against one edge (count + 1
// for a convex polygon; a twisted one can gain half its count) and against a
// rectangle.
constexpr int32_t fe_clip_edge_room(int32_t count) { return count + count / 2 + 1; }
constexpr int32_t fe_clip_rect_room(int32_t count) {
  return fe_clip_edge_room(fe_clip_edge_room(fe_clip_edge_room(fe_clip_edge_room(count))));
}

// Clips a polygon against one edge: bit 0 of the code selects y (else x),
// bit 1 keeps the side at or below the value (else at or above); a vertex on
// the edge is inside. out has room for fe_clip_edge_room(count) vertices.
void fe_clip_polygon_edge(const fe_vertex *vertices, int32_t count, fe_vertex *out,
                          int32_t *out_count, uint32_t code, float value);
// Clips against a rectangle (x, y, width, height): the left, right, top and
// bottom edges in turn. out has room for fe_clip_rect_room(count) vertices.
void fe_clip_polygon_rect(const fe_vertex *vertices, int32_t count, fe_vertex *out,
                          int32_t *out_count, const double rect[4]);

// (min x, min y, width, height) of the positions; zeros for no vertex.
void fe_vertex_array_bounds(double out[4], const fe_vertex *vertices, int32_t count);
// The signed shoelace area; 0 for fewer than 3 vertices.
float fe_vertex_array_area(const fe_vertex *vertices, int32_t count);

// Clips the line of points p + i d, i from 0 to count, against a rectangle
// (x, y, width, height). True when a stretch of it lies inside: then p moves
// to the stretch's first point, first receives that point's step index and
// length the number of steps of the stretch (each may be null). False, p
// unchanged, when nothing of the line is inside.
bool fe_clip_vector_rect(double p[2], const double d[2], uint32_t count, const double rect[4],
                         uint32_t *first, uint32_t *length);
// Moves the ends a and b (outcodes ca and cb) of a line onto the rectangle
// from lo to hi, edge by edge; false as soon as both ends lie beyond one edge.
bool fe_clip_line_1(double a[2], uint32_t ca, double b[2], uint32_t cb, const double lo[2],
                    const double hi[2]);

#endif

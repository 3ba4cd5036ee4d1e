#ifndef HELVIN_IMAGE_CPU_FRAGMENT_STATE_H
#define HELVIN_IMAGE_CPU_FRAGMENT_STATE_H

// The records that the CPU renderers share while they draw one quad: the
// sampling record of a texture unit, the fragment state of the quad, its
// vertices and the span record of the rasteriser.

#include <cstdint>

struct fe_bitmap_struct;

constexpr int FE_FRAGMENT_TEXTURE_UNITS = 16;
constexpr int FE_FRAGMENT_PARAMETERS = 64;
// Attribute sets a vertex (and so a span) carries: every texture coordinate
// set the programs address.
constexpr int FE_VERTEX_ATTRIBUTES = 16;

// Texture targets of a unit.
enum : uint8_t {
  FE_TARGET_RECT = 1,
  FE_TARGET_1D = 2,
  FE_TARGET_2D = 3,
  FE_TARGET_3D = 4,
};

// Wrap and filter codes of a unit.
enum : uint8_t {
  FE_WRAP_UNDEFINED = 0,  // sampled as black
  FE_WRAP_BLACK = 1,
  FE_WRAP_CLAMP = 2,
  FE_WRAP_PERIODIC = 3,
};
enum : uint8_t {
  FE_FILTER_POINT = 1,
  FE_FILTER_LINEAR = 2,
  FE_FILTER_NEAREST = 3,
};

struct fe_fragment_texture_unit {
  fe_bitmap_struct *bitmap;
  uint8_t wrap;
  uint8_t filter;
  uint8_t target;
  alignas(16) float border[4];
  // Set from the bitmap before a quad is drawn.
  float width, height, depth;
  uint32_t mode;
};

// The record of an unbound unit, shared by the process: one transparent
// black BGRA_8 texel, clamped, nearest, rectangle target.
fe_fragment_texture_unit *fe_fragment_null_texture_unit();

struct fe_fragment_state {
  // The destination rectangle in destination pixel space; the destination
  // bitmap's first pixel is its integral origin.
  double x, y, width, height;
  fe_bitmap_struct *destination;
  // A null entry reads as the unbound unit.
  fe_fragment_texture_unit *units[FE_FRAGMENT_TEXTURE_UNITS];
  uint32_t param_count;
  const float *params;  // param_count vectors of four floats
  alignas(16) float primary[4];
  alignas(16) float secondary[4];
  // Non-zero asks the renderers to stop; never null.
  const uint32_t *cancel;
  uint32_t mode;
  // Non-zero: the colours are composited source-over onto the destination's
  // pixels (fe_fragment_write_pixels_over) rather than written over them.
  uint32_t over;
  // Set for one band of a quad drawn in bands: the renderer draws the rows
  // in [band_first_row, band_end_row) of the whole polygon.
  uint32_t banded;
  int32_t band_first_row, band_end_row;
};

// A quad vertex: position, then the interpolated attribute sets (69 floats
// in all).
struct fe_vertex {
  float x, y, z, w;
  int32_t count;  // attribute sets in use, at most FE_VERTEX_ATTRIBUTES
  float attr[FE_VERTEX_ATTRIBUTES][4];
};
static_assert(sizeof(fe_vertex) == 69 * 4, "a vertex is 69 four-byte values");

// One section of a convex polygon between two vertex heights, advanced row by
// row by its callback.
struct fe_span {
  int32_t first_row;
  int32_t end_row;  // exclusive
  int32_t row;      // the current row
  float left_x0, right_x0;  // the edges at the first row
  float left_x, right_x;    // the edges at the current row
  int32_t left_pixel, right_pixel;  // the current edges rounded to nearest
  float left_dx, right_dx;
  int32_t count;  // attribute sets interpolated
  uint32_t mode;
  float left0[FE_VERTEX_ATTRIBUTES][4];
  float right0[FE_VERTEX_ATTRIBUTES][4];
  float left[FE_VERTEX_ATTRIBUTES][4];
  float right[FE_VERTEX_ATTRIBUTES][4];
  float left_step[FE_VERTEX_ATTRIBUTES][4];
  float right_step[FE_VERTEX_ATTRIBUTES][4];
};

// Every CPU program begins with these two functions. The render function
// draws a convex polygon of vertex_count vertices with the program.
using fe_fragment_render_fn = void (*)(const void *program, const fe_fragment_state *state,
                                       int32_t vertex_count, const fe_vertex *vertices);
struct fe_cpu_program {
  fe_fragment_render_fn render;
  void (*free)(void *program);
};

#endif

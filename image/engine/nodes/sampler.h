#ifndef HELVIN_IMAGE_ENGINE_NODES_SAMPLER_H
#define HELVIN_IMAGE_ENGINE_NODES_SAMPLER_H

#include <cstdint>

#include "image/engine/object.h"
#include "image/engine/shape.h"
#include "platform/dizuzi/color_space.h"

// Samplers ("fe-sampler"): an image wrapped for a kernel argument with a
// matrix from the sampler's space to the image's, a wrap mode, a filter
// mode and a result format.

struct fe_image_struct;
struct fe_params_struct;
struct fe_tree_node_struct;

enum : uint8_t {
  FE_WRAP_BLACK = 1,
  FE_WRAP_CLAMP = 2,
  FE_WRAP_PERIODIC = 3,
};

enum : uint8_t {
  FE_FILTER_POINT = 1,
  FE_FILTER_LINEAR = 2,
  FE_FILTER_NEAREST = 3,
};

enum : uint8_t {
  FE_SAMPLER_RESULT_FORMAT_GIVEN = 1,
  FE_SAMPLER_NO_COLOR_SPACE = 2,
};

struct fe_sampler_struct : fe_object_struct {
  fe_image_struct *image;  // retained
  DXAffineTransform matrix;
  DXSRegionRef shapes[2];  // domain and opaque area, computed on first request (atomic pointers)
  DXColorSpace *color_space;  // retained, or null
  uint8_t wrap_mode;
  uint8_t filter_mode;
  uint8_t result_format;
  uint8_t flags;
  fe_tree_node_struct *cached_node;  // the render-graph node last built for the sampler
  uint32_t cached_seed;              // the seed of the tree context that built it
};

fe_type_struct *fe_sampler_type_id();

// A sampler over the image with the options "affine_matrix", "color_space",
// "filter_mode", "result_format" and "wrap_mode"; null when memory ran out.
fe_sampler_struct *fe_sampler_new(fe_image_struct *image, const fe_params_struct *options);

// The sampler's modes by name: "undefined", "black", "clamp", "periodic";
// "point", "linear", "nearest"; null for any other value.
const char *fe_sampler_get_wrap_mode(const fe_sampler_struct *sampler);
const char *fe_sampler_get_filter_mode(const fe_sampler_struct *sampler);
// Whether the sampler matches colours, and the space it matches from (null
// when it matches none, or when its space is none).
bool fe_sampler_color_matching_p(const fe_sampler_struct *sampler);
DXColorSpace *fe_sampler_get_color_space(const fe_sampler_struct *sampler);
// The image's extent through the sampler's matrix, made integral.
void fe_sampler_get_extent(DXRect *extent, const fe_sampler_struct *sampler);

// The sampler's shape of a kind (0 domain, 1 opaque area): the image's
// shape through the matrix; kind 0 is infinite unless the wrap mode is
// black. A region in the answer is borrowed from the sampler.
void fe_sampler_get_shape(fe_sampler_struct *sampler, int kind, fe_shape *out);

#endif

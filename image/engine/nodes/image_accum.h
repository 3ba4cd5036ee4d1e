#ifndef HELVIN_IMAGE_ENGINE_NODES_IMAGE_ACCUM_H
#define HELVIN_IMAGE_ENGINE_NODES_IMAGE_ACCUM_H

#include <pthread.h>

#include <cstdint>

#include "image/engine/image.h"
#include "toolkit/list.h"

// Image accumulators ("fe-image-accum"): a fixed rectangle of pixels built
// up by compositing images into it. Adding an image only queues it; what is
// queued is rendered into the accumulator's tiled buffer, in the order of
// addition, when a context next needs the content (through the current
// image or fe_image_accum_sync). The content lives in a data object
// ("fe-image-accum-data") that images made from the accumulator keep alive,
// so clearing swaps in a new one and those images keep their content.

struct fe_params_struct;
struct fe_tiled_buffer_struct;

enum : uint8_t {
  FE_IMAGE_ACCUM_ABORTABLE = 1,
};

struct fe_image_accum_data_struct : fe_object_struct {
  pthread_mutex_t mutex;  // recursive; guards the pending list and the count
  DXRect extent;          // integral
  uint32_t format;
  DXColorSpace *color_space;  // retained, or null
  fe_tiled_buffer_struct *tiled_buffer;  // made at the first synchronisation
  uint32_t tile_target;
  x_list *pending;  // update records, newest first
  uint32_t count;   // sequence number of the last update added
  uint8_t flags;
};

struct fe_image_accum_struct : fe_object_struct {
  fe_image_accum_data_struct *data;  // retained
  fe_image_struct *image;            // the current image, retained, or null
};

fe_type_struct *fe_image_accum_type_id();
fe_type_struct *fe_image_accum_data_type_id();

// An accumulator over the integral rectangle of the extent in the format;
// options "color_space" (a colour space; another value gives none; without
// it the default working space) and "abortable" (false by default).
fe_image_accum_struct *fe_image_accum_new(uint32_t format, const fe_params_struct *options, const DXRect *extent);
DXRect fe_image_accum_get_extent(const fe_image_accum_struct *accum);
uint32_t fe_image_accum_get_format(const fe_image_accum_struct *accum);
// Queues the image, placed by the transform, for the integral rectangle of
// the rectangle (an empty rectangle queues nothing); the current image is
// dropped either way.
void fe_image_accum_set_image(fe_image_accum_struct *accum, fe_image_struct *image, const DXRect *rect,
                              const DXAffineTransform *transform);
// The current image (retained for the caller): the content as of the last
// addition so far, made when there is none; null when it cannot be made.
fe_image_struct *fe_image_accum_get_image(fe_image_accum_struct *accum);
// Renders everything queued so far on the context.
void fe_image_accum_sync(fe_context_struct *context, fe_image_accum_struct *accum);
// Starts again with empty content of the same extent, format, colour space
// and abort setting.
void fe_image_accum_clear(fe_image_accum_struct *accum);

#endif

#ifndef HELVIN_IMAGE_ENGINE_NODES_TEXTURE_IMAGE_H
#define HELVIN_IMAGE_ENGINE_NODES_TEXTURE_IMAGE_H

#include <pthread.h>

#include <cstdint>

#include "image/engine/image.h"
#include "toolkit/hash_table.h"

// Images over content that lives on the GPU: a client's OpenGL texture
// ("fe-image-texture"), wrapped by GPU contexts and read back once per
// OpenGL context by the others; and shared GPU/CPU surfaces.

struct fe_params_struct;

struct fe_image_texture_struct : fe_image_struct {
  pthread_mutex_t mutex;  // guards the read-backs
  uint32_t name;          // the client's texture
  DXColorSpace *color_space;  // retained, or null
  x_hash_table *readbacks;    // OpenGL context -> the image read back for it (or null); made on first use
  uint32_t target;            // engine texture target
};

fe_type_struct *fe_image_texture_type_id();

// An image over the client's texture of the OpenGL target (one of the five
// the engine knows; null for another), of the size and format; options
// "flipped", "opaque", "infinite_roi" (false by default), "premultiplied"
// (true), "color_space" and "origin".
fe_image_struct *fe_image_new_with_gl_texture(uint32_t name, uint32_t format, uint32_t gl_target,
                                              const fe_params_struct *options, double width, double height);

// Shared surfaces have no implementation on this platform: logs
// "Rizod: shared surfaces are not available\n" and gives null.
fe_image_struct *fe_image_new_with_plexa(void *surface, const fe_params_struct *options);

#endif

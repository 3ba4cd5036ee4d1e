#ifndef HELVIN_IMAGE_ENGINE_NODES_SWITCH_IMAGE_H
#define HELVIN_IMAGE_ENGINE_NODES_SWITCH_IMAGE_H

#include <cstdint>

#include "image/engine/image.h"
#include "image/engine/shape.h"

// Switch images ("fe-switch"): alternative images of the same content, of
// which a render keeps one that suits its context.

class MRObject;

// Flags of an alternative; 0 means no restriction.
enum : uint32_t {
  FE_SWITCH_CPU_ONLY = 2,
  FE_SWITCH_GPU_ONLY = 4,
  FE_SWITCH_CL_ONLY = 8,
  FE_SWITCH_JX_ONLY = 16,
};

constexpr uint32_t FE_SWITCH_MAX_CHILDREN = 127;

struct fe_switch_struct : fe_image_struct {
  MRObject *object;  // retained, or null
  DXColorSpace *color_space;
  DXSRegionRef domain_region;
  DXSRegionRef opaque_region;
  uint32_t count;
  fe_image_struct *children[FE_SWITCH_MAX_CHILDREN];  // retained
  uint32_t child_flags[FE_SWITCH_MAX_CHILDREN];
};

fe_type_struct *fe_switch_type_id();

// An empty switch: null extent, format 0.
fe_switch_struct *fe_switch_new();
// Appends an alternative (retained); a full switch and contradictory flags
// (2 with 4, 8 with 16, which are logged) refuse it.
void fe_switch_add_image(fe_switch_struct *image, fe_image_struct *child, uint32_t flags);
uint32_t fe_switch_get_count(const fe_switch_struct *image);
fe_image_struct *fe_switch_get_image(const fe_switch_struct *image, uint32_t index);
uint32_t fe_switch_get_flag(const fe_switch_struct *image, uint32_t index);
// Whether alternative index may be used on the context.
bool fe_switch_image_valid_for_context(const fe_switch_struct *image, uint32_t index, fe_context_struct *context);

#endif

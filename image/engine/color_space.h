#ifndef HELVIN_IMAGE_ENGINE_COLOR_SPACE_H
#define HELVIN_IMAGE_ENGINE_COLOR_SPACE_H

#include <cstdint>

// The colour spaces the engine core needs while the platform's 2D-graphics
// colour spaces are not available: device RGB (standing for the main
// display's space), generic linear RGB (the default working space) and device
// grey. Every use in the engine goes through these few calls, so that they
// can become thin wrappers over the platform's colour spaces.

enum fe_color_space_model : int32_t {
  FE_COLOR_SPACE_MODEL_UNKNOWN = -1,
  FE_COLOR_SPACE_MODEL_MONOCHROME = 0,
  FE_COLOR_SPACE_MODEL_RGB = 1,
  FE_COLOR_SPACE_MODEL_CMYK = 2,
  FE_COLOR_SPACE_MODEL_LAB = 3,
};

struct fe_color_space_struct;
using fe_color_space_ref = fe_color_space_struct *;

// Null is ignored by both.
fe_color_space_ref fe_color_space_retain(fe_color_space_ref space);
void fe_color_space_release(fe_color_space_ref space);

fe_color_space_model fe_color_space_get_model(fe_color_space_ref space);
// The colour-space type: 0 for device and calibrated spaces.
int32_t fe_color_space_get_type(fe_color_space_ref space);
const char *fe_color_space_get_name(fe_color_space_ref space);
int fe_color_space_component_count(fe_color_space_ref space);

class MRObject;
// The colour space an option value holds (not retained), or null when the
// value is not a colour space.
fe_color_space_ref fe_color_space_from_value(const MRObject *value);
// The colour space as an option value (the same object).
MRObject *fe_color_space_as_value(fe_color_space_ref space);

// New references to the shared spaces.
fe_color_space_ref fe_color_space_create_generic_linear_rgb();
fe_color_space_ref fe_color_space_create_device_rgb();
fe_color_space_ref fe_color_space_create_device_gray();
// The colour space of the main display.
fe_color_space_ref fe_color_space_create_main_display();

#endif

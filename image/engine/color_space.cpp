#include "image/engine/color_space.h"

struct fe_color_space_struct {
  const char *name;
  fe_color_space_model model;
  int32_t type;
  int components;
};

namespace {

// The shared spaces live for the whole process, so retaining and releasing
// them needs no count.
fe_color_space_struct g_generic_linear_rgb = {"kDXColorSpaceGenericRGBLinear", FE_COLOR_SPACE_MODEL_RGB, 0, 3};
fe_color_space_struct g_device_rgb = {"kDXColorSpaceDeviceRGB", FE_COLOR_SPACE_MODEL_RGB, 0, 3};
fe_color_space_struct g_device_gray = {"kDXColorSpaceDeviceGray", FE_COLOR_SPACE_MODEL_MONOCHROME, 0, 1};

}  // namespace

fe_color_space_ref fe_color_space_retain(fe_color_space_ref space) { return space; }
void fe_color_space_release(fe_color_space_ref) {}

fe_color_space_model fe_color_space_get_model(fe_color_space_ref space) {
  return space != nullptr ? space->model : FE_COLOR_SPACE_MODEL_UNKNOWN;
}
int32_t fe_color_space_get_type(fe_color_space_ref space) { return space != nullptr ? space->type : -1; }
const char *fe_color_space_get_name(fe_color_space_ref space) { return space != nullptr ? space->name : nullptr; }
int fe_color_space_component_count(fe_color_space_ref space) { return space != nullptr ? space->components : 0; }

fe_color_space_ref fe_color_space_create_generic_linear_rgb() { return &g_generic_linear_rgb; }
fe_color_space_ref fe_color_space_create_device_rgb() { return &g_device_rgb; }
fe_color_space_ref fe_color_space_create_device_gray() { return &g_device_gray; }
fe_color_space_ref fe_color_space_create_main_display() { return &g_device_rgb; }

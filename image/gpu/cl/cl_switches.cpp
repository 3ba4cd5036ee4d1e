// The FE_* switches of the OpenCL back end, read once per process.

#include <cstdlib>
#include <mutex>

#include "image/gpu/cl/cl_context.h"
#include "platform/libsystem/log.h"

namespace {

// Written only by read_all() and handed out by const reference, so callers of
// fe_cl_environment_switches() share this one object.
fe_cl_switches g_switches;
std::once_flag g_checked;

// A set switch is on when its number is not zero.
void read(const char *name, bool *value) {
  // An unset variable leaves the default alone. Text without a leading number, such as "yes",
  // counts as 0 and turns the switch off, while "2" turns it on.
  if (const char *text = std::getenv(name)) *value = std::atoi(text) != 0;
}

void read_all() {
  read("FE_ENABLE_CL_HALF_FLOAT", &g_switches.half_float);
  read("FE_ENABLE_CL_RGBA_14", &g_switches.rgba_14);
  read("FE_ENABLE_CL_HOISTING", &g_switches.hoisting);
  read("FE_ENABLE_CL_TRANSPOSE", &g_switches.transpose);
  // The raw pointer is kept so that the log line appears only when the variable itself turned the
  // cache on.
  const char *cache = std::getenv("FE_ENABLE_CL_IMAGE_CACHE");
  read("FE_ENABLE_CL_IMAGE_CACHE", &g_switches.image_cache);
  if (cache != nullptr && g_switches.image_cache) x_log("Enabled CL image cache\n");
  read("FE_ENABLE_CL_FAKE_PROGRAM", &g_switches.fake_program);
  read("FE_DISABLE_CL_TEXTURE_RANGE", &g_switches.texture_range_disabled);
  if (g_switches.texture_range_disabled)
    x_log("Disabling use of texture range extension for GL textures used with CL.\n");
  if (std::getenv("FE_ENABLE_CL_RGBx") != nullptr) {
    read("FE_ENABLE_CL_RGBx", &g_switches.rgbx);
    x_log("%s use of CL_RGBx format.\n", g_switches.rgbx ? "Enabling" : "Disabling");
  }
}

}  // namespace

const fe_cl_switches &fe_cl_environment_switches() {
  // Threads racing on the first call wait until read_all() has finished; later changes to the
  // environment go unnoticed.
  std::call_once(g_checked, read_all);
  return g_switches;
}

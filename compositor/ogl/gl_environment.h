#ifndef HELVIN_COMPOSITOR_OGL_GL_ENVIRONMENT_H
#define HELVIN_COMPOSITOR_OGL_GL_ENVIRONMENT_H

// The environment variables the OpenGL back end obeys, read once per
// process: LV_DISABLE_WORKAROUNDS, LV_MAX_TEXTURE_UNITS, LV_MAX_TEXTURE_SIZE,
// LV_DISABLED_EXTENSIONS and LV_PRINT_SHADERS.

#include <string>

namespace LV::OGL {

struct GLEnvironment {
  bool disable_workarounds = false;
  int max_texture_units = 0;  // 0: no limit of its own
  int max_texture_size = 0;
  std::string disabled_extensions;  // space-separated
  bool print_shaders = false;

  static GLEnvironment const &get();
  // Reads the variables again (tests that change them).
  static void reload();
};

// Whether `name` is one of the space-separated names of `list` (a null list
// has none): it must start the list or follow a space, and end the list or
// be followed by a space.
bool search_extension_list(char const *list, char const *name);

}  // namespace LV::OGL

#endif

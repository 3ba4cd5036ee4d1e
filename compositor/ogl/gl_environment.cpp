// The back end's environment variables and the extension-list search.

#include "compositor/ogl/gl_environment.h"

#include <cstdlib>
#include <cstring>

namespace LV::OGL {

namespace {

// Turns the process's environment variables into one shared GLEnvironment, filled on first use and
// overwritten in place by reload, and finds whole names in space-separated lists.
int env_int(char const *name) {
  char const *v = getenv(name);
  // An unset variable and non-numeric text both give 0, so "yes" leaves a switch off.
  return v ? atoi(v) : 0;
}

GLEnvironment read_environment() {
  GLEnvironment e;
  e.disable_workarounds = env_int("LV_DISABLE_WORKAROUNDS") != 0;
  e.max_texture_units = env_int("LV_MAX_TEXTURE_UNITS");
  e.max_texture_size = env_int("LV_MAX_TEXTURE_SIZE");
  if (char const *v = getenv("LV_DISABLED_EXTENSIONS")) e.disabled_extensions = v;
  e.print_shaders = env_int("LV_PRINT_SHADERS") != 0;
  return e;
}

GLEnvironment &environment() {
  static GLEnvironment e = read_environment();
  return e;
}

}  // namespace

GLEnvironment const &GLEnvironment::get() { return environment(); }

void GLEnvironment::reload() { environment() = read_environment(); }

bool search_extension_list(char const *list, char const *name) {
  if (!list || !name || !*name) return false;
  size_t const n = strlen(name);
  // In "GL_ARB_foo_bar GL_ARB_foo" the first hit for "GL_ARB_foo" is followed by '_', so the
  // search goes on to offset 15.
  for (char const *at = strstr(list, name); at; at = strstr(at + 1, name)) {
    bool const starts = at == list || at[-1] == ' ';
    bool const ends = at[n] == '\0' || at[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace LV::OGL

#ifndef HELVIN_COMPOSITOR_OGL_GL_NAMES_H
#define HELVIN_COMPOSITOR_OGL_GL_NAMES_H

// The values of the OpenGL enums the back end sends. Only the constants of
// the system's OpenGL headers are used; every call goes through the
// context's dispatch table.

#include <GL/gl.h>
#include <GL/glext.h>

#endif

// The renderer kind of the software rasteriser.

#include "compositor/software/sw_context.h"
#include "helvin/LVRenderOGL.h"

namespace {

LVRenderOGLRef sw_create(void *gl_context, void *pixel_format) {
  return reinterpret_cast<LVRenderOGLRef>(LV::OGL::sw_new_context(gl_context, pixel_format));
}

}  // namespace

extern "C" const LVRenderOGLCallbacks kLVRenderSoftwareCallbacks = {sw_create};

// The callbacks record that makes OpenGL renderers over platform OpenGL
// contexts.

#include "compositor/ogl/dxl_context.h"
#include "helvin/LVRenderOGL.h"

namespace {

LVRenderOGLRef dxl_new_context(void *gl_context, void *pixel_format) {
  if (!gl_context) return nullptr;
  auto *c = new LV::OGL::DXLContext(static_cast<DXLContextObj>(gl_context),
                                    static_cast<DXLPixelFormatObj>(pixel_format));
  return reinterpret_cast<LVRenderOGLRef>(static_cast<LV::OGL::Context *>(c));
}

}  // namespace

extern "C" const LVRenderOGLCallbacks kLVRenderDXLCallbacks = {dxl_new_context};

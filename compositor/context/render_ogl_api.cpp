// The LVRenderOGL functions: a renderer handle is the LV::OGL::Context.

#include "compositor/context/context.h"
#include "helvin/LVRenderOGL.h"

namespace {

// Exposes the renderer as C functions over an opaque handle, which is the context pointer itself,
// so the cast costs nothing and checks nothing. A back end's create callback makes the object; the
// other calls forward to it. A null handle is accepted throughout and gives null, zero, false or
// no effect.
LV::OGL::Context *cast(LVRenderOGLRef r) { return reinterpret_cast<LV::OGL::Context *>(r); }

}  // namespace

extern "C" {

LVRenderOGLRef LVRenderOGLNew_(const LVRenderOGLCallbacks *callbacks, void *gl_context,
                               void *pixel_format, uint32_t feature_flags) {
  // Null comes back both for a missing create callback and for a create that fails; flags are set
  // only on a renderer that exists.
  if (!callbacks || !callbacks->create) return nullptr;
  LVRenderOGLRef r = callbacks->create(gl_context, pixel_format);
  if (r) cast(r)->set_feature_flags(feature_flags);
  return r;
}

LVRenderOGLRef LVRenderOGLNew(const LVRenderOGLCallbacks *callbacks, void *gl_context,
                              uint32_t feature_flags) {
  return LVRenderOGLNew_(callbacks, gl_context, nullptr, feature_flags);
}

void LVRenderOGLDestroy(LVRenderOGLRef r) {
  if (!r) return;
  // Purging comes first because it needs a live context. The handle is invalid afterwards.
  cast(r)->purge();
  delete cast(r);
}

// A null update is passed on and has a meaning: collect then treats everything as retired and
// empties its caches and pools.
void LVRenderOGLCollect(LVRenderOGLRef r, LVRenderUpdateRef update) {
  if (r) cast(r)->collect(reinterpret_cast<LV::Render::Update *>(update));
}

void LVRenderOGLRender(LVRenderOGLRef r, LVRenderUpdateRef update) {
  // Unlike collection, rendering has no meaning for a null update, so the call is dropped.
  if (r && update) cast(r)->render(reinterpret_cast<LV::Render::Update *>(update));
}

void LVRenderOGLPurge(LVRenderOGLRef r) {
  if (r) cast(r)->purge();
}

void LVRenderOGLSetFeatureFlags(LVRenderOGLRef r, uint32_t flags) {
  if (r) cast(r)->set_feature_flags(flags);
}

uint32_t LVRenderOGLGetFeatureFlags(LVRenderOGLRef r) { return r ? cast(r)->feature_flags() : 0; }

void LVRenderOGLSetColorSpace(LVRenderOGLRef r, DXColorSpaceRef space) {
  if (r) cast(r)->set_colorspace(space);
}

void *LVRenderOGLGetGLContext(LVRenderOGLRef r) { return r ? cast(r)->backend_ctx() : nullptr; }

void LVRenderOGLSetGLContext(LVRenderOGLRef r, void *ctx) {
  if (r) cast(r)->set_backend_ctx(ctx);
}

void LVRenderDXLSetScissorOffset(LVRenderOGLRef r, int32_t x, int32_t y) {
  if (!r) return;
  cast(r)->scissor_offset_x_ = x;
  cast(r)->scissor_offset_y_ = y;
}

void LVRenderOGLInitializeTransitions(LVRenderOGLRef) {}

bool LVRenderSoftwareSetDestination(LVRenderOGLRef r, void *data, long rowbytes,
                                    unsigned long format, void *a, long b, int c, int d, int e,
                                    int f) {
  return r && cast(r)->set_destination(data, rowbytes, format, a, b, c, d, e, f);
}
}

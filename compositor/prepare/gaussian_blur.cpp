// The Gaussian blur layer filter drawn natively with the context's surface
// blur, and the registration of the compositor's callback tables.

#include <cmath>

#include "compositor/context/context.h"
#include "helvin/LVRenderOGL.h"
#include "platform/dizuzi/geometry.h"
#include "render/objects/filter.h"
#include "toolkit/transform3d.h"

namespace LV::OGL {

namespace {

// A blur reaches 2.8 radii (standard deviations) past what it is given.
constexpr double kBlurReach = 2.8;

double blur_radius(LV::Render::Filter const *filter) {
  static LVAtom const key = LVInternAtomWithCString("inputRadius", true);
  return filter->get_float_input(key, 0);
}

bool gaussianBlur_identity(LV::Render::Filter const *filter, LV::Render::Layer const *) {
  return !(blur_radius(filter) > 0);
}

// Domain and region of interest alike; a radius without end reaches
// everywhere.
void gaussianBlur_outset(LV::Render::Filter const *filter, LV::Render::Layer const *, DXRect *rect) {
  double const r = blur_radius(filter);
  if (!(r > 0) || DXRectIsNull(*rect) || DXRectIsInfinite(*rect)) return;
  if (!std::isfinite(r)) {
    *rect = DXRectInfinite;
    return;
  }
  *rect = DXRectInset(*rect, -kBlurReach * r, -kBlurReach * r);
}

void gaussianBlur_render(LV::Render::Filter const *filter, void *context, LV::Render::Layer const *,
                         void *surface) {
  auto &c = *static_cast<Context *>(context);
  auto *s = static_cast<Surface *>(surface);
  double const r = blur_radius(filter);
  if (!s || !(r > 0)) return;
  double sx = 1, sy = 1;
  if (Gstate const *g = c.gstate(); g && g->transform) LVTransform3DGetScale(g->transform, &sx, &sy);
  DXSize const radius{r * sx, r * sy};
  c.pending_state().function = 1;
  c.blur_surface(s, &radius, nullptr);
  c.pending_state().function = 0;
}

LV::Render::FilterCallbacks const gaussianBlur_vtable = [] {
  LV::Render::FilterCallbacks t;
  t.identity = &gaussianBlur_identity;
  t.dod = &gaussianBlur_outset;
  t.roi = &gaussianBlur_outset;
  t.render = &gaussianBlur_render;
  return t;
}();

}  // namespace

}  // namespace LV::OGL

extern "C" void LVRenderOGLInitializeFilters(void) {
  LV::Render::add_filter(LVInternAtomWithCString("gaussianBlur", true), &LV::OGL::gaussianBlur_vtable);
}

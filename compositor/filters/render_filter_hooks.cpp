#include "compositor/filters/render_filter_hooks.h"

#include <cmath>

#include "helvin/LVRenderOGL.h"
#include "image/api/filters/filter_coding.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "render/objects/filter.h"

namespace LV::OGL {

namespace {

LVAtom radius_atom() {
  static const LVAtom atom = LVInternAtomWithCString("inputRadius", true);
  return atom;
}

// A blur reaches three radii (standard deviations) past what it is given.
double blur_reach(const LV::Render::Filter *filter) {
  const double radius = filter->get_float_input(radius_atom(), 0);
  return radius > 0 && std::isfinite(radius) ? std::ceil(radius * 3) : 0;
}

bool blur_identity(const LV::Render::Filter *filter, const LV::Render::Layer *) { return blur_reach(filter) == 0; }

void blur_outset(const LV::Render::Filter *filter, const LV::Render::Layer *, DXRect *rect) {
  const double reach = blur_reach(filter);
  if (reach == 0 || DXRectIsInfinite(*rect) || DXRectIsNull(*rect)) return;
  *rect = DXRectInset(*rect, -reach, -reach);
}

// Slot 4 (drawing the blur) belongs to the compositor's filter passes.
const LV::Render::FilterCallbacks kGaussianBlur = [] {
  LV::Render::FilterCallbacks c;
  c.identity = &blur_identity;
  c.dod = &blur_outset;
  c.roi = &blur_outset;
  return c;
}();

Ref<MRObject> placeholder_image(DXRect rect) {
  if (DXRectIsInfinite(rect)) {
    static JXImage *const infinite = JXImage::imageWithColor(JXColor::colorWithRed(1, 1, 1, 0.5).get()).leak();
    return Ref<MRObject>(infinite);
  }
  Ref<JXImage> plane = JXImage::imageWithColor(JXColor::colorWithRed(1, 1, 1, 0.5).get());
  return plane ? Ref<MRObject>(plane->imageByCroppingToRect(rect).get()) : nullptr;
}

DXRect image_extent(MRObject *image) {
  auto *i = dynamic_cast<JXImage *>(image);
  return i ? i->extent() : DXRect{};
}

Ref<MRArray> archive_classes() { return JXArchiveAllowedClassNames(); }

}  // namespace

void install_render_filter_hooks() {
  static const bool installed = [] {
    LV::Render::FilterHooks hooks;
    hooks.initialize_filters = &LVRenderOGLInitializeFilters;
    hooks.initialize_transitions = +[] { LVRenderOGLInitializeTransitions(nullptr); };
    hooks.archive_classes = &archive_classes;
    hooks.placeholder_image = &placeholder_image;
    hooks.image_extent = &image_extent;
    LV::Render::set_filter_hooks(hooks);
    return true;
  }();
  (void)installed;
}

}  // namespace LV::OGL

extern "C" void LVRenderOGLInitializeFilters(void) {
  LV::Render::add_filter(LVInternAtomWithCString("gaussianBlur", true), &LV::OGL::kGaussianBlur);
}

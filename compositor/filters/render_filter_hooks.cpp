/*
 * Fills a table of callbacks and registers it with the render tree, so that filters there can set
 * up the built-in types, make placeholder images and measure images without calling the image API
 * themselves.
 */
#include "compositor/filters/render_filter_hooks.h"

#include "helvin/LVRenderOGL.h"
#include "image/api/filters/filter_coding.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "render/objects/filter.h"

namespace LV::OGL {

namespace {

Ref<MRObject> placeholder_image(DXRect rect) {
  if (DXRectIsInfinite(rect)) {
    // The infinite placeholder is made once, shared and deliberately kept for the life of the
    // process; finite ones are cropped anew for each call.
    static JXImage *const infinite = JXImage::imageWithColor(JXColor::colorWithRed(1, 1, 1, 0.5).get()).leak();
    return Ref<MRObject>(infinite);
  }
  Ref<JXImage> plane = JXImage::imageWithColor(JXColor::colorWithRed(1, 1, 1, 0.5).get());
  return plane ? Ref<MRObject>(plane->imageByCroppingToRect(rect).get()) : nullptr;
}

DXRect image_extent(MRObject *image) {
  auto *i = dynamic_cast<JXImage *>(image);
  // A null pointer or an object of another type fails the cast and yields the zero rectangle.
  return i ? i->extent() : DXRect{};
}

Ref<MRArray> archive_classes() { return JXArchiveAllowedClassNames(); }

}  // namespace

void install_render_filter_hooks() {
  // Initialising a function-local static runs the lambda once, even when several threads arrive
  // together.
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

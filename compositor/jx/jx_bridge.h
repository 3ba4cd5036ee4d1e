#ifndef HELVIN_COMPOSITOR_JX_JX_BRIDGE_H
#define HELVIN_COMPOSITOR_JX_JX_BRIDGE_H

// The image-filter bridge: how the compositor runs image-API filters on
// its surfaces without including the image API. Images and image contexts
// cross it as opaque object pointers, each carrying one retain owned by
// whoever it was returned to. Every operation runs in its own autorelease
// pool and swallows exceptions of the object runtime (logged as
// "Lumavis: ignoring exception: ..."); it then yields what it had so far,
// normally null, and the frame goes on. The back ends' halves
// (create_jxcontext, create_jximage, render_jximage) are virtual members
// of Context; this is the shared half.

#include "helvin/DXGeometry.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "toolkit/bounds.h"

namespace LV::Render {
class Filter;
}

namespace LV::OGL {

class Context;

void jx_log_exception(MRException const &e);

// Runs fn inside an autorelease pool; an exception of the object runtime
// is logged and swallowed. False when one was thrown.
template <class F>
bool jx_guarded(F &&fn) {
  MRAutoreleasePool pool;
  try {
    fn();
    return true;
  } catch (MRException const &e) {
    jx_log_exception(e);
    return false;
  }
}

// The placeholder's texture name and its reach: it covers device space
// from -kJXPlaceholderOffset to +kJXPlaceholderOffset on both axes.
inline constexpr unsigned kJXPlaceholderTexture = 0xDEADBEEF;
inline constexpr double kJXPlaceholderOffset = 16384;

// A retained placeholder image moved through the inverse of m (identity
// when null); the unmoved placeholder goes to *placeholder (retained), or
// is released when that is null.
void const *create_null_jximage(DXAffineTransform const *m, void const **placeholder);
// For each of the n placeholders, the device-space region of it that the
// image needs to produce roi; the null bounds without an image context
// or for a placeholder of which nothing is needed. With release, the
// image and the placeholders are released.
void measure_jximage(void const *ctx, void const *image, DXAffineTransform const *m, LV::Bounds const *roi,
                     unsigned n, void const *const *placeholders, LV::Bounds *regions, bool release);
// The filter's output for the image (retained), or null. The filter's
// inputs are cleared again before this returns, whatever happened.
void const *apply_jxfilter(LV::Render::Filter const *filter, void const *image, bool release);
void const *apply_jxcomposite(LV::Render::Filter const *filter, void const *image, void const *background,
                              bool release);
void const *apply_jxtransition(LV::Render::Filter const *filter, float time, void const *image,
                               void const *target, DXRect const &extent, bool release);
void delete_jximage(void const *image);
// Lets the image context free what it can.
void collect_jxcontext(void const *ctx);

// For the back ends' halves. The option dictionary of a new image context
// (retained; gl adds the software-renderer key).
void const *jx_context_options(Context &c, bool gl);
// The image placed in layer space: pixel (0, 0) at origin in device space,
// then through the inverse of m (identity when null). With flip_height > 0
// the image's rows run the other way (its top row at origin's y). Retained;
// the unplaced image is released.
void const *place_jximage(void const *image, DXPoint origin, DXAffineTransform const *m, double flip_height);
// Renders the image through m (identity when null) within bounds with the
// context (which has its destination bound).
void render_jximage_in(void const *ctx, void const *image, DXAffineTransform const &m, LV::Bounds const &bounds);

}  // namespace LV::OGL

#endif

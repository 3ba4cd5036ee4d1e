// The software context's half of the image-filter bridge: a bitmap image
// context rendering into the current target's memory, and images over
// surface memory. Surface and target rows run from the bottom edge up
// (row 0 at the bounds' y) while the image API's bitmaps hold their top
// row first. A surface becomes an image whose bitmap is marked as holding
// its bottom row first, so the engine reads it upright with no transform
// and no extra pass; the target is handed over with its rows in their own
// order and the context's transform mirrored, which moves no pixel off the
// pixel grid.

#include "compositor/jx/jx_bridge.h"
#include "compositor/software/sw_context.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/params.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace LV::OGL {

namespace {

constexpr int32_t kBGRA8 = 22;  // 0xAARRGGBB words in native (little-endian) byte order

}  // namespace

void const *SWContext::create_jxcontext() {
  void const *options = jx_context_options(*this, false);
  void const *out = nullptr;
  jx_guarded([&] {
    auto const *d = static_cast<MRDictionary const *>(options);
    out = JXBitmapContext::contextWithOptions(d).leak();
  });
  delete_jximage(options);
  return out;
}

void const *SWContext::create_jximage(Surface *s, DXAffineTransform const *m) {
  if (!s) return nullptr;
  if (s == surface_top_ && surface_set_ != s) {
    set_surface(s);
    surface_set_ = s;
  }
  auto *sw = static_cast<SWSurface *>(s);
  void const *image = nullptr;
  jx_guarded([&] {
    if (!sw->pixels || s->image_kind != 0 || s->width == 0 || s->height == 0) {
      image = Ref<JXImage>(JXImage::nullImage()).leak();
      return;
    }
    fe_bitmap_struct bitmap{};
    if (!fe_bitmap_init_with_data(&bitmap, sw->pixels, sw->rowbytes, sw->rowbytes * int64_t(s->height), s->width,
                                  s->height, 1, kBGRA8))
      return;
    fe_params_struct list;
    fe_params_init(&list);
    Ref<MRString> key = MRString::stringWithUTF8String("color_space");
    if (DXColorSpace *space = color_space()) fe_params_add(&list, key.get(), space);
    // Row 0 of the memory is the image's bottom row, as on the surface.
    Ref<MRString> flipped = MRString::stringWithUTF8String("flipped");
    Ref<MRNumber> no = MRNumber::numberWithBool(false);
    fe_params_add(&list, flipped.get(), no.get());
    // The surface's memory outlives the image: the frame that made the
    // image draws it before the surface goes back to the pool.
    fe_image_struct *node = fe_image_new_with_bitmap(&bitmap, nullptr, nullptr, &list);
    fe_params_free(&list);
    if (node) image = JXImage::_imageWithfeImage(node).leak();
  });
  if (!image) return nullptr;
  return place_jximage(image, DXPoint{double(s->bounds.x), double(s->bounds.y)}, m, 0);
}

void SWContext::render_jximage(void const *ctx, void const *image, DXAffineTransform const *m,
                               LV::Bounds const *bounds, bool release_image) {
  if (!image) return;
  if (surface_top_ && surface_set_ != surface_top_) {
    set_surface(surface_top_);
    surface_set_ = surface_top_;
  }
  SWTarget const &t = target_;
  if (ctx && bounds && t.color && t.bytes_per_pixel == 4 && t.x1 > t.x0 && t.y1 > t.y0) {
    LV::Bounds area = *bounds;
    LV::Bounds const whole{t.x0, t.y0, t.x1 - t.x0, t.y1 - t.y0};
    if (area.intersect(whole)) {
      jx_guarded([&] {
        auto *c = static_cast<JXBitmapContext *>(const_cast<void *>(ctx));
        int64_t const h = t.y1 - t.y0;
        DXAffineTransform ctm = m ? *m : DXAffineTransformIdentity;
        void *data = t.color;
        int64_t rowbytes = t.color_stride;
        if (rowbytes > 0) {
          // Rows bottom-up in memory: the image is drawn mirrored about
          // the target's middle row line.
          double const axis = double(t.y0) + double(t.y1);
          ctm = DXAffineTransformConcat(ctm, DXAffineTransformMake(1, 0, 0, -1, 0, axis));
          area.y = int32_t(axis) - (area.y + area.height);
        } else {
          data = t.color + (h - 1) * t.color_stride;
          rowbytes = -rowbytes;
        }
        DXRect const rect = DXRectMake(t.x0, t.y0, t.x1 - t.x0, h);
        if (!c->setBitmap(data, rowbytes, rect, kBGRA8)) return;
        render_jximage_in(ctx, image, ctm, area);
        c->setBitmap(nullptr, 0, rect, kBGRA8);
      });
    }
  }
  if (release_image) delete_jximage(image);
  if (surface_top_) surface_top_->is_clear = false;
  surface_is_clear_ = false;
}

}  // namespace LV::OGL

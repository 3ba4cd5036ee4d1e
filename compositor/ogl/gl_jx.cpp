// The OpenGL context's half of the image-filter bridge: an OpenGL image
// context on the renderer's own GL context, and images over surface
// textures.

#include "compositor/jx/jx_bridge.h"
#include "compositor/ogl/dxl_context.h"
#include "compositor/ogl/gl_names.h"
#include "image/api/jx_image.h"
#include "image/api/jx_opengl_context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"

namespace LV::OGL {

namespace {

constexpr unsigned kGLBGRA = 0x80E1;
constexpr unsigned kGLPackAlignment = 0x0D05;

}  // namespace

void const *DXLContext::create_jxcontext() {
  void const *options = jx_context_options(*this, true);
  void const *out = nullptr;
  jx_guarded([&] {
    auto const *d = static_cast<MRDictionary const *>(options);
    out = JXOpenGLContext::contextWithDXLContext(ctx_, pixel_format_, d).leak();
  });
  delete_jximage(options);
  return out;
}

void const *DXLContext::create_jximage(Surface *s, DXAffineTransform const *m) {
  if (!s) return nullptr;
  if (s == surface_top_ && surface_set_ != s) {
    set_surface(s);
    surface_set_ = s;
  }
  // Drawn in the current batch: the commands that draw it must reach the
  // texture before the image API reads it.
  if (s->last_used == update_count_) {
    flush(false);
    update_count_++;
  }
  void const *image = nullptr;
  if (!s->texture) {
    jx_guarded([&] { image = Ref<JXImage>(JXImage::nullImage()).leak(); });
    return image;
  }
  // The image context draws with GL objects of its own, which do not see
  // this context's textures: the surface's pixels are read back into
  // memory (rows bottom-up, as the texture holds them) and drawn from
  // there.
  size_t const rowbytes = size_t(s->width) * 4;
  Ref<MRMutableData> pixels = MRMutableData::dataWithLength(rowbytes * s->height);
  if (!pixels) return nullptr;
  gl_->BindTexture(s->target, s->texture);
  gl_->PixelStorei(kGLPackAlignment, 4);
  gl_->GetTexImage(s->target, 0, kGLBGRA, GL_UNSIGNED_BYTE, pixels->mutableBytes());
  gl_->BindTexture(s->target, 0);
  // The mirror believes some other texture is bound on the active unit.
  flags_ |= kTexturesChanged;
  jx_guarded([&] {
    image = JXImage::imageWithBitmapData_colorSpace(pixels.get(), rowbytes,
                                                    DXSize{double(s->width), double(s->height)}, 22, color_space())
                .leak();
  });
  if (!image) return nullptr;
  return place_jximage(image, DXPoint{double(s->bounds.x), double(s->bounds.y)}, m, double(s->height));
}

void DXLContext::render_jximage(void const *ctx, void const *image, DXAffineTransform const *m,
                                LV::Bounds const *bounds, bool release_image) {
  if (surface_top_ && surface_set_ != surface_top_) {
    set_surface(surface_top_);
    surface_set_ = surface_top_;
  }
  ContextState saved;
  push_context_state(&saved);
  ContextState &st = pending_state();
  st.function = 12;  // no generated shader
  st.blend &= uint8_t(~ContextState::kBlendEnabled);
  pending_scissor_enabled_ = false;
  committed_scissor_ = LV::Bounds(0, 0, 0, 0);
  update_state();
  set_active_texture(0);
  if (ctx && image && bounds) render_jximage_in(ctx, image, m ? *m : DXAffineTransformIdentity, *bounds);
  if (release_image) delete_jximage(image);
  // The image context leaves GL state of its own: what the mirror
  // believes bound is bound again at the next draw, and the bound
  // target's viewport and projection stay the frame's.
  resync_state();
  pop_context_state(&saved);
  if (surface_top_) surface_top_->is_clear = false;
  surface_is_clear_ = false;
}

}  // namespace LV::OGL

#ifndef HELVIN_COMPOSITOR_OGL_DXL_CONTEXT_H
#define HELVIN_COMPOSITOR_OGL_DXL_CONTEXT_H

// LV::OGL::DXLContext: the OpenGL back end bound to one platform OpenGL
// context. It reads the limits and extensions of the context's virtual
// screen, refuses hardware that cannot composite, builds the shader
// preamble and maps scissor rectangles to the framebuffer drawn into.

#include <string>

#include "compositor/ogl/gl_context.h"
#include "platform/dizuzi/gl/dxl.h"

namespace LV::OGL {

class DXLContext : public GLContext {
 public:
  // Retains ctx and the pixel format (the context's own when null); the
  // caller makes ctx current around every use.
  explicit DXLContext(DXLContextObj ctx, DXLPixelFormatObj pixel_format = nullptr);
  ~DXLContext() override;

  bool update() override;
  char const *shader_preamble() const override { return preamble_.c_str(); }
  LV::Bounds window_bounds(LV::Bounds const &r) const override;

  // --- Images (dxl_image.cpp) ---
  void bind_color_cube(unsigned slot, LV::Render::Image *image) override;
  void unbind_color_cube(unsigned slot) override;
  bool should_tile_image(LV::Render::Texture *texture) override;
  Image *bind_image_impl(unsigned unit, LV::Render::Texture *texture, unsigned flags, TextureFilter min,
                         TextureFilter mag, float bias, float *rect) override;
  // The image-filter bridge through an OpenGL image context on this
  // context (gl_jx.cpp).
  void const *create_jxcontext() override;
  void const *create_jximage(Surface *s, DXAffineTransform const *m) override;
  void render_jximage(void const *ctx, void const *image, DXAffineTransform const *m, LV::Bounds const *bounds,
                      bool release) override;
  Image *new_image() override;
  void delete_image(Image *image) override;
  void bind_table_image(unsigned unit, LV::Render::Image *image) override;
  // Uploads the record's render image into its bound texture (a new
  // texture image when create is set).
  void update_image(Image *record, bool create);
  // A single-channel mipmapped 2D texture on GL unit `unit` from `levels`
  // square levels of bytes, the first `size` texels wide; 0 without data.
  unsigned mipmapped_texture(unsigned unit, unsigned size, unsigned levels, uint8_t const *data);
  // Whether render images of the format can be uploaded here.
  bool upload_supported(uint32_t format) const;

  void update_limits(int screen);
  // Whether extension `name` is available: not disabled through
  // LV_DISABLED_EXTENSIONS, and named in `extensions` or in `more`.
  static bool check_extension(char const *extensions, char const *more, char const *name);
  // The capability bits that follow from the extension bits and the
  // renderer identifier, with the workarounds unless they are disabled.
  static uint32_t derive_capabilities(uint32_t extension_bits, uint32_t renderer_id,
                                      bool disable_workarounds);
  // The text every shader starts with, for a capability word.
  static std::string shader_preamble_for(uint32_t capabilities);

  DXLContextObj dxl_context() const { return ctx_; }
  bool supported() const { return (dxl_flags_ & kSupported) != 0; }
  bool double_buffered() const { return (dxl_flags_ & kDoubleBuffered) != 0; }
  uint32_t update_count() const { return update_count_; }

 private:
  bool fits_texture(uint32_t w, uint32_t h) const;
  void bind_unit(unsigned unit, Image *record);
  void hold_render_image(Image *record, LV::Render::Image *image);
  void bind_special_image(unsigned unit, LV::Render::Image *image, uint16_t target);
  unsigned color_cube_unit(unsigned slot);

  static constexpr uint8_t kSupported = 0x2;
  static constexpr uint8_t kDoubleBuffered = 0x4;

  DXLContextObj ctx_;
  DXLPixelFormatObj pixel_format_;
  std::string preamble_;
  int32_t last_screen_ = -1;
  uint8_t dxl_flags_ = 0;
};

}  // namespace LV::OGL

#endif

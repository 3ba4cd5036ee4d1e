#ifndef HELVIN_COMPOSITOR_SOFTWARE_SW_CONTEXT_H
#define HELVIN_COMPOSITOR_SOFTWARE_SW_CONTEXT_H

// LV::OGL::SWContext: the renderer that needs no graphics hardware. It
// composites into a memory bitmap given by the host (the destination) and
// into 32-bit offscreen surfaces of its own, binds render images, surfaces
// and coverage shapes to three image slots, blurs surfaces with a tent
// convolution and draws every primitive through its own polygon scan
// converter and span pipeline.

#include "compositor/context/context.h"
#include "compositor/software/scanline.h"
#include "helvin/DXGeometry.h"

namespace LV::OGL {

// An offscreen surface of the software context: 32-bit premultiplied
// 0xAARRGGBB words, rows top to bottom (row 0 at the bounds' y). A surface
// whose image kind is not 0 is a single 8-bit alpha plane.
struct SWSurface : Surface {
  int64_t rowbytes = 0;
  uint8_t *pixels = nullptr;
  size_t mapped_length = 0;  // what aligned_malloc reported
  size_t capacity = 0;       // 0 for memory the surface does not own
};

// Kinds of an image slot's binding (kept in the state's texture target
// field of the slot; the texture name field holds the bound object).
enum SWUnitKind : uint16_t {
  kSWUnitNone = 0,
  kSWUnitImage = 1,
  kSWUnitOpaqueImage = 2,
  kSWUnitSurface = 3,
  kSWUnitShape = 4,  // object 1 square, 2 circle
};

// The record the context keeps for one render texture, in the renderer's
// image table. It adds nothing to the base record, whose fields hold:
// render_image, the drawn image with one data use taken; texture, non-zero
// once the image passed the size check (the record is then its own bound
// handle); target, the unit kind (kSWUnitImage or kSWUnitOpaqueImage); the
// two GL filters; flags, Image::kFlipped and Image::kOpaque.
struct SWImage : Image {};

// Bind flag: the caller wants the rows of an image flipped.
inline constexpr unsigned kBindFlipped = 0x100;
// Effective feature flag: the destination's y axis points down.
inline constexpr uint32_t kFeatureFlippedDestination = 0x1;
// The largest image width or height the context binds.
inline constexpr uint32_t kSWMaxImageSize = 32768;

class SWContext : public Context {
 public:
  SWContext();
  ~SWContext() override;

  using Context::draw_elements;
  uint32_t get(ContextProperty p) override;
  void draw_elements(PrimitiveMode mode, unsigned count, uint16_t const *indices, Vertex const *vertices,
                     unsigned first, unsigned last) override;
  void bind_square(unsigned unit, float *range) override;
  void bind_circle(unsigned unit, float *range) override;
  Surface *create_surface(LV::Bounds const *bounds) override;
  Surface *create_null_surface() override;
  void finalize_surface(Surface *s) override;
  void set_surface(Surface *s) override;
  bool function_supported(unsigned function) override;
  bool set_destination(void *data, long rowbytes, unsigned long depth, void *alpha_data, long alpha_rowbytes,
                       int x, int y, int width, int height) override;

  // Image slots. bind_image_impl writes the texture rectangle (s0, t0,
  // s1, t1) into rect and returns whether anything was bound; the bias is
  // not used.
  Image *bind_image_impl(unsigned unit, LV::Render::Texture *texture, unsigned flags, TextureFilter min,
                         TextureFilter mag, float bias, float *rect) override;
  virtual void unbind_image(LV::Render::Texture *texture, unsigned unit);
  void bind_surface(Surface *s, unsigned unit, TextureFilter min, TextureFilter mag) override;
  void unbind_surface(Surface *s, unsigned unit) override;
  // Draws the surface blurred by a tent convolution of the given radius
  // into the current target, moved by offset when given.
  void blur_surface(Surface *s, DXSize const *radius, DXSize const *offset) override;

  // The image-filter bridge over a bitmap image context on this
  // context's memory (sw_jx.cpp).
  void const *create_jxcontext() override;
  void const *create_jximage(Surface *s, DXAffineTransform const *m) override;
  void render_jximage(void const *ctx, void const *image, DXAffineTransform const *m, LV::Bounds const *bounds,
                      bool release) override;

  Image *new_image() override;
  // Ends a record: gives back its data use of the render image.
  void delete_image(Image *record) override;
  // Resolves the texture into the record: the render image it draws.
  LV::Render::Texture *retain_image(Image *record, LV::Render::Texture *texture);

  SWTarget const &target() const { return target_; }
  SWTarget const &destination() const { return destination_; }

  // Resolves image slot `slot` of the pending state for a draw.
  void resolve_unit(unsigned slot, SWTexture *out);

 private:
  SWTarget target_;
  SWTarget destination_;
};

// Makes a software context; the arguments are not used.
Context *sw_new_context(void *gl_context, void *pixel_format);

}  // namespace LV::OGL

#endif

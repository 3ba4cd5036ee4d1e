// The OpenGL back end's image records: render images uploaded as textures
// (again only when their content seed moves), texture targets, filters and
// coordinate rectangles, lookup tables and colour cubes, and mipmapped
// coverage textures.

#include <cstdio>

#include "compositor/color/color_program_cache.h"
#include "compositor/color/lut_cache.h"
#include "compositor/ogl/dxl_context.h"
#include "compositor/ogl/gl_names.h"
#include "platform/libsystem/log.h"
#include "render/images/image.h"
#include "render/images/surface.h"
#include "render/images/pixel_format.h"

namespace LV::OGL {

namespace {

// The 4:2:2 YCbCr pixel format and its two byte orders of the platform's
// YCbCr extension.
constexpr unsigned kGLYCbCr422 = 0x85B9;
constexpr unsigned kGLUnsignedShort88 = 0x85BA;
constexpr unsigned kGLUnsignedShort88Rev = 0x85BB;

// One row of kUploadFormats. internal_format is how GL stores the texels; format and type describe
// the pixels as they lie in client memory. swap_bytes becomes GL_UNPACK_SWAP_BYTES during the
// upload, and kind is copied into the image record when its texture is created.
struct UploadFormat {
  unsigned internal_format, format, type;
  bool swap_bytes;
  uint32_t needs;  // capability bits, any of which will do (0: none)
  uint8_t kind;
};

// Either bit is enough, because upload_supported() tests the mask with a plain AND and accepts a
// nonzero result.
constexpr uint32_t kNeedsFloat = kCapFloatPixels | kCapTextureFloat;

// Indexed by render pixel format.
constexpr UploadFormat kUploadFormats[LV::Render::kFormatCount] = {
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, false, 0, kImagePlain},
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, 0, kImagePlain},
    {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, false, 0, kImagePlain},
    {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, 0, kImagePlain},
    {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, 0, kImagePlain},
    {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, 0, kImagePlain},
    {GL_RGBA8, kGLYCbCr422, kGLUnsignedShort88, false, kCapYCbCr422, kImagePlain},
    {GL_RGBA8, kGLYCbCr422, kGLUnsignedShort88Rev, false, kCapYCbCr422, kImagePlain},
    {GL_INTENSITY8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false, 0, kImageCoverageAlpha},
    {GL_INTENSITY8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false, 0, kImagePlain},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false, kNeedsFloat, kImagePlain},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, false, kNeedsFloat, kImagePlain},
    {GL_INTENSITY16F_ARB, GL_LUMINANCE, GL_HALF_FLOAT, false, kNeedsFloat, kImagePlain},
    {GL_INTENSITY32F_ARB, GL_LUMINANCE, GL_FLOAT, false, kNeedsFloat, kImagePlain},
};

// Clearing the lowest set bit leaves 0 only when there was a single one: 64 & 63 is 0, while 96 &
// 95 is 64. Zero is tested first, since it would otherwise pass.
bool power_of_two(uint32_t v) { return v && (v & (v - 1)) == 0; }

// The unpack state an upload changes, saved and put back around it.
class UnpackState {
 public:
  // Reads the current values from GL, so the object must be constructed before the first
  // PixelStorei() of an upload.
  explicit UnpackState(DXLDispatch const *gl) : gl_(gl) {
    for (unsigned i = 0; i < kCount; i++) gl_->GetIntegerv(kNames[i], &saved_[i]);
  }
  // Runs at scope exit, so early returns after construction restore the state too. The context
  // must still be current at that point.
  ~UnpackState() {
    for (unsigned i = 0; i < kCount; i++) gl_->PixelStorei(kNames[i], saved_[i]);
  }
  // A copy would put the same saved values back a second time, possibly over state set in between.
  UnpackState(UnpackState const &) = delete;
  UnpackState &operator=(UnpackState const &) = delete;

 private:
  static constexpr unsigned kCount = 5;
  // saved_ runs parallel to this array. An unpack parameter that an upload changes but that is not
  // named here would stay changed afterwards.
  static constexpr unsigned kNames[kCount] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                                              GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
  DXLDispatch const *gl_;
  int saved_[kCount] = {};
};

}  // namespace

Image *DXLContext::new_image() { return new DXLImage; }

// The product is formed in 64 bits: a 65536 by 65536 image would wrap to 0 in 32 bits and seem to
// fit. An image exactly at a limit is not tiled, as the comparisons are strict.
bool DXLContext::should_tile_image(LV::Render::Texture *t) {
  int64_t const w = t->width(), h = t->height();
  return w > max_texture_size_ || h > max_texture_size_ || w * h > int64_t(tile_pixel_limit_);
}

// The range check comes first because the format indexes the table. A row with needs of 0 is
// accepted on any context.
bool DXLContext::upload_supported(uint32_t format) const {
  if (format >= LV::Render::kFormatCount) return false;
  uint32_t const needs = kUploadFormats[format].needs;
  return !needs || (capabilities_ & needs);
}

// Rejects empty images as well as oversized ones. The sides are widened to 64 bits, so a value
// above the signed 32-bit range cannot turn negative and pass.
bool DXLContext::fits_texture(uint32_t w, uint32_t h) const {
  return w >= 1 && h >= 1 && int64_t(w) <= max_texture_size_ && int64_t(h) <= max_texture_size_;
}

// Leaves the record's texture bound on the unit and the unit active, so that TexParameter and
// TexImage calls that follow reach this texture. The record's target and texture must be set
// beforehand.
void DXLContext::bind_unit(unsigned unit, Image *record) {
  ContextState &p = pending_state();
  p.texture_target[unit] = record->target;
  p.texture_name[unit] = record->texture;
  update_texture(unit);
  // update_texture() activates the unit only when it has something to bind. With the texture
  // already bound, another unit could still be the active one.
  set_active_texture(unit);
}

// Makes the record hold the data of image and let go of what it held before. Binding the same
// image again changes nothing, so the retains and releases stay paired.
void DXLContext::hold_render_image(Image *record, LV::Render::Image *image) {
  if (record->render_image == image) return;
  // The new image is retained before the old one is released, so nothing the two share can lose
  // its last hold in between.
  image->retain_data();
  if (record->render_image) record->render_image->release_data();
  record->render_image = image;
}

// Works on the texture currently bound to the record's target on the active unit, so callers go
// through bind_unit() and hold_render_image() first. The early returns leave the seed as it was.
void DXLContext::update_image(Image *record, bool create) {
  LV::Render::Image *image = record->render_image;
  if (!image) return;
  uint32_t const format = image->format();
  if (!upload_supported(format)) return;
  UploadFormat const &f = kUploadFormats[format];
  // Bytes per pixel. The row lengths below are divided by it, hence the check for zero.
  size_t const bpp = LV::Render::format_bpp(format) / 8;
  if (bpp == 0) return;

  UnpackState const saved(gl_);
  gl_->PixelStorei(GL_UNPACK_SWAP_BYTES, f.swap_bytes ? 1 : 0);
  gl_->PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl_->PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // Rows are placed by their row length alone, whatever their alignment.
  gl_->PixelStorei(GL_UNPACK_ALIGNMENT, 1);

  unsigned const target = record->target;
  if (target == GL_TEXTURE_3D) {
    // A colour cube: N planes of N rows of N texels.
    int const n = int(image->width());
    // GL counts row length in texels, not bytes: 1024 bytes per row at 4 bytes per pixel gives
    // 256. This lets rows carry padding at their end.
    gl_->PixelStorei(GL_UNPACK_ROW_LENGTH, int(image->rowbytes(0) / bpp));
    if (create)
      gl_->TexImage3D(target, 0, int(f.internal_format), n, n, n, 0, f.format, f.type, image->data(0));
    else
      gl_->TexSubImage3D(target, 0, 0, 0, 0, n, n, n, f.format, f.type, image->data(0));
  } else if (target == GL_TEXTURE_2D && image->levels() > 1) {
    gl_->TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this limit GL expects a chain down to 1 by 1 and treats a shorter one as incomplete.
    // An image of 3 levels sets it to 2.
    gl_->TexParameteri(target, GL_TEXTURE_MAX_LEVEL, int(image->levels() - 1));
    for (uint32_t level = 0; level < image->levels(); level++) {
      // Set again for each level, since each has its own bytes per row.
      gl_->PixelStorei(GL_UNPACK_ROW_LENGTH, int(image->rowbytes(level) / bpp));
      int const w = int(image->width(level)), h = int(image->height(level));
      if (create)
        gl_->TexImage2D(target, int(level), int(f.internal_format), w, h, 0, f.format, f.type,
                        image->data(level));
      else
        gl_->TexSubImage2D(target, int(level), 0, 0, w, h, f.format, f.type, image->data(level));
    }
  } else {
    // Rectangle textures and single-level 2D textures come here, and only level 0 is sent. A
    // rectangle texture takes this path even when its image has more levels, as that target has no
    // mipmaps.
    gl_->PixelStorei(GL_UNPACK_ROW_LENGTH, int(image->rowbytes(0) / bpp));
    int const w = int(image->width()), h = int(image->height());
    if (create)
      gl_->TexImage2D(target, 0, int(f.internal_format), w, h, 0, f.format, f.type, image->data(0));
    else
      gl_->TexSubImage2D(target, 0, 0, 0, w, h, f.format, f.type, image->data(0));
  }
  // The binders compare this seed with the image's to decide whether to upload again, so it is
  // recorded once the pixels have been handed to GL.
  record->seed = image->content_seed();
  uploaded_bytes_ += image->data_size();
}

// Finds or creates the record for the texture, creates or refreshes its GL texture, sets the
// filters and fills rect with the coordinates to draw with. Null means nothing can be drawn: no
// texture, a unit out of range, an unhandled type, or an image that does not fit.
Image *DXLContext::bind_image_impl(unsigned unit, LV::Render::Texture *texture, unsigned flags,
                                   TextureFilter min, TextureFilter mag, float bias, float *rect) {
  if (!texture || unit >= 6 || unit >= texture_units_) return nullptr;
  switch (texture->type()) {
    case LV::Render::kTypePixelBuffer:
    case LV::Render::kTypeSurface:
      // Pixel buffers and shared surfaces are drawn through the render
      // image over their pixels.
      texture = LV::Render::drawable_texture(texture);
      if (!texture) return nullptr;
      break;
    case LV::Render::kTypeImage:
      break;
    default:
      return nullptr;
  }
  auto *image = static_cast<LV::Render::Image *>(texture);
  Image *record = lookup_image(texture, true);
  if (!record) return nullptr;
  uint16_t const tflags = texture->flags();
  // kFlipped in the record is the inverse of the texture's own flag: it is set when kFlagFlipped
  // is absent. Both bits are cleared first, so a change in the texture's flags shows at the next
  // bind.
  auto const set_bits = [&] {
    record->flags &= uint8_t(~(Image::kOpaque | Image::kFlipped));
    if (tflags & LV::Render::Texture::kFlagOpaque) record->flags |= Image::kOpaque;
    if (!(tflags & LV::Render::Texture::kFlagFlipped)) record->flags |= Image::kFlipped;
  };

  if (record->target) {
    if (record->texture) {
      bind_unit(unit, record);
      set_bits();
      // Compared before hold_render_image(), which stores image in the record and would hide a
      // change of image.
      bool const changed = record->render_image != image || record->seed != image->content_seed();
      hold_render_image(record, image);
      if (changed) update_image(record, false);
    } else {
      // A record with a target but no texture empties the unit in the pending state, and the
      // actual unbinding waits for update_texture(). The record is still returned.
      ContextState &p = pending_state();
      p.texture_target[unit] = 0;
      p.texture_name[unit] = 0;
    }
  } else {
    uint32_t const w = image->width(), h = image->height();
    // On failure the record keeps a target of 0, so the next bind takes this path and tests the
    // size again.
    if (!fits_texture(w, h)) {
      x_log("Lumavis: %d by %d image is too large for GPU, ignoring\n", int(w), int(h));
      return nullptr;
    }
    uint32_t const format = image->format();
    uint16_t target = GL_TEXTURE_RECTANGLE_ARB;
    // The two YCbCr formats stay on the rectangle target, even with power-of-two sides.
    if (format != LV::Render::kFormatCbYCrY8 && format != LV::Render::kFormatYCbYCr8) {
      bool const npot = !power_of_two(w) || !power_of_two(h);
      // Takes the 2D target for power-of-two sides or with full support for other sizes;
      // kCapTextureNonPowerOfTwo alone covers single-level images. With just that bit, a 640 by
      // 480 image gets a 2D texture with 1 level but a rectangle texture with 3.
      if (!npot || (capabilities_ & kCapNonPowerOfTwo2D) ||
          ((capabilities_ & kCapTextureNonPowerOfTwo) && image->levels() == 1)) {
        target = GL_TEXTURE_2D;
        if (image->levels() >= 2) record->flags |= Image::kMipmapped;
      }
    }
    // Must precede bind_unit(), which copies the target into the pending state. A nonzero target
    // also marks the record as set up for later binds.
    record->target = target;
    record->kind = format < LV::Render::kFormatCount ? kUploadFormats[format].kind : uint8_t(kImagePlain);
    gl_->GenTextures(1, &record->texture);
    bind_unit(unit, record);
    gl_->TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    set_bits();
    // update_image() reads its pixels from record->render_image, so the image has to be held
    // first.
    hold_render_image(record, image);
    update_image(record, true);
  }

  // Filters, set only when they change.
  if (min == kFilterLinearMipmapLinear && !(record->flags & Image::kMipmapped)) min = kFilterLinear;
  // min has already been lowered to linear for images without mipmaps, so repeated mipmap requests
  // on such an image compare equal and cause no GL calls.
  if (record->texture && (min != record->min_filter || mag != record->mag_filter || bias != record->bias)) {
    bind_unit(unit, record);
    gl_->TexParameteri(record->target, GL_TEXTURE_MIN_FILTER, int(min));
    gl_->TexParameteri(record->target, GL_TEXTURE_MAG_FILTER, int(mag));
    if (capabilities_ & kCapTextureLodBias) gl_->TexParameterf(record->target, GL_TEXTURE_LOD_BIAS, bias);
    if (capabilities_ & kCapTextureFilterAnisotropic)
      gl_->TexParameterf(record->target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                         min == kFilterLinearMipmapLinear ? 8.0f : 1.0f);
    record->min_filter = uint16_t(min);
    record->mag_filter = uint16_t(mag);
    record->bias = bias;
  }

  if (rect) {
    // The record's orientation and the caller's kBindFlip cancel each other when both are set.
    bool const flipped = ((record->flags & Image::kFlipped) != 0) != ((flags & kBindFlip) != 0);
    // 2D textures use coordinates from 0 to 1, rectangle textures use texels. A flipped 200 by 100
    // image gives 0, 100, 200, 0 on the rectangle target and 0, 1, 1, 0 on the 2D target.
    float const w = record->target == GL_TEXTURE_2D ? 1.0f : float(image->width());
    float const h = record->target == GL_TEXTURE_2D ? 1.0f : float(image->height());
    rect[0] = 0;
    rect[1] = flipped ? h : 0;
    rect[2] = w;
    rect[3] = flipped ? 0 : h;
  }
  return record;
}

// Deletes the GL texture and resets the record so that a later bind creates a new one. The record
// itself is not freed.
void DXLContext::delete_image(Image *record) {
  if (record->texture) {
    // The mirrors must not take a reused name for one still bound.
    if (in_frame()) {
      // Both mirrors are cleared: GL drops the binding of a deleted texture by itself and may hand
      // out the same name again, which update_texture() would then take as already bound.
      ContextState &p = pending_state();
      auto *c = const_cast<ContextState *>(committed_state());
      for (unsigned u = 0; u < 6; u++) {
        if (p.texture_name[u] == record->texture) p.texture_name[u] = p.texture_target[u] = 0;
        if (c->texture_name[u] == record->texture) c->texture_name[u] = c->texture_target[u] = 0;
      }
    }
    gl_->DeleteTextures(1, &record->texture);
  }
  record->texture = 0;
  // A target of 0 sends the next bind down the creation path.
  record->target = 0;
  record->seed = 0;
  // No GL filter has the value 0, so the next bind_image_impl() sees a difference and sets the
  // filters on the new texture.
  record->min_filter = record->mag_filter = 0;
  record->bias = 0;
  record->flags &= uint8_t(~Image::kMipmapped);
}

// Binds tables and colour cubes, whose target the caller chooses and whose filters stay linear. It
// shares the records and the seed test with bind_image_impl(), but returns nothing: a failed bind
// shows only in the pending state.
void DXLContext::bind_special_image(unsigned unit, LV::Render::Image *image, uint16_t target) {
  if (!image || unit >= 6 || unit >= texture_units_) return;
  Image *record = lookup_image(image, true);
  if (!record) return;
  ContextState &p = pending_state();
  if (record->target) {
    if (!record->texture) {
      p.texture_target[unit] = 0;
      p.texture_name[unit] = 0;
      return;
    }
    bind_unit(unit, record);
    bool const changed = record->render_image != image || record->seed != image->content_seed();
    hold_render_image(record, image);
    if (changed) update_image(record, false);
    return;
  }
  if (!fits_texture(image->width(), image->height())) {
    x_log("Lumavis: %d by %d image is too large for GPU, ignoring\n", int(image->width()), int(image->height()));
    return;
  }
  record->target = target;
  gl_->GenTextures(1, &record->texture);
  bind_unit(unit, record);
  gl_->TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_->TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The third coordinate exists just for 3D textures; a cube needs clamping on all three axes so
  // that colours at the edge do not blend with the opposite side.
  if (target == GL_TEXTURE_3D) gl_->TexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  gl_->TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_->TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Recorded to match the two calls above, since the record stands for the texture's filter state.
  record->min_filter = record->mag_filter = GL_LINEAR;
  hold_render_image(record, image);
  record->flags |= Image::kOpaque;
  update_image(record, true);
}

void DXLContext::bind_table_image(unsigned unit, LV::Render::Image *image) {
  bind_special_image(unit, image, GL_TEXTURE_2D);
}

// A cube sits directly after the textures of the slot's image. If the slot starts at unit 2 and
// its image kind takes 1 texture, the cube goes to unit 3. The slot's image_kind must therefore be
// set before this is asked.
unsigned DXLContext::color_cube_unit(unsigned slot) {
  ContextState const &p = pending_state();
  return state_image_texture_unit(p, slot) + kind_texture_count(p.image_kind[slot]);
}

void DXLContext::bind_color_cube(unsigned slot, LV::Render::Image *image) {
  if (slot < 3) bind_special_image(color_cube_unit(slot), image, GL_TEXTURE_3D);
}

// Changes the pending state alone; the GL binding goes away at the next update_texture() for the
// unit. The unit is worked out anew, so image_kind must be the same as when the cube was bound.
void DXLContext::unbind_color_cube(unsigned slot) {
  if (slot >= 3) return;
  unsigned const u = color_cube_unit(slot);
  // The slot and its kind can lead past the six mirrored units, where the arrays below end.
  if (u >= 6) return;
  pending_state().texture_target[u] = 0;
  pending_state().texture_name[u] = 0;
}

// The levels lie one after another in data without padding: size 8 with 4 levels reads 64 + 16 + 4
// + 1 = 85 bytes. The caller owns the returned texture name, as no image record is made for it.
unsigned DXLContext::mipmapped_texture(unsigned unit, unsigned size, unsigned levels, uint8_t const *data) {
  if (!data || size == 0 || levels == 0 || unit >= 6 || !fits_texture(size, size)) return 0;
  unsigned texture = 0;
  gl_->GenTextures(1, &texture);
  ContextState &p = pending_state();
  p.texture_target[unit] = GL_TEXTURE_2D;
  p.texture_name[unit] = texture;
  update_texture(unit);
  set_active_texture(unit);
  unsigned const t = GL_TEXTURE_2D;
  gl_->TexParameteri(t, GL_TEXTURE_BASE_LEVEL, 0);
  gl_->TexParameteri(t, GL_TEXTURE_MAX_LEVEL, int(levels - 1));
  gl_->TexParameteri(t, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gl_->TexParameteri(t, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // With border clamping, samples outside the texture fade to zero coverage. Without it they
  // repeat the edge texels.
  unsigned const wrap = (capabilities_ & kCapTextureBorderClamp) ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE;
  gl_->TexParameteri(t, GL_TEXTURE_WRAP_S, int(wrap));
  gl_->TexParameteri(t, GL_TEXTURE_WRAP_T, int(wrap));
  if (wrap == GL_CLAMP_TO_BORDER) {
    float const transparent[4] = {0, 0, 0, 0};
    gl_->TexParameterfv(t, GL_TEXTURE_BORDER_COLOR, transparent);
  }
  if (capabilities_ & kCapTextureFilterAnisotropic) gl_->TexParameterf(t, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8.0f);
  // A negative bias leans towards the larger, sharper levels.
  if (capabilities_ & kCapTextureLodBias) gl_->TexParameterf(t, GL_TEXTURE_LOD_BIAS, -0.25f);
  UnpackState const saved(gl_);
  gl_->PixelStorei(GL_UNPACK_SWAP_BYTES, 0);
  // A row length of 0 tells GL that rows are as wide as the level, which matches the packed data.
  gl_->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl_->PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl_->PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  gl_->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (unsigned level = 0, s = size; level < levels; level++) {
    gl_->TexImage2D(t, int(level), GL_INTENSITY8, int(s), int(s), 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
    data += size_t(s) * s;
    // Stops at 1, so surplus levels are read as one byte each instead of reaching size 0.
    if (s > 1) s /= 2;
  }
  return texture;
}

}  // namespace LV::OGL

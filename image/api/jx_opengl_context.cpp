/*
 * Runs the image engine on a caller's GL context, through an accelerated engine context when the
 * GL back end accepts the renderer and a CPU one otherwise. Drawing and image creation first call
 * updateContext, which makes the engine context on demand and can switch its kind when the screen
 * changes. Accelerated drawing goes straight to the render function; CPU drawing fills one of two
 * alternating bitmaps and puts it on the GL context as textured quads. The facades choose between
 * this implementation and the CL one, and invalidate tears everything down while the GL context is
 * still held.
 */
#include "image/api/jx_opengl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/api/jx_cl_context.h"
#include "image/api/jx_environment.h"
#include "image/api/jx_image.h"
#include "image/cpu/sw_context.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/nodes/rendered_image.h"
#include "image/engine/object.h"
#include "image/engine/params.h"
#include "image/gpu/gl/accel.h"
#include "image/gpu/gl/accel_vtable.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"

MR_DEFINE_CLASS(JXOpenGLContextImpl, JXContextImpl)
MR_DEFINE_CLASS(JXOpenGLContext, JXContext)

namespace {

// The format named to the render function on both paths; the fallback's own bitmap is
// FE_FORMAT_BGRA_8 regardless.
constexpr uint32_t kRenderFormat = FE_FORMAT_RGBA_F;
// Largest side, in pixels, that the fallback puts into a single rectangle texture; larger bounds
// are tiled.
constexpr double kUntiledLimit = 1024.0;
// Pixels per side the fallback bitmap may have: its rows are addressed with
// 32-bit GL sizes.
constexpr double kLargestSide = 2147483647.0;

// Counts a reconfiguration of the main display when it begins; other displays and the other
// notifications of the same change are ignored. updateContext reads the count only when there is
// no GL context whose screen it could compare.
void display_changed(DXDirectDisplayID display, uint32_t flags, void* info) {
  if ((flags & kDXDisplayBeginConfigurationFlag) != 0 && display == DXMainDisplayID())
    static_cast<JXOpenGLContextImpl*>(info)->incrementDisplayReconfiguration();
}

// The value of a share-context option given as a pointer value, or null.
MRValue* share_context_value(const MRDictionary* options) {
  if (options == nullptr) return nullptr;
  MRObject* value = options->objectForKey(MRString::stringWithUTF8String("share_context").get());
  return dynamic_cast<MRValue*>(value);
}

// A side of the fallback bitmap: the truncated size, or 0 (nothing drawn)
// for NaN, negative, infinite and oversized values.
uint64_t fallback_side(double v) {
  // The test is written as a negation because NaN fails both comparisons and so lands here. A side
  // of 640.9 gives 640, and one of 0.5 gives 0.
  if (!(v >= 0 && v <= kLargestSide)) return 0;
  return static_cast<uint64_t>(v);
}

using Color4f = void (*)(float, float, float, float);

Color4f color_entry(const DXLDispatch* d) {
  // The entry is looked up by name and may be null, so drawBitmap tests it before each use.
  return reinterpret_cast<Color4f>(d->GetProcAddress("glColor4f"));
}

}  // namespace

// Calling invalidate again after setOwner(nullptr) is harmless, as it clears each thing it
// releases.
JXOpenGLContextImpl::~JXOpenGLContextImpl() { invalidate(); }

// Common set-up for both kinds of GL context. It makes no engine context; the first updateContext
// does that, so a renderer that the GL back end refuses is not a failure here.
bool JXOpenGLContextImpl::initWithGLContext(DXLContextObj glContext, void* pixelFormat, const fe_accel_vtable* vtable,
                                            const MRDictionary* options) {
  if (!JXContextImpl::initWithOptions(options)) return false;
  glContext_ = glContext;
  glPixelFormat_ = pixelFormat;
  accelTable_ = vtable;
  noAccel_ = JXEnvironment::useSoftwareRendererWithContextOptions(options);
  // The system now holds a bare pointer to this object, so invalidate must remove the callback
  // before the object goes away. The flag records whether there is anything to remove.
  callbackRegistered_ = DXDisplayRegisterReconfigurationCallback(display_changed, this) == 0;
  return true;
}

bool JXOpenGLContextImpl::initWithDXLContext(DXLContextObj glContext, void* pixelFormat,
                                             const MRDictionary* options) {
  if (!initWithGLContext(glContext, pixelFormat, fe_accel_dxl_vtable(), options)) return false;
  if (glContext != nullptr) {
    // Retained only after initialisation succeeded, and paired through the flag with the release
    // in invalidate.
    DXLRetainContext(glContext);
    releaseContextOnInvalidate_ = true;
  }
  return true;
}

bool JXOpenGLContextImpl::initWithDXLSContext(DXLContextObj glContext, void* pixelFormat,
                                              const MRDictionary* options) {
  // No reference is taken on this kind of context, so the caller must keep it alive until the
  // implementation is invalidated.
  return initWithGLContext(glContext, pixelFormat, fe_accel_dxls_vtable(), options);
}

// Brings the engine context up to date before handing it out. The pointer carries no extra
// reference, and it is null once the object has been invalidated.
fe_context_struct* JXOpenGLContextImpl::_lockfeContext() {
  updateContext();
  return feContext_;
}

// The field is cleared before the release, so code that the release sets off finds no dying
// context and cannot release it a second time.
void JXOpenGLContextImpl::dropEngineContext() {
  fe_context_struct* context = feContext_;
  feContext_ = nullptr;
  fe_release(context);
}

// Makes the engine context on first use and afterwards re-examines it only when something moved:
// the GL context's screen, or, without a GL context, a counted display reconfiguration. After
// invalidate it does nothing, which keeps a destroyed object from making a new engine context.
void JXOpenGLContextImpl::updateContext() {
  if (destroyed_) return;
  const int32_t screen = glContext_ != nullptr ? fe_accel_get_screen(accelTable_, glContext_) : 0;
  if (feContext_ == nullptr) {
    // When the GL back end refuses, creation falls through to the CPU context, so software
    // rendering is both the requested mode and the fallback.
    if (!noAccel_) feContext_ = createAccelContext();
    if (feContext_ == nullptr) {
      feContext_ = createSoftwareContext();
      isAccel_ = false;
    } else {
      isAccel_ = true;
    }
    updateExtensions();
    screen_ = screen;
    return;
  }
  const bool unchanged =
      glContext_ != nullptr ? screen == screen_ : displayReconfigurationCount_.load() == 0;
  if (unchanged) {
    screen_ = screen;
    return;
  }
  if (isAccel_) {
    if (fe_context_update(feContext_)) {
      // The drawable moved to another renderer: one without fragment
      // programs is drawn for on the CPU.
      fe_accel_struct* accel = fe_context_accel(feContext_);
      if (accel == nullptr || fe_accel_get(accel, 4, 0) == 0) {
        dropEngineContext();
        feContext_ = createSoftwareContext();
        isAccel_ = false;
      }
    }
  } else if (!noAccel_) {
    // A CPU context is upgraded when the GL back end now accepts the
    // renderer, unless software rendering is asked for.
    if (fe_context_struct* accelerated = createAccelContext()) {
      dropEngineContext();
      feContext_ = accelerated;
      isAccel_ = true;
    }
  }
  updateExtensions();
  // The fallback's bitmaps and textures belong to the previous set-up; the next renderFallback
  // makes them again at the size it needs.
  _freeBitmaps();
  // Without this the count would stay above zero, and each later call would repeat the whole
  // examination.
  if (glContext_ == nullptr) decrementDisplayReconfiguration();
  screen_ = screen;
}

// Builds the option list for the GL back end: the context's own options, this object as user
// information, and a required speed unless the options name one. Returns null when the back end
// does not accept the renderer, which callers treat as a cue to use the CPU.
fe_context_struct* JXOpenGLContextImpl::createAccelContext() {
  fe_params_struct list;
  fe_params_init(&list);
  const MRDictionary* options = optionsDictionary();
  if (options != nullptr) fe_params_add_dict(&list, options);
  // The GL back end reads a share context given as a pointer value itself,
  // so the option's pair is handed on as it is.
  Ref<MRString> userInfoKey = MRString::stringWithUTF8String("user_info");
  // Gives the engine context a hold on this object while this object holds the engine context;
  // setOwner(nullptr) is what breaks the loop.
  fe_params_add(&list, userInfoKey.get(), this);
  Ref<MRString> speedKey = MRString::stringWithUTF8String("required_speed");
  // Declared outside the block so that the number is still alive when the list is read and freed
  // below.
  Ref<MRNumber> speed;
  if (fe_params_get(&list, speedKey.get()) == nullptr) {
    // Callers come here only when noAccel_ is false. The speed is therefore 15 where hardware
    // rendering is the default, and 5 where software is the default and this context chose
    // hardware against it.
    speed = MRNumber::numberWithInt(JXEnvironment::useSoftwareRendererByDefault() == noAccel_ ? 15 : 5);
    fe_params_add(&list, speedKey.get(), speed.get());
  }
  fe_context_struct* context = fe_context_gl_new(glContext_, glPixelFormat_, accelTable_, &list);
  fe_params_free(&list);
  return context;
}

// Passes the GL context, pixel format and accelerator table along with the options, each left out
// when null.
fe_context_struct* JXOpenGLContextImpl::createSoftwareContext() {
  fe_params_struct list;
  fe_params_init(&list);
  const MRDictionary* options = optionsDictionary();
  if (options != nullptr) fe_params_add_dict(&list, options);
  Ref<MRString> userInfoKey = MRString::stringWithUTF8String("user_info");
  Ref<MRString> glKey = MRString::stringWithUTF8String("gl_context");
  Ref<MRString> formatKey = MRString::stringWithUTF8String("gl_pixel_format");
  Ref<MRString> vtableKey = MRString::stringWithUTF8String("accel_vtable");
  Ref<MRString> shareKey = MRString::stringWithUTF8String("share_context");
  fe_params_add(&list, userInfoKey.get(), this);
  // The CPU back end keeps these as the pointers they are.
  if (glContext_ != nullptr) fe_params_add(&list, glKey.get(), reinterpret_cast<MRObject*>(glContext_));
  if (glPixelFormat_ != nullptr) fe_params_add(&list, formatKey.get(), static_cast<MRObject*>(glPixelFormat_));
  if (accelTable_ != nullptr)
    fe_params_add(&list, vtableKey.get(), reinterpret_cast<MRObject*>(const_cast<fe_accel_vtable*>(accelTable_)));
  // The dictionary holds the share context wrapped in a value object, while this back end takes
  // the bare pointer, so it is unwrapped and added after the dictionary's pairs.
  if (MRValue* share = share_context_value(options))
    fe_params_add(&list, shareKey.get(), static_cast<MRObject*>(share->pointerValue()));
  fe_context_struct* context = fe_context_sw_new(&list);
  fe_params_free(&list);
  return context;
}

bool JXOpenGLContextImpl::check_extension(const char* extensions, const char* name) {
  return fe_gl_extension_present(extensions, name);
}

// Reads the GL limits that decide how the fallback tiles. It runs again after each change of
// screen, since another renderer may support other extensions. Without a GL context the flags keep
// their values, and renderWithBounds draws nothing in that case.
void JXOpenGLContextImpl::updateExtensions() {
  if (glContext_ == nullptr) return;
  fe_gl_scoped_current current(glContext_);
  const DXLDispatch* d = DXLGetDispatch(glContext_);
  const char* extensions = reinterpret_cast<const char*>(d->GetString(GL_EXTENSIONS));
  hasRECT_ = check_extension(extensions, "GL_EXT_texture_rectangle");
  // The limit is only meaningful with the extension present, and renderFallback reads it under the
  // same condition.
  if (hasRECT_) d->GetFloatv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &maxRECT_);
  hasTexRange_ = check_extension(extensions, "GL_DUZIDE_texture_range");
}

// Setting the software-renderer option at run time takes effect here: noAccel_ is handed over by
// address to take the new choice, and the engine context is dropped if that choice differs. The
// pair is stored by the base class in either case.
void JXOpenGLContextImpl::setObject_forKey(MRObject* value, MRString* key) {
  // The next updateContext makes the engine context of the other kind.
  if (JXEnvironment::softwareRendererOptionChanges(key, value, &noAccel_)) dropEngineContext();
  JXContextImpl::setObject_forKey(value, key);
}

// Draws through the function at once. Without a GL context there is nowhere to draw, and the call
// returns silently.
void JXOpenGLContextImpl::renderWithBounds(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function,
                                           void* info) {
  if (glContext_ == nullptr || function == nullptr) return;
  updateContext();
  if (feContext_ == nullptr) return;
  if (isAccel_) {
    function(feContext_, kRenderFormat, info, bounds, matrix);
    return;
  }
  renderFallback(bounds, matrix, function, info);
}

// Renders on the CPU into a bitmap and draws it through GL. Bounds of 1500 by 900 with 4096-pixel
// rectangle textures exceed the limit of 1024, so they are tiled at 256: the bitmap becomes 1536
// by 1024, which is 6 columns by 4 rows, or 24 textures.
void JXOpenGLContextImpl::renderFallback(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function,
                                         void* info) {
  // Two bitmaps take turns, so a new frame does not have to overwrite the memory that the previous
  // one was just uploaded from.
  const int index = bitmapIndex_;
  fe_bitmap_struct* bm = &bitmaps_[index];
  uint64_t width = fallback_side(bounds.size.width), height = fallback_side(bounds.size.height);
  if (width == 0 || height == 0) return;
  uint32_t target = GL_TEXTURE_2D;
  bool tiled = true;
  if (hasRECT_) {
    target = GL_TEXTURE_RECTANGLE_ARB;
    // A NaN limit fails the comparison and takes 1024 as well.
    const double limit = maxRECT_ < kUntiledLimit ? double(maxRECT_) : kUntiledLimit;
    tiled = bounds.size.width > limit || bounds.size.height > limit;
  }
  if (tiled) {
    textureTileSize_ = width >= 2048 || height >= 2048 ? 512 : 256;
    const uint64_t tile = uint64_t(textureTileSize_);
    // Rounded up to whole tiles, so that each texture can be uploaded at full tile size, including
    // those at the right and far edges.
    width = (width + tile - 1) / tile * tile;
    height = (height + tile - 1) / tile * tile;
  }
  // Four bytes a pixel, addressed with 32-bit GL sizes and signed strides.
  uint64_t bytes = 0;
  // Rounding can push a side past the limit that fallback_side enforced: 2147483647 with tiles of
  // 512 becomes 2147483648. The sides are therefore tested again, and the byte count is computed
  // with overflow checks.
  if (width > uint64_t(kLargestSide) || height > uint64_t(kLargestSide) ||
      __builtin_mul_overflow(width, height, &bytes) || __builtin_mul_overflow(bytes, uint64_t(4), &bytes) ||
      bytes > uint64_t(INT64_MAX))
    return;
  if (bm->data == nullptr) {
    if (!fe_bitmap_init(bm, width, height, 1, FE_FORMAT_BGRA_8)) return;
  } else if (bm->width != width || bm->height != height) {
    // The textures were made for the old size, so they go before the memory is resized;
    // _freeTextures also waits until GL has finished with them.
    _freeTextures(index);
    if (!fe_bitmap_resize(bm, width, height, 1, bm->format)) return;
  } else {
    if (textureCount_[index] > 0) {
      fe_gl_scoped_current current(glContext_);
      const DXLDispatch* d = DXLGetDispatch(glContext_);
      // GL may still read the memory about to be overwritten.
      for (int32_t i = 0; i < textureCount_[index]; i++) d->FinishObjectDUZIDE(GL_TEXTURE, int(textures_[index][i]));
    }
    // A GL texture keeps the target it was first bound to, so a change of target needs new
    // textures even at the same bitmap size.
    if (textureTarget_[index] != target) _freeTextures(index);
  }
  textureTarget_[index] = target;
  // Clears the previous contents, which would otherwise show through wherever the function draws
  // nothing.
  fe_bitmap_clear(bm);
  if (fe_context_sw_set_dest(feContext_, bm, &bounds)) {
    function(feContext_, kRenderFormat, info, bounds, matrix);
    // Detaches the bitmap, which may be resized or freed on a later call, from the engine context.
    fe_context_sw_unset_dest(feContext_);
  }
  fe_bitmap_ensure_data(bm);
  // drawBitmap divides by rowbytes, so a bitmap without usable rows has to stop here.
  if (bm->data == nullptr || bm->rowbytes <= 0) return;
  drawBitmap(index, bounds, target, tiled, width, height);
  // The turn passes only after a drawn frame; the early returns above leave the same bitmap next
  // in line.
  bitmapIndex_ = 1 - bitmapIndex_;
}

// Uploads the bitmap tile by tile and draws each tile as a quad at its place in the bounds, then
// puts back the GL state it changed. It expects width and height to be the rounded sizes that
// renderFallback computed, since they are divided by the tile size without remainder.
void JXOpenGLContextImpl::drawBitmap(int index, DXRect bounds, uint32_t target, bool tiled, uint64_t width,
                                     uint64_t height) {
  fe_bitmap_struct* bm = &bitmaps_[index];
  fe_gl_scoped_current current(glContext_);
  const DXLDispatch* d = DXLGetDispatch(glContext_);
  // Zero without tiling, which makes the row and column offsets below zero for the single texture.
  const uint64_t tile = tiled ? uint64_t(textureTileSize_) : 0;
  const uint64_t columns = tiled ? width / tile : 1, rows = tiled ? height / tile : 1;
  bool made = false;
  if (textureCount_[index] == 0) {
    if (!tiled) {
      // A single texture name lives in the object itself and must not be passed to free;
      // _freeTextures tells the two cases apart by comparing this address.
      textures_[index] = &RECTtextures_[index];
    } else {
      textures_[index] = static_cast<uint32_t*>(std::calloc(size_t(columns * rows), sizeof(uint32_t)));
      if (textures_[index] == nullptr) return;
    }
    textureCount_[index] = int32_t(columns * rows);
    d->GenTextures(textureCount_[index], textures_[index]);
    // New texture names have no storage yet, so this frame sets their parameters and allocates
    // with TexImage2D. Later frames only replace the pixels with TexSubImage2D.
    made = true;
  }

  // The unpack state as the caller had it. Client storage is not kept by
  // this platform's GL (uploads are copies), so it is put back as off.
  static const unsigned kUnpack[8] = {GL_UNPACK_SWAP_BYTES,  GL_UNPACK_LSB_FIRST,  GL_UNPACK_ROW_LENGTH,
                                      GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_IMAGES,
                                      GL_UNPACK_SKIP_ROWS,   GL_UNPACK_ALIGNMENT};
  int saved[8] = {};
  for (int i = 0; i < 8; i++) d->GetIntegerv(kUnpack[i], &saved[i]);
  // The row length is in pixels, so 6144 bytes a row gives 1536. Without it GL would take the rows
  // of a 256-pixel tile as adjacent in memory and read the neighbouring tiles' pixels.
  const int set[8] = {0, 0, int(bm->rowbytes / 4), int(bm->imagebytes / bm->rowbytes), 0, 0, 0, 1};
  for (int i = 0; i < 8; i++) d->PixelStorei(kUnpack[i], set[i]);
  d->PixelStorei(kGL_UNPACK_CLIENT_STORAGE_DUZIDE, 1);
  float color[4] = {1, 1, 1, 1};
  d->GetFloatv(GL_CURRENT_COLOR, color);
  const Color4f set_color = color_entry(d);
  // Under GL's default texture environment the current colour multiplies the texture, so white
  // leaves the image untinted.
  if (set_color != nullptr) set_color(1, 1, 1, 1);
  int binding = 0;
  d->GetIntegerv(target == GL_TEXTURE_RECTANGLE_ARB ? GL_TEXTURE_BINDING_RECTANGLE_ARB : GL_TEXTURE_BINDING_2D,
                 &binding);
  // Remembered so that a caller who had the target enabled gets it back enabled.
  const bool enabled = d->IsEnabled(target) != 0;
  if (!enabled) d->Enable(target);

  const float x = float(bounds.origin.x), y = float(bounds.origin.y);
  const float w = float(bounds.size.width), h = float(bounds.size.height);
  const int tw = tiled ? int(tile) : int(bm->width), th = tiled ? int(tile) : int(bm->height);
  for (uint64_t r = 0; r < rows; r++) {
    for (uint64_t c = 0; c < columns; c++) {
      const uint32_t name = textures_[index][r * columns + c];
      // Start of the tile in the bitmap. With tiles of 256 and 6144 bytes a row, row 1 and column
      // 2 begin at 256 * 6144 + 2 * 256 * 4 = 1574912 bytes.
      const auto* pixels =
          static_cast<const uint8_t*>(bm->data) + int64_t(r * tile) * bm->rowbytes + int64_t(c * tile * 4);
      d->BindTexture(target, name);
      if (made) {
        // The texture-range call has no entry in this platform's dispatch
        // table; the shared storage hint goes with it.
        d->TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        d->TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps linear filtering at a tile's edge from blending in pixels of its opposite
        // edge.
        d->TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        d->TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        d->TexImage2D(target, 0, GL_RGBA8, tw, th, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
      } else {
        d->TexSubImage2D(target, 0, 0, 0, tw, th, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
      }
      float x0 = x, y0 = y, x1 = x + w, y1 = y + h, s = w, t = h;
      if (tiled) {
        x0 = float(c * tile) + x;
        y0 = float(r * tile) + y;
        // The last column and row stop at the bounds, not at the rounded bitmap. For a width of
        // 1500 at origin 0, column 5 starts at 1280 and ends at 1500, so s is 220.
        x1 = std::fmin(x0 + float(tile), x + w);
        y1 = std::fmin(y0 + float(tile), y + h);
        s = x1 - x0;
        t = y1 - y0;
        // Rectangle textures are addressed in pixels and 2D textures from 0 to 1, so 220 of 256
        // pixels becomes 0.859375.
        if (target == GL_TEXTURE_2D) {
          s /= float(tile);
          t /= float(tile);
        }
      }
      // Each corner is s, t, x, y. The first bitmap row goes to the lowest y of the bounds.
      const float corners[4][4] = {{0, 0, x0, y0}, {s, 0, x1, y0}, {s, t, x1, y1}, {0, t, x0, y1}};
      d->Begin(GL_QUADS);
      for (const auto& corner : corners) {
        const float tc[4] = {corner[0], corner[1], 0, 1};
        const float position[4] = {corner[2], corner[3], 0, 1};
        d->MultiTexCoord4fv(GL_TEXTURE0, tc);
        d->Vertex4fv(position);
      }
      d->End();
    }
  }

  // The rest of the state goes back in turn: target, binding, unpack settings, colour. A caller's
  // own GL drawing can then continue unaffected by the upload settings.
  if (!enabled) d->Disable(target);
  d->BindTexture(target, unsigned(binding));
  for (int i = 0; i < 8; i++) d->PixelStorei(kUnpack[i], saved[i]);
  d->PixelStorei(kGL_UNPACK_CLIENT_STORAGE_DUZIDE, 0);
  if (set_color != nullptr) set_color(color[0], color[1], color[2], color[3]);
}

// Makes an image whose contents come from a GL callback, tied to the current engine context. The
// callback arrives as an untyped pointer and must have the signature of fe_gl_callback_fn. The
// result is null when there is no engine context, as after invalidate, or when the engine makes no
// image.
Ref<JXImage> JXOpenGLContextImpl::imageByRenderingInRect(DXRect rect, int32_t format, void* callback, void* data,
                                                         const MRDictionary* options) {
  updateContext();
  if (feContext_ == nullptr) return Ref<JXImage>();
  fe_params_struct list;
  fe_params_init(&list);
  if (options != nullptr) fe_params_add_dict(&list, options);
  fe_image_struct* image = fe_image_new_with_gl_callback(feContext_, uint32_t(format), &list,
                                                         reinterpret_cast<fe_gl_callback_fn>(callback), data, &rect);
  fe_params_free(&list);
  if (image == nullptr) return Ref<JXImage>();
  Ref<JXImage> result = JXImage::_imageWithfeImage(image);
  fe_release(image);
  return result;
}

// Waits for GL to finish with each texture, deletes them, and resets the slot so that the next
// drawBitmap starts from new names. An empty slot returns at once, so repeated calls do no work.
void JXOpenGLContextImpl::_freeTextures(int index) {
  if (textureCount_[index] == 0) return;
  if (glContext_ != nullptr) {
    fe_gl_scoped_current current(glContext_);
    const DXLDispatch* d = DXLGetDispatch(glContext_);
    for (int32_t i = 0; i < textureCount_[index]; i++) d->FinishObjectDUZIDE(GL_TEXTURE, int(textures_[index][i]));
    d->DeleteTextures(textureCount_[index], textures_[index]);
  }
  // Only a tile array came from calloc; the single name is a member of this object.
  if (textures_[index] != &RECTtextures_[index]) std::free(textures_[index]);
  RECTtextures_[index] = 0;
  textures_[index] = nullptr;
  textureCount_[index] = 0;
}

// Textures go before their bitmap, because _freeTextures waits for GL and the memory may still be
// in use until then.
void JXOpenGLContextImpl::_freeBitmaps() {
  _freeTextures(0);
  fe_bitmap_free(&bitmaps_[0]);
  _freeTextures(1);
  fe_bitmap_free(&bitmaps_[1]);
}

// Final tear-down, and the order matters: the display callback goes first so that it cannot reach
// a half-dismantled object, and the GL context is released last because freeing textures has to
// make it current. destroyed_ then keeps updateContext from starting over.
void JXOpenGLContextImpl::invalidate() {
  if (callbackRegistered_) {
    DXDisplayRemoveReconfigurationCallback(display_changed, this);
    callbackRegistered_ = false;
  }
  dropEngineContext();
  _freeBitmaps();
  if (releaseContextOnInvalidate_ && glContext_ != nullptr) DXLReleaseContext(glContext_);
  releaseContextOnInvalidate_ = false;
  glContext_ = nullptr;
  glPixelFormat_ = nullptr;
  destroyed_ = true;
}

void JXOpenGLContextImpl::setOwner(JXContext* owner) {
  // The engine context holds this object as its user information: letting
  // go of it here ends that cycle.
  if (owner == nullptr) invalidate();
  JXContextImpl::setOwner(owner);
}

// The facades.

bool JXContext::initWithDXLContext(DXLContextRec* glContext, void* pixelFormat, const MRDictionary* options) {
  // The platform's GL contexts have no window-server surface whose colour
  // space could become the output colour space; the options stay as given.
  JXEnvironment::setCLGPUQuery(JXCLContext::hasCL_GPU);
  if (JXEnvironment::useOpenCLForGPUWithContextOptions(options)) {
    Ref<JXCLContextImpl> cl = MRMake<JXCLContextImpl>();
    if (!cl->implementationWithTargetDXLContext(glContext, options)) return false;
    if (_initWithImpl(cl)) return true;
    cl->setOwner(nullptr);
    return false;
  }
  Ref<JXOpenGLContextImpl> impl = MRMake<JXOpenGLContextImpl>();
  if (!impl->initWithDXLContext(glContext, pixelFormat, options)) return false;
  if (_initWithImpl(impl)) return true;
  // The facade did not accept the implementation, so no owner will ever let go of it. Clearing the
  // owner here runs invalidate, which removes the display callback and releases the GL context.
  impl->setOwner(nullptr);
  return false;
}

Ref<JXContext> JXContext::contextWithDXLContext(DXLContextRec* glContext, void* pixelFormat,
                                                const MRDictionary* options) {
  Ref<JXContext> context = MRMake<JXContext>();
  if (!context->initWithDXLContext(glContext, pixelFormat, options)) return Ref<JXContext>();
  return context;
}

Ref<JXContext> JXOpenGLContext::contextWithDXLContext(DXLContextObj glContext, void* pixelFormat,
                                                      const MRDictionary* options) {
  return JXContext::contextWithDXLContext(glContext, pixelFormat, options);
}

// A context without GL: renderWithBounds draws nothing on it, and updateContext follows display
// reconfigurations instead of a screen number.
Ref<JXContext> JXOpenGLContext::contextWithOptions(const MRDictionary* options) {
  return JXContext::contextWithDXLContext(nullptr, nullptr, options);
}

Ref<JXOpenGLContext> JXOpenGLContext::contextWithDXLSContext(DXLContextObj glContext, void* pixelFormat,
                                                             const MRDictionary* options) {
  Ref<JXOpenGLContext> context = MRMake<JXOpenGLContext>();
  if (!context->initWithDXLSContext(glContext, pixelFormat, options)) return Ref<JXOpenGLContext>();
  return context;
}

// Follows the same path as JXContext::initWithDXLContext but with the other accelerator table and
// its own OpenCL question. The GL implementation takes no reference on this context.
bool JXOpenGLContext::initWithDXLSContext(DXLContextObj glContext, void* pixelFormat, const MRDictionary* options) {
  // No user id stands for a restricted session on this platform, so the
  // options are kept as given.
  JXEnvironment::setCLGPUQuery(JXCLContext::hasCL_GPU);
  if (JXEnvironment::useOpenCLForDXLSWithContextOptions(options)) {
    Ref<JXCLContextImpl> cl = MRMake<JXCLContextImpl>();
    if (!cl->implementationWithTargetDXLSContext(glContext, options)) return false;
    if (_initWithImpl(cl)) return true;
    cl->setOwner(nullptr);
    return false;
  }
  Ref<JXOpenGLContextImpl> impl = MRMake<JXOpenGLContextImpl>();
  if (!impl->initWithDXLSContext(glContext, pixelFormat, options)) return false;
  if (_initWithImpl(impl)) return true;
  impl->setOwner(nullptr);
  return false;
}

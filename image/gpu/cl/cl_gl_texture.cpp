// Shared textures: the GL texture and its OpenCL image, their storage,
// matching a cached texture to a tile, and buffers backed by them.

#include "image/gpu/cl/cl_gl_texture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/engine/page_cache.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_context.h"
#include "image/gpu/gl/accel.h"
#include "platform/libsystem/log.h"

namespace {

// Passes tiles rendered by OpenCL into a GL rectangle texture by way of client memory that both
// sides copy through. fe_cl_context_create_buffer_with_texture takes a fitting texture from the
// context's cache or makes one: first the GL name, then the storage and client memory, then the
// OpenCL image, which needs the size and pixel format recorded by the upload. Around a render,
// acquire clears the image and release reads it back and sends the pixels to GL. The texture
// object owns the GL name, the client memory and its image until the finalizer runs.
constexpr unsigned kGL_TEXTURE_RANGE_LENGTH_DUZIDE = 0x85B7;
constexpr unsigned kGL_TEXTURE_STORAGE_HINT_DUZIDE = 0x85BC;
constexpr unsigned kGL_STORAGE_CACHED_DUZIDE = 0x85BE;
// GL sizes are signed 32-bit numbers.
constexpr uint64_t kLargestSide = 2147483647u;

void free_client(fe_cl_gl_texture_struct *t) {
  if (t->client != 0) fe_vm_free(t->client, t->client_size);
  t->client = 0;
  t->client_size = 0;
}

void texture_finalize(fe_object_struct *object) {
  auto *t = static_cast<fe_cl_gl_texture_struct *>(object);
  free_client(t);
  if (t->name != 0 && t->gl_context != nullptr) {
    // The delete acts on the current context, so the texture's own is made current. The texture
    // stores that pointer without retaining it, so the context must outlive the texture.
    fe_gl_scoped_current current(t->gl_context);
    DXLGetDispatch(t->gl_context)->DeleteTextures(1, &t->name);
  }
  if (t->stream != nullptr) {
    if (const fe_cl_api *cl = fe_cl()) cl->clReleaseMemObject(t->stream);
  }
  t->name = 0;
  t->stream = nullptr;
  t->gl_context = nullptr;
  t->format = 0;
  t->width = t->height = t->row_bytes = 0;
}

const fe_class_struct kTextureClass = {
    "fe-cl-gl-texture", sizeof(fe_class_struct), sizeof(fe_cl_gl_texture_struct), texture_finalize, nullptr,
    nullptr,            nullptr,                 0,                                nullptr,
};

// The client memory's row bytes: the format's real pixel size, which the
// upload reads, whatever bit count the table gives.
uint64_t client_row_bytes(uint32_t format, uint64_t width) {
  // Rounds up to whole bytes: 100 pixels of 32 bits give (3200 + 7) / 8 = 400. A format without a
  // bit count gives 0, which the upload treats as failure.
  const uint64_t bits = fe_format_bits_per_pixel(format);
  return bits == 0 ? 0 : (bits * width + 7) / 8;
}

// The GL component type of an upload of the format.
unsigned upload_type(uint32_t format) {
  // Depends on the numeric order of the format constants: values below FE_FORMAT_RGB_16 go up as
  // one packed 32-bit word per pixel.
  return format >= FE_FORMAT_RGB_16 ? fe_format_gl_type(format) : GL_UNSIGNED_INT_8_8_8_8_REV;
}

// Takes client memory for the texture's size when it has none (or too
// little); false when it cannot be had.
bool ensure_client(fe_cl_gl_texture_struct *t) {
  uint64_t bytes = 0;
  // Sides may reach 2147483647, and at 16 bytes a pixel such a square no longer fits 64 bits,
  // hence the checked product.
  if (__builtin_mul_overflow(t->row_bytes, t->height, &bytes) || bytes == 0) return false;
  if (t->client != 0 && t->client_size >= bytes) return true;
  free_client(t);
  size_t size = static_cast<size_t>(bytes);
  const uintptr_t memory = fe_vm_new(&size, nullptr);
  if (memory == 0) return false;
  t->client = memory;
  t->client_size = size;
  return true;
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_cl_gl_texture_type_id, kTextureClass, fe_object_type_id())

fe_cl_gl_format fe_cl_gl_format_for(uint32_t format) {
  // The bit count feeds the buffer's row bytes, not the client memory's: FE_FORMAT_INTEN_8 at
  // width 100 gives 16 * 100 / 8 = 200, while client_row_bytes asks the format table. Unlisted
  // formats fall back to GL_RGBA, so there is no failure value.
  switch (format) {
    case FE_FORMAT_INTEN_8: return {0x804B, 16};
    case FE_FORMAT_INTEN_H: return {0x881D, 16};
    case FE_FORMAT_INTEN_F: return {0x8817, 16};
    case FE_FORMAT_RGB_16: return {0x8054, 16};
    case FE_FORMAT_RGBA_F: return {0x8814, 32};
    default: return {GL_RGBA, 32};
  }
}

fe_cl_gl_texture_struct *fe_cl_gl_texture_new(DXLContextObj gl_context) {
  if (gl_context == nullptr) return nullptr;
  auto *t = static_cast<fe_cl_gl_texture_struct *>(fe_new(fe_cl_gl_texture_type_id()));
  if (t == nullptr) return nullptr;
  t->gl_context = gl_context;
  {
    fe_gl_scoped_current current(gl_context);
    DXLGetDispatch(gl_context)->GenTextures(1, &t->name);
  }
  if (t->name == 0) {
    fe_release(t);
    return nullptr;
  }
  return t;
}

// True once a name is reserved, even before the upload has given it any storage.
bool fe_cl_gl_texture_is_validGL(const fe_cl_gl_texture_struct *texture) {
  return texture != nullptr && texture->name != 0;
}

cl_mem fe_cl_gl_texture_get_stream(const fe_cl_gl_texture_struct *texture) {
  return texture != nullptr ? texture->stream : nullptr;
}

// Acts on whichever GL context is current, so callers make the texture's context current first, as
// the upload does. The binding remains after the return.
void fe_cl_gl_texture_bind_texture(const fe_cl_gl_texture_struct *texture) {
  if (texture == nullptr || texture->gl_context == nullptr) return;
  const DXLDispatch *d = DXLGetDispatch(texture->gl_context);
  d->Enable(GL_TEXTURE_RECTANGLE_ARB);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, texture->name);
}

// The second parameter is ignored: GL attaches to the framebuffer bound at GL_FRAMEBUFFER_EXT, so
// the caller has to bind the right one beforehand.
void fe_cl_gl_texture_attach_to_fbo(const fe_cl_gl_texture_struct *texture, uint32_t) {
  if (texture == nullptr || texture->gl_context == nullptr || texture->name == 0) return;
  const DXLDispatch *d = DXLGetDispatch(texture->gl_context);
  d->Enable(GL_TEXTURE_RECTANGLE_ARB);
  d->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, texture->name, 0);
}

// Clears the current draw framebuffer; the texture supplies just the dispatch table. To clear the
// texture itself, attach it first.
void fe_cl_gl_texture_clear(const fe_cl_gl_texture_struct *texture) {
  if (texture == nullptr || texture->gl_context == nullptr) return;
  const DXLDispatch *d = DXLGetDispatch(texture->gl_context);
  d->ClearColor(0, 0, 0, 0);
  d->Clear(GL_COLOR_BUFFER_BIT);
}

void fe_cl_gl_texture_render_to_quad(const fe_cl_gl_texture_struct *texture, DXRect rect) {
  if (texture == nullptr || texture->name == 0 || texture->gl_context == nullptr) return;
  const DXLDispatch *d = DXLGetDispatch(texture->gl_context);
  using Color4f = void (*)(float, float, float, float);
  // In GL's default modulate mode the current colour multiplies the texels, and white leaves them
  // unchanged.
  if (auto color = reinterpret_cast<Color4f>(d->GetProcAddress("glColor4f"))) color(1, 1, 1, 1);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, texture->name);
  const float x = static_cast<float>(rect.origin.x), y = static_cast<float>(rect.origin.y);
  const float w = static_cast<float>(rect.size.width), h = static_cast<float>(rect.size.height);
  // OpenCL writes a destination's rows counted from the image's bottom, so
  // a tile smaller than its (cached) texture holds the texture's last rows;
  // the tile's top row goes along the maximum y.
  const float top = texture->height > rect.size.height ? static_cast<float>(texture->height) - h : 0;
  // Rectangle textures take coordinates in texels, not 0 to 1. For a texture 256 high and a tile
  // 100 high, top is 156: texel row 156 lands at y + 100 and row 256 at y. Columns start at 0
  // whatever the texture's width.
  const float corners[4][4] = {
      {0, top, x, y + h}, {w, top, x + w, y + h}, {w, top + h, x + w, y}, {0, top + h, x, y}};
  d->Begin(GL_QUADS);
  for (const auto &corner : corners) {
    const float tc[4] = {corner[0], corner[1], 0, 1};
    const float position[4] = {corner[2], corner[3], 0, 1};
    d->MultiTexCoord4fv(GL_TEXTURE0, tc);
    d->Vertex4fv(position);
  }
  d->End();
}

bool fe_cl_gl_texture_upload_texture(fe_cl_gl_texture_struct *texture, const fe_cl_buffer_struct *buffer,
                                     uint32_t format, bool use_texture_range) {
  if (texture == nullptr || buffer == nullptr || texture->gl_context == nullptr) return false;
  const uint64_t width = fe_cl_buffer_get_width(buffer), height = fe_cl_buffer_get_height(buffer);
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return false;
  // Size and row bytes are recorded before ensure_client runs, because it works out its allocation
  // from them.
  texture->width = width;
  texture->height = height;
  texture->row_bytes = client_row_bytes(format, width);
  texture->internal_format = fe_cl_buffer_get_internal_format(buffer);
  texture->format = format;
  if (const cl_image_format *cl_format = fe_cl_buffer_get_format(buffer)) texture->cl_format = *cl_format;
  // The pixels pass through client memory on their way from the OpenCL
  // image into the texture, so it is taken with or without texture range.
  if (texture->row_bytes == 0 || !ensure_client(texture)) {
    // With a zero size, fe_cl_gl_texture_has_matching_properties turns the texture down for any
    // buffer.
    texture->format = 0;
    texture->width = texture->height = texture->row_bytes = 0;
    return false;
  }
  fe_gl_scoped_current current(texture->gl_context);
  const DXLDispatch *d = DXLGetDispatch(texture->gl_context);
  fe_cl_gl_texture_bind_texture(texture);
  // GL wants the row length in pixels: 400 row bytes / 4 = 100. Below 8 bits a pixel this is 0,
  // and a row length of 0 makes GL use the image width.
  const int pixel_bytes = fe_format_bits_per_pixel(format) / 8;
  // Unpack state belongs to the context and may hold values set by other code; a leftover skip or
  // row length would make GL read the wrong bytes.
  d->PixelStorei(GL_UNPACK_SWAP_BYTES, 0);
  d->PixelStorei(GL_UNPACK_LSB_FIRST, 0);
  d->PixelStorei(GL_UNPACK_ROW_LENGTH, pixel_bytes > 0 ? static_cast<int>(texture->row_bytes / pixel_bytes) : 0);
  d->PixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<int>(height));
  d->PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  d->PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  d->PixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
  d->PixelStorei(GL_UNPACK_ALIGNMENT, fe_format_gl_align(format, texture->row_bytes));
  // On just for the TexImage2D below, then off again, so that later uploads in this context don't
  // inherit it.
  d->PixelStorei(kGL_UNPACK_CLIENT_STORAGE_DUZIDE, 1);
  if (use_texture_range) {
    // This platform's dispatch table has no texture-range entry; the
    // storage hint is what is left of it.
    d->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, kGL_TEXTURE_STORAGE_HINT_DUZIDE, kGL_STORAGE_CACHED_DUZIDE);
    (void)kGL_TEXTURE_RANGE_LENGTH_DUZIDE;
  }
  // A quad spans as many texels as its rectangle has units, so at that scale nearest sampling
  // copies texels unblended. GL's default here is linear.
  d->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  d->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // ensure_client may keep memory that still holds old pixels. It has also checked this product
  // for overflow.
  std::memset(reinterpret_cast<void *>(texture->client), 0, static_cast<size_t>(texture->row_bytes * height));
  d->TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, static_cast<int>(texture->internal_format), static_cast<int>(width),
                static_cast<int>(height), 0, fe_format_gl_format(format), upload_type(format),
                reinterpret_cast<const void *>(texture->client));
  d->PixelStorei(kGL_UNPACK_CLIENT_STORAGE_DUZIDE, 0);
  return true;
}

// A 100 x 50 buffer in a 200 x 100 texture scores 5000 / 20000 = 0.25. A higher score means less
// wasted copying, since acquire and release move the whole texture, not just the tile's part.
double fe_cl_gl_texture_has_matching_properties(const fe_cl_gl_texture_struct *texture,
                                                const fe_cl_buffer_struct *buffer, uint32_t format,
                                                DXLContextObj gl_context) {
  if (texture == nullptr || buffer == nullptr) return 0;
  const uint64_t width = fe_cl_buffer_get_width(buffer), height = fe_cl_buffer_get_height(buffer);
  if (width == 0 || height == 0) return 0;
  if (fe_cl_buffer_get_flags(buffer) != texture->flags) return 0;
  // Both sides must fit: 300 x 10 is refused by a 200 x 200 texture although its area is smaller.
  if (width > texture->width || height > texture->height) return 0;
  if (fe_cl_buffer_get_internal_format(buffer) != texture->internal_format) return 0;
  if (format != texture->format || gl_context != texture->gl_context) return 0;
  if (width == texture->width && height == texture->height) return 1;
  return static_cast<double>(width) * static_cast<double>(height) /
         (static_cast<double>(texture->width) * static_cast<double>(texture->height));
}

// Call it after the upload, which sets the size and cl_format used here. The image stays the
// texture's; the caller gets no reference of its own.
cl_mem fe_cl_gl_create_stream_for_context(fe_cl_gl_texture_struct *texture, cl_context context, cl_mem_flags flags) {
  const fe_cl_api *cl = fe_cl();
  if (texture == nullptr || context == nullptr || texture->name == 0 || cl == nullptr) return nullptr;
  // An existing image wins: the context and flags passed in are then ignored.
  if (texture->stream != nullptr) {
    x_log("stream isn't already NULL.\n");
    return texture->stream;
  }
  const cl_image_format format = texture->cl_format;
  // No sharing with GL here: the tile's image lives in host memory and its
  // pixels are uploaded into the texture when OpenCL lets go of it.
  cl_int error = CL_SUCCESS;
  // Without a host pointer OpenCL requires a row pitch of 0, and the flags must not ask to use or
  // copy host memory.
  cl_mem image = cl->clCreateImage2D(context, flags, &format, texture->width, texture->height, 0, nullptr, &error);
  if (image == nullptr || error != CL_SUCCESS) {
    x_log("clCreateFromGLTexture2D() failed with error code = %s\n", fe_cl_get_error_string(error));
    if (image != nullptr) cl->clReleaseMemObject(image);
    return nullptr;
  }
  // The flags are kept for cache matching, so an image made for one kind of access isn't reused
  // for another.
  texture->stream = image;
  texture->flags = flags;
  return image;
}

// Clears the whole image, including what lies outside a smaller tile, so a cached texture shows
// nothing of its last use. The write blocks, which leaves the client memory free for release to
// fill.
bool fe_cl_gl_texture_acquire(fe_cl_gl_texture_struct *texture, cl_command_queue queue) {
  const fe_cl_api *cl = fe_cl();
  if (texture == nullptr || texture->stream == nullptr || texture->client == 0 || queue == nullptr || cl == nullptr)
    return false;
  // A shared texture is cleared in GL before OpenCL draws into it; the
  // image in host memory is cleared the same way.
  std::memset(reinterpret_cast<void *>(texture->client), 0, static_cast<size_t>(texture->row_bytes * texture->height));
  const size_t origin[3] = {0, 0, 0};
  const size_t region[3] = {static_cast<size_t>(texture->width), static_cast<size_t>(texture->height), 1};
  return cl->clEnqueueWriteImage(queue, texture->stream, CL_TRUE, origin, region, texture->row_bytes, 0,
                                 reinterpret_cast<const void *>(texture->client), 0, nullptr,
                                 nullptr) == CL_SUCCESS;
}

// The upload must have defined the storage, since TexSubImage2D can only fill existing texels. The
// read comes before the GL work, so a failed read leaves the texture and GL state as they were. On
// an in-order queue the blocking read also waits for kernels enqueued before it.
bool fe_cl_gl_texture_release(fe_cl_gl_texture_struct *texture, cl_command_queue queue) {
  const fe_cl_api *cl = fe_cl();
  if (texture == nullptr || texture->stream == nullptr || texture->client == 0 || queue == nullptr || cl == nullptr ||
      texture->gl_context == nullptr)
    return false;
  const size_t origin[3] = {0, 0, 0};
  const size_t region[3] = {static_cast<size_t>(texture->width), static_cast<size_t>(texture->height), 1};
  const cl_int error = cl->clEnqueueReadImage(queue, texture->stream, CL_TRUE, origin, region, texture->row_bytes, 0,
                                              reinterpret_cast<void *>(texture->client), 0, nullptr, nullptr);
  if (error != CL_SUCCESS) {
    x_log("Could not read back buffer via clEnqueueReadImage(). Err: %s\n", fe_cl_get_error_string(error));
    return false;
  }
  fe_gl_scoped_current current(texture->gl_context);
  const DXLDispatch *d = DXLGetDispatch(texture->gl_context);
  // The caller may be drawing in this context too, so these three settings are restored at the
  // end.
  int saved_binding = 0, saved_row = 0, saved_alignment = 4;
  d->GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &saved_binding);
  d->GetIntegerv(GL_UNPACK_ROW_LENGTH, &saved_row);
  d->GetIntegerv(GL_UNPACK_ALIGNMENT, &saved_alignment);
  const int pixel_bytes = fe_format_bits_per_pixel(texture->format) / 8;
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, texture->name);
  d->PixelStorei(GL_UNPACK_ROW_LENGTH, pixel_bytes > 0 ? static_cast<int>(texture->row_bytes / pixel_bytes) : 0);
  d->PixelStorei(GL_UNPACK_ALIGNMENT, fe_format_gl_align(texture->format, texture->row_bytes));
  d->TexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, static_cast<int>(texture->width),
                   static_cast<int>(texture->height), fe_format_gl_format(texture->format),
                   upload_type(texture->format), reinterpret_cast<const void *>(texture->client));
  d->PixelStorei(GL_UNPACK_ROW_LENGTH, saved_row);
  d->PixelStorei(GL_UNPACK_ALIGNMENT, saved_alignment);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, static_cast<unsigned>(saved_binding));
  return true;
}

// The caller owns the returned buffer. With the cache on, a slot and the buffer both hold the
// texture; otherwise the buffer alone does.
fe_cl_buffer_struct *fe_cl_context_create_buffer_with_texture(fe_context_struct *context, cl_mem_flags flags,
                                                              uint32_t format, uint64_t width, uint64_t height,
                                                              DXLContextObj gl_context) {
  if (!fe_context_cl_p(context) || gl_context == nullptr) return nullptr;
  auto *c = static_cast<fe_context_cl_struct *>(context);
  cl_image_format cl_format;
  if (!fe_cl_create_format(context, format, &cl_format)) return nullptr;
  const fe_cl_gl_format gl = fe_cl_gl_format_for(format);
  fe_cl_buffer_struct *buffer =
      fe_cl_buffer_new(c->cl_ctx, c->queue, flags, &cl_format, width, height, 1, gl.bit_count * width / 8,
                       gl.internal_format, gl.bit_count, nullptr, gl_context, false);
  if (buffer == nullptr) return nullptr;
  const bool cache = (c->cl_flags & FE_CL_IMAGE_CACHE) != 0;
  if (cache) {
    // An exact match ends the search; otherwise the highest share wins, and a tie keeps the
    // earlier, more recently used slot. For a 100 x 50 buffer, a 200 x 100 texture scores 0.25 and
    // a 128 x 64 one 5000 / 8192 = 0.61, so the second is taken. Empty slots score 0.
    int best = -1;
    double best_score = 0;
    for (int i = 0; i < FE_CL_GL_IMAGE_CACHE_SIZE; i++) {
      const double score = fe_cl_gl_texture_has_matching_properties(c->gl_textures[i], buffer, format, gl_context);
      if (score == 1) {
        best = i;
        break;
      }
      if (score > best_score) {
        best_score = score;
        best = i;
      }
    }
    if (best >= 0) {
      fe_cl_gl_texture_struct *found = c->gl_textures[best];
      // With best = 3, slots 2, 1 and 0 move to 3, 2 and 1. Going downwards copies an entry before
      // it is overwritten, and no reference count changes.
      for (int i = best; i > 0; i--) c->gl_textures[i] = c->gl_textures[i - 1];
      c->gl_textures[0] = found;
      fe_cl_buffer_set_stream(buffer, found->stream);
      {
        fe_gl_scoped_current current(gl_context);
        fe_cl_gl_texture_bind_texture(found);
      }
      fe_cl_buffer_set_texture(buffer, found);
      return buffer;
    }
  }
  fe_cl_gl_texture_struct *texture = fe_cl_gl_texture_new(gl_context);
  if (texture == nullptr) {
    fe_release(buffer);
    return nullptr;
  }
  // The order matters: the image is created from the size and cl_format that the upload records.
  if (!fe_cl_gl_texture_upload_texture(texture, buffer, format, (c->cl_flags & FE_CL_TEXTURE_RANGE) != 0) ||
      fe_cl_gl_create_stream_for_context(texture, c->cl_ctx, flags) == nullptr) {
    fe_release(texture);
    fe_release(buffer);
    return nullptr;
  }
  fe_cl_buffer_set_stream(buffer, texture->stream);
  fe_cl_buffer_set_texture(buffer, texture);
  if (cache) {
    // Drops the least recently used texture before the shift overwrites its slot. One still held
    // by a buffer lives on until that buffer lets go.
    fe_release(c->gl_textures[FE_CL_GL_IMAGE_CACHE_SIZE - 1]);
    for (int i = FE_CL_GL_IMAGE_CACHE_SIZE - 1; i > 0; i--) c->gl_textures[i] = c->gl_textures[i - 1];
    c->gl_textures[0] = texture;  // the cache's reference
  } else {
    fe_release(texture);  // the buffer holds the only one
  }
  return buffer;
}

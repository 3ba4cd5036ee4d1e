// The OpenCL copy of a render buffer: an image over page memory of the
// engine, made on the buffer's first activation on an OpenCL context, and
// read back into the CPU bitmap when that is asked for.

#include <cstdlib>
#include <cstring>

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/buffer_internal.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/page_cache.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_context.h"
#include "platform/libsystem/log.h"

namespace {

// Fills the block with the 32-bit pattern.
void fill_pattern(void *memory, size_t size, uint32_t pattern) {
  // Works in whole words; up to 3 bytes at the end of an odd size stay unset.
  auto *words = static_cast<uint32_t *>(memory);
  for (size_t i = 0; i < size / 4; i++) words[i] = pattern;
}

// The bitmap's rows into the image's memory (contents kept across the move
// from the CPU to OpenCL).
void upload_bitmap(fe_bitmap_struct *bitmap, void *memory, uint64_t row_pitch, uint64_t width, uint64_t height) {
  // A bitmap smaller than the image is not uploaded even in part, since its rows would be read
  // past their end.
  if (!fe_bitmap_ensure_data(bitmap) || bitmap->width < width || bitmap->height < height) return;
  const size_t row = static_cast<size_t>((fe_format_bits_per_pixel(bitmap->format & 63) / 8) * width);
  // Bytes are copied without conversion, so a bitmap row longer than the image's row would run
  // into the next one.
  if (row > row_pitch) return;
  for (uint64_t y = 0; y < height; y++)
    std::memcpy(static_cast<uint8_t *>(memory) + y * row_pitch,
                static_cast<const uint8_t *>(bitmap->data) + static_cast<int64_t>(y) * bitmap->rowbytes, row);
}

}  // namespace

// Returns the image the buffer already has, or makes one with its page memory. Preserving contents
// matters only on the making path; an existing image is changed only by a clear.
fe_cl_buffer_struct *fe_buffer_ensure_cl_buffer(fe_context_struct *context, fe_buffer_struct *buffer,
                                                uint32_t mode) {
  auto *existing = static_cast<fe_cl_buffer_struct *>(buffer->cl_buffer);
  const bool rgba_14 = (buffer->format & 63) == FE_FORMAT_RGBA_14;
  if (existing != nullptr) {
    if ((mode & FE_BUFFER_MODE_CLEAR) && existing->host_ptr != nullptr) {
      const size_t size = static_cast<size_t>(existing->row_pitch * existing->height);
      if (rgba_14)
        fill_pattern(existing->host_ptr, size, 0x40004000u);
      else
        std::memset(existing->host_ptr, 0, size);
    }
    return existing;
  }
  cl_image_format format;
  if (!fe_cl_create_format(context, buffer->format & 63, &format)) return nullptr;
  // The cast drops fractions: 100.5 becomes 100, and a size below 1 becomes 0, which is refused
  // below.
  const uint64_t width = static_cast<uint64_t>(buffer->bounds.size.width);
  const uint64_t height = static_cast<uint64_t>(buffer->bounds.size.height);
  const uint64_t bits = fe_cl_format_get_num_bits_for_format(context, &format);
  if (width == 0 || height == 0 || bits == 0) return nullptr;
  // Rows are rounded up to 16 bytes: 101 pixels of 32 bits are 404 bytes and get a pitch of 416.
  const uint64_t row_pitch = (bits / 8 * width + 15) & ~uint64_t(15);
  size_t size = 0;
  if (__builtin_mul_overflow(row_pitch, height, &size)) return nullptr;
  uint32_t fresh = 0;
  const uintptr_t address = fe_vm_new(&size, &fresh);
  if (address == 0) return nullptr;
  void *memory = reinterpret_cast<void *>(address);
  // RGBA_14 memory gets its pattern whatever the mode, even on fresh pages, as zero bytes are not
  // its starting value. Other formats are zeroed only when a clear is asked for and the pages are
  // not already zero.
  if (rgba_14)
    fill_pattern(memory, size, 0x40004000u);
  else if (!(fresh & 1) && (mode & FE_BUFFER_MODE_CLEAR))
    std::memset(memory, 0, size);
  // Runs after the fill so that the uploaded rows replace it. A clear overrides preserving, and
  // the CPU bitmap is used only while its contents are flagged as current.
  if ((mode & FE_BUFFER_MODE_PRESERVE) && !(mode & FE_BUFFER_MODE_CLEAR) && (buffer->flags & FE_BUFFER_BITMAP_CURRENT) &&
      buffer->bitmap != nullptr)
    upload_bitmap(buffer->bitmap->bitmap, memory, row_pitch, width, height);
  // With CL_MEM_USE_HOST_PTR the image uses these pages as its storage, so they must outlive it.
  // They are freed directly only when no image was made; otherwise that is left to the destructor
  // callback.
  fe_cl_buffer_struct *made = fe_cl_context_create_buffer(context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, &format,
                                                          width, height, 0, row_pitch, memory);
  if (made == nullptr) {
    fe_vm_free(address, size);
    return nullptr;
  }
  // The page block goes back when OpenCL lets go of the image.
  auto *record = static_cast<fe_cl_page_record *>(std::malloc(sizeof(fe_cl_page_record)));
  const fe_cl_api *cl = fe_cl();
  if (record != nullptr) *record = fe_cl_page_record{address, size};
  // A null record is caught before it could be registered. Failing here does not fail the call:
  // the image remains usable, and its pages must not be freed at this point because it still
  // refers to them.
  if (record == nullptr || cl->clSetMemObjectDestructorCallback(made->stream, fe_cl_buffer_stream_destructor_cb,
                                                                record) != CL_SUCCESS) {
    x_log("failed to set destructor for object\n");
    std::free(record);
  }
  buffer->cl_buffer = made;
  buffer->byte_count = FE_BUFFER_BYTES_UNKNOWN;
  return made;
}

bool fe_buffer_read_cl_buffer(fe_buffer_struct *buffer) {
  auto *image = static_cast<fe_cl_buffer_struct *>(buffer->cl_buffer);
  if (image == nullptr || buffer->bitmap == nullptr) return false;
  fe_bitmap_struct *bitmap = buffer->bitmap->bitmap;
  // The stride is passed on as an unsigned number, so flipped bitmaps and those without a stride
  // are refused. Making the data available first also carries out a pending clear, which would
  // otherwise wipe the pixels read here later on.
  if (!fe_bitmap_ensure_data(bitmap) || bitmap->rowbytes <= 0) return false;
  return fe_cl_context_read_buffer(nullptr, image, bitmap->width, bitmap->height,
                                   static_cast<uint64_t>(bitmap->rowbytes), bitmap->data);
}

void fe_buffer_release_cl_buffer(fe_buffer_struct *buffer) {
  auto *image = static_cast<fe_cl_buffer_struct *>(buffer->cl_buffer);
  // The buffer forgets the image before the reference is given up, so it does not point at a
  // released object. The page memory is not freed here but by the callback set when the image was
  // made.
  buffer->cl_buffer = nullptr;
  fe_release(image);
}

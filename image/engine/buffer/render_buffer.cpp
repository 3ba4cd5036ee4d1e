#include "image/engine/buffer/render_buffer.h"

#include <condition_variable>
#include <mutex>

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/buffer_internal.h"
#include "image/engine/buffer/buffer_memory.h"
#include "image/engine/context.h"
#include "image/engine/context_kind.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/gl/accel_buffer.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/log.h"

// Buffer objects, the buffer stacks of the contexts, activation and the CPU
// bitmap of a buffer.

namespace {

// Guards the busy flags, the owners, the buffer stacks and activation.
std::mutex g_buffer_mutex;
std::condition_variable g_buffer_cond;

void buffer_finalize(fe_object_struct *object);

const fe_class_struct kBufferClass = {
    "fe-buffer", sizeof(fe_class_struct), sizeof(fe_buffer_struct), buffer_finalize, nullptr,
    nullptr,     nullptr,                 0,                        nullptr,
};

void buffer_finalize(fe_object_struct *object) {
  auto *buffer = static_cast<fe_buffer_struct *>(object);
  fe_buffer_forget(buffer);
  fe_release(static_cast<fe_object_struct *>(buffer->gpu_copy));
  buffer->gpu_copy = nullptr;
  fe_release(buffer->bitmap);
  buffer->bitmap = nullptr;
  fe_buffer_release_cl_buffer(buffer);
}

uint64_t width_of(const fe_buffer_struct *buffer) { return static_cast<uint64_t>(buffer->bounds.size.width); }
uint64_t height_of(const fe_buffer_struct *buffer) { return static_cast<uint64_t>(buffer->bounds.size.height); }

bool ensure_bitmap(fe_buffer_struct *buffer, uint32_t mode) {
  if (buffer->bitmap != nullptr) {
    if (!(buffer->flags & FE_BUFFER_BITMAP_CURRENT)) fe_bitmap_set_volatile(buffer->bitmap->bitmap, false);
  } else {
    // The block of a buffer that has gone, else new pages. Either way the
    // block returns to the free list when this buffer goes.
    fe_bitmap_struct bitmap = {};
    const bool recycled = fe_buffer_memory_bitmap(&bitmap, width_of(buffer), height_of(buffer), buffer->format);
    if (!recycled && !fe_bitmap_init(&bitmap, width_of(buffer), height_of(buffer), 1, buffer->format)) return false;
    buffer->bitmap = fe_tiled_bitmap_new_with_bitmap(&bitmap, fe_buffer_memory_free_bitmap, nullptr);
    if (buffer->bitmap == nullptr) {
      fe_buffer_memory_free_bitmap(&bitmap);
      return false;
    }
    buffer->bitmap->info = &buffer->bitmap->embedded;  // the routine frees the bitmap it wraps
    buffer->byte_count = FE_BUFFER_BYTES_UNKNOWN;
    // A new buffer holds transparent black: reused memory (from the free
    // list or the page cache) that this activation does not clear is
    // cleared now.
    if (!(buffer->bitmap->bitmap->flags & FE_BITMAP_KNOWN_ZERO) && !(mode & FE_BUFFER_MODE_CLEAR)) {
      fe_bitmap_clear(buffer->bitmap->bitmap);
      fe_bitmap_ensure_data(buffer->bitmap->bitmap);
    }
  }
  if (mode & FE_BUFFER_MODE_CLEAR) {
    fe_bitmap_clear(buffer->bitmap->bitmap);
  } else if ((mode & FE_BUFFER_MODE_PRESERVE) && !(buffer->flags & FE_BUFFER_BITMAP_CURRENT) &&
             buffer->gpu_copy != nullptr && !(buffer->flags & FE_BUFFER_UPLOAD)) {
    // The GPU copy holds the contents: they are read back.
    fe_accel_buffer_read_bitmap(static_cast<fe_accel_buffer_struct *>(buffer->gpu_copy), buffer->bitmap->bitmap);
    buffer->flags |= FE_BUFFER_BITMAP_CURRENT;
  } else if ((mode & FE_BUFFER_MODE_PRESERVE) && !(buffer->flags & FE_BUFFER_BITMAP_CURRENT) &&
             buffer->cl_buffer != nullptr) {
    // The OpenCL copy holds the contents: they are read back.
    if (fe_buffer_read_cl_buffer(buffer)) buffer->flags |= FE_BUFFER_BITMAP_CURRENT;
  }
  return true;
}

// Activation with g_buffer_mutex held.
void activate_locked(fe_context_struct *context, uint32_t mode) {
  const fe_context_class_struct *ops = fe_context_class(context);
  fe_buffer_struct *buffer = context->current_buffer;
  if (buffer == nullptr) {
    if (ops != nullptr && ops->buffer_activate != nullptr) ops->buffer_activate(context, nullptr, nullptr);
    return;
  }
  if (buffer->flags & FE_BUFFER_CLEAR_PENDING) {
    mode = (mode | FE_BUFFER_MODE_CLEAR) & ~FE_BUFFER_MODE_PRESERVE;
    buffer->flags &= static_cast<uint8_t>(~FE_BUFFER_CLEAR_PENDING);
  }
  if (fe_context_opencl_p(context)) {
    // An OpenCL back end draws into the buffer's OpenCL image; the CPU
    // bitmap no longer holds the contents.
    fe_cl_buffer_struct *image = fe_buffer_ensure_cl_buffer(context, buffer, mode);
    // Without an image the back end learns of the buffer all the same, so
    // that it draws nowhere rather than into the previous target.
    if (ops != nullptr && ops->buffer_activate != nullptr) ops->buffer_activate(context, buffer, image);
    if (image == nullptr) return;
    buffer->flags |= FE_BUFFER_BUSY;
    buffer->owner = pthread_self();
    fe_buffer_invalidate(buffer, false);
    buffer->flags &= static_cast<uint8_t>(~(FE_BUFFER_BITMAP_CURRENT | FE_BUFFER_UPLOAD));
    return;
  }
  if ((context->flags & FE_CONTEXT_ACCELERATED) != 0 && context->accelerator != nullptr) {
    // A GPU back end draws into the buffer's accel buffer; the CPU bitmap
    // no longer holds the contents.
    fe_accel_buffer_struct *accel = fe_buffer_ensure_accel(
        buffer, static_cast<fe_accel_struct *>(context->accelerator), buffer->target,
        (buffer->flags & FE_BUFFER_FLIPPED) != 0, mode | FE_BUFFER_MODE_CREATE, buffer->wrap);
    if (accel == nullptr) return;
    if (ops != nullptr && ops->buffer_activate != nullptr) ops->buffer_activate(context, buffer, accel);
    // Contents that are cleared or not kept need no upload.
    if ((mode & FE_BUFFER_MODE_CLEAR) || !(mode & FE_BUFFER_MODE_PRESERVE))
      buffer->flags &= static_cast<uint8_t>(~FE_BUFFER_UPLOAD);
    buffer->flags |= FE_BUFFER_BUSY;
    buffer->owner = pthread_self();
    fe_buffer_invalidate(buffer, false);
    buffer->flags &= static_cast<uint8_t>(~FE_BUFFER_BITMAP_CURRENT);
    return;
  }
  // CPU back ends draw into the CPU bitmap.
  if (!ensure_bitmap(buffer, mode)) return;
  if (ops != nullptr && ops->buffer_activate != nullptr) ops->buffer_activate(context, buffer, buffer->bitmap);
  buffer->flags |= FE_BUFFER_BUSY;
  buffer->owner = pthread_self();
  buffer->flags &= static_cast<uint8_t>(~FE_BUFFER_UPLOAD);
  fe_buffer_invalidate(buffer, true);
  buffer->flags |= FE_BUFFER_BITMAP_CURRENT;
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_buffer_type_id, kBufferClass, fe_object_type_id())

fe_buffer_struct *fe_buffer_new(uint32_t format, const DXRect *rect) {
  auto *buffer = static_cast<fe_buffer_struct *>(fe_new(fe_buffer_type_id()));
  if (buffer == nullptr) return nullptr;
  buffer->bounds = DXRectIntegral(*rect);
  buffer->format = static_cast<uint8_t>(format);
  fe_buffer_remember(buffer);
  return buffer;
}

bool fe_buffer_begin(fe_context_struct *context, fe_buffer_struct *buffer, int target, int wrap, bool flipped,
                     uint32_t mode) {
  std::unique_lock<std::mutex> lock(g_buffer_mutex);
  while (buffer->flags & FE_BUFFER_BUSY) {
    // Waiting for a buffer this thread renders into itself would never end.
    if (pthread_equal(buffer->owner, pthread_self())) {
      x_log("fe_buffer_begin: buffer %p is already being rendered by this thread\n", static_cast<void *>(buffer));
      return false;
    }
    g_buffer_cond.wait(lock);
  }
  buffer->below = context->current_buffer;
  context->current_buffer = buffer;
  buffer->target = static_cast<uint8_t>(target != 0 ? target : 1);
  buffer->wrap = static_cast<uint8_t>(wrap);
  if (flipped)
    buffer->flags |= FE_BUFFER_FLIPPED;
  else
    buffer->flags &= static_cast<uint8_t>(~FE_BUFFER_FLIPPED);
  if ((mode & FE_BUFFER_MODE_OVER) && (mode & FE_BUFFER_MODE_PRESERVE) && fe_context_draws_over_buffers_p(context))
    buffer->flags |= FE_BUFFER_OVER;
  else
    buffer->flags &= static_cast<uint8_t>(~FE_BUFFER_OVER);
  activate_locked(context, mode);
  return true;
}

void fe_buffer_activate(fe_context_struct *context, uint32_t mode) {
  std::lock_guard<std::mutex> lock(g_buffer_mutex);
  activate_locked(context, mode);
}

void fe_buffer_end(fe_context_struct *context, fe_buffer_struct *buffer) {
  std::lock_guard<std::mutex> lock(g_buffer_mutex);
  context->current_buffer = buffer->below;
  buffer->below = nullptr;
  buffer->flags &= static_cast<uint8_t>(~(FE_BUFFER_BUSY | FE_BUFFER_OVER));
  g_buffer_cond.notify_all();
  // The buffer below is reactivated under the same lock that its begin held.
  activate_locked(context, 0);
}

bool fe_buffer_ensure_bitmap(fe_buffer_struct *buffer, uint32_t mode) { return ensure_bitmap(buffer, mode); }

fe_bitmap_struct *fe_buffer_get_bitmap(fe_buffer_struct *buffer) {
  std::lock_guard<std::mutex> lock(g_buffer_mutex);
  if (!ensure_bitmap(buffer, FE_BUFFER_MODE_PRESERVE)) return nullptr;
  return buffer->bitmap->bitmap;
}

DXRect fe_buffer_bounds(const fe_buffer_struct *buffer) { return buffer->bounds; }
uint8_t fe_buffer_format(const fe_buffer_struct *buffer) { return buffer->format; }
bool fe_buffer_flipped_p(const fe_buffer_struct *buffer) { return (buffer->flags & FE_BUFFER_FLIPPED) != 0; }
bool fe_buffer_over_p(const fe_buffer_struct *buffer) { return (buffer->flags & FE_BUFFER_OVER) != 0; }

void fe_buffer_clear(fe_buffer_struct *buffer) {
  std::lock_guard<std::mutex> lock(g_buffer_mutex);
  buffer->flags |= FE_BUFFER_CLEAR_PENDING;
}

uint64_t fe_buffer_bytes(fe_buffer_struct *buffer) {
  std::lock_guard<std::mutex> lock(g_buffer_mutex);
  if (buffer->byte_count != FE_BUFFER_BYTES_UNKNOWN) return buffer->byte_count;
  uint64_t bytes = 0;
  if (buffer->bitmap != nullptr) bytes += buffer->bitmap->bitmap->data_size;
  bytes += fe_cl_buffer_bytes(static_cast<const fe_cl_buffer_struct *>(buffer->cl_buffer));
  buffer->byte_count = bytes;
  return bytes;
}

bool fe_buffer_set_volatile(fe_buffer_struct *buffer, bool is_volatile) {
  std::lock_guard<std::mutex> lock(g_buffer_mutex);
  if (buffer->bitmap == nullptr) return !is_volatile;
  return fe_bitmap_set_volatile(buffer->bitmap->bitmap, is_volatile);
}

std::mutex &fe_buffer_mutex() { return g_buffer_mutex; }

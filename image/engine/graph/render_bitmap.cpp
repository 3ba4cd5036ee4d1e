// The destination callbacks of a render into a bitmap: a render buffer over
// the bitmap's rectangle is drawn into, then its pixels are copied out.

#include "image/engine/bitmap.h"
#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/graph/render.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/libsystem/log.h"

// Allocates the buffer that fe_context_bitmap_finish later copies from. The record gets it only
// after drawing into it has begun, so after any failure record->buffer stays null and finish does
// nothing. A buffer already in the record ends a second setup early.
void fe_context_bitmap_setup(fe_context_struct *context, void *data, uint32_t) {
  auto *record = static_cast<fe_bitmap_render_record *>(data);
  if (record == nullptr || record->bitmap == nullptr || record->buffer != nullptr) return;
  fe_buffer_struct *buffer = fe_buffer_new(record->bitmap->format, &record->rect);
  if (buffer == nullptr) return;
  if (!fe_buffer_begin(context, buffer, 1, 1, false, FE_BUFFER_MODE_CLEAR)) {
    fe_release(buffer);
    return;
  }
  record->buffer = buffer;
}

void fe_context_bitmap_finish(fe_context_struct *context, void *data) {
  auto *record = static_cast<fe_bitmap_render_record *>(data);
  if (record == nullptr || record->buffer == nullptr) return;
  fe_buffer_struct *buffer = record->buffer;
  fe_buffer_end(context, buffer);
  // Cleared before the copy, so a repeated finish stops at the null test; the local pointer still
  // holds the buffer for the release below.
  record->buffer = nullptr;
  fe_bitmap_struct *pixels = fe_buffer_get_bitmap(buffer);
  if (pixels != nullptr && fe_bitmap_ensure_data(pixels) && fe_bitmap_ensure_data(record->bitmap)) {
    // The copy covers the smaller extent of the two: a 100 by 80 buffer and a 64 by 90 bitmap copy
    // 64 by 80.
    const uint64_t width = pixels->width < record->bitmap->width ? pixels->width : record->bitmap->width;
    const uint64_t height = pixels->height < record->bitmap->height ? pixels->height : record->bitmap->height;
    fe_bitmap_copy(record->bitmap, pixels, width, height, 1, false);
  }
  fe_release(buffer);
}

/*
 * Renders an image through a temporary tree into the context's current destination, a bitmap or a
 * new 2D-graphics image. The bitmap path cuts the target into pieces the context accepts and
 * renders each one separately, with callbacks that receive a record of the piece. The 2D-graphics
 * path first asks the image's class for a ready image; failing that, it fills a bitmap through the
 * bitmap path, turns its rows over and wraps the result.
 */
#include "image/engine/nodes/image_render.h"

#include <vector>

#include <cstring>

#include "image/engine/bitmap.h"
#include "image/engine/bitmap_image.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/engine/graph/tree.h"
#include "image/engine/translate/translate.h"
#include "platform/dizuzi/geometry.h"

namespace {

constexpr size_t kFirstBlock = 16384;
constexpr size_t kLaterBlocks = 8192;
constexpr uint64_t kSmallestSplit = 64;
constexpr double kLargestSide = 1u << 30;
// The most pixel memory a 2D-graphics image made from an image may take
// (4 GiB: 32,768 x 32,768 pixels of four bytes); a larger one is refused
// before anything is allocated.
constexpr uint64_t kLargestDXImageBytes = uint64_t{1} << 32;

// What stays the same for every piece of one bitmap. It borrows its pointers and lives on the
// stack of fe_image_get_bitmap, which is enough because the pieces are rendered before that call
// returns.
struct bitmap_job {
  fe_context_struct *context;
  fe_image_struct *image;
  DXColorSpace *color_space;
  const DXAffineTransform *matrix;
};

void render_piece(fe_bitmap_struct *piece, double x, double y, void *info) {
  auto *job = static_cast<bitmap_job *>(info);
  // The rectangle has the size of the piece, not of the whole bitmap. The record serves as bounds
  // and as callback data at once, so it has to outlive the finish callback.
  fe_bitmap_render_record record{
      DXRectMake(x, y, static_cast<double>(piece->width), static_cast<double>(piece->height)), piece, nullptr};
  DXColorSpace *space = job->color_space != nullptr ? job->color_space : job->context->output_color_space;
  // Pieces are always requested premultiplied, whatever the context's output flag says;
  // fe_image_render follows that flag instead.
  fe_image_render_(job->context, job->image, space, piece->format, true, fe_context_bitmap_setup, &record.rect,
                   job->matrix, fe_context_bitmap_finish, &record);
}

}  // namespace

void fe_image_render_(fe_context_struct *context, fe_image_struct *image, DXColorSpace *color_space, uint32_t format,
                      bool premultiplied, fe_render_setup_fn setup, const DXRect *rect,
                      const DXAffineTransform *matrix, fe_render_finish_fn finish, void *data) {
  alignas(16) unsigned char buffer[kFirstBlock];
  x_heap *heap = x_heap_new_with_ptr(kLaterBlocks, buffer, sizeof buffer);
  if (heap == nullptr) return;
  fe_tree_context_struct *tree = fe_tree_context_new(context, 0, heap);
  // Without a heap or a tree the function returns with neither callback called, and the caller
  // gets no sign of it.
  if (tree != nullptr) {
    fe_tree_render_image(tree, image, nullptr, color_space, format, premultiplied, rect, matrix, setup, finish, data);
    fe_tree_context_free(tree);
  }
  x_heap_free(heap);
}

void fe_image_render(fe_context_struct *context, fe_image_struct *image, uint32_t format, DXColorSpace *color_space,
                     const DXRect *bounds, const DXAffineTransform *matrix) {
  if (context == nullptr || image == nullptr || bounds == nullptr) return;
  if (color_space == nullptr) color_space = context->output_color_space;
  const bool premultiplied = (context->flags & FE_CONTEXT_OUTPUT_PREMULTIPLIED) != 0;
  fe_image_render_(context, image, color_space, format, premultiplied, nullptr, bounds, matrix, nullptr, nullptr);
}

void fe_bitmap_render_pieces(fe_context_struct *context, fe_bitmap_struct *bitmap, double x, double y,
                             fe_bitmap_piece_fn render, void *info) {
  uint64_t w = bitmap->width, h = bitmap->height;
  if (w == 0 || h == 0) return;
  if (fe_context_texture_valid_p(context, bitmap->format, static_cast<double>(w), static_cast<double>(h))) {
    render(bitmap, x, y, info);
    return;
  }
  // This also ends the recursion: halving the longer side sooner or later brings a piece that
  // never fits down to this limit. A 4096 x 64 piece that is too wide is therefore not split
  // further, and render is not called for it.
  if ((w < h ? w : h) <= kSmallestSplit) return;
  // The piece records live in this stack frame, so a render callback must not keep the pointer it
  // is given.
  fe_bitmap_struct first, second;
  if (w >= h) {
    // The second piece takes the remainder, so odd sizes lose no column: a width of 101 gives 50
    // columns at x and 51 at x + 50.
    uint64_t left = w / 2;
    fe_bitmap_subrect(&first, bitmap, 0, 0, left, h);
    fe_bitmap_subrect(&second, bitmap, left, 0, w - left, h);
    fe_bitmap_render_pieces(context, &first, x, y, render, info);
    fe_bitmap_render_pieces(context, &second, x + static_cast<double>(left), y, render, info);
  } else {
    // The lower rows keep y and the upper rows move up by the height of the lower piece. With h =
    // 101 and y = 0, top is 50: rows 50 to 100 render at y = 0 and rows 0 to 49 at y = 51.
    uint64_t top = h / 2;
    fe_bitmap_subrect(&first, bitmap, 0, top, w, h - top);
    fe_bitmap_subrect(&second, bitmap, 0, 0, w, top);
    fe_bitmap_render_pieces(context, &first, x, y, render, info);
    fe_bitmap_render_pieces(context, &second, x, y + static_cast<double>(h - top), render, info);
  }
}

void fe_image_get_bitmap(fe_context_struct *context, fe_image_struct *image, DXColorSpace *color_space,
                         fe_bitmap_struct *bitmap, double x, double y, const DXAffineTransform *matrix) {
  if (context == nullptr || image == nullptr || bitmap == nullptr) return;
  bitmap_job job{context, image, color_space, matrix};
  fe_bitmap_render_pieces(context, bitmap, x, y, render_piece, &job);
}

namespace {

// Turns the rows of a bitmap over in memory.
void reverse_rows(fe_bitmap_struct *bitmap) {
  // Fewer than two rows leave nothing to swap, and the test also keeps height - 1 below from
  // wrapping round at zero.
  if (!fe_bitmap_ensure_data(bitmap) || bitmap->height < 2) return;
  auto *low = fe_bitmap_lowest_address(bitmap);
  // The row step may be negative; counting its absolute value up from the lowest address visits
  // the same rows for either sign.
  const uint64_t stride = static_cast<uint64_t>(bitmap->rowbytes < 0 ? -bitmap->rowbytes : bitmap->rowbytes);
  const size_t bytes = static_cast<size_t>(stride);
  std::vector<uint8_t> row(bytes);
  // Swaps rows from both ends inwards. With 5 rows it swaps 0 with 4 and 1 with 3, and row 2 stays
  // in place.
  for (uint64_t a = 0, b = bitmap->height - 1; a < b; a++, b--) {
    std::memcpy(row.data(), low + a * stride, bytes);
    std::memcpy(low + a * stride, low + b * stride, bytes);
    std::memcpy(low + b * stride, row.data(), bytes);
  }
}

}  // namespace

Ref<DXImage> fe_image_get_DXImage(fe_context_struct *context, fe_image_struct *image, uint32_t format,
                                  DXColorSpace *color_space, DXRect rect, const DXAffineTransform *matrix) {
  if (image == nullptr) return Ref<DXImage>();
  rect = DXRectIntegral(rect);
  uint32_t own_format = image->format & FE_IMAGE_FORMAT_MASK;
  if (format == 0) format = own_format;
  const fe_image_class_struct *ops = fe_image_class(image);
  // The class may answer only when no conversion or mapping is asked for; a requested format of 0
  // has already become the image's own and qualifies. This comes before the checks below, so the
  // operation can see a null context or an empty or infinite rectangle. A null answer falls
  // through to rendering.
  if (ops != nullptr && ops->get_DXImage != nullptr && format == own_format && color_space == nullptr &&
      (matrix == nullptr || DXAffineTransformIsIdentity(*matrix))) {
    if (void *made = ops->get_DXImage(context, image, &rect)) return Ref<DXImage>::adopt(static_cast<DXImage *>(made));
  }
  if (context == nullptr || DXRectIsEmpty(rect) || DXRectIsInfinite(rect)) return Ref<DXImage>();
  // No bitmap has sides this long; the sizes are converted to integers below.
  if (!(rect.size.width <= kLargestSide && rect.size.height <= kLargestSide)) return Ref<DXImage>();
  format = fe_context_promote_format(context, format);
  // Raises the format until it has a bitmap layout, promoting each step again to one the context
  // takes. The bound of 64 steps stops a chain that never gets there, and the test after the loop
  // then gives null.
  for (int steps = 0; fe_format_DXBitmapInfo(format) == 0 && steps < 64; steps++)
    format = fe_context_promote_format(context, fe_format_raise(format));
  if (fe_format_DXBitmapInfo(format) == 0) return Ref<DXImage>();
  const uint64_t width = static_cast<uint64_t>(rect.size.width), height = static_cast<uint64_t>(rect.size.height);
  const uint64_t row = fe_format_rowbytes(format, width);
  // Dividing avoids overflow in height times row. A row of 131,072 bytes allows 4 GiB / 131,072 =
  // 32,768 rows, and one more is refused. The zero test must come first, as it guards the
  // division.
  if (row == 0 || height > kLargestDXImageBytes / row) return Ref<DXImage>();
  // Resolved here so that the render and the finished image use the same colour space.
  if (color_space == nullptr) color_space = context->output_color_space;
  fe_bitmap_struct bitmap{};
  if (!fe_bitmap_init(&bitmap, width, height, 1, format))
    return Ref<DXImage>();
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_get_bitmap(context, image, color_space, &bitmap, rect.origin.x, rect.origin.y,
                      matrix != nullptr ? matrix : &identity);
  // The render leaves the bottom row first in memory; a 2D-graphics image
  // holds its top row first.
  reverse_rows(&bitmap);
  Ref<DXImage> result = fe_bitmap_create_DXImage(&bitmap, color_space);
  fe_bitmap_free(&bitmap);
  return result;
}

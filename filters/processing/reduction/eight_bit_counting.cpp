#include "filters/processing/reduction/eight_bit_counting.h"

#include <cmath>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_context.h"
#include "image/api/jx_image.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dozedo/histogram.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"

namespace reduction {

namespace {

// Sides and places up to this size are sampled at exact pixel centres in
// single precision.
constexpr double kExactPlace = 4194304.0;

bool whole(double v) { return std::floor(v) == v && std::fabs(v) <= kExactPlace; }

// A 256 x 1 RGBA_8 image whose pixel k holds k in every channel, made once.
JXImage* everyLevel() {
  static JXImage* const image = [] {
    std::vector<uint8_t> bytes(256 * 4);
    for (size_t k = 0; k < 256; k++)
      for (size_t c = 0; c < 4; c++) bytes[k * 4 + c] = static_cast<uint8_t>(k);
    Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
    Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs(
        {{MRString::stringWithUTF8String("color_space").get(), MRNull::null()}});
    Ref<JXImage> made =
        JXImage::imageWithBitmapData(data.get(), 256 * 4, DXSizeMake(256, 1), kJXFormatRGBA8, unmatched.get());
    return made ? made.leak() : nullptr;
  }();
  return image;
}

// The pixels of a qualifying image, retained, or null.
fe_tiled_bitmap_struct* eightBitPixels(JXImage* image) {
  fe_image_struct* node = image->_feImage();
  if (node == nullptr || node->type != fe_image_buffer_type_id()) return nullptr;
  auto* buffer = static_cast<fe_image_buffer_struct*>(node);
  if ((node->format & FE_IMAGE_FORMAT_MASK) != FE_FORMAT_RGBA_8 || (node->format & FE_IMAGE_NOT_PREMULTIPLIED))
    return nullptr;
  if (node->flags & (FE_IMAGE_HAS_DECODE | FE_IMAGE_OPAQUE | FE_IMAGE_INFINITE_ROI)) return nullptr;
  if (buffer->color_space != nullptr || buffer->opaque_region != nullptr) return nullptr;
  const DXRect e = node->extent;
  if (!whole(e.origin.x) || !whole(e.origin.y) || !whole(e.origin.x + e.size.width) ||
      !whole(e.origin.y + e.size.height))
    return nullptr;
  fe_tiled_bitmap_struct* tiled = image_buffer_get_data(buffer, 0);
  if (tiled == nullptr) return nullptr;
  const fe_bitmap_struct* b = tiled->bitmap;
  if (b == nullptr || b->data == nullptr || (b->format & 0x3F) != FE_FORMAT_RGBA_8 || b->depth != 1 ||
      static_cast<double>(b->width) != e.size.width || static_cast<double>(b->height) != e.size.height) {
    fe_release(tiled);
    return nullptr;
  }
  return tiled;
}

}  // namespace

bool countEightBitPixels(JXContext* context, DXColorSpace* space, JXImage* image, double x, double y, double width,
                         double height, uint32_t n, float lo, float hi, uint64_t* channels[4]) {
  if (context == nullptr || image == nullptr || !(width >= 1 && height >= 1)) return false;
  fe_tiled_bitmap_struct* tiled = eightBitPixels(image);
  if (tiled == nullptr) return false;
  bool counted = false;
  JXImage* levelsImage = everyLevel();
  const fe_image_struct* node = image->_feImage();
  const DXRect e = node->extent;
  if (levelsImage != nullptr && x >= e.origin.x && y >= e.origin.y && x + width <= e.origin.x + e.size.width &&
      y + height <= e.origin.y + e.size.height) {
    // What each byte value of each channel renders as, through the context
    // that renders the area (its back end's conversion, at identity).
    float rendered[256 * 4];
    std::fill(rendered, rendered + 256 * 4, std::nanf(""));
    const DXAffineTransform saved = context->CTM();
    context->setCTM(DXAffineTransformIdentity);
    context->render_toBitmap(levelsImage, rendered, 256 * 16, DXRectMake(0, 0, 256, 1), kJXFormatRGBAf, space);
    context->setCTM(saved);
    float levels[4][256];
    bool rendered_all = true;
    for (int k = 0; k < 256; k++)
      for (int c = 0; c < 4; c++) {
        levels[c][k] = rendered[k * 4 + c];
        rendered_all = rendered_all && std::isfinite(levels[c][k]);
      }
    // The bitmap's rows of the rectangle: a flipped image holds its top row
    // first.
    const fe_bitmap_struct* b = tiled->bitmap;
    const auto column = static_cast<uint64_t>(x - e.origin.x);
    uint64_t row = static_cast<uint64_t>(y - e.origin.y);
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    if (node->format & FE_IMAGE_FLIPPED) row = b->height - h - row;
    // Rows may run downwards in memory; their order does not change counts.
    const int64_t stride = b->rowbytes;
    const uint8_t* first = static_cast<const uint8_t*>(b->data) + static_cast<int64_t>(row) * stride;
    if (stride < 0) first += static_cast<int64_t>(h - 1) * stride;
    first += column * 4;
    const DozedoBuffer pixels{const_cast<uint8_t*>(first), static_cast<size_t>(h), static_cast<size_t>(w),
                              static_cast<size_t>(stride < 0 ? -stride : stride)};
    // A render that wrote nothing leaves the levels unknown: the area is
    // then rendered in float after all.
    counted = rendered_all &&
              DozedoHistogramCalculation_ARGB8888Levels(&pixels, channels, n, lo, hi, levels, 0) == kDozedoNoError;
  }
  fe_release(tiled);
  return counted;
}

}  // namespace reduction

// JXImage over pixel data in memory, and the changes of a buffer image's
// shapes.
#include <cmath>

#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_operations.h"
#include "image/engine/params.h"
#include "image/engine/shape.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/data.h"
#include "platform/razador/string.h"

namespace {

// floor(v) as a pixel count, or -1 when it is not a number from 0 to the
// largest signed 32-bit integer.
int64_t pixels(double v) {
  if (!(v >= 0 && v < 2147483648.0)) return -1;
  return static_cast<int64_t>(std::floor(v));
}

void release_data(void* info) { static_cast<MRData*>(info)->release(); }

fe_shape shape_of(const JXFilterShape* shape) {
  fe_shape out{};
  out.region = shape != nullptr ? shape->DXSRegion() : nullptr;
  out.rect = DXRectInfinite;
  return out;
}

}  // namespace

Ref<JXImage> JXImage::_imageWithBitmapData_params(const MRData* data, size_t bytesPerRow, DXSize size,
                                                   int32_t format, const fe_params_struct* params) {
  if (data == nullptr) return Ref<JXImage>();
  const int64_t width = pixels(size.width), height = pixels(size.height);
  if (width < 0 || height < 0) return Ref<JXImage>();
  // The layout must hold what it describes: a format the engine knows,
  // rows long enough for the width, and the data long enough for the rows.
  if (format <= 0 || static_cast<uint32_t>(format) >= FE_FORMAT_COUNT) return Ref<JXImage>();
  if (bytesPerRow > static_cast<size_t>(INT64_MAX)) return Ref<JXImage>();
  const auto stride = static_cast<int64_t>(bytesPerRow);
  if (fe_bitmap_layout_error(stride, static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                             static_cast<uint32_t>(format)) != nullptr)
    return Ref<JXImage>();
  const uint64_t needed = static_cast<uint64_t>(bytesPerRow) * static_cast<uint64_t>(height);
  if (data->length() < needed) return Ref<JXImage>();

  fe_bitmap_struct bitmap{};
  if (!fe_bitmap_init_with_data(&bitmap, const_cast<void*>(data->bytes()), stride,
                                stride * static_cast<int64_t>(height), static_cast<uint64_t>(width),
                                static_cast<uint64_t>(height), 1, static_cast<uint32_t>(format)))
    return Ref<JXImage>();
  MRObject* held = const_cast<MRData*>(data);
  fe_image_struct* node = fe_image_new_with_bitmap(&bitmap, release_data, held, params);
  if (node == nullptr) return Ref<JXImage>();
  held->retain();  // for the release routine
  return _imageWithfeImage(node);
}

Ref<JXImage> JXImage::imageWithBitmapData(const MRData* data, size_t bytesPerRow, DXSize size, int32_t format,
                                          const MRDictionary* options) {
  fe_params_struct list;
  fe_params_init(&list);
  fe_params_add_dict(&list, options);
  Ref<JXImage> image = _imageWithBitmapData_params(data, bytesPerRow, size, format, &list);
  fe_params_free(&list);
  return image;
}

Ref<JXImage> JXImage::imageWithBitmapData_colorSpace(const MRData* data, size_t bytesPerRow, DXSize size,
                                                     int32_t format, DXColorSpace* colorSpace) {
  fe_params_struct list;
  fe_params_init(&list);
  Ref<MRString> key = MRString::stringWithUTF8String("color_space");
  if (colorSpace != nullptr) fe_params_add(&list, key.get(), colorSpace);
  Ref<JXImage> image = _imageWithBitmapData_params(data, bytesPerRow, size, format, &list);
  fe_params_free(&list);
  if (image && colorSpace != nullptr) {
    Ref<MRString> metadata = MRString::stringWithUTF8String("colorspace");
    fe_image_set_metadata_for_key(image->_feImage(), colorSpace, metadata.get());
  }
  return image;
}

void JXImage::setOpaqueShape(const JXFilterShape* shape) {
  fe_shape opaque = shape_of(shape);
  // Stored shapes are regions, and no region holds the infinite rectangle:
  // the whole plane is stored as the rectangle that stands for it in region
  // operations, so that it does not read back as no opaque area at all.
  if (opaque.region == nullptr) opaque.rect = fe_guard_rect;
  fe_image_set_opaque_shape(node_, &opaque);
}

void JXImage::invalidateShape(const JXFilterShape* shape) {
  const fe_shape changed = shape_of(shape);
  fe_image_invalidate_shape(node_, &changed);
}

void JXImage::invalidateRect(DXRect rect) {
  fe_shape changed{};
  changed.rect = rect;
  fe_image_invalidate_shape(node_, &changed);
}

// Bitmap contexts over cairo image surfaces on the caller's memory.

#include "platform/dizuzi/bitmap_context.h"

#include <cairo.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dizuzi/image_pixels.h"

class DXBitmapContext {
 public:
  cairo_surface_t *surface = nullptr;
  cairo_t *cr = nullptr;
  Ref<DXColorSpace> space;
  size_t width = 0, height = 0;
  DXBlendMode blend = kDXBlendModeNormal;
  DXInterpolationQuality quality = kDXInterpolationDefault;
};

DXContextRef DXBitmapContextCreate(void *data, size_t width, size_t height, size_t bits_per_component,
                                   size_t bytes_per_row, DXColorSpaceRef space, uint32_t bitmap_info) {
  if (!data || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX || bytes_per_row > INT32_MAX ||
      bits_per_component != 8)
    return nullptr;
  cairo_format_t format;
  size_t bytes_per_pixel = 4;
  if (bitmap_info == (kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst)) {
    format = CAIRO_FORMAT_ARGB32;
  } else if (bitmap_info == (kDXBitmapByteOrder32Little | kDXImageAlphaNoneSkipFirst)) {
    format = CAIRO_FORMAT_RGB24;
  } else if (bitmap_info == kDXImageAlphaOnly || (bitmap_info == 0 && !space)) {
    format = CAIRO_FORMAT_A8;
    bytes_per_pixel = 1;
  } else {
    return nullptr;
  }
  if (bytes_per_row < width * bytes_per_pixel || bytes_per_row % 4 != 0) return nullptr;
  if (space && format != CAIRO_FORMAT_A8 && space->model() != kDXColorSpaceModelRGB) return nullptr;
  auto *context = new (std::nothrow) DXBitmapContext;
  if (!context) return nullptr;
  context->surface = cairo_image_surface_create_for_data(static_cast<unsigned char *>(data), format, int(width),
                                                         int(height), int(bytes_per_row));
  if (cairo_surface_status(context->surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(context->surface);
    delete context;
    return nullptr;
  }
  context->cr = cairo_create(context->surface);
  context->space = Ref<DXColorSpace>(space);
  context->width = width;
  context->height = height;
  return context;
}

void DXContextRelease(DXContextRef context) {
  if (!context) return;
  cairo_surface_flush(context->surface);
  cairo_destroy(context->cr);
  cairo_surface_destroy(context->surface);
  delete context;
}

void DXContextSetBlendMode(DXContextRef context, DXBlendMode mode) {
  if (context) context->blend = mode;
}

void DXContextSetInterpolationQuality(DXContextRef context, DXInterpolationQuality quality) {
  if (context) context->quality = quality;
}

void DXContextFlush(DXContextRef context) {
  if (context) cairo_surface_flush(context->surface);
}

void DXContextDrawImage(DXContextRef context, DXRect rect, DXImageRef image) {
  if (!context || !image || !(rect.size.width > 0) || !(rect.size.height > 0)) return;
  const size_t w = image->width();
  const size_t h = image->height();
  if (w > INT32_MAX || h > INT32_MAX) return;
  cairo_surface_t *source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(source);
    return;
  }
  cairo_surface_flush(source);
  const bool ok = DXImageCopyPremultipliedBGRA(image, context->space.get(), cairo_image_surface_get_data(source),
                                               size_t(cairo_image_surface_get_stride(source)));
  cairo_surface_mark_dirty(source);
  if (ok) {
    cairo_t *cr = context->cr;
    cairo_save(cr);
    // Bottom-left origin: the rectangle's top edge in surface rows.
    const double top = double(context->height) - (rect.origin.y + rect.size.height);
    cairo_rectangle(cr, rect.origin.x, top, rect.size.width, rect.size.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.origin.x, top);
    cairo_scale(cr, rect.size.width / double(w), rect.size.height / double(h));
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_t *pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
    if (context->quality == kDXInterpolationNone || !image->shouldInterpolate()) filter = CAIRO_FILTER_NEAREST;
    if (context->quality == kDXInterpolationHigh) filter = CAIRO_FILTER_GOOD;
    cairo_pattern_set_filter(pattern, filter);
    cairo_set_operator(cr, context->blend == kDXBlendModeCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_flush(context->surface);
  }
  cairo_surface_destroy(source);
}

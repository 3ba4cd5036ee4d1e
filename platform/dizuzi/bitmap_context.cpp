// Bitmap contexts: cairo image surfaces on the caller's memory, or on a
// surface of their own converted into the memory on flush, and images of
// their pixels.

#include "platform/dizuzi/bitmap_context.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/dizuzi/context_internal.h"
#include "platform/tevlin/tevlin.h"

namespace {

// Ties one description of the memory to the format cairo draws in and to the pixel converter's
// names for it. The tv_ fields matter only when native is false, because convert returns early
// otherwise.
struct Layout {
  size_t bits_per_pixel;
  cairo_format_t format;  // the format cairo draws in
  bool native;            // cairo draws on the memory itself
  uint32_t tv_format, tv_type;
  bool opaque;
};

// The layout of a description, or false when it is not offered.
bool find_layout(size_t bpc, uint32_t info, DXColorSpaceRef space, Layout *out) {
  const uint32_t alpha = info & kDXBitmapAlphaInfoMask;
  const uint32_t order = info & 0x7000;
  const bool is_float = (info & kDXBitmapFloatComponents) != 0;
  // Unknown bits make the description fail instead of being ignored.
  if (info & ~uint32_t(kDXBitmapAlphaInfoMask | kDXBitmapFloatComponents | 0x7000)) return false;
  // An info of 0 has two readings: without a space it is alpha only, with one it goes on to the
  // colour layouts below.
  const bool alpha_only = alpha == kDXImageAlphaOnly || (info == 0 && !space);
  if (alpha_only) {
    if (space) return false;
    if (bpc == 8 && !is_float && order == 0) {
      *out = Layout{8, CAIRO_FORMAT_A8, true, kTVGFormatAlpha, kTVGTypeUInt8, false};
      return true;
    }
    if (bpc == 16 && !is_float && order == kDXBitmapByteOrder16Little) {
      *out = Layout{16, CAIRO_FORMAT_A8, false, kTVGFormatAlpha, kTVGTypeUInt16, false};
      return true;
    }
    if (bpc == 32 && is_float && (order == 0 || order == kDXBitmapByteOrder32Little)) {
      *out = Layout{32, CAIRO_FORMAT_A8, false, kTVGFormatAlpha, kTVGTypeFloat, false};
      return true;
    }
    return false;
  }
  // Without a space colours are taken as they are (device RGB).
  if (space && space->model() != kDXColorSpaceModelRGB) return false;
  const bool skip = alpha == kDXImageAlphaNoneSkipFirst || alpha == kDXImageAlphaNoneSkipLast;
  const bool last = alpha == kDXImageAlphaPremultipliedLast || alpha == kDXImageAlphaNoneSkipLast;
  const bool premultiplied = alpha == kDXImageAlphaPremultipliedFirst || alpha == kDXImageAlphaPremultipliedLast;
  // RGB24 leaves the top byte of each pixel unused, which fits layouts whose fourth component is
  // skipped.
  const cairo_format_t drawn = skip ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  if (bpc == 8 && !is_float) {
    if (alpha == kDXImageAlphaNone && order == 0) {
      *out = Layout{24, CAIRO_FORMAT_RGB24, false, kTVGFormatRGB, kTVGTypeUInt8, true};
      return true;
    }
    if (!skip && !premultiplied) return false;
    if (order == kDXBitmapByteOrder32Little) {
      // Cairo's pixels are native-endian 32-bit words with alpha in the top byte. On a
      // little-endian machine that is B G R A in memory, exactly the alpha-first layout in this
      // order, so cairo can draw on it directly.
      if (!last) {
        *out = Layout{32, drawn, true, kTVGFormatARGB, kTVGTypeUInt8888, skip};
      } else {
        // Memory A B G R: RGBA named from the word's most significant byte.
        *out = Layout{32, drawn, false, kTVGFormatRGBA, kTVGTypeUInt8888, skip};
      }
      return true;
    }
    if (order == 0 || order == 0x4000) {
      *out = Layout{32, drawn, false, last ? kTVGFormatRGBA : kTVGFormatARGB, kTVGTypeUInt8, skip};
      return true;
    }
    return false;
  }
  // From here on only the wide layouts are left, and these are offered with the fourth component
  // last.
  if (!last || !(skip || premultiplied)) return false;
  if (bpc == 16 && order == kDXBitmapByteOrder16Little) {
    *out = Layout{64, drawn, false, kTVGFormatRGBA, is_float ? kTVGTypeHalf : kTVGTypeUInt16, skip};
    return true;
  }
  if (bpc == 32 && is_float && (order == 0 || order == kDXBitmapByteOrder32Little)) {
    *out = Layout{128, drawn, false, kTVGFormatRGBA, kTVGTypeFloat, skip};
    return true;
  }
  return false;
}

void init_tevlin() {
  static std::once_flag once;
  std::call_once(once, [] { tvgInitializeLibrary(); });
}

// Converts between the drawn surface and the memory.
void convert(DXContext *c, bool into_memory) {
  Layout layout{};
  // The layout is worked out again from the context's fields, so they have to be set before a
  // call. A native layout has nothing to convert, as cairo draws on the memory itself.
  if (!find_layout(c->bits_per_component, c->bitmap_info, c->space.get(), &layout) || layout.native) return;
  init_tevlin();
  // Cairo may hold drawing back, so it has to be flushed before the pixels are read or written
  // directly.
  cairo_surface_flush(c->surface);
  uint8_t *drawn = cairo_image_surface_get_data(c->surface);
  const uint32_t drawn_stride = uint32_t(cairo_image_surface_get_stride(c->surface));
  const bool alpha = layout.format == CAIRO_FORMAT_A8;
  tvgConversion conversion{};
  conversion.operation = kTVGOperationConvert;
  conversion.width = uint32_t(c->width);
  conversion.height = uint32_t(c->height);
  // Both 32-bit cairo formats lie in memory as B G R A on a little-endian machine, so one
  // converter format serves for them.
  const uint32_t drawn_format = alpha ? uint32_t(kTVGFormatAlpha) : uint32_t(kTVGFormatBGRA);
  if (into_memory) {
    conversion.source = drawn;
    conversion.source_rowbytes = drawn_stride;
    conversion.source_format = drawn_format;
    conversion.source_type = kTVGTypeUInt8;
    conversion.destination = c->data;
    conversion.destination_rowbytes = uint32_t(c->bytes_per_row);
    conversion.destination_format = layout.tv_format;
    conversion.destination_type = layout.tv_type;
    // The source is then an RGB24 surface, whose fourth byte is undefined and cannot count as
    // alpha.
    if (layout.opaque) conversion.flags = kTVGFlagOpaqueSource;
  } else {
    conversion.source = c->data;
    conversion.source_rowbytes = uint32_t(c->bytes_per_row);
    conversion.source_format = layout.tv_format;
    conversion.source_type = layout.tv_type;
    conversion.destination = drawn;
    conversion.destination_rowbytes = drawn_stride;
    conversion.destination_format = drawn_format;
    conversion.destination_type = kTVGTypeUInt8;
    // Float memory can hold values outside 0 to 1, which 8-bit components cannot represent. The
    // other direction starts from 8-bit values and needs no clamp.
    conversion.flags = uint32_t(kTVGFlagClamp) | (layout.opaque ? uint32_t(kTVGFlagOpaqueSource) : 0u);
  }
  tvgConvertPixels(&conversion);
  // Tells cairo that the pixels were changed behind its back, so it does not go on using anything
  // it cached from them.
  if (!into_memory) cairo_surface_mark_dirty(c->surface);
}

// Whether height rows of bytes_per_row bytes each hold width pixels of the
// layout: the rows as long as the pixels, a stride that cairo and the pixel
// conversion can address (a signed 32-bit count; a row stride from a
// negative number reads as one beyond it), native strides whole words, and
// all rows within one byte count.
bool rows_fit(size_t width, size_t height, size_t bytes_per_row, const Layout &layout) {
  // The widest layout takes 16 bytes per pixel, so this bound on the width keeps even its packed
  // row within a signed 32-bit count.
  if (width == 0 || height == 0 || width > INT32_MAX / 16 || height > INT32_MAX || bytes_per_row > INT32_MAX)
    return false;
  // Five pixels of 24 bits need 15 bytes, so a stride of 14 is refused.
  if (bytes_per_row < (width * layout.bits_per_pixel + 7) / 8) return false;
  // Cairo accepts only strides that are multiples of 4 for memory it is given. An 8-bit alpha row
  // of 5 pixels thus needs a stride of 8, though 5 bytes would hold it.
  if (layout.native && bytes_per_row % 4 != 0) return false;
  // Dividing avoids computing a product that could overflow; later code can then multiply the
  // stride by the height.
  return bytes_per_row <= SIZE_MAX / height;
}

// The surface for the memory: on it, or of its own filled from it.
cairo_surface_t *make_surface(DXContext *c, const Layout &layout) {
  // A native surface neither copies nor owns c->data, so that memory has to outlive it.
  cairo_surface_t *surface =
      layout.native ? cairo_image_surface_create_for_data(static_cast<unsigned char *>(c->data), layout.format,
                                                          int(c->width), int(c->height), int(c->bytes_per_row))
                    : cairo_image_surface_create(layout.format, int(c->width), int(c->height));
  // Cairo reports failure through an error surface, never a null pointer, so the status is tested
  // and turned into null for the callers.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

}  // namespace

namespace dx {

void sync_out(DXContext *c) {
  cairo_surface_flush(c->surface);
  if (!c->native) convert(c, true);
}

}  // namespace dx

DXContextRef DXBitmapContextCreate(void *data, size_t width, size_t height, size_t bits_per_component,
                                   size_t bytes_per_row, DXColorSpaceRef space, uint32_t bitmap_info) {
  // The width is bounded here already because the row length below multiplies it before rows_fit
  // runs.
  if (width == 0 || height == 0 || width > INT32_MAX / 16) return nullptr;
  Layout layout{};
  if (!find_layout(bits_per_component, bitmap_info, space, &layout)) return nullptr;
  const size_t row = (width * layout.bits_per_pixel + 7) / 8;
  // Rounds the row up to a multiple of 16: five 32-bit pixels take 20 bytes and get a stride of
  // 32. With caller memory a stride of 0 is not replaced, and rows_fit refuses it.
  if (!data && bytes_per_row == 0) bytes_per_row = (row + 15) & ~size_t(15);
  if (!rows_fit(width, height, bytes_per_row, layout)) return nullptr;
  auto *c = new (std::nothrow) DXContext;
  if (!c) return nullptr;
  c->width = width;
  c->height = height;
  c->bits_per_component = bits_per_component;
  c->bits_per_pixel = layout.bits_per_pixel;
  c->bytes_per_row = bytes_per_row;
  c->bitmap_info = bitmap_info;
  c->space = Ref<DXColorSpace>(space);
  c->native = layout.native;
  c->data = data;
  if (!data) {
    c->data = std::calloc(height, bytes_per_row);
    c->owns_data = true;
    if (!c->data) {
      delete c;
      return nullptr;
    }
  }
  c->surface = make_surface(c, layout);
  if (!c->surface) {
    // Only memory allocated here is freed; the caller's stays the caller's.
    if (c->owns_data) std::free(c->data);
    delete c;
    return nullptr;
  }
  // Loads the pixels already in the memory. A flush rewrites the whole bitmap from the surface, so
  // without this the first one would wipe what the caller had there.
  if (!c->native) convert(c, false);
  c->cr = cairo_create(c->surface);
  DXContextResetState(c);
  return c;
}

bool DXBitmapContextSetData(DXContextRef c, size_t x, size_t y, size_t width, size_t height, void *data,
                            size_t bits_per_component, size_t bits_per_pixel, size_t bytes_per_row) {
  if (!c || !data || x != 0 || y != 0) return false;
  Layout layout{};
  if (!find_layout(bits_per_component, c->bitmap_info, c->space.get(), &layout) ||
      layout.bits_per_pixel != bits_per_pixel)
    return false;
  // This is the last test that can fail, and nothing has been changed before it, so a false result
  // leaves the context as it was.
  if (!rows_fit(width, height, bytes_per_row, layout)) return false;
  dx::sync_out(c);
  // The cairo context draws on the surface, and the surface may lie on the memory, so they are
  // taken down in that order.
  cairo_destroy(c->cr);
  cairo_surface_destroy(c->surface);
  if (c->owns_data) std::free(c->data);
  c->owns_data = false;
  c->data = data;
  c->width = width;
  c->height = height;
  c->bits_per_component = bits_per_component;
  c->bits_per_pixel = bits_per_pixel;
  c->bytes_per_row = bytes_per_row;
  c->surface = make_surface(c, layout);
  if (!c->surface) c->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  if (!c->native) convert(c, false);
  c->cr = cairo_create(c->surface);
  // Saved states and layers belong to the cairo context just destroyed and mean nothing to the new
  // one.
  c->saved.clear();
  c->layers.clear();
  DXContextResetState(c);
  return true;
}

DXContextRef DXContextRetain(DXContextRef c) {
  // Relaxed order is enough, since the caller already holds a reference that keeps the context
  // alive.
  if (c) c->refcount.fetch_add(1, std::memory_order_relaxed);
  return c;
}

void DXContextRelease(DXContextRef c) {
  // The acquire and release order lets the last owner see the writes of those who let go earlier
  // before it tears the context down.
  if (!c || c->refcount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Open layers are dropped; what was drawn outside them reaches the memory.
  while (!c->layers.empty()) {
    // Popping the group returns a pattern that the caller owns, so it is destroyed at once and its
    // drawing goes with it.
    cairo_pattern_destroy(cairo_pop_group(c->cr));
    c->layers.pop_back();
  }
  // Has to come before the teardown, as the conversion reads the surface and writes to c->data.
  dx::sync_out(c);
  cairo_destroy(c->cr);
  cairo_surface_destroy(c->surface);
  if (c->owns_data) std::free(c->data);
  delete c;
}

void DXContextFlush(DXContextRef c) {
  if (c) dx::sync_out(c);
}

void DXContextSynchronize(DXContextRef c) { DXContextFlush(c); }

// For a layout that is not native, these bytes show drawing only after a flush.
void *DXBitmapContextGetData(DXContextRef c) { return c ? c->data : nullptr; }
size_t DXBitmapContextGetWidth(DXContextRef c) { return c ? c->width : 0; }
size_t DXBitmapContextGetHeight(DXContextRef c) { return c ? c->height : 0; }
size_t DXBitmapContextGetBitsPerComponent(DXContextRef c) { return c ? c->bits_per_component : 0; }
size_t DXBitmapContextGetBitsPerPixel(DXContextRef c) { return c ? c->bits_per_pixel : 0; }
size_t DXBitmapContextGetBytesPerRow(DXContextRef c) { return c ? c->bytes_per_row : 0; }
uint32_t DXBitmapContextGetBitmapInfo(DXContextRef c) { return c ? c->bitmap_info : 0; }
DXColorSpaceRef DXBitmapContextGetColorSpace(DXContextRef c) { return c ? c->space.get() : nullptr; }

Ref<DXImage> DXBitmapContextCreateImage(DXContextRef c) {
  if (!c) return nullptr;
  // Open layers are not part of the image.
  dx::sync_out(c);
  // The product cannot overflow, because rows_fit checked the stride against the height.
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(c->data, c->bytes_per_row * c->height);
  if (!provider) return nullptr;
  uint32_t info = c->bitmap_info;
  // Spells out the alpha-only reading that find_layout gives to 0 without a space, so the image is
  // described the same way.
  if (info == 0 && !c->space) info = kDXImageAlphaOnly;
  return DXImageCreate(c->width, c->height, c->bits_per_component, c->bits_per_pixel, c->bytes_per_row,
                       c->space.get(), info, provider.get(), nullptr, true, kDXRenderingIntentDefault);
}

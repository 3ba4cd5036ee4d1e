// TIFF image destinations over libtiff.
#include "platform/dizuzi/image_destination.h"

#include <tiffio.h>

#include <cstring>

#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image_pixels.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"

namespace {

// One directory of 8-bit RGBA, associated alpha, from the image's pixels.
bool write_directory(TIFF* tiff, DXImage* image) {
  const size_t width = image->width(), height = image->height();
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  std::vector<uint8_t> bgra(width * height * 4);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  if (!DXImageCopyPremultipliedBGRA(image, rgb.get(), bgra.data(), width * 4)) return false;
  const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  std::vector<uint8_t> row(width * 4);
  for (size_t y = 0; y < height; y++) {
    const uint8_t* in = &bgra[y * width * 4];
    for (size_t x = 0; x < width; x++) {
      row[x * 4 + 0] = in[x * 4 + 2];
      row[x * 4 + 1] = in[x * 4 + 1];
      row[x * 4 + 2] = in[x * 4 + 0];
      row[x * 4 + 3] = in[x * 4 + 3];
    }
    if (TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
  }
  return TIFFWriteDirectory(tiff) != 0;
}

}  // namespace

DXImageDestinationRef DXImageDestinationCreateWithURL(const MRURL* url, const char* type, size_t count,
                                                      const MRDictionary*) {
  if (url == nullptr || type == nullptr || std::strcmp(type, "public.tiff") != 0 || count == 0) return nullptr;
  Ref<MRString> path = url->path();
  if (!path || path->length() == 0) return nullptr;
  auto* destination = new DXImageDestination;
  destination->path = path->UTF8String();
  destination->capacity = count;
  return destination;
}

void DXImageDestinationAddImage(DXImageDestinationRef d, DXImageRef image, const MRDictionary*) {
  if (d == nullptr || image == nullptr || d->images.size() >= d->capacity) return;
  d->images.emplace_back(image);
}

bool DXImageDestinationFinalize(DXImageDestinationRef d) {
  if (d == nullptr || d->images.empty()) return false;
  TIFF* tiff = TIFFOpen(d->path.c_str(), "w");
  if (tiff == nullptr) return false;
  bool ok = true;
  for (auto& image : d->images) ok = ok && write_directory(tiff, image.get());
  TIFFClose(tiff);
  return ok;
}

void DXImageDestinationRelease(DXImageDestinationRef d) { delete d; }

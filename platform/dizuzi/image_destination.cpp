// Image files written through libpng's memory writer and libtiff over a
// growing memory buffer.

#include "platform/dizuzi/image_destination.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image_pixels.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(DXImageDestination, MRObject)

namespace {

// The image as unassociated 8-bit RGBA rows, in sRGB.
bool rgbaPixels(DXImageRef image, std::vector<uint8_t>* out) {
  const size_t w = image->width(), h = image->height();
  // Each side is limited before the sides are multiplied, so a 64-bit product cannot wrap. The
  // area limit then holds the buffer to 2^28 * 4 bytes, 1 GiB: 20000 x 20000 is refused although
  // each side passes.
  if (w == 0 || h == 0 || w > (size_t(1) << 20) || h > (size_t(1) << 20) || w * h > (size_t(1) << 28)) return false;
  out->assign(w * h * 4, 0);
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  if (!DXImageCopyPremultipliedBGRA(image, srgb.get(), out->data(), w * 4)) return false;
  // Turns premultiplied BGRA into unassociated RGBA in place; the three colours are read before
  // any is written, since red and blue swap places.
  for (size_t i = 0; i < w * h; ++i) {
    uint8_t* p = out->data() + 4 * i;
    const unsigned a = p[3];
    uint8_t b = p[0], g = p[1], r = p[2];
    // Alpha 0 would divide by zero, and alpha 255 needs no change. Otherwise a / 2 rounds to
    // nearest: red 64 at alpha 128 gives (16320 + 64) / 128 = 128. The minimum catches a colour
    // larger than its alpha, which would not fit a byte.
    if (a != 0 && a != 255) {
      r = static_cast<uint8_t>(std::min(255u, (r * 255u + a / 2) / a));
      g = static_cast<uint8_t>(std::min(255u, (g * 255u + a / 2) / a));
      b = static_cast<uint8_t>(std::min(255u, (b * 255u + a / 2) / a));
    }
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
  return true;
}

bool writePNG(DXImageRef image, std::vector<uint8_t>* file) {
  std::vector<uint8_t> pixels;
  if (!rgbaPixels(image, &pixels)) return false;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image->width());
  png.height = static_cast<png_uint_32>(image->height());
  // In libpng's simplified interface this format means 8-bit sRGB with unassociated alpha, which
  // is what rgbaPixels() delivers.
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer the call only reports the size needed; the second call writes the file. The
  // row stride of 0 stands for tightly packed rows.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr)) return false;
  file->resize(size);
  const bool ok = png_image_write_to_memory(&png, file->data(), &size, 0, pixels.data(), 0, nullptr) != 0;
  // The second call stores the number of bytes written in size, so the buffer is cut to that.
  file->resize(size);
  png_image_free(&png);
  return ok;
}

// The growing file as libtiff sees it. The vector belongs to the caller of writeTIFF() and keeps
// its contents after the TIFF is closed.
struct Memory {
  std::vector<uint8_t>* bytes;
  toff_t offset;
};

// Needed although the file is being written: libtiff reads back earlier directories when it links
// a further page to them.
tsize_t readProc(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* m = static_cast<Memory*>(handle);
  if (size <= 0 || m->offset >= m->bytes->size()) return 0;
  const toff_t n = std::min<toff_t>(static_cast<toff_t>(size), m->bytes->size() - m->offset);
  std::memcpy(buffer, m->bytes->data() + m->offset, n);
  m->offset += n;
  return static_cast<tsize_t>(n);
}

tsize_t writeProc(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* m = static_cast<Memory*>(handle);
  if (size <= 0) return 0;
  const size_t end = static_cast<size_t>(m->offset) + static_cast<size_t>(size);
  // Grows the buffer only when the write ends past it, so that patching an earlier offset keeps
  // what follows. After a seek beyond the end the gap is filled with zeros: 8 bytes at offset 104
  // of a 100-byte buffer make it 112 long, with bytes 100 to 103 zero.
  if (end > m->bytes->size()) m->bytes->resize(end);
  std::memcpy(m->bytes->data() + m->offset, buffer, static_cast<size_t>(size));
  m->offset = end;
  return size;
}

// Moves only the offset, even past the end; the buffer grows at the next write.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(handle);
  const toff_t base = whence == SEEK_CUR ? m->offset : whence == SEEK_END ? m->bytes->size() : 0;
  m->offset = base + offset;
  return m->offset;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<Memory*>(handle)->bytes->size(); }
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool writeTIFF(const std::vector<Ref<DXImage>>& images, std::vector<uint8_t>* file) {
  Memory memory{file, 0};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  TIFF* tiff = TIFFClientOpenExt("memory", "w", &memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                 unmapProc, options);
  TIFFOpenOptionsFree(options);
  if (!tiff) return false;
  bool ok = true;
  for (const Ref<DXImage>& image : images) {
    std::vector<uint8_t> pixels;
    if (!rgbaPixels(image.get(), &pixels)) {
      ok = false;
      break;
    }
    const uint32_t w = static_cast<uint32_t>(image->width()), h = static_cast<uint32_t>(image->height());
    // Tells readers that the fourth sample is alpha and that the colours are not multiplied by it,
    // as rgbaPixels() leaves them.
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // One strip holds the whole page, which is why a single write of strip 0 below is enough.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
    const tsize_t bytes = static_cast<tsize_t>(pixels.size());
    // TIFFWriteDirectory() finishes the page and starts an empty directory, so the tags are set
    // anew for each image.
    if (TIFFWriteEncodedStrip(tiff, 0, pixels.data(), bytes) != bytes || !TIFFWriteDirectory(tiff)) {
      ok = false;
      break;
    }
  }
  // Reached after a failure too. Closing may still write through writeProc(), so memory must be
  // alive and the file counts as complete only afterwards.
  TIFFClose(tiff);
  return ok;
}

}  // namespace

Ref<DXImageDestination> DXImageDestinationCreateWithData(MRMutableData* data, const char* type, size_t count,
                                                         const MRDictionary*) {
  if (!data || !type || count == 0) return nullptr;
  const std::string t = type;
  if (t != "public.png" && t != "public.tiff") return nullptr;
  Ref<DXImageDestination> d = MRMake<DXImageDestination>();
  d->data_ = Ref<MRMutableData>(data);
  d->tiff_ = t == "public.tiff";
  d->capacity_ = count;
  return d;
}

Ref<DXImageDestination> DXImageDestinationCreateWithURL(const MRURL* url, const char* type, size_t count,
                                                        const MRDictionary* options) {
  // An empty path must be refused here, because an empty path_ marks a destination that writes
  // into data.
  if (!url || !url->isFileURL()) return nullptr;
  Ref<MRString> path = url->path();
  if (!path || path->length() == 0) return nullptr;
  // The fresh data only meets the null check of the other function; with path_ set, finalising
  // does not write into it.
  Ref<DXImageDestination> d = DXImageDestinationCreateWithData(MRMutableData::data().get(), type, count, options);
  if (d) d->path_ = path->UTF8String();
  return d;
}

void DXImageDestinationAddImage(DXImageDestination* destination, DXImageRef image, const MRDictionary*) {
  // An image that is not taken is dropped without any sign to the caller.
  if (!destination || !image || destination->finalized_ || destination->images_.size() >= destination->capacity_) {
    return;
  }
  destination->images_.emplace_back(image);
}

bool DXImageDestinationFinalize(DXImageDestination* destination) {
  if (!destination || destination->finalized_ || destination->images_.empty()) return false;
  // Set before encoding, so a failed attempt cannot be repeated. A call without images returns
  // earlier and leaves the destination open for more.
  destination->finalized_ = true;
  std::vector<uint8_t> file;
  // Encoding goes into a local buffer, so a failure halfway leaves data_ and any existing file
  // untouched.
  const bool ok =
      destination->tiff_ ? writeTIFF(destination->images_, &file) : writePNG(destination->images_[0].get(), &file);
  destination->images_.clear();
  if (!ok) return false;
  if (destination->path_.empty()) {
    // The encoded file goes after whatever bytes the data already holds.
    destination->data_->appendBytes(file.data(), file.size());
    return true;
  }
  // A file is written beside its place and renamed in, so that a reader
  // never sees half of it.
  const std::string temporary = destination->path_ + ".partial";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // The order matters: the stream is closed even after a short write, a failed close reveals
  // buffered bytes that did not reach the file, and the rename happens only when both went well.
  // Otherwise the temporary file is removed.
  if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), destination->path_.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

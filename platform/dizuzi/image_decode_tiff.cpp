// TIFF pictures through libtiff, read from memory with its messages kept
// quiet and its allocations bounded.

#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "platform/dizuzi/image_decode.h"
#include "platform/dizuzi/image_source.h"

namespace dx {
namespace {

// The state behind the handle that libtiff passes to the callbacks. It must outlive the TIFF, so
// both users close the TIFF before their local Memory goes away.
struct Memory {
  const unsigned char* bytes;
  toff_t length;
  toff_t offset;
};

tsize_t readProc(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* m = static_cast<Memory*>(handle);
  // The offset may lie past the end after a seek; testing it first keeps the subtraction below
  // from wrapping.
  if (size <= 0 || m->offset >= m->length) return 0;
  toff_t n = std::min<toff_t>(static_cast<toff_t>(size), m->length - m->offset);
  std::memcpy(buffer, m->bytes + m->offset, n);
  m->offset += n;
  return static_cast<tsize_t>(n);
}

tsize_t writeProc(thandle_t, tdata_t, tsize_t) { return 0; }

// toff_t is unsigned, so a backward move arrives as a huge value and the sum wraps to the right
// place: 100 plus (toff_t)-20 gives 80. The result is not clamped; readProc() deals with an offset
// past the end.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(handle);
  toff_t base = whence == SEEK_CUR ? m->offset : whence == SEEK_END ? m->length : 0;
  m->offset = base + offset;
  return m->offset;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<Memory*>(handle)->length; }
// Returning 0 declines mapping, so libtiff takes the bytes through readProc().
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}

// Returning 1 tells libtiff that the message is dealt with, which keeps its global handler from
// printing it.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* openMemory(Memory* memory) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kDXImageSourceMaxPixels * 4));
  TIFF* tiff = TIFFClientOpenExt("memory", "rm", memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                 unmapProc, options);
  // libtiff keeps its own copy of the settings, so the options can go whether or not the open
  // succeeded.
  TIFFOpenOptionsFree(options);
  return tiff;
}

}  // namespace

size_t countTIFF(const void* bytes, size_t length) {
  Memory memory{static_cast<const unsigned char*>(bytes), length, 0};
  TIFF* tiff = openMemory(&memory);
  if (!tiff) return 0;
  // Opening has already read the first directory, so the count starts at 1. A later directory that
  // cannot be read ends the count without an error.
  size_t count = 1;
  while (count < kDXImageSourceMaxImages && TIFFReadDirectory(tiff)) ++count;
  TIFFClose(tiff);
  return count;
}

bool decodeTIFF(const void* bytes, size_t length, size_t index, DecodedPixels* out) {
  if (index >= kDXImageSourceMaxImages) return false;
  Memory memory{static_cast<const unsigned char*>(bytes), length, 0};
  TIFF* tiff = openMemory(&memory);
  if (!tiff) return false;
  bool ok = false;
  uint32_t width = 0, height = 0;
  // The steps depend on each other from left to right: the directory is chosen, its size read, and
  // the pixels allocated before libtiff writes into them. The final 0 lets libtiff go on past
  // image data it cannot decode.
  if (TIFFSetDirectory(tiff, static_cast<tdir_t>(index)) && TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) &&
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) && allocatePixels(out, width, height)) {
    // The reader writes packed words of red, green, blue and alpha (red in
    // the low byte), alpha associated: in memory the bytes R, G, B, A.
    ok = TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t*>(out->rgba.data()),
                                   ORIENTATION_TOPLEFT, 0) == 1;
  }
  TIFFClose(tiff);
  return ok;
}

}  // namespace dx

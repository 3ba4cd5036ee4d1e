// A small DNG writer for the demo and the tests (fixtures, fuzz seeds): one
// uncompressed 16-bit 2 x 2 CFA picture (red, green / green, blue) with a
// colour matrix, an as-shot neutral and an orientation, written through
// libtiff into memory.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace dng_writer {

struct Picture {
  uint32_t width = 8, height = 8;
  uint16_t orientation = 1;
  // XYZ to camera, row-major.
  float colorMatrix[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  float asShotNeutral[3] = {1.0f, 1.0f, 1.0f};
  bool hasAsShotNeutral = true;
  // Sensor levels of black and of white, and the byte order of the file.
  float blackLevel = 0.0f;
  uint32_t whiteLevel = 65535;
  bool bigEndian = false;
  // Sensor values, one per photosite, width x height, top row first.
  std::vector<uint16_t> cfa;
};

// The CFA value of camera colour (r, g, b) in 0 ... 1 at (x, y).
inline uint16_t mosaic(uint32_t x, uint32_t y, const double* rgb) {
  int c = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
  return static_cast<uint16_t>(std::clamp(rgb[c], 0.0, 1.0) * 65535.0 + 0.5);
}

// Fills the sensor values from a camera-colour function of the position.
inline void paint(Picture* p, const std::function<void(uint32_t x, uint32_t y, double* rgb)>& colour) {
  p->cfa.assign(size_t{p->width} * p->height, 0);
  for (uint32_t y = 0; y < p->height; ++y)
    for (uint32_t x = 0; x < p->width; ++x) {
      double rgb[3] = {0, 0, 0};
      colour(x, y, rgb);
      p->cfa[size_t{y} * p->width + x] = mosaic(x, y, rgb);
    }
}

namespace detail {

struct Stream {
  std::vector<unsigned char> bytes;
  toff_t at = 0;
};

inline tsize_t readProc(thandle_t h, tdata_t buf, tsize_t size) {
  auto* s = static_cast<Stream*>(h);
  if (s->at >= s->bytes.size()) return 0;
  size_t n = std::min<size_t>(size, s->bytes.size() - s->at);
  std::memcpy(buf, s->bytes.data() + s->at, n);
  s->at += n;
  return static_cast<tsize_t>(n);
}
inline tsize_t writeProc(thandle_t h, tdata_t buf, tsize_t size) {
  auto* s = static_cast<Stream*>(h);
  if (s->at + size > s->bytes.size()) s->bytes.resize(s->at + size);
  std::memcpy(s->bytes.data() + s->at, buf, size);
  s->at += size;
  return size;
}
inline toff_t seekProc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Stream*>(h);
  if (whence == SEEK_SET) s->at = off;
  else if (whence == SEEK_CUR) s->at += off;
  else s->at = s->bytes.size() + off;
  return s->at;
}
inline int closeProc(thandle_t) { return 0; }
inline toff_t sizeProc(thandle_t h) { return static_cast<Stream*>(h)->bytes.size(); }
inline int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
inline void unmapProc(thandle_t, tdata_t, toff_t) {}

}  // namespace detail

// The DNG bytes of the picture; empty when libtiff refuses. The sensor
// values are written as given (cfa must hold width x height values, or
// the rows are left zero).
inline std::vector<unsigned char> write(const Picture& p) {
  detail::Stream s;
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFClientOpen("dng", p.bigEndian ? "wb" : "wl", &s, detail::readProc, detail::writeProc, detail::seekProc,
                             detail::closeProc, detail::sizeProc, detail::mapProc, detail::unmapProc);
  if (tif == nullptr) return {};
  static const uint8_t kVersion[4] = {1, 4, 0, 0};
  static const uint8_t kPattern[4] = {0, 1, 1, 2};
  static const uint16_t kRepeat[2] = {2, 2};
  uint32_t white = p.whiteLevel;
  float black = p.blackLevel;
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
  TIFFSetField(tif, TIFFTAG_MAKE, "Helvin");
  TIFFSetField(tif, TIFFTAG_MODEL, "Test");
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, kRepeat);
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, kPattern);
  TIFFSetField(tif, TIFFTAG_DNGVERSION, kVersion);
  TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, kVersion);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Helvin Test");
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, p.colorMatrix);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  if (p.hasAsShotNeutral) TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, p.asShotNeutral);
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  TIFFSetField(tif, TIFFTAG_BLACKLEVEL, 1, &black);
  std::vector<uint16_t> row(p.width, 0);
  bool ok = true;
  for (uint32_t y = 0; y < p.height && ok; ++y) {
    if (p.cfa.size() == size_t{p.width} * p.height)
      std::copy_n(p.cfa.begin() + size_t{y} * p.width, p.width, row.begin());
    ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
  }
  TIFFClose(tif);
  if (!ok) return {};
  return s.bytes;
}

}  // namespace dng_writer

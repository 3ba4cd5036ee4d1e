// The camera RAW decoder over LibRaw (image_decode_raw.h).

#include "platform/dizuzi/image_decode_raw.h"

#include <libraw/libraw.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/dizuzi/image_decode_raw_draft.h"
#include "platform/dizuzi/image_decode_raw_isolated.h"
#include "platform/dizuzi/image_decode_raw_structure.h"
#include "platform/libsystem/log.h"
#include "platform/libsystem/work_group.h"

namespace dx {

namespace {

// RGB-to-XYZ of the decoded space: its primaries' XYZ adapted to D50, one
// row per X, Y, Z.
constexpr double kPrimaries[9] = {0.454269, 0.353317, 0.156616,  //
                                  0.24263,  0.674408, 0.083359,  //
                                  0.014816, 0.090424, 0.719528};

bool invert3(const double* m, double* out) {
  double a = m[4] * m[8] - m[5] * m[7], b = m[5] * m[6] - m[3] * m[8], c = m[3] * m[7] - m[4] * m[6];
  double det = m[0] * a + m[1] * b + m[2] * c;
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
  double r[9] = {a,
                 m[2] * m[7] - m[1] * m[8],
                 m[1] * m[5] - m[2] * m[4],
                 b,
                 m[0] * m[8] - m[2] * m[6],
                 m[2] * m[3] - m[0] * m[5],
                 c,
                 m[1] * m[6] - m[0] * m[7],
                 m[0] * m[4] - m[1] * m[3]};
  for (int i = 0; i < 9; ++i) out[i] = r[i] / det;
  return true;
}

void multiply3(const double* a, const double* b, double* out) {  // out = a x b
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::copy(r, r + 9, out);
}

// The Exif orientation of LibRaw's flip code.
int exifOfFlip(int flip) {
  static constexpr int kExif[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  return flip >= 0 && flip < 8 ? kExif[flip] : 1;
}

struct Opened {
  std::unique_ptr<LibRaw> raw;
  double camToXYZ[9] = {};
};

// Opens the bytes and checks what the rest relies on: a three-colour
// sensor within the pixel cap and an invertible colour matrix.
bool open(const void* bytes, size_t length, Opened* o) {
  o->raw.reset(new (std::nothrow) LibRaw(LIBRAW_OPIONS_NO_DATAERR_CALLBACK));
  if (!o->raw) return false;
  LibRaw& raw = *o->raw;
  raw.imgdata.params.max_raw_memory_mb = kRawMaxMemoryMB;
  if (raw.open_buffer(const_cast<void*>(bytes), length) != LIBRAW_SUCCESS) return false;
  const libraw_image_sizes_t& s = raw.imgdata.sizes;
  if (s.width == 0 || s.height == 0 || s.raw_width == 0 || s.raw_height == 0) return false;
  if (size_t{s.raw_width} * s.raw_height > kRawMaxPixels || size_t{s.width} * s.height > kRawMaxPixels) return false;
  if (raw.imgdata.idata.colors != 3) return false;
  // XYZ to camera: a DNG file's own matrix (the first calibration that has
  // one), else the decoder's table for the camera.
  const float(*matrix)[3] = raw.imgdata.color.cam_xyz;
  for (const libraw_dng_color_t& d : raw.imgdata.color.dng_color)
    if (raw.imgdata.idata.dng_version != 0 && (d.colormatrix[0][0] != 0 || d.colormatrix[1][1] != 0)) {
      matrix = d.colormatrix;
      break;
    }
  double xyzToCam[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) xyzToCam[r * 3 + c] = matrix[r][c];
  return invert3(xyzToCam, o->camToXYZ);
}

// The camera neutral of the as-shot multipliers; false when there are none.
bool asShotNeutral(const LibRaw& raw, double* n) {
  // A DNG file without an as-shot neutral names no white.
  if (raw.imgdata.idata.dng_version != 0) {
    const float* a = raw.imgdata.color.dng_levels.asshotneutral;
    if (!(a[0] > 0 && a[1] > 0 && a[2] > 0)) return false;
  }
  const float* mul = raw.imgdata.color.cam_mul;
  for (int c = 0; c < 3; ++c)
    if (!(mul[c] > 0) || !std::isfinite(mul[c])) return false;
  for (int c = 0; c < 3; ++c) n[c] = mul[1] / mul[c];
  return true;
}

// How the bytes may be handed to LibRaw: in this process after the
// structure check, in a child process when no check of ours covers them,
// or not at all.
enum class Road { InProcess, Isolated, Refused };

Road roadOf(const void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return Road::Refused;
  std::string why;
  switch (checkRawTIFFStructure(bytes, length, &why)) {
    case RawStructure::Sound: return Road::InProcess;
    case RawStructure::NotTIFF: return Road::Isolated;
    case RawStructure::Refused: break;
  }
  x_log("RAW image source: refused a malformed TIFF structure: %s\n", why.c_str());
  return Road::Refused;
}

// A child's probe or development may take this long before it is stopped.
constexpr double kProbeSeconds = 20, kDevelopSeconds = 120;

bool probeOpened(const Opened& o, RawInfo* info) {
  const LibRaw& raw = *o.raw;
  info->width = raw.imgdata.sizes.width;
  info->height = raw.imgdata.sizes.height;
  info->orientation = exifOfFlip(raw.imgdata.sizes.flip);
  double n[3], xyz[3];
  info->hasWhite = false;
  if (asShotNeutral(raw, n)) {
    for (int r = 0; r < 3; ++r) xyz[r] = o.camToXYZ[r * 3] * n[0] + o.camToXYZ[r * 3 + 1] * n[1] + o.camToXYZ[r * 3 + 2] * n[2];
    double sum = xyz[0] + xyz[1] + xyz[2];
    if (sum > 0 && std::isfinite(sum)) {
      info->hasWhite = true;
      info->wx = xyz[0] / sum;
      info->wy = xyz[1] / sum;
    }
  }
  return true;
}

bool probeHere(const void* bytes, size_t length, RawInfo* info) {
  Opened o;
  return open(bytes, length, &o) && probeOpened(o, info);
}

// The noise-reduction threshold LibRaw is given.
float thresholdOf(const RawRequest& request) {
  return static_cast<float>(std::clamp(request.noiseReduction, 0.0, 1.0) * 1000.0);
}

// The channel multipliers of the request, per LibRaw colour (the fourth the
// second green): all 1, or the neutral's inverse, so that the colour the
// neutral names comes out as a grey of the sensor. False for a neutral
// that is not positive.
bool multipliersOf(const RawRequest& request, float* mul) {
  for (int c = 0; c < 4; ++c) mul[c] = 1.0f;
  if (!request.hasNeutral) return true;
  for (int c = 0; c < 3; ++c) {
    double v = request.neutral[c];
    if (!(v > 0) || !std::isfinite(v)) return false;
    mul[c] = static_cast<float>(1.0 / v);
  }
  mul[3] = mul[1];
  return true;
}

// Whether LibRaw's half-size image of this sensor holds a second green in
// its fourth channel.
bool hasSecondGreen(const LibRaw& raw) {
  const unsigned filters = raw.imgdata.idata.filters;
  if (filters < 1000 || raw.imgdata.idata.colors != 3) return false;
  for (int i = 0; i < 32; i += 2)
    if ((filters >> i & 3) == 3) return true;
  return false;
}

// The quads and levels of a three-colour Bayer mosaic of a 2 x 2 repeat,
// as LibRaw's own half-size development would scale them (black levels
// per colour and position, the white level less the common black, the
// request's multipliers relative to the smallest); false for any other
// sensor, and when noise reduction is asked, which LibRaw's development
// does. The buffer's place is left to the caller.
bool mosaicLevels(LibRaw& raw, const RawRequest& request, RawMosaicLayout* l) {
  const libraw_iparams_t& id = raw.imgdata.idata;
  const libraw_internal_output_params_t& io = raw.get_internal_data_pointer()->internal_output_params;
  if (request.factor < 2 || thresholdOf(request) != 0 || id.colors != 3 || id.filters < 1000 ||
      (id.filters & 0xff) * 0x01010101u != id.filters || io.fuji_width != 0 || io.zero_is_bad != 0)
    return false;
  const libraw_colordata_t& c = raw.imgdata.color;
  const bool pattern = c.cblack[4] != 0 && c.cblack[5] != 0;
  if (pattern && (c.cblack[4] > 2 || c.cblack[5] > 2)) return false;
  float mul[4];
  if (!multipliersOf(request, mul)) return false;
  const float least = *std::min_element(mul, mul + 4);
  unsigned common = UINT_MAX;
  unsigned black[4];
  for (int p = 0; p < 4; ++p) {
    const int row = p / 2, col = p % 2;
    l->colour[p] = raw.COLOR(row, col);
    if (l->colour[p] < 0 || l->colour[p] > 3) return false;
    black[p] = c.black + c.cblack[l->colour[p]] +
               (pattern ? c.cblack[6 + (row % c.cblack[4]) * c.cblack[5] + col % c.cblack[5]] : 0);
    common = std::min(common, black[p]);
    l->black[p] = static_cast<float>(black[p]);
    l->gain[p] = mul[l->colour[p]] / least;
  }
  if (c.maximum <= common || c.maximum > 65535) return false;
  l->white = static_cast<float>(c.maximum - common);
  l->width = raw.imgdata.sizes.width;
  l->height = raw.imgdata.sizes.height;
  return true;
}

// Where the photosites of an uncompressed 16-bit DNG lie in its bytes when
// LibRaw would copy them unchanged (one sample a photosite, no tiles, no
// linearisation table, no margins whose masked photosites set the black);
// the mosaic is then read there without unpacking it.
bool mosaicInFile(LibRaw& raw, size_t length, RawMosaicLayout* l) {
  libraw_decoder_info_t info;
  if (raw.get_decoder_info(&info) != LIBRAW_SUCCESS || info.decoder_name == nullptr ||
      std::strcmp(info.decoder_name, "packed_dng_load_raw()") != 0)
    return false;
  const libraw_internal_data_t& internal = *raw.get_internal_data_pointer();
  const auto& u = internal.unpacker_data;
  const libraw_image_sizes_t& s = raw.imgdata.sizes;
  if (u.tiff_bps != 16 || u.tiff_samples != 1 || u.tiff_compress != 1 || u.tile_width != INT_MAX ||
      u.tile_length != INT_MAX || s.top_margin != 0 || s.left_margin != 0 || u.data_offset < 0)
    return false;
  for (const auto& m : s.mask)
    for (int v : m)
      if (v != 0) return false;
  for (unsigned i = 0; i < 0x10000; ++i)
    if (raw.imgdata.color.curve[i] != i) return false;
  const size_t offset = static_cast<size_t>(u.data_offset), pitch = size_t{s.raw_width} * 2;
  if (offset > length || (length - offset) / pitch < s.raw_height || s.width > s.raw_width || s.height > s.raw_height)
    return false;
  l->offset = offset;
  l->pitch = pitch;
  l->bigEndian = u.order != 0x4949;
  return true;
}

// Unpacks the mosaic and places the layout on LibRaw's copy of it.
bool unpackMosaic(LibRaw& raw, const RawRequest& request, RawMosaicLayout* l) {
  try {
    if (raw.unpack() != LIBRAW_SUCCESS) return false;
  } catch (...) {
    return false;
  }
  const libraw_image_sizes_t& s = raw.imgdata.sizes;
  if (raw.imgdata.rawdata.raw_image == nullptr || !mosaicLevels(raw, request, l)) return false;
  l->pitch = s.raw_pitch;
  l->offset = size_t{s.top_margin} * s.raw_pitch + size_t{s.left_margin} * 2;
  l->bigEndian = 0;
  return true;
}

size_t mosaicBytes(const LibRaw& raw) { return size_t{raw.imgdata.sizes.raw_pitch} * raw.imgdata.sizes.raw_height; }

// LibRaw's development: the demosaicked sensor colours (or at half size
// red, green, blue and the second green), four samples a pixel, and the
// camera-to-XYZ matrix; or, for a draft of a Bayer mosaic, the layout of
// the undeveloped photosites.
struct Developed {
  enum Kind : int { Image = 1, Mosaic = 2 } kind = Image;
  size_t width = 0, height = 0;
  int secondGreen = 0;
  double camToXYZ[9] = {};
  RawMosaicLayout mosaic;
};

bool develop(const RawRequest& request, Opened* o, Developed* d) {
  LibRaw& raw = *o->raw;
  std::copy(o->camToXYZ, o->camToXYZ + 9, d->camToXYZ);
  d->secondGreen = hasSecondGreen(raw);
  libraw_output_params_t& p = raw.imgdata.params;
  p.half_size = request.factor >= 2;
  p.use_camera_wb = 0;
  p.use_auto_wb = 0;
  p.output_color = 0;  // sensor colours; the matrix below takes them on
  p.no_auto_bright = 1;
  p.highlight = 0;
  p.output_bps = 16;
  p.user_qual = request.version >= 2 ? 3 : 0;
  p.threshold = thresholdOf(request);
  if (!multipliersOf(request, p.user_mul)) return false;
  try {
    if (raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS) return false;
  } catch (...) {
    return false;
  }
  // The developed image is width x height: LibRaw leaves iwidth and
  // iheight at half size after noise reduction enlarges the image back.
  const libraw_image_sizes_t& s = raw.imgdata.sizes;
  d->width = s.width;
  d->height = s.height;
  return raw.imgdata.image != nullptr && d->width != 0 && d->height != 0 && d->width * d->height <= kRawMaxPixels;
}

// The developed colours carried into the decoded space, and reduced.
bool finish(const uint16_t (*image)[4], const Developed& d, const RawRequest& request, RawPixels* out) {
  if (request.factor >= 2)
    return draftFromHalfImage(image, d.width, d.height, d.secondGreen != 0, request.factor, d.camToXYZ, out);
  const size_t w = d.width, h = d.height;
  float m[9];
  if (!rawOutputMatrix(d.camToXYZ, m) || !rawPixelsSized(out, w, h)) return false;
  // The matrix in bands of rows on the work pool.
  constexpr size_t kBand = 64;
  uint16_t* const pixels = out->rgba.data();
  sys::apply((h + kBand - 1) / kBand, [&](size_t band) {
    const size_t first = band * kBand * w, last = std::min(h, (band + 1) * kBand) * w;
    uint16_t* d = pixels + first * 4;
    for (size_t i = first; i < last; ++i, d += 4) {
      float r = image[i][0], g = image[i][1], b = image[i][2];
      for (int c = 0; c < 3; ++c) {
        float v = m[c * 3] * r + m[c * 3 + 1] * g + m[c * 3 + 2] * b;
        v = std::clamp(v, 0.0f, 65535.0f);
        d[c] = static_cast<uint16_t>(v + 0.5f);
      }
      d[3] = 65535;
    }
  });
  return true;
}

// A decode in this process: a draft of an uncompressed DNG's mosaic read in
// its bytes, of another Bayer mosaic once unpacked, else LibRaw's
// development.
bool decodeHere(const void* bytes, size_t length, const RawRequest& request, RawPixels* out) {
  Opened o;
  if (!open(bytes, length, &o)) return false;
  LibRaw& raw = *o.raw;
  RawMosaicLayout l;
  if (mosaicLevels(raw, request, &l)) {
    if (mosaicInFile(raw, length, &l))
      return draftFromMosaic(static_cast<const unsigned char*>(bytes), length, l, request.factor, o.camToXYZ, out);
    if (!unpackMosaic(raw, request, &l)) return false;
    return draftFromMosaic(reinterpret_cast<const unsigned char*>(raw.imgdata.rawdata.raw_image), mosaicBytes(raw),
                           l, request.factor, o.camToXYZ, out);
  }
  Developed d;
  return develop(request, &o, &d) && finish(raw.imgdata.image, d, request, out);
}

// What a child is asked to do; the file's bytes follow it in its input.
struct ChildJob {
  enum Kind : int { Probe = 1, Decode = 2 } kind = Probe;
  RawRequest request;
};

bool writeBulk(int bulk, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t done = 0; done < size;) {
    ssize_t n = ::pwrite(bulk, p + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool runChildJob(const void* input, size_t inputSize, void* header, size_t headerSize, int bulk) {
  ChildJob job;
  if (inputSize < sizeof job) return false;
  std::memcpy(&job, input, sizeof job);
  const unsigned char* bytes = static_cast<const unsigned char*>(input) + sizeof job;
  const size_t length = inputSize - sizeof job;
  if (job.kind == ChildJob::Probe && headerSize == sizeof(RawInfo)) {
    RawInfo info;
    if (!probeHere(bytes, length, &info)) return false;
    std::memcpy(header, &info, sizeof info);
    return true;
  }
  if (job.kind == ChildJob::Decode && headerSize == sizeof(Developed)) {
    Opened o;
    Developed d;
    if (!open(bytes, length, &o)) return false;
    LibRaw& raw = *o.raw;
    // A draft of a Bayer mosaic hands over the photosites, developed by
    // the parent as in a decode of its own.
    if (mosaicLevels(raw, job.request, &d.mosaic)) {
      if (!unpackMosaic(raw, job.request, &d.mosaic) ||
          !writeBulk(bulk, raw.imgdata.rawdata.raw_image, mosaicBytes(raw)))
        return false;
      d.kind = Developed::Mosaic;
      std::copy(o.camToXYZ, o.camToXYZ + 9, d.camToXYZ);
    } else if (!develop(job.request, &o, &d) ||
               !writeBulk(bulk, raw.imgdata.image, d.width * d.height * sizeof(uint16_t[4]))) {
      return false;
    }
    std::memcpy(header, &d, sizeof d);
    return true;
  }
  return false;
}

// A copy of the program started as a child runs its job here, before main.
__attribute__((constructor)) void runChildIfAsked() { runIsolatedChildIfAsked(&runChildJob); }

bool probeIsolated(const void* bytes, size_t length, RawInfo* info, double timeoutSeconds) {
  ChildJob job;
  RawInfo found;
  IsolatedResult result;
  if (!runIsolated("RAW probe", timeoutSeconds, &job, sizeof job, bytes, length, &found, sizeof found, &result))
    return false;
  *info = found;
  return true;
}

bool decodeIsolated(const void* bytes, size_t length, const RawRequest& request, RawPixels* out,
                    double timeoutSeconds) {
  ChildJob job;
  job.kind = ChildJob::Decode;
  job.request = request;
  Developed d;
  IsolatedResult result;
  if (!runIsolated("RAW decode", timeoutSeconds, &job, sizeof job, bytes, length, &d, sizeof d, &result))
    return false;
  // Everything comes from a process that ran LibRaw on untrusted bytes:
  // the mosaic's layout is checked against the bulk it describes, an
  // image's sizes against the cap and the bulk.
  if (d.kind == Developed::Mosaic) {
    return request.factor >= 2 && draftFromMosaic(static_cast<const unsigned char*>(result.bulk()), result.bulkSize(),
                                                  d.mosaic, request.factor, d.camToXYZ, out);
  }
  if (d.kind != Developed::Image || d.width == 0 || d.height == 0 || d.width > kRawMaxPixels ||
      d.height > kRawMaxPixels || d.width * d.height > kRawMaxPixels ||
      result.bulkSize() != d.width * d.height * sizeof(uint16_t[4]))
    return false;
  return finish(static_cast<const uint16_t(*)[4]>(result.bulk()), d, request, out);
}

}  // namespace

bool rawPixelsSized(RawPixels* out, size_t width, size_t height) {
  if (width == 0 || height == 0 || width > kRawMaxPixels / height) return false;
  try {
    out->rgba.resize(width * height * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  out->width = width;
  out->height = height;
  return true;
}

const double* rawLinearRGBPrimaries() { return kPrimaries; }

bool rawOutputMatrix(const double* camToXYZ, float* m) {
  double toRGB[9], toXYZ[9];
  if (!invert3(kPrimaries, toXYZ)) return false;
  multiply3(toXYZ, camToXYZ, toRGB);
  for (int i = 0; i < 9; ++i) {
    if (!std::isfinite(toRGB[i])) return false;
    m[i] = static_cast<float>(toRGB[i]);
  }
  return true;
}

bool probeRaw(const void* bytes, size_t length, RawInfo* info) {
  switch (roadOf(bytes, length)) {
    case Road::InProcess: return probeHere(bytes, length, info);
    case Road::Isolated: return probeIsolated(bytes, length, info, kProbeSeconds);
    case Road::Refused: break;
  }
  return false;
}

bool decodeRaw(const void* bytes, size_t length, const RawRequest& request, RawPixels* out) {
  switch (roadOf(bytes, length)) {
    case Road::InProcess: return decodeHere(bytes, length, request, out);
    case Road::Isolated: return decodeIsolated(bytes, length, request, out, kDevelopSeconds);
    case Road::Refused: break;
  }
  return false;
}

bool probeRawIsolated(const void* bytes, size_t length, RawInfo* info, double timeoutSeconds) {
  return roadOf(bytes, length) != Road::Refused && probeIsolated(bytes, length, info, timeoutSeconds);
}

bool decodeRawIsolated(const void* bytes, size_t length, const RawRequest& request, RawPixels* out) {
  return roadOf(bytes, length) != Road::Refused && decodeIsolated(bytes, length, request, out, kDevelopSeconds);
}

}  // namespace dx

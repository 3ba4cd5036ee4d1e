// The image API's reading of pixel buffers: size, format, flipped state,
// clean rectangle, the matrix and colour-space attachments, the providing
// calls, and offscreen GL drawables over buffer memory.
#include <cstdlib>
#include <cstring>

#include "platform/dizuzi/color_space.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/zandor/pixel_buffer_record.h"

const char *const kZZAreraBufferYCbCrMatrixKey = "ZZAreraBufferYCbCrMatrix";
const char *const kZZAreraBufferYCbCrMatrix_ITU_R_709_2 = "ITU_R_709_2";
const char *const kZZAreraBufferYCbCrMatrix_ITU_R_601_4 = "ITU_R_601_4";
const char *const kZZAreraBufferYCbCrMatrix_SMPTE_240M_1995 = "SMPTE_240M_1995";

namespace {

double number_in(BQDictionaryRef dictionary, const char *key) {
  Ref<MRString> name = MRString::stringWithUTF8String(key);
  MRObject *value = dictionary->objectForKey(name.get());
  return value != nullptr && value->isKindOfClass(MRNumber::classRecord()) ? static_cast<MRNumber *>(value)->doubleValue()
                                                                           : 0.0;
}

BQDictionaryRef clean_aperture(ZZAreraBufferRef buffer) {
  BQTypeRef value = ZVBufferGetAttachment(buffer, kZVImageBufferCleanApertureKey, nullptr);
  auto *object = reinterpret_cast<const MRObject *>(value);
  if (object == nullptr || !object->isKindOfClass(MRDictionary::classRecord())) return nullptr;
  return static_cast<const MRDictionary *>(object);
}

void free_bytes(void *, const void *base) { std::free(const_cast<void *>(base)); }

}  // namespace

extern "C" {

void ZZAreraBufferGetEncodedSize(ZZAreraBufferRef b, double *width, double *height) {
  if (width) *width = b ? static_cast<double>(b->width) : 0;
  if (height) *height = b ? static_cast<double>(b->height) : 0;
}

uint32_t ZZAreraBufferGetPixelFormatType(ZZAreraBufferRef b) { return ZVPixelBufferGetPixelFormatType(b); }

bool ZZAreraBufferIsFlipped(ZZAreraBufferRef b) { return b != nullptr && b->flipped; }
void ZZAreraBufferSetFlipped(ZZAreraBufferRef b, bool flipped) {
  if (b) b->flipped = flipped;
}

bool ZZAreraBufferHasCleanRect(ZZAreraBufferRef b) { return b != nullptr && clean_aperture(b) != nullptr; }

void ZZAreraBufferGetCleanRect(ZZAreraBufferRef b, double *x, double *y, double *width, double *height) {
  double W = 0, H = 0;
  ZZAreraBufferGetEncodedSize(b, &W, &H);
  double rx = 0, ry = 0, rw = W, rh = H;
  if (BQDictionaryRef aperture = b ? clean_aperture(b) : nullptr) {
    rw = number_in(aperture, kZVImageBufferCleanApertureWidthKey);
    rh = number_in(aperture, kZVImageBufferCleanApertureHeightKey);
    rx = (W - rw) / 2 + number_in(aperture, kZVImageBufferCleanApertureHorizontalOffsetKey);
    ry = (H - rh) / 2 + number_in(aperture, kZVImageBufferCleanApertureVerticalOffsetKey);
  }
  if (x) *x = rx;
  if (y) *y = ry;
  if (width) *width = rw;
  if (height) *height = rh;
}

void *ZZAreraBufferGetColorSpace(ZZAreraBufferRef b) {
  auto *value = reinterpret_cast<const MRObject *>(ZVBufferGetAttachment(b, kZVImageBufferColorSpaceKey, nullptr));
  if (value == nullptr || !value->isKindOfClass(DXColorSpace::classRecord())) return nullptr;
  return const_cast<MRObject *>(value);
}

bool ZZAreraBufferProvideImageData(ZZAreraBufferRef b, void *data, size_t bytes_per_row, size_t x, size_t y,
                                   size_t width, size_t height) {
  if (b == nullptr || data == nullptr || b->base == nullptr) return false;
  const size_t pixel = zv_bits_per_pixel(b->format) / 8;
  if (pixel == 0 || x > b->width || y > b->height || width > b->width - x || height > b->height - y) return false;
  const size_t run = width * pixel;
  if (run > bytes_per_row && height > 1) return false;
  for (size_t j = 0; j < height; j++)
    std::memcpy(static_cast<uint8_t *>(data) + j * bytes_per_row,
                static_cast<const uint8_t *>(b->base) + (y + j) * b->row_bytes + x * pixel, run);
  return true;
}

uint32_t ZZAreraBufferProvideImageTexture(ZZAreraBufferRef, void *, size_t, size_t, void *, uint32_t, const void *,
                                          const void *) {
  // Buffers live in client memory and the platform's GL has no client
  // storage to wrap them in: there is no texture to hand out, and the
  // engine takes the pixel data instead.
  return 0;
}

void ZZAreraBufferDeleteImageTexture(ZZAreraBufferRef, void *, uint32_t, const void *) {}

int32_t ZVOpenGLBufferCreate(void *, size_t width, size_t height, BQDictionaryRef, ZVOpenGLBufferRef *out) {
  if (!out) return -6661;
  *out = nullptr;
  size_t row = 0, bytes = 0;
  if (width == 0 || height == 0 || __builtin_mul_overflow(width, size_t(4), &row) ||
      __builtin_mul_overflow(row, height, &bytes))
    return -6661;
  void *memory = std::calloc(bytes, 1);
  if (memory == nullptr) return -6662;
  const int32_t status =
      ZVPixelBufferCreateWithBytes(nullptr, width, height, 0x20, memory, row, free_bytes, nullptr, nullptr, out);
  if (status != 0) std::free(memory);
  return status;
}

int32_t ZVOpenGLBufferAttach(ZVOpenGLBufferRef b, void *gl_context, uint32_t, int32_t, int32_t) {
  if (b == nullptr || gl_context == nullptr) return -6661;
  b->gl_context = gl_context;
  return 0;
}

void *ZVOpenGLBufferGetAttachedContext(ZVOpenGLBufferRef b) { return b ? b->gl_context : nullptr; }

void ZVOpenGLBufferRelease(ZVOpenGLBufferRef b) { ZVPixelBufferRelease(b); }
}

// The image API's reading of pixel buffers: size, format, flipped state,
// clean rectangle, the matrix and colour-space attachments, the providing
// calls, and offscreen GL drawables over buffer memory.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/gl/dxl.h"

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

// A missing key and a value that is not a number both read as 0, so an aperture without offsets is
// simply centred.
double number_in(BQDictionaryRef dictionary, const char *key) {
  Ref<MRString> name = MRString::stringWithUTF8String(key);
  MRObject *value = dictionary->objectForKey(name.get());
  return value != nullptr && value->isKindOfClass(MRNumber::classRecord()) ? static_cast<MRNumber *>(value)->doubleValue()
                                                                           : 0.0;
}

// The class is checked before the cast, so an attachment of another kind counts as no aperture at
// all. No reference is taken here for the caller.
BQDictionaryRef clean_aperture(ZZAreraBufferRef buffer) {
  BQTypeRef value = ZVBufferGetAttachment(buffer, kZVImageBufferCleanApertureKey, nullptr);
  auto *object = reinterpret_cast<const MRObject *>(value);
  if (object == nullptr || !object->isKindOfClass(MRDictionary::classRecord())) return nullptr;
  return static_cast<const MRDictionary *>(object);
}

// Release callback for the memory that ZVOpenGLBufferCreate gets from calloc.
void free_bytes(void *, const void *base) { std::free(const_cast<void *>(base)); }

// The GL format and type that read a buffer's 32-bit pixels channel by
// channel: bytes A, R, G, B ('ARGB', 0x20) or B, G, R, A ('BGRA'); false for
// the other formats, which have no GL upload of their own.
bool gl_layout(uint32_t pixel_format, unsigned *format, unsigned *type) {
  // GL_UNSIGNED_INT_8_8_8_8 puts the first component of GL_BGRA, blue, in the top byte of the
  // 32-bit word, so little-endian memory holds A, R, G, B. The reversed type below puts blue in
  // the lowest byte and gives B, G, R, A.
  if (pixel_format == 0x20) {
    *format = GL_BGRA;
    *type = GL_UNSIGNED_INT_8_8_8_8;
    return true;
  }
  if (pixel_format == 0x42475241u) {
    *format = GL_BGRA;
    *type = GL_UNSIGNED_INT_8_8_8_8_REV;
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

// A null buffer reports a size of 0, and either output may be null.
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

// Starts from the whole buffer and lets an aperture replace it. Offsets are measured from the
// centred position: a clean width of 704 in a buffer 720 wide starts at (720 - 704) / 2 = 8, and
// an offset of 4 moves it to 12.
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
  // An object of another class gives null, so the caller never gets a pointer it would misread as
  // a colour space.
  if (value == nullptr || !value->isKindOfClass(DXColorSpace::classRecord())) return nullptr;
  return const_cast<MRObject *>(value);
}

// Copies a rectangle in the buffer's own format and row order; the flipped state is not consulted.
// False means that nothing was copied.
bool ZZAreraBufferProvideImageData(ZZAreraBufferRef b, void *data, size_t bytes_per_row, size_t x, size_t y,
                                   size_t width, size_t height) {
  if (b == nullptr || data == nullptr || b->base == nullptr) return false;
  const size_t pixel = zv_bits_per_pixel(b->format) / 8;
  // The order of the tests matters: x and y are checked first, so the subtractions cannot wrap,
  // whereas x + width could. An empty rectangle at the far edge passes.
  if (pixel == 0 || x > b->width || y > b->height || width > b->width - x || height > b->height - y) return false;
  const size_t run = width * pixel;
  // Rows wider than the stride would overwrite each other. A single row never uses the stride, so
  // it may be wider.
  if (run > bytes_per_row && height > 1) return false;
  for (size_t j = 0; j < height; j++)
    std::memcpy(static_cast<uint8_t *>(data) + j * bytes_per_row,
                static_cast<const uint8_t *>(b->base) + (y + j) * b->row_bytes + x * pixel, run);
  return true;
}

// Uploads the buffer, or a part of it, to a new texture in the given context and returns its name,
// or 0 on failure. The caller owns the texture and can pass it to ZZAreraBufferDeleteImageTexture.
// The unnamed arguments are ignored.
uint32_t ZZAreraBufferProvideImageTexture(ZZAreraBufferRef b, void *gl_context, size_t, size_t, void *,
                                          uint32_t target, const void *bounds, const void *) {
  auto *context = static_cast<DXLContextObj>(gl_context);
  unsigned format = 0, type = 0;
  if (b == nullptr || b->base == nullptr || context == nullptr || !gl_layout(b->format, &format, &type)) return 0;
  // The rectangle asked for, in the buffer's rows as the pixel data gives
  // them; the whole buffer without one.
  size_t x = 0, y = 0, width = b->width, height = b->height;
  if (bounds != nullptr) {
    const auto *r = static_cast<const DXRect *>(bounds);
    // The rectangle grows outwards to whole pixels: an origin of 1.5 and a width of 2 cover
    // columns 1 up to 4, three in all.
    const double x0 = std::floor(r->origin.x), y0 = std::floor(r->origin.y);
    const double x1 = std::ceil(r->origin.x + r->size.width), y1 = std::ceil(r->origin.y + r->size.height);
    // Written as one negated condition so that a NaN, which fails each comparison, is refused too.
    // It has to come before the casts, which are undefined for negative or NaN values.
    if (!(x0 >= 0 && y0 >= 0 && x1 <= double(b->width) && y1 <= double(b->height) && x0 < x1 && y0 < y1)) return 0;
    x = size_t(x0), y = size_t(y0), width = size_t(x1 - x0), height = size_t(y1 - y0);
  }
  // GL takes sizes as int and the row length in pixels, so a stride that is not a whole number of
  // 4-byte pixels cannot be expressed.
  if (width == 0 || height == 0 || width > size_t(INT32_MAX) || height > size_t(INT32_MAX) || b->row_bytes % 4 != 0)
    return 0;
  DXLContextObj previous = DXLGetCurrentContext();
  if (DXLSetCurrentContext(context) != kDXLNoError) return 0;
  const DXLDispatch *d = DXLGetDispatch(context);
  // The caller's unpacking and binding are left as they were.
  constexpr unsigned kUnpack[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS,
                                  GL_UNPACK_ALIGNMENT,  GL_UNPACK_SWAP_BYTES,  GL_UNPACK_LSB_FIRST};
  int saved[6] = {};
  for (int i = 0; i < 6; i++) d->GetIntegerv(kUnpack[i], &saved[i]);
  int bound = 0;
  // The binding queried must belong to the target, because it is put back on that target after the
  // upload. Targets other than the rectangle one are taken as 2D.
  d->GetIntegerv(target == GL_TEXTURE_RECTANGLE_ARB ? GL_TEXTURE_BINDING_RECTANGLE_ARB : GL_TEXTURE_BINDING_2D,
                 &bound);
  unsigned name = 0;
  d->GenTextures(1, &name);
  d->BindTexture(target, name);
  // Lets GL step over row padding: a stride of 448 bytes is a row length of 112, even if only 100
  // pixels are uploaded.
  d->PixelStorei(GL_UNPACK_ROW_LENGTH, int(b->row_bytes / 4));
  // The region's offset is already in the address of its first pixel, so skips left by the caller
  // would shift it further.
  d->PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  d->PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  d->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  d->PixelStorei(GL_UNPACK_SWAP_BYTES, 0);
  d->PixelStorei(GL_UNPACK_LSB_FIRST, 0);
  const auto *first = static_cast<const uint8_t *>(b->base) + y * b->row_bytes + x * 4;
  // An unsized internal format keeps the texels in the order they are sent.
  d->TexImage2D(target, 0, GL_RGBA, int(width), int(height), 0, format, type, first);
  const bool made = d->GetError() == GL_NO_ERROR;
  d->BindTexture(target, unsigned(bound));
  for (int i = 0; i < 6; i++) d->PixelStorei(kUnpack[i], saved[i]);
  // The name is deleted while its context is still current, so a failed upload leaves no texture
  // behind.
  if (!made) {
    d->DeleteTextures(1, &name);
    name = 0;
  }
  DXLSetCurrentContext(previous);
  return name;
}

// Texture names mean something only within a context, so the given one is made current for the
// deletion and the previous one put back. A null context or a name of 0 does nothing.
void ZZAreraBufferDeleteImageTexture(ZZAreraBufferRef, void *gl_context, uint32_t name, const void *) {
  auto *context = static_cast<DXLContextObj>(gl_context);
  if (context == nullptr || name == 0) return;
  DXLContextObj previous = DXLGetCurrentContext();
  if (DXLSetCurrentContext(context) != kDXLNoError) return;
  const unsigned names[1] = {name};
  DXLGetDispatch(context)->DeleteTextures(1, names);
  DXLSetCurrentContext(previous);
}

// Creates a zero-filled buffer of 4-byte pixels, transparent black to begin with. The output is
// cleared early, so it is null after a refused size or a failed allocation.
int32_t ZVOpenGLBufferCreate(void *, size_t width, size_t height, BQDictionaryRef, ZVOpenGLBufferRef *out) {
  if (!out) return -6661;
  *out = nullptr;
  size_t row = 0, bytes = 0;
  // Both products are checked, so a huge size is refused rather than wrapping round to a block too
  // small for its rows.
  if (width == 0 || height == 0 || __builtin_mul_overflow(width, size_t(4), &row) ||
      __builtin_mul_overflow(row, height, &bytes))
    return -6661;
  void *memory = std::calloc(bytes, 1);
  if (memory == nullptr) return -6662;
  const int32_t status =
      ZVPixelBufferCreateWithBytes(nullptr, width, height, 0x20, memory, row, free_bytes, nullptr, nullptr, out);
  // On success the buffer holds free_bytes to release the memory; on failure it still belongs to
  // this function.
  if (status != 0) std::free(memory);
  return status;
}

// Stores the pointer without taking a reference, so the context must outlive its use through the
// buffer. Attaching again replaces it, and the last three arguments are ignored.
int32_t ZVOpenGLBufferAttach(ZVOpenGLBufferRef b, void *gl_context, uint32_t, int32_t, int32_t) {
  if (b == nullptr || gl_context == nullptr) return -6661;
  b->gl_context = gl_context;
  return 0;
}

void *ZVOpenGLBufferGetAttachedContext(ZVOpenGLBufferRef b) { return b ? b->gl_context : nullptr; }

// The buffer was made by the pixel buffer call, so it is released the same way.
void ZVOpenGLBufferRelease(ZVOpenGLBufferRef b) { ZVPixelBufferRelease(b); }
}

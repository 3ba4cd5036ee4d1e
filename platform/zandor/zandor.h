#ifndef HELVIN_PLATFORM_ZANDOR_ZANDOR_H
#define HELVIN_PLATFORM_ZANDOR_ZANDOR_H

// Video buffers and display timing (Zandor), the part the layer side uses:
// display time stamps, and pixel buffers over caller memory with their
// attachments (colour space, pixel aspect, clean aperture).

#include <cstddef>
#include <cstdint>

#include "helvin/Boquel.h"

extern "C" {

// Flags of a time stamp: which fields hold valid values.
enum : uint64_t {
  kZVTimeStampVideoTimeValid = 1,
  kZVTimeStampHostTimeValid = 2,
  kZVTimeStampVideoRefreshPeriodValid = 8,
  kZVTimeStampRateScalarValid = 16,
};

struct ZVTimeStamp {
  uint32_t version;
  int32_t videoTimeScale;
  int64_t videoTime;
  uint64_t hostTime;
  double rateScalar;
  int64_t videoRefreshPeriod;
  uint64_t flags;
  uint64_t reserved;
};

typedef struct ZVPixelBufferRec *ZVPixelBufferRef;
typedef void (*ZVPixelBufferReleaseBytesCallback)(void *info, const void *base_address);

// Attachment keys and the keys of their dictionaries.
extern const char *const kZVImageBufferColorSpaceKey;         // a colour space property list
extern const char *const kZVImageBufferPixelAspectRatioKey;   // {HorizontalSpacing, VerticalSpacing}
extern const char *const kZVImageBufferCleanApertureKey;      // {Width, Height, HorizontalOffset, VerticalOffset}
extern const char *const kZVImageBufferPreferredCleanApertureKey;
extern const char *const kZVImageBufferHorizontalSpacingKey;
extern const char *const kZVImageBufferVerticalSpacingKey;
extern const char *const kZVImageBufferCleanApertureWidthKey;
extern const char *const kZVImageBufferCleanApertureHeightKey;
extern const char *const kZVImageBufferCleanApertureHorizontalOffsetKey;
extern const char *const kZVImageBufferCleanApertureVerticalOffsetKey;

// Attachment modes.
enum : uint32_t { kZVAttachmentModeShouldNotPropagate = 0, kZVAttachmentModeShouldPropagate = 1 };

// 0 on success. A pixel buffer over the caller's bytes (not copied); the
// release callback runs with (info, base address) when the buffer goes.
// Fails for a zero size or row bytes below the format's pixel row.
int32_t ZVPixelBufferCreateWithBytes(void *allocator, size_t width, size_t height, uint32_t pixel_format_type,
                                     void *base_address, size_t bytes_per_row,
                                     ZVPixelBufferReleaseBytesCallback release, void *info,
                                     BQDictionaryRef attributes, ZVPixelBufferRef *out);
ZVPixelBufferRef ZVPixelBufferRetain(ZVPixelBufferRef buffer);
void ZVPixelBufferRelease(ZVPixelBufferRef buffer);
size_t ZVPixelBufferGetWidth(ZVPixelBufferRef buffer);
size_t ZVPixelBufferGetHeight(ZVPixelBufferRef buffer);
size_t ZVPixelBufferGetBytesPerRow(ZVPixelBufferRef buffer);
uint32_t ZVPixelBufferGetPixelFormatType(ZVPixelBufferRef buffer);
void *ZVPixelBufferGetBaseAddress(ZVPixelBufferRef buffer);

// Attachments: every entry of the dictionary is set (replacing one of the
// same key) with the mode; Get returns the value (no reference) and, when
// asked, its mode.
void ZVBufferSetAttachments(ZVPixelBufferRef buffer, BQDictionaryRef attachments, uint32_t mode);
BQTypeRef ZVBufferGetAttachment(ZVPixelBufferRef buffer, const char *key, uint32_t *mode);
// The attachments of one mode as a new dictionary (null when there are
// none).
BQDictionaryRef ZVBufferCopyAttachments(ZVPixelBufferRef buffer, uint32_t mode);
// Image buffers as the image API reads them (the same pixel buffers):
// encoded size, format, flipped state, clean rectangle, matrix and colour
// space attachments, and the providing calls of provider images.
typedef ZVPixelBufferRef ZZAreraBufferRef;

// The YCbCr matrix attachment and its values.
extern const char *const kZZAreraBufferYCbCrMatrixKey;
extern const char *const kZZAreraBufferYCbCrMatrix_ITU_R_709_2;
extern const char *const kZZAreraBufferYCbCrMatrix_ITU_R_601_4;
extern const char *const kZZAreraBufferYCbCrMatrix_SMPTE_240M_1995;

// The buffer's width and height.
void ZZAreraBufferGetEncodedSize(ZZAreraBufferRef buffer, double *width, double *height);
uint32_t ZZAreraBufferGetPixelFormatType(ZZAreraBufferRef buffer);
// Whether the buffer's first row in memory is its top row (true unless set
// otherwise).
bool ZZAreraBufferIsFlipped(ZZAreraBufferRef buffer);
void ZZAreraBufferSetFlipped(ZZAreraBufferRef buffer, bool flipped);
// The clean aperture attachment as a rectangle of the buffer, centred
// around its offsets; without the attachment the whole buffer.
bool ZZAreraBufferHasCleanRect(ZZAreraBufferRef buffer);
void ZZAreraBufferGetCleanRect(ZZAreraBufferRef buffer, double *x, double *y, double *width, double *height);
// The colour space attachment when it is a colour space object (not
// retained), else null.
void *ZZAreraBufferGetColorSpace(ZZAreraBufferRef buffer);
// Copies the width x height pixels at (x, y), in the buffer's row order,
// into rows bytes_per_row apart; nothing (false) for a null buffer, a
// format without a pixel size, or a rectangle outside the buffer.
bool ZZAreraBufferProvideImageData(ZZAreraBufferRef buffer, void *data, size_t bytes_per_row, size_t x, size_t y,
                                   size_t width, size_t height);
// A new texture (name) in the GL context of the buffer's pixels inside the
// bounds (a DXRect in the buffer's rows as ZZAreraBufferProvideImageData
// gives them, whole pixels; null: the whole buffer), of the target
// (GL_TEXTURE_2D or the rectangle target), the texture's first row being
// the rectangle's first; the context's current state is left as it was.
// 0 when none can be made: no GL context, a rectangle outside the buffer,
// or a format other than the 32-bit ones ('ARGB', 'BGRA'), whose pixel
// data the engine takes instead. The width, height, pixel format and cache
// options are not read.
uint32_t ZZAreraBufferProvideImageTexture(ZZAreraBufferRef buffer, void *gl_context, size_t width, size_t height,
                                          void *pixel_format, uint32_t target, const void *bounds,
                                          const void *cache_options);
// Deletes a texture that ZZAreraBufferProvideImageTexture made in the context.
void ZZAreraBufferDeleteImageTexture(ZZAreraBufferRef buffer, void *gl_context, uint32_t name,
                                     const void *cache_options);

// Offscreen GL drawables: a buffer of 32-bit ARGB pixels in memory that a
// GL context is attached to; it is an image buffer as well.
typedef ZVPixelBufferRef ZVOpenGLBufferRef;
// 0 on success; fails for a zero or overflowing size.
int32_t ZVOpenGLBufferCreate(void *allocator, size_t width, size_t height, BQDictionaryRef attributes,
                             ZVOpenGLBufferRef *out);
// Makes the buffer the drawable of the context; 0 on success.
int32_t ZVOpenGLBufferAttach(ZVOpenGLBufferRef buffer, void *gl_context, uint32_t face, int32_t level,
                             int32_t screen);
// The context last attached, or null.
void *ZVOpenGLBufferGetAttachedContext(ZVOpenGLBufferRef buffer);
void ZVOpenGLBufferRelease(ZVOpenGLBufferRef buffer);
}

#endif

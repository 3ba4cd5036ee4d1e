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
}

#endif

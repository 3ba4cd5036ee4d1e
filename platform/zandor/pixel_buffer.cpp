// Pixel buffers over caller memory, with attachments held as two
// dictionaries (one per propagation mode).

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/zandor/pixel_buffer_record.h"

const char *const kZVImageBufferColorSpaceKey = "ZVImageBufferColorSpace";
const char *const kZVImageBufferPixelAspectRatioKey = "ZVImageBufferPixelAspectRatio";
const char *const kZVImageBufferCleanApertureKey = "ZVImageBufferCleanAperture";
const char *const kZVImageBufferPreferredCleanApertureKey = "ZVImageBufferPreferredCleanAperture";
const char *const kZVImageBufferHorizontalSpacingKey = "HorizontalSpacing";
const char *const kZVImageBufferVerticalSpacingKey = "VerticalSpacing";
const char *const kZVImageBufferCleanApertureWidthKey = "Width";
const char *const kZVImageBufferCleanApertureHeightKey = "Height";
const char *const kZVImageBufferCleanApertureHorizontalOffsetKey = "HorizontalOffset";
const char *const kZVImageBufferCleanApertureVerticalOffsetKey = "VerticalOffset";

// A result of 0 makes the minimum row 0 at creation, so any row length passes there.
uint32_t zv_bits_per_pixel(uint32_t type) {
  switch (type) {
    case 0x20: case 0x42475241: case 0x41524742: case 0x52474241: return 32;
    case 0x10: case 0x4C353535: case 0x32767579: case 0x79757673: return 16;
    default: return 0;
  }
}

extern "C" {

int32_t ZVPixelBufferCreateWithBytes(void *, size_t width, size_t height, uint32_t type, void *base, size_t row,
                                     ZVPixelBufferReleaseBytesCallback release, void *info, BQDictionaryRef,
                                     ZVPixelBufferRef *out) {
  if (!out) return -6661;
  *out = nullptr;
  size_t min_row = 0;
  // The smallest row is width times bytes per pixel: 100 pixels of a 32-bit format need 400 bytes.
  // A product that overflows size_t is rejected rather than compared after wrapping.
  if (!base || width == 0 || height == 0 || __builtin_mul_overflow(width, size_t(zv_bits_per_pixel(type) / 8), &min_row) ||
      row < min_row)
    return -6661;
  // The record starts with a count of 1, which is the reference handed to the caller.
  auto *b = new ZVPixelBufferRec;
  b->width = width;
  b->height = height;
  b->row_bytes = row;
  b->format = type;
  b->base = base;
  b->release = release;
  b->info = info;
  *out = b;
  return 0;
}

ZVPixelBufferRef ZVPixelBufferRetain(ZVPixelBufferRef b) {
  // Relaxed order is enough, since the caller must already hold a reference that keeps the record
  // alive.
  if (b) b->count.fetch_add(1, std::memory_order_relaxed);
  return b;
}

void ZVPixelBufferRelease(ZVPixelBufferRef b) {
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire and release order makes other threads' earlier writes visible before the teardown.
  if (!b || b->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (b->release) b->release(b->info, b->base);
  for (auto *d : b->attachments)
    if (d) BQRelease(d);
  delete b;
}

size_t ZVPixelBufferGetWidth(ZVPixelBufferRef b) { return b ? b->width : 0; }
size_t ZVPixelBufferGetHeight(ZVPixelBufferRef b) { return b ? b->height : 0; }
size_t ZVPixelBufferGetBytesPerRow(ZVPixelBufferRef b) { return b ? b->row_bytes : 0; }
uint32_t ZVPixelBufferGetPixelFormatType(ZVPixelBufferRef b) { return b ? b->format : 0; }
void *ZVPixelBufferGetBaseAddress(ZVPixelBufferRef b) { return b ? b->base : nullptr; }

void ZVBufferSetAttachments(ZVPixelBufferRef b, BQDictionaryRef attachments, uint32_t mode) {
  // The mode indexes a two-element array, so larger values must stop here.
  if (!b || !attachments || mode > 1) return;
  const BQIndex n = BQDictionaryGetCount(attachments);
  if (n <= 0) return;
  // The entries are pulled out before the lock is taken, so the lock covers only changes to the
  // buffer's own dictionaries.
  std::vector<const void *> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
  BQDictionaryGetKeysAndValues(attachments, keys.data(), values.data());
  std::lock_guard<std::mutex> hold(b->lock);
  for (BQIndex i = 0; i < n; i++) {
    // The key is removed from both modes first, which keeps it in one dictionary at most. Setting
    // a key with mode 1 that was held with mode 0 therefore moves it.
    for (auto *&d : b->attachments)
      if (d) BQDictionaryRemoveValue(d, keys[size_t(i)]);
    auto *&target = b->attachments[mode];
    // The dictionary of a mode is created only when its first entry arrives, so readers must
    // expect null.
    if (!target) target = BQDictionaryCreateMutable(0, &kBQTypeDictionaryKeyCallBacks);
    BQDictionarySetValue(target, keys[size_t(i)], values[size_t(i)]);
  }
}

// The value comes back without a retain, so it stays valid only as long as something else keeps
// it, such as its entry here. The mode output is written only when the key is found.
BQTypeRef ZVBufferGetAttachment(ZVPixelBufferRef b, const char *key, uint32_t *mode) {
  if (!b || !key) return nullptr;
  BQStringRef name = BQStringCreateWithCString(key, kBQStringEncodingUTF8);
  std::lock_guard<std::mutex> hold(b->lock);
  BQTypeRef found = nullptr;
  for (uint32_t m = 0; m < 2 && !found; m++)
    if (b->attachments[m])
      if ((found = BQDictionaryGetValue(reinterpret_cast<BQDictionaryRef>(b->attachments[m]), name)) && mode)
        *mode = m;
  // The temporary key string is only needed for the lookup and is released on both the found and
  // the not found path.
  BQRelease(name);
  return found;
}

BQDictionaryRef ZVBufferCopyAttachments(ZVPixelBufferRef b, uint32_t mode) {
  if (!b || mode > 1) return nullptr;
  // Copying under the lock gives the caller a snapshot that later changes to the buffer's
  // attachments do not alter.
  std::lock_guard<std::mutex> hold(b->lock);
  if (!b->attachments[mode]) return nullptr;
  return BQDictionaryCreateCopy(reinterpret_cast<BQDictionaryRef>(b->attachments[mode]));
}
}

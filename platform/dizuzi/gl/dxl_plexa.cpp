// Texture images from Plexa surfaces: the locked pixels uploaded with the
// surface's row length, the caller's unpack state put back.

#include "platform/dizuzi/gl/dxl.h"
#include "platform/dizuzi/gl/dxl_internal.h"
#include "platform/plexa/plexa.h"

namespace {

constexpr unsigned kUnpackRowLength = 0x0CF2;
constexpr unsigned kUnpackAlignment = 0x0CF5;
constexpr unsigned kUnpackSkipRows = 0x0CF3;
constexpr unsigned kUnpackSkipPixels = 0x0CF4;

}  // namespace

extern "C" DXLError DXLTexImagePlexa2D(DXLContextObj ctx, uint32_t target, uint32_t internal_format, int32_t width,
                                       int32_t height, uint32_t format, uint32_t type, PlexaRef surface,
                                       uint32_t plane) {
  if (!ctx) return kDXLBadContext;
  if (surface == nullptr || plane != 0 || width <= 0 || height <= 0) return kDXLBadValue;
  if (dxl_current_context != ctx) return kDXLBadContext;
  if (size_t(width) > PlexaGetWidth(surface) || size_t(height) > PlexaGetHeight(surface)) return kDXLBadValue;
  const size_t row = PlexaGetBytesPerRow(surface);
  if (row % 4 != 0) return kDXLBadValue;
  if (PlexaLock(surface, 1, nullptr) != 0) return kDXLBadValue;
  const DXLDispatch *d = DXLGetDispatch(ctx);
  const unsigned params[4] = {kUnpackRowLength, kUnpackAlignment, kUnpackSkipRows, kUnpackSkipPixels};
  int saved[4];
  for (int i = 0; i < 4; i++) d->GetIntegerv(params[i], &saved[i]);
  const int values[4] = {int(row / 4), 4, 0, 0};
  for (int i = 0; i < 4; i++) d->PixelStorei(params[i], values[i]);
  d->TexImage2D(target, 0, int(internal_format), width, height, 0, format, type, PlexaGetBaseAddress(surface));
  for (int i = 0; i < 4; i++) d->PixelStorei(params[i], saved[i]);
  PlexaUnlock(surface, 1, nullptr);
  return kDXLNoError;
}

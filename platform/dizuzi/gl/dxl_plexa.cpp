// Texture images from Plexa surfaces: the locked pixels uploaded with the
// surface's row length, the caller's unpack state put back.

#include "platform/dizuzi/gl/dxl.h"
#include "platform/dizuzi/gl/dxl_internal.h"
#include "platform/plexa/plexa.h"

namespace {

// Uploads a surface's pixels into the bound texture and remembers the pair in ctx->plexa_textures,
// keyed by texture name, so that later drawing can be copied the other way. Each entry holds one
// reference to its surface, taken by the upload and dropped when the entry changes surface or
// dxl_forget_plexa empties the map. Both directions issue GL calls, so ctx must be the current
// context.
constexpr unsigned kUnpackRowLength = 0x0CF2;
constexpr unsigned kUnpackAlignment = 0x0CF5;
constexpr unsigned kUnpackSkipRows = 0x0CF3;
constexpr unsigned kUnpackSkipPixels = 0x0CF4;
constexpr unsigned kPackRowLength = 0x0D02;
constexpr unsigned kPackAlignment = 0x0D05;
constexpr unsigned kTexture2D = 0x0DE1;
constexpr unsigned kTextureRectangle = 0x84F5;

// Gives the query that reads which texture is bound to the target, or 0 for other targets, whose
// entries write-back skips.
unsigned binding_of(unsigned target) {
  return target == kTextureRectangle ? 0x84F6u : target == kTexture2D ? 0x8069u : 0u;
}

}  // namespace

extern "C" DXLError DXLTexImagePlexa2D(DXLContextObj ctx, uint32_t target, uint32_t internal_format, int32_t width,
                                       int32_t height, uint32_t format, uint32_t type, PlexaRef surface,
                                       uint32_t plane) {
  if (!ctx) return kDXLBadContext;
  if (surface == nullptr || plane != 0 || width <= 0 || height <= 0) return kDXLBadValue;
  if (dxl_current_context != ctx) return kDXLBadContext;
  if (size_t(width) > PlexaGetWidth(surface) || size_t(height) > PlexaGetHeight(surface)) return kDXLBadValue;
  const size_t row = PlexaGetBytesPerRow(surface);
  // The row length is set in pixels of 4 bytes, so a row must divide evenly: 1040 bytes become 260
  // pixels, while 1042 are refused.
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
  // The texture now stands for the surface: what is drawn into it goes
  // back to the surface at flush.
  int texture = 0;
  d->GetIntegerv(binding_of(target), &texture);
  if (texture != 0) {
    auto &slot = ctx->plexa_textures[unsigned(texture)];
    // A repeated upload from the same surface keeps the reference already held; only a change of
    // surface takes a new one.
    if (slot.surface != surface) {
      PlexaRetain(surface);
      if (slot.surface) PlexaRelease(slot.surface);
    }
    slot = {surface, target, format, type, width, height, slot.attached};
  }
  return kDXLNoError;
}

void dxl_write_back_plexa(DXLContextObj ctx) {
  if (ctx->plexa_textures.empty()) return;
  const DXLDispatch *d = DXLGetDispatch(ctx);
  int saved_row = 0, saved_alignment = 0;
  d->GetIntegerv(kPackRowLength, &saved_row);
  d->GetIntegerv(kPackAlignment, &saved_alignment);
  for (const auto &[texture, t] : ctx->plexa_textures) {
    const unsigned binding = binding_of(t.target);
    // Checked before this entry touches any state, so a skipped entry leaves no lock held and no
    // binding to restore.
    if (!t.attached || binding == 0 || PlexaLock(t.surface, 0, nullptr) != 0) continue;
    int bound = 0;
    d->GetIntegerv(binding, &bound);
    d->PixelStorei(kPackRowLength, int(PlexaGetBytesPerRow(t.surface) / 4));
    d->PixelStorei(kPackAlignment, 4);
    d->BindTexture(t.target, texture);
    d->GetTexImage(t.target, 0, t.format, t.type, PlexaGetBaseAddress(t.surface));
    d->BindTexture(t.target, unsigned(bound));
    PlexaUnlock(t.surface, 0, nullptr);
  }
  d->PixelStorei(kPackRowLength, saved_row);
  d->PixelStorei(kPackAlignment, saved_alignment);
}

// Clearing the map along with the releases keeps a second call from dropping the same references
// again.
void dxl_forget_plexa(DXLContextObj ctx) {
  for (auto &entry : ctx->plexa_textures) PlexaRelease(entry.second.surface);
  ctx->plexa_textures.clear();
}

#include "filters/processing/reduction/histogram_counting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "filters/processing/reduction/eight_bit_counting.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_promise.h"
#include "image/api/jx_context.h"
#include "image/api/jx_filter_shape.h"
#include "image/engine/context.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/server/region.h"
#include "platform/dozedo/histogram.h"
#include "platform/libsystem/work_group.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/log.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"

namespace reduction {

namespace {

// A tile is at most this many pixels (8 MB of floats): the area is rendered
// and counted one tile after another into the same counters.
constexpr size_t kTilePixels = size_t(1) << 19;
constexpr size_t kTileWidth = 4096;

// The colour space the area is rendered in (not retained).
DXColorSpace* renderSpace(JXContext* context) {
  Ref<MRObject> value = context->objectForKey(MRString::stringWithUTF8String("working_color_space").get());
  if (!value) return fe_default_working_color_space();
  return dynamic_cast<DXColorSpace*>(value.get());
}

}  // namespace

JXContext* renderingContext(MRObject* invocation) {
  auto* inv = dynamic_cast<JXPromiseInvocation*>(invocation);
  return inv ? dynamic_cast<JXContext*>(inv->context()) : nullptr;
}

bool countArea(const char* caller, JXContext* context, JXImage* image, double x0, double y0, double width,
               double height, int64_t n, float lo, float hi, ChannelCounts* out) {
  if (n < 1 || n > kMaxHistogramBins) {
    MRLog("%s: %lld bins are outside 1 to %lld, no histogram", caller, static_cast<long long>(n),
          static_cast<long long>(kMaxHistogramBins));
    return false;
  }
  if (!(width >= 1 && height >= 1) || context == nullptr || image == nullptr) return false;
  // Counts stay exact integers in double precision.
  if (width * height > 9007199254740992.0) {
    MRLog("%s: an area of %g x %g pixels is too large, no histogram", caller, width, height);
    return false;
  }
  out->n = static_cast<uint32_t>(n);
  out->pixels = width * height;
  try {
    out->counts.assign(size_t(n) * 4, 0);
  } catch (const std::bad_alloc&) {
    MRLog("%s: no memory for %lld bins", caller, static_cast<long long>(n));
    return false;
  }
  uint64_t* channels[4];
  for (int c = 0; c < 4; c++) channels[c] = out->counts.data() + size_t(c) * size_t(n);

  // Only the part of the area that the image covers is rendered (outside
  // its extent every pixel is clear).
  double rx0 = x0, ry0 = y0, rx1 = x0 + width, ry1 = y0 + height;
  const DXRect extent = image->extent();
  if (DXRectIsNull(extent) || DXRectIsEmpty(extent)) {
    rx1 = rx0, ry1 = ry0;
  } else if (!DXRectIsInfinite(extent)) {
    rx0 = std::max(rx0, std::floor(DXRectGetMinX(extent)));
    ry0 = std::max(ry0, std::floor(DXRectGetMinY(extent)));
    rx1 = std::min(rx1, std::ceil(DXRectGetMaxX(extent)));
    ry1 = std::min(ry1, std::ceil(DXRectGetMaxY(extent)));
  }
  const double rw = std::max(0.0, rx1 - rx0), rh = std::max(0.0, ry1 - ry0);
  const double outside = out->pixels - rw * rh;
  if (rw * rh > kMaxRenderedPixels) {
    MRLog("%s: rendering %g x %g pixels is more than %g, no histogram", caller, rw, rh, kMaxRenderedPixels);
    return false;
  }

  DXColorSpace* space = renderSpace(context);
  const bool eightBit = rw * rh > 0 && countEightBitPixels(context, space, image, rx0, ry0, rw, rh, out->n, lo, hi,
                                                           channels);
  if (eightBit) rx1 = rx0, ry1 = ry0;  // nothing left to render

  // Two tiles: one is counted on the work queue while the next renders
  // into the other.
  std::vector<float> tiles[2];
  const size_t tw = eightBit ? 0 : static_cast<size_t>(std::min(rw, static_cast<double>(kTileWidth)));
  const size_t th = tw ? static_cast<size_t>(std::min(rh, static_cast<double>(kTilePixels / tw))) : 0;
  const bool several = !eightBit && rw * rh > static_cast<double>(tw * th);
  try {
    tiles[0].resize(tw * th * 4);
    if (several) tiles[1].resize(tw * th * 4);
  } catch (const std::bad_alloc&) {
    MRLog("%s: no memory for a tile of %zu x %zu pixels", caller, tw, th);
    return false;
  }
  // The render writes the pixels of the image's domain; a tile reaching
  // outside it is cleared first.
  Ref<JXFilterShape> domain = image->definition();
  // The nested render draws in the image's own coordinates.
  const DXAffineTransform saved = context->CTM();
  context->setCTM(DXAffineTransformIdentity);
  std::atomic<bool> ok{true};
  sys::WorkGroup counting;
  int which = 0;
  for (double ty = ry0; ok && ty < ry1; ty += static_cast<double>(th)) {
    const size_t h = static_cast<size_t>(std::min(static_cast<double>(th), ry1 - ty));
    for (double tx = rx0; ok && tx < rx1; tx += static_cast<double>(tw)) {
      const size_t w = static_cast<size_t>(std::min(static_cast<double>(tw), rx1 - tx));
      std::vector<float>& tile = tiles[which];
      const DXRect bounds = DXRectMake(tx, ty, static_cast<double>(w), static_cast<double>(h));
      if (!domain || (!domain->isInfinite() && !DXSRectInRegion(domain->DXSRegion(), &bounds)))
        std::fill(tile.begin(), tile.begin() + static_cast<ptrdiff_t>(w * h * 4), 0.0f);
      context->render_toBitmap(image, tile.data(), static_cast<int64_t>(w * 16), bounds, kJXFormatRGBAf, space);
      // The previous tile's count adds to the same counters: one at a time.
      counting.wait();
      const DozedoBuffer buffer{tile.data(), h, w, w * 16};
      const uint32_t bins = out->n;
      counting.async([buffer, &channels, bins, lo, hi, &ok] {
        if (DozedoHistogramCalculation_ARGBFFFF(&buffer, channels, bins, lo, hi, 0) != kDozedoNoError) ok = false;
      });
      if (several) which ^= 1;
    }
  }
  counting.wait();
  context->setCTM(saved);
  if (ok.load() && outside > 0) {
    // The clear pixels fall where one clear pixel does.
    float clear[4] = {0, 0, 0, 0};
    const DozedoBuffer one{clear, 1, 1, 16};
    std::vector<uint64_t> single(size_t(n) * 4, 0);
    uint64_t* bins[4];
    for (int c = 0; c < 4; c++) bins[c] = single.data() + size_t(c) * size_t(n);
    ok = DozedoHistogramCalculation_ARGBFFFF(&one, bins, out->n, lo, hi, 0) == kDozedoNoError;
    for (size_t i = 0; ok.load() && i < single.size(); i++) out->counts[i] += single[i] * static_cast<uint64_t>(outside);
  }
  if (!ok.load()) MRLog("%s: the histogram could not be counted", caller);
  return ok.load();
}

Ref<JXImage> histogramImage(const MRData* data, uint32_t width) {
  if (data == nullptr) return nullptr;
  Ref<MRDictionary> none = MRDictionary::dictionaryWithPairs(
      {{MRString::stringWithUTF8String("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data, size_t(width) * 8, DXSizeMake(width, 1), kJXFormatRGBA16, none.get());
}

}  // namespace reduction

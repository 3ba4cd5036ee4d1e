// Rendering a widget record into the bundle's kept bitmap and cutting it
// into element data; the widget image at any density.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "helvin/JXContextOptions.h"
#include "helvin/JXImageFormats.h"
#include "platform/razador/log.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "uibundle/bundle_base.h"
#include "uibundle/element_data.h"

using uibundle::ElementMetrics;

namespace {

// A float edge as a whole pixel, truncated toward zero; NaN counts as 0 and
// huge values are held where they cannot overflow the sums below.
int64_t truncEdge(float value) {
  // Without this test NaN would come out as 1.0e9, because fmin and fmax return their other
  // argument when one is NaN.
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::trunc(std::fmax(-1.0e9f, std::fmin(1.0e9f, value))));
}

}  // namespace

void JXUIBundleBase::freeRenderScratch() {
  // The context draws into bitmap_, so it is let go before the memory is freed. Clearing the sizes
  // keeps them in step with the null bitmap.
  bitmapContext_ = nullptr;
  std::free(bitmap_);
  bitmap_ = nullptr;
  bitwidth_ = bitheight_ = bitRowBytes_ = 0;
}

// The pixels handed out still belong to the bundle. The next render overwrites them, or frees them
// if its size differs, so a caller must copy what it wants to keep. On failure *bitmap is null and
// the other outputs are not written.
void JXUIBundleBase::renderResolutionData_toBitmap(void* record, uint8_t** bitmap, int32_t* width, int32_t* height,
                                                   int32_t* bytesPerRow) {
  *bitmap = nullptr;
  DXRect rect = buttonRectangleForResolutionData(record);
  float left = static_cast<float>(rect.origin.x), bottom = static_cast<float>(rect.origin.y);
  float right = static_cast<float>(left + rect.size.width), top = static_cast<float>(bottom + rect.size.height);
  int32_t padTop = 0, padLeft = 0, padBottom = 0, padRight = 0;
  getResolutionData_padMetricsTop_left_bottom_right(record, &padTop, &padLeft, &padBottom, &padRight);
  // The edges are truncated, not the sizes: a left edge of 0.6 and a width of 10.6 run from 0 to
  // 11, so 11 pixels before padding. With pads of 2 on both sides x is -2 and w is 15.
  int64_t x = truncEdge(left) - padLeft, y = truncEdge(bottom) - padBottom;
  int64_t w = truncEdge(right) + padRight - x, h = truncEdge(top) + padTop - y;
  if (h <= 0) {
    MRLog("renderResolutionData bitmap height <= 0\n");
    // An empty or inverted rectangle still yields a bitmap, one pixel high here or one pixel wide
    // below, rather than a failure.
    h = 1;
  }
  if (w <= 0) {
    MRLog("renderResolutionData bitmap width <= 0\n");
    w = 1;
  }
  // This is the same limit that makeElementData applies, checked before the kept bitmap is touched
  // or anything is allocated.
  if (w > uibundle::kElementMaxSide || h > uibundle::kElementMaxSide) {
    MRLog("renderResolutionData bitmap of %lld x %lld is too large\n", static_cast<long long>(w),
          static_cast<long long>(h));
    return;
  }
  size_t length = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  if (bitmap_ && bitwidth_ == w && bitheight_ == h) {
    // The context draws over what is there: start from transparent pixels.
    std::memset(bitmap_, 0, length);
  } else {
    // A change of size drops the context along with the old bitmap, so the context made below
    // never keeps a pointer to freed memory. If the allocation then fails, the sizes are already
    // 0.
    freeRenderScratch();
    bitmap_ = static_cast<uint8_t*>(std::calloc(1, length));
    if (!bitmap_) return;
    bitwidth_ = static_cast<int32_t>(w);
    bitheight_ = static_cast<int32_t>(h);
    bitRowBytes_ = bitwidth_ * 4;
  }
  // The origin is x, y and not 0, 0, so the image can be drawn in the widget's own coordinates
  // with the padding included.
  DXRect bounds{{static_cast<double>(x), static_cast<double>(y)}, {static_cast<double>(w), static_cast<double>(h)}};
  if (!bitmapContext_) {
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({
        {MRSTR(kJXContextWorkingColorSpace).get(), MRNull::null()},
        {MRSTR(kJXContextUseOpenCLContext).get(), MRNumber::numberWithInt(0).get()},
    });
    bitmapContext_ = JXBitmapContext::contextWithBitmap(bitmap_, bitRowBytes_, bounds, kJXFormatRGBA8, options.get());
  } else {
    // A context that is still here was made for a bitmap of this same size, but the record may lie
    // at another position, so the bounds are given again.
    bitmapContext_->setBitmap(bitmap_, bitRowBytes_, bounds, kJXFormatRGBA8);
  }
  // Without a context or an image the caller still receives the bitmap, with all its pixels
  // transparent.
  if (bitmapContext_) {
    bitmapContext_->setBounds(bounds);
    Ref<JXImage> image = buttonResultForResolutionData(record);
    if (image) bitmapContext_->render(image.get());
  }
  *bitmap = bitmap_;
  *width = bitwidth_;
  *height = bitheight_;
  *bytesPerRow = bitRowBytes_;
}

// The pads are read from the same record that sized the bitmap, so the button edges in the header
// agree with the pixels. The result holds its own copy of the pixels and survives the next render.
Ref<MRData> JXUIBundleBase::dataForResolutionData(void* record) {
  uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0, rowBytes = 0;
  renderResolutionData_toBitmap(record, &pixels, &w, &h, &rowBytes);
  if (!pixels) return nullptr;
  ElementMetrics m{};
  getResolutionData_padMetricsTop_left_bottom_right(record, &m.padTop, &m.padLeft, &m.padBottom, &m.padRight);
  getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(record, &m.chopHoriz, &m.chopVert,
                                                                         &m.chopHorizRight, &m.chopVertBottom,
                                                                         &m.chopType);
  getResolutionData_labelMetricsTop_left_bottom_right_baselineY(record, &m.labelTop, &m.labelLeft, &m.labelBottom,
                                                                &m.labelRight, &m.labelBaseline);
  getResolutionData_durnelMetricsTop_left_bottom_right(record, &m.durnelTop, &m.durnelLeft, &m.durnelBottom,
                                                       &m.durnelRight);
  getResolutionData_figureMetricsTop_left_bottom_right(record, &m.figureTop, &m.figureLeft, &m.figureBottom,
                                                       &m.figureRight);
  return uibundle::makeElementData(pixels, w, h, static_cast<size_t>(rowBytes), m);
}

Ref<MRData> JXUIBundleBase::dataForPPI(float ppi) {
  for (int level = 0; level < kJXUILevelCount; ++level) {
    // The match is exact, so a density even slightly off a stored level is interpolated below. A
    // stored record is used in place and is not freed here.
    if (ppi == resolutionPPIs_[level] && resolutions_[level]) {
      recalcPointersForResolutionData_mask_firstRes(resolutions_[level], 0xFFFFFFFEu, nullptr);
      return dataForResolutionData(resolutions_[level]);
    }
  }
  // A negative size would turn into a huge size_t in the calloc below.
  if (resolutionDataSize_ <= 0) return nullptr;
  void* record = std::calloc(1, static_cast<size_t>(resolutionDataSize_));
  if (!record) return nullptr;
  computeInterpolatedResolution_data(ppi, record);
  Measurements m{};
  measurements_fromResolutionData(&m, record);
  // The measurements are rounded and written back before the pointers are recalculated and the
  // record is drawn, so the drawing uses the whole-number values.
  constrainMeasurementsToInteger(&m);
  resetMeasurements_forInterpolatedResolutionData(&m, record);
  recalcPointersForResolutionData_mask_firstRes(record, 0xFFFFFFFEu, nullptr);
  Ref<MRData> data = dataForResolutionData(record);
  // The record's pointers are released before its memory, and only after the pixels have been
  // copied into data. A null result passes through the same cleanup.
  termPointersForResolutionData(record);
  std::free(record);
  return data;
}

Ref<JXImage> JXUIBundleBase::buttonResultForPPI_centerX_Y(float ppi, float x, float y) {
  if (resolutionDataSize_ <= 0) return nullptr;
  void* record = std::calloc(1, static_cast<size_t>(resolutionDataSize_));
  if (!record) return nullptr;
  Measurements m{};
  if (ppi > resolutionPPIs_[kJXUILevelCount - 1] && resolutions_[kJXUILevelCount - 1]) {
    // Above the last level the last record is copied instead of interpolated. memcpy duplicates
    // any pointers in it as they stand, so initPointersForResolutionData runs on the copy before
    // anything else uses it.
    std::memcpy(record, resolutions_[kJXUILevelCount - 1], static_cast<size_t>(resolutionDataSize_));
    initPointersForResolutionData(record);
    // The installed ratio is relative to the first level, but the measurements come from the last
    // record and are scaled relative to that one. With levels from 72 to 288, a ppi of 576 gives a
    // ratio of 8 and a factor of 2.
    installRatio_intoResolutionData(ppi / resolutionPPIs_[0], record);
    measurements_fromResolutionData(&m, record);
    scaleMeasurements_byFactor(&m, ppi / resolutionPPIs_[kJXUILevelCount - 1]);
  } else {
    computeInterpolatedResolution_data(ppi, record);
    measurements_fromResolutionData(&m, record);
  }
  // Both branches meet here, so scaled and interpolated measurements alike are made whole before
  // the record is moved to x, y.
  constrainMeasurementsToInteger(&m);
  resetMeasurements_forInterpolatedResolutionData(&m, record);
  recenterResolutionData_toX_andY(record, x, y);
  recalcPointersForResolutionData_mask_firstRes(record, 0xFFFFFFFEu, nullptr);
  Ref<JXImage> image = buttonResultForResolutionData(record);
  termPointersForResolutionData(record);
  std::free(record);
  return image;
}

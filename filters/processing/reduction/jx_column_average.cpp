/*
 * Shrinks the chosen rectangle to a single row by repeated kernel passes, then corrects the weight
 * of the result. Both outputImage methods end in columnAverageImage_extent, the row filter after
 * turning the image and its rectangle. The area is moved to the origin first, because the kernels
 * count source rows from 0, and f keeps how many rows the passes have folded into one. The factor
 * given to a pass as user info is what regionOf uses to find the source rows, so kernel, shape
 * scale and user info have to change together.
 */
#include "filters/processing/reduction/jx_column_average.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/reduction/reduction_support.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/number.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXColumnAverage, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXColumnAverage::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXColumnAverage::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXColumnAverage::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXColumnAverage::regionOf>());
})
MR_DEFINE_CLASS(JXRowAverage, JXColumnAverage, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXRowAverage::outputImage>());
})

namespace {

// Linearly filtered samples on the edges between row pairs, at the column's
// pixel centre: output pixel (i, j) averages rows 8j to 8j + 7 (or 2j and
// 2j + 1) of column i.
const char kColumn8[] =
    "kernel vec4 JXColumnAverage8(sampler src) {\n"
    "  vec2 d = destCoord();\n"
    "  float b = d.y * 8.0 - 4.0;\n"
    "  vec4 s = sample(src, samplerTransform(src, vec2(d.x, b + 1.0)));\n"
    "  s += sample(src, samplerTransform(src, vec2(d.x, b + 3.0)));\n"
    "  s += sample(src, samplerTransform(src, vec2(d.x, b + 5.0)));\n"
    "  s += sample(src, samplerTransform(src, vec2(d.x, b + 7.0)));\n"
    "  return s * 0.25;\n"
    "}\n";
// For output row j, d.y * 2 is 2j + 1, the edge between the two source rows, where linear
// filtering weights them one half each. Row 1 has d.y = 1.5 and reads at 3.0, between rows 2 and
// 3. A sampler without linear filtering would return one row instead of the mean.
const char kColumn2[] =
    "kernel vec4 JXColumnAverage2(sampler src) {\n"
    "  vec2 d = destCoord();\n"
    "  return sample(src, samplerTransform(src, vec2(d.x, d.y * 2.0)));\n"
    "}\n";

std::atomic<JXKernel*> column8Slot{nullptr}, column2Slot{nullptr};

// The empty image when the extent holds a number without meaning.
MRObject* emptyResult() { return filter_support::autoreleased(Ref<JXImage>(JXImage::emptyImage())); }

}  // namespace

MRObject* JXColumnAverage::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return emptyResult();
  return filter_support::autoreleased(columnAverageImage_extent(inputImage.get(), inputExtent.get()));
}

MRObject* JXRowAverage::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return emptyResult();
  if (!inputImage) return nullptr;
  // (x, y) to (y, -x): the rows become columns.
  Ref<JXImage> turned = inputImage->imageByApplyingTransform(DXAffineTransformMake(0, -1, 1, 0, 0, 0));
  const reduction::Area a = reduction::areaOf(inputExtent.get());
  // The turn negates x, so the old right edge becomes the new bottom, and width and height trade
  // places: (10, 20, 30, 40) becomes (20, -40, 40, 30).
  Ref<JXVector> extent = JXVector::vectorWithX(a.y, -(a.x + a.width), a.height, a.width);
  return filter_support::autoreleased(columnAverageImage_extent(turned.get(), extent.get()));
}

Ref<JXImage> JXColumnAverage::columnAverageImage_extent(JXImage* image, const JXVector* extent) {
  const reduction::Area a = reduction::areaOf(extent);
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.width) || !std::isfinite(a.height))
    return Ref<JXImage>(JXImage::emptyImage());
  // The area is tested before the image, so a zero or negative side gives the empty image even
  // when image is null. Past this point a.height is a valid divisor.
  if (!(a.width > 0 && a.height > 0)) return Ref<JXImage>(JXImage::emptyImage());
  if (image == nullptr) return nullptr;
  Ref<JXImage> current = image->imageByCroppingToRect(DXRectMake(a.x, a.y, a.width, a.height));
  if (current) current = current->imageByApplyingTransform(DXAffineTransformMakeTranslation(-a.x, -a.y));
  if (!current) return current;
  // An empty extent (the area beside the image) has no rows to average.
  auto maxY = [&] {
    const DXRect e = current->extent();
    if (DXRectIsNull(e) || DXRectIsEmpty(e) || DXRectIsInfinite(e)) return 0.0;
    const double v = DXRectGetMaxY(e);
    return std::isfinite(v) ? v : 0.0;
  };
  double f = 1;
  while (maxY() > 1) {
    Ref<JXSampler> s = reduction::sampler(current.get(), true);
    if (!s) return nullptr;
    // Five to eight rows finish in one pass of 8. Three or four take two passes of 2, which mixes
    // in fewer empty rows: 3 rows are spread over 4, not over 8.
    const bool eight = maxY() > 4;
    Ref<JXFilterShape> d = reduction::scaledDefinition(s.get(), 1, eight ? 0.125 : 0.5);
    Ref<MRNumber> info = MRNumber::numberWithDouble(eight ? 8.0 : 2.0);
    JXKernel* kernel = eight ? JXFilterKernelFromSource(kColumn8, &column8Slot)
                             : JXFilterKernelFromSource(kColumn2, &column2Slot);
    current = reduction::applyPass(this, kernel, {s.get()}, d.get(), info.get(), true);
    if (!current) return current;
    f *= eight ? 8 : 2;
  }
  // The passes divide the column's sum by f, while the mean needs a division by the area's height.
  // With 3 rows, two passes give sum / 4, and s = 4 / 3 makes it sum / 3. When the image fills
  // just the lowest 4 rows of an area 16 high, f is 4 and s is 0.25, so the rows without image
  // count as transparent.
  const float s = static_cast<float>(f / a.height);
  // A height the passes divide exactly, such as 16 (16 to 2 to 1, f = 16), needs no correction and
  // skips the colour matrix.
  if (s == 1.0f) return current;
  // The premultiplied pixel times s. JXColorMatrix works on unpremultiplied
  // colour (and clamps it to [0, 1]): the colour of a diluted mean is
  // already the mean's colour, so only alpha is scaled, and premultiplying
  // again scales the colour with it.
  Ref<JXVector> r = JXVector::vectorWithX(1, 0, 0, 0), g = JXVector::vectorWithX(0, 1, 0, 0),
                b = JXVector::vectorWithX(0, 0, 1, 0), alpha = JXVector::vectorWithX(0, 0, 0, s),
                bias = JXVector::vectorWithX(0, 0, 0, 0);
  JXColorMatrix::classRecord();  // known by name from here on
  Ref<JXFilter> matrix = JXFilter::filterWithName_keysAndValues(
      S("JXColorMatrix").get(), {S("inputImage").get(), current.get(), S("inputRVector").get(), r.get(),
                                 S("inputGVector").get(), g.get(), S("inputBVector").get(), b.get(),
                                 S("inputAVector").get(), alpha.get(), S("inputBiasVector").get(), bias.get(), nullptr});
  if (!matrix) return nullptr;
  Ref<MRObject> out = matrix->valueForKey(S("outputImage").get());
  return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
}

DXRect JXColumnAverage::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  const auto* number = dynamic_cast<const MRNumber*>(userInfo);
  if (number == nullptr) return r;
  const float s = number->floatValue();
  // With s = 8, output rows 1 to 2 need source rows 8 to 16. Rounding down here and up below keeps
  // partly covered rows in the region.
  const float y0 = std::floor(static_cast<float>(DXRectGetMinY(r) * static_cast<double>(s)));
  const float y1 = std::ceil(static_cast<float>(DXRectGetMaxY(r) * static_cast<double>(s)));
  return DXRectMake(r.origin.x, y0, r.size.width, y1 - y0);
}

#include "filters/processing/reduction/jx_area_average.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/reduction/reduction_support.h"
#include "image/api/filters/jx_switch_image.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXAreaAverage, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAreaAverage::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAreaAverage::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAreaAverage::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXAreaAverage::regionOf>());
})

namespace {

// Every averaging kernel reads a linearly filtering sampler: one sample at
// the corner four pixels share is their mean, one on the edge two pixels
// share (at the other axis's pixel centre) the mean of the two. Output
// pixel (i, j) of an n x m pass covers the source pixels from (n i, m j).
const char kAverage8[] =
    "kernel vec4 JXAreaAverage8(sampler src) {\n"
    "  vec2 b = destCoord() * 8.0 - 4.0;\n"
    "  vec4 s = vec4(0.0);\n"
    "  for (int j = 0; j < 4; j++) {\n"
    "    for (int i = 0; i < 4; i++) {\n"
    "      s += sample(src, samplerTransform(src, b + vec2(float(i) * 2.0 + 1.0, float(j) * 2.0 + 1.0)));\n"
    "    }\n"
    "  }\n"
    "  return s * 0.0625;\n"
    "}\n";
const char kAverage4[] =
    "kernel vec4 JXAreaAverage4(sampler src) {\n"
    "  vec2 b = destCoord() * 4.0 - 2.0;\n"
    "  vec4 s = sample(src, samplerTransform(src, b + vec2(1.0, 1.0)));\n"
    "  s += sample(src, samplerTransform(src, b + vec2(3.0, 1.0)));\n"
    "  s += sample(src, samplerTransform(src, b + vec2(1.0, 3.0)));\n"
    "  s += sample(src, samplerTransform(src, b + vec2(3.0, 3.0)));\n"
    "  return s * 0.25;\n"
    "}\n";
const char kAverage2[] =
    "kernel vec4 JXAreaAverage2(sampler src) {\n"
    "  return sample(src, samplerTransform(src, destCoord() * 2.0));\n"
    "}\n";
// Lines of 16, 8, 4 and 2 pixels: 8, 4, 2 and 1 samples on the edges
// between pixel pairs.
#define HV_VERTICAL_AVERAGE(NAME, N, SAMPLES)                                           \
  "kernel vec4 " NAME "(sampler src) {\n"                                              \
  "  vec2 d = destCoord();\n"                                                          \
  "  float b = d.y * " N " - " N " * 0.5;\n"                                          \
  "  vec4 s = vec4(0.0);\n"                                                            \
  "  for (int k = 0; k < " SAMPLES "; k++) {\n"                                        \
  "    s += sample(src, samplerTransform(src, vec2(d.x, b + float(k) * 2.0 + 1.0)));\n" \
  "  }\n"                                                                              \
  "  return s / float(" SAMPLES ");\n"                                                 \
  "}\n"
#define HV_HORIZONTAL_AVERAGE(NAME, N, SAMPLES)                                         \
  "kernel vec4 " NAME "(sampler src) {\n"                                              \
  "  vec2 d = destCoord();\n"                                                          \
  "  float b = d.x * " N " - " N " * 0.5;\n"                                          \
  "  vec4 s = vec4(0.0);\n"                                                            \
  "  for (int k = 0; k < " SAMPLES "; k++) {\n"                                        \
  "    s += sample(src, samplerTransform(src, vec2(b + float(k) * 2.0 + 1.0, d.y)));\n" \
  "  }\n"                                                                              \
  "  return s / float(" SAMPLES ");\n"                                                 \
  "}\n"
const char kVertical16[] = HV_VERTICAL_AVERAGE("JXVerticalAverage16", "16.0", "8");
const char kVertical8[] = HV_VERTICAL_AVERAGE("JXVerticalAverage8", "8.0", "4");
const char kVertical4[] = HV_VERTICAL_AVERAGE("JXVerticalAverage4", "4.0", "2");
const char kVertical2[] = HV_VERTICAL_AVERAGE("JXVerticalAverage2", "2.0", "1");
const char kHorizontal16[] = HV_HORIZONTAL_AVERAGE("JXHorizontalAverage16", "16.0", "8");
const char kHorizontal8[] = HV_HORIZONTAL_AVERAGE("JXHorizontalAverage8", "8.0", "4");
const char kHorizontal4[] = HV_HORIZONTAL_AVERAGE("JXHorizontalAverage4", "4.0", "2");
const char kHorizontal2[] = HV_HORIZONTAL_AVERAGE("JXHorizontalAverage2", "2.0", "1");
#undef HV_VERTICAL_AVERAGE
#undef HV_HORIZONTAL_AVERAGE
// The final pass: the remaining pixel times the scale.
const char kScale[] =
    "kernel vec4 JXAreaAverageScale(sampler src, float scale) {\n"
    "  return sample(src, samplerTransform(src, vec2(0.5, 0.5))) * scale;\n"
    "}\n";

std::atomic<JXKernel*> average8Slot{nullptr}, average4Slot{nullptr}, average2Slot{nullptr};
std::atomic<JXKernel*> vertical16Slot{nullptr}, vertical8Slot{nullptr}, vertical4Slot{nullptr}, vertical2Slot{nullptr};
std::atomic<JXKernel*> horizontal16Slot{nullptr}, horizontal8Slot{nullptr}, horizontal4Slot{nullptr},
    horizontal2Slot{nullptr};
std::atomic<JXKernel*> scaleSlot{nullptr};

}  // namespace

bool JXAreaAverageSwitchDisabled() {
  static bool disabled = false;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* text = std::getenv("JX_DISABLE_SWITCH");
    // The decimal integer at the start of the text, as atoi reads it, but
    // saturated rather than undefined on overflow.
    disabled = text != nullptr && std::strtol(text, nullptr, 10) != 0;
  });
  return disabled;
}

MRObject* JXAreaAverage::outputImage() {
  Ref<JXImage> empty(JXImage::emptyImage());
  // An infinite area would never shrink to one pixel; a NaN one is none.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(empty);
  if (!inputImage) return nullptr;
  const reduction::Area area = reduction::areaOf(inputExtent.get());
  // The final scale divides by the area: nothing to average without one.
  if (!(area.width > 0 && area.height > 0)) return filter_support::autoreleased(empty);
  Ref<JXImage> cropped = reduction::atOrigin(inputImage.get(), area.x, area.y, area.width, area.height);
  if (!cropped) return nullptr;
  if (JXAreaAverageSwitchDisabled())
    return filter_support::autoreleased(outputImageUsingComplexKernels_andImage(false, cropped.get()));
  Ref<JXSwitchImage> choice = JXSwitchImage::switchImage();
  Ref<JXImage> plain = outputImageUsingComplexKernels_andImage(false, cropped.get());
  Ref<JXImage> complex = outputImageUsingComplexKernels_andImage(true, cropped.get());
  if (!choice || !plain || !complex) return nullptr;
  choice->addInputImage(plain.get());
  choice->addInputImage(complex.get());
  return filter_support::autoreleased(Ref<JXImage>(choice.get()));
}

Ref<JXImage> JXAreaAverage::outputImageUsingComplexKernels_andImage(bool complex, JXImage* cropped) {
  Ref<JXImage> current(cropped);
  if (!current) return current;
  // The number of source pixels one result pixel covers: a power of two,
  // kept in double precision so that a huge area cannot overflow it.
  double f = 1;
  auto pass = [&](const char* source, std::atomic<JXKernel*>* slot, int n, int m) {
    Ref<JXSampler> s = reduction::sampler(current.get(), true);
    if (!s) return false;
    Ref<JXFilterShape> d = reduction::scaledDefinition(s.get(), 1.0 / n, 1.0 / m);
    Ref<JXVector> info = JXVector::vectorWithX(n, m);
    current = reduction::applyPass(this, JXFilterKernelFromSource(source, slot), {s.get()}, d.get(), info.get(), true);
    f *= n * m;
    return static_cast<bool>(current);
  };
  // The tests read the current image's extent; an empty or unbounded one
  // (an area outside the image) counts as no pixels, so no loop can run on.
  auto edge = [&](bool x) {
    const DXRect e = current->extent();
    if (DXRectIsNull(e) || DXRectIsEmpty(e) || DXRectIsInfinite(e)) return 0.0;
    const double v = x ? DXRectGetMaxX(e) : DXRectGetMaxY(e);
    return std::isfinite(v) ? v : 0.0;
  };
  auto maxX = [&] { return edge(true); };
  auto maxY = [&] { return edge(false); };
  if (complex)
    while (maxX() > 4 && maxY() > 4)
      if (!pass(kAverage8, &average8Slot, 8, 8)) return nullptr;
  while (maxX() > 2 && maxY() > 2)
    if (!pass(kAverage4, &average4Slot, 4, 4)) return nullptr;
  while (maxX() > 1 && maxY() > 1)
    if (!pass(kAverage2, &average2Slot, 2, 2)) return nullptr;
  while (maxY() > 16)
    if (!pass(kVertical16, &vertical16Slot, 1, 16)) return nullptr;
  while (maxY() > 8)
    if (!pass(kVertical8, &vertical8Slot, 1, 8)) return nullptr;
  while (maxY() > 4)
    if (!pass(kVertical4, &vertical4Slot, 1, 4)) return nullptr;
  while (maxY() > 1)
    if (!pass(kVertical2, &vertical2Slot, 1, 2)) return nullptr;
  while (maxX() > 16)
    if (!pass(kHorizontal16, &horizontal16Slot, 16, 1)) return nullptr;
  while (maxX() > 8)
    if (!pass(kHorizontal8, &horizontal8Slot, 8, 1)) return nullptr;
  while (maxX() > 4)
    if (!pass(kHorizontal4, &horizontal4Slot, 4, 1)) return nullptr;
  while (maxX() > 1)
    if (!pass(kHorizontal2, &horizontal2Slot, 2, 1)) return nullptr;
  const reduction::Area area = reduction::areaOf(inputExtent.get());
  const float scale = static_cast<float>(f / (area.width * area.height));
  Ref<JXSampler> s = reduction::sampler(current.get(), false);
  if (!s) return nullptr;
  Ref<JXFilterShape> unit = JXFilterShape::shapeWithRect(DXRectMake(0, 0, 1, 1));
  Ref<MRNumber> number = MRNumber::numberWithFloat(scale);
  return reduction::applyPass(this, JXFilterKernelFromSource(kScale, &scaleSlot), {s.get(), number.get()}, unit.get(),
                              MRNull::null(), false);
}

DXRect JXAreaAverage::regionOf(int32_t, DXRect destRect, MRObject* userInfo) {
  return reduction::blockRegion(destRect, userInfo);
}

/*
 * Turns the alpha of a rectangle into cumulative histograms with a chain of kernel passes.
 * outputImage moves the area to the origin, then, for every four columns of a group, runs a
 * counting pass that compares alpha with the thresholds and a reduction that averages eight rows
 * at a time. The first reduction starts the running result and the later ones blend into it.
 * regionOf answers which source region a pass reads and tells the passes apart by the length of
 * the user info vector, so the vectors built in outputImage and the tests in regionOf must change
 * together.
 */
#include "filters/processing/reduction/jx_area_cummulative_histogram_alpha.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/reduction/reduction_support.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXAreaCummulativeHistogramAlpha, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAreaCummulativeHistogramAlpha::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAreaCummulativeHistogramAlpha::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  MRAddIvar<&JXAreaCummulativeHistogramAlpha::inputCount>(cls, "inputCount", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAreaCummulativeHistogramAlpha::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"),
                 MRImplementation<&JXAreaCummulativeHistogramAlpha::regionOf>());
})

namespace {

// Output pixel x of row y belongs to the group of g columns from
// floor(x / g) g, and is column c of it: its thresholds are (c + f_j) / g.
// The step reads the group's columns offset - 0.5 to offset + 2.5 of row y
// and counts those inside the group whose alpha is at most each threshold.
// The counts are scaled by 4 ceil(g / 4) / g, so that the mix of all steps
// (which weights every step as four columns) is the share over g columns.
const char kCumulative[] =
    "kernel vec4 cummulativeHistogram4(sampler src, vec4 fractions, vec2 group, float offset) {\n"
    "  vec2 d = destCoord();\n"
    "  float g = group.x;\n"
    "  float first = floor(d.x * group.y) * g;\n"
    "  vec4 t = (vec4(floor(d.x) - first) + fractions) * group.y;\n"
    "  vec4 n = vec4(0.0);\n"
    "  for (int k = 0; k < 4; k++) {\n"
    "    float column = offset + float(k);\n"
    "    vec4 p = sample(src, samplerTransform(src, vec2(first + column, d.y)));\n"
    "    n += (1.0 - step(g, column)) * step(vec4(p.a), t);\n"
    "  }\n"
    "  return n * (4.0 * ceil(g * 0.25) / g);\n"
    "}\n";
// The mean of rows 8j to 8j + 7 (four linear samples on the edges between
// row pairs), a quarter of it: the first step's four columns as a share.
const char kReduce8[] =
    "kernel vec4 histogramReduce8(sampler src) {\n"
    "  vec2 d = destCoord();\n"
    "  float b = d.y * 8.0 - 4.0;\n"
    "  vec4 s = sample(src, samplerTransform(src, vec2(d.x, b + 1.0)));\n"
    "  s += sample(src, samplerTransform(src, vec2(d.x, b + 3.0)));\n"
    "  s += sample(src, samplerTransform(src, vec2(d.x, b + 5.0)));\n"
    "  s += sample(src, samplerTransform(src, vec2(d.x, b + 7.0)));\n"
    "  return s * 0.0625;\n"
    "}\n";
// The mean of eight rows weighted by w.x, plus the running result by w.y.
const char kReduceMerge8[] =
    "kernel vec4 histogramReduceMerge8(sampler src, sampler running, vec2 w) {\n"
    "  vec2 d = destCoord();\n"
    "  float b = d.y * 8.0 - 4.0;\n"
    "  vec4 s = sample(src, samplerTransform(src, vec2(d.x, b + 1.0)));\n"
    "  s += sample(src, samplerTransform(src, vec2(d.x, b + 3.0)));\n"
    "  s += sample(src, samplerTransform(src, vec2(d.x, b + 5.0)));\n"
    "  s += sample(src, samplerTransform(src, vec2(d.x, b + 7.0)));\n"
    "  return s * (0.25 * w.x) + sample(running, samplerCoord(running)) * w.y;\n"
    "}\n";

// One slot for each kernel source above, shared by all instances of the filter; outputImage must
// keep each source paired with its own slot.
std::atomic<JXKernel*> cumulativeSlot{nullptr}, reduceSlot{nullptr}, mergeSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXAreaCummulativeHistogramAlpha::customAttributes() const {
  // The limits agree with the clamp in outputImage: 4 gives groups of one column and 512 gives
  // groups of 128. outputImage clamps by itself and does not rely on them.
  Ref<MRDictionary> count = filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 64},
                                                                                      {kJXAttributeMin, 4},
                                                                                      {kJXAttributeMax, 512},
                                                                                      {kJXAttributeSliderMin, 16},
                                                                                      {kJXAttributeSliderMax, 512}});
  return MRDictionary::dictionaryWithPairs({{S("inputCount").get(), count.get()}});
}

MRObject* JXAreaCummulativeHistogramAlpha::outputImage() {
  if (filter_support::hasNonFiniteNumber(this) || !inputImage) return nullptr;
  const reduction::Area a = reduction::areaOf(inputExtent.get());
  // Sizes in 64 bits: a huge area cannot wrap them.
  const int64_t height = filter_support::saturatingInt32(std::ceil(static_cast<float>(a.height)));
  // A fractional size rounds up, so a width of 10.2 takes 11 columns; a zero or negative one stays
  // below 1 and gives the empty image.
  const int64_t width = filter_support::saturatingInt32(std::ceil(static_cast<float>(a.width)));
  if (height < 1 || width < 1) return filter_support::autoreleased(Ref<JXImage>(JXImage::emptyImage()));
  // Each output pixel holds four thresholds, hence the quarter: a count of 64 gives g = 16, and 10
  // gives 3, so 12 thresholds. The lower clamp also keeps the divisions by g below from dividing
  // by zero.
  int64_t g = filter_support::saturatingInt32(std::ceil(filter_support::floatOf(inputCount.get()) * 0.25f));
  if (g <= 0) g = 1;
  if (g > 128) g = 128;
  // Rounds the width up to a multiple of g: 100 columns with g = 16 give 115 - 3 = 112.
  const int64_t groupsWide = width + g - 1 - (width + g - 1) % g;
  const int64_t blocksHigh = (height + 7) / 8;
  Ref<JXImage> area = reduction::atOrigin(inputImage.get(), a.x, a.y, a.width, a.height);
  // Alpha is read without linear filtering, since a blend of two pixels could land on the other
  // side of a threshold. The reductions below do need it, because one of their samples stands for
  // two rows.
  Ref<JXSampler> s0 = reduction::sampler(area.get(), false);
  if (!s0) return nullptr;
  const double gd = static_cast<double>(g);
  Ref<JXVector> fractions = JXVector::vectorWithX(0.25, 0.5, 0.75, 1.0);
  Ref<JXVector> group = JXVector::vectorWithX(gd, static_cast<double>(1.0f / static_cast<float>(g)));
  Ref<JXVector> groupInfo = JXVector::vectorWithX(gd);
  Ref<JXVector> rowsInfo = JXVector::vectorWithX(1, 8);
  const DXRect counted = DXRectMake(0, 0, static_cast<double>(groupsWide), static_cast<double>(height));
  Ref<JXFilterShape> domain =
      JXFilterShape::shapeWithRect(DXRectMake(0, 0, static_cast<double>(groupsWide), static_cast<double>(blocksHigh)));
  Ref<JXImage> running;
  // Runs ceil(g / 4) times, the number the kernel's final factor assumes. With g = 10 there are
  // three steps; the last reads columns 8 to 11, and the kernel gives 10 and 11 no weight.
  for (int64_t i = 0; i < g; i += 4) {
    // The half puts the samples on pixel centres.
    Ref<MRNumber> offset = MRNumber::numberWithFloat(static_cast<float>(i) + 0.5f);
    Ref<JXImage> counts = reduction::applyPass(this, JXFilterKernelFromSource(kCumulative, &cumulativeSlot),
                                               {s0.get(), fractions.get(), group.get(), offset.get()}, nullptr,
                                               groupInfo.get(), true);
    if (!counts) return nullptr;
    // Clear pixels have alpha 0 and pass every threshold, so rows below or above the area must be
    // cut off before the reduction. With a height of 20 the third block has four real rows, and
    // its shares reach at most 0.5.
    Ref<JXSampler> s1 = reduction::sampler(counts->imageByCroppingToRect(counted).get(), true);
    if (!s1) return nullptr;
    if (!running) {
      running = reduction::applyPass(this, JXFilterKernelFromSource(kReduce8, &reduceSlot), {s1.get()}, domain.get(),
                                     rowsInfo.get(), true);
    } else {
      Ref<JXSampler> s2 = reduction::sampler(running.get(), false);
      // These weights keep the running result the sum of all steps so far over four times their
      // number. After the first step it is c0 / 4; at i = 4 it becomes c1 / 8 + (c0 / 4) * (4 / 8)
      // = (c0 + c1) / 8.
      const float t = static_cast<float>(i);
      Ref<JXVector> weights =
          JXVector::vectorWithX(static_cast<double>(1.0f / (4.0f + t)), static_cast<double>(t / (4.0f + t)));
      // The running result has to stay the second sampler: regionOf gives index 0 the eightfold
      // rows and any higher index the plain destination.
      running = reduction::applyPass(this, JXFilterKernelFromSource(kReduceMerge8, &mergeSlot),
                                     {s1.get(), s2.get(), weights.get()}, domain.get(), rowsInfo.get(), true);
    }
    if (!running) return nullptr;
  }
  return filter_support::autoreleased(running);
}

DXRect JXAreaCummulativeHistogramAlpha::regionOf(int32_t samplerIndex, DXRect r, MRObject* userInfo) {
  const auto* v = dynamic_cast<const JXVector*>(userInfo);
  if (v == nullptr || samplerIndex > 0) return r;
  if (v->count() >= 2) {
    // For the row at y = 2 with s = 8 this asks for rows 14 to 26; the kernel's samples touch rows
    // 16 to 24, and the rest is margin.
    const double s = static_cast<double>(static_cast<float>(v->Y()));
    return DXRectMake(r.origin.x, r.origin.y * s - 2, r.size.width, r.size.height * s + 4);
  }
  // At least 1, so that the remainders below never divide by zero. With m = 10, a destination from
  // 13 to 27 widens to 10 to 30, because any pixel of a group depends on the group's columns.
  const int64_t m = std::max<int64_t>(1, filter_support::saturatingInt32(v->X()));
  const int64_t a = filter_support::saturatingInt32(std::floor(DXRectGetMinX(r)));
  const int64_t b = filter_support::saturatingInt32(std::ceil(DXRectGetMaxX(r)));
  const int64_t a0 = a - a % m, b0 = (b + m - 1) - (b + m - 1) % m;
  return DXRectMake(static_cast<double>(a0), r.origin.y, static_cast<double>(b0 - a0), r.size.height);
}

/*
 * Sums squared differences over the n x n window as a chain of short horizontal runs. outputImage
 * walks the rows and their runs, and hands the image made by one pass to the next as its sums.
 * doVariancePass takes the kernel for the run length, generated as text and kept for the process,
 * and sends the offset and count along as user info. The region callbacks unpack that same pair to
 * tell which part of the image a pass reads.
 */
#include "filters/processing/sample_area/jx_variance_convolution.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/sample_area/pass_support.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

// The two ROI selector strings must stay the same as those doVariancePass hands to applyPass.
MR_DEFINE_CLASS(JXVarianceConvolution, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXVarianceConvolution::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXVarianceConvolution::inputMeans>(cls, "inputMeans", "@\"JXImage\"");
  MRAddIvar<&JXVarianceConvolution::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXVarianceConvolution::outputImage>());
  cls->addMethod(MR_SELECTOR("varianceInitROI:destRect:userInfo:"),
                 MRImplementation<&JXVarianceConvolution::varianceInitROI>());
  cls->addMethod(MR_SELECTOR("varianceAddROI:destRect:userInfo:"),
                 MRImplementation<&JXVarianceConvolution::varianceAddROI>());
})

namespace {

// Shared by all instances, so a clamped radius is logged once per process and not once per filter.
std::atomic<bool> radiusLogged{false};

// varianceInit_k / varianceAdd_k: factor times the sum over i < k of
// (image(d + offset + (i, 0)) - means(d))^2 per component, the Add member
// adding the sums at d.
std::string varianceSource(bool add, int32_t k) {
  std::string text = std::string("kernel vec4 ") + (add ? "varianceAdd_" : "varianceInit_") + std::to_string(k) +
                     "(sampler image, sampler means";
  if (add) text += ", sampler sums";
  // d already holds the offset, so sample i only moves on in x. The means are read at the
  // destination itself, without the offset.
  text += ", vec2 offset, float factor) {\n  vec2 d = destCoord() + offset;\n";
  text += "  vec4 m = sample(means, samplerCoord(means));\n  vec4 s = vec4(0.0);\n  vec4 v;\n";
  // The loop is unrolled into the text: k = 3 gives reads at d, d + (1, 0) and d + (2, 0).
  for (int32_t i = 0; i < k; i++)
    text += "  v = sample(image, samplerTransform(image, d + vec2(" + std::to_string(i) +
            ".0, 0.0))) - m;\n  s += v * v;\n";
  // The sums were multiplied by factor in the passes that made them, so factor applies to the new
  // part alone.
  text += add ? "  return sample(sums, samplerCoord(sums)) + factor * s;\n}\n" : "  return factor * s;\n}\n";
  return text;
}

JXKernel* varianceKernel(bool add, int32_t k) {
  static std::atomic<JXKernel*> slots[2][10] = {};
  // Checked before slots is indexed: a row has entries 0 to 9, of which 0 stays empty because k
  // itself is the index.
  if (k < 1 || k > 9) return nullptr;
  std::atomic<JXKernel*>* slot = &slots[add ? 1 : 0][k];
  // A filled slot is returned before any text is built, so the string work is left to calls that
  // find the slot empty.
  if (JXKernel* kernel = slot->load(std::memory_order_acquire)) return kernel;
  const std::string source = varianceSource(add, k);
  return JXFilterKernelFromSource(source.c_str(), slot);
}

// The pass description: (offset, count).
bool describe(MRObject* userInfo, const JXVector** offset, const MRNumber** count) {
  // A null or differently typed userInfo casts to null and is refused here. The entry order must
  // match the parts array in doVariancePass.
  const auto* d = dynamic_cast<const MRArray*>(userInfo);
  if (!d || d->count() < 2) return false;
  *offset = dynamic_cast<const JXVector*>(d->objectAtIndex(0));
  *count = dynamic_cast<const MRNumber*>(d->objectAtIndex(1));
  return *offset && *count;
}

}  // namespace

Ref<MRDictionary> JXVarianceConvolution::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 10},
                                                                                            {kJXAttributeMin, 1},
                                                                                            {kJXAttributeSliderMin, 1},
                                                                                            {kJXAttributeSliderMax, 100}})
                                    .get()}});
}

DXRect JXVarianceConvolution::enlargedBounds(DXRect r, const JXVector* offset, const MRNumber* count) {
  const double c = static_cast<double>(filter_support::floatOf(count));
  // Example: a destination 10 wide at x = 0 with offset -5 and count 9 gives x from -5 to 14. The
  // last pixel, 9, reads up to 9 - 5 + 8 = 12, which lies inside.
  return DXRectMake(r.origin.x + offset->X(), r.origin.y + offset->Y(), r.size.width + c, r.size.height + 1);
}

DXRect JXVarianceConvolution::passDomain(DXRect r, const JXVector* offset, int32_t count) {
  const double c = count;
  // Example: an extent from x = 0 to 100 with offset -5 and count 9 gives -3 to 105. The
  // destination at -3 reads pixels -8 to 0 and so just meets the image.
  return DXRectMake(r.origin.x - offset->X() - (c - 1), r.origin.y - offset->Y(), r.size.width + (c - 1),
                    r.size.height);
}

MRObject* JXVarianceConvolution::outputImage() {
  // A NaN or infinite input gives the input image back unchanged, before the radius reaches the
  // rounding below.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float radius =
      sample_area::clampRadius(filter_support::floatOf(inputRadius.get()), kRadiusLimit, "JXVarianceConvolution",
                               &radiusLogged);
  // A radius of 10 gives n = 10 and start = -5, so the window covers -5 to 4. Each row takes a run
  // of 9 and a run of 1, which makes 20 passes.
  const int32_t n = filter_support::saturatingInt32(std::floor(static_cast<double>(radius) + 0.5));
  if (n < 1 || !inputImage || !inputMeans) return nullptr;
  // The clamp keeps n at 290 or less, so n * n is at most 84,100 and fits an int32_t. Dividing
  // here lets each pass add its share of the mean, with no final scaling pass.
  Ref<MRNumber> factor = MRNumber::numberWithFloat(1.0f / static_cast<float>(n * n));
  Ref<JXSampler> image = sample_area::samplerWithMode(inputImage.get(), kJXSamplerFilterNearest);
  Ref<JXSampler> means = sample_area::samplerWithMode(inputMeans.get(), kJXSamplerFilterNearest);
  const int32_t start = -(n / 2);
  Ref<JXImage> result;
  bool first = true;
  for (int32_t j = 0; j < n; j++) {
    const int32_t y = start + j;
    for (int32_t done = 0, x = start; done < n; done += 9, x += 9) {
      Ref<JXSampler> sums = first ? nullptr : sample_area::samplerWithMode(result.get(), kJXSamplerFilterNearest);
      // A failed pass must end the chain here. Null sums would make doVariancePass choose the Init
      // kernel and start again from zero, dropping the rows summed so far.
      if (!first && !sums) return nullptr;
      first = false;
      Ref<JXVector> offset = JXVector::vectorWithX(x, y);
      result = doVariancePass(image.get(), means.get(), sums.get(), offset.get(), std::min(n - done, 9), factor.get());
    }
  }
  return filter_support::autoreleased(result);
}

// Every pass keeps its running sum in 32-bit float: variances are small
// and would lose their digits at the source's 8-bit depth. The domain is
// where the pass reads the image (as the morphology passes take theirs):
// the image's extent shifted by the offset itself would cut, for a row
// below the centre, the destinations that read the image's last rows. It
// is united with the means' domain: a pixel read outside the image counts
// as 0 against a mean that is not.
Ref<JXImage> JXVarianceConvolution::doVariancePass(JXSampler* image, JXSampler* means, JXSampler* sums,
                                                   JXVector* offset, int32_t count, MRNumber* factor) {
  if (!image || !means || !offset || !factor || count < 1 || count > 9) return nullptr;
  Ref<MRNumber> countNumber = MRNumber::numberWithInt(count);
  MRObject* parts[2] = {offset, countNumber.get()};
  Ref<MRArray> description = MRArray::arrayWithObjects(parts, 2);
  Ref<JXFilterShape> domain =
      JXFilterShape::shapeWithRect(DXRectIntegral(passDomain(image->definition()->extent(), offset, count)))
          ->unionWith(means->definition().get());
  // The order follows the kernel's parameter list: image, means, sums if present, offset, factor.
  // It also fixes the sampler indices the region callbacks get, with the image at 0.
  std::vector<MRObject*> arguments{image, means};
  if (sums) {
    // Keeps the destinations reached by earlier passes, whose sums would otherwise be cut off
    // where this run does not reach.
    domain = domain->unionWith(sums->definition().get());
    arguments.push_back(sums);
  }
  arguments.push_back(offset);
  arguments.push_back(factor);
  // Kernel and region selector both depend on whether sums is given and have to change together.
  return sample_area::applyPass(this, varianceKernel(sums != nullptr, count), arguments, domain.get(),
                                description.get(),
                                sums ? MR_SELECTOR("varianceAddROI:destRect:userInfo:")
                                     : MR_SELECTOR("varianceInitROI:destRect:userInfo:"),
                                sample_area::Sums::kFloat);
}

DXRect JXVarianceConvolution::varianceInitROI(int32_t, DXRect destRect, MRObject* userInfo) {
  const JXVector* offset = nullptr;
  const MRNumber* count = nullptr;
  // A description that cannot be read leaves the rectangle as it is.
  return describe(userInfo, &offset, &count) ? enlargedBounds(destRect, offset, count) : destRect;
}

DXRect JXVarianceConvolution::varianceAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo) {
  // The Add kernel reads only the image away from the destination. The means (index 1) and the
  // sums (index 2) are read at the pixel itself, so their region is destRect.
  return samplerIndex == 0 ? varianceInitROI(samplerIndex, destRect, userInfo) : destRect;
}

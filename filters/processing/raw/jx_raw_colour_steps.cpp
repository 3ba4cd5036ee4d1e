/*
 * Provides two steps of RAW development. The temperature step folds exposure gain, adaptation of
 * the scene white to D50 and conversion from XYZ to linear Adobe RGB into one 3×3 matrix, runs it
 * through JXColorMatrix and passes the result to the tagging step, which keeps the values and
 * attaches a colour space. Both inner filters are looked up by name and driven by key, so the key
 * strings must match their registered inputs.
 */
#include "filters/processing/raw/jx_raw_colour_steps.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/raw/linear_adobe_rgb.h"
#include "filters/processing/raw/raw_color_math.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXTagWithColorSpace, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXTagWithColorSpace::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXTagWithColorSpace::inputColorSpace>(cls, "inputColorSpace", "@");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXTagWithColorSpace::outputImage>());
})

MR_DEFINE_CLASS(JXRAWTemperatureAdjust, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXRAWTemperatureAdjust::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXRAWTemperatureAdjust::inputWhitePoint>(cls, "inputWhitePoint", "@\"JXVector\"");
  MRAddIvar<&JXRAWTemperatureAdjust::inputEV>(cls, "inputEV", "@\"MRNumber\"");
  MRAddIvar<&JXRAWTemperatureAdjust::inputVersion>(cls, "inputVersion", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXRAWTemperatureAdjust::outputImage>());
})

namespace {

const char kNoOp[] =
    "kernel vec4 no_op(sampler src) {\n"
    "  return sample(src, samplerCoord(src));\n"
    "}\n";

std::atomic<JXKernel*> noOpSlot{nullptr};

// The Adobe RGB (1998) primaries (0.64, 0.33), (0.21, 0.71), (0.15, 0.06)
// as XYZ columns R, G, B, scaled to add up to the white of (0.3457, 0.3585).
const double kPrimaries[9] = {0.6454356673222634,   0.18103383128234438, 0.13782617782495984,
                              0.3328027659630421,   0.6120667629069738,  0.055130471129983934,
                              0.030254796905731074, 0.06896526905994076, 0.7258845365447885};
// Each entry is the sum of a row of kPrimaries, for example 0.64544 + 0.18103 + 0.13783 = 0.96430,
// so the two constants must change together.
const double kPrimariesWhite[3] = {0.9642956764295677, 1.0, 0.8251046025104602};

// The image is handed out autoreleased because the Ref that holds it here ends with the function.
// A missing filter, or an output that is no JXImage, gives null.
MRObject* outputOf(JXFilter* filter) {
  if (!filter) return nullptr;
  Ref<MRObject> out = filter->valueForKey(S("outputImage").get());
  return filter_support::autoreleased(Ref<JXImage>(dynamic_cast<JXImage*>(out.get())));
}

}  // namespace

MRObject* JXTagWithColorSpace::outputImage() {
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXFilterShape> d = s ? s->definition() : nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kNoOp, &noOpSlot);
  // The kernel only copies pixels; the colour space option is what this pass is for.
  Ref<JXImage> out = apply(kernel, {s.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(d.get()),
                                    S(kJXApplyOptionColorSpace).get(), inputColorSpace.get(), nullptr});
  return filter_support::autoreleased(out);
}

MRObject* JXRAWTemperatureAdjust::outputImage() {
  using namespace raw_color_math;
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // The returned records are not used: the calls make sure both classes are registered before they
  // are looked up by name.
  JXColorMatrix::classRecord();
  JXTagWithColorSpace::classRecord();
  Ref<JXFilter> cm = JXFilter::filterWithName(S("JXColorMatrix").get());

  const double e = std::pow(2.0, inputEV ? inputEV->doubleValue() : 0.0);
  const int version = inputVersion ? inputVersion->intValue() : 9999;
  // An EV of 1 with no version gives 2 × 2.55, about 5.1; an EV of -1 with version 0 gives 0.5 × 2
  // = 1.
  const double gain = version == 0 ? 2.0 : static_cast<double>(2.55f);
  double K[9] = {e * gain, 0, 0, 0, e * gain, 0, 0, 0, e * gain};

  // The scene white: x / y in single precision, the Z term in double. A
  // missing white point gives no white, which adapts nothing.
  const float x = inputWhitePoint ? static_cast<float>(inputWhitePoint->X()) : 0.0f;
  const float y = inputWhitePoint ? static_cast<float>(inputWhitePoint->Y()) : 0.0f;
  // The white is scaled to Y = 1: x = 0.3457 and y = 0.3585 give about (0.9643, 1, 0.8251).
  const double W[3] = {static_cast<double>(x / y), 1.0,
                       ((1.0 - static_cast<double>(x)) - static_cast<double>(y)) / static_cast<double>(y)};
  double A[9];
  GetAdaptationMatrix(W, kD50, A);
  // K is operand and result at once, as Q is in the inversion below, so these helpers have to keep
  // working in place.
  MatrixMatrix(K, A, K);

  // The primaries adapted to D50, inverted: XYZ to linear RGB. A singular
  // matrix is used as it is.
  double B[9], Q[9];
  GetAdaptationMatrix(kPrimariesWhite, kD50, B);
  for (int j = 0; j < 3; ++j) {
    const double column[3] = {kPrimaries[j], kPrimaries[3 + j], kPrimaries[6 + j]};
    double adapted[3];
    VectorMatrix(column, B, adapted);
    // Each adapted primary becomes a column, so Q takes linear RGB to XYZ until it is inverted.
    for (int i = 0; i < 3; ++i) Q[3 * i + j] = adapted[i];
  }
  InvertMatrix(Q, Q);
  double M[9];
  MatrixMatrix(K, Q, M);

  if (!cm) return nullptr;
  // Each row of M makes one output channel. The fourth component 0 keeps alpha out of the colours,
  // and the A vector (0, 0, 0, 1) passes alpha through.
  cm->setValue_forKey(JXVector::vectorWithX(M[0], M[1], M[2], 0).get(), S("inputRVector").get());
  cm->setValue_forKey(JXVector::vectorWithX(M[3], M[4], M[5], 0).get(), S("inputGVector").get());
  cm->setValue_forKey(JXVector::vectorWithX(M[6], M[7], M[8], 0).get(), S("inputBVector").get());
  cm->setValue_forKey(JXVector::vectorWithX(0, 0, 0, 1).get(), S("inputAVector").get());
  cm->setValue_forKey(JXVector::vectorWithX(0, 0, 0, 0).get(), S("inputBiasVector").get());
  cm->setValue_forKey(inputImage.get(), S("inputImage").get());
  MRObject* matrixed = outputOf(cm.get());

  Ref<JXFilter> tag = JXFilter::filterWithName(S("JXTagWithColorSpace").get());
  if (!tag) return nullptr;
  tag->setValue_forKey(matrixed, S("inputImage").get());
  // The matrix has just converted the values to linear Adobe RGB, so the tag must name that same
  // space.
  tag->setValue_forKey(CreateLinearAdobeRGB(), S("inputColorSpace").get());
  return outputOf(tag.get());
}

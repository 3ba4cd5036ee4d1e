/*
 * Turns the input angle into nine matrix coefficients and hands them, one vector per output
 * channel, to a single colour matrix pass, unless an early return gives the input back
 * unprocessed.
 */
#include "filters/processing/jx_hue_adjust.h"

#include <cmath>

#include "filters/filter_support.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXHueAdjust, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXHueAdjust::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXHueAdjust::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXHueAdjust::outputImage>());
})

// A rotation about the grey axis of the luminance weights (0.2125, 0.7154,
// 0.0721), through the engine's matrix kernel without bias.
MRObject* JXHueAdjust::outputImage() {
  // Tested before the trigonometry, since a NaN or infinite angle would spread into all nine
  // coefficients.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float a = filter_support::floatOf(inputAngle.get());
  if (filter_support::withinTolerance(a)) return filter_support::autoreleased(inputImage);
  // The float overloads run here, so sine and cosine have single precision; only the sums below
  // are in double.
  const double c = static_cast<double>(std::cos(a)), s = static_cast<double>(std::sin(a));
  // The weights of source red, green and blue in the new red: angle 0 gives (1, 0, 0), and π gives
  // about (−0.575, 1.431, 0.144), which still sums to 1.
  Ref<JXVector> red = JXVector::vectorWithX(0.2125 + 0.7875 * c - 0.2125 * s, 0.7154 - 0.7154 * c - 0.7154 * s,
                                            0.0721 - 0.0721 * c + 0.9279 * s, 0);
  Ref<JXVector> green = JXVector::vectorWithX(0.2125 - 0.2125 * c + 0.1404 * s, 0.7154 + 0.2846 * c + 0.1404 * s,
                                              0.0721 - 0.0721 * c - 0.2846 * s, 0);
  Ref<JXVector> blue = JXVector::vectorWithX(0.2125 - 0.2125 * c - 0.7875 * s, 0.7154 - 0.7154 * c + 0.7154 * s,
                                             0.0721 + 0.9279 * c + 0.0721 * s, 0);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // The matrix moves no pixel, so the output keeps the source's definition.
  Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
  Ref<JXImage> out = apply(JXKernel::colorMatrixBiasKernel(),
                           {sampler.get(), red.get(), green.get(), blue.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(definition.get()), nullptr});
  return filter_support::autoreleased(out);
}

/*
 * Turns a blur radius into a chain of kernel passes whose sample spacing doubles from level to
 * level. Each of the three drivers limits the radius, gets the pass count and a blend fraction
 * from radius_to_npasses, runs the passes with each reading the result of the one before, and
 * mixes the last two results by the fraction. The variable forms also fold each finished level
 * into an accumulation through the caller's accumulate, with bands from bandOfLevel. That function
 * and radius_to_npasses walk the same series of bounds and must stay in step, or bands and passes
 * would no longer match.
 */
#include "filters/processing/blur/progressive_blur.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_vector.h"
#include "image/engine/params.h"
#include "platform/razador/value.h"

using filter_support::S;
using filter_support::saturatingInt32;

namespace {

// first·t + second·(1 − t).
const char kLerp[] =
    "kernel vec4 lerp(sampler a, sampler b, float t) {\n"
    "  return sample(a, samplerCoord(a)) * t + sample(b, samplerCoord(b)) * (1.0 - t);\n"
    "}\n";

const char kId[] =
    "kernel vec4 id(sampler src) {\n"
    "  return sample(src, samplerCoord(src));\n"
    "}\n";

// The binomial 1-4-6-4-1 over the destination and the points one and two
// steps away along d: its variance is exactly |d|² square pixels.
const char kBlur1[] =
    "kernel vec4 blur1(sampler src, vec2 d) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 s = 6.0 * sample(src, samplerTransform(src, p));\n"
    "  s += 4.0 * (sample(src, samplerTransform(src, p + d)) + sample(src, samplerTransform(src, p - d)));\n"
    "  s += sample(src, samplerTransform(src, p + 2.0 * d)) + sample(src, samplerTransform(src, p - 2.0 * d));\n"
    "  return s * 0.0625;\n"
    "}\n";

std::atomic<JXKernel*> lerpSlot{nullptr}, idSlot{nullptr}, blur1Slot{nullptr};

// A null image gives a null sampler, which is how the drivers notice that the pass before failed.
// Each intermediate image gets a new sampler, so the caller's wrap mode has to be handed on here.
Ref<JXSampler> samplerOver(JXImage* image, const char* filterMode, MRString* wrapMode) {
  if (image == nullptr) return Ref<JXSampler>();
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
  if (filterMode != nullptr) options->setObject(S(filterMode).get(), S(kJXSamplerFilterMode).get());
  if (wrapMode != nullptr) options->setObject(wrapMode, S(kJXSamplerWrapMode).get());
  return JXSampler::samplerWithImage(image, options.get());
}

// The identity kernel over the sampler, with its definition when asked.
Ref<JXImage> identity(JXFilter* filter, JXSampler* s, bool withDefinition) {
  JXKernel* kernel = JXFilterKernelFromSource(kId, &idSlot);
  if (!withDefinition) return filter->apply(kernel, {s, nullptr});
  Ref<JXFilterShape> definition = s->definition();
  return filter->apply(kernel, {s, S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(definition.get()),
                                nullptr});
}

// The level walk both band functions share: fills the outputs for level L
// only.
void bandOfLevel(int32_t L, float* minRadius, float* factor, float radius) {
  // Works on squared radii: level n ends at 1/12 + 1 + 4 + … + 4^n. For radius 3, v is 9 and the
  // bounds 1.083, 5.083 and 21.083 give three levels, with bands 0 to 1.041, 1.041 to 2.255 and
  // 2.255 to 3. A level the walk doesn't reach leaves the outputs untouched, so the callers set
  // them to 0 first.
  const float v = radius * radius;
  int32_t n = 0;
  float lower = 1.0f / 12.0f, upper = 13.0f / 12.0f, step = 1.0f;
  while (v > upper) {
    if (n == L) {
      if (L == 0) {
        *minRadius = 0;
        *factor = static_cast<float>(1.0 / std::sqrt(static_cast<double>(upper)));
      } else {
        *minRadius = std::sqrt(lower);
        *factor = static_cast<float>(1.0 / (std::sqrt(static_cast<double>(upper)) -
                                            std::sqrt(static_cast<double>(lower))));
      }
    }
    n += 1;
    step *= 4;
    lower = upper;
    upper += step;
  }
  // The walk stopped at this level, so its band ends at the radius itself and not at the level's
  // full bound. For radius 3 level 2 gets the factor 1 / (3 - 2.255) ≈ 1.34.
  if (n == L) {
    *minRadius = std::sqrt(lower);
    *factor = static_cast<float>(1.0 / (static_cast<double>(radius) - std::sqrt(static_cast<double>(lower))));
  }
}

// The sampler the accumulation reads: over the accumulation so far, or the
// input sampler before the first one.
Ref<JXSampler> accumulationSampler(const Ref<JXImage>& accumulated, JXSampler* input) {
  if (accumulated) return JXSampler::samplerWithImage(accumulated.get());
  return Ref<JXSampler>(input);
}

// The end of a variable blur: the last two levels mixed by the fraction t
// (the input standing for the level before the first), then accumulated
// at the last level's minimum radius and factor.
Ref<JXImage> lerpAndAccumulate(JXFilter* filter, ProgressiveBlurPasses* passes, JXSampler* sampler,
                               const Ref<JXImage>& accumulated, const Ref<JXImage>& previous,
                               const Ref<JXImage>& current, float t, float m, float f) {
  Ref<JXImage> final;
  if (previous || current) {
    // With a single pass there is no previous result, and the mix is between the unblurred input
    // and pass 0.
    MRObject* before = previous ? static_cast<MRObject*>(previous.get()) : static_cast<MRObject*>(sampler);
    final = JXBlurLerp(filter, current.get(), before, nullptr, t);
  }
  Ref<JXSampler> a = accumulationSampler(accumulated, sampler);
  Ref<JXSampler> last = final ? JXSampler::samplerWithImage(final.get()) : Ref<JXSampler>();
  if (!a || !last) return Ref<JXImage>();
  return passes->accumulate(a.get(), last.get(), m, f);
}

}  // namespace

namespace progressive_blur {

// Infinity gives 0 and so no blur, not the largest one. Negative values pass through; the drivers
// catch them with their test for a radius above 0.
float plannedRadius(float radius) {
  if (!std::isfinite(radius)) return 0;
  return radius > kMaxRadius ? kMaxRadius : radius;
}

}  // namespace progressive_blur

// For radius 3 the walk stops at n = 2 with t = (9 - 5.083) / 16 ≈ 0.245, which means three passes
// at one per level or six at two. With one symmetric pass per level, the variances 21 and 5 of the
// last two results then mix to 9 - 1/12. The fraction lies above 0 and at most at 1 for a positive
// planned radius.
int32_t radius_to_npasses(int32_t passesPerLevel, int32_t* passes, float* fraction, float radius) {
  const float v = radius * radius;
  int32_t n = 0;
  float lower = 1.0f / 12.0f, upper = 13.0f / 12.0f, step = 1.0f;
  // The bounds stay finite for any planned radius; the test on the bound
  // keeps an infinite or NaN v from walking forever.
  while (v > upper && std::isfinite(upper)) {
    n += 1;
    step *= 4;
    lower = upper;
    upper += step;
  }
  if (n == 0) {
    *passes = passesPerLevel;
    *fraction = v / upper;
  } else {
    *passes = (n + 1) * passesPerLevel;
    *fraction = (v - lower) / (upper - lower);
  }
  return n;
}

Ref<JXImage> JXBlurLerp(JXFilter* filter, MRObject* first, MRObject* second, JXFilterShape* definition, float t) {
  Ref<JXSampler> a(dynamic_cast<JXSampler*>(first));
  Ref<JXSampler> b(dynamic_cast<JXSampler*>(second));
  // The shortcut needs an image to return. When second is a sampler, as after a single pass, the
  // kernel runs however small t is.
  if (!b && std::fabs(t) < 0.01f) return Ref<JXImage>(dynamic_cast<JXImage*>(second));
  if (!a) {
    if (static_cast<double>(std::fabs(t - 1.0f)) < 0.01) return Ref<JXImage>(dynamic_cast<JXImage*>(first));
    a = JXSampler::samplerWithImage(dynamic_cast<JXImage*>(first));
  }
  if (!b) b = JXSampler::samplerWithImage(dynamic_cast<JXImage*>(second));
  if (!a || !b) return Ref<JXImage>();
  Ref<JXFilterShape> d(definition);
  if (!d) {
    // The later pass usually reaches further than the earlier one, so the mix must be defined
    // wherever either of them is.
    Ref<JXFilterShape> da = a->definition(), db = b->definition();
    d = da && db ? da->unionWith(db.get()) : Ref<JXFilterShape>();
  }
  Ref<JXVector> tv = JXVector::vectorWithX(t);
  return filter->apply(JXFilterKernelFromSource(kLerp, &lerpSlot),
                       {a.get(), b.get(), tv.get(), S(kJXApplyOptionDefinition).get(),
                        static_cast<MRObject*>(d.get()), nullptr});
}

Ref<JXImage> JXBlurLinear(JXFilter* filter, ProgressiveBlurPasses* passes, JXSampler* sampler, bool nearest,
                          float radius) {
  if (filter == nullptr || passes == nullptr || sampler == nullptr) return Ref<JXImage>();
  Ref<MRString> wrap = sampler->wrapMode();
  radius = progressive_blur::plannedRadius(radius);
  if (!(radius > 0)) return identity(filter, sampler, true);
  int32_t count = 0;
  float t = 0;
  radius_to_npasses(1, &count, &t, radius);
  Ref<JXImage> current, previous;
  for (int32_t i = 0; i < count; i++) {
    Ref<JXImage> result;
    if (i == 0) {
      result = passes->blurPass(sampler, 0);
    } else {
      Ref<JXSampler> s =
          samplerOver(current.get(), nearest ? kJXSamplerFilterNearest : kJXSamplerFilterLinear, wrap.get());
      // A failed pass leaves current null, and the passes after it are skipped in turn. If it
      // wasn't the last one, both results are null at the end and so is the blur.
      result = s ? passes->blurPass(s.get(), i) : Ref<JXImage>();
    }
    // Shifted in this order so that after the loop the two hold the results of passes count - 2
    // and count - 1, the pair to be mixed.
    previous = current;
    current = result;
  }
  if (!previous && !current) return Ref<JXImage>();
  MRObject* before = previous ? static_cast<MRObject*>(previous.get()) : static_cast<MRObject*>(sampler);
  return JXBlurLerp(filter, current.get(), before, nullptr, t);
}

void calc_variable_linear_blur_pass_info(int32_t pass, float* minRadius, float* factor, float radius) {
  bandOfLevel(pass - 1, minRadius, factor, radius);
}

void calc_variable_blur_pass_info(int32_t pass, float* minRadius, float* factor, float radius) {
  // Passes 2 and 3 make up level 1, so before pass 4 the finished level is (4 >> 1) - 1 = 1.
  // Called with the full pass count it gives the last level.
  bandOfLevel((pass >> 1) - 1, minRadius, factor, radius);
}

Ref<JXImage> JXBlurVariableLinear(JXFilter* filter, ProgressiveBlurPasses* passes, JXSampler* sampler, float radius) {
  if (filter == nullptr || passes == nullptr || sampler == nullptr) return Ref<JXImage>();
  Ref<MRString> wrap = sampler->wrapMode();
  radius = progressive_blur::plannedRadius(radius);
  if (!(radius > 0)) return identity(filter, sampler, false);
  int32_t count = 0;
  float t = 0;
  radius_to_npasses(1, &count, &t, radius);
  Ref<JXImage> accumulated, current, previous;
  for (int32_t i = 0; i < count; i++) {
    Ref<JXImage> result;
    if (i == 0) {
      result = passes->blurPass(sampler, 0);
    } else {
      Ref<JXSampler> s = samplerOver(current.get(), nullptr, wrap.get());
      float m = 0, f = 0;
      calc_variable_linear_blur_pass_info(i, &m, &f, radius);
      Ref<JXSampler> a = accumulationSampler(accumulated, sampler);
      // Folds in the result of pass i - 1, level i - 1, before pass i blurs it further. The last
      // level is left to lerpAndAccumulate, since it must first be mixed down by t.
      accumulated = s ? passes->accumulate(a.get(), s.get(), m, f) : Ref<JXImage>();
      result = s ? passes->blurPass(s.get(), i) : Ref<JXImage>();
    }
    previous = current;
    current = result;
  }
  float m = 0, f = 0;
  calc_variable_linear_blur_pass_info(count, &m, &f, radius);
  return lerpAndAccumulate(filter, passes, sampler, accumulated, previous, current, t, m, f);
}

Ref<JXImage> JXBlurVariable(JXFilter* filter, ProgressiveBlurPasses* passes, JXSampler* sampler, float radius) {
  if (filter == nullptr || passes == nullptr || sampler == nullptr) return Ref<JXImage>();
  Ref<MRString> wrap = sampler->wrapMode();
  radius = progressive_blur::plannedRadius(radius);
  if (!(radius > 0)) return identity(filter, sampler, true);
  int32_t count = 0;
  float t = 0;
  radius_to_npasses(2, &count, &t, radius);
  JXKernel* kernel = JXFilterKernelFromSource(kBlur1, &blur1Slot);
  // The passes below call the kernel directly and not through the filter's apply, so a null one
  // has to stop here.
  if (kernel == nullptr) return Ref<JXImage>();
  // The engine keeps the callback without a reference: one value for the
  // process.
  static MRValue* const region = MRValue::valueWithPointer(reinterpret_cast<const void*>(&blur1ROI)).leak();
  Ref<MRString> definitionKey = S(kJXApplyOptionDefinition), userInfoKey = S(kJXApplyOptionUserInfo),
                regionKey = S("roi_callback");
  Ref<JXImage> accumulated, current, previous;
  for (int32_t i = 0; i < count; i++) {
    Ref<JXSampler> p(sampler);
    if (i > 0) {
      p = samplerOver(current.get(), nullptr, wrap.get());
      // Only at an even pass has the level before had both its vertical and its horizontal pass; a
      // fold at an odd one would take in an image blurred further one way than the other.
      if (p && i % 2 == 0) {
        float m = 0, f = 0;
        calc_variable_blur_pass_info(i, &m, &f, radius);
        Ref<JXSampler> a = accumulationSampler(accumulated, sampler);
        accumulated = passes->accumulate(a.get(), p.get(), m, f);
      }
    }
    Ref<JXImage> result;
    if (p) {
      // Both passes of a level share one spacing: 1 for passes 0 and 1, 2 for passes 2 and 3, 4
      // for passes 4 and 5.
      const float step = std::ldexp(1.0f, i >> 1);
      Ref<JXVector> direction = i % 2 == 0 ? JXVector::vectorWithX(0, step) : JXVector::vectorWithX(step, 0);
      // The kernel reads up to two steps away, so the result spreads that far past its source. A
      // negative inset grows the shape: by 4 at step 2.
      const int32_t grow = saturatingInt32(-2.0 * static_cast<double>(step));
      Ref<JXFilterShape> d = p->definition();
      if (d) d = d->insetByX(grow, grow);
      MRObject* arguments[] = {p.get(), direction.get()};
      fe_params_struct options;
      fe_params_init(&options);
      fe_params_add(&options, definitionKey.get(), d.get());
      // The direction goes in twice, as the kernel's argument d and as the user info from which
      // blur1ROI works out the reach; the two must agree.
      fe_params_add(&options, userInfoKey.get(), direction.get());
      fe_params_add(&options, regionKey.get(), region);
      result = kernel->apply_to_params(filter, arguments, &options);
      fe_params_free(&options);
    }
    previous = current;
    current = result;
  }
  float m = 0, f = 0;
  calc_variable_blur_pass_info(count, &m, &f, radius);
  return lerpAndAccumulate(filter, passes, sampler, accumulated, previous, current, t, m, f);
}

// Direction (0, 2) turns a destination with y 10 and height 50 into y 6 and height 58, and leaves
// x alone. The components must not be negative, or the region would shrink; JXBlurVariable passes
// 0 and a power of two. Without a vector the region is the destination.
void blur1ROI(DXRect* result, MRObject*, void*, uint32_t, const void* userInfo, const DXRect* destRect) {
  const auto* v = dynamic_cast<const JXVector*>(static_cast<const MRObject*>(userInfo));
  const double X = v ? static_cast<float>(v->X()) : 0, Y = v ? static_cast<float>(v->Y()) : 0;
  *result = DXRectMake(destRect->origin.x - 2 * X, destRect->origin.y - 2 * Y, destRect->size.width + 4 * X,
                       destRect->size.height + 4 * Y);
}

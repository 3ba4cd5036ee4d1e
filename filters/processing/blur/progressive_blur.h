// Progressive multi-pass blurs: a blur of any radius built from a few cheap
// kernel passes. Pass k spaces its samples 2^k times as far apart as pass 0,
// so each pass of level k adds a variance of 4^k square pixels along its
// direction; the number of passes comes from the radius, and the overshoot
// of the last pass is taken back by blending the last two pass results.
//
// The calling filter supplies the pass itself (and, for the variable-radius
// forms, the per-pixel blend of a new stage) through ProgressiveBlurPasses;
// every kernel is applied through the filter, so the results carry its
// identity in the image graph. Internal to the built-in filters.
#pragma once

#include <cstdint>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"

class JXFilterShape;

// The pass protocol of the progressive blurs.
class ProgressiveBlurPasses {
 public:
  virtual ~ProgressiveBlurPasses() = default;
  // The image of one pass (from 0) over the sampler.
  virtual Ref<JXImage> blurPass(JXSampler* sampler, int32_t pass) = 0;
  // The accumulation so far with the newest stage folded in, each pixel in
  // proportion to where its own radius lies in the band that starts at
  // minRadius and is 1/factor wide. Only the variable-radius forms call it.
  virtual Ref<JXImage> accumulate(JXSampler* accumulated, JXSampler* stage, float minRadius, float factor) {
    (void)accumulated, (void)stage, (void)minRadius, (void)factor;
    return Ref<JXImage>();
  }
};

namespace progressive_blur {

// The largest radius the drivers plan for, in pixels: beyond it the pass
// spacing outgrows any image.
constexpr float kMaxRadius = 1e6f;

// The radius a driver plans for: non-finite gives 0, larger than
// kMaxRadius gives kMaxRadius.
float plannedRadius(float radius);

}  // namespace progressive_blur

// The number of levels beyond level 0 for the radius; writes the number of
// passes (passesPerLevel per level) and the fraction of the last pass.
int32_t radius_to_npasses(int32_t passesPerLevel, int32_t* passes, float* fraction, float radius);

// first·t + second·(1 − t). first and second are each a JXSampler or a
// JXImage; a null definition is the union of the two samplers'. Returns
// second itself when it is not a sampler and t ≈ 0, first itself when it is
// not a sampler and t ≈ 1.
Ref<JXImage> JXBlurLerp(JXFilter* filter, MRObject* first, MRObject* second, JXFilterShape* definition, float t);

// One pass per level; later passes read the previous pass with "nearest"
// (nearest true) or "linear" filtering and the wrap mode of the sampler.
Ref<JXImage> JXBlurLinear(JXFilter* filter, ProgressiveBlurPasses* passes, JXSampler* sampler, bool nearest,
                          float radius);
// The same with every finished level folded into an accumulation whose
// per-pixel weight the filter chooses.
Ref<JXImage> JXBlurVariableLinear(JXFilter* filter, ProgressiveBlurPasses* passes, JXSampler* sampler, float radius);
// Two blur1 passes per level (vertical, then horizontal), folded in as
// JXBlurVariableLinear does.
Ref<JXImage> JXBlurVariable(JXFilter* filter, ProgressiveBlurPasses* passes, JXSampler* sampler, float radius);

// The band of the stage before pass `pass` (one pass per level, or two).
void calc_variable_linear_blur_pass_info(int32_t pass, float* minRadius, float* factor, float radius);
void calc_variable_blur_pass_info(int32_t pass, float* minRadius, float* factor, float radius);

// The region of interest of blur1 (the engine's region callback; user info
// the pass's direction vector): the destination grown by twice the
// direction on each side.
void blur1ROI(DXRect* result, MRObject* delegate, void* selector, uint32_t index, const void* userInfo,
              const DXRect* destRect);

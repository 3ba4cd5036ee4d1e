// JXLanczosScaleTransform: the input scaled by a vertical factor
// (inputScale) and a horizontal one (inputScale × inputAspectRatio). Exact
// halvings use a Lanczos-3 filter, one axis at a time; the remaining factor
// is one Lanczos-2 resampling pass per axis.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXLanczosScaleTransform : public JXFilter {
  MR_DECLARE_CLASS(JXLanczosScaleTransform, JXFilter)

 public:
  JXLanczosScaleTransform() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputScale;
  Ref<MRNumber> inputAspectRatio;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // The source rectangle of a pass: userInfo is 2 or −2 for a halving, r or
  // −r for a resampling pass (positive horizontal, negative vertical).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);

  // The Lanczos-2 weight table as a sampler, made once for the process.
  static JXSampler* lanczosTable();
};

// The Lanczos-3 and Lanczos-2 windowed sinc weights.
double lanczos(double x);
double lanczos2(double x);

// The three linear fetches on each side of a Lanczos-3 halving: offsets O1,
// O2, O3, weights W = (A, B, C) and the point scale S.
void downsampleVectors(bool horizontal, Ref<JXVector>* o1, Ref<JXVector>* o2, Ref<JXVector>* o3, Ref<JXVector>* w,
                       Ref<JXVector>* s);

// The resampling form chosen once per process from the environment: 0 for
// the table-driven kernels, otherwise the direct ones.
int JXLanczosUpsampleForm();

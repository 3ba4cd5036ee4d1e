#include "filters/builtin_filters.h"

#include "filters/processing/jx_affine_transform.h"
#include "filters/processing/jx_color_controls.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/jx_compositing.h"
#include "filters/processing/jx_crop.h"
#include "filters/processing/jx_exposure_adjust.h"
#include "filters/processing/jx_gamma_adjust.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "filters/processing/jx_hue_adjust.h"
#include "filters/processing/jx_lanczos_scale.h"
#include "filters/processing/jx_opacity.h"
#include "filters/processing/jx_quad_transform.h"
#include "filters/processing/jx_white_point.h"
#include "filters/processing/jx_white_point_adjust.h"

int JXBuiltinFiltersDefine() {
  JXAdditionCompositing::classRecord();
  JXAffineTransform::classRecord();
  JXColorControls::classRecord();
  JXColorMatrix::classRecord();
  JXCrop::classRecord();
  JXExposureAdjust::classRecord();
  JXGammaAdjust::classRecord();
  JXGaussianBlur::classRecord();
  JXHueAdjust::classRecord();
  JXLanczosScaleTransform::classRecord();
  JXMaximumCompositing::classRecord();
  JXMinimumCompositing::classRecord();
  JXMultiplyCompositing::classRecord();
  JXOpacity::classRecord();
  JXPerspectiveTransform::classRecord();
  JXSourceAtopCompositing::classRecord();
  JXSourceInCompositing::classRecord();
  JXSourceOutCompositing::classRecord();
  JXSourceOverCompositing::classRecord();
  JXWhitePoint::classRecord();
  JXWhitePointAdjust::classRecord();
  return 21;
}

namespace {

// Class records are function-local statics of the runtime, so defining them
// while the library's static objects are made is safe.
[[maybe_unused]] const int g_builtin_filters = JXBuiltinFiltersDefine();

}  // namespace

#include "platform/dizuzi/color_transform.h"

#include <lcms2.h>
#include "platform/dizuzi/color.h"

MR_DEFINE_CLASS(DXColorTransform, MRObject)

namespace {

// Source spaces remembered per transform; older ones are dropped beyond this.
constexpr size_t kMaxSources = 8;

cmsUInt32Number pixel_format(DXColorSpaceModel model) {
  switch (model) {
    case kDXColorSpaceModelMonochrome:
      return TYPE_GRAY_DBL;
    case kDXColorSpaceModelRGB:
      return TYPE_RGB_DBL;
    case kDXColorSpaceModelCMYK:
      return TYPE_CMYK_DBL;
    case kDXColorSpaceModelLab:
      return TYPE_Lab_DBL;
    default:
      return 0;
  }
}

// lcms2 takes CMYK doubles as ink percentages.
double component_scale(DXColorSpaceModel model) {
  return model == kDXColorSpaceModelCMYK ? 100.0 : 1.0;
}

}  // namespace

DXColorTransform::~DXColorTransform() {
  for (auto &entry : transforms_) {
    if (entry.second) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(entry.second));
  }
}

void *DXColorTransform::transform_from(DXColorSpaceRef source) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto &entry : transforms_) {
    if (entry.first->isEqual(source)) return entry.second;
  }
  cmsUInt32Number in_format = pixel_format(source->model());
  cmsUInt32Number out_format = pixel_format(destination_->model());
  cmsHPROFILE in_profile = source->profile();
  cmsHPROFILE out_profile = destination_->profile();
  if (!in_format || !out_format || !in_profile || !out_profile) return nullptr;
  cmsHTRANSFORM t =
      cmsCreateTransform(in_profile, in_format, out_profile, out_format, INTENT_PERCEPTUAL,
                         cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  if (!t) return nullptr;
  if (transforms_.size() >= kMaxSources) {
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transforms_.front().second));
    transforms_.erase(transforms_.begin());
  }
  transforms_.emplace_back(Ref<DXColorSpace>(source), t);
  return t;
}

bool DXColorTransform::convert(DXColorSpaceRef source, const double *in, double *out) const {
  if (!source || !in || !out) return false;
  const size_t n_in = source->componentCount();
  const size_t n_out = destination_->componentCount();
  if (source->isEqual(destination_.get())) {
    for (size_t i = 0; i < n_out; i++) out[i] = in[i];
    return true;
  }
  cmsHTRANSFORM t = static_cast<cmsHTRANSFORM>(transform_from(source));
  if (!t) return false;
  double src[4], dst[4];
  const double si = component_scale(source->model());
  const double so = component_scale(destination_->model());
  for (size_t i = 0; i < n_in; i++) src[i] = in[i] * si;
  cmsDoTransform(t, src, dst, 1);
  for (size_t i = 0; i < n_out; i++) out[i] = dst[i] / so;
  return true;
}

Ref<DXColorTransform> DXColorTransformCreate(DXColorSpaceRef destination) {
  if (!destination) return Ref<DXColorTransform>();
  Ref<DXColorTransform> t = MRMake<DXColorTransform>();
  t->destination_ = Ref<DXColorSpace>(destination);
  return t;
}

bool DXColorTransformConvertComponents(DXColorTransformRef transform, DXColorSpaceRef source,
                                       const double *in, double *out) {
  return transform && transform->convert(source, in, out);
}

Ref<DXColor> DXColorTransformConvertColor(DXColorTransformRef transform, DXColor *color, int32_t /*intent*/) {
  if (!transform || !color || !color->colorSpace()) return Ref<DXColor>();
  DXColorSpace *destination = transform->destination();
  double out[5] = {0, 0, 0, 0, 0};
  if (destination->componentCount() > 4 || !transform->convert(color->colorSpace(), color->components(), out))
    return Ref<DXColor>();
  out[destination->componentCount()] = color->alpha();
  return DXColorCreate(destination, out);
}

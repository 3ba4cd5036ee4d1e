/*
 * Converts colour components between spaces through lcms2, with each converter object fixed to one
 * destination. A conversion looks for an lcms2 transform by source space and intent in a small
 * list, makes one if none matches, and runs it on a single colour. The list is shared by the
 * object's callers, so the lookup and any change to it happen under a lock. Whole colours take the
 * same route and get their alpha put back afterwards.
 */
#include "platform/dizuzi/color_transform.h"

#include <lcms2.h>

#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_intent.h"

MR_DEFINE_CLASS(DXColorTransform, MRObject)

namespace {

// Sources (with their intents) remembered per transform; older ones are
// dropped beyond this.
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
  for (Entry &entry : transforms_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(entry.transform));
}

void *DXColorTransform::transform_from(DXColorSpaceRef source, DXColorRenderingIntent intent) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (Entry &entry : transforms_) {
    if (entry.intent == intent && entry.source->isEqual(source)) return entry.transform;
  }
  // Without cmsFLAGS_NOCACHE lcms2 would keep the last converted pixel inside the transform and
  // update it on use, and convert runs the transform after lock_ has been released.
  void *t = dx::create_color_transform(source, pixel_format(source->model()), destination_.get(),
                                       pixel_format(destination_->model()), intent,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  if (!t) return nullptr;
  if (transforms_.size() >= kMaxSources) {
    // The front entry is the one made first. A hit doesn't move an entry, so a ninth distinct pair
    // drops the oldest by creation, not by last use.
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transforms_.front().transform));
    transforms_.erase(transforms_.begin());
  }
  transforms_.push_back(Entry{Ref<DXColorSpace>(source), intent, t});
  return t;
}

bool DXColorTransform::convert(DXColorSpaceRef source, const double *in, double *out,
                               DXColorRenderingIntent intent) const {
  if (!source || !in || !out) return false;
  const size_t n_in = source->componentCount();
  const size_t n_out = destination_->componentCount();
  // Equal spaces skip lcms2, so the values come out exactly as they went in, whatever the intent.
  if (source->isEqual(destination_.get())) {
    for (size_t i = 0; i < n_out; i++) out[i] = in[i];
    return true;
  }
  cmsHTRANSFORM t = static_cast<cmsHTRANSFORM>(transform_from(source, intent));
  if (!t) return false;
  double src[4], dst[4];
  const double si = component_scale(source->model());
  const double so = component_scale(destination_->model());
  // A CMYK component of 0.5 goes in as 50, and a result of 50 is divided back to 0.5 below.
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

Ref<DXColor> DXColorTransformConvertColor(DXColorTransformRef transform, DXColor *color, int32_t intent) {
  if (!transform || !color || !color->colorSpace()) return Ref<DXColor>();
  DXColorSpace *destination = transform->destination();
  // Room for four components and alpha. The count is tested before convert runs, since convert
  // writes one value per destination component.
  double out[5] = {0, 0, 0, 0, 0};
  if (destination->componentCount() > 4 || !transform->convert(color->colorSpace(), color->components(), out, DXColorRenderingIntent(intent)))
    return Ref<DXColor>();
  out[destination->componentCount()] = color->alpha();
  return DXColorCreate(destination, out);
}

DXColorSpaceRef DXColorTransformGetColorSpace(DXColorTransformRef transform) {
  return transform != nullptr ? transform->destination() : nullptr;
}

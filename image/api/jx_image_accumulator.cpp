// Image accumulators over the engine's accumulator node.
#include "image/api/jx_image_accumulator.h"

#include <cmath>

#include "image/api/jx_context.h"
#include "image/engine/nodes/image_accum.h"
#include "image/engine/params.h"
#include "platform/dizuzi/geometry.h"

const char* const kJXImageAccumulatorColorSpace = "color_space";
const char* const kJXImageAccumulatorAbortable = "abortable";

MR_DEFINE_CLASS(JXImageAccumulator, MRObject)

namespace {

// Pixel coordinates of the accumulated buffer are 32-bit: the extent must
// lie within them (which leaves out NaN, infinite values and the infinite
// rectangle).
bool finite_rect(DXRect r) {
  constexpr double limit = 2147483647.0;
  auto inside = [](double v) { return v >= -limit && v <= limit; };
  return inside(r.origin.x) && inside(r.origin.y) && inside(r.origin.x + r.size.width) &&
         inside(r.origin.y + r.size.height);
}

bool has_nan(DXRect r) {
  return std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) || std::isnan(r.size.height);
}

}  // namespace

JXImageAccumulator::~JXImageAccumulator() {
  if (state_ != nullptr) fe_release(state_);
}

Ref<JXImageAccumulator> JXImageAccumulator::imageAccumulatorWithExtent(DXRect extent, int32_t format,
                                                                       const MRDictionary* options) {
  // The accumulated pixels are a buffer of the extent: it must be a finite
  // area of the plane.
  if (!finite_rect(extent) || !(extent.size.width > 0) || !(extent.size.height > 0)) return Ref<JXImageAccumulator>();
  fe_params_struct list;
  fe_params_init(&list);
  fe_params_add_dict(&list, options);
  fe_image_accum_struct* accum = fe_image_accum_new(static_cast<uint32_t>(format), &list, &extent);
  fe_params_free(&list);
  if (accum == nullptr) return Ref<JXImageAccumulator>();
  Ref<JXImageAccumulator> made = MRMake<JXImageAccumulator>();
  made->state_ = accum;
  return made;
}

DXRect JXImageAccumulator::extent() const { return fe_image_accum_get_extent(state_); }
int32_t JXImageAccumulator::format() const { return static_cast<int32_t>(fe_image_accum_get_format(state_)); }

void JXImageAccumulator::setImage_dirtyRect(JXImage* image, DXRect dirtyRect) {
  if (image == nullptr || image->_feImage() == nullptr || has_nan(dirtyRect)) return;
  const DXAffineTransform identity = DXAffineTransformMake(1, 0, 0, 1, 0, 0);
  fe_image_accum_set_image(state_, image->_feImage(), &dirtyRect, &identity);
}

void JXImageAccumulator::setImage(JXImage* image) { setImage_dirtyRect(image, DXRectInfinite); }

void JXImageAccumulator::commitUpdates(JXContext* context) {
  JXContextImpl* impl = context != nullptr ? context->_impl() : nullptr;
  if (impl == nullptr) return;
  // The lock is taken even when no engine context comes back, so it is
  // given back either way.
  if (fe_context_struct* engine = impl->_lockfeContext()) fe_image_accum_sync(engine, state_);
  impl->_unlockfeContext();
}

Ref<JXImage> JXImageAccumulator::image() { return JXImage::_imageWithfeImage(fe_image_accum_get_image(state_)); }

void JXImageAccumulator::clear() { fe_image_accum_clear(state_); }

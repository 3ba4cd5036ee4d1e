/*
 * Builds tiling and shading patterns and hands out their properties. The creators check their
 * input, then fill the private fields directly as friends; afterwards the fields are only read.
 * Tiling patterns part ways in drawCell, which draws an image over the bounds or else calls the
 * stored callback with the info pointer. One process-wide list of will-deallocate callbacks serves
 * all patterns, and the destructor posts to it before giving the info back.
 */
#include "platform/dizuzi/pattern.h"

#include <cmath>

#include "platform/dizuzi/context.h"
#include "platform/dizuzi/deallocate_callbacks.h"
#include "platform/dizuzi/image.h"

MR_DEFINE_CLASS(DXPattern, MRObject)

namespace {

DXDeallocateCallbacks<DXPattern> &callbacks() {
  // Never destroyed: patterns may be released while the process exits.
  static auto *list = new DXDeallocateCallbacks<DXPattern>;
  return *list;
}

bool finite(const DXAffineTransform &m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

bool finite(const DXRect &r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

bool image_has_alpha(const DXImage *image) {
  // The low five bits hold the alpha kind; other flags, such as the byte order, are masked off.
  // Kinds not listed below count as having alpha.
  const uint32_t alpha = image->bitmapInfo() & 0x1F;
  return alpha != kDXImageAlphaNone && alpha != kDXImageAlphaNoneSkipLast && alpha != kDXImageAlphaNoneSkipFirst;
}

}  // namespace

DXPattern::~DXPattern() {
  // Posted from the destructor's body, while the fields are still intact, so a callback can still
  // read the pattern it is given.
  callbacks().post(this);
  if (callbacks_.releaseInfo) callbacks_.releaseInfo(info_);
}

void DXPattern::drawCell(DXContext *context) const {
  if (!context || type_ != kDXPatternTypeTiling) return;
  if (image_) {
    DXContextDrawImage(context, bounds_, image_.get());
  } else if (callbacks_.drawPattern) {
    callbacks_.drawPattern(info_, context);
  }
}

Ref<DXPattern> DXPatternCreate(void *info, DXRect bounds, DXAffineTransform matrix, double x_step, double y_step,
                               DXPatternTiling tiling, bool opaque, const DXPatternCallbacks *callbacks) {
  // A rejected call does not take over info: no pattern exists, so releaseInfo is not called.
  // Bounds of zero size and negative steps pass this check.
  if (!finite(bounds) || !finite(matrix) || !std::isfinite(x_step) || !std::isfinite(y_step) ||
      bounds.size.width < 0 || bounds.size.height < 0)
    return Ref<DXPattern>();
  Ref<DXPattern> p = MRMake<DXPattern>();
  p->bounds_ = bounds;
  p->matrix_ = matrix;
  // Each axis falls back by itself: bounds of 20 × 10 with steps 0 and 30 give a step of 20 × 30,
  // so columns touch and rows are 20 apart.
  p->step_ = DXSize{x_step != 0 ? x_step : bounds.size.width, y_step != 0 ? y_step : bounds.size.height};
  p->tiling_ = tiling;
  p->opaque_ = opaque;
  p->info_ = info;
  // The table is copied, so the caller's struct need not outlive this call. With a null table, the
  // cell stays empty and info is never released.
  if (callbacks) p->callbacks_ = *callbacks;
  return p;
}

Ref<DXPattern> DXPatternCreateWithImage(DXImage *image, DXAffineTransform matrix, DXPatternTiling tiling) {
  if (!image || !finite(matrix)) return Ref<DXPattern>();
  Ref<DXPattern> p = MRMake<DXPattern>();
  const double w = double(image->width()), h = double(image->height());
  p->bounds_ = DXRect{{0, 0}, {w, h}};
  p->matrix_ = matrix;
  p->step_ = DXSize{w, h};
  p->tiling_ = tiling;
  // A mask is never reported as opaque, whatever its alpha bits say.
  p->opaque_ = !image->isMask() && !image_has_alpha(image);
  p->image_ = Ref<DXImage>(image);
  return p;
}

Ref<DXPattern> DXPatternCreateShading(DXAffineTransform matrix) {
  if (!finite(matrix)) return Ref<DXPattern>();
  Ref<DXPattern> p = MRMake<DXPattern>();
  p->matrix_ = matrix;
  p->type_ = kDXPatternTypeShading;
  return p;
}

DXAffineTransform DXPatternGetMatrix(DXPatternRef p) { return p ? p->matrix() : DXAffineTransform{1, 0, 0, 1, 0, 0}; }
DXRect DXPatternGetBounds(DXPatternRef p) { return p ? p->bounds() : DXRect{{0, 0}, {0, 0}}; }
DXSize DXPatternGetStep(DXPatternRef p) { return p ? p->step() : DXSize{0, 0}; }
DXPatternTiling DXPatternGetTiling(DXPatternRef p) { return p ? p->tiling() : kDXPatternTilingNoDistortion; }
DXPatternType DXPatternGetType(DXPatternRef p) { return p ? p->patternType() : kDXPatternTypeTiling; }
DXImage *DXPatternGetImage(DXPatternRef p) { return p ? p->image() : nullptr; }
bool DXPatternIsOpaque(DXPatternRef p) { return p && p->isOpaque(); }

void DXPatternAddWillDeallocateCallback(DXPatternWillDeallocateCallback callback, void *info) {
  callbacks().add(callback, info);
}

void DXPatternRemoveWillDeallocateCallback(DXPatternWillDeallocateCallback callback, void *info) {
  callbacks().remove(callback, info);
}

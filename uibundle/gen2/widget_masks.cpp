// Masks and outline layers: the widget's shape drawn into bitmaps of their
// own and placed at their canvas in record coordinates.

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_transform.h"
#include "uibundle/bundle2.h"
#include "uibundle/gen2/bitmap_size.h"

using uibundle::gen2::bitmapSize;

namespace {

// A bitmap of the canvas's size (alpha premultiplied first, linear RGB),
// its memory the context's own; null for a canvas refused by its size.
DXContextRef canvasContext(DXRect canvas) {
  size_t w = 0, h = 0;
  if (!bitmapSize(canvas.size.width, canvas.size.height, &w, &h)) return nullptr;
  Ref<DXColorSpace> linear = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  return DXBitmapContextCreate(nullptr, w, h, 8, 0, linear.get(), kDXImageAlphaPremultipliedFirst);
}

// The context's pixels as an image at the canvas's place; the context is
// released.
Ref<JXImage> placed(DXContextRef context, DXRect canvas) {
  Ref<DXImage> picture = DXBitmapContextCreateImage(context);
  // The context is released on both outcomes, after the image has been taken from it, so a caller
  // must not touch it once placed() has returned.
  DXContextRelease(context);
  Ref<JXImage> image = picture ? JXImage::imageWithDXImage(picture.get()) : nullptr;
  return image ? JXUIBundle2::offset_by(image.get(), canvas.origin.x, canvas.origin.y) : nullptr;
}

// Reads through t unchecked; the mask method below puts the identity in place of a null transform
// before it gets here.
DXAffineTransform affineOf(const MRAffineTransform* t) {
  const MRAffineTransformStruct m = t->transformStruct();
  return DXAffineTransform{m.m11, m.m12, m.m21, m.m22, m.tX, m.tY};
}

bool isFinite(DXRect r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

}  // namespace

// Paints the widget black on white and returns null for a null record, a non-finite rectangle or a
// refused size. The canvas grows step by step before the bitmap is made: a 100 by 40 rectangle at
// (10, 20) becomes 300 by 120 at (-90, -20) with lofting, and an outset of 3 then makes it 312 by
// 132 at (-96, -26).
Ref<JXImage> JXUIBundle2::calculateResolutionData_maskUnderTransform_withOutset_needsLofting_andRadiusScaleFactor(
    const WidgetResolutionData* record, const MRAffineTransform* transform, float outset, bool lofting, float f) {
  if (!record) return nullptr;
  const DXAffineTransform m = transform ? affineOf(transform) : DXAffineTransformIdentity;
  DXRect canvas = DXRectApplyAffineTransform(widgetRectangleForResolutionData(record), m);
  if (!isFinite(canvas)) return nullptr;
  canvas = DXRectIntegral(canvas);
  if (lofting) canvas = DXRectInset(canvas, -canvas.size.width, -canvas.size.height);
  // The stroke below is 2 * outset wide and centred on the outline, so without a scaling transform
  // it reaches outset beyond the shape and leaves as much white around it.
  if (outset > 0) canvas = DXRectInset(canvas, -2.0 * outset, -2.0 * outset);
  // These three shapes swell past their rectangle when the radius is scaled: radius 10 at factor
  // 1.5 needs 5 more on each side. Types 5 and 6 scale their radius too, but pull the corner
  // centres inwards with it.
  if (f > 1) {
    float radius = 0;
    if (record->WidgetType == 0) radius = record->RoundRadius;
    if (record->WidgetType == 1) radius = record->LozengeRadius;
    if (record->WidgetType == 2) radius = record->RoundRectangleRadius;
    const double growth = static_cast<double>(radius * (f - 1));
    canvas = DXRectInset(canvas, -growth, -growth);
  }
  // Tested again because outset and f can themselves be infinite.
  if (!isFinite(canvas)) return nullptr;
  canvas = DXRectIntegral(canvas);
  DXContextRef context = canvasContext(canvas);
  if (!context) return nullptr;
  DXContextSetRGBFillColor(context, 1, 1, 1, 1);
  DXContextFillRect(context, DXRect{{0, 0}, {canvas.size.width, canvas.size.height}});
  DXContextSetRGBFillColor(context, 0, 0, 0, 1);
  DXContextSetRGBStrokeColor(context, 0, 0, 0, 1);
  if (outset > 0) DXContextSetLineWidth(context, 2.0 * outset);
  // The shift is set before the transform, so a record point goes through m first and is then
  // moved by the canvas origin, matching how the canvas was computed.
  DXContextTranslateCTM(context, -canvas.origin.x, -canvas.origin.y);
  if (transform) DXContextConcatCTM(context, m);
  drawResolutionData_outlineToContext_withFill_andRadiusScaleFactor(record, context,
                                                                    outset > 0 ? kDXPathFillStroke : kDXPathFill, f);
  return placed(context, canvas);
}

Ref<JXImage> JXUIBundle2::calculateOutlineLayer_forResolutionData(int32_t group, const WidgetResolutionData* record) {
  if (!record || group < 0 || group > 3) return nullptr;
  const WidgetOutline& o = record->outline[group];
  const double t = o.Thickness;
  DXRect canvas = widgetRectangleForResolutionData(record);
  if (!isFinite(canvas) || !std::isfinite(t)) return nullptr;
  canvas = DXRectIntegral(DXRectInset(canvas, -t, -t));
  DXContextRef context = canvasContext(canvas);
  if (!context) return nullptr;
  DXContextClearRect(context, DXRect{{0, 0}, {canvas.size.width, canvas.size.height}});
  DXContextSetRGBStrokeColor(context, o.ColorRed, o.ColorGreen, o.ColorBlue, o.Opacity);
  DXContextSetLineWidth(context, 2 * t);
  DXContextTranslateCTM(context, -canvas.origin.x, -canvas.origin.y);
  drawResolutionData_outlineToContext_withFill_andRadiusScaleFactor(record, context, kDXPathStroke, 1);
  return placed(context, canvas);
}

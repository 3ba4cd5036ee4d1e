// Figure images: where a figure sits and the rectangle it is drawn into,
// and the drawing of a figure's PDF in a fill colour with an outline in a
// second colour.

#include <cmath>
#include <cstdlib>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/pdf_document.h"
#include "uibundle/bundle2.h"
#include "uibundle/pdf_documents.h"
#include "uibundle/gen2/bezier_mask.h"
#include "uibundle/gen2/bitmap_size.h"

namespace mask = uibundle::gen2::mask;
using uibundle::gen2::bitmapSize;

namespace {

// Frees a figure's pixels when its data provider goes.
void myReleaseData(void*, const void* data, size_t) { std::free(const_cast<void*>(data)); }
}  // namespace

// Offsets are measured in units of s, a half-size picked by widget type, so a figure keeps its
// relative place when the widget grows. A horizontal rectangle with y from 10 to 50 gives s = 20,
// and OffsetX 0.5 then puts the figure 10 to the right of the widget's centre. A null record or an
// index outside 0 to 3 gives the origin.
DXPoint JXUIBundle2::calculateFigure_center(int32_t figure, const WidgetResolutionData* record) {
  if (!record || figure < 0 || figure > 3) return DXPoint{0, 0};
  const WidgetResolutionData& r = *record;
  const DXPoint c = widgetCenterForResolutionData(record);
  float s;
  switch (r.WidgetType) {
    case 1: s = r.LozengeRadius; break;
    case 2: s = r.RoundRectangleRadius; break;
    case 3: s = (r.RectangleHorizontal ? r.RectangleMaxY - r.RectangleMinY : r.RectangleMaxX - r.RectangleMinX) / 2; break;
    case 4: s = r.ScrollCapRadius; break;
    case 5: s = r.PointerRadius; break;
    case 6: s = r.PaneRadius; break;
    case 7: s = (r.PoleHorizontal ? r.PoleMaxY - r.PoleMinY : r.PoleMaxX - r.PoleMinX) / 2; break;
    case 8: s = 10; break;
    default: s = r.RoundRadius; break;
  }
  const WidgetFigure& fig = r.figure[figure];
  return DXPoint{c.x + static_cast<double>(s * fig.OffsetX), c.y + static_cast<double>(s * fig.OffsetY)};
}

// The widget rectangle grown by its own width and height on each side: x from 10 to 30 gives
// origin -10 and width 30 + 20 + 10 = 60. The figure index has no effect.
DXRect JXUIBundle2::computeFigure_rectangle(int32_t, const WidgetResolutionData* record) {
  const DXRect w = widgetRectangleForResolutionData(record);
  const auto x0 = static_cast<float>(w.origin.x), y0 = static_cast<float>(w.origin.y);
  const auto x1 = static_cast<float>(w.origin.x + w.size.width), y1 = static_cast<float>(w.origin.y + w.size.height);
  const float width = x1 - x0, height = y1 - y0;
  return DXRect{{std::floor(x0 - width), std::floor(y0 - height)},
                {std::ceil(x1 + width - (x0 - width)), std::ceil(y1 + height - (y0 - height))}};
}

Ref<JXImage>
JXUIBundle2::imageWithPDF_atSize_angle_center_intoRect_redB_greenB_blueB_redW_greenW_blueW_outlineLocation_outlineWidth_outlineOpacity(
    const MRString* path, float size, float angle, DXPoint center, DXRect rect, float redB, float greenB, float blueB,
    float redW, float greenW, float blueW, int32_t outlineLocation, float outlineWidth, float outlineOpacity) {
  if (!mask::isPDFPath(path)) return nullptr;
  size_t w = 0, h = 0;
  if (!bitmapSize(rect.size.width, rect.size.height, &w, &h) || !std::isfinite(rect.origin.x) ||
      !std::isfinite(rect.origin.y))
    return nullptr;
  if (!(size > 0) || !std::isfinite(size) || !std::isfinite(angle)) return nullptr;
  // paged stays false when the callback is not run or finds no page 1, which a box of zeros alone
  // would not tell.
  DXRect box;
  bool paged = false;
  uibundle::withPDFDocument(path->UTF8String(), [&](DXPDFDocument* document) {
    DXPDFPage* page = DXPDFDocumentGetPage(document, 1);
    if (page) box = DXPDFPageGetBoxRect(page, kDXPDFMediaBox);
    paged = page != nullptr;
  });
  if (!paged) return nullptr;
  // size is the drawn width of the whole media box: 50 over a box 200 wide gives 0.25, for both
  // axes. A box of zero width gives an infinite scale and is refused below.
  const float scale = size / static_cast<float>(box.size.width);
  if (!std::isfinite(scale) || !(scale > 0)) return nullptr;
  Ref<MRMutableDictionary> drawing = bezierMaskWithPath(path);
  if (!drawing) return nullptr;

  const size_t length = w * h * 4;
  auto* pixels = static_cast<uint8_t*>(std::calloc(1, length));
  if (!pixels) return nullptr;
  Ref<DXColorSpace> linear = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  DXContextRef context = DXBitmapContextCreate(pixels, w, h, 8, w * 4, linear.get(), kDXImageAlphaPremultipliedLast);
  if (!context) {
    std::free(pixels);
    return nullptr;
  }
  // Points pass through these transforms in reverse order of the calls: flipped, box centre moved
  // to the origin, turned, scaled, then placed. Turning before the centring would swing the figure
  // about the page's origin instead. With rect.origin.x = -10, a centre at x = 20 lands on bitmap
  // column 30.
  DXContextTranslateCTM(context, center.x - rect.origin.x, center.y - rect.origin.y);
  DXContextScaleCTM(context, scale, scale);
  DXContextRotateCTM(context, angle);
  DXContextTranslateCTM(context, -(box.origin.x + box.size.width / 2), -(box.origin.y + box.size.height / 2));
  // The mask holds the page's y negated: turned back, the figure stands and
  // sits as the page itself is drawn, about its media box's centre.
  DXContextScaleCTM(context, 1, -1);
  DXContextSetRGBFillColor(context, redB, greenB, blueB, 1);
  DXContextSetRGBStrokeColor(context, redW, greenW, blueW, outlineOpacity);
  // Outside: a doubled stroke whose inner half the fill then covers.
  const bool outside = outlineLocation == 1;
  DXContextSetLineWidth(context, outside ? 2.0 * outlineWidth : static_cast<double>(outlineWidth));
  MRArray* areas = mask::enclosedAreas(drawing.get());
  // The passes enclose the loop over the areas, so every stroke is down before the first fill, and
  // no area's outline covers a neighbour's fill.
  for (int pass = 0; pass < (outside ? 2 : 1); ++pass) {
    const DXPathDrawingMode mode = pass == 1 ? kDXPathFill : outside ? kDXPathStroke : kDXPathFillStroke;
    for (MRObject* area : *areas) {
      Ref<DXPath> p = enclosedAreaPath(area);
      DXContextBeginPath(context);
      DXContextAddPath(context, p.get());
      if (!DXContextIsPathEmpty(context)) DXContextDrawPath(context, mode);
    }
  }
  DXContextRelease(context);

  // From here the provider owns the pixels and frees them through myReleaseData; only the failure
  // branch below may still free them by hand.
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, pixels, length, &myReleaseData);
  if (!provider) {
    std::free(pixels);
    return nullptr;
  }
  Ref<DXImage> picture = DXImageCreate(w, h, 8, 32, w * 4, linear.get(), kDXImageAlphaPremultipliedLast,
                                       provider.get(), nullptr, false, kDXRenderingIntentDefault);
  Ref<JXImage> image = picture ? JXImage::imageWithDXImage(picture.get()) : nullptr;
  // Puts the bitmap back at rect.origin, undoing the subtraction in the first translation, so the
  // figure's centre ends at center again.
  return image ? offset_by(image.get(), rect.origin.x, rect.origin.y) : nullptr;
}

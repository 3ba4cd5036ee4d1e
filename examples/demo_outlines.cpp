// Second-generation widget outlines: the mask and the outline layer of every
// widget type, a custom outline from a path file, and a PDF figure plain and
// outlined.
#include "demo_support.h"
#include "uibundle/bundle2.h"

namespace {

// Side of a square cell in pixels. The centre (60, 60) used throughout is half of it, so the two
// have to change together.
constexpr int kCell = 120;

// A widget of each type about (60, 60) of its cell.
WidgetResolutionData widgetOfType(int32_t type, MRObject* custom) {
  // Zeroes all fields first. The geometry of every shape is then filled in whatever the type is,
  // and WidgetType tells which one applies.
  WidgetResolutionData r{};
  r.WidgetType = type;
  r.BezierApproximationConstant = 0.5522848f;
  // Writes the edges of a w by h rectangle centred in the cell through the references: 36 by 24
  // gives x 42 to 78 and y 48 to 72.
  const auto box = [](float& minX, float& minY, float& maxX, float& maxY, float w, float h) {
    minX = 60 - w / 2, minY = 60 - h / 2, maxX = 60 + w / 2, maxY = 60 + h / 2;
  };
  r.RoundCenterX = 60, r.RoundCenterY = 60, r.RoundRadius = 18;
  // The two points are the centres of the round ends, so with radius 10 the lozenge reaches from
  // 38 to 82.
  r.LozengePoint1X = 48, r.LozengePoint1Y = 60, r.LozengePoint2X = 72, r.LozengePoint2Y = 60, r.LozengeRadius = 10;
  box(r.RoundRectangleMinX, r.RoundRectangleMinY, r.RoundRectangleMaxX, r.RoundRectangleMaxY, 36, 24);
  r.RoundRectangleRadius = 8;
  box(r.RectangleMinX, r.RectangleMinY, r.RectangleMaxX, r.RectangleMaxY, 36, 24);
  box(r.ScrollCapMinX, r.ScrollCapMinY, r.ScrollCapMaxX, r.ScrollCapMaxY, 36, 28);
  r.ScrollCapRadius = 18, r.ScrollCapDirection = 0;
  box(r.PointerMinX, r.PointerMinY, r.PointerMaxX, r.PointerMaxY, 36, 28);
  r.PointerRadius = 4, r.PointerDirection = 1, r.PointerPointiness = 1.5707964f;
  box(r.PaneMinX, r.PaneMinY, r.PaneMaxX, r.PaneMaxY, 36, 24);
  r.PaneRadius = 6;
  box(r.PoleMinX, r.PoleMinY, r.PoleMaxX, r.PoleMaxY, 12, 36);
  r.customOutlineMask = custom;
  // Fills slot 0 alone, the index that outlinesDemo asks for; the rest stay zero.
  r.outline[0].Thickness = 2;
  r.outline[0].ColorRed = 0.1f, r.outline[0].ColorGreen = 0.3f, r.outline[0].ColorBlue = 0.8f;
  r.outline[0].Opacity = 1;
  return r;
}

}  // namespace

bool outlinesDemo() {
  MRAutoreleasePool pool;
  // Nine columns, one per widget type, and three rows: masks, outline layers and the PDF figures.
  const int w = 9 * kCell, h = 3 * kCell;
  // Starts at zero because the last row draws only two of its nine cells.
  std::vector<uint32_t> words(size_t(w) * h, 0);
  // Loaded once and shared by all nine widgets. The macro has to expand to a string literal, as
  // the path is joined to it at compile time.
  Ref<MRMutableDictionary> star = JXUIBundle2::bezierMaskWithPathFile(
      MRString::stringWithUTF8String(HELVIN_SOURCE_DIR "/examples/data/star.bez").get());
  if (!star) return false;
  const DXRect cell{{0, 0}, {double(kCell), double(kCell)}};
  // The upper limit is tied to the nine columns of w: another type would need another column.
  for (int32_t type = 0; type <= 8; ++type) {
    WidgetResolutionData r = widgetOfType(type, star.get());
    // The mask on a canvas three times the widget's size, the outline layer
    // beneath it.
    Ref<JXImage> mask =
        JXUIBundle2::calculateResolutionData_maskUnderTransform_withOutset_needsLofting_andRadiusScaleFactor(
            &r, nullptr, 0, true, 1);
    Ref<JXImage> outline = JXUIBundle2::calculateOutlineLayer_forResolutionData(0, &r);
    if (!mask || !outline) return false;
    // Each cell is drawn in place in the big bitmap: the pointer marks its first word and w is the
    // distance between rows. Type 3 starts at word 360.
    if (!renderWords(mask.get(), cell, words.data() + type * kCell, w)) return false;
    // The same column one row of cells down, 120 * 1080 = 129600 words further on.
    if (!renderWords(outline.get(), cell, words.data() + size_t(kCell) * w + type * kCell, w)) return false;
  }
  // The figure: the page as drawn, then its outlines filled and outlined
  // from outside.
  Ref<MRString> badge = MRString::stringWithUTF8String(HELVIN_SOURCE_DIR "/examples/data/badge.pdf");
  Ref<JXUIBundle2> bundle = MRMake<JXUIBundle2>();
  Ref<JXImage> plain =
      JXUIBundleBase::imageWithPDF(badge.get(), 100, 0, DXPoint{60, 60}, cell, false, 0, 0, 0, 1, 1, 1);
  // Takes the same page, size, angle, centre and rectangle as the plain call, so the two cells
  // differ only in colours and outline.
  Ref<JXImage> outlined =
      bundle->imageWithPDF_atSize_angle_center_intoRect_redB_greenB_blueB_redW_greenW_blueW_outlineLocation_outlineWidth_outlineOpacity(
          badge.get(), 100, 0, DXPoint{60, 60}, cell, 0.95f, 0.75f, 0.2f, 0.25f, 0.1f, 0.05f, 1, 2, 1);
  uint32_t* row = words.data() + size_t(2 * kCell) * w;
  // The null tests come first, so get() is passed on only for images that exist.
  if (!plain || !outlined || !renderWords(plain.get(), cell, row, w) ||
      !renderWords(outlined.get(), cell, row + kCell, w))
    return false;
  return gallery().add(words.data(), w, h, "helvin-demo-outlines.png",
                       "Second-generation widget shapes: the mask (black inside, white on a canvas three times the "
                       "widget) and the outline layer of the circle, lozenge, rounded rectangle, rectangle, scroll "
                       "cap, pointer, pane, pole and a custom outline read from a path file (a star with a hole); "
                       "below, a PDF figure as the page draws it and filled with an outline outside its edge "
                       "(UI-element bundles, CPU back end)");
}

// The larger pieces of a second-generation widget image: multi-stop
// gradients across a rectangle, alpha and level ramps, the button's height
// field and the conditions that shape it, two-colour shadows and the
// backgrounds by kind. Each returns a lazy image and keeps no state.

#include <cmath>

#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "uibundle/bundle2.h"
#include "uibundle/filters/generator_filters.h"

using generator_filters::outputOfFilter;
using generator_filters::outputOfFilterInFormat;

namespace {

constexpr float kHalfPi = 1.5707964f;

// Ordered by stop count and indexed with the count less 2, so the entry for three stops is the
// second.
const char* const kCubicGradients[] = {"JXCubicGradientGenerator2", "JXCubicGradientGenerator3",
                                       "JXCubicGradientGenerator4", "JXCubicGradientGenerator5"};

// Inputs of one stop: colour, location and spread, by the stop's index.
const char* const kColourKeys[] = {"inputColor0", "inputColor1", "inputColor2", "inputColor3", "inputColor4"};
const char* const kLocationKeys[] = {"inputLocation0", "inputLocation1", "inputLocation2", "inputLocation3",
                                     "inputLocation4"};
const char* const kSpreadKeys[] = {"inputSpread0", "inputSpread1", "inputSpread2", "inputSpread3", "inputSpread4"};

bool finite(DXRect r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// A two-stop group of the given size along +pi/2 from colour 0 at 0 to
// colour 1 at 1, each with spread 1.
WidgetGradient verticalGroup(float size, float smoothing, const float c0[4], const float c1[4]) {
  WidgetGradient g{};
  g.Size = size, g.Angle = kHalfPi, g.Smoothing = smoothing, g.NPoints = 2;
  g.points[0] = {c0[0], c0[1], c0[2], c0[3], 0, 1};
  g.points[1] = {c1[0], c1[1], c1[2], c1[3], 1, 1};
  return g;
}

// The ramp's half-axis: single-precision sine and cosine of the angle.
void halfAxis(float size, float angle, double* hx, double* hy) {
  *hx = std::cos(angle) * size * 0.5f;
  *hy = 0.5f * (std::sin(angle) * size);
}

// With black set, the levels are ignored and only the alphas vary; otherwise the alphas are
// ignored and the ramp is opaque grey. The float format keeps levels above 1.
Ref<JXImage> greyRamp(DXPoint p0, float level0, DXPoint p1, float level1, float alpha0, float alpha1, bool black) {
  Ref<JXColor> c0 = black ? JXColor::colorWithRed(0, 0, 0, alpha0) : JXColor::colorWithRed(level0, level0, level0, 1);
  Ref<JXColor> c1 = black ? JXColor::colorWithRed(0, 0, 0, alpha1) : JXColor::colorWithRed(level1, level1, level1, 1);
  return outputOfFilterInFormat("JXLinearGradient", kJXFormatRGBAf,
                                {{"inputPoint0", JXVector::vectorWithX(p0.x, p0.y).get()},
                                 {"inputColor0", c0.get()},
                                 {"inputPoint1", JXVector::vectorWithX(p1.x, p1.y).get()},
                                 {"inputColor1", c1.get()}});
}

}  // namespace

// Runs the gradient through the rectangle's centre along the group's angle, with both end points
// at the same distance from it. Size is relative: 1 reaches from the centre to the edges that the
// angle faces. A non-finite angle, size or rectangle gives null before any of it can reach the end
// points.
Ref<JXImage> JXUIBundle2::gradientWithParameters_inRect(const WidgetGradient* g, DXRect rect) {
  if (!g || !std::isfinite(g->Angle) || !std::isfinite(g->Size) || !finite(rect)) return nullptr;
  const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
  const double cx = x + w / 2, cy = y + h / 2;
  const double theta = g->Angle;
  // The quarter turn the angle lies in, counted from pi/4: odd ones
  // (-1 included) lie about 0 or pi and measure the width.
  const double quarter = std::floor((theta - M_PI / 4) / (M_PI / 2));
  // In a 200 by 100 rectangle, angle 0 gives quarter = floor(-0.5) = -1 and half = 100, while pi/2
  // gives quarter = 0 and half = 50. The test is against 0, not 1, because fmod keeps the sign and
  // returns -1 for negative odd quarters.
  const double half = std::fmod(quarter, 2.0) != 0 ? w / 2 : h / 2;
  const float len = static_cast<float>(static_cast<double>(g->Size) * half);
  const float dx = static_cast<float>(std::cos(theta) * len);
  const float dy = static_cast<float>(std::sin(theta) * len);

  // A count outside 3 to 5, such as 0 or 9, draws the first two points. This also keeps the index
  // into the filter names within 0 to 3 and the loop below within the group's five points.
  const int stops = g->NPoints >= 3 && g->NPoints <= 5 ? g->NPoints : 2;
  generator_filters::defineGeneratorFilters();
  Ref<JXFilter> filter = JXFilter::filterWithName(MRSTR(kCubicGradients[stops - 2]).get());
  if (!filter) return nullptr;
  filter->setValue_forKey(JXVector::vectorWithX(cx + dx, cy + dy).get(), MRSTR("inputPoint0").get());
  filter->setValue_forKey(JXVector::vectorWithX(cx - dx, cy - dy).get(), MRSTR("inputPoint1").get());
  filter->setValue_forKey(MRNumber::numberWithFloat(g->Smoothing).get(), MRSTR("inputSmoothness").get());
  for (int k = 0; k < stops; ++k) {
    const WidgetGradientPoint& p = g->points[k];
    // The colour goes in multiplied by its alpha: Red 0.8 at Alpha 0.5 becomes 0.4, and a stop of
    // alpha 0 brings no colour into its neighbours. The composer folds a section's opacity into
    // Alpha beforehand, so this product fades the colour along with it.
    Ref<JXColor> c = JXColor::colorWithRed(p.Red * p.Alpha, p.Green * p.Alpha, p.Blue * p.Alpha, p.Alpha);
    filter->setValue_forKey(c.get(), MRSTR(kColourKeys[k]).get());
    filter->setValue_forKey(MRNumber::numberWithFloat(p.Location).get(), MRSTR(kLocationKeys[k]).get());
    filter->setValue_forKey(MRNumber::numberWithFloat(p.Spread).get(), MRSTR(kSpreadKeys[k]).get());
  }
  return generator_filters::outputOf(filter.get());
}

// A black ramp whose alpha alone matters, for use as a coverage image, as the outline's fade does.
// fromAlpha lies at the end opposite to the angle and toAlpha at the end it points to.
Ref<JXImage> JXUIBundle2::linearGradientCenter_size_fromAlpha_toAlpha_angle_offset(DXPoint c, float size,
                                                                                 float fromAlpha, float toAlpha,
                                                                                 float angle, float offset) {
  double hx, hy;
  halfAxis(size, angle, &hx, &hy);
  // The offset counts in whole sizes, hence twice the half-axis. With c.x = 100, size 40, angle 0
  // and offset 0.25 the middle moves to 110, and the ramp runs from fromAlpha at 90 to toAlpha at
  // 130.
  const double mx = c.x + 2 * hx * offset, my = c.y + 2 * hy * offset;
  return greyRamp(DXPoint{mx + hx, my + hy}, 0, DXPoint{mx - hx, my - hy}, 0, toAlpha, fromAlpha, true);
}

// The opaque counterpart of the alpha ramp: grey levels in place of alphas, the same direction
// from the from-end to the to-end, and no offset.
Ref<JXImage> JXUIBundle2::linearGradientCenter_size_fromLevel_toLevel_angle(DXPoint c, float size, float fromLevel,
                                                                          float toLevel, float angle) {
  double hx, hy;
  halfAxis(size, angle, &hx, &hy);
  return greyRamp(DXPoint{c.x + hx, c.y + hy}, toLevel, DXPoint{c.x - hx, c.y - hy}, fromLevel, 1, 1, false);
}

// Chooses how heightFieldImage_withBlur_usingDistortion_andInitialConditions shapes the relief.
// Kind 0 is the plain height field, kind 1 multiplies the relaxed field by a bump, and kind 2
// sends it through a transfer curve. Concave is tested first, so a concave button ignores its
// Roundness.
InitialConditions JXUIBundle2::initialConditionsFromResolutionData(const WidgetResolutionData* r) {
  InitialConditions c{};
  if (!r) return c;
  const WidgetButton& b = r->button;
  if (b.Concave) {
    // For kind 2 the two level fields carry the curve's K1 and K2, not the levels of a bump; the
    // height field method reads them back that way.
    c.kind = 2, c.fromLevel = b.ConcaveK1, c.toLevel = b.ConcaveK2;
    return c;
  }
  if (b.Roundness == 0) return c;
  // The bump is a factor on the height, so level 1 leaves the relief as it is and Roundness 0.5
  // raises it to 1.5 times at the other level.
  c.kind = 1, c.fromLevel = 1.0f, c.toLevel = b.Roundness + 1.0f;
  c.center = widgetCenterForResolutionData(r);
  // Half the extent across the axis the bump runs along.
  auto across = [&c](float lo, float hi, bool vertical) {
    c.size = (hi - lo) * 0.5f;
    c.angle = vertical ? kHalfPi : 0;
  };
  switch (r->WidgetType) {
    case 0:
      c.size = r->RoundRadius;
      break;
    case 1: {
      const bool level = r->LozengePoint1Y == r->LozengePoint2Y;
      const double span = level ? static_cast<double>(r->LozengePoint2X) - r->LozengePoint1X
                                : static_cast<double>(r->LozengePoint2Y) - r->LozengePoint1Y;
      // Half the distance between the two points plus the radius, so the round ends count: x from
      // 10 to 50 with radius 8 gives 20 + 8 = 28. The lozenge is level only when both y values are
      // exactly equal.
      c.size = static_cast<float>(span * 0.5 + r->LozengeRadius);
      c.angle = level ? 0 : kHalfPi;
      break;
    }
    case 2:
      if (r->RoundRectangleHorizontal)
        across(r->RoundRectangleMinX, r->RoundRectangleMaxX, false);
      else
        across(r->RoundRectangleMinY, r->RoundRectangleMaxY, true);
      break;
    case 3:
      // Measures the height whatever RectangleHorizontal says; the pane below does the same.
      across(r->RectangleMinY, r->RectangleMaxY, true);
      break;
    case 4:
      if (r->ScrollCapDirection == 0 || r->ScrollCapDirection == 2)
        across(r->ScrollCapMinX, r->ScrollCapMaxX, false);
      else
        across(r->ScrollCapMinY, r->ScrollCapMaxY, true);
      break;
    case 5:
      if (r->PointerDirection == 0 || r->PointerDirection == 2)
        across(r->PointerMinX, r->PointerMaxX, false);
      else
        across(r->PointerMinY, r->PointerMaxY, true);
      break;
    case 6:
      across(r->PaneMinY, r->PaneMaxY, true);
      break;
    case 7:
      // A horizontal pole measures its height, the other way round from the
      // rounded rectangle.
      if (r->PoleHorizontal)
        across(r->PoleMinY, r->PoleMaxY, true);
      else
        across(r->PoleMinX, r->PoleMaxX, false);
      break;
    default:
      break;
  }
  return c;
}

Ref<JXImage> JXUIBundle2::heightFieldImage_withBlur_usingDistortion_andInitialConditions(JXImage* mask, bool blur,
                                                                                        float distortion,
                                                                                        InitialConditions c) {
  // The inlay takes this path with blur false and zeroed conditions. blur is only a switch: the
  // radius comes from distortion in both paths.
  if (c.kind == 0 || !blur) return heightFieldFrom_radius(mask, distortion);
  Ref<JXImage> bump;
  if (c.kind != 2) bump = linearBumpCenter_size_fromLevel_toLevel_angle(c.center, c.size, c.fromLevel, c.toLevel, c.angle);
  Ref<JXImage> black = colorWithRed_green_blue_alpha(0, 0, 0, 1);
  // The mask serves twice, as the source and as the initial state the relaxation starts from, with
  // opaque black as the constraint.
  Ref<JXImage> relaxed = heightFieldFrom_radius_initial_constraint(mask, distortion, mask, black.get());
  // bump is null for kind 2, so this test must match the one that made it. On a quadratic through
  // (0, 0) with its top at K1 = 0.5, K2 = 1, a height of 0.25 becomes 0.75, 0.5 becomes 1 and 1
  // falls back to 0, which hollows the middle.
  return c.kind == 2 ? transfer_X_Y(relaxed.get(), c.fromLevel, c.toLevel) : multiply_with(relaxed.get(), bump.get());
}

Ref<JXImage> JXUIBundle2::shadowFrom_red1_green1_blue1_alpha1_red2_green2_blue2_alpha2_opacity(
    JXImage* mask, float red1, float green1, float blue1, float alpha1, float red2, float green2, float blue2,
    float alpha2, float opacity) {
  if (!mask) return nullptr;
  const DXRect e = mask->extent();
  const float c1[4] = {red1, green1, blue1, alpha1}, c2[4] = {red2, green2, blue2, alpha2};
  const WidgetGradient group = verticalGroup(static_cast<float>(e.size.height), 0, c1, c2);
  Ref<JXImage> gradient = gradientWithParameters_inRect(&group, e);
  // The black never shows: this shadow only lends its coverage and opacity to the gradient
  // composited into it. A colour alpha of 0.5 with opacity 0.8 gives 0.4 where the shadow covers
  // fully. The composer blurs afterwards, so the gradient is laid over the extent of the unblurred
  // mask.
  Ref<JXImage> shadow = shadowFrom_red_green_blue_opacity(mask, 0, 0, 0, opacity);
  return composite_into(gradient.get(), shadow.get());
}

// Kind 1 reads only the colour and kinds 2 to 7 only the texture, kind 2 also the rectangle's
// width.
Ref<JXImage> JXUIBundle2::backgroundResult_forRect_metalTexture_color(int32_t kind, DXRect rect, JXImage* texture,
                                                                      JXColor* color) {
  switch (kind) {
    case 1:
      return colorWithColor(color);
    case 2:
      return metalBackgroundUsingTexture_andWidth(texture, static_cast<float>(rect.size.width));
    case 3:
      return lightPaperBackgroundUsingTexture(texture);
    case 4:
      return darkPaperBackgroundUsingTexture(texture);
    case 5:
      return darkMetalBackgroundUsingTexture(texture);
    case 6:
      return lightMetalBackgroundUsingTexture(texture);
    case 7:
      return sarvikGrayBackgroundUsingTexture(texture);
    // Kind 0 and unknown kinds need neither texture nor colour. The lighter grey is stop 0, whose
    // end point lies at the greater y because the group's angle is +pi/2.
    default: {
      const float top[4] = {197 / 255.0f, 197 / 255.0f, 196 / 255.0f, 1};
      const float bottom[4] = {150 / 255.0f, 149 / 255.0f, 150 / 255.0f, 1};
      const WidgetGradient group = verticalGroup(static_cast<float>(rect.size.height), 1, top, bottom);
      return gradientWithParameters_inRect(&group, rect);
    }
  }
}

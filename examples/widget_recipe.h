// A second-generation widget recipe to show: a new recipe of one widget
// type with its outside shadow, gradient, stripes, outline and figure
// turned on, each density level drawn at its own scale (as a designer sets
// a recipe's levels). The bundle's resources hold the figure ("checkmark",
// also the custom outline of type 8) and the light picture ("light"); the
// examples and the tests share it.
#pragma once

#include <cstdint>

#include "uibundle/bundle2.h"

namespace widget_recipe {

// The widget's centre in level 0 (100 ppi), and its box there.
inline constexpr float kCenterX = 36, kCenterY = 28;

// Level 0's geometry of the type about the centre, every length times s.
inline void shapeAt(WidgetResolutionData& r, int32_t type, float s) {
  const float x = kCenterX * s, y = kCenterY * s;
  auto box = [&](float& minX, float& minY, float& maxX, float& maxY, float w, float h) {
    minX = x - w * s / 2, minY = y - h * s / 2, maxX = x + w * s / 2, maxY = y + h * s / 2;
  };
  r.WidgetType = type;
  r.RoundCenterX = x, r.RoundCenterY = y, r.RoundRadius = 18 * s;
  r.LozengePoint1X = x - 12 * s, r.LozengePoint2X = x + 12 * s, r.LozengePoint1Y = r.LozengePoint2Y = y;
  r.LozengeRadius = 11 * s;
  box(r.RoundRectangleMinX, r.RoundRectangleMinY, r.RoundRectangleMaxX, r.RoundRectangleMaxY, 46, 28);
  r.RoundRectangleRadius = 8 * s;
  box(r.RectangleMinX, r.RectangleMinY, r.RectangleMaxX, r.RectangleMaxY, 46, 28);
  r.RectangleVerticalRadius = 4 * s;
  box(r.ScrollCapMinX, r.ScrollCapMinY, r.ScrollCapMaxX, r.ScrollCapMaxY, 40, 28);
  r.ScrollCapRadius = 20 * s;
  box(r.PointerMinX, r.PointerMinY, r.PointerMaxX, r.PointerMaxY, 46, 28);
  r.PointerRadius = 4 * s;
  box(r.PaneMinX, r.PaneMinY, r.PaneMaxX, r.PaneMaxY, 46, 28);
  r.PaneRadius = 4 * s;
  box(r.PoleMinX, r.PoleMinY, r.PoleMaxX, r.PoleMaxY, 46, 20);
  r.button.FilletWidth = 4 * s;
}

// The sections turned on, with lengths times s.
inline void sectionsAt(WidgetResolutionData& r, float s) {
  WidgetOutsideShadow& shadow = r.outsideShadow[0];
  shadow.Enabled = 1, shadow.Opacity = 0.55f;
  shadow.Offset = 2 * s, shadow.Angle = -1.5707964f, shadow.Blur = 1.5f * s;
  WidgetGradient& g = r.gradient[0];
  g.Enabled = 1, g.Opacity = 0.7f, g.BlendMode = 0, g.NPoints = 3;
  g.points[0] = {0.1f, 0.2f, 0.5f, 0.6f, 0, 1};
  g.points[1] = {0.5f, 0.7f, 1.0f, 0.1f, 0.5f, 1};
  g.points[2] = {1, 1, 1, 0.8f, 1, 1};
  WidgetStripes& st = r.stripes[0];
  st.Enabled = 1, st.Opacity = 0.12f, st.Width = 3 * s, st.Angle = 0.7853982f, st.Softness = 0.3f;
  st.BlendMode = 0;
  WidgetOutline& o = r.outline[0];
  o.Enabled = 1, o.Opacity = 0.8f, o.ColorRed = 0.05f, o.ColorGreen = 0.1f, o.ColorBlue = 0.25f;
  o.Thickness = 1 * s, o.MaximumRadius = 8 * s;
  WidgetFigure& f = r.figure[0];
  f.Enabled = 1, f.Opacity = 0.9f, f.Render = 1, f.Scale = 0.45f, f.BlendMode = 0;
  f.ColorRedB = 1, f.ColorGreenB = 1, f.ColorBlueB = 1, f.ColorRedW = 1, f.ColorGreenW = 1, f.ColorBlueW = 1;
}

// Fills the bundle's five levels with the showcase widget of the type and
// recalculates them (unless the bundle is read-only).
inline void make(JXUIBundle2* b, int32_t type) {
  b->initializeRecipe(DXPoint{kCenterX, kCenterY});
  for (int level = 0; level < kJXUILevelCount; ++level) {
    WidgetResolutionData* r = b->record(level);
    if (!r) continue;
    const float s = b->resolutionPPI(level) / b->resolutionPPI(0);
    shapeAt(*r, type, s);
    sectionsAt(*r, s);
    if (!b->readOnly()) b->recalcPointersForResolutionData_mask_firstRes(r, 0xFFFFFFFEu, nullptr);
  }
}

}  // namespace widget_recipe

// Second-generation records of a new recipe: the new widget's values, its
// materials, the keys that recipes older than some parameters lack, and the
// copy of one level record over another.

#include <cstring>

#include "image/api/jx_image.h"
#include "platform/razador/number.h"
#include "uibundle/bundle2.h"
#include "uibundle/gen2/object_fields.h"
#include "uibundle/recipe_node.h"

using uibundle::gen2::forEachObjectField;
using uibundle::gen2::releaseField;

namespace {

// A new string the record owns.
MRString* ownedText(const char* text) { return MRString::stringWithUTF8String(text).leak(); }

constexpr float kHalfPi = 1.5707964f;

struct NewLight {
  const char* name;
  float x, y, z;
  float red, green, blue;
  float brightness, power;
};

// Lights 0 to 6 of every new material.
const NewLight kNewLights[] = {
    {"cyan fill bottom", 0.01f, -0.875f, 0.48402f, 0.556757f, 0.904888f, 1, 0.742081f, 2.154435f},
    {"cyan hilite bottom", -0.03f, -0.67f, 0.741755f, 0.506635f, 0.739327f, 1, 0.475113f, 7.443803f},
    {"catch top", 0.023846f, 0.355516f, -0.934366f, 0.903614f, 0.807229f, 1, 0.642534f, 1},
    {"basic blue fill", 0.01f, 0.24f, 0.970721f, 0.272861f, 0.396224f, 1, 0.475113f, 1.804722f},
    {"hilite top", -0.01f, 0.565f, 0.82503f, 0.981926f, 1, 0.964839f, 0.457014f, 13.433995f},
    {"catch right", 0.911333f, 0.235613f, -0.337577f, 0.549712f, 0.409855f, 1, 0.443439f, 7.443803f},
    {"catch left", -0.832537f, 0.338728f, -0.438344f, 0.549709f, 0.409857f, 1, 0.122172f, 7.443803f},
};

void newBox(float x, float y, float& minX, float& minY, float& maxX, float& maxY) {
  minX = x - 16, minY = y - 12, maxX = x + 16, maxY = y + 12;
}

}  // namespace

void JXUIBundle2::initializeMaterialStructure(WidgetMaterial m) {
  m.LightCount = 7;
  for (int n = 0; n < 7; ++n) {
    const NewLight& k = kNewLights[n];
    WidgetLight& l = m.lights[n];
    l.Name = ownedText(k.name);
    l.Enabled = 1;
    l.Type = 0;
    l.PositionX = l.MaskPositionX = k.x;
    l.PositionY = l.MaskPositionY = k.y;
    l.PositionZ = l.MaskPositionZ = k.z;
    l.ColorRed = k.red, l.ColorGreen = k.green, l.ColorBlue = k.blue, l.ColorAlpha = 1;
    l.BlendMode = 0;
    l.Brightness = k.brightness, l.Power = k.power;
    l.image = nullptr;
    l.ImageScale = 1, l.ImageAngle = 0, l.ImageXOffset = 0, l.ImageYOffset = 0;
  }
  for (int n = 7; n < kWidgetLightCount; ++n) m.lights[n].Name = ownedText("light");
  for (int n = 0; n < kWidgetLightCount; ++n) {
    WidgetLight& l = m.lights[n];
    l.ImageName = ownedText("light");
    l.PrimitiveType = 0;
    l.PrimitiveRadius = 140, l.PrimitiveWidth = 280, l.PrimitiveHeight = 280;
    l.PrimitiveSpacing = 10, l.PrimitiveThickness = 0.6f;
    l.LowerBlurRadius = 8, l.UpperBlurRadius = 20;
  }
  m.eMap = nullptr;
}

void JXUIBundle2::initializeWidgetStructureAtX_y_forResolutionData(float x, float y, void* record) {
  if (!record) return;
  auto& r = *static_cast<WidgetResolutionData*>(record);
  // Every object field is written below: what the record held is released
  // first (a fresh record holds nothing).
  forEachObjectField(r, [](auto*& slot) { releaseField(slot); });

  r.WidgetType = 0;
  r.SectionCount = 10;
  for (int n = 0; n < 10; ++n) r.Section[n] = n;
  for (int n = 0; n < 9; ++n) r.SectionIndex[n] = 0;
  r.MasterOpacity = 1, r.UnderOpacity = 1, r.BezierApproximationConstant = 0.5522848f;
  r.ChopType = 0;
  r.ChopTop = r.ChopBottom = r.ChopLeft = r.ChopRight = 0;
  r.ChopHoriz = r.ChopVert = r.ChopHorizRight = r.ChopVertBottom = 0;
  r.LabelRectangleTop = r.LabelRectangleBottom = r.LabelRectangleLeft = r.LabelRectangleRight = 0;
  r.LabelBaselineY = 0;
  r.DurnelRectangleTop = r.DurnelRectangleBottom = r.DurnelRectangleLeft = r.DurnelRectangleRight = 0;
  r.FigureRectangleTop = r.FigureRectangleBottom = r.FigureRectangleLeft = r.FigureRectangleRight = 0;
  r.RoundCenterX = x, r.RoundCenterY = y, r.RoundRadius = 7.5f;
  r.LozengePoint1X = x - 12, r.LozengePoint1Y = y, r.LozengePoint2X = x + 12, r.LozengePoint2Y = y;
  r.LozengeRadius = 7.5f;
  newBox(x, y, r.RoundRectangleMinX, r.RoundRectangleMinY, r.RoundRectangleMaxX, r.RoundRectangleMaxY);
  r.RoundRectangleRadius = 7.5f;
  r.RoundRectangleHorizontal = 1;
  newBox(x, y, r.RectangleMinX, r.RectangleMinY, r.RectangleMaxX, r.RectangleMaxY);
  r.RectangleHorizontalRadius = 0, r.RectangleVerticalRadius = 4;
  r.RectangleHorizontal = 0;
  newBox(x, y, r.ScrollCapMinX, r.ScrollCapMinY, r.ScrollCapMaxX, r.ScrollCapMaxY);
  r.ScrollCapRadius = 16;
  r.ScrollCapDirection = 0;
  newBox(x, y, r.PointerMinX, r.PointerMinY, r.PointerMaxX, r.PointerMaxY);
  r.PointerRadius = 4;
  r.PointerHorizontal = 1;
  r.PointerDirection = 0;
  r.PointerPointiness = kHalfPi;
  newBox(x, y, r.PaneMinX, r.PaneMinY, r.PaneMaxX, r.PaneMaxY);
  r.PaneRadius = 4, r.PaneHorizontalRadius = 0;
  newBox(x, y, r.PoleMinX, r.PoleMinY, r.PoleMaxX, r.PoleMaxY);
  r.PoleHorizontal = 1;
  r.CustomOutlineName = ownedText("checkmark");

  WidgetInlay& in = r.inlay;
  in.Enabled = 0;
  in.Opacity = 1, in.Blur = 0, in.Angle = 0, in.Pull = 0, in.Choke = 1, in.Edge = 0, in.Flat = 0;
  in.Brightness = 0, in.Contrast = 0;
  in.Alpha = 1;
  in.Thickness = 0.43f, in.ThreeDScale = 1;
  in.MaterialName = ownedText("checkerboard");
  initializeMaterialStructure(materialOf(in));

  for (WidgetOutsideShadow& s : r.outsideShadow) {
    s.Enabled = 0;
    s.Opacity = 1;
    s.GradientColor = 0;
    s.Color1Red = s.Color1Green = s.Color1Blue = 0, s.Color1Alpha = 1;
    s.Color2Red = s.Color2Green = s.Color2Blue = 0, s.Color2Alpha = 1;
    s.Outset = 0, s.Blur = 1.07175f, s.Offset = 0, s.Angle = 0, s.XScale = 1, s.YScale = 1, s.RScale = 1;
    s.Knockout = 0;
  }

  WidgetButton& b = r.button;
  b.Enabled = 1;
  b.Opacity = 1, b.Blur = 0, b.Angle = 0, b.Pull = 0, b.Choke = 1, b.Edge = 0, b.Flat = 0;
  b.Brightness = 0, b.Contrast = 0;
  b.Alpha = 0;
  b.FilletWidth = 4, b.ThreeDScale = 1, b.Roundness = 0.5f;
  b.Concave = 0;
  b.ConcaveK1 = 0.5f, b.ConcaveK2 = 0.5f;
  b.MaterialType = 0;
  b.PatternOffsetX = 0, b.PatternOffsetY = 0, b.PatternScale = 1, b.StretchPoint = 0.5f, b.StretchAmount = 0;
  initializeMaterialStructure(materialOf(b));

  for (WidgetInsideColoring& c : r.insideColoring) {
    c.Enabled = 0;
    c.Opacity = 0.1f, c.ColorRed = c.ColorGreen = c.ColorBlue = 0;
    c.BlendMode = 0;
  }
  for (WidgetGradient& g : r.gradient) {
    g.Enabled = 0;
    g.Opacity = 1;
    g.BlendMode = 0;
    g.Size = 1, g.Angle = kHalfPi, g.Smoothing = 1;
    g.NPoints = 2;
    for (int p = 0; p < 5; ++p) {
      float v = p == 0 ? 0.0f : 1.0f;
      g.points[p] = {v, v, v, 1, v, 1};
    }
  }
  for (WidgetStripes& s : r.stripes) {
    s.Enabled = 0;
    s.Opacity = 1;
    s.BlendMode = 0;
    s.Color1Red = s.Color1Green = s.Color1Blue = 0, s.Color1Alpha = 1;
    s.Color2Red = s.Color2Green = s.Color2Blue = 1, s.Color2Alpha = 1;
    s.Width = 10, s.Angle = kHalfPi, s.Softness = 0, s.Phase = 0;
    s.Linear = 0;
  }
  for (WidgetInsideShadow& s : r.insideShadow) {
    s.Enabled = 0;
    s.Opacity = 1, s.ColorRed = s.ColorGreen = s.ColorBlue = 0;
    s.BlendMode = 0;
    s.Blur = 1.07175f, s.Offset = 0, s.Angle = 0, s.XScale = 1, s.YScale = 1;
  }

  WidgetHighlight& h = r.highlight;
  h.Enabled = 1;
  h.Opacity = 1;
  h.BlendMode = 0;
  h.Blur = 0, h.Angle = 0, h.Pull = 0, h.Choke = 1, h.Edge = 0, h.Flat = 0, h.Brightness = 0, h.Contrast = 0;
  h.Alpha = 1;
  h.MaterialName = ownedText("checkerboard");
  initializeMaterialStructure(materialOf(h));

  for (WidgetOutline& o : r.outline) {
    o.Enabled = 0;
    o.Opacity = 0.4f, o.ColorRed = o.ColorGreen = o.ColorBlue = 0;
    o.BlendMode = 0;
    o.MaximumRadius = 7.5f, o.Thickness = 1;
    o.Fade = 0;
    o.FadeAngle = 0, o.FadeWidth = 1, o.FadeOffset = 0;
  }
  for (WidgetFigure& f : r.figure) {
    f.Enabled = 0;
    f.Opacity = 1, f.Angle = 0, f.Scale = 0.5f, f.OffsetX = 0, f.OffsetY = 0;
    f.OutlineLocation = 0;
    f.LineWidth = 1, f.LineOpacity = 1;
    f.BlendMode = 0, f.Render = 0;
    f.ColorRedB = f.ColorGreenB = f.ColorBlueB = f.ColorRedW = f.ColorGreenW = f.ColorBlueW = 0;
    f.Name = ownedText("checkmark");
  }
}

void JXUIBundle2::initializeRecipe(DXPoint center) {
  void* first = resolution(0);
  if (!first) return;
  initializeWidgetStructureAtX_y_forResolutionData(static_cast<float>(center.x), static_cast<float>(center.y), first);
  if (!readOnly()) recalcPointersForResolutionData_mask_firstRes(first, 0xFFFFFFFEu, nullptr);
  for (int level = 1; level < kJXUILevelCount; ++level) {
    void* r = resolution(level);
    if (!r) continue;
    // The level's own references go before the bytes of level 0 replace
    // them; the copied references are level 0's and are forgotten.
    termPointersForResolutionData(r);
    std::memcpy(r, first, sizeof(WidgetResolutionData));
    initPointersForResolutionData(r);
    installRatio_intoResolutionData(resolutionPPI(level) / resolutionPPI(0), r);
    if (!readOnly()) recalcPointersForResolutionData_mask_firstRes(r, 0xFFFFFFFFu, first);
  }
}

void JXUIBundle2::copyResolutionData_into_withRatio(void* from, void* to, float ratio) {
  if (!from || !to || from == to) return;
  termPointersForResolutionData(to);
  std::memcpy(to, from, sizeof(WidgetResolutionData));
  initPointersForResolutionData(to);
  installRatio_intoResolutionData(ratio, to);
  recalcPointersForResolutionData_mask_firstRes(to, 0xFFFFFFFEu, nullptr);
}

void JXUIBundle2::saveResolutionData_into(void*, void*) {}
void JXUIBundle2::restoreResolutionData_from(void*, void*) {}

void JXUIBundle2::addNewPropertiesToRecipe(MRMutableDictionary* node) {
  auto* properties = dynamic_cast<MRMutableDictionary*>(uibundle::entry(node, "properties"));
  if (!properties) return;
  auto add = [&](const std::string& key, Ref<MRNumber> value) {
    Ref<MRString> k = uibundle::string(key);
    if (!properties->objectForKey(k.get())) properties->setObject(value.get(), k.get());
  };
  add("attrUnderOpacity", MRNumber::numberWithFloat(1));
  add("attrBezierApproximationConstant", MRNumber::numberWithFloat(0.5522848f));
  for (int n = 0; n < 4; ++n) add("attrOutsideShadow" + std::to_string(n) + "YScale", MRNumber::numberWithFloat(1));
  for (int n = 0; n < 4; ++n) add("attrOutsideShadow" + std::to_string(n) + "RScale", MRNumber::numberWithFloat(1));
  for (int n = 0; n < 4; ++n) add("attrStripes" + std::to_string(n) + "Phase", MRNumber::numberWithFloat(0));
  for (int n = 0; n < 4; ++n) add("attrStripes" + std::to_string(n) + "Linear", MRNumber::numberWithBool(false));
}

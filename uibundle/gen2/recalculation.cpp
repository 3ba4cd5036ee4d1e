// Recalculation of a second-generation record's derived objects: the
// custom outline, the widget mask, the shadow images, the outline layers,
// the figure images, the button's material image and the materials' light
// images and maps, each rebuilt when it is missing and needed or when a bit
// of the recalculation mask names it.
//
//   bit 0        share the custom outline and material maps of the first record
//   bit 1        widget mask              bits 2, 3, 4   button, inlay, highlight map
//   bits 6, 7, 8 their light images       bit 9          button material image
//   bit 13       custom outline           bits 14-17     outside shadows 0-3
//   bits 18-21   inside shadows 0-3       bits 22-25     outline layers 0-3
//   bits 26-29   figure images 0-3

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/razador/log.h"
#include "uibundle/bundle2.h"
#include "uibundle/gen2/bezier_mask.h"
#include "uibundle/gen2/object_fields.h"

using uibundle::gen2::holdField;

namespace {

constexpr uint32_t bit(int n) { return uint32_t{1} << n; }

bool present(const MRString* name) { return name && name->length() > 0; }

bool hasExtension(const MRString* path, const char* type) {
  const std::string file = path->utf8(), ending = std::string(".") + type;
  return file.size() >= ending.size() && file.compare(file.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

Ref<MRString> JXUIBundle2::resourcePath(const MRString* name, const char* type) {
  Ref<MRString> kind = MRString::stringWithUTF8String(type);
  Ref<MRString> path = pathForResource_ofType(name, kind.get());
  // The base remembers one path per name, whatever its type: a name found
  // as one type before would otherwise hide the file of another.
  if (path && !hasExtension(path.get(), type) && bundle() && present(name))
    path = bundle()->pathForResource(name, kind.get());
  return path;
}

void JXUIBundle2::recalcPointersForResolutionData_mask_firstRes(void* record, uint32_t mask, void* firstRecord) {
  if (!record) return;
  auto& r = *static_cast<WidgetResolutionData*>(record);
  auto* first = static_cast<WidgetResolutionData*>(firstRecord);
  auto on = [mask](int n) { return (mask & bit(n)) != 0; };
  // Sharing needs a record to share from; without one, compute.
  const bool share = on(0) && first;

  // 1. The custom outline.
  if ((r.WidgetType == 8 && !r.customOutlineMask && present(r.CustomOutlineName)) || on(13)) {
    if (share) {
      holdField(r.customOutlineMask, first->customOutlineMask);
    } else if (r.CustomOutlineName && r.CustomOutlineName->utf8() == "untitled") {
      holdField(r.customOutlineMask, static_cast<MRObject*>(nullptr));
    } else if (Ref<MRString> pdf = resourcePath(r.CustomOutlineName, "pdf")) {
      // The outline stands in the record as it stands on its page.
      Ref<MRMutableDictionary> built = bezierMaskWithPath(pdf.get());
      uibundle::gen2::mask::turnUpright(built.get());
      holdField(r.customOutlineMask, built.get());
    } else if (Ref<MRString> bez = resourcePath(r.CustomOutlineName, "bez")) {
      Ref<MRMutableDictionary> read = bezierMaskWithPathFile(bez.get(), maxMaskSplines_);
      holdField(r.customOutlineMask, read.get());
    } else {
      MRLog("neither %@.pdf nor %@.bez can be opened\n", r.CustomOutlineName, r.CustomOutlineName);
      return;
    }
  }
  const bool shapeKnown = r.WidgetType != 8 || r.customOutlineMask;

  // 2. The widget mask.
  if ((shapeKnown && !r.mask) || on(1)) recalcMaskForResolutionData(&r);

  // 3 to 5. Shadows and outline layers.
  for (int n = 0; n < 4; ++n) {
    const WidgetOutsideShadow& s = r.outsideShadow[n];
    if ((s.Enabled && s.Opacity != 0 && shapeKnown && !s.image) || on(14 + n)) recalcOutsideShadow_forResolutionData(n, &r);
  }
  for (int n = 0; n < 4; ++n) {
    const WidgetInsideShadow& s = r.insideShadow[n];
    if ((s.Enabled && s.Opacity != 0 && shapeKnown && !s.image) || on(18 + n)) recalcInsideShadow_forResolutionData(n, &r);
  }
  for (int n = 0; n < 4; ++n) {
    const WidgetOutline& o = r.outline[n];
    if ((o.Enabled && o.Opacity != 0 && shapeKnown && !o.image) || on(22 + n)) recalcOutline_forResolutionData(n, &r);
  }

  // 6. Figures.
  for (int n = 0; n < 4; ++n) {
    WidgetFigure& f = r.figure[n];
    if (!((f.Enabled && f.Opacity != 0 && !f.image) || on(26 + n)) || !present(f.Name)) continue;
    Ref<MRString> path = resourcePath(f.Name, "pdf");
    if (!path) {
      MRLog("file %@.pdf can not be opened\n", f.Name);
      return;
    }
    const float size = calculateFigure_size(n, &r);
    const DXPoint center = calculateFigure_center(n, &r);
    const DXRect rect = computeFigure_rectangle(n, &r);
    Ref<JXImage> image =
        f.Render == 2
            ? imageWithPDF_atSize_angle_center_intoRect_redB_greenB_blueB_redW_greenW_blueW_outlineLocation_outlineWidth_outlineOpacity(
                  path.get(), size, f.Angle, center, rect, f.ColorRedB, f.ColorGreenB, f.ColorBlueB, f.ColorRedW,
                  f.ColorGreenW, f.ColorBlueW, f.OutlineLocation, f.LineWidth, f.LineOpacity)
            : imageWithPDF(path.get(), size, f.Angle, center, rect, f.Render == 1, f.ColorRedB, f.ColorGreenB,
                           f.ColorBlueB, f.ColorRedW, f.ColorGreenW, f.ColorBlueW);
    holdField(f.image, image.get());
  }

  // 7. The button's material image.
  WidgetButton& b = r.button;
  if (((b.MaterialType != 0 && b.Enabled && b.Opacity != 0 && !b.materialImage) || on(9)) && present(b.MaterialName)) {
    Ref<MRString> path = resourcePath(b.MaterialName, "png");
    if (!path) {
      MRLog("file %@.png can not be opened\n", b.MaterialName);
      return;
    }
    holdField(b.materialImage, imageWithPath(path.get()));
  }

  // 8 to 10. The materials: their light images, then their maps.
  auto material = [&](WidgetMaterial m, JXImage* const* shared, bool needed, int lightBit, int mapBit) {
    needed = needed && !m.eMap;
    if (needed || on(lightBit) || on(mapBit)) {
      const int count = std::clamp<int32_t>(m.LightCount, 0, kWidgetLightCount);
      for (int k = 0; k < count; ++k) {
        WidgetLight& light = m.lights[k];
        // A light without an image name has no picture to look up.
        if (!present(light.ImageName) || !((light.Type != 0 && !light.image) || on(lightBit))) continue;
        Ref<MRString> path = resourcePath(light.ImageName, "png");
        if (!path) {
          MRLog("file %@.png can not be opened\n", light.ImageName);
          return false;
        }
        holdField(light.image, imageWithPath(path.get()));
      }
    }
    if (needed || on(mapBit)) {
      if (share) {
        holdField(m.eMap, *shared);
      } else {
        Ref<JXImage> map = eMapResultForMaterial(m);
        holdField(m.eMap, map.get());
      }
    }
    return true;
  };
  if (!material(materialOf(b), first ? &first->button.eMap : nullptr,
                b.MaterialType == 0 && b.Enabled && b.Opacity != 0, 6, 2))
    return;
  if (!material(materialOf(r.inlay), first ? &first->inlay.eMap : nullptr, r.inlay.Enabled && r.inlay.Opacity != 0, 7,
                3))
    return;
  material(materialOf(r.highlight), first ? &first->highlight.eMap : nullptr,
           r.highlight.Enabled && r.highlight.Opacity != 0, 8, 4);
}

void JXUIBundle2::recalcMaskForResolutionData(WidgetResolutionData* record) {
  if (!record) return;
  Ref<JXImage> mask =
      calculateResolutionData_maskUnderTransform_withOutset_needsLofting_andRadiusScaleFactor(record, nullptr, 0, true, 1);
  holdField(record->mask, mask.get());
}

namespace {

// The shape scaled about its centre, then moved along the angle.
Ref<MRAffineTransform> shadowTransform(DXPoint c, float offset, float angle, float xScale, float yScale) {
  Ref<MRAffineTransform> t = MRAffineTransform::transform();
  t->translateXBy(std::cos(static_cast<double>(angle)) * offset, std::sin(static_cast<double>(angle)) * offset);
  t->translateXBy(c.x, c.y);
  t->scaleXBy(xScale, yScale);
  t->translateXBy(-c.x, -c.y);
  return t;
}

}  // namespace

void JXUIBundle2::recalcOutsideShadow_forResolutionData(int32_t shadow, WidgetResolutionData* record) {
  if (!record || shadow < 0 || shadow > 3) return;
  WidgetOutsideShadow& s = record->outsideShadow[shadow];
  Ref<MRAffineTransform> t =
      shadowTransform(widgetCenterForResolutionData(record), s.Offset, s.Angle, s.XScale, s.YScale);
  Ref<JXImage> image = calculateResolutionData_maskUnderTransform_withOutset_needsLofting_andRadiusScaleFactor(
      record, t.get(), s.Outset, false, s.RScale);
  holdField(s.image, image.get());
}

void JXUIBundle2::recalcInsideShadow_forResolutionData(int32_t shadow, WidgetResolutionData* record) {
  if (!record || shadow < 0 || shadow > 3) return;
  WidgetInsideShadow& s = record->insideShadow[shadow];
  Ref<MRAffineTransform> t =
      shadowTransform(widgetCenterForResolutionData(record), s.Offset, s.Angle, s.XScale, s.YScale);
  Ref<JXImage> image =
      calculateResolutionData_maskUnderTransform_withOutset_needsLofting_andRadiusScaleFactor(record, t.get(), 0, true, 1);
  holdField(s.image, image.get());
}

void JXUIBundle2::recalcOutline_forResolutionData(int32_t group, WidgetResolutionData* record) {
  if (!record || group < 0 || group > 3) return;
  Ref<JXImage> layer = calculateOutlineLayer_forResolutionData(group, record);
  holdField(record->outline[group].image, layer.get());
}

void JXUIBundle2::recalcMaskForResolution(int level) {
  recalcPointersForResolutionData_mask_firstRes(record(level), 0x3FC002u, nullptr);
}

void JXUIBundle2::recalcOutsideShadow_forResolution(int32_t shadow, int level) {
  if (shadow >= 0 && shadow < 4) recalcPointersForResolutionData_mask_firstRes(record(level), 0x4000u << shadow, nullptr);
}

void JXUIBundle2::recalcInsideShadow_forResolution(int32_t shadow, int level) {
  if (shadow >= 0 && shadow < 4) recalcPointersForResolutionData_mask_firstRes(record(level), 0x40000u << shadow, nullptr);
}

void JXUIBundle2::recalcOutline_forResolution(int32_t group, int level) {
  if (group >= 0 && group < 4) recalcPointersForResolutionData_mask_firstRes(record(level), 0x400000u << group, nullptr);
}

void JXUIBundle2::recalcFigure_forResolution(int32_t figure, int level) {
  if (figure >= 0 && figure < 4) recalcPointersForResolutionData_mask_firstRes(record(level), 0x4000000u << figure, nullptr);
}

void JXUIBundle2::recalcSection_eMapForResolution(int32_t section, int level) {
  const uint32_t mask = section == 0 ? 0x88u : section == 2 ? 0x244u : section == 7 ? 0x110u : 0;
  if (!mask || !record(level)) return;
  if (level == 0)
    recalcPointersForResolutionData_mask_firstRes(record(0), mask, nullptr);
  else
    recalcPointersForResolutionData_mask_firstRes(record(level), mask | 1u, record(0));
}

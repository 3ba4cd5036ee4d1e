// The composition of a second-generation widget image from one record: the
// ordered section list walked once in four phases (under, button, inside,
// figure), each section making one layer from the record's parameters and
// derived images, the layers stacked as they come. Nothing is rendered: the
// result is a lazy image.

#include <algorithm>
#include <cmath>

#include "uibundle/bundle2.h"
#include "uibundle/filters/bundle_report.h"

namespace {

using B = JXUIBundle2;

constexpr int kMaxSections = 24;

// The class of each section type: 0 under, 1 button, 2 inside, 3 figure.
// A type outside the table gets a class after the last, so that it ends
// the walk.
constexpr int kSectionClass[10] = {0, 0, 1, 2, 2, 2, 2, 2, 2, 3};
constexpr int kNoClass = 4;

int sectionClass(int32_t type) { return type >= 0 && type < 10 ? kSectionClass[type] : kNoClass; }

// The name a subindex message gives each section type of four groups.
const char* groupName(int32_t type) {
  switch (type) {
    case 1: return "outside shadow";
    case 3: return "inside shadow";
    case 4: return "inside coloring";
    case 5: return "gradient";
    case 6: return "stripes";
    case 8: return "outline";
    case 9: return "figure";
    default: return nullptr;
  }
}

// A section draws when its group is enabled and its opacity is not 0 (NaN
// passes).
bool drawn(uint8_t enabled, float opacity) { return enabled && opacity != 0; }

// The white layer of an image.
Ref<JXImage> whiteLayer(JXImage* image) { return image ? B::layerFrom_inRed_green_blue(image, 1, 1, 1) : nullptr; }

// The fields material shading reads from a section.
struct Shading {
  JXImage* eMap;
  float blur, brightness, contrast, pull, choke, edge, flat, angle, opacity;
  bool alpha;
};

template <typename Section>
Shading shadingOf(const Section& s) {
  return {s.eMap, s.Blur, s.Brightness, s.Contrast, s.Pull, s.Choke, s.Edge, s.Flat, s.Angle, s.Opacity, s.Alpha != 0};
}

// A lit section's layer: its material map made a shading map, wrapped over
// the height field and shown where the coverage layer covers.
Ref<JXImage> materialShading(const Shading& s, JXImage* heightField, JXImage* coverage, float threeDScale,
                             float ratio, bool transparency) {
  if (!s.eMap || !heightField || !coverage) return nullptr;
  Ref<JXImage> map = B::shadingMap(s.eMap, s.blur, s.brightness, s.contrast, s.pull, s.choke, s.edge, s.flat, s.angle);
  // The height grows with the record's density: summed in double, rounded,
  // then negated.
  const float k = -static_cast<float>(static_cast<double>(threeDScale) + std::log10(static_cast<double>(ratio)));
  return B::shadedImage_heightField_shading_scale_opacity_hasAlpha_transparency(coverage, heightField, map.get(), k,
                                                                                s.opacity, s.alpha, transparency);
}

// The button's height field over the inverted mask: a straight bump for a
// pole or a rectangle without fillet, else relaxed from the mask.
Ref<JXImage> buttonHeightField(const WidgetResolutionData& r, JXImage* inverted) {
  const InitialConditions c = B::initialConditionsFromResolutionData(&r);
  if (r.WidgetType == 7 || (r.WidgetType == 3 && r.button.FilletWidth == 0))
    return B::linearBumpCenter_size_fromLevel_toLevel_angle(c.center, c.size, 0, r.button.Roundness, c.angle);
  return B::heightFieldImage_withBlur_usingDistortion_andInitialConditions(inverted, true, r.button.FilletWidth, c);
}

Ref<JXImage> blurredAbove(Ref<JXImage> image, float radius, int32_t kind = -1) {
  if (!image || !(static_cast<double>(radius) > 0.1)) return image;
  return kind < 0 ? B::blur_radius(image.get(), radius) : B::blur_radius_kind(image.get(), radius, kind);
}

// The working state of one call.
struct Composer {
  const WidgetResolutionData& r;
  Ref<JXImage> under, widget;
  // The inverted mask and the button's height field, made once: the
  // button and the highlight draw over the same relief.
  Ref<JXImage> inverted_, relief_;

  JXImage* inverted() {
    if (!inverted_ && r.mask) inverted_ = B::invert(r.mask);
    return inverted_.get();
  }
  JXImage* relief() {
    if (!relief_ && inverted()) relief_ = buttonHeightField(r, inverted());
    return relief_.get();
  }

  // Phase 1: the inlay or an outside shadow, put over the under image.
  void underSection(int32_t type, int n) {
    Ref<JXImage> layer = type == 0 ? inlay() : outsideShadow(r.outsideShadow[n]);
    if (!layer) return;
    under = under ? B::composite_over(layer.get(), under.get()) : layer;
  }

  Ref<JXImage> inlay() {
    const WidgetInlay& in = r.inlay;
    if (!drawn(in.Enabled, in.Opacity) || !r.mask) return nullptr;
    const InitialConditions flat{};
    Ref<JXImage> height =
        B::heightFieldImage_withBlur_usingDistortion_andInitialConditions(r.mask, false, in.Thickness, flat);
    Ref<JXImage> coverage = whiteLayer(r.mask);
    return materialShading(shadingOf(in), height.get(), coverage.get(), in.ThreeDScale, r.ratio, true);
  }

  Ref<JXImage> outsideShadow(const WidgetOutsideShadow& s) {
    if (!drawn(s.Enabled, s.Opacity) || !s.image) return nullptr;
    Ref<JXImage> shadow =
        s.GradientColor
            ? B::shadowFrom_red1_green1_blue1_alpha1_red2_green2_blue2_alpha2_opacity(
                  s.image, s.Color1Red, s.Color1Green, s.Color1Blue, s.Color1Alpha, s.Color2Red, s.Color2Green,
                  s.Color2Blue, s.Color2Alpha, s.Opacity)
            : B::shadowFrom_red_green_blue_opacity(s.image, s.Color1Red, s.Color1Green, s.Color1Blue, s.Opacity);
    shadow = blurredAbove(shadow, s.Blur);
    if (!shadow || !s.Knockout) return shadow;
    // Cut away inside the widget; without the mask there is nothing to cut
    // with, and the layer is left out.
    if (!r.mask) return nullptr;
    Ref<JXImage> inside = whiteLayer(inverted());
    return B::composite_outOf(shadow.get(), inside.get());
  }

  // Phase 2: one button section. False when the walk must end (no mask).
  bool button() {
    const WidgetButton& b = r.button;
    if (!drawn(b.Enabled, b.Opacity)) return true;
    if (!r.mask) return false;
    switch (b.MaterialType) {
      case 0: {
        Ref<JXImage> coverage = whiteLayer(inverted());
        Ref<JXImage> layer = materialShading(shadingOf(b), relief(), coverage.get(), b.ThreeDScale, r.ratio, false);
        if (layer) widget = layer;
        break;
      }
      case 1: {
        if (!b.materialImage) break;
        const DXRect rect = B::widgetRectangleForResolutionData(&r);
        const DXPoint offset{static_cast<double>(b.PatternOffsetX) + rect.origin.x - 1,
                             static_cast<double>(b.PatternOffsetY) + rect.origin.y - 1};
        Ref<JXImage> layer = B::repeatPattern_atScale_withOffset(b.materialImage, b.PatternScale, offset);
        if (layer) widget = layer;
        break;
      }
      case 2:
        if (b.materialImage) widget = Ref<JXImage>(b.materialImage);
        break;
      case 3:
        widget = nullptr;
        break;
      default:
        break;
    }
    return true;
  }

  // Phase 3: one inside section, blended over the widget image.
  void insideSection(int32_t type, int n) {
    int32_t mode = 0;
    Ref<JXImage> layer;
    switch (type) {
      case 3: {
        const WidgetInsideShadow& s = r.insideShadow[n];
        if (!drawn(s.Enabled, s.Opacity) || !s.image) return;
        Ref<JXImage> inverted = B::invert(s.image);
        layer = B::shadowFrom_red_green_blue_opacity(inverted.get(), s.ColorRed, s.ColorGreen, s.ColorBlue, s.Opacity);
        layer = blurredAbove(layer, s.Blur, 1);
        mode = s.BlendMode;
        break;
      }
      case 4: {
        const WidgetInsideColoring& c = r.insideColoring[n];
        if (!drawn(c.Enabled, c.Opacity)) return;
        layer = B::colorWithRed_green_blue_alpha(c.ColorRed, c.ColorGreen, c.ColorBlue, c.Opacity);
        mode = c.BlendMode;
        break;
      }
      case 5: {
        const WidgetGradient& g = r.gradient[n];
        if (!drawn(g.Enabled, g.Opacity)) return;
        WidgetGradient copy = g;
        // The group has five points: a larger count fades those five, a
        // negative one none.
        const int points = std::clamp<int32_t>(g.NPoints, 0, 5);
        for (int k = 0; k < points; ++k) copy.points[k].Alpha *= g.Opacity;
        layer = B::gradientWithParameters_inRect(&copy, B::widgetRectangleForResolutionData(&r));
        mode = g.BlendMode;
        break;
      }
      case 6: {
        const WidgetStripes& s = r.stripes[n];
        if (!drawn(s.Enabled, s.Opacity)) return;
        layer = B::stripesAt_width_angle_softness_phase_linear_red1_green1_blue1_alpha1_red2_green2_blue2_alpha2(
            B::widgetCenterForResolutionData(&r), s.Width, s.Angle, s.Softness, s.Phase, s.Linear != 0, s.Color1Red,
            s.Color1Green, s.Color1Blue, s.Color1Alpha * s.Opacity, s.Color2Red, s.Color2Green, s.Color2Blue,
            s.Color2Alpha * s.Opacity);
        mode = s.BlendMode;
        break;
      }
      case 7: {
        const WidgetHighlight& h = r.highlight;
        if (!drawn(h.Enabled, h.Opacity) || !r.mask) return;
        Ref<JXImage> coverage = whiteLayer(inverted());
        layer = materialShading(shadingOf(h), relief(), coverage.get(), r.button.ThreeDScale, r.ratio, false);
        mode = h.BlendMode;
        break;
      }
      case 8: {
        const WidgetOutline& o = r.outline[n];
        if (!drawn(o.Enabled, o.Opacity) || !o.image) return;
        layer = Ref<JXImage>(o.image);
        if (o.Fade) {
          Ref<JXImage> fade = B::linearGradientCenter_size_fromAlpha_toAlpha_angle_offset(
              B::widgetCenterForResolutionData(&r), o.FadeWidth, 1.0f, 0.0001f, o.FadeAngle, o.FadeOffset);
          layer = B::composite_into(layer.get(), fade.get());
        }
        mode = o.BlendMode;
        break;
      }
      default:
        return;
    }
    if (!layer) return;
    if (!widget) {
      widget = layer;
      return;
    }
    // A blend mode outside the blend kinds makes no image: the layer is left
    // out instead of losing what lies under it.
    Ref<JXImage> blended = B::blend_over_blendKind(layer.get(), widget.get(), mode);
    if (blended) widget = blended;
  }

  // The end of phase 3: the inside layers are clipped to the widget. They
  // have no bounds of their own, so without a mask nothing of them is kept.
  void clipToWidget() {
    if (!widget) return;
    if (!r.mask) {
      widget = nullptr;
      return;
    }
    Ref<JXImage> inside = whiteLayer(inverted());
    widget = B::composite_into(widget.get(), inside.get());
  }

  // Phase 4: one figure.
  void figure(const WidgetFigure& f) {
    if (!drawn(f.Enabled, f.Opacity) || !f.image) return;
    Ref<JXImage> next;
    switch (f.BlendMode) {
      case 1:
        if (widget) next = B::burn_into_opacity(f.image, widget.get(), f.Opacity);
        break;
      case 2:
        if (widget) next = B::darkerOf_and_opacity(f.image, widget.get(), f.Opacity);
        break;
      case 3:
        if (widget) next = B::gel_over_opacity(f.image, widget.get(), f.Opacity);
        break;
      case 4: {
        // The figure over a light grey copy of itself one unit lower.
        Ref<JXImage> lower = B::offset_by(f.image, 0, -1);
        Ref<JXImage> grey = B::colorWithRed_green_blue_alpha(0.95f, 0.95f, 0.95f, 1);
        Ref<JXImage> shade = B::composite_into(grey.get(), lower.get());
        Ref<JXImage> raised = B::composite_over(f.image, shade.get());
        Ref<JXImage> layer = B::image_withOpacity(raised.get(), f.Opacity);
        next = widget && layer ? B::composite_over(layer.get(), widget.get()) : layer;
        break;
      }
      default: {
        Ref<JXImage> layer = B::image_withOpacity(f.image, f.Opacity);
        next = widget && layer ? B::composite_over(layer.get(), widget.get()) : layer;
        break;
      }
    }
    // Modes 1 to 3 over an empty widget image show the figure at its
    // opacity.
    if (!next && !widget && f.BlendMode >= 1 && f.BlendMode <= 3) next = B::image_withOpacity(f.image, f.Opacity);
    if (next) widget = next;
  }

  Ref<JXImage> result() {
    Ref<JXImage> out = widget;
    if (under) {
      if (r.UnderOpacity != 1.0f) under = B::image_withOpacity(under.get(), r.UnderOpacity);
      out = widget ? B::composite_over(widget.get(), under.get()) : under;
    }
    if (out && r.MasterOpacity != 1.0f) out = B::image_withOpacity(out.get(), r.MasterOpacity);
    return out;
  }
};

}  // namespace

Ref<JXImage> JXUIBundle2::buttonResultForResolutionData(void* record) {
  if (!record) return nullptr;
  const auto& r = *static_cast<const WidgetResolutionData*>(record);
  const int count = std::clamp<int32_t>(r.SectionCount, 0, kMaxSections);
  Composer c{r, nullptr, nullptr, nullptr, nullptr};
  int pos = 0;
  // The subindex of the section at pos, or -1 after its message when it
  // names no group.
  auto group = [&r](int at) {
    const int32_t type = r.Section[at], n = r.SectionIndex[at];
    const char* name = groupName(type);
    if (!name || (n >= 0 && n <= 3)) return name ? n : 0;
    bundle_report::report("the %s subindex for section %d is out of range (value: %d)\n", name, at, n);
    return -1;
  };
  for (; pos < count && sectionClass(r.Section[pos]) == 0; ++pos) {
    const int n = group(pos);
    if (n < 0) return nullptr;
    c.underSection(r.Section[pos], n);
  }
  bool walking = true;
  for (; pos < count && sectionClass(r.Section[pos]) == 1; ++pos) {
    if (!c.button()) {
      walking = false;
      c.widget = nullptr;
      break;
    }
  }
  if (walking) {
    for (; pos < count && sectionClass(r.Section[pos]) == 2; ++pos) {
      const int n = group(pos);
      if (n < 0) return nullptr;
      c.insideSection(r.Section[pos], n);
    }
    c.clipToWidget();
    for (; pos < count && sectionClass(r.Section[pos]) == 3; ++pos) {
      const int n = group(pos);
      if (n < 0) return nullptr;
      c.figure(r.figure[n]);
    }
  }
  return c.result();
}

// Lights and material maps: one light drawn onto the ball of a material
// map, a light's picture, the map of a whole material, the previews of a
// section's ball and shading map, and the colour adjustment of a light's
// colour.

#include <algorithm>
#include <cmath>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"
#include "uibundle/bundle2.h"
#include "uibundle/filters/generator_filters.h"

using generator_filters::outputOfFilter;
using generator_filters::outputOfFilterInFormat;

namespace {

Ref<MRNumber> num(float v) { return MRNumber::numberWithFloat(v); }
Ref<MRNumber> flag(bool v) { return MRNumber::numberWithBool(v); }
Ref<JXVector> point(DXPoint p) { return JXVector::vectorWithX(p.x, p.y); }
Ref<JXVector> point3(float x, float y, float z) { return JXVector::vectorWithX(x, y, z); }
Ref<JXColor> white() { return JXColor::colorWithRed(1, 1, 1, 1); }

// Takes an origin and a size, not two corners, so code that tracks edges has to subtract them
// first, as the end of lightImageResult does.
Ref<JXVector> rectangle(double x, double y, double w, double h) { return JXVector::vectorWithX(x, y, w, h); }

// The map's clear background, in 16-bit RGBA.
Ref<JXImage> clearBackground() {
  // All four components are 0, so areas no light reaches stay transparent and the lights alone
  // decide the map's content.
  return outputOfFilterInFormat("JXConstantColorGenerator", kJXFormatRGBA16,
                                {{"inputColor", JXColor::colorWithRed(0, 0, 0, 0).get()}});
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The single wrap of a hue into the circle.
float wrapped(float h) { return h < 0 ? h + 1 : h > 1 ? h - 1 : h; }

// The material of a lit section of a record: 0 inlay, 2 button, 7
// highlight.
bool sectionMaterial(WidgetResolutionData* r, int32_t section, WidgetLight** lights, int32_t* count, JXImage*** eMap) {
  // The output pointers are written only when the result is true, so callers must test it before
  // reading them. They point into the record and own nothing, which means they are valid only as
  // long as the record is.
  if (!r) return false;
  switch (section) {
    case 0:
      *lights = r->inlay.lights, *count = r->inlay.LightCount, *eMap = &r->inlay.eMap;
      return true;
    case 2:
      *lights = r->button.lights, *count = r->button.LightCount, *eMap = &r->button.eMap;
      return true;
    case 7:
      *lights = r->highlight.lights, *count = r->highlight.LightCount, *eMap = &r->highlight.eMap;
      return true;
    default:
      return false;
  }
}

// The stored count is not trusted as a loop limit: a negative one draws nothing, and one above
// kWidgetLightCount stops at the end of the array.
int lightsToDraw(int32_t count) { return std::clamp<int32_t>(count, 0, kWidgetLightCount); }

// Each light is drawn onto the result of the one before, so light 0 lies at the bottom and the
// array order affects the picture. A light that can't be drawn hands back the image it was given,
// so the chain carries on unbroken.
Ref<JXImage> overlayAll(const WidgetLight* lights, int32_t count, Ref<JXImage> image, DXPoint center, float size,
                        float hue, float saturation, float luminance) {
  for (int k = 0; k < lightsToDraw(count); ++k)
    image = JXUIBundle2::overlayLight_onto_center_size_adjustHue_saturation_luminance(
        &lights[k], image.get(), center, size, hue, saturation, luminance);
  return image;
}

}  // namespace

// Hue is added, saturation multiplies and luminance is an exponent, so 0, 1 and 1 are the neutral
// settings. The inputs are copies and the outputs are written at the very end, so a caller may
// pass the addresses of the same variables, as overlayLight does. Alpha passes through untouched.
void adjustHSL(float* outRed, float* outGreen, float* outBlue, float* outAlpha, float r, float g, float b, float alpha,
               float hue, float saturation, float luminance) {
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
  // These starting values serve greys. When all channels are equal, delta is 0 and the divisions
  // below would fail, so hue and saturation stay 0 and the lightness is the shared channel value.
  float H = 0, S = 0, L = mn;
  if (delta != 0) {
    // For red 0.8, green 0.4 and blue 0.2, delta is 0.6, L is 0.5 and S is 0.6. Red is largest, so
    // H is 0.2 / 3.6 + 1/3, about 0.389.
    L = (mx + mn) * 0.5f;
    S = L <= 0.5f ? delta / (mx + mn) : static_cast<float>(delta / (2.0 - mx - mn));
    const double six = 6.0 * delta;
    // Red sits at 1/3 of the circle, green at 2/3 and blue at 0.
    if (mx == r)
      H = static_cast<float>((g - b) / six + 0.3333333);
    else if (mx == g)
      H = static_cast<float>((b - r) / six + 0.6666667);
    else if (mx == b)
      H = static_cast<float>((r - g) / six);
    // Blue sits at 0, so a blue with more green than red starts out negative: red 0, green 0.5 and
    // blue 1 give -0.083, which wraps to 0.917.
    H = wrapped(H);
    S = clamp01(S);
    L = clamp01(L);
  }
  // One wrap is enough while the hue adjustment lies between -1 and 1, because H is already within
  // the circle. Larger shifts would leave h outside it.
  const float h = wrapped(hue + H);
  const float s = clamp01(saturation * S);
  // As an exponent, luminance leaves black and white where they are for positive values and bends
  // the range between: 2 takes 0.5 down to 0.25, and 0.5 lifts it to about 0.71. A negative
  // exponent can push the result above 1, which the branches below catch.
  float l = static_cast<float>(std::pow(static_cast<double>(L), static_cast<double>(luminance)));
  float q;
  if (l < 0) {
    l = 0, q = 0;
  } else if (l > 1) {
    l = 1, q = 1;
  } else if (l > 0.5f) {
    q = s + l - s * l;
  } else {
    q = (s + 1) * l;
  }
  // p is the lowest channel value, q the highest and e the distance between them. For a grey e is
  // 0, so every branch below yields the same value.
  const float p = 2 * l - q, e = q - p;
  float red, green, blue;
  // Each channel follows the same curve, shifted by a third of the circle: a rise over one sixth,
  // a plateau at q, a fall over one sixth, then p. Red's plateau runs from 1/6 to 1/2, centred on
  // its place at 1/3.
  if (h < 0.1666667f)
    red = p + 6 * h * e;
  else if (h < 0.5f)
    red = q;
  else if (h < 0.6666667f)
    red = p + 6 * (0.6666667f - h) * e;
  else
    red = p;
  if (h < 0.3333333f)
    green = p;
  else if (h < 0.5f)
    green = p + 6 * (h - 0.3333333f) * e;
  else if (h < 0.8333333f)
    green = q;
  else
    green = p + 6 * (1 - h) * e;
  // Blue's plateau straddles the point where the circle closes, so q appears in both the first and
  // the last branch. The example colour with neutral settings has p 0.2 and q 0.8 at hue 0.389:
  // red takes q, green 0.2 + 6 * 0.056 * 0.6 = 0.4 and blue p, which restores the input.
  if (h < 0.1666667f)
    blue = q;
  else if (h < 0.3333333f)
    blue = p + 6 * (0.3333333f - h) * e;
  else if (h < 0.6666667f)
    blue = p;
  else if (h < 0.8333333f)
    blue = p + 6 * (h - 0.6666667f) * e;
  else
    blue = q;
  *outRed = clamp01(red), *outGreen = clamp01(green), *outBlue = clamp01(blue), *outAlpha = alpha;
}

void JXUIBundle2::adjustRed_green_blue_alpha_usingAdjustmentsOfHue_saturation_luminance_producingRed_green_blue_alpha(
    float red, float green, float blue, float alpha, float hue, float saturation, float luminance, float* outRed,
    float* outGreen, float* outBlue, float* outAlpha) {
  // The outputs come last in the method but first in the function, so the arguments change places
  // here.
  adjustHSL(outRed, outGreen, outBlue, outAlpha, red, green, blue, alpha, hue, saturation, luminance);
}

Ref<JXImage> JXUIBundle2::overlayLight_onto_center_size_adjustHue_saturation_luminance(const WidgetLight* l,
                                                                                     JXImage* onto, DXPoint center,
                                                                                     float size, float hue,
                                                                                     float saturation,
                                                                                     float luminance) {
  // This is the answer for every case in which the light can't be drawn: callers get their map
  // back and not null.
  Ref<JXImage> unchanged(onto);
  if (!l || !l->Enabled || l->Type < 0 || l->Type > 3) return unchanged;
  // A light of type 0 is computed from its position and power alone, so no picture is built for
  // it. For the other types the picture may still be null.
  Ref<JXImage> picture = l->Type != 0 ? lightImageResult(l) : nullptr;
  float c[4] = {l->ColorRed, l->ColorGreen, l->ColorBlue, l->ColorAlpha};
  // Neutral settings skip the conversion, which keeps the stored colour exact. Going through
  // adjustHSL would add rounding and clamp components above 1.
  if (!(hue == 0 && saturation == 1 && luminance == 1))
    adjustHSL(&c[0], &c[1], &c[2], &c[3], c[0], c[1], c[2], c[3], hue, saturation, luminance);
  Ref<JXColor> colour = JXColor::colorWithRed(c[0], c[1], c[2], c[3]);
  const float radius = size * 0.5f;
  const DXRect extent = picture ? picture->extent() : DXRect{};
  Ref<JXImage> layer;
  // Without power the light has no falloff to compute, so it becomes a flat colour. Position and
  // brightness play no part in this case, and the test must come before the general one for type
  // 0.
  if (l->Type == 0 && l->Power == 0) {
    layer = colorWithRed_green_blue_alpha(c[0], c[1], c[2], c[3]);
  } else if (l->Type == 0) {
    layer = outputOfFilter("JXMaterialMapLightGenerator",
                           {{"inputBallCenter", point(center).get()},
                            {"inputBallRadius", num(radius).get()},
                            {"inputLightPosition", point3(l->PositionX, l->PositionY, l->PositionZ).get()},
                            {"inputLightPower", num(l->Power).get()},
                            {"inputLightBrightness", num(l->Brightness).get()},
                            {"inputLightColor", colour.get()}});
  } else if (l->Type == 1 || l->Type == 2) {
    // Dividing by the shorter side makes ImageScale independent of the picture's resolution: a
    // picture of 200 by 100 with ImageScale 50 gets a scale of 0.5.
    const float shorter = static_cast<float>(std::min(extent.size.width, extent.size.height));
    // Without a picture there is no size to scale by: the generator, given
    // no image, decides.
    const float scale = picture ? l->ImageScale / shorter : 0;
    // Type 2 is the masked form and gets a fixed up vector along y; type 1 passes none. In the
    // inputs below, the light's own position places the image, while the mask position is what
    // goes in as the light position.
    Ref<JXVector> up = l->Type == 2 ? point3(0, 1, 0) : nullptr;
    layer = outputOfFilter("JXMaterialMapImageLightGenerator",
                           {{"inputReflectedImage", picture.get()},
                            {"inputMasked", flag(l->Type == 2).get()},
                            {"inputBallCenter", point(center).get()},
                            {"inputBallRadius", num(radius).get()},
                            {"inputImagePosition", point3(l->PositionX, l->PositionY, l->PositionZ).get()},
                            {"inputScale", num(scale).get()},
                            {"inputAngle", num(l->ImageAngle).get()},
                            {"inputBrightness", num(l->Brightness).get()},
                            {"inputXOffset", num(l->ImageXOffset).get()},
                            {"inputYOffset", num(l->ImageYOffset).get()},
                            {"inputColor", colour.get()},
                            {"inputLightPosition", point3(l->MaskPositionX, l->MaskPositionY, l->MaskPositionZ).get()},
                            {"inputLightPower", num(l->Power).get()},
                            {"inputUpVector", up.get()}});
  } else {
    // The reflection map takes the picture's width and height and no position or scale. Without a
    // picture, the empty extent set above makes both sizes 0.
    layer = outputOfFilter("JXMaterialMapReflectionMapLightGenerator",
                           {{"inputReflectedImage", picture.get()},
                            {"inputBallCenter", point(center).get()},
                            {"inputBallRadius", num(radius).get()},
                            {"inputReflectedImageWidth", num(static_cast<float>(extent.size.width)).get()},
                            {"inputReflectedImageHeight", num(static_cast<float>(extent.size.height)).get()},
                            {"inputAngle", num(l->ImageAngle).get()},
                            {"inputBrightness", num(l->Brightness).get()},
                            {"inputColor", colour.get()}});
  }
  if (!layer) return unchanged;
  // A blend mode outside the blend kinds makes no image: the light is left
  // out rather than losing the map under it.
  Ref<JXImage> blended = blend_over_blendKind(layer.get(), onto, l->BlendMode);
  return blended ? blended : unchanged;
}

// The picture is built in three steps: draw the shape, blur it, then crop it to bounds tracked
// alongside. Drawn shapes are centred on the origin, while a supplied image starts at it.
Ref<JXImage> JXUIBundle2::lightImageResult(const WidgetLight* l) {
  if (!l) return nullptr;
  const float W = l->PrimitiveWidth, H = l->PrimitiveHeight, R = l->PrimitiveRadius;
  const float lo = l->LowerBlurRadius, up = l->UpperBlurRadius;
  // The radii feed the square roots and the final crop, so an infinite or undefined one is turned
  // away before anything is drawn.
  if (!std::isfinite(lo) || !std::isfinite(up)) return nullptr;
  Ref<JXImage> image;
  double left, bottom, right, top;
  // The bounds are centred on the origin: 100 by 40 gives -50 to 50 across and -20 to 20 upwards.
  auto box = [&] { left = -W / 2.0, bottom = -H / 2.0, right = W / 2.0, top = H / 2.0; };
  switch (l->PrimitiveType) {
    case 1:
      box();
      image = outputOfFilter("JXRectangleGenerator", {{"inputColor", white().get()},
                                                      {"inputRectangle", rectangle(-W / 2, -H / 2, W, H).get()},
                                                      {"inputEdgeBlur", num(1).get()}});
      break;
    case 2:
    case 3: {
      box();
      Ref<JXImage> pattern =
          l->PrimitiveType == 2
              ? outputOfFilter("JXStripGenerator", {{"inputColor", white().get()},
                                                    {"inputCenter", point(DXPoint{0, 0}).get()},
                                                    {"inputWidth", num(l->PrimitiveSpacing).get()},
                                                    {"inputPhase", num(0).get()},
                                                    {"inputThickness", num(l->PrimitiveThickness).get()}})
              : outputOfFilter("JXRectsGenerator", {{"inputColor", white().get()},
                                                    {"inputCenter", point(DXPoint{0, 0}).get()},
                                                    {"inputWidth", num(l->PrimitiveSpacing).get()},
                                                    {"inputXPhase", num(0).get()},
                                                    {"inputYPhase", num(0).get()},
                                                    {"inputThickness", num(l->PrimitiveThickness).get()}});
      // The strip and rectangle patterns receive a spacing and a thickness but no overall size, so
      // this crop is what gives them their width and height.
      image = outputOfFilter("JXCrop",
                             {{"inputImage", pattern.get()}, {"inputRectangle", rectangle(-W / 2, -H / 2, W, H).get()}});
      break;
    }
    case 4: {
      if (!l->image) return nullptr;
      image = Ref<JXImage>(l->image);
      const DXRect e = l->image->extent();
      left = 0, bottom = 0, right = e.size.width, top = e.size.height;
      break;
    }
    default:
      // Every type without a case of its own, 0 included, is drawn as a circle.
      left = -R, bottom = -R, right = R, top = R;
      image = outputOfFilter("JXCircleGenerator", {{"inputColor", white().get()},
                                                   {"inputCenter", point(DXPoint{0, 0}).get()},
                                                   {"inputRadius", num(R).get()},
                                                   {"inputEdgeBlur", num(1).get()}});
      break;
  }
  // This check covers all the cases above, including a supplied image of unlimited extent, whose
  // bounds could not be used for the crop.
  if (!image || !std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(right) || !std::isfinite(top))
    return nullptr;
  // Two radii of exactly 1 mean no extra blur: the shape keeps the edge it was drawn with.
  if (!(lo == 1.0f && up == 1.0f)) {
    // A Gaussian of the smaller radius everywhere, and an axial blur that
    // adds in quadrature up to the larger one at the other edge.
    const bool upward = up > lo;
    // With a lower radius of 3 and an upper one of 5, m is 3 and d is 4, since 3 and 4 in
    // quadrature make 5. The comparison orders the subtraction so that the root never sees a
    // negative number, and it starts the axial blur at the edge with the smaller radius.
    const float m = upward ? lo : up;
    const float d = upward ? std::sqrt(up * up - lo * lo) : std::sqrt(lo * lo - up * up);
    const DXPoint a{0, upward ? bottom : top}, b{0, upward ? top : bottom};
    image = outputOfFilter("JXGaussianBlur", {{"inputImage", image.get()}, {"inputRadius", num(m).get()}});
    image = outputOfFilter("JXAxialBlur", {{"inputImage", image.get()},
                                           {"inputPoint0", point(a).get()},
                                           {"inputPoint1", point(b).get()},
                                           {"inputRadius", num(d).get()}});
  }
  // A blur spreads past the shape, so the bounds grow by twice the radius. The 100 by 40 shape
  // with radii 3 and 5 ends up from -60 to 60 across and from -26 to 30 upwards. A supplied image
  // keeps its own size, and whatever spreads beyond it is cut off.
  if (l->PrimitiveType != 4) {
    const double wide = 2.0 * std::max(lo, up);
    bottom -= 2.0 * lo, top += 2.0 * up, left -= wide, right += wide;
  }
  return outputOfFilter("JXCrop", {{"inputImage", image.get()},
                                   {"inputRectangle", rectangle(left, bottom, right - left, top - bottom).get()}});
}

Ref<JXImage> JXUIBundle2::lightImageResult_lightIndex(int32_t section, int32_t light) {
  WidgetLight* lights;
  int32_t count;
  JXImage** eMap;
  // The index is checked against the array's size and not the section's light count, so a slot
  // beyond the count can still be pictured.
  if (light < 0 || light >= kWidgetLightCount || !sectionMaterial(record(0), section, &lights, &count, &eMap))
    return nullptr;
  return lightImageResult(&lights[light]);
}

// The material's lights are drawn with neutral colour settings on a ball centred at (50, 50) with
// a diameter of 100, which fills the square from 0 to 100 that shadingMap later crops to.
Ref<JXImage> JXUIBundle2::eMapResultForMaterial(WidgetMaterial m) {
  return overlayAll(m.lights, m.LightCount, clearBackground(), DXPoint{50, 50}, 100, 0, 1, 1);
}

Ref<JXImage> JXUIBundle2::eMapSection_resultWithCenter_size_checkerboard_splash_adjustHue_saturation_luminance(
    int32_t section, DXPoint center, float size, bool checkerboard, bool splash, float hue, float saturation,
    float luminance) {
  WidgetLight* lights;
  int32_t count;
  JXImage** eMap;
  if (!sectionMaterial(record(0), section, &lights, &count, &eMap)) return nullptr;
  // The checkerboard is opaque, in two greys, and goes beneath the lights before they are blended,
  // so their blend modes act on it too.
  Ref<JXImage> ground =
      checkerboard ? outputOfFilterInFormat("JXCheckerboardGenerator", kJXFormatRGBA16,
                                            {{"inputCenter", point(DXPoint{0, 0}).get()},
                                             {"inputColor0", JXColor::colorWithRed(0.5, 0.5, 0.5, 1).get()},
                                             {"inputColor1", JXColor::colorWithRed(0.75, 0.75, 0.75, 1).get()},
                                             {"inputWidth", num(10).get()},
                                             {"inputSharpness", num(1).get()}})
                   : clearBackground();
  Ref<JXImage> ball = overlayAll(lights, count, ground, center, size, hue, saturation, luminance);
  // With splash set, light falling outside the ball stays visible. Otherwise the result is cut to
  // the ball, with the same centre and half the size as radius, to match what the lights were
  // drawn with.
  if (splash) return ball;
  return outputOfFilter("JXCropAlphaFilter", {{"inputImage", ball.get()},
                                              {"inputBallCenter", point(center).get()},
                                              {"inputBallRadius", num(size * 0.5f).get()}});
}

// The order matters: the crop follows the blur so that the spread edges are trimmed back to the
// 100 by 100 square before the warp uses the map.
Ref<JXImage> JXUIBundle2::shadingMap(JXImage* eMap, float blur, float brightness, float contrast, float pull,
                                     float choke, float edge, float flat, float angle) {
  Ref<JXImage> map(eMap);
  // The comparison is made in double, where a float 0.1 is slightly more than 0.1, so a stored
  // blur of 0.1 is still applied.
  if (static_cast<double>(blur) > 0.1) map = blur_radius(map.get(), blur);
  if (brightness != 0 || contrast != 0) map = adjust_brightness_andContrast(map.get(), brightness, contrast);
  map = crop_to(map.get(), DXRect{{0, 0}, {100, 100}});
  return materialWarp_pull_choke_edge_flat_angle(map.get(), pull, choke, edge, flat, angle);
}

// The map is drawn afresh from the section's lights and not read from the stored map, so the
// preview reflects the current light settings.
Ref<JXImage> JXUIBundle2::eMapPreviewForSection(int32_t section) {
  WidgetResolutionData* r = record(0);
  WidgetLight* lights;
  int32_t count;
  JXImage** eMap;
  // Success here also proves that the record is not null, which the references taken below depend
  // on.
  if (!sectionMaterial(r, section, &lights, &count, &eMap)) return nullptr;
  Ref<JXImage> map = overlayAll(lights, count, clearBackground(), DXPoint{50, 50}, 100, 0, 1, 1);
  switch (section) {
    case 0: {
      const WidgetInlay& s = r->inlay;
      return shadingMap(map.get(), s.Blur, s.Brightness, s.Contrast, s.Pull, s.Choke, s.Edge, s.Flat, s.Angle);
    }
    case 2: {
      const WidgetButton& s = r->button;
      return shadingMap(map.get(), s.Blur, s.Brightness, s.Contrast, s.Pull, s.Choke, s.Edge, s.Flat, s.Angle);
    }
    // sectionMaterial accepts only 0, 2 and 7, so the default case is the highlight. A section
    // added there needs its own case here, or it would be shaded with the highlight's values.
    default: {
      const WidgetHighlight& s = r->highlight;
      return shadingMap(map.get(), s.Blur, s.Brightness, s.Contrast, s.Pull, s.Choke, s.Edge, s.Flat, s.Angle);
    }
  }
}

// The second-generation bundle's image operations: each wraps one filter,
// made by name, with its inputs set from plain arguments. They hold no
// state and render nothing. Intermediate heights, masks, gradients and
// constant colours are asked for in 32-bit float RGBA.

#include <cmath>
#include <iterator>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/number.h"
#include "uibundle/bundle2.h"
#include "uibundle/filters/generator_filters.h"

using generator_filters::outputOfFilter;
using generator_filters::outputOfFilterInFormat;

namespace {

// These helpers box plain values as objects, because a filter's input list holds object pointers.
// Each returned Ref is a temporary that lasts until the end of the full statement, so the pointer
// taken with get() inside an input list stays valid for the whole call. Don't store such a pointer
// and use it in a later statement.
Ref<MRNumber> num(float v) { return MRNumber::numberWithFloat(v); }
Ref<MRNumber> integer(int32_t v) { return MRNumber::numberWithInt(v); }
Ref<MRNumber> flag(bool v) { return MRNumber::numberWithBool(v); }
Ref<JXVector> point(DXPoint p) { return JXVector::vectorWithX(p.x, p.y); }
Ref<JXColor> colour(float red, float green, float blue, float alpha) {
  return JXColor::colorWithRed(red, green, blue, alpha);
}

// Callers choose this helper or outputOfFilter by the precision they want, since the two differ
// here only in the pixel format asked for. Moving an operation from one to the other changes the
// format of its result, even though the filter and its inputs stay the same.
Ref<JXImage> inRGBAf(const char* name, std::initializer_list<std::pair<const char*, MRObject*>> inputs) {
  return outputOfFilterInFormat(name, kJXFormatRGBAf, inputs);
}

// The six background methods share this helper and differ in the type number they pass: 0, 1, 2,
// 4, 5 and 6. The width reaches the filter unchanged.
Ref<JXImage> background(JXImage* texture, float width, int32_t type) {
  return outputOfFilter("JXBackground", {{"inputMetalTexture", texture},
                                         {"inputPaperWidth", num(width).get()},
                                         {"inputBackgroundType", integer(type).get()}});
}

// The first image is the upper one and the second becomes the background input. Opacity is passed
// on as given, with no clamp to the range 0 to 1.
Ref<JXImage> blendOf(const char* name, JXImage* image, JXImage* under, float opacity) {
  return outputOfFilter(name, {{"inputImage", image}, {"inputBackgroundImage", under}, {"inputOpacity", num(opacity).get()}});
}

// The order of the two images matters: for source-in, source-out and source-atop, swapping them
// gives a different picture.
Ref<JXImage> twoImages(const char* name, JXImage* image, JXImage* under) {
  return outputOfFilter(name, {{"inputImage", image}, {"inputBackgroundImage", under}});
}

Ref<JXImage> transformed(JXImage* image, MRAffineTransform* transform) {
  return outputOfFilter("JXAffineTransform", {{"inputImage", image}, {"inputTransform", transform}});
}

// The filters of the blend kinds 0 to 28.
const char* const kBlendFilters[] = {
    "JXSourceOverCompositing", "JXSourceOverCompositing", "JXDarkenBlendMode",      "JXMultiplyBlendMode",
    "JXColorBurnBlendMode",    "JXLinearBurnBlendMode",   "JXLightenBlendMode",     "JXScreenBlendMode",
    "JXColorDodgeBlendMode",   "JXLinearDodgeBlendMode",  "JXOverlayBlendMode",     "JXSoftLightBlendMode",
    "JXHardLightBlendMode",    "JXVividLightBlendMode",   "JXLinearLightBlendMode", "JXPinLightBlendMode",
    "JXHardMixBlendMode",      "JXDifferenceBlendMode",   "JXExclusionBlendMode",   "JXHueBlendMode",
    "JXSaturationBlendMode",   "JXColorBlendMode",        "JXLuminosityBlendMode",  "JXSourceInCompositing",
    "JXSourceOutCompositing",  "JXSourceAtopCompositing", "JXBehindBlendMode",      "JXAddBlendMode",
    "JXSubtractBlendMode",
};

}  // namespace

// The offset is handed to the filter as its centre, so it is a point in the image's coordinates
// and not a fraction of the pattern's size.
Ref<JXImage> JXUIBundle2::repeatPattern_atScale_withOffset(JXImage* image, float scale, DXPoint offset) {
  return outputOfFilter("JXPatternRepeat",
                        {{"inputImage", image}, {"inputScale", num(scale).get()}, {"inputCenter", point(offset).get()}});
}

// Brightness, contrast and blur are held at 0 here because shadingMap, which ends with this call,
// has already applied its own blur and adjustment to the map. Setting them here as well would
// apply them twice.
Ref<JXImage> JXUIBundle2::materialWarp_pull_choke_edge_flat_angle(JXImage* map, float pull, float choke, float edge,
                                                                  float flat, float angle) {
  // The argument is in radians, the filter's input in degrees.
  float degrees = static_cast<float>(static_cast<double>(angle) * 180.0 / M_PI);
  // The conversion is done in double and narrowed once, at the end: an angle of 1.5707964 becomes
  // 90.
  return outputOfFilter("JXMaterialMap", {{"inputMaterialMap", map},
                                          {"inputPull", num(pull).get()},
                                          {"inputChoke", num(choke).get()},
                                          {"inputEdge", num(edge).get()},
                                          {"inputFlat", num(flat).get()},
                                          {"inputAngle", num(degrees).get()},
                                          {"inputBright", num(0).get()},
                                          {"inputContr", num(0).get()},
                                          {"inputBlur", num(0).get()}});
}

// Zero for both values is the neutral setting: shadingMap leaves this call out in that case.
Ref<JXImage> JXUIBundle2::adjust_brightness_andContrast(JXImage* image, float brightness, float contrast) {
  return outputOfFilter("JXAdjustBrightnessContrast", {{"inputImage", image},
                                                       {"inputBrightness", num(brightness).get()},
                                                       {"inputContrast", num(contrast).get()}});
}

// This is the one background whose width the caller chooses; the five below fix it at 1.
Ref<JXImage> JXUIBundle2::metalBackgroundUsingTexture_andWidth(JXImage* texture, float width) {
  return background(texture, width, 0);
}
Ref<JXImage> JXUIBundle2::lightPaperBackgroundUsingTexture(JXImage* texture) { return background(texture, 1, 1); }
Ref<JXImage> JXUIBundle2::darkPaperBackgroundUsingTexture(JXImage* texture) { return background(texture, 1, 2); }
Ref<JXImage> JXUIBundle2::sarvikGrayBackgroundUsingTexture(JXImage* texture) { return background(texture, 1, 4); }
Ref<JXImage> JXUIBundle2::darkMetalBackgroundUsingTexture(JXImage* texture) { return background(texture, 1, 5); }
Ref<JXImage> JXUIBundle2::lightMetalBackgroundUsingTexture(JXImage* texture) { return background(texture, 1, 6); }

// This blend and the two after it take an opacity and have no entry in kBlendFilters, so
// blend_over_blendKind can't reach them by number.
Ref<JXImage> JXUIBundle2::gel_over_opacity(JXImage* image, JXImage* under, float opacity) {
  return blendOf("JXGelBlendMode", image, under, opacity);
}
Ref<JXImage> JXUIBundle2::darkerOf_and_opacity(JXImage* image, JXImage* under, float opacity) {
  return blendOf("JXDarkerBlendMode", image, under, opacity);
}
Ref<JXImage> JXUIBundle2::burn_into_opacity(JXImage* image, JXImage* under, float opacity) {
  return blendOf("JXBurnBlendMode", image, under, opacity);
}

// The scale is boxed as an integer, so fractional zoom factors can't be expressed. The source
// point and the destination point are separate inputs, which lets the enlarged detail be shown
// somewhere other than where it was taken from.
Ref<JXImage> JXUIBundle2::pixelZoomed_scale_source_destination(JXImage* image, int32_t scale, DXPoint source,
                                                               DXPoint destination) {
  return outputOfFilter("JXPixelZoom", {{"inputImage", image},
                                        {"inputScale", integer(scale).get()},
                                        {"inputSourceCenter", point(source).get()},
                                        {"inputDestCenter", point(destination).get()}});
}

// One point serves as both source and destination, so the zoom stays centred on the spot it
// enlarges.
Ref<JXImage> JXUIBundle2::pixelZoomed_scale_about(JXImage* image, int32_t scale, DXPoint about) {
  return pixelZoomed_scale_source_destination(image, scale, about, about);
}

// The colour's alpha is fixed at 1, so the coverage has to come from the mask. For a fainter
// layer, pass the result through image_withOpacity.
Ref<JXImage> JXUIBundle2::layerFrom_inRed_green_blue(JXImage* mask, float red, float green, float blue) {
  return outputOfFilter("JXAdvancedMaskToAlpha",
                        {{"inputImage", mask}, {"inputColor", colour(red, green, blue, 1).get()}});
}

// The scale argument feeds the shading height factor: it acts on the height field's values and
// doesn't resize the layer. The two flags are independent inputs, one describing the shading map
// and the other choosing the kind of output.
Ref<JXImage> JXUIBundle2::shadedImage_heightField_shading_scale_opacity_hasAlpha_transparency(
    JXImage* layer, JXImage* heightField, JXImage* shading, float scale, float opacity, bool hasAlpha,
    bool transparency) {
  return outputOfFilter("JXAdvancedShadedMaterial", {{"inputImage", layer},
                                                     {"inputHeightField", heightField},
                                                     {"inputShadingMap", shading},
                                                     {"inputShadingHeightFactor", num(scale).get()},
                                                     {"inputShadingOpacity", num(opacity).get()},
                                                     {"inputShadingMapHasAlpha", flag(hasAlpha).get()},
                                                     {"inputGenerateTransparency", flag(transparency).get()}});
}

// The size is a diameter while the filter wants a radius, hence the halving: a size of 80 gives a
// radius of 40.
Ref<JXImage> JXUIBundle2::sphereGradientCenter_size_fromLevel_toLevel(DXPoint center, float size, float fromLevel,
                                                                      float toLevel) {
  return inRGBAf("JXSphereGradient", {{"inputCenter", point(center).get()},
                                      {"inputRadius", num(size * 0.5f).get()},
                                      {"inputLevel1", num(fromLevel).get()},
                                      {"inputLevel2", num(toLevel).get()}});
}

// Unlike the sphere gradient, the size goes in whole. The angle is also passed unconverted, in
// contrast to materialWarp_pull_choke_edge_flat_angle, so the caller must supply it in the
// filter's own unit.
Ref<JXImage> JXUIBundle2::linearBumpCenter_size_fromLevel_toLevel_angle(DXPoint center, float size, float fromLevel,
                                                                        float toLevel, float angle) {
  return inRGBAf("JXLinearBumpField", {{"inputCenter", point(center).get()},
                                       {"inputSize", num(size).get()},
                                       {"inputAngle", num(angle).get()},
                                       {"inputLevel1", num(fromLevel).get()},
                                       {"inputLevel2", num(toLevel).get()}});
}

// Each colour carries its own alpha, so either set of stripes can be transparent. The angle is
// passed on without conversion.
Ref<JXImage>
JXUIBundle2::stripesAt_width_angle_softness_phase_linear_red1_green1_blue1_alpha1_red2_green2_blue2_alpha2(
    DXPoint center, float width, float angle, float softness, float phase, bool linear, float red1, float green1,
    float blue1, float alpha1, float red2, float green2, float blue2, float alpha2) {
  return outputOfFilter("JXUIStripesGenerator", {{"inputCenter", point(center).get()},
                                                 {"inputColor1", colour(red1, green1, blue1, alpha1).get()},
                                                 {"inputColor2", colour(red2, green2, blue2, alpha2).get()},
                                                 {"inputWidth", num(width).get()},
                                                 {"inputAngle", num(angle).get()},
                                                 {"inputSoftness", num(softness).get()},
                                                 {"inputPhase", num(phase).get()},
                                                 {"inputLinear", flag(linear).get()}});
}

// Opacity travels as an input of its own and the colour's alpha stays 1, so the two are not
// multiplied together before the filter sees them.
Ref<JXImage> JXUIBundle2::shadowFrom_red_green_blue_opacity(JXImage* mask, float red, float green, float blue,
                                                            float opacity) {
  return outputOfFilter("JXMakeShadowMask", {{"inputImage", mask},
                                             {"inputColor", colour(red, green, blue, 1).get()},
                                             {"inputOpacity", num(opacity).get()}});
}

// The radius here is a blur radius, and the two extra images steer the result: one is the starting
// height field, the other the constraint. The simpler form below needs only a mask.
Ref<JXImage> JXUIBundle2::heightFieldFrom_radius_initial_constraint(JXImage* image, float radius, JXImage* initial,
                                                                    JXImage* constraint) {
  return inRGBAf("JXHeightFieldFromConstraints", {{"inputImage", image},
                                                  {"inputBlurRadius", num(radius).get()},
                                                  {"inputInitialImage", initial},
                                                  {"inputConstraintImage", constraint}});
}

// Edge clamping is always switched on in this form, and callers have no argument to turn it off.
Ref<JXImage> JXUIBundle2::heightFieldFrom_radius(JXImage* mask, float radius) {
  return inRGBAf("JXAdvancedHeightFieldFromMask",
                 {{"inputImage", mask}, {"inputRadius", num(radius).get()}, {"inputEdgeClamp", flag(true).get()}});
}

// The radius is not tested here, so a caller that wants to avoid a pointless blur must skip the
// call itself, as shadingMap does for small radii.
Ref<JXImage> JXUIBundle2::blur_radius_kind(JXImage* image, float radius, int32_t) {
  return outputOfFilter("JXGaussianBlur", {{"inputImage", image}, {"inputRadius", num(radius).get()}});
}

Ref<JXImage> JXUIBundle2::blur_radius(JXImage* image, float radius) { return blur_radius_kind(image, radius, 0); }

Ref<JXImage> JXUIBundle2::invert(JXImage* image) { return inRGBAf("JXColorInvert", {{"inputImage", image}}); }

// The vector holds the origin followed by the size, not two corners. A rectangle at (10, 20) of
// size 30 by 40 is passed as 10, 20, 30, 40 and reaches to (40, 60).
Ref<JXImage> JXUIBundle2::crop_to(JXImage* image, DXRect rect) {
  Ref<JXVector> r = JXVector::vectorWithX(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  return inRGBAf("JXCrop", {{"inputImage", image}, {"inputRectangle", r.get()}});
}

Ref<JXImage> JXUIBundle2::transfer_X_Y(JXImage* image, float x, float y) {
  return inRGBAf("JXTransferImage", {{"inputImage", image}, {"inputK1", num(x).get()}, {"inputK2", num(y).get()}});
}

// The kind is an index into kBlendFilters, so the table's order is part of the contract: 3 gives
// multiply and 28 gives subtract, while 0 and 1 both give source-over. New filters belong at the
// end, or existing numbers change meaning.
Ref<JXImage> JXUIBundle2::blend_over_blendKind(JXImage* image, JXImage* under, int32_t kind) {
  // A negative kind reads as a large unsigned one: no filter.
  auto index = static_cast<uint32_t>(kind);
  // The limit comes from the table itself, so it follows when entries are added. With 29 entries,
  // kind 29 returns null, and -1 becomes 4294967295 and does too. Callers must handle the null, as
  // overlayLight does by keeping the map it had.
  if (index >= std::size(kBlendFilters)) return nullptr;
  return inRGBAf(kBlendFilters[index], {{"inputImage", image}, {"inputBackgroundImage", under}});
}

// This uses the multiply compositing filter, which is a different filter from the multiply blend
// mode that blend_over_blendKind picks for kind 3.
Ref<JXImage> JXUIBundle2::multiply_with(JXImage* image, JXImage* under) {
  return inRGBAf("JXMultiplyCompositing", {{"inputImage", image}, {"inputBackgroundImage", under}});
}

// The filters of this method and the three below are also kinds 25, 24, 23 and 0 of the table. The
// route differs in format: through the table the result is asked for in 32-bit float, here it is
// not.
Ref<JXImage> JXUIBundle2::composite_atop(JXImage* image, JXImage* under) {
  return twoImages("JXSourceAtopCompositing", image, under);
}
Ref<JXImage> JXUIBundle2::composite_outOf(JXImage* image, JXImage* under) {
  return twoImages("JXSourceOutCompositing", image, under);
}
Ref<JXImage> JXUIBundle2::composite_into(JXImage* image, JXImage* under) {
  return twoImages("JXSourceInCompositing", image, under);
}
Ref<JXImage> JXUIBundle2::composite_over(JXImage* image, JXImage* under) {
  return twoImages("JXSourceOverCompositing", image, under);
}

Ref<JXImage> JXUIBundle2::colorWithColor(JXColor* color) {
  return inRGBAf("JXConstantColorGenerator", {{"inputColor", color}});
}

// Components go in as given, without a clamp. overlayLight uses this for a light of type 0 whose
// power is 0.
Ref<JXImage> JXUIBundle2::colorWithRed_green_blue_alpha(float red, float green, float blue, float alpha) {
  return inRGBAf("JXConstantColorGenerator", {{"inputColor", colour(red, green, blue, alpha).get()}});
}

// The steps read backwards: the last one added acts on a point first. A point is moved so that the
// pivot lies at the origin, turned, then moved back. With the pivot at (10, 0) and a quarter turn,
// (12, 0) goes to (2, 0), (0, 2) and finally (10, 2), while the pivot itself stays put.
Ref<JXImage> JXUIBundle2::rotate_by_about(JXImage* image, float angle, DXPoint about) {
  Ref<MRAffineTransform> t = MRAffineTransform::transform();
  t->translateXBy(about.x, about.y);
  t->rotateByRadians(angle);
  t->translateXBy(-about.x, -about.y);
  return transformed(image, t.get());
}

// The same sandwich of moves keeps the given point fixed. With a factor of 2 about (10, 0), the
// point (12, 0) becomes (2, 0), then (4, 0), then (14, 0).
Ref<JXImage> JXUIBundle2::scale_by_about(JXImage* image, float factor, DXPoint about) {
  Ref<MRAffineTransform> t = MRAffineTransform::transform();
  t->translateXBy(about.x, about.y);
  t->scaleBy(factor);
  t->translateXBy(-about.x, -about.y);
  return transformed(image, t.get());
}

// The distances stay in double up to the transform, unlike the float arguments of most operations
// here.
Ref<JXImage> JXUIBundle2::offset_by(JXImage* image, double dx, double dy) {
  Ref<MRAffineTransform> t = MRAffineTransform::transform();
  t->translateXBy(dx, dy);
  return transformed(image, t.get());
}

Ref<JXImage> JXUIBundle2::image_withOpacity(JXImage* image, float opacity) {
  return outputOfFilter("JXOpacity", {{"inputImage", image}, {"inputOpacity", num(opacity).get()}});
}

// The whole-button filter's class, its composition of the passes' layers
// and the region-of-interest methods its kernels are applied with.

#include "uibundle/filters/full_button/full_button.h"

#include <atomic>
#include <cmath>

#include "platform/dizuzi/geometry.h"
#include "filters/material_kernels.h"
#include "helvin/JXSampler.h"
#include "image/api/array_utils.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/blend_filters.h"
#include "uibundle/filters/full_button/pass_support.h"
#include "uibundle/filters/generator_filters.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;
using namespace full_button;

// The runtime name is the member's own name turned into a string, so renaming a member also
// renames the variable that the runtime knows. The wrappers below differ just in the object type
// they encode.
#define HV_IVAR(NAME, TYPE) MRAddIvar<&JXFullButton::NAME>(cls, #NAME, TYPE)
#define HV_NUMBER(NAME) HV_IVAR(NAME, "@\"MRNumber\"")
#define HV_IMAGE(NAME) HV_IVAR(NAME, "@\"JXImage\"")
#define HV_VECTOR(NAME) HV_IVAR(NAME, "@\"JXVector\"")
#define HV_COLOUR(NAME) HV_IVAR(NAME, "@\"JXColor\"")
// Registers the class under JXFilter with its input variables and methods. An input that is added
// as a member needs its line here too, with the wrapper that fits its type.
MR_DEFINE_CLASS(JXFullButton, JXFilter, [](MRClass* cls) {
  HV_NUMBER(inputButtonMaterialType);
  HV_IMAGE(inputButtonMaterialMap);
  HV_VECTOR(inputButtonPatternCenter);
  HV_NUMBER(inputButtonPatternScale);
  HV_NUMBER(inputButtonStretchPoint);
  HV_NUMBER(inputButtonStretchAmount);
  HV_IMAGE(inputInlayMaterialMap);
  HV_IMAGE(inputHighlightMaterialMap);
  HV_IMAGE(inputFigure);
  HV_IMAGE(inputStripeGradient);
  HV_NUMBER(inputButtonType);
  HV_NUMBER(inputButtonMapRadius);
  HV_NUMBER(inputInlayMapRadius);
  HV_NUMBER(inputHighlightMapRadius);
  HV_VECTOR(inputRoundButtonCenter);
  HV_VECTOR(inputLozengeButtonPoint1);
  HV_VECTOR(inputLozengeButtonPoint2);
  HV_VECTOR(inputRoundRectangleRect);
  HV_NUMBER(inputRoundRectangleHorizontal);
  HV_NUMBER(inputRoundRectanglePointerShape);
  HV_NUMBER(inputRoundRectanglePointerDirection);
  HV_NUMBER(inputRoundRectanglePointiness);
  HV_NUMBER(inputRectangleHorizontal);
  HV_NUMBER(inputButtonCurvature);
  HV_NUMBER(inputOddDirection);
  HV_NUMBER(inputPoleHorizontal);
  HV_NUMBER(inputPoleAngle);
  HV_NUMBER(inputPoleStripeWidth);
  HV_NUMBER(inputPoleSoftness);
  HV_COLOUR(inputPoleStripeColor);
  HV_COLOUR(inputPoleBackgroundColor);
  HV_NUMBER(inputUseStripeGradient);
  HV_NUMBER(inputStripeGradientSize);
  HV_NUMBER(inputPhase);
  HV_NUMBER(inputShowInlay);
  HV_NUMBER(inputInlayRadius);
  HV_NUMBER(inputInlayThickness);
  HV_NUMBER(inputInlayOpacity);
  HV_NUMBER(inputButtonRadius);
  HV_NUMBER(inputButtonHorizontalRadius);
  HV_NUMBER(inputButtonVerticalRadius);
  HV_NUMBER(inputButtonRoundness);
  HV_NUMBER(inputUndulationPeriod);
  HV_NUMBER(inputUndulationAmount);
  HV_COLOUR(inputUndulationColor);
  HV_NUMBER(inputShowOutline);
  HV_NUMBER(inputOutlineMaxRadius);
  HV_NUMBER(inputOutlineThickness);
  HV_NUMBER(inputOutlineOpacity);
  HV_COLOUR(inputOutlineColor);
  HV_NUMBER(inputOutlineFade);
  HV_NUMBER(inputOutlineFadeAngle);
  HV_NUMBER(inputOutlineFadeWidth);
  HV_NUMBER(inputShowHighlight);
  HV_NUMBER(inputHighlightOpacity);
  HV_NUMBER(inputShowOutsideShadow);
  HV_NUMBER(inputOutsideShadowBlurRadius);
  HV_COLOUR(inputOutsideShadowColor);
  HV_VECTOR(inputOutsideShadowOffset);
  HV_NUMBER(inputOutsideShadowOpacity);
  HV_NUMBER(inputOutsideShadowScale);
  HV_NUMBER(inputShowInsideShadow);
  HV_NUMBER(inputInsideShadowBlurRadius);
  HV_NUMBER(inputShowInsideColoring);
  HV_COLOUR(inputInsideColoringColor);
  HV_COLOUR(inputInsideShadowColor);
  HV_VECTOR(inputLayerOffset);
  HV_VECTOR(inputInsideShadowOffset);
  HV_NUMBER(inputInsideColoringOpacity);
  HV_NUMBER(inputInsideShadowOpacity);
  HV_NUMBER(inputShowButton);
  HV_NUMBER(inputLayerOpacity);
  HV_NUMBER(inputShowFigure);
  HV_NUMBER(inputFigureOpacity);
  HV_NUMBER(inputFigureBlendMode);
  HV_NUMBER(inputMasterOpacity);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXFullButton::outputImage>());
  // The colons in each selector match the parameters of the method behind it: two for a sampler
  // index and a rectangle, three when a userInfo object follows. A changed signature has to be
  // matched by its selector.
  cls->addMethod(MR_SELECTOR("highlightROI:forRect:"), MRImplementation<&JXFullButton::highlightROI>());
  cls->addMethod(MR_SELECTOR("stretchImageHorizontalROI:forRect:userInfo:"),
                 MRImplementation<&JXFullButton::stretchImageHorizontalROI>());
  cls->addMethod(MR_SELECTOR("patternRepeatROI:forRect:userInfo:"),
                 MRImplementation<&JXFullButton::patternRepeatROI>());
  cls->addMethod(MR_SELECTOR("buttonROI:forRect:userInfo:"), MRImplementation<&JXFullButton::buttonROI>());
  cls->addMethod(MR_SELECTOR("inlayROI:forRect:"), MRImplementation<&JXFullButton::inlayROI>());
})
#undef HV_IVAR
#undef HV_NUMBER
#undef HV_IMAGE
#undef HV_VECTOR
#undef HV_COLOUR

namespace {

// Reads a sampler at the pixel being drawn. S must be a string literal, since the pieces are
// joined with the surrounding kernel source by literal concatenation.
#define HV_SAMPLE(S) "sample(" S ", samplerCoord(" S "))"

// The upper sampler drawn over the lower (source-over).
const char kOver[] =
    "kernel vec4 sOver(sampler lower, sampler upper) {\n"
    "  vec4 l = " HV_SAMPLE("lower") ";\n"
    "  vec4 u = " HV_SAMPLE("upper") ";\n"
    "  vec4 r = u + l * (1.0 - u.a);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The body at the layer opacity, tinted by the colouring colour within its
// alpha, and darkened by the shadow colour where the (blurred, moved)
// inside-shadow source leaves the shape uncovered. Both colours carry their
// opacity as alpha.
const char kInsideShadow[] =
    "kernel vec4 insideShadow(sampler button, sampler shadow, __color coloring, __color shadowColor,"
    " float opacity) {\n"
    "  vec4 b = " HV_SAMPLE("button") " * opacity;\n"
    "  float s = 1.0 - " HV_SAMPLE("shadow") ".a;\n"
    "  vec4 r = coloring * b.a + b * (1.0 - coloring.a);\n"
    "  r = shadowColor * (s * b.a) + r * (1.0 - shadowColor.a * s);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The figure over the lower layer at the opacity.
const char kOverOpacity[] =
    "kernel vec4 sOverOpacity(sampler lower, sampler figure, float opacity) {\n"
    "  vec4 l = " HV_SAMPLE("lower") ";\n"
    "  vec4 u = " HV_SAMPLE("figure") " * opacity;\n"
    "  vec4 r = u + l * (1.0 - u.a);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The engraved copy: a light imprint of the figure's alpha (the sampler
// is already shifted) at half the opacity, under the figure itself.
const char kOverOpacityEngraved[] =
    "kernel vec4 sOverOpacityEngraved(sampler lower, sampler figure, float opacity) {\n"
    "  vec4 l = " HV_SAMPLE("lower") ";\n"
    "  vec4 u = vec4(1.0) * (" HV_SAMPLE("figure") ".a * opacity * 0.5);\n"
    "  vec4 r = u + l * (1.0 - u.a);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// These three take the same arguments in the same order as sOverOpacity (lower, figure, opacity),
// which lets outputImage run the figure modes through one helper.
const char kBurnOpacity[] = HV_BLEND_KERNEL("sBurnOpacity", HV_BURN_RULE);
const char kDarkerOpacity[] = HV_BLEND_KERNEL("sDarkerOpacity", HV_DARKER_RULE);
const char kGelOpacity[] = HV_BLEND_KERNEL("sGelOpacity", HV_GEL_RULE);

// Colour and alpha scaled by the opacity.
const char kOpacity[] =
    "kernel vec4 sOpacity(sampler image, float opacity) {\n"
    "  vec4 r = " HV_SAMPLE("image") " * opacity;\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";
#undef HV_SAMPLE

// One slot for each kernel source above, shared by all instances of the filter and hence atomic. A
// slot has to be passed with the source it belongs to, in every call.
std::atomic<JXKernel*> g_over{nullptr}, g_insideShadow{nullptr}, g_overOpacity{nullptr}, g_engraved{nullptr},
    g_burn{nullptr}, g_darker{nullptr}, g_gel{nullptr}, g_opacity{nullptr};

Ref<JXSampler> samplerOf(JXImage* image) { return JXSampler::samplerWithImage(image); }

// The blur is an option of the sampler, so no separate blurred image is made here. Callers take a
// plain sampler when the radius is 0.
Ref<JXSampler> blurred(JXImage* image, MRNumber* radius) {
  return JXSampler::samplerWithImage_keysAndValues(image, {{MRSTR(kJXSamplerBlur).get(), radius}});
}

Ref<JXSampler> translated(JXImage* image, double x, double y) {
  Ref<MRArray> matrix = JX_arrayWithAffineTransform(DXAffineTransformMakeTranslation(x, y));
  return JXSampler::samplerWithImage_keysAndValues(image, {{MRSTR(kJXSamplerAffineMatrix).get(), matrix.get()}});
}

// Gives null when either sampler has no definition; over and the figure's blend helper then give
// no image instead of calling the kernel.
Ref<JXFilterShape> unionOf(const JXSampler* a, const JXSampler* b) {
  Ref<JXFilterShape> da = a->definition(), db = b->definition();
  if (!da || !db) return Ref<JXFilterShape>();
  return da->unionWith(db.get());
}

// The upper layer over the lower with the union of their domains.
Ref<JXImage> over(JXFilter* f, JXSampler* lower, JXSampler* upper) {
  Ref<JXFilterShape> domain = unionOf(lower, upper);
  if (!domain) return Ref<JXImage>();
  return applyKernel(f, kOver, &g_over, {lower, upper}, domain.get());
}

Ref<MRNumber> zero() { return MRNumber::numberWithFloat(0.0f); }

// The opacity replaces the colour's own alpha and is not multiplied with it: a colour with alpha
// 0.5 at opacity 0.8 comes out with alpha 0.8. A null colour counts as black.
Ref<JXColor> colourAt(JXColor* c, double alpha) {
  const double blue = c ? c->blue() : 0, green = c ? c->green() : 0, red = c ? c->red() : 0;
  return JXColor::colorWithRed(red, green, blue, alpha);
}

}  // namespace

// Builds the picture from the bottom up, with current holding the latest image and a sampler
// wrapped round it for the next pass. The inlay and outside shadow are prepared first but put
// underneath after the clipping. A missing body, inside-shadow source or clipped image ends the
// whole output with null, while a missing optional layer is left out.
MRObject* JXFullButton::outputImage() {
  // Type 7 is the type without a button; other types outside 0-6 have no
  // shape and give nothing either.
  const int32_t type = inputButtonType ? inputButtonType->intValue() : 0;
  if (type < 0 || type > 6) return nullptr;

  // Under layers: the outside shadow over the inlay.
  Ref<JXImage> inlay = computeInlay();
  Ref<JXImage> outside = computeOutsideShadow();
  Ref<JXSampler> under = inlay ? samplerOf(inlay.get()) : Ref<JXSampler>();
  if (outside) {
    // A radius of exactly 0 samples the shadow as it is, without the blur option.
    Ref<JXSampler> h = floatOf(inputOutsideShadowBlurRadius.get()) == 0
                           ? samplerOf(outside.get())
                           : blurred(outside.get(), static_cast<MRNumber*>(numberOrZero(inputOutsideShadowBlurRadius.get())));
    if (under) {
      Ref<JXImage> both = over(this, under.get(), h.get());
      // If the two cannot be joined, under becomes empty and neither layer is drawn.
      under = both ? samplerOf(both.get()) : Ref<JXSampler>();
    } else {
      under = h;
    }
  }

  // The body with its inside colouring and shadow.
  Ref<JXImage> button = computeButton();
  Ref<JXImage> source = computeInsideShadow();
  // Both images are needed even when the button is hidden or its inside shadow is off, because the
  // kernel below samples them in every case.
  if (!button || !source) return nullptr;
  const float insideBlur = floatOf(inputInsideShadowBlurRadius.get());
  // With the inside shadow off its colour is transparent, so the kernel's result does not depend
  // on this sampler and the blur can be skipped.
  Ref<JXSampler> shadow = insideBlur != 0 && boolOf(inputShowInsideShadow.get())
                              ? blurred(source.get(), inputInsideShadowBlurRadius.get())
                              : samplerOf(source.get());
  // A hidden button is drawn at opacity 0 and not skipped: each term of the kernel is scaled by
  // the body, so the result is transparent but keeps its domain, and the highlight and outline
  // still have a layer to go over. The Ref must outlive the kernel call, as layerOpacity is a raw
  // pointer to it.
  Ref<MRNumber> hidden = zero();
  MRObject* layerOpacity =
      boolOf(inputShowButton.get()) ? numberOrZero(inputLayerOpacity.get()) : static_cast<MRObject*>(hidden.get());
  const double offsetY = component(inputLayerOffset.get(), 1), offsetX = component(inputLayerOffset.get(), 0);
  Ref<JXSampler> body = translated(button.get(), -offsetX, -offsetY);
  const float coloringOpacity = floatOf(inputInsideColoringOpacity.get());
  // Transparent black leaves the body unchanged in the kernel (0 * b.a + b * 1), so switching the
  // colouring off needs no second kernel. The shadow colour below works the same way.
  Ref<JXColor> coloring = boolOf(inputShowInsideColoring.get()) && coloringOpacity != 0
                              ? colourAt(inputInsideColoringColor.get(), coloringOpacity)
                              : JXColor::colorWithRed(0, 0, 0, 0);
  const float shadowOpacity = floatOf(inputInsideShadowOpacity.get());
  Ref<JXColor> shadowColour = boolOf(inputShowInsideShadow.get()) && shadowOpacity != 0
                                  ? colourAt(inputInsideShadowColor.get(), shadowOpacity)
                                  : JXColor::colorWithRed(0, 0, 0, 0);
  if (!body || !shadow) return nullptr;
  // The result covers the moved body's domain alone; a blurred shadow that reaches further does
  // not widen it.
  Ref<JXFilterShape> bodyDomain = body->definition();
  // Arguments follow the kernel's parameter order. For an opaque body, a shadow sample with alpha
  // 0.25 and a shadow colour with alpha 0.4, s is 0.75: the tinted body is kept at 1 - 0.3 = 0.7
  // and the shadow colour is added at 0.75.
  Ref<JXImage> current = applyKernel(this, kInsideShadow, &g_insideShadow,
                                     {body.get(), shadow.get(), coloring.get(), shadowColour.get(), layerOpacity},
                                     bodyDomain.get());
  if (!current) return nullptr;
  Ref<JXSampler> layer = samplerOf(current.get());

  // Highlight and outline over the body, then all of it clipped.
  if (Ref<JXImage> highlight = computeHighlight()) {
    Ref<JXSampler> upper = samplerOf(highlight.get());
    // When the join fails, current keeps the body without the highlight. The sampler is made anew
    // afterwards because the old one still refers to the previous image.
    if (Ref<JXImage> next = over(this, layer.get(), upper.get())) current = next;
    layer = samplerOf(current.get());
  }
  if (Ref<JXImage> outline = computeOutline()) {
    Ref<JXSampler> upper = samplerOf(outline.get());
    if (Ref<JXImage> next = over(this, layer.get(), upper.get())) current = next;
  }
  Ref<JXImage> mask = computeAlphaMask();
  // Source-in keeps the input in proportion to the background's alpha, so body, highlight and
  // outline are cut to the mask. This has to come before the under layers are joined; otherwise
  // the outside shadow would be cut off at the button's shape as well.
  current = generator_filters::outputOfFilter("JXSourceInCompositing",
                                              {{"inputImage", current.get()}, {"inputBackgroundImage", mask.get()}});
  if (!current) return nullptr;
  Ref<JXSampler> all = samplerOf(current.get());
  // The clipped button is the upper layer here. If the join fails, it goes on alone.
  if (under) {
    if (Ref<JXImage> next = over(this, under.get(), all.get())) current = next;
    all = samplerOf(current.get());
  }

  // The figure, in its blend mode.
  if (boolOf(inputShowFigure.get()) && floatOf(inputFigureOpacity.get()) != 0 && inputFigure) {
    Ref<JXSampler> figure = samplerOf(inputFigure.get());
    MRObject* opacity = numberOrZero(inputFigureOpacity.get());
    const int32_t mode = inputFigureBlendMode ? inputFigureBlendMode->intValue() : 0;
    // Runs one figure kernel over the union of both domains, so a figure that reaches past the
    // button is not cut. The source and slot must be a pair, and the result is null when there is
    // no union.
    auto blend = [&](const char* source, std::atomic<JXKernel*>* slot, JXSampler* lower, JXSampler* upper) {
      Ref<JXFilterShape> domain = unionOf(lower, upper);
      return domain ? applyKernel(this, source, slot, {lower, upper, opacity}, domain.get()) : Ref<JXImage>();
    };
    // Stays empty when a blend fails, which leaves the picture as it was, without a figure.
    Ref<JXImage> next;
    switch (mode) {
      case 0: next = blend(kOverOpacity, &g_overOpacity, all.get(), figure.get()); break;
      case 1: next = blend(kBurnOpacity, &g_burn, all.get(), figure.get()); break;
      case 2: next = blend(kDarkerOpacity, &g_darker, all.get(), figure.get()); break;
      case 3: next = blend(kGelOpacity, &g_gel, all.get(), figure.get()); break;
      // Two passes: the shifted imprint goes down first, then the figure over it, so the imprint
      // shows mainly where the figure does not cover it. At opacity 0.8 a solid part of the figure
      // leaves an imprint of 0.8 * 0.5 = 0.4, and the figure then keeps 0.2 of what lies under it.
      case 4: {
        Ref<JXSampler> shifted = translated(inputFigure.get(), 0, -1);
        Ref<JXImage> engraved = blend(kOverOpacityEngraved, &g_engraved, all.get(), shifted.get());
        // Without the imprint the figure is not drawn either.
        if (!engraved) break;
        Ref<JXSampler> a1 = samplerOf(engraved.get());
        next = blend(kOverOpacity, &g_overOpacity, a1.get(), figure.get());
        break;
      }
      // A mode outside 0-4 draws no figure.
      default: break;
    }
    if (next) {
      current = next;
      // The opacity pass below reads all and not current, so the two must stay in step.
      all = samplerOf(current.get());
    }
  }

  // The master opacity over all of it.
  if (floatOf(inputMasterOpacity.get()) == 1.0f) return autoreleased(current);
  Ref<JXFilterShape> domain = all->definition();
  return autoreleased(applyKernel(this, kOpacity, &g_opacity, {all.get(), numberOrZero(inputMasterOpacity.get())},
                                  domain.get()));
}

// ---- Regions of interest.

DXRect JXFullButton::highlightROI(int32_t, DXRect) {
  // The whole map is asked for whatever part of the output is being drawn, so index and rectangle
  // are not used. An unset map gives the null rectangle.
  return inputHighlightMaterialMap ? inputHighlightMaterialMap->extent() : DXRectNull;
}

DXRect JXFullButton::inlayROI(int32_t, DXRect) {
  return inputInlayMaterialMap ? inputInlayMaterialMap->extent() : DXRectNull;
}

// Index 0 is the material, whose sampler arrives as userInfo; any other index stands for the
// stripe gradient. A userInfo that is null or of another class gives the null rectangle.
DXRect JXFullButton::buttonROI(int32_t index, DXRect, MRObject* userInfo) {
  if (index == 0) {
    auto* material = dynamic_cast<JXSampler*>(userInfo);
    return material ? material->extent() : DXRectNull;
  }
  return inputStripeGradient ? inputStripeGradient->extent() : DXRectNull;
}

DXRect JXFullButton::patternRepeatROI(int32_t, DXRect, MRObject* userInfo) {
  auto* material = dynamic_cast<JXSampler*>(userInfo);
  return material ? material->extent() : DXRectNull;
}

// Finds which span of the source a stretched output span reads. userInfo is an array of the source
// sampler, the stretch point and the stretch amount, the last two as fractions of the source
// width.
DXRect JXFullButton::stretchImageHorizontalROI(int32_t, DXRect rect, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  // Without the three entries the requested rectangle is used as it stands.
  if (info == nullptr || info->count() < 3) return material_kernels::finiteOrNull(rect);
  auto* source = dynamic_cast<JXSampler*>(info->objectAtIndex(0));
  // With no sampler W is 0, so s and l are 0 too and the map gives each position back unchanged.
  const float W = source ? static_cast<float>(source->extent().size.width) : 0.0f;
  const float s = floatOf(dynamic_cast<MRNumber*>(info->objectAtIndex(1))) * W;
  const float l = floatOf(dynamic_cast<MRNumber*>(info->objectAtIndex(2))) * W;
  const float x0 = static_cast<float>(rect.origin.x);
  const float x1 = static_cast<float>(static_cast<double>(x0) + rect.size.width);
  // Positions up to s stay, those within the stretched band from s to s + l fall on s, and those
  // beyond move back by l. With W = 200, s = 100 and l = 50, an output span from 80 to 180 reads
  // 80 to 130, and one from 110 to 140 shrinks to width 0 at 100.
  auto map = [&](float v) { return v > s + l ? v - l : std::fmin(s, v); };
  // For l of at least 0 the map does not decrease, so mapping the two ends is enough to bound what
  // lies between them. The vertical range passes through unchanged.
  const float m0 = map(x0), m1 = map(x1);
  return material_kernels::finiteOrNull(DXRect{{m0, rect.origin.y}, {m1 - m0, rect.size.height}});
}

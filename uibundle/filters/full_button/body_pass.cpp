// The button body: the shape of the button type shaded from the material
// ball, or the material map repeated as a pattern, placed, or stretched and
// placed (the alpha mask cuts those to the shape).

#include <atomic>
#include <cmath>

#include "helvin/JXSampler.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/full_button/material_shading.h"
#include "uibundle/filters/full_button/pass_support.h"
#include "uibundle/filters/generator_filters.h"
#include "uibundle/filters/generator_support.h"

using namespace full_button;
using namespace generator_support;

namespace {

// The pieces are string literals joined at compile time and share kernel variables by name:
// HV_BODY_INSIDE names sd, so it follows the shape text, and a tint rewrites m, the material's
// colour, in place.
#define HV_BODY(NAME, PARAMS, SHAPE, TINT) HV_SHADING_KERNEL(NAME, "material", PARAMS, SHAPE, TINT, "inside")
#define HV_BODY_INSIDE HV_INSIDE("inside", "sd")

const char kRound[] = HV_BODY("roundButton", "vec2 center, float radius, float invRadius, vec2 msize",
                              HV_ROUND_SHAPE HV_BODY_INSIDE, "");
// Stripes across the axis: a cosine of the position along D at the
// frequency and phase of u, tinted with the premultiplied undulation colour.
const char kLozenge[] = HV_BODY(
    "lozengeButton",
    "vec2 a, vec2 b, vec2 d, vec2 nrm, float radius, float invRadius, vec2 msize, vec3 u, __color undulation",
    HV_LOZENGE_SHAPE HV_BODY_INSIDE,
    "  float w = 0.5 + 0.5 * cos(6.283185307179586 * (dot(p, u.xy) + u.z));\n"
    "  m = undulation * (w * m.a) + m * (1.0 - undulation.a * w);\n");
// Shared by the four round rectangle kernels, so their argument lists differ only by e1 and e2 at
// the end. HV_PROFILE_X or HV_PROFILE_Y sets the direction in which q is applied.
#define HV_RR_PARAMS "vec2 lo, vec2 hi, float radius, float invRadius, vec2 msize, vec3 q"
const char kRoundRectHoriz[] =
    HV_BODY("roundRectButtonHoriz", HV_RR_PARAMS, HV_ROUND_RECT_SHAPE(HV_PROFILE_X) HV_BODY_INSIDE, "");
const char kRoundRectHorizPointer[] = HV_BODY("roundRectButtonHorizPointer", HV_RR_PARAMS ", vec3 e1, vec3 e2",
                                              HV_ROUND_RECT_POINTER_SHAPE(HV_PROFILE_X) HV_BODY_INSIDE, "");
const char kRoundRectVert[] =
    HV_BODY("roundRectButtonVert", HV_RR_PARAMS, HV_ROUND_RECT_SHAPE(HV_PROFILE_Y) HV_BODY_INSIDE, "");
const char kRoundRectVertPointer[] = HV_BODY("roundRectButtonVertPointer", HV_RR_PARAMS ", vec3 e1, vec3 e2",
                                             HV_ROUND_RECT_POINTER_SHAPE(HV_PROFILE_Y) HV_BODY_INSIDE, "");
// As in the other body kernels, the arguments in computeButton are matched with these parameters
// by position, after the material sampler.
const char kOdd[] = HV_BODY("oddButton",
                            "vec3 el, vec3 er, vec3 eb, vec3 et, vec2 oc, float radius, float invRadius,"
                            " float halfLength, float curvature, vec2 msize",
                            HV_ODD_SHAPE HV_BODY_INSIDE, "");
const char kRect[] = HV_BODY("rectButton", "vec3 el, vec3 er, vec3 eb, vec3 et, float hr, float vr, vec3 q, vec2 msize",
                             HV_RECT_SHAPE HV_BODY_INSIDE, "");
const char kPane[] = HV_BODY("paneButton", "vec2 lo, vec2 hi, float radius, float invK, float negDOverK, vec2 msize",
                             HV_PANE_SHAPE HV_BODY_INSIDE, "");
// Stripes at the angle and width of the stripe vector: x, the distance
// from the nearest stripe line in periods (0 … 0.5), goes through the
// softness ramp to the background's share.
#define HV_POLE_STRIPES(STRIPE)                                              \
  "  float sx = dot(p, stripe.xy) + stripe.z;\n"                            \
  "  float x = abs(fract(sx + 0.5) - 0.5);\n"                                \
  "  float w = clamp(x * soft.x + soft.y, 0.0, 1.0);\n"                      \
  "  m = mix(" STRIPE ", background, w) * m;\n"
// The stripe tint multiplies the material's colour rather than covering it, so the shading shows
// through both stripe and background, and a transparent material stays transparent.
const char kPole[] = HV_BODY("poleButton",
                             "vec3 el, vec3 er, vec2 s0, vec2 d, vec2 nrm, float radius, float invRadius, vec2 msize,"
                             " vec3 stripe, vec2 soft, __color stripeColor, __color background",
                             HV_POLE_SHAPE HV_BODY_INSIDE, HV_POLE_STRIPES("stripeColor"));
// The stripe colour is read from the gradient across the pole.
const char kPoleGradient[] = HV_BODY(
    "poleButtonGradient",
    "sampler gradient, vec3 el, vec3 er, vec2 s0, vec2 d, vec2 nrm, float radius, float invRadius, vec2 msize,"
    " vec3 stripe, vec2 soft, __color background, vec2 gv",
    HV_POLE_SHAPE HV_BODY_INSIDE
    "  vec4 g = sample(gradient, samplerTransform(gradient, vec2(dot(p - s0, nrm) * gv.x + gv.y, 0.5)));\n",
    HV_POLE_STRIPES("g"));
#undef HV_POLE_STRIPES
#undef HV_RR_PARAMS
#undef HV_BODY_INSIDE
#undef HV_BODY

// The map sampled at the fractional part of position × scale + offset,
// times the size: a pattern of period scale⁻¹.
const char kPatternRepeat[] =
    "kernel vec4 patternRepeat(sampler image, vec2 scale, vec2 offset, vec2 size) {\n"
    HV_KERNEL_SAFE_POINT("fract(destCoord() * scale + offset) * size", "at", "1e6")
    "  vec4 r = sample(image, samplerTransform(image, at + vec2(0.5)));\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The map with its column at start repeated over length, and what lies
// right of it moved right by length.
const char kStretch[] =
    "kernel vec4 stretchImageHorizontal(sampler image, float start, float length) {\n"
    "  vec2 p = destCoord();\n"
    "  float x = p.x < start ? p.x : (p.x < start + length ? start : p.x - length);\n"
    HV_KERNEL_SAFE_POINT("vec2(x, p.y)", "at", "1e6")
    "  vec4 r = sample(image, samplerTransform(image, at));\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// One slot per kernel source. A slot has to be passed with its own source only, or one shape could
// be drawn with another's kernel.
std::atomic<JXKernel*> g_round{nullptr}, g_lozenge{nullptr}, g_rrh{nullptr}, g_rrhp{nullptr}, g_rrv{nullptr},
    g_rrvp{nullptr}, g_odd{nullptr}, g_rect{nullptr}, g_pane{nullptr}, g_pole{nullptr}, g_poleGradient{nullptr},
    g_pattern{nullptr}, g_stretch{nullptr};

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// With clamp, a read beyond the map's edge gives the edge pixels, so interpolation there does not
// mix in transparency.
Ref<JXSampler> linearClamp(JXImage* image) {
  return JXSampler::samplerWithImage_keysAndValues(image, {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()},
                                                           {S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()}});
}


}  // namespace

Ref<JXImage> JXFullButton::computeButton() {
  // Unset counts as 0, the shaded map. 1 repeats the map, 2 places it and 3 stretches it before
  // placing; any other value shades the shape from plain white.
  const int32_t m = inputButtonMaterialType ? inputButtonMaterialType->intValue() : 0;
  Ref<JXSampler> M;
  Ref<JXVector> msize;
  if (m == 0) {
    // Without its map the body has nothing to shade from.
    if (!inputButtonMaterialMap) return Ref<JXImage>();
    M = JXSampler::samplerWithImage(inputButtonMaterialMap.get());
    // The ball's square in the map measures twice its radius each way.
    const double radius = floatOf(inputButtonMapRadius.get());
    msize = JXVector::vectorWithX(2 * radius, 2 * radius);
  } else {
    // Gives the shading kernels a material of one flat white, cropped to the same 200 by 200 that
    // msize states.
    Ref<JXColor> white = JXColor::colorWithRed(1, 1, 1, 1);
    Ref<JXImage> plain = generator_filters::outputOfFilter("JXConstantColorGenerator", {{"inputColor", white.get()}});
    Ref<JXVector> square = JXVector::vectorWithX(0, 0, 200, 200);
    Ref<JXImage> cropped =
        generator_filters::outputOfFilter("JXCrop", {{"inputImage", plain.get()}, {"inputRectangle", square.get()}});
    if (!cropped) return Ref<JXImage>();
    M = JXSampler::samplerWithImage(cropped.get());
    msize = JXVector::vectorWithX(200, 200);
  }
  if (!M) return Ref<JXImage>();

  Geometry g = readGeometry(this);
  const float R = g.R, invR = 1 / R;
  // Held in Refs because the argument lists below carry raw pointers.
  Ref<MRNumber> radius = number(R), inverse = number(invR);
  const MRSelector region = MR_SELECTOR("buttonROI:forRect:userInfo:");
  // Runs one shape kernel with M as the region method's user info. For materials 1 to 3 it draws
  // nothing and returns an empty Ref, yet the switch still has to run for them, as it sets tx and
  // ty.
  auto shade = [&](const char* source, std::atomic<JXKernel*>* slot, std::initializer_list<MRObject*> arguments) {
    return m < 1 || m > 3 ? applyKernel(this, source, slot, arguments, nullptr, region, M.get()) : Ref<JXImage>();
  };
  // The lower left corner of the button's bounds, used after the switch to place the pattern or
  // the map. Types 0, 1, 2 and 5 subtract R, since their geometry is given without the radius
  // around it; types 3, 4 and 6 use x0 and y0 as they are.
  double tx = 0, ty = 0;
  Ref<JXImage> shape;
  // A type outside 0 to 6 leaves shape empty and the corner at the origin.
  switch (g.type) {
    case 0: {
      Ref<JXVector> centre = vector2(g.cx, g.cy);
      shape = shade(kRound, &g_round, {M.get(), centre.get(), radius.get(), inverse.get(), msize.get()});
      tx = g.cx - R, ty = g.cy - R;
      break;
    }
    case 1: {
      const Axis axis = unitAxis(g.ax, g.ay, g.bx, g.by);
      const float period = floatOf(inputUndulationPeriod.get()), phase = floatOf(inputPhase.get());
      // Dividing the direction by the period makes the kernel's dot(p, u.xy) count periods. With a
      // period of 20, moving 10 along the axis adds 0.5 and takes the stripe weight from 1 to 0.
      // The phase is in periods too, so adding 1 to it changes nothing.
      Ref<JXVector> u = JXVector::vectorWithX(axis.dx / period, axis.dy / period, phase);
      // The amount serves as the alpha and is multiplied into the colour: red at 0.25 becomes
      // (0.25, 0, 0, 0.25). The colour's own alpha is not read, and an unset colour gives black
      // stripes.
      const double a = floatOf(inputUndulationAmount.get());
      JXColor* c = inputUndulationColor.get();
      Ref<JXColor> undulation =
          JXColor::colorWithRed(c ? c->red() * a : 0, c ? c->green() * a : 0, c ? c->blue() * a : 0, a);
      const LozengeVectors l = lozengeVectors(g);
      shape = shade(kLozenge, &g_lozenge,
                    {M.get(), l.a.get(), l.b.get(), l.d.get(), l.n.get(), radius.get(), inverse.get(), msize.get(),
                     u.get(), undulation.get()});
      // The ends may be given in either order, so the smaller coordinate is taken on each axis
      // separately.
      tx = std::fmin(g.ax, g.bx) - R, ty = std::fmin(g.ay, g.by) - R;
      break;
    }
    case 2: {
      const Pointer pointer = pointerOfFilter(this, g);
      const RoundRectFrame frame = roundRectFrame(g, pointer, false);
      Ref<JXVector> lo = vector2(g.x0, g.y0), hi = vector2(g.x1, g.y1);
      const float rho = floatOf(inputButtonRoundness.get());
      const bool horizontal = boolOf(inputRoundRectangleHorizontal.get());
      // The profile has to be built from the width and middle of the same direction that the
      // chosen kernel applies it in: wx and mx with the Horiz kernels, wy and my with the Vert
      // ones.
      Ref<JXVector> q = horizontal ? roundnessProfile(rho, 0.5 * static_cast<double>(frame.wx), frame.mx)
                                   : roundnessProfile(rho, 0.5 * static_cast<double>(frame.wy), frame.my);
      // The pointer kernels need e1 and e2, so they are chosen only when there is a valid pointer;
      // source, slot and argument list change together.
      if (pointer.valid) {
        Ref<JXVector> e1 = vector3(pointer.e1), e2 = vector3(pointer.e2);
        shape = shade(horizontal ? kRoundRectHorizPointer : kRoundRectVertPointer, horizontal ? &g_rrhp : &g_rrvp,
                      {M.get(), lo.get(), hi.get(), radius.get(), inverse.get(), msize.get(), q.get(), e1.get(),
                       e2.get()});
      } else {
        shape = shade(horizontal ? kRoundRectHoriz : kRoundRectVert, horizontal ? &g_rrh : &g_rrv,
                      {M.get(), lo.get(), hi.get(), radius.get(), inverse.get(), msize.get(), q.get()});
      }
      // The pointer is left out of this corner, so a pattern or placed map does not shift when one
      // appears.
      tx = g.x0 - R, ty = g.y0 - R;
      break;
    }
    case 3: {
      // The ramps run over at least 0.001, so that R = 0 gives a hard edge.
      const OddArguments o = oddArguments(this, g);
      const Ramps& e = o.ramps;
      // An unset curvature is passed as a number 0, since a gap would shift or void the arguments
      // after it.
      shape = shade(kOdd, &g_odd,
                    {M.get(), e.left.get(), e.right.get(), e.bottom.get(), e.top.get(), o.centre.get(), o.radius.get(),
                     o.inverse.get(), o.half.get(), numberOrZero(inputButtonCurvature.get()), msize.get()});
      tx = g.x0, ty = g.y0;
      break;
    }
    case 4: {
      const RectArguments a = rectArguments(this, g);
      // e refers into a, which owns the ramps and so has to live until shade returns.
      const Ramps& e = a.ramps;
      shape = shade(kRect, &g_rect,
                    {M.get(), e.left.get(), e.right.get(), e.bottom.get(), e.top.get(), a.hr.get(), a.vr.get(),
                     a.q.get(), msize.get()});
      tx = g.x0, ty = g.y0;
      break;
    }
    case 5: {
      const float hr = floatOf(inputButtonHorizontalRadius.get());
      // ik and ndk are the scale and offset that turn a distance x into (x - d) / k, a ramp from 0
      // at d to 1 at R. With R = 20 and hr = 5, d is 15, k is 5, ik is 0.2 and ndk is -3: 15 gives
      // 0 and 20 gives 1.
      const float d = R - hr, k = R - d;
      Ref<JXVector> lo = vector2(g.x0, g.y0), hi = vector2(g.x1, g.y1);
      Ref<MRNumber> ik = number(1 / k), ndk = number(-d / k);
      shape = shade(kPane, &g_pane, {M.get(), lo.get(), hi.get(), radius.get(), ik.get(), ndk.get(), msize.get()});
      tx = g.x0 - R, ty = g.y0 - R;
      break;
    }
    case 6: {
      const PoleVectors v = poleVectors(g, boolOf(inputPoleHorizontal.get()));
      const double angle = floatOf(inputPoleAngle.get()), width = floatOf(inputPoleStripeWidth.get()),
                   softness = floatOf(inputPoleSoftness.get()), phase = floatOf(inputPhase.get());
      // The angle is in radians. The width is a whole period, stripe and background together: a
      // width of 10 puts stripe centres 10 apart. The phase shifts them in periods.
      Ref<JXVector> stripe = JXVector::vectorWithX(std::cos(angle) / width, std::sin(angle) / width, phase);
      // The ramp passes 0.5 at x = 0.25 whatever the softness, so stripe and background keep equal
      // shares. Softness 1 gives w = 2x, a blend over the whole half period; softness 0.1 gives
      // 20x - 4.5, which rises from 0 at 0.225 to 1 at 0.275.
      Ref<JXVector> soft = JXVector::vectorWithX(2 / softness, 0.5 - 0.5 / softness);
      MRObject* background = colourOrBlack(inputPoleBackgroundColor.get());
      // The two variants differ in where the stripe colour comes from: a gradient image read
      // across the pole, or one flat colour.
      if (boolOf(inputUseStripeGradient.get())) {
        if (!inputStripeGradient) return Ref<JXImage>();
        // Clamped so that positions past either side of the pole take the gradient's end colours.
        Ref<JXSampler> G = JXSampler::samplerWithImage_keysAndValues(
            inputStripeGradient.get(), {{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()}});
        const double size = floatOf(inputStripeGradientSize.get());
        // Maps the offset from the pole's axis, -R to R, to 0 to size in the gradient. With R = 10
        // and size 64, -10 reads at 0, the axis at 32 and 10 at 64.
        Ref<JXVector> gv = JXVector::vectorWithX(size * 0.5 / R, size * 0.5);
        shape = shade(kPoleGradient, &g_poleGradient,
                      {M.get(), G.get(), v.el.get(), v.er.get(), v.s0.get(), v.d.get(), v.n.get(), radius.get(), inverse.get(),
                       msize.get(), stripe.get(), soft.get(), background, gv.get()});
      } else {
        shape = shade(kPole, &g_pole,
                      {M.get(), v.el.get(), v.er.get(), v.s0.get(), v.d.get(), v.n.get(), radius.get(), inverse.get(),
                       msize.get(), stripe.get(), soft.get(), colourOrBlack(inputPoleStripeColor.get()), background});
      }
      tx = g.x0, ty = g.y0;
      break;
    }
    default: break;
  }

  // For the shaded materials the shape kernel has already cut the body to the shape, so it is the
  // finished result.
  if (m < 1 || m > 3) return shape;
  // The materials that cover more than the button: the alpha mask cuts
  // them to the shape.
  if (!inputButtonMaterialMap) return Ref<JXImage>();
  if (m == 1) {
    const double px = component(inputButtonPatternCenter.get(), 0), py = component(inputButtonPatternCenter.get(), 1);
    Ref<JXSampler> source = linearClamp(inputButtonMaterialMap.get());
    const float k = floatOf(inputButtonPatternScale.get());
    const DXRect extent = inputButtonMaterialMap->extent();
    // One less than the size, because the kernel adds half a pixel after scaling: reads then run
    // from the centre of the first pixel to the centre of the last.
    const float w1 = static_cast<float>(extent.size.width - 1), h1 = static_cast<float>(extent.size.height - 1);
    // The period of the pattern in the output. A map 101 wide at scale 2 has w1 = 100 and repeats
    // every 200; 50 past a period's start, the fraction is 0.25 and the read lands at 25.5.
    const double kw = k * w1, kh = k * h1;
    Ref<JXVector> scale = JXVector::vectorWithX(1 / kw, 1 / kh);
    Ref<JXVector> size = JXVector::vectorWithX(w1, h1);
    const double npx = -static_cast<float>(px), npy = -static_cast<float>(py);
    // Puts the start of a period at the button's corner plus the pattern centre, so the pattern
    // moves with the button.
    Ref<JXVector> offset = JXVector::vectorWithX((npx - tx) / kw, (npy - ty) / kh);
    return applyKernel(this, kPatternRepeat, &g_pattern, {source.get(), scale.get(), offset.get(), size.get()},
                       nullptr, MR_SELECTOR("patternRepeatROI:forRect:userInfo:"), source.get());
  }
  // Material 2 goes straight from here to the placement.
  Ref<JXImage> image = inputButtonMaterialMap;
  if (m == 3) {
    Ref<JXSampler> source = linearClamp(inputButtonMaterialMap.get());
    // Point and amount are fractions of the map's width. At width 100, point 0.5 and amount 0.3,
    // start is 50 and length 30: 40 reads column 40, 50 up to 80 read column 50, and 90 reads
    // column 60.
    const float W = static_cast<float>(inputButtonMaterialMap->extent().size.width);
    const float point = floatOf(inputButtonStretchPoint.get()), amount = floatOf(inputButtonStretchAmount.get());
    // The region method reads the two numbers back from the user info; they
    // are made from the inputs as read, so an unset input is a 0 there too.
    Ref<MRNumber> p = number(point), a = number(amount);
    // The region method gets the fractions, whereas the kernel gets them multiplied by the width.
    Ref<MRArray> info = MRArray::arrayWithObjects({source.get(), p.get(), a.get()});
    Ref<MRNumber> length = number(amount * W), start = number(point * W);
    image = applyKernel(this, kStretch, &g_stretch, {source.get(), start.get(), length.get()}, nullptr,
                        MR_SELECTOR("stretchImageHorizontalROI:forRect:userInfo:"), info.get());
    if (!image) return Ref<JXImage>();
  }
  Ref<MRAffineTransform> transform = MRAffineTransform::transform();
  // The call made last acts on the points first, so the map is scaled about its origin and then
  // moved. At scale 2 and tx = 100, the map's x = 10 lands at 120; in the other order the corner
  // itself would be scaled.
  transform->translateXBy(tx, ty);
  transform->scaleBy(static_cast<double>(floatOf(inputButtonPatternScale.get())));
  return generator_filters::outputOfFilter("JXAffineTransform",
                                           {{"inputImage", image.get()}, {"inputTransform", transform.get()}});
}

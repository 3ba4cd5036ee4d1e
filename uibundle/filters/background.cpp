/*
 * Draws one of seven backgrounds, chosen by a number from 0 to 6. Paper, white and grey come from
 * a single kernel run on constants and return at once. The metal styles (0, 5 and 6) run three: a
 * grey base, the metal texture repeated over the plane, and a high-pass that adds the texture's
 * departure from mid grey to the base. Kernel texts and their slots are shared by the whole
 * process, while the inputs belong to the instance, so outputImage builds its argument objects
 * anew on each call.
 */
#include "uibundle/filters/background.h"

#include <atomic>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_color.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

// The strings name the members to the runtime. customAttributes uses two of them as keys, so a
// renamed input has to change in both places.
MR_DEFINE_CLASS(JXBackground, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXBackground::inputMetalTexture>(cls, "inputMetalTexture", "@\"JXImage\"");
  MRAddIvar<&JXBackground::inputPaperWidth>(cls, "inputPaperWidth", "@\"MRNumber\"");
  MRAddIvar<&JXBackground::inputBackgroundType>(cls, "inputBackgroundType", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXBackground::outputImage>());
})

namespace {

// The grey along the line from start to end, held at the end colours
// beyond them (the start colour where the line has no length).
const char kMetalGradient[] =
    "kernel vec4 metalGradient(vec2 start, vec2 end, vec4 color0, vec4 color1) {\n"
    "  vec2 axis = end - start;\n"
    "  float len2 = dot(axis, axis);\n"
    "  float t = len2 > 0.0 ? dot(destCoord() - start, axis) / len2 : 0.0;\n"
    "  t = t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;\n"
    "  vec4 r = color0 + (color1 - color0) * t;\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// One flat colour, the base for types 5 and 6, so that the high-pass gets an image there just as
// it does from the gradient.
const char kMetalFlatColor[] =
    "kernel vec4 metalFlatColor(vec4 color) {\n"
    "  vec4 r = color;\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The texture repeated: q = origin + x·xstep + y·ystep counts periods; its
// fraction times the size is the place between the first and the last
// pixel centre, so the period is the size (w′, h′) and the last column and
// row meet the first ones.
const char kAffineTransformTexture[] =
    "kernel vec4 affineTransformTexture(sampler texture, vec2 origin, vec2 xstep, vec2 ystep, vec2 size) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 q = origin + p.x * xstep + p.y * ystep;\n"
    HV_KERNEL_SAFE_POINT("samplerOrigin(texture) + 0.5 + fract(q) * size", "at", "1e6")
    "  vec4 r = sample(texture, samplerTransform(texture, at));\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The texture's brightness about mid grey, by the first strength, and its
// colour about its own grey, by the second, laid over the base's colour;
// the base's alpha.
const char kMetalHighpass[] =
    "kernel vec4 metalHighpass(sampler base, sampler texture, float strength, float tint) {\n"
    "  vec4 b = unpremultiply(sample(base, samplerCoord(base)));\n"
    "  vec4 x = unpremultiply(sample(texture, samplerCoord(texture)));\n"
    "  float grey = dot(x.rgb, vec3(0.3, 0.59, 0.11));\n"
    "  vec3 c = b.rgb + (grey - 0.5) * strength + (x.rgb - grey) * tint;\n"
    "  vec4 v = vec4(c, b.a);\n"
    HV_KERNEL_UNIT_CLAMP("v", "vc")
    "  vec4 r = vec4(vc.rgb * vc.a, vc.a);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// A grain of one value per unit square (a low-discrepancy sequence of the
// square's position), mixing the two greys; the strength times 4 is the
// share of the grain in the mix about the middle.
const char kPaper[] =
    "kernel vec4 paper(vec4 grey0, vec4 grey1, float strength) {\n"
    "  vec2 cell = floor(destCoord());\n"
    "  float n = fract(cell.x * 0.7548776662 + cell.y * 0.5698402910);\n"
    "  float m = clamp(0.5 + (n - 0.5) * (4.0 * strength), 0.0, 1.0);\n"
    "  vec4 r = grey0 + (grey1 - grey0) * m;\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// These two take no arguments, so each is applied with a list that holds just the closing nullptr.
const char kMakeWhite[] = "kernel vec4 makeWhite() {\n  return vec4(1.0);\n}\n";
const char kMakeGray[] = "kernel vec4 makeGray() {\n  return vec4(0.5, 0.5, 0.5, 1.0);\n}\n";

// One slot for each source text; the two are handed over together, so a text must keep to its own
// slot. Being atomic, a slot can be read and written by several drawing threads without a data
// race.
std::atomic<JXKernel*> g_gradient{nullptr}, g_flat{nullptr}, g_texture{nullptr}, g_highpass{nullptr},
    g_paper{nullptr}, g_white{nullptr}, g_gray{nullptr};

// Opaque, so the premultiplied colour equals the plain grey.
Ref<JXColor> grey(double g) { return JXColor::colorWithRed(g, g, g, 1); }

}  // namespace

MRObject* JXBackground::outputImage() {
  // Made for every type but needed by the metal ones alone, which is why a missing sampler is not
  // tested until further down.
  Ref<JXSampler> texture = JXSampler::samplerWithImage(inputMetalTexture.get());
  const int type = inputBackgroundType ? inputBackgroundType->intValue() : 0;
  // An unset type counts as 0, the metal gradient; a number outside 0 … 6 draws nothing. Past this
  // line the final else can rely on the type being 5 or 6.
  if (type < 0 || type > 6) return nullptr;
  // Serves twice: as the paper's grain strength and as the brightness strength of the high-pass.
  Ref<MRNumber> quarter = floatNumber(0.25f);
  if (type == 1 || type == 2) {
    JXKernel* kernel = JXFilterKernelFromSource(kPaper, &g_paper);
    if (kernel == nullptr) return nullptr;
    // With a strength of 0.25 the kernel's factor 4·strength is 1, so the mix m is the grain n
    // itself. For type 1 the square at (0, 0) has n = 0 and gives 240/256; the one at (1, 0) has n
    // ≈ 0.755 and gives about 237/256.
    Ref<JXColor> g0 = grey(type == 1 ? 240.0 / 256 : 232.0 / 256), g1 = grey(type == 1 ? 236.0 / 256 : 228.0 / 256);
    return autoreleased(apply(kernel, {g0.get(), g1.get(), quarter.get(), nullptr}));
  }
  if (type == 3 || type == 4) {
    JXKernel* kernel =
        type == 3 ? JXFilterKernelFromSource(kMakeWhite, &g_white) : JXFilterKernelFromSource(kMakeGray, &g_gray);
    if (kernel == nullptr) return nullptr;
    return autoreleased(apply(kernel, {nullptr}));
  }
  // The metal styles need the texture.
  if (!texture) return nullptr;
  Ref<JXImage> base;
  if (type == 0) {
    JXKernel* kernel = JXFilterKernelFromSource(kMetalGradient, &g_gradient);
    if (kernel == nullptr) return nullptr;
    // The line is level, so only x counts. With a paper width of 100, x = 50 gets t = 0.5 and a
    // grey of about 0.765, and everything beyond 100 keeps the end grey.
    Ref<JXVector> start = JXVector::vectorWithX(0, 0), end = JXVector::vectorWithX(floatOf(inputPaperWidth.get()), 0);
    Ref<JXColor> c0 = grey(0.662745), c1 = grey(0.866667);
    base = apply(kernel, {start.get(), end.get(), c0.get(), c1.get(), nullptr});
  } else {
    JXKernel* kernel = JXFilterKernelFromSource(kMetalFlatColor, &g_flat);
    if (kernel == nullptr) return nullptr;
    Ref<JXColor> c = grey(type == 5 ? 0.662745 : 0.866667);
    base = apply(kernel, {c.get(), nullptr});
  }
  Ref<JXSampler> g = JXSampler::samplerWithImage(base.get());
  if (!g) return nullptr;
  const DXRect extent = texture->extent();
  // One less than the extent: the distance between the first and last pixel centres. A texture 101
  // wide gives w = 100; x = 0.5 and x = 100.5 then both have the fraction 0.005 and read the same
  // place, so the pattern repeats every 100 pixels.
  const float w = static_cast<float>(extent.size.width - 1), h = static_cast<float>(extent.size.height - 1);
  Ref<JXVector> origin = JXVector::vectorWithX(0, 0);
  // Taken from the already rounded w, so that step and size describe the same period.
  Ref<JXVector> xstep = JXVector::vectorWithX(1 / static_cast<double>(w), 0);
  Ref<JXVector> ystep = JXVector::vectorWithX(0, 1 / static_cast<double>(h));
  Ref<JXVector> size = JXVector::vectorWithX(w, h);
  JXKernel* repeat = JXFilterKernelFromSource(kAffineTransformTexture, &g_texture);
  JXKernel* highpass = JXFilterKernelFromSource(kMetalHighpass, &g_highpass);
  if (repeat == nullptr || highpass == nullptr) return nullptr;
  Ref<JXImage> layer = apply(repeat, {texture.get(), origin.get(), xstep.get(), ystep.get(), size.get(), nullptr});
  Ref<JXSampler> x = JXSampler::samplerWithImage(layer.get());
  if (!x) return nullptr;
  // The texture's colour counts for a fifth of its brightness. On a base of 0.866667 a neutral
  // texel of 0.7 adds (0.7 − 0.5)·0.25 = 0.05 and gives about 0.917; its tint term is 0, because
  // the kernel's three grey weights sum to 1.
  Ref<MRNumber> tint = floatNumber(0.05f);
  // The result is given the base's shape; the texture layer's own shape plays no part.
  Ref<JXFilterShape> definition = g->definition();
  return autoreleased(
      apply(highpass, {g.get(), x.get(), quarter.get(), tint.get(), definitionKey(), definition.get(), nullptr}));
}

Ref<MRDictionary> JXBackground::customAttributes() const {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  out->setObject(numberEntry(kJXAttributeTypeDistance, {{kJXAttributeDefault, 100},
                                                        {kJXAttributeIdentity, 100},
                                                        {kJXAttributeMin, 0},
                                                        {kJXAttributeSliderMin, 0},
                                                        {kJXAttributeSliderMax, 500}})
                     .get(),
                 MRSTR("inputPaperWidth").get());
  // The slider ends at 6, the highest type outputImage accepts, so a new style means changing
  // both.
  out->setObject(numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0},
                                                      {kJXAttributeIdentity, 0},
                                                      {kJXAttributeMin, 0},
                                                      {kJXAttributeSliderMin, 0},
                                                      {kJXAttributeSliderMax, 6}})
                     .get(),
                 MRSTR("inputBackgroundType").get());
  return out;
}

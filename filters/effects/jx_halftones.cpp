/*
 * Draws halftone screens by turning the inputs into arguments for kernel programs held as strings
 * and handing both to the filter's apply. The one-ink screens need a single pass: the pitch
 * becomes a scale of 1/W and the sharpness a slope k. Three of them share screen(), while the
 * rings, which have no angle, make their own call. The four-ink halftone chains six passes, first
 * the ink amounts and a white sheet, then one plate after another, each reading the result of the
 * one before. The kernel slots are the only state that instances share here.
 */
#include "filters/effects/jx_halftones.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_color.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

// The ring screen registers no inputAngle, since rings about a centre look the same however they
// are turned.
MR_DEFINE_CLASS(JXCircularScreen, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXCircularScreen::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXCircularScreen::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXCircularScreen::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");
  MRAddIvar<&JXCircularScreen::inputSharpness>(cls, "inputSharpness", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXCircularScreen::outputImage>());
})
#define HV_SCREEN(NAME)                                                         \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                            \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");            \
    MRAddIvar<&NAME::inputCenter>(cls, "inputCenter", "@\"JXVector\"");         \
    MRAddIvar<&NAME::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");           \
    MRAddIvar<&NAME::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");           \
    MRAddIvar<&NAME::inputSharpness>(cls, "inputSharpness", "@\"MRNumber\"");   \
    cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>()); \
  })
HV_SCREEN(JXDotScreen)
HV_SCREEN(JXHatchedScreen)
HV_SCREEN(JXLineScreen)
#undef HV_SCREEN
MR_DEFINE_CLASS(JXCMYKHalftone, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXCMYKHalftone::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXCMYKHalftone::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXCMYKHalftone::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");
  MRAddIvar<&JXCMYKHalftone::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  MRAddIvar<&JXCMYKHalftone::inputSharpness>(cls, "inputSharpness", "@\"MRNumber\"");
  MRAddIvar<&JXCMYKHalftone::inputGCR>(cls, "inputGCR", "@\"MRNumber\"");
  MRAddIvar<&JXCMYKHalftone::inputUCR>(cls, "inputUCR", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXCMYKHalftone::outputImage>());
})

namespace {

// Every screen thresholds the pixel's luminance (of its unpremultiplied
// colour) against a screen value s in 0 ... 1 set by the point's place in
// its screen cell: grey g = clamp((lum - s)·k + 1/2, 0, 1), k the
// sharpness (an infinite one, from a sharpness of 1, is a hard edge), the
// result g over the pixel's alpha.
#define HV_SCREEN_HEAD(NAME, PARAMS)                                           \
  "kernel vec4 " NAME "(sampler src, vec2 c, " PARAMS ") {\n"                  \
  "  vec4 p = sample(src, samplerCoord(src));\n"                               \
  "  float lum = dot(p.rgb, vec3(0.2126, 0.7152, 0.0722)) / max(p.a, 0.000001);\n" \
  "  vec2 d = destCoord() - c;\n"
// K may arrive infinite or negative. The cap at 1e30 matters where lum equals s: infinity times 0
// would be NaN, whereas 1e30 times 0 leaves g at 1/2. With k = 3.33, lum = 0.5 and s = 0.4 the
// grey is 0.1 · 3.33 + 0.5 = 0.83. The last product premultiplies again, because the luminance was
// taken from the colour divided by alpha.
#define HV_SCREEN_TAIL(K)                                                  \
  "  float k = min(abs(" K "), 1.0e30);\n"                                  \
  "  float g = clamp((lum - s) * k + 0.5, 0.0, 1.0);\n"                     \
  "  return vec4(g, g, g, 1.0) * p.a;\n"                                    \
  "}\n"
// The cell coordinates u of the rotated screen (rows m01, m23).
#define HV_SCREEN_CELLS "  vec2 u = vec2(dot(m01, d), dot(m23, d));\n"

// Rings of pitch W about the centre (p = (1/W, k)).
const char kCircular[] = HV_SCREEN_HEAD("circularScreen", "vec2 w")
    "  float r = length(d) * w.x;\n"
    "  float s = abs(2.0 * (r - floor(r)) - 1.0);\n" HV_SCREEN_TAIL("w.y");
// Round dots: s the distance from the cell's centre, 1 at its corners.
const char kDot[] = HV_SCREEN_HEAD("halftone", "vec2 m01, vec2 m23, float sharp")
    HV_SCREEN_CELLS
    "  float s = length(u - floor(u) - 0.5) * 1.4142135623730951;\n" HV_SCREEN_TAIL("sharp");
// Two line sets across each other: the nearer line's value m, spread as
// 1 - (1 - m)² so that the white share of a cell is the luminance.
const char kHatched[] = HV_SCREEN_HEAD("hatchedScreen", "vec2 m01, vec2 m23, float sharp")
    HV_SCREEN_CELLS
    "  vec2 a = abs(2.0 * (u - floor(u)) - 1.0);\n"
    "  float n = 1.0 - min(a.x, a.y);\n"
    "  float s = 1.0 - n * n;\n" HV_SCREEN_TAIL("sharp");
// Lines along the screen's second axis.
const char kLine[] = HV_SCREEN_HEAD("lineScreen", "vec2 m01, vec2 m23, float sharp")
    HV_SCREEN_CELLS
    "  float s = abs(2.0 * (u.x - floor(u.x)) - 1.0);\n" HV_SCREEN_TAIL("sharp");
#undef HV_SCREEN_CELLS
#undef HV_SCREEN_TAIL
#undef HV_SCREEN_HEAD

// The ink amounts (cyan, magenta, yellow, black) of the unpremultiplied
// colour: black the grey component times gcr, taken from the colours
// times ucr.
const char kCMYKConvert[] =
    "kernel vec4 CMYK_convert(sampler src, float ucr, float gcr) {\n"
    "  vec4 p = sample(src, samplerCoord(src));\n"
    "  vec3 cmy = 1.0 - p.rgb / max(p.a, 0.000001);\n"
    "  float k = min(min(cmy.x, cmy.y), cmy.z) * gcr;\n"
    "  return clamp(vec4(cmy - k * ucr, k), 0.0, 1.0);\n"
    "}\n";
// The alpha of 1 written here is also that of the finished halftone, because the plates change
// only rgb and pass the accumulated alpha on.
const char kWhite[] =
    "kernel vec4 white(sampler src) {\n"
    "  return vec4(1.0, 1.0, 1.0, 1.0);\n"
    "}\n";
// One plate: a dot of its ink as large as the amount in its channel, in
// its colour, multiplied into the accumulated image.
#define HV_PLATE(NAME, CHANNEL)                                                              \
  "kernel vec4 " NAME "(sampler acc, sampler sep, vec2 c, vec2 m01, vec2 m23, float sharp, __color ink) {\n" \
  "  vec4 a = sample(acc, samplerCoord(acc));\n"                                            \
  "  float amount = sample(sep, samplerCoord(sep))." CHANNEL ";\n"                          \
  "  vec2 d = destCoord() - c;\n"                                                           \
  "  vec2 u = vec2(dot(m01, d), dot(m23, d));\n"                                            \
  "  float s = length(u - floor(u) - 0.5) * 1.4142135623730951;\n"                          \
  "  float k = min(abs(sharp), 1.0e30);\n"                                                  \
  "  float cover = clamp((amount - s) * k + 0.5, 0.0, 1.0);\n"                              \
  "  return vec4(a.rgb * mix(vec3(1.0, 1.0, 1.0), ink.rgb, cover), a.a);\n"                  \
  "}\n"
// The channel letters follow the order in which CMYK_convert returns its amounts: cyan in r,
// magenta in g, yellow in b and black in a. The fourth channel is therefore an ink amount and not
// an opacity.
const char kCyan[] = HV_PLATE("CMYK_cyan", "r");
const char kMagenta[] = HV_PLATE("CMYK_magenta", "g");
const char kYellow[] = HV_PLATE("CMYK_yellow", "b");
const char kBlack[] = HV_PLATE("CMYK_black", "a");
#undef HV_PLATE

// Each kernel source above has a slot of its own, and a source must be passed with the same slot
// at each call. The slots are atomic because filters on different threads reach the same ones.
std::atomic<JXKernel*> circularSlot{nullptr}, dotSlot{nullptr}, hatchedSlot{nullptr}, lineSlot{nullptr},
    convertSlot{nullptr}, whiteSlot{nullptr}, cyanSlot{nullptr}, magentaSlot{nullptr}, yellowSlot{nullptr},
    blackSlot{nullptr};

// Shared by the four one-ink screens. The minimum width of 1 only describes the input; nothing
// here enforces it, so the output methods still test for a width of 0.
Ref<MRDictionary> screenAttributes() {
  return MRDictionary::dictionaryWithPairs({
      {S("inputWidth").get(), numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 6},
                                                                          {kJXAttributeMin, 1},
                                                                          {kJXAttributeSliderMin, 2},
                                                                          {kJXAttributeSliderMax, 50}})
                                  .get()},
      {S("inputSharpness").get(), numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0.7},
                                                                            {kJXAttributeMin, 0},
                                                                            {kJXAttributeSliderMin, 0},
                                                                            {kJXAttributeSliderMax, 1}})
                                      .get()},
  });
}

// A screen of the rows of JXCompute2x2Matrix for (1/W, A) and the
// sharpness argument.
MRObject* screen(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXImage* image, JXVector* centre,
                 const MRNumber* angle, const MRNumber* width, MRObject* sharpness) {
  // Tested before the division below, which would otherwise put infinities into the matrix rows.
  if (floatOf(width) == 0) return effects::noResultFor(filter, "inputWidth");
  float m[4];
  // With no shear and an aspect of 1 the rows are (c, s)/W and (-s, c)/W, a plain rotation and
  // scale, so that one unit of u is one screen cell. The angle is in radians.
  JXCompute2x2Matrix(m, 1.0f / floatOf(width), floatOf(angle), 0, 1);
  Ref<JXVector> r0 = JXVector::vectorWithX(m[0], m[1]), r1 = JXVector::vectorWithX(m[2], m[3]);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(image);
  // The screen kernels read only the source pixel under the point being drawn, so the result
  // covers just the input's own definition and no region callback is passed.
  Ref<JXFilterShape> domain = sampler ? sampler->definition() : nullptr;
  // The first five arguments must keep the order of the kernel's parameters (src, c, m01, m23,
  // sharp). The option key and its value come after them, and the null ends the list.
  return filter_support::autoreleased(filter->apply(JXFilterKernelFromSource(source, slot),
                                                    {sampler.get(), centre, r0.get(), r1.get(), sharpness,
                                                     S(kJXApplyOptionDefinition).get(),
                                                     static_cast<MRObject*>(domain.get()), nullptr}));
}

// The slope k = 1/(1 - S): a sharpness of 0 gives 1, 0.7 gives about 3.33 and 1 gives infinity,
// which the kernels cap. Above 1 the value turns negative, as 1.5 gives -2, and the kernels take
// its absolute value, so the edge softens again.
float sharpnessOf(const MRNumber* s) { return static_cast<float>(1.0 / (1.0 - static_cast<double>(floatOf(s)))); }

}  // namespace

// Aspect stretches the first row only, while scale acts on both. For a pitch of 6, an angle of 0,
// no shear and an aspect of 1, the rows are (1/6, 0) and (0, 1/6). A point 9 to the right of the
// centre then has u.x = 1.5, the middle of a cell, where the line screen's value s is 0.
void JXCompute2x2Matrix(float m[4], float scale, float angle, float shear, float aspect) {
  const float s = std::sin(angle), c = std::cos(angle);
  m[0] = (c - shear * s) * aspect * scale;
  m[1] = (shear * c + s) * aspect * scale;
  m[2] = -s * scale;
  m[3] = c * scale;
}

Ref<MRDictionary> JXCircularScreen::customAttributes() const { return screenAttributes(); }
Ref<MRDictionary> JXDotScreen::customAttributes() const { return screenAttributes(); }
Ref<MRDictionary> JXHatchedScreen::customAttributes() const { return screenAttributes(); }
Ref<MRDictionary> JXLineScreen::customAttributes() const { return screenAttributes(); }

MRObject* JXCircularScreen::outputImage() {
  // Runs before any arithmetic on the inputs, and the input image itself is the result. The
  // infinite slope from a sharpness of 1 is derived later and so does not end here.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // A screen of pitch 0 has no cells.
  if (floatOf(inputWidth.get()) == 0) return effects::noResultFor(this, "inputWidth");
  // The kernel takes a single vec2 for both numbers and reads the reciprocal pitch as w.x and the
  // slope as w.y, so the order matters.
  Ref<JXVector> w = JXVector::vectorWithX(1.0f / floatOf(inputWidth.get()), sharpnessOf(inputSharpness.get()));
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXFilterShape> domain = sampler ? sampler->definition() : nullptr;
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kCircular, &circularSlot),
                                            {sampler.get(), inputCenter.get(), w.get(),
                                             S(kJXApplyOptionDefinition).get(),
                                             static_cast<MRObject*>(domain.get()), nullptr}));
}

MRObject* JXDotScreen::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // The kernel's sharp is a plain float, passed here as a number. The hatched and line screens
  // pass a vector of one component for the same parameter, and screen() accepts either because it
  // takes an MRObject.
  Ref<MRNumber> sharp = MRNumber::numberWithFloat(sharpnessOf(inputSharpness.get()));
  return screen(this, kDot, &dotSlot, inputImage.get(), inputCenter.get(), inputAngle.get(), inputWidth.get(),
                sharp.get());
}

MRObject* JXHatchedScreen::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXVector> sharp = JXVector::vectorWithX(sharpnessOf(inputSharpness.get()));
  return screen(this, kHatched, &hatchedSlot, inputImage.get(), inputCenter.get(), inputAngle.get(), inputWidth.get(),
                sharp.get());
}

bool JXLineScreen::initWithCompatibilityVersion(int32_t version) {
  // A request for 3 or for -1 is stored as 1, and 0 stays 0. Other negative values are stored as
  // given and draw like version 1, because outputImage tests only for 0.
  filterVersion = version > 1 || version == -1 ? 1 : version;
  return true;
}

Ref<JXFilter> JXLineScreen::_provideFilterCopyWithZone() const {
  Ref<JXLineScreen> copy = MRMake<JXLineScreen>();
  // The version is not one of the inputs, so it has to be handed over here. Without this a copy of
  // a version 0 filter would start at the field's default of 1 and draw its lines with another
  // slope.
  copy->initWithCompatibilityVersion(filterVersion);
  return Ref<JXFilter>(copy.get());
}

MRObject* JXLineScreen::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float s = floatOf(inputSharpness.get());
  // The two versions run in opposite directions. At a sharpness of 0.7 version 0 gives a slope of
  // about 1.43 and version 1 about 3.33; version 0 is hardest at 0, where 1/S is infinite, and
  // version 1 at 1.
  Ref<JXVector> sharp = JXVector::vectorWithX(filterVersion == 0 ? 1.0 / static_cast<double>(s) : sharpnessOf(inputSharpness.get()));
  return screen(this, kLine, &lineSlot, inputImage.get(), inputCenter.get(), inputAngle.get(), inputWidth.get(),
                sharp.get());
}

Ref<MRDictionary> JXCMYKHalftone::customAttributes() const {
  // Uses one value as both default and identity. The finished dictionary is copied into a mutable
  // one because the parameter set entry has to be added afterwards; basic below does the same.
  auto intermediate = [](double value) {
    Ref<MRDictionary> d = numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, value},
                                                                    {kJXAttributeIdentity, value},
                                                                    {kJXAttributeMin, 0},
                                                                    {kJXAttributeSliderMin, 0},
                                                                    {kJXAttributeSliderMax, 1}});
    Ref<MRMutableDictionary> m = MRMutableDictionary::dictionaryWithDictionary(d.get());
    m->setObject(S(kJXUISetIntermediate).get(), S(kJXUIParameterSet).get());
    return Ref<MRDictionary>(m.get());
  };
  auto basic = [](Ref<MRDictionary> d) {
    Ref<MRMutableDictionary> m = MRMutableDictionary::dictionaryWithDictionary(d.get());
    m->setObject(S(kJXUISetBasic).get(), S(kJXUIParameterSet).get());
    return Ref<MRDictionary>(m.get());
  };
  return MRDictionary::dictionaryWithPairs({
      {S("inputWidth").get(), basic(numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 6},
                                                                                {kJXAttributeIdentity, 6},
                                                                                {kJXAttributeMin, 2},
                                                                                {kJXAttributeSliderMin, 2},
                                                                                {kJXAttributeSliderMax, 100}}))
                                  .get()},
      {S("inputSharpness").get(), basic(numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0.7},
                                                                                  {kJXAttributeMin, 0},
                                                                                  {kJXAttributeSliderMin, 0},
                                                                                  {kJXAttributeSliderMax, 1}}))
                                      .get()},
      {S("inputGCR").get(), intermediate(1).get()},
      {S("inputUCR").get(), intermediate(0.5).get()},
  });
}

// Builds the picture by subtraction: each plate multiplies the white sheet by its ink's colour
// where its dots fall. The separation is computed once and read by all four plates.
MRObject* JXCMYKHalftone::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (floatOf(inputWidth.get()) == 0) return effects::noResultFor(this, "inputWidth");
  const float k = 1.0f / floatOf(inputWidth.get()), a = floatOf(inputAngle.get());
  // The plates are turned by 75, 15, 0 and 45 degrees beyond the input angle, so that their dot
  // grids do not coincide. The entries stand in the order of the plates table below, as one index
  // serves both.
  const float angles[4] = {static_cast<float>(a + 1.3089969389957472), static_cast<float>(a + 0.2617993877991494),
                           a + 0.0f, static_cast<float>(a + 0.7853981633974483)};
  Ref<MRNumber> sharp = MRNumber::numberWithFloat(sharpnessOf(inputSharpness.get()));
  Ref<JXSampler> source = JXSampler::samplerWithImage(inputImage.get());
  // The domain and the first two passes are taken from this sampler, so without one there is no
  // result.
  if (!source) return nullptr;
  Ref<MRObject> definition = S(kJXApplyOptionDefinition);
  Ref<JXFilterShape> domain = source->definition();
  // An unset amount counts as 0, not as the default of 0.5 or 1 given in the attributes. With both
  // at 0 no black is produced and the colours keep their full amounts.
  Ref<MRNumber> ucr = inputUCR ? inputUCR : MRNumber::numberWithFloat(0);
  Ref<MRNumber> gcr = inputGCR ? inputGCR : MRNumber::numberWithFloat(0);
  // Note that ucr comes before gcr, as in the kernel. For the colour (0.2, 0.4, 0.6) with ucr 0.5
  // and gcr 1, cmy is (0.8, 0.6, 0.4) and black 0.4, which leaves inks of (0.6, 0.4, 0.2, 0.4).
  Ref<JXImage> inks = apply(JXFilterKernelFromSource(kCMYKConvert, &convertSlot),
                            {source.get(), ucr.get(), gcr.get(), definition.get(), static_cast<MRObject*>(domain.get()),
                             nullptr});
  Ref<JXSampler> separation = JXSampler::samplerWithImage(inks.get());
  Ref<JXImage> accumulated = apply(JXFilterKernelFromSource(kWhite, &whiteSlot),
                                   {source.get(), definition.get(), static_cast<MRObject*>(domain.get()), nullptr});
  // r, g and b are the ink's colour, with 0 for the light it absorbs. Full cyan over full magenta
  // thus multiplies to (0, 0, 1), blue.
  struct Plate {
    const char* source;
    std::atomic<JXKernel*>* slot;
    double r, g, b;
  } plates[4] = {{kCyan, &cyanSlot, 0, 1, 1}, {kMagenta, &magentaSlot, 1, 0, 1}, {kYellow, &yellowSlot, 1, 1, 0},
                 {kBlack, &blackSlot, 0, 0, 0}};
  // Stops as soon as a pass yields no image, and the result is then null. With an amount of 0.6, s
  // = 0.5 and k = 3.33 the cover is 0.83, so a cyan plate leaves 0.17 of the red.
  for (int i = 0; i < 4 && accumulated; i++) {
    Ref<JXSampler> acc = JXSampler::samplerWithImage(accumulated.get());
    const float c = std::cos(angles[i]), s = std::sin(angles[i]);
    // The same rows that JXCompute2x2Matrix gives for a scale of k, no shear and an aspect of 1,
    // with the plate's own angle.
    Ref<JXVector> r0 = JXVector::vectorWithX(c * k, s * k), r1 = JXVector::vectorWithX(-s * k, c * k);
    Ref<JXColor> ink = JXColor::colorWithRed(plates[i].r, plates[i].g, plates[i].b, 1);
    Ref<JXFilterShape> accDomain = acc->definition();
    accumulated = apply(JXFilterKernelFromSource(plates[i].source, plates[i].slot),
                        {acc.get(), separation.get(), inputCenter.get(), r0.get(), r1.get(), sharp.get(), ink.get(),
                         definition.get(), static_cast<MRObject*>(accDomain.get()), nullptr});
  }
  return filter_support::autoreleased(accumulated);
}

/*
 * Scales an image in one-axis passes, each reading the result of the pass before. outputImage
 * halves an axis until its remaining factor is above one half, enlarges it if that factor is not
 * yet 1, and halves once more where the enlargement aimed at twice the target. The halvings use
 * the offsets and weights of downsampleVectors; the resampling kernels compute their weights or
 * read them from lanczosTable, as JXLanczosUpsampleForm decides. Each pass carries a signed factor
 * as user info, from which regionOf derives the source area.
 */
#include "filters/processing/jx_lanczos_scale.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_vector.h"
#include "platform/razador/data.h"
#include "platform/razador/null.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXLanczosScaleTransform, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXLanczosScaleTransform::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXLanczosScaleTransform::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  MRAddIvar<&JXLanczosScaleTransform::inputAspectRatio>(cls, "inputAspectRatio", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXLanczosScaleTransform::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"),
                 MRImplementation<&JXLanczosScaleTransform::regionOf>());
})

namespace {

// A halving: the destination point scaled by s is the centre between two
// source pixels; linear fetches at ± o1, o2, o3 each cover two source
// pixels, weighted by w on both sides (w.x + w.y + w.z = 0.5).
const char kDownsample[] =
    "kernel vec4 JXLanczosDownsampleBy2(sampler src, vec2 o1, vec2 o2, vec2 o3, vec3 w, vec2 s) {\n"
    "  vec2 c = destCoord() * s;\n"
    "  vec4 a = sample(src, samplerTransform(src, c - o1)) + sample(src, samplerTransform(src, c + o1));\n"
    "  vec4 b = sample(src, samplerTransform(src, c - o2)) + sample(src, samplerTransform(src, c + o2));\n"
    "  vec4 d = sample(src, samplerTransform(src, c - o3)) + sample(src, samplerTransform(src, c + o3));\n"
    "  return a * w.x + b * w.y + d * w.z;\n"
    "}\n";

// Resampling along one axis: the source position x = destination × r lies
// f past the centre of pixel i; the pixels i − 1 … i + 2 are weighted by
// the normalised Lanczos-2 weights of their distances (f + 1, f, 1 − f,
// 2 − f). 2·sin(πd)·sin(πd/2)/(πd)² tends to 1 as d tends to 0, so a tiny
// lower bound on d keeps the quotient defined.
const char kHorizontalUpsample[] =
    "kernel vec4 JXLanczosHorizontalUpsample(sampler src, float r) {\n"
    "  vec2 d = destCoord();\n"
    "  float t = d.x * r - 0.5;\n"
    "  float i = floor(t);\n"
    "  float f = t - i;\n"
    "  vec4 p = 3.14159265 * max(vec4(f + 1.0, f, 1.0 - f, 2.0 - f), vec4(0.0001));\n"
    "  vec4 k = 2.0 * sin(p) * sin(p * 0.5) / (p * p);\n"
    "  k = k / (k.x + k.y + k.z + k.w);\n"
    "  return sample(src, samplerTransform(src, vec2(i - 0.5, d.y))) * k.x\n"
    "       + sample(src, samplerTransform(src, vec2(i + 0.5, d.y))) * k.y\n"
    "       + sample(src, samplerTransform(src, vec2(i + 1.5, d.y))) * k.z\n"
    "       + sample(src, samplerTransform(src, vec2(i + 2.5, d.y))) * k.w;\n"
    "}\n";

const char kVerticalUpsample[] =
    "kernel vec4 JXLanczosVerticalUpsample(sampler src, float r) {\n"
    "  vec2 d = destCoord();\n"
    "  float t = d.y * r - 0.5;\n"
    "  float i = floor(t);\n"
    "  float f = t - i;\n"
    "  vec4 p = 3.14159265 * max(vec4(f + 1.0, f, 1.0 - f, 2.0 - f), vec4(0.0001));\n"
    "  vec4 k = 2.0 * sin(p) * sin(p * 0.5) / (p * p);\n"
    "  k = k / (k.x + k.y + k.z + k.w);\n"
    "  return sample(src, samplerTransform(src, vec2(d.x, i - 0.5))) * k.x\n"
    "       + sample(src, samplerTransform(src, vec2(d.x, i + 0.5))) * k.y\n"
    "       + sample(src, samplerTransform(src, vec2(d.x, i + 1.5))) * k.z\n"
    "       + sample(src, samplerTransform(src, vec2(d.x, i + 2.5))) * k.w;\n"
    "}\n";

// The same with the weights looked up by f in the 256-entry table, whose
// pixel holds (−w(i + 2), w(i + 1), w(i), −w(i − 1)).
const char kHorizontalUpsampleOld[] =
    "kernel vec4 JXLanczosHorizontalUpsampleOld(sampler src, sampler table, float r) {\n"
    "  vec2 d = destCoord();\n"
    "  float t = d.x * r - 0.5;\n"
    "  float i = floor(t);\n"
    "  vec4 k = sample(table, samplerTransform(table, vec2((t - i) * 256.0, 0.5)));\n"
    "  return sample(src, samplerTransform(src, vec2(i + 0.5, d.y))) * k.z\n"
    "       + sample(src, samplerTransform(src, vec2(i + 1.5, d.y))) * k.y\n"
    "       - sample(src, samplerTransform(src, vec2(i - 0.5, d.y))) * k.w\n"
    "       - sample(src, samplerTransform(src, vec2(i + 2.5, d.y))) * k.x;\n"
    "}\n";

// Reads the same table as the horizontal form: f = 0.75 looks up position 192, the entry computed
// for 192.5/256. The outer two weights are stored negated, hence the subtractions.
const char kVerticalUpsampleOld[] =
    "kernel vec4 JXLanczosVerticalUpsampleOld(sampler src, sampler table, float r) {\n"
    "  vec2 d = destCoord();\n"
    "  float t = d.y * r - 0.5;\n"
    "  float i = floor(t);\n"
    "  vec4 k = sample(table, samplerTransform(table, vec2((t - i) * 256.0, 0.5)));\n"
    "  return sample(src, samplerTransform(src, vec2(d.x, i + 0.5))) * k.z\n"
    "       + sample(src, samplerTransform(src, vec2(d.x, i + 1.5))) * k.y\n"
    "       - sample(src, samplerTransform(src, vec2(d.x, i - 0.5))) * k.w\n"
    "       - sample(src, samplerTransform(src, vec2(d.x, i + 2.5))) * k.x;\n"
    "}\n";

// One slot per kernel source; each is passed to JXFilterKernelFromSource together with its own
// source, and that pairing has to stay one to one.
std::atomic<JXKernel*> downsampleSlot{nullptr}, horizontalSlot{nullptr}, verticalSlot{nullptr},
    horizontalOldSlot{nullptr}, verticalOldSlot{nullptr};

// −1 means undecided; afterwards the value is 0 or 1 and does not change. The flag below picks the
// one thread that decides.
std::atomic<int> upsampleForm{-1};
std::atomic<bool> upsampleFormClaimed{false};

// The float 0.500005: a factor at most this is one more exact halving.
constexpr double kHalvingLimit = 0.5000050067901611;

Ref<MRNumber> floatNumber(float v) { return MRNumber::numberWithFloat(v); }

}  // namespace

// sinc(x)·sinc(x/3), even in x and zero beyond 3. Near 0 the quotient would become 0/0, so its
// limit 1 is returned. Between 1 and 2 the weight is negative: lanczos(1.5) is about −0.135.
double lanczos(double x) {
  x = std::fabs(x);
  if (x > 3) return 0;
  if (x < 1e-6) return 1;
  const double px = M_PI * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The same window narrowed to 2, so four neighbouring pixels suffice for resampling; lanczos2(0.5)
// is about 0.573 and lanczos2(1.5) about −0.064.
double lanczos2(double x) {
  x = std::fabs(x);
  if (x > 2) return 0;
  if (x < 1e-6) return 1;
  const double px = M_PI * x;
  return 2 * std::sin(px) * std::sin(px / 2) / (px * px);
}

// Folds a twelve-pixel filter into six linear fetches. The source pixels lie 0.5, 1.5 … 5.5 from
// the centre, which is 0.25, 0.75 … 2.75 in destination pixels, the arguments used below. All five
// pointers are written and must not be null.
void downsampleVectors(bool horizontal, Ref<JXVector>* o1, Ref<JXVector>* o2, Ref<JXVector>* o3, Ref<JXVector>* w,
                       Ref<JXVector>* s) {
  const double l025 = lanczos(0.25), l075 = lanczos(0.75), l125 = lanczos(1.25), l175 = lanczos(1.75),
               l225 = lanczos(2.25), l275 = lanczos(2.75);
  // Scales one side to a sum of 0.5; the kernel applies the weights on both sides, so a flat area
  // keeps its value.
  const double n = 0.5 / (l025 + l075 + l125 + l175 + l225 + l275);
  const double a = l025 * n + l075 * n, b = l125 * n + l175 * n, c = l225 * n + l275 * n;
  // A linear fetch between two pixel centres splits its weight by position, so each offset is the
  // nearer centre plus the farther pixel's share: f1 = 0.5 + 0.270/1.160, about 0.733. Both
  // weights of a pair have the same sign, which keeps the fetch between its two pixels.
  const double f1 = 0.5 + l075 * n / a, f2 = 2.5 + l175 * n / b, f3 = 4.5 + l275 * n / c;
  if (horizontal) {
    *o1 = JXVector::vectorWithX(f1, 0);
    *o2 = JXVector::vectorWithX(f2, 0);
    *o3 = JXVector::vectorWithX(f3, 0);
    *s = JXVector::vectorWithX(2, 1);
  } else {
    *o1 = JXVector::vectorWithX(0, f1);
    *o2 = JXVector::vectorWithX(0, f2);
    *o3 = JXVector::vectorWithX(0, f3);
    *s = JXVector::vectorWithX(1, 2);
  }
  *w = JXVector::vectorWithX(a, b, c);
}

// The first caller to claim the flag reads the environment; concurrent callers wait for its
// answer, so one process never mixes the two forms.
int JXLanczosUpsampleForm() {
  if (upsampleForm.load(std::memory_order_acquire) < 0) {
    bool expected = false;
    if (upsampleFormClaimed.compare_exchange_strong(expected, true)) {
      int form = 1;
      if (const char* text = std::getenv("JX_LANCZOS_UPSAMPLE_POLY")) {
        // An integer value; text that is no integer keeps the default.
        char* end = nullptr;
        // strtol reports overflow only through errno and does not clear it on success, so an older
        // error would otherwise discard a valid number.
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        if (end != text && errno == 0) form = v == 0 ? 0 : 1;
      }
      // Has to be reached on each path of the claiming thread, as the others spin until the value
      // is no longer negative.
      upsampleForm.store(form, std::memory_order_release);
    } else {
      while (upsampleForm.load(std::memory_order_acquire) < 0) {
      }
    }
  }
  return upsampleForm.load(std::memory_order_acquire);
}

// Built on first use by a static initialiser, which the language runs once even with concurrent
// callers. If the image or sampler cannot be made, the null result is kept for the rest of the
// process.
JXSampler* JXLanczosScaleTransform::lanczosTable() {
  static JXSampler* const table = [] {
    std::vector<float> pixels(256 * 4);
    for (int i = 0; i < 256; i++) {
      // Each entry is computed at the middle of the range of f it serves, which halves the largest
      // position error.
      const double t = (i + 0.5) / 256;
      // t is the distance past pixel i, so these are the weights of pixels i + 2, i + 1, i and i −
      // 1, in that order.
      const double w0 = lanczos2(t - 2), w1 = lanczos2(t - 1), w2 = lanczos2(t), w3 = lanczos2(t + 1);
      const double s = w0 + w1 + w2 + w3;
      // The outer weights are zero or negative for t between 0 and 1; negated, all four channels
      // hold non-negative values. The table kernels rely on this order and these signs.
      pixels[i * 4 + 0] = static_cast<float>(-w0 / s);
      pixels[i * 4 + 1] = static_cast<float>(w1 / s);
      pixels[i * 4 + 2] = static_cast<float>(w2 / s);
      pixels[i * 4 + 3] = static_cast<float>(-w3 / s);
    }
    // 256 pixels of four floats make the row of 4096 bytes given below.
    Ref<MRData> data = MRData::dataWithBytes(pixels.data(), pixels.size() * sizeof(float));
    Ref<MRDictionary> noSpace = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
    Ref<JXImage> image = JXImage::imageWithBitmapData(data.get(), 4096, DXSizeMake(256, 1), kJXFormatRGBAf,
                                                      noSpace.get());
    if (!image) return static_cast<JXSampler*>(nullptr);
    // Nearest keeps entries from being blended. Clamping covers f rounding up to 1.0 when t is a
    // tiny negative number: position 256 then reads entry 255.
    Ref<JXSampler> sampler = JXSampler::samplerWithImage_keysAndValues(
        image.get(), {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterNearest).get()},
                      {S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()},
                      {S("result_format").get(), MRNumber::numberWithInt(kJXFormatNil).get()}});
    // The reference is given up on purpose, so the sampler lives as long as the process.
    return sampler ? sampler.leak() : nullptr;
  }();
  return table;
}

// These ranges only describe the inputs; outputImage does not clamp to them, so a scale of 3
// enlarges threefold.
Ref<MRDictionary> JXLanczosScaleTransform::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputScale").get(), filter_support::numberAttributes(kJXAttributeTypeScalar,
                                                               {{kJXAttributeDefault, 1},
                                                                {kJXAttributeIdentity, 1},
                                                                {kJXAttributeMin, 0},
                                                                {kJXAttributeSliderMin, 0.05},
                                                                {kJXAttributeSliderMax, 1.5}})
                                  .get()},
      {S("inputAspectRatio").get(), filter_support::numberAttributes(kJXAttributeTypeScalar,
                                                                     {{kJXAttributeDefault, 1},
                                                                      {kJXAttributeIdentity, 1},
                                                                      {kJXAttributeMin, 0},
                                                                      {kJXAttributeSliderMin, 0.5},
                                                                      {kJXAttributeSliderMax, 2}})
                                        .get()},
  });
}

MRObject* JXLanczosScaleTransform::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const int form = JXLanczosUpsampleForm();
  float sx = filter_support::floatOf(inputScale.get()) * filter_support::floatOf(inputAspectRatio.get());
  float sy = filter_support::floatOf(inputScale.get());
  Ref<JXImage> current = inputImage;
  // Zero and negative factors must leave here, since doubling never lifts them above the halving
  // limit and the loops below would not end.
  if (static_cast<double>(sx) < 1e-6 || static_cast<double>(sy) < 1e-6)
    return filter_support::autoreleased(
        inputImage ? inputImage->imageByApplyingTransform(DXAffineTransformMakeScale(sx, sy)) : nullptr);

  Ref<JXVector> ho1, ho2, ho3, hw, hs, vo1, vo2, vo3, vw, vs;
  // The vectors do not depend on the scale, so one set per axis serves all halvings.
  downsampleVectors(true, &ho1, &ho2, &ho3, &hw, &hs);
  downsampleVectors(false, &vo1, &vo2, &vo3, &vw, &vs);
  JXKernel* downsample = JXFilterKernelFromSource(kDownsample, &downsampleSlot);
  Ref<MRString> definitionKey = S(kJXApplyOptionDefinition), userInfoKey = S(kJXApplyOptionUserInfo);

  auto halve = [&](bool horizontal) {
    // Linear filtering is part of the filter here: with nearest, each fetch would return one pixel
    // instead of the weighted pair.
    Ref<JXSampler> sampler = JXSampler::samplerWithImage_keysAndValues(
        current.get(), {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
    Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
    Ref<JXFilterShape> domain =
        definition ? definition->transformBy(DXAffineTransformMakeScale(horizontal ? 0.5 : 1, horizontal ? 1 : 0.5),
                                             false)
                   : nullptr;
    // The sign tells regionOf the axis, the magnitude the source pixels per destination pixel.
    Ref<MRNumber> info = floatNumber(horizontal ? 2.0f : -2.0f);
    current = horizontal ? apply(downsample, {sampler.get(), ho1.get(), ho2.get(), ho3.get(), hw.get(), hs.get(),
                                              definitionKey.get(), static_cast<MRObject*>(domain.get()),
                                              userInfoKey.get(), info.get(), nullptr})
                         : apply(downsample, {sampler.get(), vo1.get(), vo2.get(), vo3.get(), vw.get(), vs.get(),
                                              definitionKey.get(), static_cast<MRObject*>(domain.get()),
                                              userInfoKey.get(), info.get(), nullptr});
  };

  // A resampling pass by the factor 1/r along one axis.
  auto resample = [&](bool horizontal, float r) {
    // The kernels fetch at pixel centres and do the weighting themselves, so nearest is enough.
    Ref<JXSampler> sampler = JXSampler::samplerWithImage_keysAndValues(
        current.get(), {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterNearest).get()}});
    Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
    const double grow = 1.0 / static_cast<double>(r);
    Ref<JXFilterShape> domain =
        definition
            ? definition->transformBy(DXAffineTransformMakeScale(horizontal ? grow : 1, horizontal ? 1 : grow), false)
            : nullptr;
    Ref<MRNumber> ratio = floatNumber(r), info = floatNumber(horizontal ? r : -r);
    if (form != 0) {
      JXKernel* k = horizontal ? JXFilterKernelFromSource(kHorizontalUpsample, &horizontalSlot)
                               : JXFilterKernelFromSource(kVerticalUpsample, &verticalSlot);
      current = apply(k, {sampler.get(), ratio.get(), definitionKey.get(), static_cast<MRObject*>(domain.get()),
                          userInfoKey.get(), info.get(), nullptr});
    } else {
      JXKernel* k = horizontal ? JXFilterKernelFromSource(kHorizontalUpsampleOld, &horizontalOldSlot)
                               : JXFilterKernelFromSource(kVerticalUpsampleOld, &verticalOldSlot);
      // The table is the second sampler, index 1, for which regionOf returns the whole table.
      current = apply(k, {sampler.get(), static_cast<MRObject*>(lanczosTable()), ratio.get(), definitionKey.get(),
                          static_cast<MRObject*>(domain.get()), userInfoKey.get(), info.get(), nullptr});
    }
  };

  // The limit lies slightly above 0.5, so a factor that rounding left just over one half is still
  // halved. A factor of 0.2 goes to 0.4 and 0.8 in two passes.
  while (static_cast<double>(sx) <= kHalvingLimit) {
    halve(true);
    sx *= 2;
  }
  while (static_cast<double>(sy) <= kHalvingLimit) {
    halve(false);
    sy *= 2;
  }
  // One resampling pass along an axis whose scale is not yet 1: to 1 when
  // enlarging, else enlarge by 2·s and leave the last halving to below.
  auto resample_axis = [&](bool horizontal, float& s) {
    if (!(std::fabs(s - 1.0f) > 1e-5f)) return;
    // The halvings left s above one half, so r is below 1 and the pass only enlarges, which four
    // taps can handle. For s = 0.8, r is 0.625: an enlargement by 1.6, twice the target.
    const float r = s > 1 ? 1 / s : 0.5f / s;
    // Written back through the reference; the closing halvings read it.
    s = s > 1 ? 1.0f : 0.5f;
    resample(horizontal, r);
  };
  resample_axis(true, sx);
  resample_axis(false, sy);
  // By now a factor is 0.5 or within about 1e-5 of 1, so 0.75 separates the two cases.
  if (sx < 0.75f) halve(true);
  if (sy < 0.75f) halve(false);
  return filter_support::autoreleased(current);
}

// Scales the destination rectangle to source pixels along the pass's axis and adds 6 on each side,
// enough for a halving's farthest fetch of about 4.7 plus its linear neighbour. With f = 2, x = 10
// and width 4 become x = 14 and width 20.
DXRect JXLanczosScaleTransform::regionOf(int32_t samplerIndex, DXRect r, MRObject* userInfo) {
  if (samplerIndex >= 1) return DXRectMake(0, 0, 256, 1);
  auto* number = dynamic_cast<MRNumber*>(userInfo);
  const float f = number ? number->floatValue() : 0.0f;
  if (f > 0) return DXRectMake(r.origin.x * f - 6, r.origin.y, r.size.width * f + 12, r.size.height);
  return DXRectMake(r.origin.x, r.origin.y * -f - 6, r.size.width, r.size.height * -f + 12);
}

#include "filters/processing/reduction/jx_area_maximum.h"

#include <atomic>
#include <cmath>
#include <string>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/reduction/reduction_support.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXAreaMaximum, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAreaMaximum::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAreaMaximum::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAreaMaximum::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXAreaMaximum::regionOf>());
})
MR_DEFINE_CLASS(JXAreaMinimum, JXAreaMaximum, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAreaMinimum::outputImage>());
})
MR_DEFINE_CLASS(JXAreaMaximumAlpha, JXAreaMaximum, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAreaMaximumAlpha::outputImage>());
})
MR_DEFINE_CLASS(JXAreaMinimumAlpha, JXAreaMaximum, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAreaMinimumAlpha::outputImage>());
})

namespace {

// Each kernel keeps, of the source pixels its output pixel covers, the one
// its rule prefers; it reads the first pixel of the block unconditionally
// and each other one (s) only when it lies inside the valid size (ok = 1:
// its index below the size argument), through a select that leaves the
// running value m unchanged otherwise. The rules, over m, s and ok:
//   maximum and minimum: per component, of m and (ok ? s : m);
//   maximum and minimum alpha: the whole pixel s when it is valid and its
//   alpha is larger (smaller) than m's, else m (ties keep the first).
enum class Rule { kMaximum, kMinimum, kMaximumAlpha, kMinimumAlpha };

const char* combine(Rule rule) {
  switch (rule) {
    case Rule::kMaximum: return "max(m, compare(vec4(-ok), s, m))";
    case Rule::kMinimum: return "min(m, compare(vec4(-ok), s, m))";
    case Rule::kMaximumAlpha: return "compare(vec4(ok * (m.a - s.a)), s, m)";
    case Rule::kMinimumAlpha: return "compare(vec4(ok * (s.a - m.a)), s, m)";
  }
  return "m";
}

// One further source pixel at p + offset, valid when ok.
std::string step(Rule rule, const char* offset, const char* ok) {
  return std::string("  s = sample(src, samplerTransform(src, p + ") + offset + "));\n  ok = " + ok + ";\n  m = " +
         combine(rule) + ";\n";
}

// Output pixel (i, j) covers the source pixels from (2i, 2j): p is the
// centre of the first, destCoord() * 2 - 0.5.
std::string blockText(const char* name, Rule rule) {
  return std::string("kernel vec4 ") + name +
         "(sampler src, vec2 size) {\n"
         "  vec2 p = destCoord() * 2.0 - 0.5;\n"
         "  vec4 m = sample(src, samplerTransform(src, p));\n"
         "  float okx = 1.0 - step(size.x, floor(p.x) + 1.0);\n"
         "  float oky = 1.0 - step(size.y, floor(p.y) + 1.0);\n"
         "  vec4 s = m;\n"
         "  float ok = 0.0;\n" +
         step(rule, "vec2(1.0, 0.0)", "okx") + step(rule, "vec2(0.0, 1.0)", "oky") +
         step(rule, "vec2(1.0, 1.0)", "okx * oky") + "  return m;\n}\n";
}

// Output pixel (i, j) covers four source pixels from (4i, j) (horizontal)
// or (i, 4j) (vertical).
std::string lineText(const char* name, Rule rule, bool horizontal) {
  const char* axis = horizontal ? "x" : "y";
  std::string text = std::string("kernel vec4 ") + name +
                     "(sampler src, float size) {\n"
                     "  vec2 d = destCoord();\n" +
                     (horizontal ? "  vec2 p = vec2(d.x * 4.0 - 1.5, d.y);\n" : "  vec2 p = vec2(d.x, d.y * 4.0 - 1.5);\n") +
                     "  vec4 m = sample(src, samplerTransform(src, p));\n"
                     "  vec4 s = m;\n"
                     "  float ok = 0.0;\n";
  for (int k = 1; k < 4; k++) {
    const std::string offset = horizontal ? "vec2(" + std::to_string(k) + ".0, 0.0)" : "vec2(0.0, " + std::to_string(k) + ".0)";
    const std::string ok = "1.0 - step(size, floor(p." + std::string(axis) + ") + " + std::to_string(k) + ".0)";
    text += step(rule, offset.c_str(), ok.c_str());
  }
  return text + "  return m;\n}\n";
}

// The final pass: the one remaining pixel, (0, 0).
const char kReduction[] =
    "kernel vec4 JXReduction(sampler src) {\n"
    "  return sample(src, samplerTransform(src, vec2(0.5, 0.5)));\n"
    "}\n";
std::atomic<JXKernel*> reductionSlot{nullptr};

struct Family {
  Rule rule;
  const char* names[3];  // block, horizontal, vertical
  std::atomic<JXKernel*> slots[3];
};

Family g_maximum{Rule::kMaximum, {"JXAreaMaximum4", "JXHorizontalMaximum4", "JXVerticallMaximum4"}, {}};
Family g_minimum{Rule::kMinimum, {"JXAreaMinimum4", "JXHorizontalMinimum4", "JXVerticallMinimum4"}, {}};
Family g_maximumAlpha{Rule::kMaximumAlpha, {"areaMaximumAlphaS4", "areaMaximumAlphaH4", "areaMaximumAlphaV4"}, {}};
Family g_minimumAlpha{Rule::kMinimumAlpha, {"areaMinimumAlphaS4", "areaMinimumAlphaH4", "areaMinimumAlphaV4"}, {}};

// The kernel texts live as long as their kernels, the whole process.
struct Texts {
  std::string text[3];
  explicit Texts(const Family& f)
      : text{blockText(f.names[0], f.rule), lineText(f.names[1], f.rule, true), lineText(f.names[2], f.rule, false)} {}
};

MRObject* reduceWith(JXAreaMaximum* filter, Family& family, const Texts& texts) {
  JXKernel* k[3];
  for (int i = 0; i < 3; i++) k[i] = JXFilterKernelFromSource(texts.text[i].c_str(), &family.slots[i]);
  return filter->reduceWithKernels(k[0], k[1], k[2]);
}

}  // namespace

MRObject* JXAreaMaximum::outputImage() {
  static const Texts texts(g_maximum);
  return reduceWith(this, g_maximum, texts);
}

MRObject* JXAreaMinimum::outputImage() {
  static const Texts texts(g_minimum);
  return reduceWith(this, g_minimum, texts);
}

MRObject* JXAreaMaximumAlpha::outputImage() {
  static const Texts texts(g_maximumAlpha);
  return reduceWith(this, g_maximumAlpha, texts);
}

MRObject* JXAreaMinimumAlpha::outputImage() {
  static const Texts texts(g_minimumAlpha);
  return reduceWith(this, g_minimumAlpha, texts);
}

MRObject* JXAreaMaximum::reduceWithKernels(JXKernel* block, JXKernel* horizontal, JXKernel* vertical) {
  // An infinite side would halve forever (ceil(0.5 * inf) stays above 1);
  // a NaN one has no area.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(Ref<JXImage>(JXImage::emptyImage()));
  if (!inputImage) return nullptr;
  const reduction::Area area = reduction::areaOf(inputExtent.get());
  float w = static_cast<float>(area.width), h = static_cast<float>(area.height);
  Ref<JXImage> current = reduction::atOrigin(inputImage.get(), area.x, area.y, w, h);
  // One pass: the kernel over the current image with its size arguments,
  // the domain scaled by (fx, fy) and the user info (1/fx, 1/fy).
  auto pass = [&](JXKernel* kernel, MRObject* size, double fx, double fy) {
    Ref<JXSampler> s = reduction::sampler(current.get(), false);
    if (!s) return false;
    Ref<JXFilterShape> d = reduction::scaledDefinition(s.get(), fx, fy);
    Ref<JXVector> info = JXVector::vectorWithX(1 / fx, 1 / fy);
    current = reduction::applyPass(this, kernel, {s.get(), size}, d.get(), info.get(), false);
    return static_cast<bool>(current);
  };
  while (w > 1 && h > 1) {
    Ref<JXVector> size = JXVector::vectorWithX(w, h);
    if (!pass(block, size.get(), 0.5, 0.5)) return nullptr;
    w = static_cast<float>(std::ceil(0.5 * static_cast<double>(w)));
    h = static_cast<float>(std::ceil(0.5 * static_cast<double>(h)));
  }
  while (h > 1) {
    Ref<MRNumber> size = MRNumber::numberWithFloat(h);
    if (!pass(vertical, size.get(), 1, 0.25)) return nullptr;
    h = static_cast<float>(std::ceil(static_cast<double>(h) * 0.25));
  }
  while (w > 1) {
    Ref<MRNumber> size = MRNumber::numberWithFloat(w);
    if (!pass(horizontal, size.get(), 0.25, 1)) return nullptr;
    w = static_cast<float>(std::ceil(static_cast<double>(w) * 0.25));
  }
  Ref<JXSampler> s = reduction::sampler(current.get(), false);
  if (!s) return nullptr;
  Ref<JXFilterShape> unit = JXFilterShape::shapeWithRect(DXRectMake(0, 0, 1, 1));
  Ref<JXImage> out = reduction::applyPass(this, JXFilterKernelFromSource(kReduction, &reductionSlot), {s.get()},
                                          unit.get(), MRNull::null(), false);
  return filter_support::autoreleased(out);
}

DXRect JXAreaMaximum::regionOf(int32_t, DXRect destRect, MRObject* userInfo) {
  return reduction::blockRegion(destRect, userInfo);
}

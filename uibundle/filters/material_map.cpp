/*
 * Reshapes and recolours the picture of a lit ball through a chain of kernels, each reading the
 * image made by the one before. The pull comes first; a sampler then turns, scales and blurs its
 * result, and rim widening, flattening, brightness and contrast follow. Stages at their neutral
 * value are skipped, but the final splash runs each time and fills the area outside the ball from
 * its rim. All stages share the map's definition and one user info array, map first and angle
 * second, from which the region callbacks work. A stage that fails ends the chain with null.
 */
#include "uibundle/filters/material_map.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "filters/material_kernels.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/array_utils.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/brightness_contrast.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

// The two region selectors are spelled again in outputImage and must match: mapROI serves the
// pull, which reads the unturned map, and angledROI the stages after it.
MR_DEFINE_CLASS(JXMaterialMap, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXMaterialMap::inputMaterialMap>(cls, "inputMaterialMap", "@\"JXImage\"");
  MRAddIvar<&JXMaterialMap::inputPull>(cls, "inputPull", "@\"MRNumber\"");
  MRAddIvar<&JXMaterialMap::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  MRAddIvar<&JXMaterialMap::inputChoke>(cls, "inputChoke", "@\"MRNumber\"");
  MRAddIvar<&JXMaterialMap::inputBlur>(cls, "inputBlur", "@\"MRNumber\"");
  MRAddIvar<&JXMaterialMap::inputEdge>(cls, "inputEdge", "@\"MRNumber\"");
  MRAddIvar<&JXMaterialMap::inputFlat>(cls, "inputFlat", "@\"MRNumber\"");
  MRAddIvar<&JXMaterialMap::inputBright>(cls, "inputBright", "@\"MRNumber\"");
  MRAddIvar<&JXMaterialMap::inputContr>(cls, "inputContr", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXMaterialMap::outputImage>());
  cls->addMethod(MR_SELECTOR("mapROI:forRect:userInfo:"), MRImplementation<&JXMaterialMap::mapROI>());
  cls->addMethod(MR_SELECTOR("angledROI:forRect:userInfo:"), MRImplementation<&JXMaterialMap::angledROI>());
})

namespace {

// Every stage reads its sampler at a source position computed from the
// destination; positions are held finite before they are read (NaN and
// infinities from degenerate numbers never reach a texture read).
#define HV_READ(SAMPLER, POSITION)                          \
  HV_KERNEL_SAFE_POINT(POSITION, "src", "1e6")              \
  "  return sample(" SAMPLER ", samplerTransform(" SAMPLER ", src));\n"

// The pull: q = p·(1/r) + O is the position in units of the radius about
// the ball's centre; inside the ball (|q| = d < 1) the point reads the
// ball at radius d·P.w·P.x/(P.x·d + P.y) on the same ray, a curve from 0
// to 1 that keeps the centre and the rim.
const char kSpherePull[] =
    "kernel vec4 spherePull(sampler map, float invR, float r, vec2 offset, vec2 center, vec4 pull) {\n"
    "  vec2 q = destCoord() * invR + offset;\n"
    "  float d = length(q);\n"
    "  float g = (pull.w * pull.x) / (pull.x * d + pull.y);\n"
    "  vec2 at = d < 1.0 ? center + q * (g * r) : destCoord();\n"
    HV_READ("map", "at")
    "}\n";

// The rim widening: inside the ball the point at radius d reads radius
// d^(1/(1 + edge)) (edge below 0 counts as 0), which spreads the rim's
// shading inwards.
const char kSphereEdgeExpand[] =
    "kernel vec4 sphereEdgeExpand(sampler image, float edge, float invR, float r, vec2 center) {\n"
    "  vec2 q = (destCoord() - center) * invR;\n"
    "  float d = length(q);\n"
    "  float e = edge > 0.0 ? edge : 0.0;\n"
    "  float g = d > 1e-20 ? pow(d, 1.0 / (1.0 + e) - 1.0) : 1.0;\n"
    "  vec2 at = d < 1.0 ? center + q * (g * r) : destCoord();\n"
    HV_READ("image", "at")
    "}\n";

// The flattening by a = 10^-flat: a point at radius d of the ball of
// heights a·√(1 - d²) has the normal of the sphere's point at radius
// a·d/√(1 - d² + a²·d²), which it reads (the rim stays, the centre stays).
const char kSphereFlatten[] =
    "kernel vec4 sphereFlatten(sampler image, float a, float invR, float r, vec2 center) {\n"
    "  vec2 q = (destCoord() - center) * invR;\n"
    "  float d2 = dot(q, q);\n"
    "  float den = 1.0 - d2 + a * a * d2;\n"
    "  float g = den > 1e-30 ? a * inversesqrt(den) : 1.0;\n"
    "  vec2 at = d2 < 1.0 ? center + q * (g * r) : destCoord();\n"
    HV_READ("image", "at")
    "}\n";

// The kernel text comes from the same header as brightnessContrastNumbers, which computes the two
// numbers it is given.
const char kBrightContr[] = HV_BRIGHTNESS_CONTRAST_KERNEL("brightContr");

// The splash: inside the circle the point reads itself, outside it the
// rim point on the same ray from the centre.
const char kCircleSplash[] =
    "kernel vec4 circleSplash(sampler image, vec2 center, float r) {\n"
    "  vec2 d = destCoord() - center;\n"
    "  float l = length(d);\n"
    "  float f = l > r ? r / l : 1.0;\n"
    "  vec2 at = center + d * f;\n"
    HV_READ("image", "at")
    "}\n";
#undef HV_READ

// One slot per kernel source, shared by all instances; a source and its slot must stay paired.
std::atomic<JXKernel*> g_pull{nullptr}, g_edge{nullptr}, g_flatten{nullptr}, g_bright{nullptr}, g_splash{nullptr};

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// The map's extent turned by the angle about its centre, as angledROI
// answers it.
DXRect turnedExtent(DXRect e, float degrees) {
  // The pivot is (w/2, h/2), the same as in the sampler matrix of outputImage, and tx and ty are
  // what keep it in place. A 200 by 100 map at the origin, turned by 90 degrees, has tx = 150 and
  // ty = -50; its corners then span x from 50 to 150 and y from -50 to 150, still centred on (100,
  // 50).
  const float theta = material_map::turnAngle(degrees);
  const float s = std::sin(theta), c = std::cos(theta);
  const double w = e.size.width, h = e.size.height;
  const double tx = (w * (1 - c) + h * s) * 0.5, ty = (h * (1 - c) - w * s) * 0.5;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  for (const auto& [X, Y] : {std::pair{e.origin.x, e.origin.y}, std::pair{e.origin.x + w, e.origin.y},
                             std::pair{e.origin.x, e.origin.y + h}, std::pair{e.origin.x + w, e.origin.y + h}}) {
    // The first corner sets all four bounds. Starting from the zeros instead would pull the origin
    // into the box even when no corner lies near it.
    const float x = static_cast<float>(c * X - s * Y + tx), y = static_cast<float>(s * X + c * Y + ty);
    minX = first ? x : std::min(minX, x);
    maxX = first ? x : std::max(maxX, x);
    minY = first ? y : std::min(minY, y);
    maxY = first ? y : std::max(maxY, y);
    first = false;
  }
  return material_kernels::finiteOrNull(DXRectMake(minX, minY, static_cast<double>(maxX) - minX,
                                                   static_cast<double>(maxY) - minY));
}

// Element 0 of the array outputImage builds. Null, a different type or an empty array all give
// null, which the callbacks turn into the null rectangle.
JXImage* mapOf(MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  return info && info->count() >= 1 ? dynamic_cast<JXImage*>(info->objectAtIndex(0)) : nullptr;
}

// Element 1 of the same array, still in degrees; a missing or foreign element reads as no turn.
float angleOf(MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  return info && info->count() >= 2 ? floatOf(dynamic_cast<MRNumber*>(info->objectAtIndex(1))) : 0.0f;
}

}  // namespace

namespace material_map {

// Angles above half a turn lose one full turn: 270 degrees becomes about -1.571. Exactly 180 does
// too, since pi rounded to single precision lies just above M_PI, and ends near -pi. turnedExtent
// and the sampler matrix both use this function, so they round alike.
float turnAngle(float degrees) {
  float theta = static_cast<float>(degrees * M_PI / 180);
  if (static_cast<double>(theta) > M_PI) theta = static_cast<float>(theta - 2 * M_PI);
  return theta;
}

// The constants keep q between 0.001 and 0.999 for pulls from -1 to 1, so the tangent stays
// between 0 and 1 and k above 1; k = 1 would make the divisions by k - 1/k fail. Pulls beyond that
// range can make the tangent negative and k not a number.
Pull pullVector(float pull) {
  const double q = pull > 0 ? 0.999f - 0.998f * static_cast<double>(pull) : 0.999f + 0.998f * static_cast<double>(pull);
  const float quarter = static_cast<float>(q * M_PI * 0.25);
  const float k = static_cast<float>(1 / std::sqrt(std::tan(static_cast<double>(quarter))));
  Pull out{k, {}};
  // In the kernel p[3] times p[0] is k here and 1/k in the other branch, and the divisor reaches
  // the same value at d = 1, so the rim stays put. Pull 0.5 gives k of about 1.554, and a point at
  // radius 0.5 reads radius 0.707; pull -0.5 has the same k but reads 0.293.
  if (pull > 0) {
    out.p[0] = k - 1 / k;
    out.p[1] = 1 / k;
    out.p[2] = 1 / (1 / k - k);
    out.p[3] = k / (k - 1 / k);
  } else {
    out.p[0] = 1 / k - k;
    out.p[1] = k;
    out.p[2] = 1 / (k - 1 / k);
    out.p[3] = 1 / (k * (1 / k - k));
  }
  return out;
}

}  // namespace material_map

// The pull can fetch from anywhere on the ball, so the requested rectangle is ignored and the
// whole map is asked for.
DXRect JXMaterialMap::mapROI(int32_t, DXRect, MRObject* userInfo) {
  JXImage* map = mapOf(userInfo);
  return material_kernels::finiteOrNull(map ? map->extent() : DXRectNull);
}

// Once the sampler has turned the map, its pixels lie in the turned extent, so that is what the
// later stages ask for.
DXRect JXMaterialMap::angledROI(int32_t, DXRect, MRObject* userInfo) {
  JXImage* map = mapOf(userInfo);
  return map ? turnedExtent(map->extent(), angleOf(userInfo)) : DXRectNull;
}

MRObject* JXMaterialMap::outputImage() {
  if (!inputMaterialMap) return nullptr;
  // The angle goes into the user info as the number it reads, so that the
  // array always has its two elements.
  const float angle = floatOf(inputAngle.get());
  Ref<MRNumber> angleNumber = floatNumber(angle);
  Ref<MRArray> info = MRArray::arrayWithObjects({inputMaterialMap.get(), angleNumber.get()});
  Ref<JXSampler> map = JXSampler::samplerWithImage(inputMaterialMap.get());
  if (!map) return nullptr;
  const DXRect extent = map->extent();
  const double w = extent.size.width, h = extent.size.height;
  // The radius stops one pixel short of half the width, so the rim lies inside the map: width 200
  // gives 99. Height plays no part. The width must differ from 2, where r is 0 and its inverse
  // infinite.
  const float r = static_cast<float>(w * 0.5 - 1);
  const float invR = 1.0f / r;
  Ref<JXVector> center = JXVector::vectorWithX(w * 0.5, h * 0.5);
  // Each stage gets this as its definition, so the splash fills the map's own shape and does not
  // spread without end.
  Ref<JXFilterShape> definition = map->definition();
  Ref<MRNumber> rNumber = floatNumber(r), invRNumber = floatNumber(invR);
  const MRSelector mapROISelector = MR_SELECTOR("mapROI:forRect:userInfo:");
  const MRSelector angledROISelector = MR_SELECTOR("angledROI:forRect:userInfo:");
  // One stage: the kernel over the arguments, with the definition and the
  // user info.
  auto stage = [&](JXKernel* kernel, std::initializer_list<MRObject*> arguments, MRSelector selector) {
    // An empty image stands for failure; the pull, next and autoreleased each turn it into a null
    // result.
    if (kernel == nullptr) return Ref<JXImage>();
    Ref<MRArray> argumentArray = MRArray::arrayWithObjects(arguments);
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
        {{definitionKey(), definition.get()}, {userInfoKey(), info.get()}});
    return apply_arguments_options(kernel, argumentArray.get(), options.get(), selector);
  };

  // Pull.
  Ref<JXImage> current = inputMaterialMap;
  const float pull = floatOf(inputPull.get());
  // At pull 0 the curve would still differ slightly from the identity, because k is a little above
  // 1, so the stage is left out instead. The offset is minus the centre over r, which makes the
  // kernel's q equal (p - centre) / r.
  if (pull != 0) {
    const material_map::Pull p = material_map::pullVector(pull);
    Ref<JXVector> offset = JXVector::vectorWithX(-0.5 * w / r, -0.5 * h / r);
    Ref<JXVector> pullVector = JXVector::vectorWithX(p.p[0], p.p[1], p.p[2], p.p[3]);
    current = stage(JXFilterKernelFromSource(kSpherePull, &g_pull),
                    {map.get(), invRNumber.get(), rNumber.get(), offset.get(), center.get(), pullVector.get()},
                    mapROISelector);
    if (!current) return nullptr;
  }

  // The sampler that turns and scales the ball (and blurs it).
  const float choke = floatOf(inputChoke.get());
  const bool blurred = floatOf(inputBlur.get()) != 0;
  // The lists below take raw pointers, so these references have to keep the key objects alive
  // until the sampler is made.
  Ref<MRString> blurKey = S(kJXSamplerBlur), wrapKey = S(kJXSamplerWrapMode), clamp = S(kJXSamplerWrapClamp);
  Ref<JXSampler> sampler;
  // Without a turn or scaling no matrix is passed. Clamping comes only with the blur: it continues
  // the edge pixels outwards, so blurring near the border does not mix in emptiness.
  if (angle == 0 && choke == 1) {
    sampler = blurred ? JXSampler::samplerWithImage_keysAndValues(
                            current.get(), {{blurKey.get(), inputBlur.get()}, {wrapKey.get(), clamp.get()}})
                      : JXSampler::samplerWithImage(current.get());
  } else {
    const float theta = material_map::turnAngle(angle);
    const float m = static_cast<float>(std::cos(static_cast<double>(theta)) / choke);
    const float n = static_cast<float>(-std::sin(static_cast<double>(theta)) / choke);
    // Turns by theta and scales by 1/choke about (w/2, h/2), so choke must not be 0. For w = 200,
    // h = 100, angle 0 and choke 0.5, m is 2 and the translation (-100, -50), which leaves the
    // centre (100, 50) where it was.
    const DXAffineTransform turn = {m, -n, n, m, (w * (1 - m) - h * n) * 0.5, (h * (1 - m) + w * n) * 0.5};
    Ref<MRArray> matrix = JX_arrayWithAffineTransform(turn);
    Ref<MRString> matrixKey = S(kJXSamplerAffineMatrix);
    sampler = blurred ? JXSampler::samplerWithImage_keysAndValues(
                            current.get(), {{matrixKey.get(), matrix.get()},
                                            {blurKey.get(), inputBlur.get()},
                                            {wrapKey.get(), clamp.get()}})
                      : JXSampler::samplerWithImage_keysAndValues(current.get(), {{matrixKey.get(), matrix.get()}});
  }
  if (!sampler) return nullptr;
  // Each later stage reads a default sampler of the stage before it.
  auto next = [&](const Ref<JXImage>& image) {
    // Replacing the sampler means that turn, scale and blur are applied once, by whichever stage
    // reads first. The stage is evaluated as the argument of next, so it still reads the old
    // sampler before this line replaces it.
    sampler = image ? JXSampler::samplerWithImage(image.get()) : Ref<JXSampler>();
    return static_cast<bool>(sampler);
  };

  // A negative edge gets past this test, but the kernel counts it as 0 and each point reads
  // itself. Edge 1 makes radius 0.25 read radius 0.5.
  if (floatOf(inputEdge.get()) != 0) {
    if (!next(stage(JXFilterKernelFromSource(kSphereEdgeExpand, &g_edge),
                    {sampler.get(), inputEdge.get(), invRNumber.get(), rNumber.get(), center.get()},
                    angledROISelector)))
      return nullptr;
  }
  const float flat = floatOf(inputFlat.get());
  if (flat != 0) {
    // Flat 1 gives a = 0.1, and a point at radius 0.8 then reads radius 0.13, close to the
    // middle's even shade; flat -1 gives a = 10 and reads 0.997, near the rim. Flat 0 would give
    // 1, where each point reads itself.
    Ref<MRNumber> factor = floatNumber(static_cast<float>(1 / std::pow(10.0, static_cast<double>(flat))));
    if (!next(stage(JXFilterKernelFromSource(kSphereFlatten, &g_flatten),
                    {sampler.get(), factor.get(), invRNumber.get(), rNumber.get(), center.get()},
                    angledROISelector)))
      return nullptr;
  }
  const float bright = floatOf(inputBright.get()), contr = floatOf(inputContr.get());
  // One nonzero number is enough to run the stage, since a single kernel applies both.
  if (bright != 0 || contr != 0) {
    float k = 1, o = 0;
    brightnessContrastNumbers(bright, contr, &k, &o);
    Ref<MRNumber> kNumber = floatNumber(k), oNumber = floatNumber(o);
    if (!next(stage(JXFilterKernelFromSource(kBrightContr, &g_bright), {sampler.get(), kNumber.get(), oNumber.get()},
                    angledROISelector)))
      return nullptr;
  }
  // If the optional stages were all skipped, this is the read that applies the turning and
  // blurring sampler. For a 200 by 200 map, the corner (200, 200) is 141.4 from the centre, so f
  // is 0.7 and it takes the rim's pixel near (170, 170).
  return autoreleased(stage(JXFilterKernelFromSource(kCircleSplash, &g_splash),
                            {sampler.get(), center.get(), rNumber.get()}, angledROISelector));
}

// The default doubles as the identity. These values are the ones outputImage tests for when it
// skips a stage: 1 for the choke, 0 for the others.
Ref<MRDictionary> JXMaterialMap::customAttributes() const {
  auto entry = [](double def, double min, double sliderMin, double sliderMax) {
    return numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, def},
                                                {kJXAttributeIdentity, def},
                                                {kJXAttributeMin, min},
                                                {kJXAttributeSliderMin, sliderMin},
                                                {kJXAttributeSliderMax, sliderMax}});
  };
  return filterAttributes("Material Map", {},
                          {{"inputPull", entry(0, -1, -1, 1)},
                           {"inputChoke", entry(1, 0, 0, 1)},
                           {"inputBlur", entry(0, 0, 0, 1)},
                           {"inputEdge", entry(0, 0, 0, 1)},
                           {"inputFlat", entry(0, -1, -1, 1)},
                           {"inputBright", entry(0, -1, -1, 1)},
                           {"inputContr", entry(0, -1, -1, 1)}});
}

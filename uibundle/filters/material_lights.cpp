/*
 * Three filters draw light onto the ball of a material map by packing their inputs into the
 * arguments of one of four kernels. The kernels share macros that turn a destination pixel into a
 * normal on the unit ball; a cosine power lights that normal, or a ray mirrored there looks up a
 * picture, or both. outputImage refuses missing inputs, fetches the kernel, converts the ball to
 * units of its radius and applies. Argument lists match kernel parameters by position, so both
 * must change together. Where a picture is read, the user info tells the region callback how much
 * of it is needed.
 */
#include "uibundle/filters/material_lights.h"

#include <atomic>
#include <cmath>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "filters/material_kernels.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

// NAME serves twice, as the C++ member and, through #NAME, as the registered ivar name, so
// renaming a member renames the ivar as well. Both macros expect a variable called cls, which the
// registration lambdas have as their parameter.
#define HV_IVAR(CLASS, NAME, TYPE) MRAddIvar<&CLASS::NAME>(cls, #NAME, TYPE)
#define HV_OUTPUT(CLASS) cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&CLASS::outputImage>())

// The class quoted in each type string has to agree with the member's Ref type. The ivar names are
// also the keys customAttributes describes, so a renamed input has to be changed there too.
MR_DEFINE_CLASS(JXMaterialMapLightGenerator, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXMaterialMapLightGenerator, inputBallCenter, "@\"JXVector\"");
  HV_IVAR(JXMaterialMapLightGenerator, inputBallRadius, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapLightGenerator, inputLightPosition, "@\"JXVector\"");
  HV_IVAR(JXMaterialMapLightGenerator, inputLightPower, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapLightGenerator, inputLightBrightness, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapLightGenerator, inputLightColor, "@\"JXColor\"");
  HV_OUTPUT(JXMaterialMapLightGenerator);
})
MR_DEFINE_CLASS(JXMaterialMapImageLightGenerator, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXMaterialMapImageLightGenerator, inputReflectedImage, "@\"JXImage\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputBallCenter, "@\"JXVector\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputBallRadius, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputImagePosition, "@\"JXVector\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputScale, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputAngle, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputUpVector, "@\"JXVector\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputBrightness, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputXOffset, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputYOffset, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputColor, "@\"JXColor\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputMasked, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputLightPosition, "@\"JXVector\"");
  HV_IVAR(JXMaterialMapImageLightGenerator, inputLightPower, "@\"MRNumber\"");
  HV_OUTPUT(JXMaterialMapImageLightGenerator);
  // outputImage passes this same selector to apply for the plain and the masked kernel, so the
  // spelling here and there must stay identical.
  cls->addMethod(MR_SELECTOR("imageROI:forRect:userInfo:"),
                 MRImplementation<&JXMaterialMapImageLightGenerator::imageROI>());
})
MR_DEFINE_CLASS(JXMaterialMapReflectionMapLightGenerator, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXMaterialMapReflectionMapLightGenerator, inputReflectedImage, "@\"JXImage\"");
  HV_IVAR(JXMaterialMapReflectionMapLightGenerator, inputBallCenter, "@\"JXVector\"");
  HV_IVAR(JXMaterialMapReflectionMapLightGenerator, inputBallRadius, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapReflectionMapLightGenerator, inputReflectedImageWidth, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapReflectionMapLightGenerator, inputReflectedImageHeight, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapReflectionMapLightGenerator, inputAngle, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapReflectionMapLightGenerator, inputBrightness, "@\"MRNumber\"");
  HV_IVAR(JXMaterialMapReflectionMapLightGenerator, inputColor, "@\"JXColor\"");
  HV_OUTPUT(JXMaterialMapReflectionMapLightGenerator);
  // The selector is spelled again in outputImage, where apply receives it; the two must match for
  // the callback to be found.
  cls->addMethod(MR_SELECTOR("reflROI:forRect:userInfo:"),
                 MRImplementation<&JXMaterialMapReflectionMapLightGenerator::reflROI>());
})
#undef HV_IVAR
#undef HV_OUTPUT

namespace {

// The ball point of the destination: q = p·K + O in units of the radius; on
// the ball n = (q, √(1 − |q|²)), beyond it the rim's normal (q/|q|, 0), and
// (0, 0, 1) where q has no direction (or is not a number). Declares q, z2
// (1 − |q|², positive on the ball) and n.
#define HV_BALL_POINT                                                                          \
  "  vec2 q = destCoord() * scaleK + offsetO;\n"                                               \
  "  float d2 = dot(q, q);\n"                                                                  \
  "  float z2 = 1.0 - d2;\n"                                                                   \
  "  vec3 n = z2 > 0.0 ? vec3(q, sqrt(z2))\n"                                                  \
  "                    : (d2 > 1e-30 ? vec3(q * inversesqrt(d2), 0.0) : vec3(0.0, 0.0, 1.0));\n"

// The light of a position and power at the normal n: the cosine c of the
// angle between n and the position's direction, raised to 2^(2·power) − 1
// (power 0 lights every point fully, power 4 gives a tight highlight).
// Declares i.
#define HV_LIGHT_AT_NORMAL(POSITION, POWER)                                                    \
  "  float ll = dot(" POSITION ", " POSITION ");\n"                                            \
  "  vec3 ld = ll > 1e-30 ? " POSITION " * inversesqrt(ll) : vec3(0.0, 0.0, 1.0);\n"           \
  "  float c = dot(n, ld);\n"                                                                  \
  "  c = c > 1e-30 ? c : 1e-30;\n"                                                             \
  "  float i = exp2(" POWER " * log2(c));\n"

// The eye ray (0, 0, −1) reflected at the ball point: rd.
#define HV_REFLECTED_RAY "  vec3 rd = vec3(0.0, 0.0, -1.0) + (2.0 * n.z) * n;\n"

// Brightness times i scales all four components, so with an opaque colour the alpha fades together
// with the light. There is no cut at the ball's edge: pixels beyond it use the rim's normal and
// continue the rim's shade outwards. The floor of 1e-30 under the cosine keeps log2 finite for
// normals facing away, and power 0 still gives them exp2(0) = 1, full light.
const char kLightGenerator[] =
    "kernel vec4 lightGenerator(vec2 scaleK, vec2 offsetO, vec3 position, float power, vec4 color,"
    " float brightness) {\n"
    HV_BALL_POINT
    HV_LIGHT_AT_NORMAL("position", "power")
    "  vec4 r = color * (brightness * i);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The picture on the plane Q·(x, y, z, 1) = 0: the reflected ray from the
// ball point meets it at X (in front of the ball only: t >= 0, so that
// where the plane touches the ball, t = 0 whichever way its rounding
// falls, the touching point shows); the picture's
// point is ((X − P)·B, (X − P)·A) shifted by F, divided by the scale, moved
// by the constant vector and measured from the picture's centre. The ball
// alone shows the picture.
#define HV_PICTURE_ON_PLANE                                                                   \
  HV_BALL_POINT HV_REFLECTED_RAY                                                              \
  "  float t = -(dot(plane.xyz, n) + plane.w) / dot(plane.xyz, rd);\n"                        \
  "  vec3 x = n + t * rd - plane.xyz;\n"                                                      \
  "  vec2 uv = (vec2(dot(x, axisB), dot(x, axisA)) + offsetF) / scale + zero;\n"              \
  HV_KERNEL_SAFE_POINT("samplerOrigin(picture) + 0.5 * samplerSize(picture) + uv", "at", "1e6") \
  "  vec4 pc = sample(picture, samplerTransform(picture, at));\n"                             \
  "  float seen = z2 > 0.0 ? (t >= 0.0 ? 1.0 : 0.0) : 0.0;\n"

// The factor seen multiplies alpha as well as colour, so pixels off the ball, or whose ray meets
// the plane behind it, come out fully transparent. With the plane (0, 0, 1, -1) the ball's middle
// has n = rd = (0, 0, 1), hence t = 0 and x = 0, and with no offset it shows the picture's centre.
const char kImageLightGenerator[] =
    "kernel vec4 imageLightGenerator(sampler picture, vec2 scaleK, vec2 offsetO, vec4 plane, vec3 axisB,"
    " vec3 axisA, vec2 offsetF, float brightness, float scale, vec2 zero, __color color) {\n"
    HV_PICTURE_ON_PLANE
    "  vec4 r = pc * color * (brightness * seen);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The same picture lookup with the light's factor i multiplied in. The tail of the parameter list
// is ordered differently from the plain kernel: scale and zero come first, then the light, the
// colour and last the brightness.
const char kMaskedImageLightGenerator[] =
    "kernel vec4 maskedImageLightGenerator(sampler picture, vec2 scaleK, vec2 offsetO, vec4 plane, vec3 axisB,"
    " vec3 axisA, vec2 offsetF, float scale, vec2 zero, vec3 position, float power, __color color,"
    " float brightness) {\n"
    HV_PICTURE_ON_PLANE
    HV_LIGHT_AT_NORMAL("position", "power")
    "  vec4 r = pc * color * (brightness * seen * i);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";
#undef HV_PICTURE_ON_PLANE

// The reflection picture covers every direction of the reflected ray:
// longitude atan(rd.x, rd.z) across its width, latitude asin(rd.y) up its
// height, the ray back at the viewer in its centre.
const char kReflectionMapLightGenerator[] =
    "kernel vec4 reflectionMapLightGenerator(sampler picture, vec2 scaleK, vec2 offsetO, float brightness,"
    " vec2 size, __color color) {\n"
    HV_BALL_POINT HV_REFLECTED_RAY
    "  float u = atan(rd.x, rd.z) * 0.15915494309189535 + 0.5;\n"
    "  float v = asin(clamp(rd.y, -1.0, 1.0)) * 0.3183098861837907 + 0.5;\n"
    HV_KERNEL_SAFE_POINT("vec2(u, v) * size", "at", "1e6")
    "  vec4 pc = sample(picture, samplerTransform(picture, at));\n"
    "  float seen = z2 > 0.0 ? 1.0 : 0.0;\n"
    "  vec4 r = pc * color * (brightness * seen);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";
#undef HV_BALL_POINT
#undef HV_LIGHT_AT_NORMAL
#undef HV_REFLECTED_RAY

// One slot for each kernel source, shared by all instances of the filters and atomic because
// renders may run on several threads. A source must always be paired with its own slot.
std::atomic<JXKernel*> g_light{nullptr}, g_image_light{nullptr}, g_masked_light{nullptr}, g_refl_light{nullptr};

// The ball's K = (1/r, 1/r) (double precision) and O = (−cx/r, −cy/r) (the
// centre narrowed to single, the division in single precision).
struct Ball {
  Ref<JXVector> k, o;
};
// For radius 200 and centre (300, 300), K is 0.005 and O is -1.5, so x = 300 maps to 0 and x = 500
// to 1, the rim. A missing centre component counts as 0. The radius should not be 0, which an
// unset one reads as: K is then infinite and the kernels see positions that are not finite.
Ball ballOf(const JXVector* center, const MRNumber* radius) {
  const float r = floatOf(radius);
  const float cx = static_cast<float>(component(center, 0)), cy = static_cast<float>(component(center, 1));
  return Ball{JXVector::vectorWithX(1.0 / r, 1.0 / r), JXVector::vectorWithX(-cx / r, -cy / r)};
}

// The elements are passed one by one to filterAttributes because an initializer_list cannot be
// made from an array; a fourth category would have to be added at each call too.
const char* const kStylize[] = {kJXCategoryStylize, kJXCategoryVideo, kJXCategoryStillImage};

// One minimum serves as both the hard limit and the slider's lower end. No kJXAttributeMax is
// given, so sliderMax bounds the slider alone.
Ref<MRDictionary> scalar(double def, double min, double sliderMax) {
  return numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, def},
                                              {kJXAttributeMin, min},
                                              {kJXAttributeSliderMin, min},
                                              {kJXAttributeSliderMax, sliderMax}});
}

}  // namespace

namespace material_lights {

// For P = (0, 0, 1), U = (0, 1, 0) and angle 0 this gives R = (1, 0, 0), V = (0, 1, 0), so A = V
// points up the picture, B = R points across it, and Q = (0, 0, 1, -1). P must have a length: from
// a zero P both cross products vanish and the division below yields axes that are not numbers.
PlaneFrame planeFrame(const float p[3], const float up[3], float angle) {
  PlaneFrame f{};
  auto cross = [](const float u[3], const float w[3], float out[3]) {
    out[0] = u[1] * w[2] - u[2] * w[1];
    out[1] = u[2] * w[0] - u[0] * w[2];
    out[2] = u[0] * w[1] - u[1] * w[0];
  };
  auto length = [](const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  cross(up, p, f.r);
  float n = length(f.r);
  // Only an exact zero takes the fallback, which happens when U is zero or parallel to P. With P =
  // (0, 0, 1) the x axis then gives R = (0, -1, 0) and V = (1, 0, 0), a frame turned by a quarter
  // against the usual one.
  if (n == 0) {
    const float x[3] = {1, 0, 0};
    cross(x, p, f.r);
    n = length(f.r);
  }
  const float inverse = 1 / n;
  for (float& c : f.r) c = c * inverse;
  // R has length 1 and is perpendicular to P, so V comes out with the length of P and is not
  // normalised again. It needs the finished R, hence its place after the division.
  cross(p, f.r, f.v);
  const float c = std::cos(angle), s = std::sin(angle);
  // Both axes are formed from the untouched R and V, so neither rotation result feeds the other. A
  // quarter turn gives A = -R and B = V.
  for (int i = 0; i < 3; i++) {
    f.a[i] = f.v[i] * c - f.r[i] * s;
    f.b[i] = f.r[i] * c + f.v[i] * s;
  }
  f.q[0] = p[0];
  f.q[1] = p[1];
  f.q[2] = p[2];
  // Makes P itself satisfy the plane equation, so the plane passes through P at right angles to
  // it. P = (0, 0, 2) gives Q = (0, 0, 2, -4), the plane z = 2; the ray from the ball's middle
  // then has t = -(2 - 4) / 2 = 1 and meets it at P.
  f.q[3] = -(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  return f;
}

}  // namespace material_lights

// ---- The point light.

MRObject* JXMaterialMapLightGenerator::outputImage() {
  // The position, power and brightness objects go to the kernel as they are.
  if (!inputLightPosition || !inputLightPower || !inputLightBrightness) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kLightGenerator, &g_light);
  if (kernel == nullptr) return nullptr;
  const Ball ball = ballOf(inputBallCenter.get(), inputBallRadius.get());
  // The colour's own alpha is not passed: the light is drawn opaque.
  const JXColor* c = inputLightColor.get();
  // The kernel declares this parameter as a plain vec4, so the components travel in a vector,
  // whereas the picture kernels declare __color and receive the JXColor object. A missing colour
  // does not stop the filter; it draws black.
  Ref<JXVector> colour =
      JXVector::vectorWithX(c ? c->red() : 0.0, c ? c->green() : 0.0, c ? c->blue() : 0.0, 1.0);
  // The order is that of the kernel's parameters, closed by nullptr. A null input in the middle
  // would look like that end mark, which is why the inputs are tested first. No region callback is
  // named because this kernel reads no sampler.
  return autoreleased(apply(kernel, {ball.k.get(), ball.o.get(), inputLightPosition.get(), inputLightPower.get(),
                                     colour.get(), inputLightBrightness.get(), nullptr}));
}

// With these defaults the light faces the viewer at power 0 and brightness 1, so the kernel
// computes white times 1 for each pixel, on the ball and beyond it.
Ref<MRDictionary> JXMaterialMapLightGenerator::customAttributes() const {
  return filterAttributes("JXMaterialMapLightGenerator", {kStylize[0], kStylize[1], kStylize[2]},
                          {{"inputBallRadius", scalar(200, 1, 1000)},
                           {"inputLightPower", scalar(0, 0, 4)},
                           {"inputLightBrightness", scalar(1, 0, 1)},
                           {"inputLightColor", colourEntry(1, 1, 1)},
                           {"inputBallCenter", vectorEntry(kJXAttributeTypePosition, {300, 300})},
                           {"inputLightPosition", vectorEntry(kJXAttributeTypePosition3, {0, 0, 1})}});
}

// ---- The image light.

MRObject* JXMaterialMapImageLightGenerator::outputImage() {
  // This one flag picks the required inputs, the kernel and the argument list, so the three
  // choices cannot disagree. An unset inputMasked reads as false.
  const bool masked = boolOf(inputMasked.get());
  // What goes to the kernels as it is: the picture (as a sampler), the
  // brightness, scale and colour, and for the masked form the light.
  if (!inputReflectedImage || !inputBrightness || !inputScale || !inputColor) return nullptr;
  // The light inputs matter to the masked kernel alone; the plain form still draws when they are
  // unset.
  if (masked && (!inputLightPosition || !inputLightPower)) return nullptr;
  // Source and slot are chosen together, so neither form can end up with the kernel of the other.
  JXKernel* kernel = masked ? JXFilterKernelFromSource(kMaskedImageLightGenerator, &g_masked_light)
                            : JXFilterKernelFromSource(kImageLightGenerator, &g_image_light);
  Ref<JXSampler> picture = JXSampler::samplerWithImage(inputReflectedImage.get());
  if (kernel == nullptr || !picture) return nullptr;
  const Ball ball = ballOf(inputBallCenter.get(), inputBallRadius.get());
  // Missing components become 0. An unset up vector is therefore (0, 0, 0), which planeFrame
  // answers with its x axis fallback, while an unset image position leaves it without a direction
  // to build from.
  float position[3], up[3];
  for (size_t i = 0; i < 3; i++) {
    position[i] = static_cast<float>(component(inputImagePosition.get(), i));
    up[i] = static_cast<float>(component(inputUpVector.get(), i));
  }
  const material_lights::PlaneFrame f = material_lights::planeFrame(position, up, floatOf(inputAngle.get()));
  Ref<JXVector> plane = JXVector::vectorWithX(f.q[0], f.q[1], f.q[2], f.q[3]);
  Ref<JXVector> axisB = JXVector::vectorWithX(f.b[0], f.b[1], f.b[2]);
  Ref<JXVector> axisA = JXVector::vectorWithX(f.a[0], f.a[1], f.a[2]);
  // The x offset moves along axis B and the y offset along axis A, in radii of the ball, and the
  // kernel adds them before dividing by the scale. With scale 0.01, an offset of 1 therefore
  // shifts the lookup by 100 picture pixels.
  Ref<JXVector> offset = JXVector::vectorWithX(floatOf(inputXOffset.get()), floatOf(inputYOffset.get()));
  // Adds nothing to the lookup, but the kernel declares a vec2 at this position, so dropping it
  // would shift the arguments that follow.
  Ref<JXVector> zero = JXVector::vectorWithX(0, 0);
  const MRSelector region = MR_SELECTOR("imageROI:forRect:userInfo:");
  // Brightness and scale are both MRNumber objects, so swapping them would pass unnoticed by the
  // compiler; here scale comes early and brightness last, unlike in the plain call. The user info
  // pair after the kernel's arguments carries the sampler to imageROI.
  if (masked)
    return autoreleased(apply(kernel,
                              {picture.get(), ball.k.get(), ball.o.get(), plane.get(), axisB.get(), axisA.get(),
                               offset.get(), inputScale.get(), zero.get(), inputLightPosition.get(),
                               inputLightPower.get(), inputColor.get(), inputBrightness.get(), userInfoKey(),
                               picture.get(), nullptr},
                              region));
  return autoreleased(apply(kernel,
                            {picture.get(), ball.k.get(), ball.o.get(), plane.get(), axisB.get(), axisA.get(),
                             offset.get(), inputBrightness.get(), inputScale.get(), zero.get(), inputColor.get(),
                             userInfoKey(), picture.get(), nullptr},
                            region));
}

// Neighbouring pixels near the rim can reflect far-apart parts of the picture, so the requested
// rectangle is ignored and the whole extent is asked for. User info that is null or not a sampler
// gives the null rectangle.
DXRect JXMaterialMapImageLightGenerator::imageROI(int32_t, DXRect, MRObject* userInfo) {
  auto* picture = dynamic_cast<JXSampler*>(userInfo);
  return material_kernels::finiteOrNull(picture ? picture->extent() : DXRectNull);
}

// The angle's range is in radians, as planeFrame takes it. The scale's minimum stays above 0
// because the kernel divides by it; outputImage itself does not clamp the value.
Ref<MRDictionary> JXMaterialMapImageLightGenerator::customAttributes() const {
  return filterAttributes("JXMaterialMapImageLightGenerator", {kStylize[0], kStylize[1], kStylize[2]},
                          {{"inputBallCenter", vectorEntry(kJXAttributeTypePosition, {300, 300})},
                           {"inputBallRadius", scalar(200, 1, 1000)},
                           {"inputBrightness", scalar(1, 0, 1)},
                           {"inputMasked", numberEntry(kJXAttributeTypeBoolean, {{kJXAttributeDefault, 0},
                                                                                 {kJXAttributeMin, 0},
                                                                                 {kJXAttributeSliderMin, 0},
                                                                                 {kJXAttributeSliderMax, 1}})},
                           {"inputXOffset", scalar(0, -1, 1)},
                           {"inputYOffset", scalar(0, -1, 1)},
                           {"inputImagePosition", vectorEntry(kJXAttributeTypePosition3, {0, 0, 1})},
                           {"inputLightPosition", vectorEntry(kJXAttributeTypePosition3, {0, 0, 1})},
                           {"inputLightPower", scalar(0, 0, 4)},
                           {"inputScale", scalar(1, 0.01, 100)},
                           {"inputAngle", scalar(0, 0, 2 * M_PI)},
                           {"inputUpVector", vectorEntry(kJXAttributeTypePosition3, {0, 1, 0})},
                           {"inputColor", colourEntry(1, 1, 1)}});
}

// ---- The reflection-map light.

MRObject* JXMaterialMapReflectionMapLightGenerator::outputImage() {
  // Width and height are not among the required inputs: an unset one reads as 0 and the filter
  // still draws.
  if (!inputReflectedImage || !inputBrightness || !inputColor) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kReflectionMapLightGenerator, &g_refl_light);
  Ref<JXSampler> picture = JXSampler::samplerWithImage(inputReflectedImage.get());
  if (kernel == nullptr || !picture) return nullptr;
  const Ball ball = ballOf(inputBallCenter.get(), inputBallRadius.get());
  // The region callback reads the size from the user info: two numbers, the
  // inputs as they read (an unset one as 0), so the array is never short.
  const float width = floatOf(inputReflectedImageWidth.get()), height = floatOf(inputReflectedImageHeight.get());
  // The callback's numbers and the kernel's size vector come from the same two floats. Since u and
  // v run from 0 to 1, the lookup points lie inside the rectangle reflROI reports; a size of (400,
  // 200) puts the middle of the ball at (200, 100).
  Ref<MRNumber> w = floatNumber(width), h = floatNumber(height);
  Ref<MRArray> info = MRArray::arrayWithObjects({w.get(), h.get()});
  Ref<JXVector> size = JXVector::vectorWithX(width, height);
  return autoreleased(apply(kernel,
                            {picture.get(), ball.k.get(), ball.o.get(), inputBrightness.get(), size.get(),
                             inputColor.get(), userInfoKey(), info.get(), nullptr},
                            MR_SELECTOR("reflROI:forRect:userInfo:")));
}

// The element order, width then height, is fixed by outputImage. An element that is not a number
// reads as 0, and a short or foreign user info gives the null rectangle before any element is
// touched.
DXRect JXMaterialMapReflectionMapLightGenerator::reflROI(int32_t, DXRect, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (info == nullptr || info->count() < 2) return DXRectNull;
  const double w = floatOf(dynamic_cast<MRNumber*>(info->objectAtIndex(0)));
  const double h = floatOf(dynamic_cast<MRNumber*>(info->objectAtIndex(1)));
  return material_kernels::finiteOrNull(DXRectMake(0, 0, w, h));
}

// The two size inputs default to 1 and outputImage does not derive them from the picture, so a
// caller has to set them to the picture's width and height to spread all of it over the ball.
Ref<MRDictionary> JXMaterialMapReflectionMapLightGenerator::customAttributes() const {
  return filterAttributes("JXMaterialMapReflectionMapLightGenerator", {kStylize[0], kStylize[1], kStylize[2]},
                          {{"inputBallCenter", vectorEntry(kJXAttributeTypePosition, {300, 300})},
                           {"inputBallRadius", scalar(200, 1, 1000)},
                           {"inputBrightness", scalar(1, 0, 1)},
                           {"inputReflectedImageWidth", scalar(1, 1, 10000)},
                           {"inputReflectedImageHeight", numberEntry(kJXAttributeTypeScalar,
                                                                     {{kJXAttributeDefault, 1},
                                                                      {kJXAttributeMin, -1},
                                                                      {kJXAttributeSliderMin, -1},
                                                                      {kJXAttributeSliderMax, 10000}})},
                           {"inputAngle", scalar(0, 0, 2 * M_PI)},
                           {"inputColor", colourEntry(1, 1, 1)}});
}

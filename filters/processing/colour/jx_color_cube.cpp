#include "filters/processing/colour/jx_color_cube.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/params.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/razador/null.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXColorCube, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXColorCube::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXColorCube::inputCubeDimension>(cls, "inputCubeDimension", "@\"MRNumber\"");
  MRAddIvar<&JXColorCube::inputCubeData>(cls, "inputCubeData", "@\"MRData\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXColorCube::outputImage>());
})

namespace {

// The lookup image is two-dimensional: d^2 x d pixels, slice b (the blue
// index) at x = b d, the red index across a slice and the green index down
// it. The kernel reads the eight entries around the pixel's
// unpremultiplied colour by point sampling at their centres and
// interpolates within the two nearest slices and between them; the indices
// stop at d - 1 so that no read crosses into a neighbouring slice. The
// entry's colour is the result's unpremultiplied colour and its alpha
// scales the pixel's alpha. v = ((d - 1)/d, 0.5/d), from which the kernel
// takes d.
const char kApplyColorCube[] =
    "kernel vec4 applyColorCube(sampler src, sampler cube, vec2 v) {\n"
    "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  float n = floor(0.5 / v.y + 0.5);\n"
    "  vec3 t = clamp(p.rgb, 0.0, 1.0) * (n - 1.0);\n"
    "  vec3 i0 = min(floor(t), vec3(n - 1.0));\n"
    "  vec3 i1 = min(i0 + 1.0, vec3(n - 1.0));\n"
    "  vec3 w = t - i0;\n"
    "  vec2 a = vec2(i0.r + 0.5, i0.g + 0.5), b = vec2(i1.r + 0.5, i1.g + 0.5);\n"
    "  vec2 s0 = vec2(i0.b * n, 0.0), s1 = vec2(i1.b * n, 0.0);\n"
    "  vec4 c00 = mix(sample(cube, samplerTransform(cube, s0 + a)),\n"
    "                 sample(cube, samplerTransform(cube, s0 + vec2(b.x, a.y))), w.r);\n"
    "  vec4 c10 = mix(sample(cube, samplerTransform(cube, s0 + vec2(a.x, b.y))),\n"
    "                 sample(cube, samplerTransform(cube, s0 + b)), w.r);\n"
    "  vec4 c01 = mix(sample(cube, samplerTransform(cube, s1 + a)),\n"
    "                 sample(cube, samplerTransform(cube, s1 + vec2(b.x, a.y))), w.r);\n"
    "  vec4 c11 = mix(sample(cube, samplerTransform(cube, s1 + vec2(a.x, b.y))),\n"
    "                 sample(cube, samplerTransform(cube, s1 + b)), w.r);\n"
    "  vec4 c = mix(mix(c00, c10, w.g), mix(c01, c11, w.g), w.b);\n"
    "  return premultiply(vec4(c.rgb, c.a * p.a));\n"
    "}\n";

std::atomic<JXKernel*> applyColorCubeSlot{nullptr};

// The widest lookup image a back end takes as a texture (the CPU back
// end's limit): d^2 columns, so dimensions above 128 cannot be looked up.
constexpr uint64_t kMaxLookupWidth = 32768;

// A table value as an 8-bit component: saturated to [0, 1] and rounded;
// NaN gives 0.
uint8_t component8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// The identity table of dimension 2: (r, g, b, 1) for r, g, b in {0, 1},
// red fastest.
Ref<MRData> identityTable() {
  float table[32];
  for (int i = 0; i < 8; i++) {
    table[i * 4 + 0] = static_cast<float>(i & 1);
    table[i * 4 + 1] = static_cast<float>((i >> 1) & 1);
    table[i * 4 + 2] = static_cast<float>((i >> 2) & 1);
    table[i * 4 + 3] = 1.0f;
  }
  return MRData::dataWithBytes(table, sizeof table);
}

}  // namespace

uint32_t JXColorCube::powerOfTwo(float x) {
  uint32_t p = 1;
  while (!(static_cast<float>(2 * p) > x) && 2 * p <= 1023) p *= 2;
  if (!(static_cast<float>(2 * p) > x)) return 1024;
  return p;
}

Ref<MRDictionary> JXColorCube::customAttributes() const {
  Ref<MRDictionary> dimension = filter_support::numberAttributes(
      kJXAttributeTypeCount,
      {{kJXAttributeDefault, 2}, {kJXAttributeIdentity, 2}, {kJXAttributeMin, 2}, {kJXAttributeMax, 128}});
  // The default and the identity are one object, made anew on each call.
  Ref<MRData> table = identityTable();
  Ref<MRDictionary> data = MRDictionary::dictionaryWithPairs(
      {{S(kJXAttributeDefault).get(), table.get()}, {S(kJXAttributeIdentity).get(), table.get()}});
  return MRDictionary::dictionaryWithPairs(
      {{S("inputCubeDimension").get(), dimension.get()}, {S("inputCubeData").get(), data.get()}});
}

void JXColorCube::setValue_forKey(MRObject* value, const MRString* key) {
  if (cubeImage_ && !(key != nullptr && key->isEqualToString(S("inputImage").get()))) cubeImage_ = nullptr;
  JXFilter::setValue_forKey(value, key);
}

JXImage* JXColorCube::cubeImage() {
  if (cubeImage_) return cubeImage_.get();
  const int32_t dimension =
      filter_support::saturatingInt32(inputCubeDimension ? inputCubeDimension->doubleValue() : 0.0);
  const uint64_t d = powerOfTwo(static_cast<float>(dimension));
  // 16 d^3 is 16 GiB at d = 1024: the sizes are 64-bit.
  const uint64_t needed = 16 * d * d * d;
  const uint64_t length = inputCubeData ? inputCubeData->length() : 0;
  if (length < needed)
    MRException::raise("JXColorCubeData", "JXColorCube filter passed invalid color cube data");
  if (d * d > kMaxLookupWidth) return nullptr;

  fe_bitmap_struct bitmap{};
  if (!fe_bitmap_init_(&bitmap, static_cast<int64_t>(4 * d * d), static_cast<int64_t>(4 * d * d * d), d * d, d, 1,
                       FE_FORMAT_ARGB_8))
    return nullptr;
  // Entry (r, g, b) at float 4 (r + d g + d^2 b) goes to pixel (r + b d, g),
  // alpha first.
  const auto* table = static_cast<const uint8_t*>(inputCubeData->bytes());
  auto* pixels = static_cast<uint8_t*>(bitmap.data);
  for (uint64_t b = 0; b < d; b++)
    for (uint64_t g = 0; g < d; g++)
      for (uint64_t r = 0; r < d; r++) {
        float entry[4];
        std::memcpy(entry, table + 16 * (r + d * g + d * d * b), sizeof entry);
        uint8_t* out = pixels + g * 4 * d * d + (r + b * d) * 4;
        out[0] = component8(entry[3]);
        out[1] = component8(entry[0]);
        out[2] = component8(entry[1]);
        out[3] = component8(entry[2]);
      }

  // The option list holds its keys and values without retaining them.
  Ref<MRString> flipped = S("flipped"), no = S("no"), colorSpace = S("color_space"), infinite = S("infinite_roi"),
                yes = S("yes");
  fe_params_struct options;
  fe_params_init(&options);
  fe_params_add(&options, flipped.get(), no.get());
  fe_params_add(&options, colorSpace.get(), MRNull::null());
  fe_params_add(&options, infinite.get(), yes.get());
  fe_image_struct* node = fe_image_new_with_bitmap(&bitmap, fe_tiled_bitmap_free_bitmap, nullptr, &options);
  fe_params_free(&options);
  if (node == nullptr) {
    fe_bitmap_free(&bitmap);
    return nullptr;
  }
  cubeImage_ = JXImage::_imageWithfeImage(node);
  return cubeImage_.get();
}

MRObject* JXColorCube::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float dimension = filter_support::floatOf(inputCubeDimension.get());
  const uint32_t d = powerOfTwo(dimension);
  if (!inputCubeData) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> source = JXSampler::samplerWithImage(inputImage.get());
  // Built (and the table checked) before any kernel is applied.
  JXImage* lookup = cubeImage();
  Ref<JXSampler> cube =
      lookup ? JXSampler::samplerWithImage_keysAndValues(lookup, {{S("wrap_mode").get(), S("clamp").get()}})
             : nullptr;
  const float n = static_cast<float>(d);
  Ref<JXVector> scale = JXVector::vectorWithX((n - 1.0f) / n, 0.5f / n);
  Ref<JXFilterShape> definition = source ? source->definition() : nullptr;
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kApplyColorCube, &applyColorCubeSlot),
                           {source.get(), cube.get(), scale.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(definition.get()), nullptr});
  return filter_support::autoreleased(out);
}

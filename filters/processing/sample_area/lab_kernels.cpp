/*
 * Holds the kernel texts for the way into Lab and back, and compiles them through one slot each.
 * The two are inverses: the constants of one, such as the white and the point where the cube root
 * gives way to a line, must change together with those of the other.
 */
#include "filters/processing/sample_area/lab_kernels.h"

#include <atomic>

#include "filters/kernel_slot.h"

namespace sample_area {

namespace {

// XYZ of BT.709 linear RGB; the white (0.95047, 1, 1.08883) divides it.
const char kRgbToLab[] =
    "kernel vec4 convertFromRGBToLab(sampler src) {\n"
    "  vec4 p = sample(src, samplerCoord(src));\n"
    "  vec3 c = p.a > 0.0 ? p.rgb / p.a : vec3(0.0);\n"
    "  vec3 t = vec3(dot(c, vec3(0.4124564, 0.3575761, 0.1804375)) / 0.95047,\n"
    "                dot(c, vec3(0.2126729, 0.7151522, 0.0721750)),\n"
    "                dot(c, vec3(0.0193339, 0.1191920, 0.9503041)) / 1.08883);\n"
    "  vec3 f;\n"
    "  f.x = t.x > 0.008856452 ? pow(t.x, 1.0 / 3.0) : t.x * 7.787037 + 0.137931;\n"
    "  f.y = t.y > 0.008856452 ? pow(t.y, 1.0 / 3.0) : t.y * 7.787037 + 0.137931;\n"
    "  f.z = t.z > 0.008856452 ? pow(t.z, 1.0 / 3.0) : t.z * 7.787037 + 0.137931;\n"
    "  return vec4(116.0 * f.y - 16.0, 500.0 * (f.x - f.y), 200.0 * (f.y - f.z), p.a);\n"
    "}\n";

// The threshold 0.2068966 is the cube root of 0.008856452, so both directions switch branch at the
// same colour. L = 100 with a = b = 0 gives f = (1, 1, 1) and comes back as white; L = 0 gives fy
// = 0.137931 and black. The fourth component of lab is not used, and the colour is not clamped to
// 0 to 1.
const char kLabToRgb[] =
    "kernel vec4 convertFromLabToRGB(sampler lab, sampler src) {\n"
    "  vec3 l = sample(lab, samplerCoord(lab)).rgb;\n"
    "  float a = sample(src, samplerCoord(src)).a;\n"
    "  float fy = (l.x + 16.0) / 116.0;\n"
    "  vec3 f = vec3(fy + l.y / 500.0, fy, fy - l.z / 200.0);\n"
    "  vec3 t;\n"
    "  t.x = f.x > 0.2068966 ? f.x * f.x * f.x : (f.x - 0.137931) / 7.787037;\n"
    "  t.y = f.y > 0.2068966 ? f.y * f.y * f.y : (f.y - 0.137931) / 7.787037;\n"
    "  t.z = f.z > 0.2068966 ? f.z * f.z * f.z : (f.z - 0.137931) / 7.787037;\n"
    "  t = t * vec3(0.95047, 1.0, 1.08883);\n"
    "  vec3 c = vec3(dot(t, vec3(3.2404542, -1.5371385, -0.4985314)),\n"
    "                dot(t, vec3(-0.9692660, 1.8760108, 0.0415560)),\n"
    "                dot(t, vec3(0.0556434, -0.2040259, 1.0572252)));\n"
    "  return vec4(c * a, a);\n"
    "}\n";

std::atomic<JXKernel*> rgbToLabSlot{nullptr};
std::atomic<JXKernel*> labToRgbSlot{nullptr};

}  // namespace

// Opaque white (1, 1, 1, 1) comes out as about (100, 0, 0, 1), because each matrix row sums to the
// white it is divided by.
JXKernel* rgbToLabKernel() { return JXFilterKernelFromSource(kRgbToLab, &rgbToLabSlot); }
JXKernel* labToRgbKernel() { return JXFilterKernelFromSource(kLabToRgb, &labToRgbSlot); }

}  // namespace sample_area

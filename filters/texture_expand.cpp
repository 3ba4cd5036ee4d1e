#include "filters/texture_expand.h"

#include <atomic>

#include "filters/kernel_slot.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"

namespace {

// The coordinate c = (dot(p, t1), dot(p, t2)) + offset brought into one
// period, c - period·floor(c / period) (held below the period's last
// texel, which rounding of a tiny negative c could pass), then its texel's
// centre: the texel's value exactly, whatever the sampler's filtering.
const char kTextureExpand[] =
    "kernel vec4 textureExpand(sampler texture, vec2 period, vec2 offset, vec2 t1, vec2 t2) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 c = vec2(dot(p, t1), dot(p, t2)) + offset;\n"
    "  c = c - period * floor(c / period);\n"
    "  c = min(floor(c), period - vec2(1.0));\n"
    "  return sample(texture, samplerTransform(texture, samplerOrigin(texture) + c + vec2(0.5)));\n"
    "}\n";

std::atomic<JXKernel*> textureExpandSlot{nullptr};

}  // namespace

JXKernel* JXTextureExpandKernel() { return JXFilterKernelFromSource(kTextureExpand, &textureExpandSlot); }


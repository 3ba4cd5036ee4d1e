/*
 * Builds three kernel sources from the shared look-up and clamp macros, gives each its own slot,
 * and works out which part of each sampler's image a shading pass needs. The two shading kernels
 * come from one macro and differ only in name and in the expression for the shaded colour, so one
 * region function serves both.
 */
#include "filters/material_kernels.h"

#include <atomic>
#include <cmath>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "platform/dizuzi/geometry.h"

namespace material_kernels {

namespace {

// The height field's colour (its height, clamped) scaled by the mask's
// alpha, so that the result is premultiplied with the mask's coverage.
const char kResetAlpha[] =
    "kernel vec4 resetalpha(sampler height, sampler mask) {\n"
    "  vec4 h = sample(height, samplerCoord(height));\n"
    "  vec4 m = sample(mask, samplerCoord(mask));\n"
    HV_KERNEL_UNIT_CLAMP("h", "hc")
    HV_KERNEL_UNIT_CLAMP("m", "mc")
    "  return vec4(hc.rgb * mc.a, mc.a);\n"
    "}\n";

// Both shading kernels: the map's colour s at the height field's slope and
// the layer's pixel l, mixed by the opacity.
#define HV_SHADING_KERNEL(NAME, SHADED)                                                                 \
  "kernel vec4 " NAME "(sampler layer, sampler height, sampler map, float h, vec2 mapSize, float opacity) {\n" \
  HV_MATERIAL_MAP_LOOKUP                                                                                 \
  "  vec4 l = sample(layer, samplerCoord(layer));\n"                                                     \
  "  vec4 r = mix(l, " SHADED ", opacity);\n"                                                            \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                                                                        \
  "  return rc;\n"                                                                                       \
  "}\n"

// The map's colour is first scaled by the layer's alpha, then laid over the layer. The layer's
// alpha survives: with s.a = 0.5 and l.a = 0.8 the new alpha is 0.5 · 0.8 + 0.8 · 0.5 = 0.8.
const char kRoundAlphaLayer[] = HV_SHADING_KERNEL("roundalphalayer", "s * l.a + l * (1.0 - s.a)");
// Ignores the map's alpha; multiplying by l.a keeps the result premultiplied.
const char kRoundLayer[] = HV_SHADING_KERNEL("roundlayer", "vec4(s.rgb * l.a, l.a)");
#undef HV_SHADING_KERNEL

std::atomic<JXKernel*> g_reset_alpha{nullptr}, g_round_alpha_layer{nullptr}, g_round_layer{nullptr};

bool finite(DXRect r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

}  // namespace

JXKernel* resetAlphaKernel() { return JXFilterKernelFromSource(kResetAlpha, &g_reset_alpha); }
JXKernel* roundAlphaLayerKernel() { return JXFilterKernelFromSource(kRoundAlphaLayer, &g_round_alpha_layer); }
JXKernel* roundLayerKernel() { return JXFilterKernelFromSource(kRoundLayer, &g_round_layer); }

DXRect finiteOrNull(DXRect rect) { return finite(rect) ? rect : DXRectNull; }

// The index follows the order of the kernels' sampler parameters. A negative inset grows the
// rectangle: for index 1, x = 0 with width 10 becomes x = -1 with width 12, which covers the
// slope's reads on either side. The map is read where the normal points, not at the destination,
// so its whole extent is needed. The finite test runs on the grown rectangle.
DXRect shadingRegion(int32_t index, DXRect rect, DXRect mapExtent) {
  switch (index) {
    case 0: return finiteOrNull(DXRectInset(rect, -50, -50));
    case 1: return finiteOrNull(DXRectInset(rect, -1, -1));
    case 2: return finiteOrNull(mapExtent);
    default: return finiteOrNull(rect);
  }
}

}  // namespace material_kernels

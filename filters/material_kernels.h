// Kernels of the material shading that several filters apply: the height
// field given back its mask's alpha ("resetalpha") and a layer shaded with
// a material map at the slope of a height field ("roundalphalayer" for a
// map with alpha of its own, "roundlayer" for an opaque one). Each is
// compiled once into its own process-wide slot. The region of the shading
// kernels is written once here as well, for every filter that applies them.
#pragma once

#include <cstdint>

#include "filters/kernel_unit_clamp.h"
#include "helvin/DXGeometry.h"

class JXKernel;

// Kernel-language text of the shading look-up, for kernels with samplers
// named height and map and the parameters h and mapSize: declares vec4 s,
// the map's colour at the ball point of the height field's normal at the
// destination. The slope is read one pixel to either side; the normal is
// normalize(-dH/dx, -dH/dy, h), with h held to ±1e18 (NaN as 1e18: flat)
// and a normal without length pointing at the viewer, so the look-up
// stays inside the map whatever numbers arrive. The map is a lit ball that
// fills its extent, which starts at the origin: centre mapSize / 2, radius
// mapSize.x / 2 - 1.
#define HV_MATERIAL_MAP_LOOKUP                                                                     \
  "  vec2 p = destCoord();\n"                                                                      \
  "  float hx = sample(height, samplerTransform(height, p + vec2(1.0, 0.0))).r\n"                  \
  "           - sample(height, samplerTransform(height, p - vec2(1.0, 0.0))).r;\n"                 \
  "  float hy = sample(height, samplerTransform(height, p + vec2(0.0, 1.0))).r\n"                  \
  "           - sample(height, samplerTransform(height, p - vec2(0.0, 1.0))).r;\n"                 \
  "  float hh = h < 1e18 ? (h > -1e18 ? h : -1e18) : 1e18;\n"                                      \
  "  vec3 v = vec3(-0.5 * hx, -0.5 * hy, hh);\n"                                                   \
  "  float q = dot(v, v);\n"                                                                       \
  "  vec3 n = q > 1e-30 ? v * inversesqrt(q) : vec3(0.0, 0.0, 1.0);\n"                             \
  HV_KERNEL_SAFE_POINT("0.5 * mapSize + n.xy * (0.5 * mapSize.x - 1.0)", "at", "1e6")               \
  "  vec4 s = sample(map, samplerTransform(map, at));\n"

namespace material_kernels {

// resetalpha(sampler height, sampler mask): the height field's colour
// scaled by the mask's alpha (clamped to 0 … 1), with the mask's alpha.
JXKernel* resetAlphaKernel();

// roundalphalayer and roundlayer(sampler layer, sampler height,
// sampler map, float h, vec2 mapSize, float opacity): the map is looked up
// as HV_MATERIAL_MAP_LOOKUP says. roundlayer puts the map's colour in the place of the
// layer's colour within the layer's alpha; roundalphalayer lays the map's
// colour over the layer's by the map's own alpha. Either result is mixed
// with the layer by the opacity and clamped to 0 … 1 (NaN gives 0).
JXKernel* roundAlphaLayerKernel();
JXKernel* roundLayerKernel();

// The part of sampler `index`'s image that the shading kernels read for the
// destination rectangle: the layer (0) the rectangle grown by 50 on every
// side, the height field (1) grown by 1, the map (2) the map's whole
// extent, any other index the rectangle. A rectangle that is not made of
// finite numbers counts as empty (the null rectangle).
DXRect shadingRegion(int32_t index, DXRect rect, DXRect mapExtent);

// The rectangle, or the null rectangle when one of its numbers is NaN or
// infinite: how every region method of the material filters answers such
// rectangles.
DXRect finiteOrNull(DXRect rect);

}  // namespace material_kernels

#ifndef HELVIN_PLATFORM_DIZUZI_COLOR_CODE_FRAGMENT_H
#define HELVIN_PLATFORM_DIZUZI_COLOR_CODE_FRAGMENT_H

// Code fragments of colour transforms: what a renderer needs to convert
// colours from a source space into the transform's destination on its own,
// either as a list of steps (tone curves per channel and 3 × 4 matrices) or
// as a colour cube (a table of grid³ converted colours).

#include <cstdint>

#include "platform/dizuzi/color_transform.h"

class MRObject;

// The tag of a matrix step ('mtrx'); a curve step carries its curve type.
constexpr uint32_t kDXColorCodeFragmentMatrix = 0x6D747278;

// One step, 52 bytes. A curve of type 0 to 4 (the function types of the
// ICC parametric curve) for one channel, its parameters in ICC order (g;
// g a b; g a b c; g a b c d; g a b c d e f); or three rows of three
// coefficients and a bias, applied to linear values.
struct DXColorCodeFragmentStep {
  uint32_t tag;
  union {
    float matrix[12];
    struct {
      uint32_t channel;
      float params[7];
    } curve;
  };
};
static_assert(sizeof(DXColorCodeFragmentStep) == 52);

struct DXColorCodeFragment {
  uint64_t step_count;
  DXColorCodeFragmentStep *steps;
  // A cube: texture format (0 8-bit, 1 16-bit, 2 float RGBA), grid points
  // per axis and the texels: red fastest, then green, then blue; each blue
  // plane is grid rows of grid texels.
  int32_t texture_format;
  uint32_t grid_points;
  void *texture_data;
};

// Whether colours of the source need converting into the destination.
bool DXColorTransformConvertRequired(DXColorTransformRef transform, DXColorSpaceRef source, MRObject *options);
// A parametric fragment (null when source or destination is not an RGB
// space of matrix and parametric curves), or with parametric false a cube
// of cube_size points per axis (2 to 256), converting with the rendering
// intent as the transform's own conversion does (color_intent.h): the
// parametric form carries the intent's scaling of XYZ in its matrix step
// (with an offset when it compensates the black point). Release it with
// DXColorCodeFragmentRelease.
DXColorCodeFragment *DXColorTransformCreateCodeFragment(DXColorTransformRef transform, DXColorSpaceRef source,
                                                        MRObject *options, bool parametric, void *reserved,
                                                        int cube_size,
                                                        DXColorRenderingIntent intent = kDXRenderingIntentDefault);
int32_t DXColorCodeFragmentGetTextureFormat(const DXColorCodeFragment *fragment);
uint32_t DXColorCodeFragmentGetTextureGridPoints(const DXColorCodeFragment *fragment);
const void *DXColorCodeFragmentGetTextureData(const DXColorCodeFragment *fragment);
void DXColorCodeFragmentRelease(DXColorCodeFragment *fragment);

#endif

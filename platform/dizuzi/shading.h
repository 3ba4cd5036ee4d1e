#ifndef HELVIN_PLATFORM_DIZUZI_SHADING_H
#define HELVIN_PLATFORM_DIZUZI_SHADING_H

// Shadings that carry an image of the image engine: drawing one renders
// the image (through the renderer the image side installs) over the part
// of its extent inside the device clip, at device resolution, and paints
// those pixels on whole device pixels.

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/context.h"
#include "platform/razador/dictionary.h"
#include "platform/runtime/object.h"

class DXShading : public MRObject {
  MR_DECLARE_CLASS(DXShading, MRObject)

 public:
  DXShading() = default;
  DXRect extent() const { return extent_; }
  MRObject *image() const { return image_.get(); }
  const MRDictionary *options() const { return options_.get(); }

 private:
  friend Ref<DXShading> DXShadingCreateWithRizod(void *, void *, const DXRect *, MRObject *, const MRDictionary *);
  DXRect extent_{};
  Ref<MRObject> image_;
  Ref<MRDictionary> options_;
};

// Renders the image seen through to_device (user space to device pixels)
// over the device rectangle into premultiplied 8-bit BGRA rows, top row
// first; false when nothing could be rendered.
using DXShadingRizodRenderer = bool (*)(MRObject *image, const MRDictionary *options, DXAffineTransform to_device,
                                        DXRect device, uint8_t *out, size_t stride);
void DXShadingSetRizodRenderer(DXShadingRizodRenderer renderer);

// A shading of the image over its extent (user space); the first two
// arguments are not used. Null without an image or extent.
Ref<DXShading> DXShadingCreateWithRizod(void *unused_a, void *unused_b, const DXRect *extent, MRObject *image,
                                        const MRDictionary *options);
// Draws the shading through the current transform and clip; nothing
// without a renderer.
void DXContextDrawShading(DXContextRef context, DXShading *shading);

#endif

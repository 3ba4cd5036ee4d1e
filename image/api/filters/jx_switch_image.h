// JXSwitchImage: several alternative images for one result, each usable on
// every context or only on some kinds (the flags below); the engine picks one
// per render: from the last added to the first, the first whose flags suit
// the rendering context and whose graph the engine accepts, else the first.
// A filter therefore adds its most general image first.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/jx_image.h"
#include "platform/runtime/class.h"
#include "platform/runtime/ref.h"

class MRArray;
class MRMutableArray;

enum : uint32_t {
  kJXSwitchCPUOnly = 2,      // contexts that are not GPU contexts
  kJXSwitchGPUOnly = 4,      // OpenGL and GPU-based OpenCL contexts
  kJXSwitchOpenCLOnly = 8,   // OpenCL contexts
  kJXSwitchNotOpenCL = 16,   // contexts that are not OpenCL contexts
};

class HELVIN_EXPORT JXSwitchImage : public JXImage {
  MR_DECLARE_CLASS(JXSwitchImage, JXImage)

 public:
  JXSwitchImage() = default;
  ~JXSwitchImage() override;

  // A new switch image without children; null when no node could be made.
  static Ref<JXSwitchImage> switchImage();
  bool init();

  void addInputImage(JXImage* image) { addInputImage_withFlag(image, 0); }
  // The engine node holds at most 127 children and ignores later ones;
  // the list of children still grows.
  void addInputImage_withFlag(JXImage* image, uint32_t flags);
  MRArray* images() const;

  // The union of the children's definitions; null without children.
  Ref<JXFilterShape> definition() const;

  // The children go under "imageArray"; their flags are not archived.
  void encodeWithCoder(MRObject* coder) const;
  bool initWithCoder(MRObject* coder);

  Ref<MRObject> copy() const override { return Ref<MRObject>(const_cast<JXSwitchImage*>(this)); }

 private:
  Ref<MRMutableArray> jximages_;
};

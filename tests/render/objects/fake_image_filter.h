// A stand-in for an image filter of the image API, for the render tests
// (which do not link the image API): a crop of its input image to a
// rectangle, with the selectors and keys the render tree asks of image
// filters, and hooks that make and read its stand-in images.
#pragma once

#include <atomic>
#include <string>

#include "helvin/DXGeometry.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

namespace fake_filter {

class Image : public MRObject {
  MR_DECLARE_CLASS(Image, MRObject)

 public:
  Image() = default;
  DXRect extent_{};
};

class Crop : public MRObject {
  MR_DECLARE_CLASS(Crop, MRObject)

 public:
  Crop() = default;
  static Ref<Crop> make(DXRect rect);

  Ref<MRObject> valueForKey(const MRString* key) override;
  void setValue_forKey(MRObject* value, const MRString* key) override;
  Ref<MRObject> copy() const override;

  DXRect rect_{};
  Ref<MRObject> input_;
  Ref<MRString> name_;
  bool enabled_ = true;
  std::string raise_in_;  // "inputKeys" or "outputImage" raise
  bool slow_ = false;     // outputImage waits a little
  int outputs_ = 0;
  std::atomic<int> inside_{0};
  std::atomic<int> overlaps_{0};
};

// Subclasses named as compositing classes of the image API.
class Silhouette : public Crop {
  MR_DECLARE_CLASS(Silhouette, Crop)
 public:
  Silhouette() = default;
};
class MultiplyCompositing : public Crop {
  MR_DECLARE_CLASS(MultiplyCompositing, Crop)
 public:
  MultiplyCompositing() = default;
};

// A new stand-in of the named class ("JXSilhouetteLumaBlendMode",
// "JXMultiplyCompositing" or "FakeCrop").
Ref<MRObject> make_named(const char* name);

// Sets the render filter hooks: the initializer given, archives that may
// make "FakeCrop", strings and numbers, and the stand-in images.
void install_hooks(void (*initializer)());

}  // namespace fake_filter

// JXImageAccumulator: an image built up over many renders. Images are
// queued over dirty rectangles, committed through a context, and the
// accumulated result is read back as a JXImage (which shows every update
// queued before it was obtained, committed or not). A thin face over the
// engine's accumulator.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/api/jx_image.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class JXContext;
class MRDictionary;
struct fe_image_accum_struct;

extern const char* const kJXImageAccumulatorColorSpace;  // "color_space"
extern const char* const kJXImageAccumulatorAbortable;   // "abortable"

class HELVIN_EXPORT JXImageAccumulator : public MRObject {
  MR_DECLARE_CLASS(JXImageAccumulator, MRObject)

 public:
  JXImageAccumulator() = default;
  ~JXImageAccumulator() override;

  // Null when the engine makes no accumulator, and for an extent that is
  // NaN, infinite or empty.
  static Ref<JXImageAccumulator> imageAccumulatorWithExtent(DXRect extent, int32_t format,
                                                            const MRDictionary* options = nullptr);

  // The extent made integral.
  DXRect extent() const;
  int32_t format() const;
  // Queues the image over the rectangle (nothing for a null image or an
  // empty or NaN rectangle); setImage uses the infinite rectangle.
  void setImage_dirtyRect(JXImage* image, DXRect dirtyRect);
  void setImage(JXImage* image);
  // Renders the pending updates with the context's engine context.
  void commitUpdates(JXContext* context);
  // The accumulated image, or null.
  Ref<JXImage> image();
  void clear();

 private:
  fe_image_accum_struct* state_ = nullptr;  // one engine reference
};

// Declarations shared by the built-in filter classes that differ only in
// their kernels: a class with an input image and outputImage, open for the
// inputs a family adds, and the two-image form that composites a foreground
// (inputImage) with a background (inputBackgroundImage).
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"

// Opens a filter class; the family adds its inputs and closes it with "};".
#define HV_FILTER_CLASS_BEGIN(NAME)            \
  class HELVIN_EXPORT NAME : public JXFilter { \
    MR_DECLARE_CLASS(NAME, JXFilter)           \
                                               \
   public:                                     \
    NAME() = default;                          \
    Ref<JXImage> inputImage;                   \
    MRObject* outputImage();

// A whole filter class of a foreground and a background image.
#define HV_TWO_IMAGE_FILTER(NAME)      \
  HV_FILTER_CLASS_BEGIN(NAME)          \
  Ref<JXImage> inputBackgroundImage;   \
  };

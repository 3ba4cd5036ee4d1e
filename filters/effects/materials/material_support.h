// What the height-field and material filters share: the Gaussian blur and
// the multiply compositing made by name, with their classes made known
// first.
#pragma once

#include "image/api/jx_image.h"
#include "platform/razador/number.h"

namespace material_support {

// JXGaussianBlur of the image with inputRadius = the number.
Ref<JXImage> gaussianBlurred(JXImage* image, MRNumber* radius);

// JXMultiplyCompositing of the image over the background.
Ref<JXImage> multiplied(JXImage* image, JXImage* background);

}  // namespace material_support

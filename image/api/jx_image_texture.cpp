// JXImage over an OpenGL texture.

#include <cmath>

#include "image/api/jx_image.h"
#include "image/engine/format.h"
#include "image/engine/nodes/texture_image.h"
#include "image/engine/params.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

// Wraps an existing texture name in an engine image node, passing the flip flag and any colour
// space in a parameter list that lasts only for the call.
Ref<JXImage> JXImage::imageWithTexture(uint32_t name, DXSize size, bool flipped, DXColorSpace* colorSpace,
                                       uint32_t glTarget) {
  // The negated comparisons turn away NaN along with negative sizes; a zero size goes on to the
  // engine.
  if (!(size.width >= 0) || !(size.height >= 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
    return Ref<JXImage>();
  fe_params_struct list;
  fe_params_init(&list);
  Ref<MRString> flippedKey = MRString::stringWithUTF8String("flipped");
  Ref<MRNumber> flippedValue = MRNumber::numberWithBool(flipped);
  fe_params_add(&list, flippedKey.get(), flippedValue.get());
  Ref<MRString> spaceKey = MRString::stringWithUTF8String("color_space");
  if (colorSpace != nullptr) fe_params_add(&list, spaceKey.get(), colorSpace);
  // The format is always FE_FORMAT_RGBA_8; the caller has no say in it.
  fe_image_struct* node = fe_image_new_with_gl_texture(name, FE_FORMAT_RGBA_8, glTarget, &list, size.width,
                                                       size.height);
  fe_params_free(&list);
  if (node == nullptr) return Ref<JXImage>();
  return _imageWithfeImage(node);
}

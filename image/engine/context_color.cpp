/*
 * Produces the four floats a kernel receives for a colour, with red, green and blue multiplied by
 * alpha. A request takes the first path that fits: a colour without components, an RGB colour in a
 * context without a working space, a cache hit, and last a conversion whose result is stored. A
 * cache entry does not say which working space it was made for, so a change of that space must be
 * followed by fe_context_purge_cached_colors.
 */
#include <cstring>

#include "image/engine/context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_transform.h"

// Colour constants of kernels, converted into the working space and kept in
// the context's cache of the last four.

namespace {

// The colour's components in the working space; the result stays as it was
// when no conversion can be made.
void convert_into(DXColorSpaceRef working, DXColor *color, float result[4]) {
  Ref<DXColorTransform> transform = DXColorTransformCreate(working);
  if (!transform) return;
  double out[4] = {};
  size_t n = DXColorSpaceGetNumberOfComponents(working);
  // Both out and result hold four values, so a space with more components is cut to fit.
  if (n > 4) n = 4;
  if (!DXColorTransformConvertComponents(transform.get(), color->colorSpace(), color->components(), out)) return;
  for (size_t i = 0; i < n; i++) result[i] = static_cast<float>(out[i]);
}

}  // namespace

void fe_context_convert_color(fe_context_struct *context, float result[4], DXColor *color) {
  const size_t count = color->componentCount();
  if (count == 0) {
    for (int i = 0; i < 4; i++) result[i] = 1;
    return;
  }
  const double *components = color->components();
  // Alpha is the last component, whatever the number before it.
  const double alpha = components[count - 1];
  DXColorSpaceRef space = color->colorSpace();
  if (context->working_color_space == nullptr && space != nullptr &&
      DXColorSpaceGetModel(space) == kDXColorSpaceModelRGB) {
    // Components (1, 0.5, 0) with alpha 0.5 give (0.5, 0.25, 0, 0.5); colour components the colour
    // lacks count as 0.
    for (size_t i = 0; i < 3; i++) result[i] = static_cast<float>((i < count ? components[i] : 0) * alpha);
    result[3] = static_cast<float>(alpha);
    return;
  }
  // An entry stores exactly four components, so other counts are neither looked up nor stored.
  // Spaces are compared by address, which is sound because an entry retains its space and the
  // address cannot be reused meanwhile.
  if (count == 4) {
    for (const fe_color_cache_entry &entry : context->color_cache) {
      if (entry.color_space != nullptr && entry.color_space == space && entry.components[0] == components[0] &&
          entry.components[1] == components[1] && entry.components[2] == components[2] &&
          entry.components[3] == components[3]) {
        std::memcpy(result, entry.result, sizeof entry.result);
        return;
      }
    }
  }
  if (context->working_color_space != nullptr && space != nullptr)
    convert_into(context->working_color_space, color, result);
  // Alpha is not converted. It is set after the conversion, which may have written a fourth value,
  // and before the loop that multiplies by it.
  result[3] = static_cast<float>(alpha);
  for (int i = 0; i < 3; i++) result[i] *= result[3];
  if (count == 4) {
    fe_color_cache_entry &entry = context->color_cache[context->color_cache_next];
    // The oldest slot is replaced, in a ring: after index 3, (3 + 1) & 3 is 0.
    context->color_cache_next = (context->color_cache_next + 1) & 3;
    // The new space is retained before the old one is released, since both may be the same object.
    if (space != nullptr) space->retain();
    if (entry.color_space != nullptr) entry.color_space->release();
    entry.color_space = space;
    std::memcpy(entry.components, components, sizeof entry.components);
    std::memcpy(entry.result, result, sizeof entry.result);
  }
}

// A null space marks an entry as empty for the lookup, so the stale numbers can stay.
void fe_context_purge_cached_colors(fe_context_struct *context) {
  for (fe_color_cache_entry &entry : context->color_cache) {
    if (entry.color_space != nullptr) entry.color_space->release();
    entry.color_space = nullptr;
  }
}

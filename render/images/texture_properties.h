// The properties that shared surfaces and pixel buffers carry as
// property-list values (colour space, pixel aspect, clean rectangle),
// turned into texture fields. Malformed values count as absent.
#pragma once

#include <cstdint>

#include "helvin/Boquel.h"
#include "platform/dizuzi/color_space.h"

namespace LV::Render {

class Texture;

// A colour space from a name string or ICC profile data; null otherwise.
Ref<DXColorSpace> color_space_from_property(BQTypeRef value);
// Horizontal spacing / vertical spacing of a dictionary of two numbers;
// 1 when absent, malformed, not finite or not positive (a vertical
// spacing of 0 included).
float pixel_aspect_from_property(BQTypeRef value, const char *horizontal_key, const char *vertical_key);
// Sets the texture's clean insets from a clean-rectangle dictionary
// (width, height, horizontal and vertical offset) unless it is absent,
// malformed or covers the whole texture.
void set_clean_rect_from_property(Texture *texture, BQTypeRef value, const char *const keys[4]);

}  // namespace LV::Render

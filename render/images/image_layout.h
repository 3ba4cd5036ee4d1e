// Checks of an image's level layout, for descriptions that come from
// another process as well as from this one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace LV::Render {

// The data size of the layout (every level but the last in full, the last
// up to its last pixel), or 0 when it is unusable: an unknown format, a
// zero size, no levels or more than 32, row bytes shorter than a level's
// pixels, or a size that overflows.
size_t image_layout_size(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, const size_t *rowbytes);

}  // namespace LV::Render

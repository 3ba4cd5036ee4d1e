// What the render tree's filters need from above render/: the compositor's
// callback tables for built-in filter types and the image-API operations
// of wrapping filters (placeholder images, image extents, the classes an
// image-filter archive may make). Installed by every renderer and by the
// layer side before it makes its first render filter.
#pragma once

namespace LV::OGL {

// Sets the render tree's filter hooks (idempotent, thread-safe).
void install_render_filter_hooks();

}  // namespace LV::OGL

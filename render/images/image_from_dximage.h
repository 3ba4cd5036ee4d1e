// Render images of platform images: referenced where they lie when the
// layout is native, copied to add mipmap levels, or redrawn into a native
// bitmap otherwise; cached per platform image until it is deallocated.
#pragma once

#include "platform/dizuzi/image.h"
#include "render/images/image.h"

namespace LV::Render {

// A render image of the platform image for the target colour space, with a
// reference for the caller, or null. The same platform image and space
// give the same render image while it is cached.
Ref<Image> copy_image(DXImage *image, DXColorSpace *space, bool mipmap);
// Fills the cache ahead of a commit.
void prepare_image(DXImage *image, DXColorSpace *space, bool mipmap);
// A new render image without the cache, or null.
Ref<Image> create_image(DXImage *image, DXColorSpace *space, bool mipmap);

}  // namespace LV::Render

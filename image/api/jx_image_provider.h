// Images whose pixels come from an application object, the provider, only
// when a render needs them: as pixel data for the whole image at once or
// tile by tile, or as an OpenGL texture handed to an OpenGL context.
//
// The provider answers some of these methods (asked once, at construction):
//   provideImageData:bytesPerRow:origin::size::userInfo:
//     void (void* pixels, uint64_t bytesPerRow, uint64_t x, uint64_t y,
//           uint64_t width, uint64_t height, MRObject* userInfo)
//   provideImageTexture:bounds:userInfo:
//     uint32_t (const JXImageProviderTextureInfoStruct*, const DXRect*, MRObject*)
//   deleteImageTexture:name:userInfo:
//     void (const JXImageProviderTextureInfoStruct*, uint32_t, MRObject*)
//   textureIsDestination:name:userInfo:
//     bool (const JXImageProviderTextureInfoStruct*, uint32_t, MRObject*)
// Rows are bytesPerRow apart; the first is the bottom row, or the top row
// when the option "flipped" is true. Every message runs inside a handler:
// what the provider raises is caught and the request answers "nothing".
#pragma once

#include <cstdint>

#include "image/api/jx_image.h"
#include "platform/dizuzi/gl/dxl.h"

struct JXImageProviderTextureInfoStruct {
  uint64_t width;
  uint64_t height;
  DXLContextObj context;  // null for the destination test
  void* pixelFormat;      // null for the deletion and the destination test
  uint32_t target;        // 0 for the deletion and the destination test
};

extern const char* const kJXImageProviderTileSize;  // "tile_size"
extern const char* const kJXImageProviderUserInfo;  // "user_info"

// The designated provider constructor: null for a null provider or when the
// engine cannot make the image. The options are the image's engine options;
// "color_space" is always the argument (a null space: no colour matching).
// "tile_size" (two numbers, one number or a vector) makes the provider be
// asked tile by tile, when it has the data method; sizes are limited to the
// image, and an empty image is always provided whole.
Ref<JXImage> JXImageWithImageProvider(MRObject* provider, uint64_t width, uint64_t height, int32_t format,
                                      DXColorSpace* colorSpace, const MRDictionary* options);
// Options {"flipped": "yes"/"no", "user_info": info (left out when null)},
// the size's components truncated.
Ref<JXImage> JXImageWithImageProvider(MRObject* provider, MRObject* userInfo, DXSize size, int32_t format,
                                      bool flipped, DXColorSpace* colorSpace);

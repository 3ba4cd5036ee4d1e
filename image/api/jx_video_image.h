// Images over video buffers: a provider image whose provider reads the
// buffer when a render needs it, with the corrections video needs on top: a
// colour-matrix fix-up for 4:2:2 buffers whose matrix is 709 or 240M (the
// engine's YCbCr decoding assumes 601), and a crop to the clean rectangle.
//
// Options besides those of images and providers (all passed on):
//   "autoApplyVideoFilter": a number (all corrections on or off) or a
//     dictionary whose "applyGeometryCorrectionVideoFilter" switches the
//     crop ("applyColorspaceCorrectionVideoFilter",
//     "applyColorCorrectionVideoFilter", "applyGammaCorrectionVideoFilter"
//     are accepted and change nothing); on by default;
//   "ignorePixelFormatFor601Fixup": fix RGB buffers up as well;
//   "JXZZAreraTextureCacheOptions": handed to the provider delegate;
//   "color_space", "flipped": default to the buffer's.
// Nil options: no fix-up, whatever the matrix; the crop still applies.
// The cropped image is moved so that the clean rectangle sits at the origin.
#pragma once

#include "image/api/jx_image.h"
#include "platform/zandor/zandor.h"

extern const char* const kJXImageAutoApplyVideoFilter;
extern const char* const kJXImageApplyGeometryCorrectionVideoFilter;
extern const char* const kJXImageApplyColorspaceCorrectionVideoFilter;
extern const char* const kJXImageApplyColorCorrectionVideoFilter;
extern const char* const kJXImageApplyGammaCorrectionVideoFilter;
extern const char* const kJXImageIgnorePixelFormatFor601Fixup;

// Null for a null buffer, a pixel format other than 32-bit ARGB, 'BGRA',
// '2vuy' and 'yuvs', or when a step yields no image.
Ref<JXImage> JXImageWithZZAreraBuffer(ZZAreraBufferRef buffer, const MRDictionary* options = nullptr);

// The shared fix-up filter of a matrix attachment value (709 or 240M), made
// on first use; null for any other matrix. For tests and diagnostics.
class JXFilter;
JXFilter* JXVideoFixupFilter(const char* matrix);

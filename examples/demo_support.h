// What the demo's pictures share: the headers they use, where the pictures
// and the source files are, the gallery, the test pictures and the CPU
// renderer into words; and each picture's function, which main() calls.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dizuzi/image.h"
#include "helvin/JXYCbCrImage.h"
#include "helvin/JXImageFormats.h"
#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderDX.h"
#include "helvin/LVRenderOGL.h"
#include "helvin/LVRenderServer.h"
#include "helvin/LVRenderUpdate.h"
#include "helvin/Lumavis.h"
#include "helvin/LVMediaTime.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_opengl_context.h"
#include "image/api/jx_vector.h"
#include "image/gpu/gl/accel.h"
#include "layer/animation/property_animation.h"
#include "layer/commit/context.h"
#include "layer/commit/context_class.h"
#include "layer/filters/lv_filter.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/gl/dxl.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "platform/runtime/object.h"
#include "render/animation/evaluator.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "render/objects/object.h"

#include "uibundle/bundle_base.h"
#include "image/api/jx_color.h"
#include "uibundle/filters/generator_filters.h"

#include "demo_gallery.h"

// Where the pictures go: demo/ in the build folder when built with the
// project, in the working folder when an application build gives none.
#ifndef HELVIN_BUILD_DIR
#define HELVIN_BUILD_DIR "."
#endif
// Where the figure's PDF file is: the source folder when built with the
// project, else the working folder.
#ifndef HELVIN_SOURCE_DIR
#define HELVIN_SOURCE_DIR "."
#endif

// Every picture of the demo: a later picture is one gallery().add call.
DemoGallery& gallery();

// An opaque w x h picture as an image whose numbers are used as they are
// (no colour matching); pixel (x, y) of the top row first is fill(x, y)
// as red, green, blue in [0, 1].
template <typename Fill>
Ref<JXImage> pictureImage(int w, int h, Fill fill) {
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double rgb[3];
      fill(x, y, rgb);
      uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
      for (int c = 0; c < 3; c++) p[c] = uint8_t(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255));
      p[3] = 255;
    }
  Ref<MRData> data = MRData::dataWithBytes(pixels.data(), pixels.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs(
      {{MRString::stringWithUTF8String("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), w * 4, DXSize{double(w), double(h)}, kJXFormatRGBA8,
                                      unmatched.get());
}

// A colour wheel of the given radius over a checkerboard.
Ref<JXImage> wheelImage(int w, int h, double radius);

// Renders the rectangle of the image on the CPU back end, without colour
// matching, into premultiplied 0xAARRGGBB words (cairo's layout), top row
// first, at words with the given stride in words. False without a context.
bool renderWords(JXImage* image, DXRect rect, uint32_t* words, int stride);

// The pictures, in the order main() makes them; each true when its picture
// (or what it prints) came out.
void runtimeDemo();
bool renderServerDemo();
bool filterChainDemo();
void acceleratorDemo();
bool colourFiltersDemo();
bool neighbourhoodDemo();
bool blursDemo();
bool sharpenDemo();
bool distortionsDemo();
bool transitionsDemo();
bool figureDemo();
bool ycbcrDemo();
bool materialsDemo();
bool histogramDemo();
bool widgetFiltersDemo();
bool generatorsDemo();
bool rawDemo();
bool outlinesDemo();

// Helpers of the display tests: a delegate that fills a rectangle with a
// colour and records how it was asked to draw, and pictures of pixels as
// text ('R', 'G', 'B' for the pure colours, '.' for clear, '?' else), top
// row first, one line per row.
#pragma once

#include <string>
#include <thread>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/context.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class LVBackingStore;
namespace LV::Render {
class Image;
}

namespace display_test {

class PaintDelegate : public MRObject {
  MR_DECLARE_CLASS(PaintDelegate, MRObject)

 public:
  DXRect rect{{-1e6, -1e6}, {2e6, 2e6}};
  double rgb[3] = {1, 0, 0};
  int draws = 0;
  // The clip and the transform of the last drawing.
  DXRect clip{};
  DXAffineTransform transform{};
  std::thread::id thread;
};

std::string picture(const uint8_t* pixels, size_t rowbytes, size_t width, size_t height);
std::string picture(LV::Render::Image* image, size_t width, size_t height);
// Level 0 of the store's front buffer.
std::string picture(LVBackingStore* store);
// Red in the rectangle (bottom-left origin), clear elsewhere.
std::string expectedPicture(size_t width, size_t height, DXRect rect);

}  // namespace display_test

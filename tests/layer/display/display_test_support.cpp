/*
 * Records how a delegate was asked to draw and turns pixels into text, so that a test can compare
 * drawings as strings. The three picture functions end in the one that reads raw rows: the image
 * and store forms first check what they were given and return a short message instead of a
 * picture. expectedPicture builds the matching text from geometry alone, without drawing.
 */
#include "tests/layer/display/display_test_support.h"

#include <mutex>

#include "layer/tree/layer.h"
#include "platform/dizuzi/geometry.h"
#include "render/images/image.h"
#include "server/backing_store/backing_store.h"

namespace display_test {
namespace {

// Held while the delegate's record is written, so that two drawings at once cannot mix their
// count, clip, transform and thread.
std::mutex g_draw_lock;

void drawLayer(MRObject* self, MRSelector, MRObject*, DXContext* context) {
  auto* d = static_cast<PaintDelegate*>(self);
  {
    std::lock_guard<std::mutex> guard(g_draw_lock);
    ++d->draws;
    d->clip = DXContextGetClipBoundingBox(context);
    d->transform = DXContextGetCTM(context);
    d->thread = std::this_thread::get_id();
  }
  DXContextSetRGBFillColor(context, d->rgb[0], d->rgb[1], d->rgb[2], 1);
  DXContextFillRect(context, d->rect);
}

}  // namespace

std::string picture(const uint8_t* pixels, size_t rowbytes, size_t width, size_t height) {
  std::string out;
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* p = pixels + y * rowbytes + x * 4;  // B, G, R, A
      char c = '?';
      // Only exact values get a letter: a half-covered red edge, stored as 0, 0, 128, 128, stays
      // '?'.
      if (p[3] == 0 && p[0] == 0 && p[1] == 0 && p[2] == 0) c = '.';
      if (p[3] == 255 && p[2] == 255 && p[1] == 0 && p[0] == 0) c = 'R';
      if (p[3] == 255 && p[1] == 255 && p[2] == 0 && p[0] == 0) c = 'G';
      if (p[3] == 255 && p[0] == 255 && p[1] == 0 && p[2] == 0) c = 'B';
      out += c;
    }
    out += '\n';
  }
  return out;
}

std::string picture(LV::Render::Image* image, size_t width, size_t height) {
  if (!image || image->width(0) != width || image->height(0) != height) return "wrong size";
  return picture(image->data(0), image->rowbytes(0), width, height);
}

std::string picture(LVBackingStore* store) {
  const LV::Render::ShmemBitmap* b = store && store->front ? store->front->bitmap() : nullptr;
  if (!b) return "no front buffer";
  return picture(b->lod_data(0), b->lod_rowbytes(0), b->width, b->height);
}

std::string expectedPicture(size_t width, size_t height, DXRect rect) {
  std::string out;
  for (size_t row = 0; row < height; ++row) {
    // Rows run from the top but the rectangle's origin is at the bottom left, and pixels are
    // sampled at their centres: with height 4, row 0 tests y = 3.5 and row 3 tests y = 0.5.
    const double y = double(height - 1 - row) + 0.5;
    for (size_t x = 0; x < width; ++x) out += DXRectContainsPoint(rect, DXPoint{double(x) + 0.5, y}) ? 'R' : '.';
    out += '\n';
  }
  return out;
}

}  // namespace display_test

MR_DEFINE_CLASS_NAMED(display_test::PaintDelegate, "DisplayTestPaintDelegate", MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("drawLayer:inContext:"), &display_test::drawLayer);
})

// What the demo's pictures share: the gallery, the test pictures and the CPU
// renderer into words.
#include "demo_support.h"

// Every picture of the demo: a later picture is one gallery().add call.
DemoGallery& gallery() {
  static DemoGallery pictures(std::string(HELVIN_BUILD_DIR) + "/demo");
  return pictures;
}

// A colour wheel of the given radius over a checkerboard.
Ref<JXImage> wheelImage(int w, int h, double radius) {
  return pictureImage(w, h, [&](int x, int y, double rgb[3]) {
    const double dx = x - w / 2.0, dy = y - h / 2.0, hue = (std::atan2(dy, dx) + M_PI) / (2 * M_PI) * 6;
    const double ring = std::sqrt(dx * dx + dy * dy) < radius ? 1 : 0.35;
    const double check = ((x / 20 + y / 20) % 2) ? 0.15 : 0;
    for (int c = 0; c < 3; c++) {
      // Each channel peaks a third of the wheel after the last.
      const double d = std::fabs(std::fmod(hue - 2 * c + 6, 6) - 3);
      rgb[c] = std::clamp(d - 1, 0.0, 1.0) * ring + check;
    }
  });
}

// Renders the rectangle of the image on the CPU back end, without colour
// matching, into premultiplied 0xAARRGGBB words (cairo's layout), top row
// first, at words with the given stride in words. False without a context.
bool renderWords(JXImage* image, DXRect rect, uint32_t* words, int stride) {
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int w = int(rect.size.width), h = int(rect.size.height);
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()},
       {S("use_cl_context").get(), MRNumber::numberWithBool(false).get()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(rgba.data(), w * 4, rect, kJXFormatRGBA8,
                                                                    plain.get());
  if (!context) return false;
  context->render(image);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      words[size_t(y) * stride + x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  return true;
}

std::vector<uint32_t> drawLayerTree(LVLayer* root, int w, int h) {
  std::vector<uint32_t> words(size_t(w) * h, 0);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  DXContextRef bitmap = DXBitmapContextCreate(words.data(), w, h, 8, size_t(w) * 4, space.get(),
                                              kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (!bitmap) return {};
  if (root) root->renderInContext(bitmap);
  DXContextRelease(bitmap);
  return words;
}
